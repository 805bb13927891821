# File and process services. The helpers land beside the test executables, where the tests
# look for them: a stand-in program to replace, end and start, and small libraries that
# carry nothing but a version resource.
set(ZL_FS_DIR ${CMAKE_CURRENT_LIST_DIR}/file_services)

add_executable(zl_fs_victim WIN32 ${ZL_FS_DIR}/Victim.cpp)
target_compile_options(zl_fs_victim PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_fs_victim PRIVATE -municode)
target_link_libraries(zl_fs_victim PRIVATE shell32 shlwapi user32)

# zl_fs_versioned(<name> [#define lines...]): a library whose version resource is the
# template with those definitions; without definitions, a library with no version resource.
set(ZL_FS_LIBRARIES)
function(zl_fs_versioned name)
  set(sources ${ZL_FS_DIR}/Empty.c)
  if(ARGN)
    string(JOIN "\n" defines ${ARGN})
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/zl_fs_rc/${name}.rc")
    file(CONFIGURE OUTPUT "${rc}" CONTENT "${defines}\n#include \"${ZL_FS_DIR}/VersionTemplate.rci\"\n" @ONLY)
    list(APPEND sources "${rc}")
  endif()
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_options(${name} PRIVATE -static-libgcc)
  set(ZL_FS_LIBRARIES ${ZL_FS_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

set(ZL_FS_US "#define ZL_BLOCK \"040904b0\"" "#define ZL_TRANSLATION 0x409, 1200")
zl_fs_versioned(zl_ver_1000 ${ZL_FS_US} "#define ZL_FILE_VERSION \"1.0.0.0\"")
zl_fs_versioned(zl_ver_2000 ${ZL_FS_US} "#define ZL_FILE_VERSION \"2.0.0.0\"")
zl_fs_versioned(zl_ver_2001 ${ZL_FS_US} "#define ZL_FILE_VERSION \"2.0.0.1\"")
zl_fs_versioned(zl_ver_comma ${ZL_FS_US} "#define ZL_FILE_VERSION \"1, 0, 0, 1\"")
zl_fs_versioned(zl_ver_word ${ZL_FS_US} "#define ZL_FILE_VERSION \"1.0.0.1 (beta)\"")
zl_fs_versioned(zl_ver_nofileversion ${ZL_FS_US})
# The translation names the zh-CN block; the en-US block beside it must not be read.
zl_fs_versioned(zl_ver_zh "#define ZL_BLOCK \"080403a8\"" "#define ZL_FILE_VERSION \"3.0.0.0\""
  "#define ZL_EXTRA_BLOCK \"040904b0\"" "#define ZL_EXTRA_VERSION \"9.9.9.9\""
  "#define ZL_TRANSLATION 0x804, 936")
# No translation at all: the en-US/Unicode block is the one read.
zl_fs_versioned(zl_ver_notranslation "#define ZL_BLOCK \"040904b0\"" "#define ZL_FILE_VERSION \"4.0.0.0\"")
zl_fs_versioned(zl_ver_none)

zelvane_test(file_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileServicesTest.cpp ${ZL_FS_DIR}/FileServicesTestSupport.cpp
  MODULES platform
  TIMEOUT 300)
add_dependencies(file_services_tests zl_fs_victim ${ZL_FS_LIBRARIES})

zelvane_test(process_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessServicesTest.cpp ${ZL_FS_DIR}/FileServicesTestSupport.cpp
  MODULES platform
  TIMEOUT 300)
add_dependencies(process_services_tests zl_fs_victim)

# Runs the prefix's restart-time operations (wineboot -r), which would also carry out what
# other tests of the same prefix are still checking: never beside another test.
zelvane_test(file_services_restart_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileServicesRestartTest.cpp ${ZL_FS_DIR}/FileServicesTestSupport.cpp
  MODULES platform
  TIMEOUT 300)
add_dependencies(file_services_restart_tests zl_fs_victim ${ZL_FS_LIBRARIES})
set_tests_properties(file_services_restart_tests.en_US PROPERTIES RUN_SERIAL TRUE)
