// The private object namespace in which setups of all products meet to find each other's
// single-instance mutex, opened (or created) once at start-up and closed at shut-down, and the
// name of a product's mutex in it (ObjectNamespace.h).
#include "controller/ObjectNamespace.h"

#include <windows.h>
#include <sddl.h>
#include <aclapi.h>

namespace zelvane {

namespace {

// Only the W forms are used: some systems lack the A forms of the namespace functions.
using CreateBoundaryDescriptorWFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using DeleteBoundaryDescriptorFn = VOID(WINAPI*)(HANDLE);
using AddSIDToBoundaryDescriptorFn = BOOL(WINAPI*)(HANDLE*, PSID);
using CreatePrivateNamespaceWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenPrivateNamespaceWFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
using ConvertSdFn = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

bool g_started = false;
HANDLE g_boundary = nullptr;
HANDLE g_namespace = nullptr;
DeleteBoundaryDescriptorFn g_deleteBoundary = nullptr;

template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// Gives the namespace the low mandatory label with no-write-up.
void LabelNamespace(HANDLE ns) {
  auto convert = LookUp<ConvertSdFn>(GetModuleHandleW(L"advapi32.dll"),
                                     "ConvertStringSecurityDescriptorToSecurityDescriptorW");
  if (!convert) return;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!convert(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &sd, nullptr)) return;
  PACL sacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (GetSecurityDescriptorSacl(sd, &present, &sacl, &defaulted) && present) {
    SetSecurityInfo(ns, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                    sacl);
  }
  LocalFree(sd);
}

HANDLE CreateNamespace(CreatePrivateNamespaceWFn create, const wchar_t* alias) {
  // GENERIC_ALL to Administrators and SYSTEM: nobody else may make objects in it.
  PSECURITY_DESCRIPTOR sd = nullptr;
  auto convert = LookUp<ConvertSdFn>(GetModuleHandleW(L"advapi32.dll"),
                                     "ConvertStringSecurityDescriptorToSecurityDescriptorW");
  if (!convert || !convert(L"D:(A;;GA;;;BA)(A;;GA;;;SY)", SDDL_REVISION_1, &sd, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
  HANDLE ns = create(&sa, g_boundary, alias);
  LocalFree(sd);
  return ns;
}

}  // namespace

void StartSupportLibrary() {
  if (g_started) return;
  g_started = true;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto createBoundary = LookUp<CreateBoundaryDescriptorWFn>(kernel, "CreateBoundaryDescriptorW");
  auto deleteBoundary = LookUp<DeleteBoundaryDescriptorFn>(kernel, "DeleteBoundaryDescriptor");
  auto addSid = LookUp<AddSIDToBoundaryDescriptorFn>(kernel, "AddSIDToBoundaryDescriptor");
  auto createNs = LookUp<CreatePrivateNamespaceWFn>(kernel, "CreatePrivateNamespaceW");
  auto openNs = LookUp<OpenPrivateNamespaceWFn>(kernel, "OpenPrivateNamespaceW");
  if (!createBoundary || !deleteBoundary || !addSid || !createNs || !openNs) return;
  g_deleteBoundary = deleteBoundary;

  g_boundary = createBoundary(kBoundaryName, 0);
  if (!g_boundary) return;
  BYTE sidBuffer[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof(sidBuffer);
  // Only a process with the Administrators group can create or open the namespace of this
  // boundary: a user cannot make it first and fill it with the products' mutexes.
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sidBuffer, &sidSize) ||
      !addSid(&g_boundary, sidBuffer)) {
    deleteBoundary(g_boundary);
    g_boundary = nullptr;
    return;
  }
  wchar_t alias[64];
  MultiByteToWideChar(CP_ACP, 0, kNamespaceAlias, -1, alias, 64);
  g_namespace = openNs(g_boundary, alias);
  if (!g_namespace) g_namespace = CreateNamespace(createNs, alias);
  if (g_namespace) {
    LabelNamespace(g_namespace);
  } else {
    deleteBoundary(g_boundary);
    g_boundary = nullptr;
  }
}

void ShutdownSupportLibrary() {
  if (g_namespace) {
    using CloseNsFn = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    auto closeNs = LookUp<CloseNsFn>(GetModuleHandleW(L"kernel32.dll"), "ClosePrivateNamespace");
    if (closeNs) closeNs(g_namespace, 0);
    g_namespace = nullptr;
  }
  if (g_boundary && g_deleteBoundary) g_deleteBoundary(g_boundary);
  g_boundary = nullptr;
  g_started = false;
}

bool PrivateNamespaceOpen() { return g_namespace != nullptr; }

std::string NamespacePrefix(uint32_t osVersionCode, bool namespaceOpen) {
  if (osVersionCode < 0x225 || !namespaceOpen) return "Global";
  return kNamespaceAlias;
}

namespace {

bool OwnedByAdministrators(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner && IsValidSid(owner) &&
                       (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                        IsWellKnownSid(owner, WinLocalSystemSid));
  LocalFree(sd);
  return trusted;
}

HANDLE CreateMutexWith(const wchar_t* sddl, const std::string& name, DWORD* error) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
  if (sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
      *error = GetLastError();
      return nullptr;
    }
    attributes.lpSecurityDescriptor = sd;
  }
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexA(sddl ? &attributes : nullptr, FALSE, name.c_str());
  *error = GetLastError();
  if (sd) LocalFree(sd);
  return mutex;
}

}  // namespace

MutexClaim ClaimInstanceMutex(const std::string& name, void** handle) {
  if (handle) *handle = nullptr;
  DWORD error = ERROR_SUCCESS;
  HANDLE mutex = CreateMutexWith(L"O:BAD:(A;;GA;;;BA)(A;;GA;;;SY)", name, &error);
  if (!mutex && error == ERROR_INVALID_OWNER) {
    // A run without the Administrators group (it stops at the administrator check): its
    // mutex, made as before, is not taken for a setup's by the others.
    mutex = CreateMutexWith(nullptr, name, &error);
  }
  if (!mutex) {
    // An object of another kind under the name, or a mutex that shuts Administrators out:
    // no setup made either.
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE ? MutexClaim::kNotASetups
                                                                        : MutexClaim::kFailed;
  }
  if (error != ERROR_ALREADY_EXISTS) {
    if (handle) *handle = mutex;
    return MutexClaim::kCreated;
  }
  const bool setups = OwnedByAdministrators(mutex);
  CloseHandle(mutex);
  return setups ? MutexClaim::kHeldBySetup : MutexClaim::kNotASetups;
}

std::string MutexName(const std::string& prefix, const char* objectName) {
  std::string name = prefix + "\\Mutex" + (objectName ? objectName : "");
  if (name.size() > 259) name.resize(259);
  return name;
}

}  // namespace zelvane
