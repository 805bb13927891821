# The setup log: its texts byte for byte, and the writer against real files.
zelvane_test(setup_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTextTest.cpp
  MODULES script)
