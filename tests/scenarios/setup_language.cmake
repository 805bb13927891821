# The script's texts in the system's language when the user's is another: run under each
# system language of the pair with the other one as the user's (tests/wine-run.sh sets them
# apart through ZELVANE_USER_LOCALE).
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(setup_language_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupLanguageTest.cpp ${zl_scenario_support}
    MODULES package
    LOCALES en_US zh_CN
    TIMEOUT 300)
  if(TARGET setup_language_tests)
    target_include_directories(setup_language_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_language_tests zelvane_setup_copy)
    set_property(TEST setup_language_tests.en_US APPEND PROPERTY ENVIRONMENT
      "ZELVANE_USER_LOCALE=zh_CN.UTF-8")
    set_property(TEST setup_language_tests.zh_CN APPEND PROPERTY ENVIRONMENT
      "ZELVANE_USER_LOCALE=en_US.UTF-8")
    # Its dialog shows while it runs, which the silent runs of the setup tests look for.
    foreach(loc en_US zh_CN)
      set_tests_properties(setup_language_tests.${loc} PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
    endforeach()
  endif()
endif()
