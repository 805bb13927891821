# File, DelFile, DelDir, KillProcess and StartProcess actions run through the action runner
# with script fixtures and checked in the Wine prefix's file system and processes. The
# helpers land beside the test executables: a COM server of the tests' own (a library for
# regsvr32 in two versions, and a program) that records its registrations, and, from the
# file-service tests, the stand-in program and the versioned libraries.
set(ZL_FA_DIR ${CMAKE_CURRENT_LIST_DIR}/file_actions)
set(ZL_FA_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../platform/file_services/VersionTemplate.rci)

# zl_fa_com_library(<name> <version>): the recording COM library whose version resource and
# recorded tag are that version.
function(zl_fa_com_library name version)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/zl_fa_rc/${name}.rc")
  file(CONFIGURE OUTPUT "${rc}" CONTENT
    "#define ZL_BLOCK \"040904b0\"\n#define ZL_TRANSLATION 0x409, 1200\n#define ZL_FILE_VERSION \"${version}\"\n#include \"${ZL_FA_VERSION_TEMPLATE}\"\n" @ONLY)
  add_library(${name} SHARED ${ZL_FA_DIR}/ComServer.cpp "${rc}")
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_compile_definitions(${name} PRIVATE ZL_COM_LIBRARY "ZL_COM_TAG=\"${version}\"")
  target_compile_options(${name} PRIVATE ${ZELVANE_WARNINGS})
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
endfunction()
zl_fa_com_library(zl_fa_comsrv_1 1.0.0.0)
zl_fa_com_library(zl_fa_comsrv_2 2.0.0.0)

add_executable(zl_fa_comsrv WIN32 ${ZL_FA_DIR}/ComServer.cpp)
target_compile_definitions(zl_fa_comsrv PRIVATE "ZL_COM_TAG=\"program\"")
target_compile_options(zl_fa_comsrv PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_fa_comsrv PRIVATE -municode)
target_link_libraries(zl_fa_comsrv PRIVATE shell32)

set(ZL_FA_HELPERS zl_fa_comsrv_1 zl_fa_comsrv_2 zl_fa_comsrv zl_fs_victim zl_ver_1000
  zl_ver_2000 zl_ver_2001)
set(ZL_FA_SUPPORT ${ZL_FA_DIR}/FileActionSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/file_services/FileServicesTestSupport.cpp)

zelvane_test(file_actions_tests
  SOURCES ${ZL_FA_DIR}/FileActionTest.cpp
          ${ZL_FA_DIR}/ComServerRegistrationTest.cpp
          ${ZL_FA_DIR}/DeleteActionsTest.cpp
          ${ZL_FA_DIR}/FileActionAttributeErrorsTest.cpp
          ${ZL_FA_DIR}/FileFromPackageTest.cpp
          ${ZL_FA_SUPPORT}
  MODULES actions engine script
  TIMEOUT 300)
if(TARGET file_actions_tests)
  add_dependencies(file_actions_tests ${ZL_FA_HELPERS})
endif()

zelvane_test(process_actions_tests
  SOURCES ${ZL_FA_DIR}/ProcessActionsTest.cpp ${ZL_FA_SUPPORT}
  MODULES actions engine script
  TIMEOUT 300)
if(TARGET process_actions_tests)
  add_dependencies(process_actions_tests zl_fs_victim zl_ver_1000)
endif()

# The command line of StartProcess is decoded from the system's ANSI code page.
zelvane_test(process_actions_codepage_tests
  SOURCES ${ZL_FA_DIR}/StartProcessCodePageTest.cpp ${ZL_FA_SUPPORT}
  MODULES actions engine script
  LOCALES en_US zh_CN zh_TW
  TIMEOUT 300)
if(TARGET process_actions_codepage_tests)
  add_dependencies(process_actions_codepage_tests zl_fs_victim)
endif()
