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

# The fuzzers' configuration (scripts/fuzz.sh, with clang): every library below is built with
# the sanitizers and libFuzzer's coverage, and the fuzzers link against the same libraries
# as the builder, so that they exercise the code the builder and the setup run.
option(ZELVANE_FUZZERS "Build the libFuzzer fuzzers (clang only)" OFF)
if(ZELVANE_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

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

if(ZELVANE_FUZZERS)
  # zl_fuzz_<name>: a fuzzer (libFuzzer's main) or a seed maker (a main of its own).
  function(zelvane_fuzzer name source fuzzer)
    add_executable(zl_fuzz_${name} "${source}")
    target_include_directories(zl_fuzz_${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/tools")
    target_link_libraries(zl_fuzz_${name} PRIVATE zl_neutral_core zl_installer_image)
    if(fuzzer)
      target_link_options(zl_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endif()
  endfunction()
  zelvane_fuzzer(package_reader "${CMAKE_SOURCE_DIR}/tests/package/fuzz/PackageReaderFuzzer.cpp" ON)
  zelvane_fuzzer(package_seeds "${CMAKE_SOURCE_DIR}/tests/package/fuzz/MakeSeeds.cpp" OFF)
  zelvane_fuzzer(template_reader "${CMAKE_SOURCE_DIR}/tests/tools/fuzz/TemplateReaderFuzzer.cpp" ON)
  zelvane_fuzzer(icon_reader "${CMAKE_SOURCE_DIR}/tests/tools/fuzz/IconReaderFuzzer.cpp" ON)
  zelvane_fuzzer(image_seeds "${CMAKE_SOURCE_DIR}/tests/tools/fuzz/MakeImageSeeds.cpp" OFF)
  zelvane_fuzzer(reg_file_reader "${CMAKE_SOURCE_DIR}/tests/actions/fuzz/RegFileContentsFuzzer.cpp" ON)
  zelvane_fuzzer(undo_record_reader "${CMAKE_SOURCE_DIR}/tests/engine/fuzz/UndoRecordFuzzer.cpp" ON)
endif()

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
