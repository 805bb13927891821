# The 64-bit rules of the script run through the real setup.exe, checked in the prefix's
# folders, registry views, shortcuts, tasks and certificate stores. It runs once with this
# build's setup.exe and once with the shipped i686 one as a WoW64 process (tests/CMakeLists.txt);
# both runs must leave the same machine.
if(TARGET setup AND TARGET zelvane_setup_copy AND TARGET zl_scenario_helper)
  zelvane_test(setup_platform_scenario_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformScenarioTest.cpp ${zl_scenario_support}
    MODULES package
    LIBS mstask
    TIMEOUT 300)
  if(TARGET setup_platform_scenario_tests)
    target_include_directories(setup_platform_scenario_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_platform_scenario_tests zelvane_setup_copy zl_scenario_helper)
    # The certificate store, the task scheduler and the common shell folders are the ones
    # other tests check too.
    set_tests_properties(setup_platform_scenario_tests.en_US PROPERTIES
      RESOURCE_LOCK "certificate_stores;task_scheduler;common_shell_folders")
  endif()
endif()
