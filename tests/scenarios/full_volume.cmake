# A File action on a volume without room for the new file (the 1 MiB tmpfs of the package
# install tests, tests/package/package.cmake, used by one test at a time).
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(full_volume_install_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FullVolumeInstallTest.cpp ${zl_scenario_support}
    MODULES package)
  if(TARGET full_volume_install_tests)
    target_include_directories(full_volume_install_tests PRIVATE "${CMAKE_SOURCE_DIR}/src/app")
    add_dependencies(full_volume_install_tests zelvane_setup_copy)
    set_tests_properties(full_volume_install_tests.en_US PROPERTIES
      FIXTURES_REQUIRED small_volume RESOURCE_LOCK small_volume)
    set_property(TEST full_volume_install_tests.en_US APPEND PROPERTY ENVIRONMENT
      "ZELVANE_SMALL_VOLUME=${CMAKE_BINARY_DIR}/small-volume")
  endif()
endif()
