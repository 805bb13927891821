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
  enable_testing()
  add_subdirectory(tests/native)

  # The benchmark harness's figures, payload and tables (scripts/bench/zelvane_bench).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME bench_harness_tests
    COMMAND "${Python3_EXECUTABLE}" -m unittest discover -s "${CMAKE_SOURCE_DIR}/tests/bench"
            -t "${CMAKE_SOURCE_DIR}/tests/bench")
  set_tests_properties(bench_harness_tests PROPERTIES
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/scripts/bench;PYTHONDONTWRITEBYTECODE=1")
endif()
