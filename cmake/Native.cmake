# The configuration for the build machine itself (Linux, the host's compiler): the installer
# builder zelvane-build, from the same sources as its Windows build, and its tests. They read
# the Windows builds' setup.exe and installers, when they exist, to show that the builder
# gives the same bytes here as on Windows.
set(CMAKE_CXX_STANDARD 20)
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

# The builder's system-neutral sources: the script layer, the package writer and reader, the
# actions' attribute rules, the banner decoders and the builder itself. Its action factory
# registers the attribute classes (CheckedActions.cpp) instead of the Windows actions.
find_package(tinyxml2 REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(zstd REQUIRED)
find_package(Threads REQUIRED)
file(GLOB native_script_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/script/*.cpp")
set(native_builder_srcs ${native_script_srcs})
foreach(src
    package/AnsiNameDecoder package/FileListPackage package/PackageFolder package/PackagePath
    package/PackageSource
    package/PackageWriter package/SolidBlockReader package/DataChecksum
    engine/ActionFactory engine/SetupAction engine/SetupMode actions/ActionAttributes
    platform/HostSystem platform/HostSystemPosix platform/NumberText platform/RegistryData
    platform/VersionText script/BannerPath app/BitmapFile app/PngImage)
  list(APPEND native_builder_srcs "${CMAKE_SOURCE_DIR}/src/${src}.cpp")
endforeach()
foreach(src
    CheckedActions EmbeddedPackage InstallerBuilder NeutralFolderMacroSystem ProductVersion
    ScriptChecker ScriptReferences SigningCommand)
  list(APPEND native_builder_srcs "${CMAKE_SOURCE_DIR}/tools/zelvane-build/${src}.cpp")
endforeach()
add_library(zl_builder STATIC ${native_builder_srcs})
target_include_directories(zl_builder PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tools")
target_compile_options(zl_builder PRIVATE -Wall -Wextra)
if(TARGET zstd::libzstd_shared)
  set(native_zstd zstd::libzstd_shared)
else()
  set(native_zstd zstd::libzstd_static)
endif()
target_link_libraries(zl_builder PUBLIC zl_installer_image tinyxml2::tinyxml2 PNG::PNG ZLIB::ZLIB
  ${native_zstd} Threads::Threads)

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
