# The dialog at 96, 144 and 192 dpi in each system language. It changes the DPI of the whole
# prefix while it runs: never beside another test.
if(TARGET setup AND TARGET zelvane_setup_copy)
  zelvane_test(dialog_scaling_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogScalingTest.cpp
      ${zl_scenario_support}
    MODULES package
    LOCALES en_US zh_CN zh_TW
    TIMEOUT 300)
  if(TARGET dialog_scaling_tests)
    target_include_directories(dialog_scaling_tests PRIVATE
      "${CMAKE_SOURCE_DIR}/src/app" "${CMAKE_SOURCE_DIR}/tests/platform/file_services")
    add_dependencies(dialog_scaling_tests zelvane_setup_copy)
    foreach(loc en_US zh_CN zh_TW)
      set_tests_properties(dialog_scaling_tests.${loc} PROPERTIES RUN_SERIAL TRUE)
    endforeach()
  endif()
endif()
