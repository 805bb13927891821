zelvane_test(registry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegistryTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryDataTest.cpp
  TIMEOUT 300)
