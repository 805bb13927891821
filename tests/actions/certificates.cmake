# Certificate key classification (pure bytes) and the certificate store services.
zelvane_test(certificate_key_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CertificateKeyTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
zelvane_test(certificate_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CertificateStoreTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
