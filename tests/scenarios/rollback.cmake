# Runs that fail, are cancelled or are killed, and what the undo leaves.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(rollback_scenario_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RollbackScenarioTest.cpp
            ${zl_scenario_support}
    MODULES package
    TIMEOUT 600)
  if(TARGET rollback_scenario_tests)
    target_include_directories(rollback_scenario_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(rollback_scenario_tests zelvane_setup_copy)
    set_tests_properties(rollback_scenario_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()
endif()
