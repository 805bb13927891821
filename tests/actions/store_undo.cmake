# Undo of the certificate, trusted-site and scheduled-task actions: each runs with an undo
# journal that is then taken back, checked against the prefix's certificate stores and Task
# Scheduler (the trusted sites through test objects: Wine has no zone mappings).
zelvane_test(store_undo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_undo/SystemStoreUndoTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
# The same stores and scheduler as the other certificate and task tests.
if(TEST store_undo_tests.en_US)
  set_property(TEST store_undo_tests.en_US APPEND PROPERTY RESOURCE_LOCK
    certificate_stores task_scheduler)
endif()
