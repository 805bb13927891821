zelvane_test(command_line_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
  MODULES controller script)
