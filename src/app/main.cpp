// Entry of the setup executable. The exit code is 0 on success, 3010 when a restart must
// finish the job, 1602 when the user cancelled and 1603 on failure.
#include <windows.h>

#include <cstdlib>
#include <exception>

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

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  theApp.InitInstance(instance);
  // Returning runs the static destructors, among them the controller's, whose cleanup
  // removes what was extracted; the worker thread has ended by now.
  return theApp.exitCode();
}
