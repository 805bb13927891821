# The dialog's banner as the setup paints it: a probe program with the real dialog, a
# package embedded into a copy of it at test time.
add_executable(zl_banner_probe WIN32 ${CMAKE_CURRENT_LIST_DIR}/BannerProbe.cpp
  ${CMAKE_SOURCE_DIR}/src/app/SetupDialog.rc)
target_compile_options(zl_banner_probe PRIVATE ${ZELVANE_WARNINGS})
target_include_directories(zl_banner_probe PRIVATE "${CMAKE_SOURCE_DIR}/src/app")
target_link_options(zl_banner_probe PRIVATE -municode)
zelvane_link(zl_banner_probe seam)

zelvane_test(banner_dialog_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/BannerDialogTest.cpp
  MODULES package)
if(TARGET banner_dialog_tests)
  add_dependencies(banner_dialog_tests zl_banner_probe)
endif()
