# The source lists that both configurations share (the Windows build in tools/CMakeLists.txt,
# the build machine's own in cmake/Native.cmake), each written once:
#   ZELVANE_IMAGE_SOURCES         the installer image at byte level (resources, PE layout,
#                                 version, icon); builds anywhere
#   ZELVANE_BUILDER_SOURCES       the builder itself: checking a script, packing a folder,
#                                 making and signing the installer (not main.cpp)
#   ZELVANE_NEUTRAL_CORE_SOURCES  the system-neutral core of the setup that the builder runs
#                                 on any system: the script layer, the package writer and
#                                 reader, the plan of a tree's runs, the actions' attribute
#                                 rules, the reading of .reg files, host services and the
#                                 banner decoders; its action factory registers the
#                                 attribute classes in place of the Windows actions
#                                 (CheckedActions.cpp, for the build machine)
set(zelvane_builder_dir "${CMAKE_SOURCE_DIR}/tools/zelvane-build")
set(ZELVANE_IMAGE_SOURCES)
foreach(src IconFile InstallerImage PeResourceWriter ResourceTree VersionResource)
  list(APPEND ZELVANE_IMAGE_SOURCES "${zelvane_builder_dir}/${src}.cpp")
endforeach()

# Every other source of the builder's folder but its entry point and the build machine's
# action registration, which belongs to the neutral core.
file(GLOB ZELVANE_BUILDER_SOURCES CONFIGURE_DEPENDS "${zelvane_builder_dir}/*.cpp")
list(REMOVE_ITEM ZELVANE_BUILDER_SOURCES ${ZELVANE_IMAGE_SOURCES}
  "${zelvane_builder_dir}/main.cpp" "${zelvane_builder_dir}/CheckedActions.cpp")

file(GLOB ZELVANE_NEUTRAL_CORE_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/script/*.cpp")
foreach(src
    package/AnsiNameDecoder package/DataChecksum package/FileListPackage package/PackageFolder
    package/PackagePath package/PackageRuns package/PackageSource package/PackageWriter
    package/SolidBlockReader
    engine/ActionFactory engine/SetupAction engine/SetupMode engine/UndoRecord
    actions/ActionAttributes actions/RegFileContents
    platform/FileNames platform/HostSystem platform/HostSystemPosix platform/NumberText platform/RegistryData
    platform/Utf8Text platform/VersionText app/BitmapFile app/PngImage)
  list(APPEND ZELVANE_NEUTRAL_CORE_SOURCES "${CMAKE_SOURCE_DIR}/src/${src}.cpp")
endforeach()
list(APPEND ZELVANE_NEUTRAL_CORE_SOURCES "${zelvane_builder_dir}/CheckedActions.cpp")
