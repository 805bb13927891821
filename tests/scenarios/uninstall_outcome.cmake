# What an uninstall that fails or is cancelled leaves: everything it was run from.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(uninstall_outcome_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UninstallOutcomeTest.cpp
            ${zl_scenario_support}
    MODULES package
    TIMEOUT 600)
  if(TARGET uninstall_outcome_tests)
    target_include_directories(uninstall_outcome_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(uninstall_outcome_tests zelvane_setup_copy)
    # Counts the temporary uninstaller copies, as the scenarios do: they take turns.
    set_tests_properties(uninstall_outcome_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()
endif()
