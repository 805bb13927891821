# The configuration for the build machine itself (Linux, the host's compiler): the installer
# builder zelvane-build, from the same sources as its Windows build, and its tests. They read
# the Windows builds' setup.exe and installers, when they exist, to show that the builder
# gives the same bytes here as on Windows.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(ZELVANE_WINDOWS_BUILDS "${CMAKE_SOURCE_DIR}/build" CACHE PATH
  "Folder holding the Windows builds (x86_64, i686) whose outputs the tests compare with")

include("${CMAKE_SOURCE_DIR}/cmake/Sources.cmake")

add_library(zl_installer_image STATIC ${ZELVANE_IMAGE_SOURCES})
target_include_directories(zl_installer_image PUBLIC "${CMAKE_SOURCE_DIR}/tools" "${CMAKE_SOURCE_DIR}/src")
target_compile_options(zl_installer_image PRIVATE -Wall -Wextra)

# The setup's system-neutral core, and the builder on top of it.
find_package(tinyxml2 REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(zstd REQUIRED)
find_package(Threads REQUIRED)
if(TARGET zstd::libzstd_shared)
  set(native_zstd zstd::libzstd_shared)
else()
  set(native_zstd zstd::libzstd_static)
endif()
add_library(zl_neutral_core STATIC ${ZELVANE_NEUTRAL_CORE_SOURCES})
target_include_directories(zl_neutral_core PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tools")
target_compile_options(zl_neutral_core PRIVATE -Wall -Wextra)
target_link_libraries(zl_neutral_core PUBLIC tinyxml2::tinyxml2 PNG::PNG ZLIB::ZLIB ${native_zstd}
  Threads::Threads)

add_library(zl_builder STATIC ${ZELVANE_BUILDER_SOURCES})
target_include_directories(zl_builder PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tools")
target_compile_options(zl_builder PRIVATE -Wall -Wextra)
target_link_libraries(zl_builder PUBLIC zl_neutral_core zl_installer_image)

add_executable(zelvane-build "${CMAKE_SOURCE_DIR}/tools/zelvane-build/main.cpp")
target_compile_options(zelvane-build PRIVATE -Wall -Wextra)
target_link_libraries(zelvane-build PRIVATE zl_builder)
set_target_properties(zelvane-build PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

option(ZELVANE_BUILD_TESTS "Build the GoogleTest executables" ON)
if(ZELVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  enable_testing()
  add_executable(installer_image_native_tests "${CMAKE_SOURCE_DIR}/tests/tools/NativeInstallerImageTest.cpp")
  target_compile_options(installer_image_native_tests PRIVATE -Wall -Wextra)
  target_link_libraries(installer_image_native_tests PRIVATE zl_installer_image GTest::gtest_main)
  target_include_directories(installer_image_native_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/tools")
  target_compile_definitions(installer_image_native_tests PRIVATE ZELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME installer_image_native_tests COMMAND installer_image_native_tests)
  set_tests_properties(installer_image_native_tests PROPERTIES
    ENVIRONMENT "ZELVANE_WINDOWS_BUILDS=${ZELVANE_WINDOWS_BUILDS}")

  # The builder's host services on this system: code pages, locale, paths.
  add_executable(host_system_native_tests "${CMAKE_SOURCE_DIR}/tests/platform/HostSystemNativeTest.cpp")
  target_compile_options(host_system_native_tests PRIVATE -Wall -Wextra)
  target_link_libraries(host_system_native_tests PRIVATE zl_builder GTest::gtest_main)
  add_test(NAME host_system_native_tests COMMAND host_system_native_tests)

  # The native builder against the Windows builder under Wine, on the same inputs.
  add_executable(native_builder_tests "${CMAKE_SOURCE_DIR}/tests/tools/NativeBuilderTest.cpp")
  target_compile_options(native_builder_tests PRIVATE -Wall -Wextra)
  target_link_libraries(native_builder_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(native_builder_tests PRIVATE ZELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZELVANE_NATIVE_BUILDER="$<TARGET_FILE:zelvane-build>")
  add_dependencies(native_builder_tests zelvane-build)
  add_test(NAME native_builder_tests COMMAND native_builder_tests)
  set_tests_properties(native_builder_tests PROPERTIES TIMEOUT 600
    ENVIRONMENT "ZELVANE_WINDOWS_BUILDS=${ZELVANE_WINDOWS_BUILDS}")

  # The native builder as a program, on inputs a build machine may be handed; no Wine.
  add_executable(native_builder_inputs_tests "${CMAKE_SOURCE_DIR}/tests/tools/NativeBuilderInputsTest.cpp")
  target_compile_options(native_builder_inputs_tests PRIVATE -Wall -Wextra)
  target_link_libraries(native_builder_inputs_tests PRIVATE zl_installer_image GTest::gtest_main)
  target_include_directories(native_builder_inputs_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/tools")
  target_compile_definitions(native_builder_inputs_tests PRIVATE ZELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZELVANE_NATIVE_BUILDER="$<TARGET_FILE:zelvane-build>")
  add_dependencies(native_builder_inputs_tests zelvane-build)
  add_test(NAME native_builder_inputs_tests COMMAND native_builder_inputs_tests)
  set_tests_properties(native_builder_inputs_tests PROPERTIES TIMEOUT 300)

  # The native builder's installer of the example, signed through --sign, installed and
  # removed under Wine in a prefix of this build's own.
  find_program(ZELVANE_OSSLSIGNCODE osslsigncode)
  find_program(ZELVANE_OPENSSL openssl)
  if(ZELVANE_OSSLSIGNCODE AND ZELVANE_OPENSSL)
    add_test(NAME native_installer_walk_tests
      COMMAND bash "${CMAKE_SOURCE_DIR}/tests/tools/NativeInstallerWalkTest.sh"
              "$<TARGET_FILE:zelvane-build>" "${ZELVANE_WINDOWS_BUILDS}/x86_64/src/app/setup.exe"
              "${CMAKE_SOURCE_DIR}/examples/notes" "${CMAKE_BINARY_DIR}/walk")
    set_tests_properties(native_installer_walk_tests PROPERTIES TIMEOUT 900
      ENVIRONMENT "ZELVANE_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
endif()
