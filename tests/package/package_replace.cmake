# Installing from the package over a file another program holds open with delete sharing.
zelvane_test(package_replace_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageReplaceTest.cpp
          ${CMAKE_SOURCE_DIR}/tests/platform/file_services/FileServicesTestSupport.cpp
  MODULES package script)
if(TARGET package_replace_tests)
  add_dependencies(package_replace_tests zl_fs_holder)
endif()
