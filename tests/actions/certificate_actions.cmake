# RegCertFile and UnRegCert run through the action runner with script fixtures, checked
# against the system certificate stores of the Wine prefix.
zelvane_test(certificate_action_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/certificate_actions/CertificateActionsTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
