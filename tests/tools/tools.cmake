# The installer builder (tools/zelvane-build): its script checks in-process, under each
# system language, and the builder program itself run under Wine.
zelvane_test(zelvane_build_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptReferencesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptCheckerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ExampleProductTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RepositoryScriptsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptFixture.cpp
  MODULES script package engine actions controller app builder
  LOCALES en_US zh_CN zh_TW
  TIMEOUT 300)
if(TARGET zelvane_build_check_tests)
  target_include_directories(zelvane_build_check_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools")
endif()

zelvane_test(zelvane_build_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuilderProgramTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BuilderOptionsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ScriptFixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
  MODULES script package engine actions controller app builder
  TIMEOUT 600)
if(TARGET zelvane_build_run_tests)
  target_include_directories(zelvane_build_run_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools")
  # The tests run the builder on a copy of the real setup executable.
  add_dependencies(zelvane_build_run_tests zelvane-build)
  if(TARGET setup)
    add_dependencies(zelvane_build_run_tests setup)
  endif()
endif()
