# The package container: index reader and writer (byte level), name decoding under each
# system language, and extraction on the real file system, including from an executable's
# own resources (package_probe carries the package stage; the tests embed packages in
# copies of it).
zelvane_test(package_index_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileListPackageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PackageWriterTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FileListPackageFuzzTest.cpp
  MODULES package script)

zelvane_test(package_names_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageNameDecodingTest.cpp
  MODULES package script
  LOCALES en_US zh_CN zh_TW)

add_executable(package_probe ${CMAKE_CURRENT_LIST_DIR}/PackageProbe.cpp)
target_compile_options(package_probe PRIVATE ${ZELVANE_WARNINGS})
target_link_options(package_probe PRIVATE -municode)
zelvane_link(package_probe product package script)

zelvane_test(package_extract_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageExtractTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PackageStageTest.cpp
  MODULES package script)
add_dependencies(package_extract_tests package_probe)
