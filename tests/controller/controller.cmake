add_executable(zl_controller_probe ${CMAKE_CURRENT_LIST_DIR}/ControllerProbe.cpp)
target_link_options(zl_controller_probe PRIVATE -municode)
zelvane_link(zl_controller_probe seam)

zelvane_test(controller_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RelaunchTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoadPackageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SelfDeletionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SetupExitCodeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ProbeProcess.cpp
  MODULES controller engine script package actions)
if(TARGET controller_tests)
  add_dependencies(controller_tests zl_controller_probe)
endif()
