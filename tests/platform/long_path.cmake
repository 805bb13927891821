# The "\\?\" form of paths: long, UNC, extended, device, relative and slashed paths.
zelvane_test(long_path_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LongPathTest.cpp
  MODULES platform)
