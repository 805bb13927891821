# The built setup.exe run with a temporary folder whose name the ANSI code page cannot write.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(temp_folder_name_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TempFolderNameTest.cpp
      ${zl_scenario_support}
    MODULES package
    LOCALES en_US zh_CN
    TIMEOUT 300)
  if(TARGET temp_folder_name_tests)
    target_include_directories(temp_folder_name_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(temp_folder_name_tests zelvane_setup_copy)
    foreach(loc en_US zh_CN)
      set_tests_properties(temp_folder_name_tests.${loc} PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
    endforeach()
  endif()
endif()
