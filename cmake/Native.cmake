# The configuration for the build machine itself (Linux, the host's compiler): the part of
# the builder that writes installer images byte by byte, and its tests. It reads the Windows
# builds' setup.exe and example installers, when they exist, to show that this code gives
# the same bytes here as inside the Windows builder.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(ZELVANE_WINDOWS_BUILDS "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "Folder holding the Windows builds (x86_64, i686) whose outputs the tests compare with")

add_library(zl_installer_image STATIC
  "${CMAKE_SOURCE_DIR}/tools/zelvane-build/IconFile.cpp"
  "${CMAKE_SOURCE_DIR}/tools/zelvane-build/InstallerImage.cpp"
  "${CMAKE_SOURCE_DIR}/tools/zelvane-build/PeResourceWriter.cpp"
  "${CMAKE_SOURCE_DIR}/tools/zelvane-build/ResourceTree.cpp"
  "${CMAKE_SOURCE_DIR}/tools/zelvane-build/VersionResource.cpp")
target_include_directories(zl_installer_image PUBLIC "${CMAKE_SOURCE_DIR}/tools")
target_compile_options(zl_installer_image PRIVATE -Wall -Wextra)

option(ZELVANE_BUILD_TESTS "Build the GoogleTest executables" ON)
if(ZELVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  enable_testing()
  add_executable(installer_image_native_tests "${CMAKE_SOURCE_DIR}/tests/tools/NativeInstallerImageTest.cpp")
  target_compile_options(installer_image_native_tests PRIVATE -Wall -Wextra)
  target_link_libraries(installer_image_native_tests PRIVATE zl_installer_image GTest::gtest_main)
  target_compile_definitions(installer_image_native_tests PRIVATE ZELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME installer_image_native_tests COMMAND installer_image_native_tests)
  set_tests_properties(installer_image_native_tests PROPERTIES
    ENVIRONMENT "ZELVANE_WINDOWS_BUILDS=${ZELVANE_WINDOWS_BUILDS}")
endif()
