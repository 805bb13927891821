# The installed-copy check against uninstall entries the test writes into the prefix's
# registry.
zelvane_test(installed_product_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstalledProductTest.cpp
  MODULES controller engine script package actions
  TIMEOUT 300)
