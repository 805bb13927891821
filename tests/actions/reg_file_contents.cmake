# The reading of .reg files, from the same source as the native test: here with the 16-bit
# wchar_t of Windows. Coverage-guided fuzzing of the reader, built natively with clang's
# libFuzzer (scripts/fuzz.sh); half a minute per run of the suite.
zelvane_test(reg_file_contents_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegFileContentsTest.cpp
  MODULES actions)

find_program(ZELVANE_NATIVE_CLANGXX clang++)
if(ZELVANE_NATIVE_CLANGXX)
  add_test(NAME reg_file_reader_fuzz COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" 30 regfile)
endif()
