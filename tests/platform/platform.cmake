zelvane_test(platform_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformServicesTest.cpp MODULES script)
