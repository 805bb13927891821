# Coverage-guided fuzzing of the builder's template and icon readers, built natively with
# clang's libFuzzer (scripts/fuzz.sh); half a minute each per run of the suite.
find_program(ZELVANE_NATIVE_CLANGXX clang++)
if(ZELVANE_NATIVE_CLANGXX)
  add_test(NAME template_reader_fuzz COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" 30 template)
  add_test(NAME icon_reader_fuzz COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" 30 icon)
  # The two share the fuzzers' build folder.
  set_tests_properties(template_reader_fuzz icon_reader_fuzz PROPERTIES RESOURCE_LOCK image_fuzzers)
endif()
