# The built setup.exe with embedded packages, driven through its window and exit code.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(setup_exe_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupExeTest.cpp
    ${zl_scenario_support} MODULES package TIMEOUT 600)
  target_include_directories(setup_exe_tests PRIVATE "${CMAKE_SOURCE_DIR}/src/app")
  add_dependencies(setup_exe_tests zelvane_setup_copy)
endif()

# The manifest of the built setup.exe, both flavours (the i686 one from the build beside).
if(TARGET setup)
  zelvane_test(setup_manifest_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupManifestTest.cpp
    MODULES script)
  if(TARGET setup_manifest_tests)
    add_dependencies(setup_manifest_tests setup)
  endif()
endif()
