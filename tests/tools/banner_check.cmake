# The builder's check of a script's Banner value against a real product folder.
zelvane_test(zelvane_build_banner_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BannerCheckTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptFixture.cpp
  MODULES script package engine actions controller app builder)
if(TARGET zelvane_build_banner_tests)
  target_include_directories(zelvane_build_banner_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools")
endif()
