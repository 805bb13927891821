zelvane_test(platform_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlatformServicesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ComScopeTest.cpp
  MODULES script)

# Temporary names nobody else can plant: drawn numbers, exclusive creation, protected DACL.
zelvane_test(secure_temp_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SecureTempTest.cpp
  MODULES script)
