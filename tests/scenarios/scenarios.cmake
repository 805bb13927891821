# End-to-end scenarios of the built setup.exe: installers made from it at test time are run
# in the test prefix, driven through their windows, and the machine is checked afterwards.
if(TARGET setup AND TARGET zelvane_setup_copy)
  # Texts are checked in each system language. The runs of one build share a prefix and
  # take turns, as each one starts and clicks through a dozen installers.
  zelvane_test(setup_scenario_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupScenariosTest.cpp ${zl_scenario_support}
    MODULES package
    LOCALES en_US zh_CN zh_TW
    TIMEOUT 300)
  if(TARGET setup_scenario_tests)
    target_include_directories(setup_scenario_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_scenario_tests zelvane_setup_copy zl_scenario_helper)
    foreach(loc en_US zh_CN zh_TW)
      set_tests_properties(setup_scenario_tests.${loc} PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
    endforeach()
  endif()

  # Installs straight from the package: runs ended half-way, the bar inside one action.
  zelvane_test(in_place_install_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InPlaceInstallTest.cpp ${zl_scenario_support}
    MODULES package
    TIMEOUT 600)
  if(TARGET in_place_install_tests)
    target_include_directories(in_place_install_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(in_place_install_tests zelvane_setup_copy)
    # Counts the temporary uninstaller copies, as the scenarios do: they take turns.
    set_tests_properties(in_place_install_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()

  # Leaves files for the next restart of the prefix while it runs, and edits the system's
  # list of restart-time operations: never beside another test.
  zelvane_test(setup_restart_scenario_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupRestartScenarioTest.cpp ${zl_scenario_support}
    MODULES package
    TIMEOUT 300)
  if(TARGET setup_restart_scenario_tests)
    target_include_directories(setup_restart_scenario_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_restart_scenario_tests zelvane_setup_copy)
    set_tests_properties(setup_restart_scenario_tests.en_US PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()
