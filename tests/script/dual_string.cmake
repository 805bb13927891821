zelvane_test(dual_string_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DualStringTest.cpp
  MODULES script LOCALES en_US zh_CN zh_TW)
