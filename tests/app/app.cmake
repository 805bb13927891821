# The setup executable's user interface: banner geometry, PNG decoding and drawing, exit
# codes; the dialog layer with the product's own dialog template linked in.
zelvane_test(banner_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/BannerTest.cpp
  MODULES app)
zelvane_test(dialog_layer_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogLayerTest.cpp
  ${CMAKE_SOURCE_DIR}/src/app/SetupDialog.rc
  MODULES app)
target_include_directories(dialog_layer_tests PRIVATE "${CMAKE_SOURCE_DIR}/src/app")

# The dialog's progress callback against a real window; links the whole engine.
zelvane_test(setup_dialog_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupDialogTest.cpp
  ${CMAKE_SOURCE_DIR}/src/app/SetupDialog.rc)
target_include_directories(setup_dialog_tests PRIVATE "${CMAKE_SOURCE_DIR}/src/app")

# The built setup.exe with embedded packages, driven through its window and exit code.
if(TARGET setup)
  zelvane_test(setup_exe_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupExeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SetupRunner.cpp MODULES package TIMEOUT 600)
  target_include_directories(setup_exe_tests PRIVATE "${CMAKE_SOURCE_DIR}/src/app")
  # The copy beside the test executable follows every rebuild of setup.exe.
  set(zelvane_setup_copy "${CMAKE_CURRENT_BINARY_DIR}/zelvane_setup.exe")
  add_custom_command(OUTPUT "${zelvane_setup_copy}"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup> "${zelvane_setup_copy}"
    DEPENDS setup)
  add_custom_target(zelvane_setup_copy DEPENDS "${zelvane_setup_copy}")
  add_dependencies(setup_exe_tests zelvane_setup_copy)
endif()

# The manifest of the built setup.exe, both flavours (the i686 one from the build beside).
if(TARGET setup)
  zelvane_test(setup_manifest_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupManifestTest.cpp
    MODULES script)
  if(TARGET setup_manifest_tests)
    add_dependencies(setup_manifest_tests setup)
  endif()
endif()
