# What every scenario test of this folder builds on; named so that it sorts before the
# folder's other fragments. A copy of the built setup.exe beside the test executables (the
# installers are made from it at test time), the helper program that stands in for an
# installation step, and zl_scenario_support: the sources each scenario test links (the
# runner that makes and drives installers, the helpers for restart-time operations).
if(TARGET setup)
  # The copy follows every rebuild of setup.exe.
  set(zelvane_setup_copy "${CMAKE_CURRENT_BINARY_DIR}/zelvane_setup.exe")
  add_custom_command(OUTPUT "${zelvane_setup_copy}"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup> "${zelvane_setup_copy}"
    DEPENDS setup)
  add_custom_target(zelvane_setup_copy DEPENDS "${zelvane_setup_copy}")

  add_executable(zl_scenario_helper WIN32 ${CMAKE_CURRENT_LIST_DIR}/ScenarioHelper.cpp)
  target_compile_options(zl_scenario_helper PRIVATE ${ZELVANE_WARNINGS})
  target_link_options(zl_scenario_helper PRIVATE -municode -static)
  target_link_libraries(zl_scenario_helper PRIVATE shell32)
endif()

set(zl_scenario_support
  ${CMAKE_CURRENT_LIST_DIR}/SetupRunner.cpp
  ${CMAKE_SOURCE_DIR}/tests/platform/file_services/FileServicesTestSupport.cpp)
