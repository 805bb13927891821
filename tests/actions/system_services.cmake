zelvane_test(system_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskSchedulerServiceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TrustedSiteServiceTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RegFileServiceTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
