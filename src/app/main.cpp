// Entry of the setup executable. The exit code is 0 on success, 3010 when a restart must
// finish the job, 1602 when the user cancelled and 1603 on failure.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "app/SetupApp.h"
#include "app/SystemDllSearch.h"

namespace {

// Before anything else of the process runs, the constructors of static objects included.
__attribute__((constructor(101))) void RestrictDllSearchFirst() {
  zelvane::RestrictDllSearchToSystemFolder();
}

zelvane::SetupApp theApp;

}  // namespace

// The C++ library's default terminate handler writes the exception's demangled type to
// standard error and then aborts. A GUI program has no standard error, and the demangler
// would add 50 KB to every installer; this one aborts straight away.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The C++ library raises its errors through these helpers, all defined in one object together
// with its logic and range error classes, which bring a second (copy-on-write) string class
// and its system error class: some 50 KB of every installer. The setup's own are smaller.
// A container or string asked to grow past its largest size, and a thread or lock the system
// cannot give, are out of memory, as the setup reports it; the others only follow from a
// programming error and end the process, as the exception would have, uncaught. Should the
// setup ever use a helper not defined here, the library's object comes back and the link
// fails on the ones defined twice.
namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char*) { throw bad_alloc(); }
void __throw_system_error(int) { throw bad_alloc(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_bad_function_call() { abort(); }
}  // namespace std

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  theApp.InitInstance(instance);
  // Returning runs the static destructors, among them the controller's, whose cleanup
  // removes what was extracted; the worker thread has ended by now.
  return theApp.exitCode();
}
