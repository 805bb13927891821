# Replacing files without ever losing the old one: a full volume, a file another program
# holds open with delete sharing. The volume is the 1 MiB tmpfs of the package install tests
# (tests/package/package.cmake), used by one test at a time, as its free room is the point.
add_executable(zl_fs_holder WIN32 ${CMAKE_CURRENT_LIST_DIR}/file_services/Holder.cpp)
target_compile_options(zl_fs_holder PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_fs_holder PRIVATE -municode)
target_link_libraries(zl_fs_holder PRIVATE shell32)

zelvane_test(file_replacement_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileReplacementTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/file_services/FileServicesTestSupport.cpp
  MODULES platform)
if(TARGET file_replacement_tests)
  add_dependencies(file_replacement_tests zl_fs_holder)
  set_tests_properties(file_replacement_tests.en_US PROPERTIES
    FIXTURES_REQUIRED small_volume RESOURCE_LOCK small_volume)
  set_property(TEST file_replacement_tests.en_US APPEND PROPERTY ENVIRONMENT
    "ZELVANE_SMALL_VOLUME=${CMAKE_BINARY_DIR}/small-volume")
endif()
