# The registry actions' undo: AddRegister, DelRegister and RunRegFile run with a journal and
# taken back, checked in the Wine prefix's registry in both views and the user's hive.
zelvane_test(registry_undo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_undo/RegistryUndoTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
