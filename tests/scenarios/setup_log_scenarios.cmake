# The setup log of real runs: failing, cancelled and killed runs, unwritable log paths.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(setup_log_scenario_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupLogScenarioTest.cpp
            ${zl_scenario_support}
    MODULES package
    LOCALES en_US zh_CN
    TIMEOUT 300)
  if(TARGET setup_log_scenario_tests)
    target_include_directories(setup_log_scenario_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_log_scenario_tests zelvane_setup_copy zl_scenario_helper)
    foreach(loc en_US zh_CN)
      set_tests_properties(setup_log_scenario_tests.${loc} PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
    endforeach()
  endif()
endif()
