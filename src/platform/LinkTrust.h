// Whom the link guard (LinkGuard.h) trusts, and with what: the trusted accounts
// (Administrators, SYSTEM, TrustedInstaller and the user who runs the setup), an object's
// owner and DACL read into those terms, and the decisions on links and existing folders
// made from them. The decisions are values in, values out, so that they can be checked as
// tables; the readers ask the system about an open handle. Changes nothing on the machine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace zelvane {

// Access rights, as in the ACEs (winnt.h), that the decisions below look for.
// Put another entry in the place of an existing one: delete or rename children, or grant
// oneself that right.
constexpr uint32_t kReplaceEntryRights = 0x00000040u /*FILE_DELETE_CHILD*/ |
                                         0x00040000u /*WRITE_DAC*/ | 0x00080000u /*WRITE_OWNER*/ |
                                         0x10000000u /*GENERIC_ALL*/ |
                                         0x02000000u /*MAXIMUM_ALLOWED*/;
// Add entries to a folder (or replace them).
constexpr uint32_t kAddEntryRights = kReplaceEntryRights | 0x00000002u /*FILE_ADD_FILE*/ |
                                     0x00000004u /*FILE_ADD_SUBDIRECTORY*/ |
                                     0x40000000u /*GENERIC_WRITE*/;
// Remove or rename an entry itself.
constexpr uint32_t kRemoveEntryRights = 0x00010000u /*DELETE*/ | 0x00040000u | 0x00080000u |
                                        0x10000000u | 0x02000000u;

// One ACE as the decisions see it.
struct AceView {
  bool allows;             // an access-allowed ACE (deny ACEs are not counted on)
  bool inheritOnly;        // does not apply to the object itself
  bool inheritedByFolders; // passed on to subfolders created in it
  bool trustedTrustee;     // a trusted account
  uint32_t mask;
};

// The owner and DACL of an object as the decisions see them.
struct SecurityView {
  bool ownerTrusted = true;
  bool hasDacl = true;  // false: a NULL DACL, everybody may do anything
  std::vector<AceView> aces;
};

// Whether someone other than the trusted accounts holds any of rights on the object itself
// (an untrusted owner may always grant itself anything).
bool OthersHold(const SecurityView& security, uint32_t rights);
// Whether a folder created in this one would let others hold any of rights by inheritance.
bool OthersInheritInNewFolder(const SecurityView& parent, uint32_t rights);

enum class LinkOwner { kTrusted, kOther, kUnknown };

// Whether the setup may go through a link: owned by a trusted account (or of unknown owner),
// not removable by others, in a folder where others cannot replace entries.
bool LinkIsUsable(LinkOwner owner, bool removableByOthers, bool inReplaceableFolder);

// Whether the setup may create or write below an existing folder (not a link): refused when
// someone else owns it and it sits in a folder others may write, so that they could have
// made it to receive what the elevated setup puts there.
bool ExistingFolderIsUsable(bool ownerTrusted, bool inWritableFolder);

// The owner and DACL of an open object, read into the decisions' terms; false when they
// cannot be read.
bool ReadSecurity(HANDLE handle, SecurityView* view);

// Whether others may replace entries of the folder; unreadable counts as yes.
bool FolderReplaceableByOthers(HANDLE folder);

// Whether the link in folder may be gone through: link is a handle to the link itself, or,
// for a link the system followed without showing it (hidden), to its target, whose owner
// then says nothing about the link.
bool LinkUsable(HANDLE folder, HANDLE link, bool hidden);

}  // namespace zelvane
