add_executable(ControllerProbe ${CMAKE_CURRENT_LIST_DIR}/ControllerProbe.cpp)
target_link_options(ControllerProbe PRIVATE -municode)
zelvane_link(ControllerProbe seam)

zelvane_test(controller_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RelaunchTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoadPackageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SelfDeletionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SetupExitCodeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ProbeProcess.cpp
  MODULES controller engine script package actions)
if(TARGET controller_tests)
  add_dependencies(controller_tests ControllerProbe)
endif()
