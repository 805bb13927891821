# The snapshot of the machine that scenario tests take before and after a run, tried on the
# prefix itself. It creates a task and a Start-menu folder of its own names, yet works on the
# scheduler and the shell folders that other tests count in: it takes turns with them.
zelvane_test(machine_snapshot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MachineSnapshotTest.cpp
  MODULES actions engine script
  LIBS taskschd
  TIMEOUT 300)
if(TARGET machine_snapshot_tests)
  set_tests_properties(machine_snapshot_tests.en_US PROPERTIES
    RESOURCE_LOCK "task_scheduler;common_shell_folders")
endif()
