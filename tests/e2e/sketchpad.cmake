# The second example product installed and removed in the test prefix.
zelvane_test(sketchpad_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SketchpadTest.cpp
  MODULES platform
  TIMEOUT 300)
if(TARGET sketchpad_tests)
  add_dependencies(sketchpad_tests setup zelvane-build)
  set_tests_properties(sketchpad_tests.en_US PROPERTIES RESOURCE_LOCK pending_renames)
endif()
