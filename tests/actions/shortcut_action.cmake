# CreateShortcut run through the action runner with script fixtures, checked against the
# common shell folders of the Wine prefix under each system language.
zelvane_test(shortcut_action_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcut_action/ShortcutActionTest.cpp
  MODULES actions engine script
  LOCALES en_US zh_CN zh_TW
  TIMEOUT 300)
