# Products deeper than 260 characters installed and removed by the built setup.exe, both
# flavours (the i686 product from the build beside this one, where the machine runs it).
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(long_path_install_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LongPathInstallTest.cpp
      ${zl_scenario_support}
    MODULES package
    TIMEOUT 600)
  if(TARGET long_path_install_tests)
    target_include_directories(long_path_install_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(long_path_install_tests zelvane_setup_copy)
    # Counts the temporary uninstaller copies, as the scenarios do: they take turns.
    set_tests_properties(long_path_install_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()
endif()
