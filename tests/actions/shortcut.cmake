# Shell shortcuts written into the common folders and read back through IShellLinkW.
zelvane_test(shortcut_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShortcutTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
