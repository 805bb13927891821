# Links in folders that others can write: the decisions as tables, and the file services
# against Unix symbolic links planted in the Wine prefix.
zelvane_test(link_guard_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkGuardTest.cpp
  MODULES platform
  TIMEOUT 300)
