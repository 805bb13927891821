# Starting programs that cannot be steered: a name without a folder never comes from the
# current or temporary folder, and ending processes leaves no privilege enabled for the
# programs started afterwards. A small program reports that it ran, and its token.
add_executable(zl_start_probe WIN32 ${CMAKE_CURRENT_LIST_DIR}/file_services/StartProbe.cpp)
target_compile_options(zl_start_probe PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_start_probe PRIVATE -municode -static)

zelvane_test(process_start_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessStartTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/file_services/FileServicesTestSupport.cpp
  MODULES platform)
if(TARGET process_start_tests)
  add_dependencies(process_start_tests zl_start_probe zl_fs_victim)
endif()
