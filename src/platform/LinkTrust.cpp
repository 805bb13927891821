// Whom the link guard trusts (LinkTrust.h): the decisions on links and existing folders, the
// trusted accounts, and an object's owner and DACL read into the decisions' terms.
#include "platform/LinkTrust.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace zelvane {

// ---- Decisions ----------------------------------------------------------------------------

bool OthersHold(const SecurityView& security, uint32_t rights) {
  // An owner outside the trusted accounts can rewrite the DACL, and a null DACL grants everyone
  // everything. Either case counts as others holding every right.
  if (!security.ownerTrusted || !security.hasDacl) return true;
  // Inherit-only entries are skipped because they do not apply to the object itself. Only allowing
  // entries are in the view, so a right granted here counts as held.
  for (const AceView& ace : security.aces) {
    if (ace.allows && !ace.inheritOnly && !ace.trustedTrustee && (ace.mask & rights)) return true;
  }
  return false;
}

// Looks at what a folder created in parent would inherit. Any container-inheriting grant of rights
// to an untrusted account counts, whether or not it is inherit-only.
bool OthersInheritInNewFolder(const SecurityView& parent, uint32_t rights) {
  if (!parent.hasDacl) return true;
  for (const AceView& ace : parent.aces) {
    if (ace.allows && ace.inheritedByFolders && !ace.trustedTrustee && (ace.mask & rights)) {
      return true;
    }
  }
  return false;
}

// A kUnknown owner, as for a hidden link, passes the owner test, so only the other two conditions
// decide.
bool LinkIsUsable(LinkOwner owner, bool removableByOthers, bool inReplaceableFolder) {
  return owner != LinkOwner::kOther && !removableByOthers && !inReplaceableFolder;
}

// Refused only when an untrusted owner meets a folder that others may write.
bool ExistingFolderIsUsable(bool ownerTrusted, bool inWritableFolder) {
  return ownerTrusted || !inWritableFolder;
}

// ---- The system's side ----------------------------------------------------------------------

namespace {

// The accounts whose links and folders the setup may go through.
struct Accounts {
  // Zero-filled buffers of the largest SID size, filled by CreateWellKnownSid in the constructor.
  BYTE system[SECURITY_MAX_SID_SIZE] = {};
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  PSID trustedInstaller = nullptr;
  std::vector<BYTE> user;  // the token's user

  Accounts() {
    DWORD size = sizeof(system);
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    size = sizeof(administrators);
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
    // trustedInstaller stays null if the conversion fails, and Trusted then skips it.
    ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                           &trustedInstaller);
    HANDLE token = nullptr;
    // The thread's impersonation token is tried first, then the process token, so user is the
    // account the code runs as.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) ||
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD needed = 0;
      // This first call only reports the size needed. The buffer gets at least one byte so that
      // data() is never null.
      GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
      std::vector<BYTE> buffer(needed ? needed : 1);
      if (GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        // Copies the SID out of the token buffer, which is freed at the end of the scope. user
        // stays empty if any step fails, and Trusted then skips it.
        user.assign(bytes, bytes + GetLengthSid(sid));
      }
      CloseHandle(token);
    }
  }

  bool Trusted(PSID sid) const {
    // A null or malformed SID is never trusted.
    if (!sid || !IsValidSid(sid)) return false;
    return EqualSid(sid, const_cast<BYTE*>(system)) ||
           EqualSid(sid, const_cast<BYTE*>(administrators)) ||
           (trustedInstaller && EqualSid(sid, trustedInstaller)) ||
           (!user.empty() && EqualSid(sid, const_cast<BYTE*>(user.data())));
  }
};

const Accounts& TheAccounts() {
  // A function-local static, built once on first use; C++11 makes its initialization thread-safe.
  static const Accounts accounts;
  return accounts;
}

}  // namespace

// Returns false when the security cannot be read, leaving view unchanged. Callers treat that as
// untrusted. Only allowing ACEs are kept, each reduced to its flags, its mask and whether its
// trustee is trusted.
bool ReadSecurity(HANDLE handle, SecurityView* view) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const Accounts& accounts = TheAccounts();
  view->ownerTrusted = accounts.Trusted(owner);
  view->hasDacl = dacl != nullptr;
  view->aces.clear();
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    AceView ace;
    ace.allows = true;
    ace.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    ace.inheritedByFolders = (header->AceFlags & CONTAINER_INHERIT_ACE) != 0;
    ace.trustedTrustee = accounts.Trusted(reinterpret_cast<PSID>(&allowed->SidStart));
    // CREATOR OWNER stands for whoever creates an entry: the setup, for what it creates.
    if (ace.inheritOnly || ace.inheritedByFolders) {
      // CREATOR OWNER is only treated as trusted on entries that pass to children, because only
      // there does it stand for the creator of a new entry.
      BYTE creatorOwner[SECURITY_MAX_SID_SIZE];
      DWORD size = sizeof(creatorOwner);
      if (CreateWellKnownSid(WinCreatorOwnerSid, nullptr, creatorOwner, &size) &&
          EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), creatorOwner)) {
        ace.trustedTrustee = true;
      }
    }
    ace.mask = allowed->Mask;
    view->aces.push_back(ace);
  }
  // owner and dacl point into descriptor, so it is freed only after every value has been copied
  // into view.
  LocalFree(descriptor);
  return true;
}

// Unreadable security counts as replaceable.
bool FolderReplaceableByOthers(HANDLE folder) {
  SecurityView view;
  return !ReadSecurity(folder, &view) || OthersHold(view, kReplaceEntryRights);
}

// For a visible link, its own owner and DACL are read, and unreadable security refuses it. For a
// hidden link, the handle is its target, so owner stays kUnknown and removable stays false. The
// folder's replace rights then decide.
bool LinkUsable(HANDLE folder, HANDLE link, bool hidden) {
  LinkOwner owner = LinkOwner::kUnknown;
  bool removable = false;
  if (!hidden) {
    SecurityView view;
    if (!ReadSecurity(link, &view)) return false;
    owner = view.ownerTrusted ? LinkOwner::kTrusted : LinkOwner::kOther;
    removable = OthersHold(view, kRemoveEntryRights);
  }
  return LinkIsUsable(owner, removable, FolderReplaceableByOthers(folder));
}

}  // namespace zelvane
