zelvane_test(engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActionRunnerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ActionFactoryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ProbeAction.cpp ${CMAKE_CURRENT_LIST_DIR}/UndoJournalTest.cpp
  MODULES engine script actions platform package)

# The engine stands below the controller and the action families: it includes neither.
add_test(NAME engine_layering COMMAND sh -c
  "! grep -rnE '#include \"(controller|actions|app)/' '${CMAKE_SOURCE_DIR}/src/engine'")

# The undo journal's entry reader under libFuzzer, natively (scripts/fuzz.sh journal); half a
# minute per run of the suite.
find_program(ZELVANE_NATIVE_CLANGXX clang++)
if(ZELVANE_NATIVE_CLANGXX)
  add_test(NAME undo_record_reader_fuzz COMMAND "${CMAKE_SOURCE_DIR}/scripts/fuzz.sh" 30 journal)
endif()
