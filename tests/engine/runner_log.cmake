# What the action runner writes into the setup log.
zelvane_test(runner_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RunnerLogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeAction.cpp
  MODULES engine script actions platform)
