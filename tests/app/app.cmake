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
