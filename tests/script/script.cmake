# Script layer: XML access, value stores, documents and nodes, languages, expansion and
# folder macros. The language-dependent tests run once per system language.
zelvane_test(script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/XmlAccessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptDocumentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VariableExpansionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderMacrosTest.cpp
  MODULES script)
zelvane_test(script_language_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageTest.cpp
  MODULES script
  LOCALES en_US zh_CN zh_TW)
