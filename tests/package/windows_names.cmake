# Names Windows cannot create: the rule the builder and the setup's package reader share.
zelvane_test(package_windows_names_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowsNamesTest.cpp
  MODULES package script)
