# The package container: index reader and writer (byte level), name decoding under each
# system language, and extraction on the real file system, including from an executable's
# own resources (zl_package_probe carries the package stage; the tests embed packages in
# copies of it).
zelvane_test(package_index_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileListPackageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PackageWriterTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FileListPackageFuzzTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SolidPackageTest.cpp
  MODULES package script)

zelvane_test(package_names_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageNameDecodingTest.cpp
  MODULES package script
  LOCALES en_US zh_CN zh_TW)

add_executable(zl_package_probe ${CMAKE_CURRENT_LIST_DIR}/PackageProbe.cpp)
target_compile_options(zl_package_probe PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_package_probe PRIVATE -municode)
target_include_directories(zl_package_probe PRIVATE "${CMAKE_SOURCE_DIR}/tests")
zelvane_link(zl_package_probe product package script)

zelvane_test(package_extract_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageExtractTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PackageStageTest.cpp
  MODULES package script)
add_dependencies(package_extract_tests zl_package_probe)

# Installing straight from a package into place. A volume of 1 MiB (tmpfs, mounted for the
# run when the machine allows it) shows what a full disk does.
zelvane_test(package_install_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageInstallTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PackageRunsTest.cpp
  MODULES package script)
if(TARGET package_install_tests)
  add_dependencies(package_install_tests zl_ver_2000 zl_ver_2001)
  set(ZELVANE_SMALL_VOLUME "${CMAKE_BINARY_DIR}/small-volume")
  add_test(NAME small_volume_mount COMMAND sh -c
    "mkdir -p '${ZELVANE_SMALL_VOLUME}' && (mountpoint -q '${ZELVANE_SMALL_VOLUME}' || mount -t tmpfs -o size=1m zelvane-small '${ZELVANE_SMALL_VOLUME}' || true)")
  add_test(NAME small_volume_unmount COMMAND sh -c
    "! mountpoint -q '${ZELVANE_SMALL_VOLUME}' || umount '${ZELVANE_SMALL_VOLUME}'")
  set_tests_properties(small_volume_mount PROPERTIES FIXTURES_SETUP small_volume)
  set_tests_properties(small_volume_unmount PROPERTIES FIXTURES_CLEANUP small_volume)
  set_tests_properties(package_install_tests.en_US PROPERTIES FIXTURES_REQUIRED small_volume
    RESOURCE_LOCK small_volume)
  set_property(TEST package_install_tests.en_US APPEND PROPERTY ENVIRONMENT
    "ZELVANE_SMALL_VOLUME=${ZELVANE_SMALL_VOLUME}")
endif()

# Coverage-guided fuzzing of the reader, plain and solid, built natively with clang's libFuzzer
# (scripts/fuzz.sh); half a minute per run of the suite.
find_program(ZELVANE_NATIVE_CLANGXX clang++)
if(ZELVANE_NATIVE_CLANGXX)
  add_test(NAME package_reader_fuzz COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" 30)
endif()
