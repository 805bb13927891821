zelvane_test(platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformServicesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ComScopeTest.cpp
  MODULES script)
