# The setup executable where an attacker or a second run meets it: DLLs of system names
# planted beside it and beside its uninstaller's copy, the DLLs its import table names, runs
# of one product started together, a command processor named by the user's environment.
# Stand-ins for the planted DLL and the foreign command processor are built beside the test.
if(TARGET setup AND TARGET zelvane_setup_copy AND TARGET zl_scenario_helper)
  add_library(zl_planted_dll SHARED ${CMAKE_CURRENT_LIST_DIR}/hardening/PlantedDll.c)
  set_target_properties(zl_planted_dll PROPERTIES PREFIX "")
  target_link_options(zl_planted_dll PRIVATE -static)
  add_executable(zl_marker_program WIN32 ${CMAKE_CURRENT_LIST_DIR}/hardening/MarkerProgram.c)
  target_link_options(zl_marker_program PRIVATE -municode -static)

  zelvane_test(setup_hardening_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupHardeningTest.cpp ${zl_scenario_support}
    MODULES package
    TIMEOUT 600)
  if(TARGET setup_hardening_tests)
    target_include_directories(setup_hardening_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(setup_hardening_tests zelvane_setup_copy zl_scenario_helper zl_planted_dll
      zl_marker_program)
    # Wine takes the planted names from beside a program first, as Windows does for any DLL
    # it does not know, only with this order in the environment Wine starts with (a
    # program's own environment block does not change it). The prompts of a new prefix stay
    # off as in tests/wine-run.sh.
    set_property(TEST setup_hardening_tests.en_US APPEND PROPERTY ENVIRONMENT
      "WINEDLLOVERRIDES=mscoree,mshtml=\;crypt32,msimg32,comctl32,uxtheme=n,b")
    # Its runs start setups at once; the scenario tests click through theirs meanwhile.
    set_tests_properties(setup_hardening_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()
endif()
