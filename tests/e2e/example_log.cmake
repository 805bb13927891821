# The example installed and removed with /LOG, its logs read back against its script. It
# installs where the example's other tests do: never beside them.
zelvane_test(example_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExampleLogTest.cpp
  MODULES platform
  LOCALES en_US zh_CN
  TIMEOUT 600)
if(TARGET example_log_tests)
  add_dependencies(example_log_tests setup zelvane-build)
  foreach(loc en_US zh_CN)
    set_tests_properties(example_log_tests.${loc} PROPERTIES RESOURCE_LOCK pending_renames)
  endforeach()
endif()
