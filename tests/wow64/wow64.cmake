# The shipped flavour: programs of the i686 build (scripts/build.sh makes it beside this one)
# started in the test prefix as WoW64 processes.
get_filename_component(zelvane_i686_default "${CMAKE_BINARY_DIR}/../i686" ABSOLUTE)
set(ZELVANE_I686_BUILD "${zelvane_i686_default}" CACHE PATH
  "The i686 build, whose setup.exe and helpers the WoW64 runs start")
set(ZELVANE_I686_SETUP "${ZELVANE_I686_BUILD}/src/app/setup.exe")

# zelvane_wow64_run(<test> <name>): one more run of <test>, named <name>, with the i686
# setup.exe as the setup under test; it takes the same locks as the run it copies.
function(zelvane_wow64_run test name)
  if(NOT TEST ${test})
    return()
  endif()
  get_test_property(${test} ENVIRONMENT environment)
  get_test_property(${test} TIMEOUT timeout)
  get_test_property(${test} RESOURCE_LOCK locks)
  get_test_property(${test} RUN_SERIAL serial)
  string(REGEX REPLACE "\\.[A-Za-z_]+$" "" exe "${test}")
  add_test(NAME ${name} COMMAND ${exe} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "${environment};ZELVANE_SETUP_EXE=${ZELVANE_I686_SETUP};ZELVANE_I686_DIR=${ZELVANE_I686_BUILD}")
  if(locks AND NOT locks STREQUAL "NOTFOUND")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(serial AND NOT serial STREQUAL "NOTFOUND")
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

zelvane_test(wow64_setup_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/Wow64SetupTest.cpp MODULES script)
if(TEST wow64_setup_tests.en_US)
  set_property(TEST wow64_setup_tests.en_US APPEND PROPERTY ENVIRONMENT
    "ZELVANE_I686_DIR=${ZELVANE_I686_BUILD}")
endif()
