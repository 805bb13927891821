// Test support for before/after comparisons of the machine: a snapshot of the state an
// installer can change (folder trees, registry subtrees in a chosen view, scheduled tasks,
// certificate stores, and through those the trusted-site maps and shortcut folders), and the
// difference between two snapshots as one readable line per difference, for gtest messages.
//
// A snapshot holds only what its request names. Whatever is absent is simply not in it, so
// "missing before, present after" reads as an addition. What exists but cannot be read (a
// folder that cannot be listed, a file held open without sharing) is kept as a problem, and
// every problem of either snapshot is a line of the difference: an unreadable area never
// passes for an unchanged one.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace zelvane::testing {

struct SnapshotRequest {
  struct RegistryTree {
    HKEY root;
    std::wstring subKey;
    REGSAM view;  // KEY_WOW64_64KEY, KEY_WOW64_32KEY, or 0 for this process's own
  };
  struct CertStore {
    DWORD location;  // CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE
    std::wstring name;
  };

  // Every file and folder below each root, and the root itself.
  std::vector<std::wstring> folders;
  // Walks the folders with WoW64 file-system redirection off, so that a 32-bit process sees
  // System32 as it is. No effect in a 64-bit process.
  bool foldersWithRedirectionOff = false;
  std::vector<RegistryTree> registry;
  // Names as the Task Scheduler knows them; a task is looked up through the 2.0 interfaces
  // (its registered XML) and through the 1.0 ones (the work items the product writes).
  std::vector<std::wstring> tasks;
  // Stores are only opened, never created.
  std::vector<CertStore> certificateStores;

  // The subtree in the 64-bit and in the 32-bit view.
  void AddRegistryBothViews(HKEY root, const std::wstring& subKey);
  // The zone maps trusted sites go to ("...\Internet Settings\ZoneMap\Domains" and
  // "...\ZoneMap\EscDomains") and the Trusted sites zone's own settings ("...\Zones\2"), of
  // the current user and of the machine (both views).
  void AddTrustedSiteMaps();
  // The common and the user's Start-menu programs and desktop folders; with subFolder, only
  // that folder inside each of them (a whole Start menu is big, and shared with other tests).
  void AddShortcutFolders(const std::wstring& subFolder = L"");
  // The stores the product's certificate actions use: the user's MY; the machine's ROOT,
  // TRUST and CA.
  void AddProductCertificateStores();
};

// One thing found. Its facets are what is compared besides its presence; the note only
// helps a reader (a certificate's subject) and is never compared.
struct SnapshotEntry {
  std::string kind;  // "folder", "file", "key", "value", "task", "certificate"
  std::string name;  // full path or name, UTF-8, with the registry view where there is one
  std::map<std::string, std::string> facets;
  std::string note;
};

class MachineSnapshot {
 public:
  static MachineSnapshot Take(const SnapshotRequest& request);

  // Keyed by name, then kind, so that a folder's contents follow it.
  const std::map<std::string, SnapshotEntry>& entries() const { return entries_; }
  // What could not be read, one line each.
  const std::vector<std::string>& problems() const { return problems_; }
  // The entry of this kind and name (as shown in a difference), or null.
  const SnapshotEntry* Find(const std::string& kind, const std::wstring& name) const;
  // Every entry with its facets, one a line: for a message when a test wants to show all.
  std::string Listing() const;

  // Used while taking a snapshot.
  SnapshotEntry& Add(const std::string& kind, const std::wstring& name);
  void AddProblem(const std::string& problem) { problems_.push_back(problem); }

 private:
  std::map<std::string, SnapshotEntry> entries_;
  std::vector<std::string> problems_;
};

// Empty when the snapshots are equal and neither has a problem; otherwise one line per
// difference, each ending in a newline:
//   + file C:\Product\a.txt
//   - value HKLM\SOFTWARE\Product\Version (64-bit view)
//   ~ file C:\Product\b.txt: size 3 -> 5, content
//   ~ value HKCU\Software\Product\Name: data "old" -> "new"
//   ! after: cannot read file C:\Product\locked.txt (error 32)
std::string DifferencesBetween(const MachineSnapshot& before, const MachineSnapshot& after);

}  // namespace zelvane::testing
