// The private object namespace in which setups of all products meet to find each other's
// single-instance mutex, opened (or created) once at start-up and closed at shut-down, and
// the name of a product's mutex in it. Where the system offers no private namespace the
// machine-wide "Global" namespace is used instead, so that two setups of one product still
// exclude each other.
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

}  // namespace zelvane
