# The installer image (resource section, version resource, icon, checksum) written byte by
# byte and read back with the system's own resource, version and image-help functions.
zelvane_test(installer_image_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallerImageTest.cpp ${ZELVANE_IMAGE_SOURCES}
  MODULES platform
  LIBS imagehlp
  TIMEOUT 300)
if(TARGET installer_image_tests)
  target_include_directories(installer_image_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools")
  if(TARGET setup)
    add_dependencies(installer_image_tests setup)
  endif()
endif()
