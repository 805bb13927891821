// The private object namespace in which setups of all products meet to find each other's
// single-instance mutex, opened (or created) once at start-up and closed at shut-down, and
// the name of a product's mutex in it. Where the system offers no private namespace the
// machine-wide "Global" namespace is used instead, so that two setups of one product still
// exclude each other. The namespace is bound to the Administrators group; in "Global" any
// user can make an object of the name, so there only a mutex that Administrators or SYSTEM
// own counts as another setup's (ClaimInstanceMutex).
#pragma once

#include <cstdint>
#include <string>

namespace zelvane {

constexpr const char* kNamespaceAlias = "NAMESPACE_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";
constexpr const wchar_t* kBoundaryName = L"BOUNDARY_D4D4AAA9_D2DB_4809_B42A_B142A9A689E5";

// Opens or creates the namespace; does nothing when already started.
void StartSupportLibrary();
// Closes the namespace and deletes the boundary descriptor.
void ShutdownSupportLibrary();
// True while the private namespace is open.
bool PrivateNamespaceOpen();

// The namespace prefix for an OS version code: "Global" below 0x225, else the alias (or
// "Global" when the namespace could not be had).
std::string NamespacePrefix(uint32_t osVersionCode, bool namespaceOpen);
// prefix + "\Mutex" + objectName, cut at 259 characters.
std::string MutexName(const std::string& prefix, const char* objectName);

enum class MutexClaim {
  kCreated,           // this run made it and holds it (*handle)
  kHeldBySetup,       // it is there, owned by Administrators or SYSTEM: another setup's
  kNotASetups,        // the name is taken by something no setup made (or one it cannot open)
  kFailed,            // the system made nothing, for another reason
};
// Makes the mutex named name, owned by Administrators and open to Administrators and SYSTEM
// only, and tells who had it when it was there already. One call both makes it and tells,
// so that two runs that start together cannot both pass.
MutexClaim ClaimInstanceMutex(const std::string& name, void** handle);

}  // namespace zelvane
