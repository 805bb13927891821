# Registry, registry-file, trusted-site and scheduled-task actions run through the action
# runner with script fixtures and checked against the Wine prefix's registry, Task Scheduler
# and zone settings. The task's program is built beside the test.
set(ZL_SA_DIR ${CMAKE_CURRENT_LIST_DIR}/system_actions)

add_executable(zl_task_program ${ZL_SA_DIR}/TaskProgram.cpp)
target_compile_options(zl_task_program PRIVATE ${ZELVANE_WARNINGS})
target_link_options(zl_task_program PRIVATE -municode)

zelvane_test(system_actions_tests
  SOURCES ${ZL_SA_DIR}/RegisterActionsTest.cpp
          ${ZL_SA_DIR}/RunRegFileActionTest.cpp
          ${ZL_SA_DIR}/TrustedSiteActionTest.cpp
          ${ZL_SA_DIR}/TaskSchedulerActionTest.cpp
          ${ZL_SA_DIR}/ActionAttributeErrorsTest.cpp
  MODULES actions engine script
  TIMEOUT 300)
if(TARGET system_actions_tests)
  add_dependencies(system_actions_tests zl_task_program)
endif()
