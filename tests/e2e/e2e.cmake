# The example product built into a real installer and walked through clean -> install ->
# installed -> uninstall -> clean, in the test prefix.
zelvane_test(example_product_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExampleProductTest.cpp
  MODULES platform
  TIMEOUT 600)
if(TARGET example_product_tests)
  add_dependencies(example_product_tests setup zelvane-build)
  set_tests_properties(example_product_tests.en_US PROPERTIES RESOURCE_LOCK "pending_renames;common_shell_folders")
endif()

# Fifty install/uninstall cycles of the example, the machine compared before and after: alone
# in the prefix, as every other test's files and keys would show up in the comparison.
zelvane_test(example_cycles_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExampleCyclesTest.cpp
  MODULES platform
  TIMEOUT 1200)
if(TARGET example_cycles_tests)
  add_dependencies(example_cycles_tests setup zelvane-build)
  set_tests_properties(example_cycles_tests.en_US PROPERTIES RUN_SERIAL TRUE)
endif()

# A product of mixed files (one of 300 MB) built compressed and stored, installed, uninstalled,
# and a damaged installer of it run over an installed copy.
zelvane_test(compressed_product_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompressedProductTest.cpp
          ${CMAKE_SOURCE_DIR}/tools/zelvane-build/EmbeddedPackage.cpp
  MODULES package script
  TIMEOUT 900)
if(TARGET compressed_product_tests)
  target_include_directories(compressed_product_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools")
  add_dependencies(compressed_product_tests setup zelvane-build)
endif()

# The example's installer signed with osslsigncode (a test certificate made with OpenSSL),
# installed and uninstalled under Wine: a shell script, as signing runs on the build machine.
find_program(ZELVANE_OSSLSIGNCODE osslsigncode)
find_program(ZELVANE_OPENSSL openssl)
if(TARGET setup AND TARGET zelvane-build AND ZELVANE_OSSLSIGNCODE AND ZELVANE_OPENSSL)
  add_test(NAME signed_installer_tests
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/SignedInstallerTest.sh" "$<TARGET_FILE:zelvane-build>"
            "$<TARGET_FILE:setup>" "${CMAKE_SOURCE_DIR}/examples/notes" "${CMAKE_BINARY_DIR}/signing")
  set_tests_properties(signed_installer_tests PROPERTIES TIMEOUT 900 RESOURCE_LOCK pending_renames
    ENVIRONMENT "ZELVANE_WINEPREFIX=${ZELVANE_WINEPREFIX}")
endif()
