zelvane_test(engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionRunnerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ActionFactoryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ParameterBagTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeAction.cpp
  MODULES engine script actions platform)
