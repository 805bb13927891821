# The package a setup uses is the one that was started, and whole: installers renamed and
# replaced after they started, and single flipped bytes in the files a package stores plain.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(package_integrity_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageIntegrityTest.cpp ${zl_scenario_support}
    MODULES package
    TIMEOUT 300)
  if(TARGET package_integrity_tests)
    target_include_directories(package_integrity_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(package_integrity_tests zelvane_setup_copy)
    set_tests_properties(package_integrity_tests.en_US PROPERTIES RESOURCE_LOCK zelvane_setup_scenarios)
  endif()
endif()
