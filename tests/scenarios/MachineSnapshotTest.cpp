// The machine snapshot of the scenario tests against the test prefix: each kind of change to
// files, folders, both registry views, a certificate store, a scheduled task, the shortcut
// folders and the trusted-site maps shows as its own line of the difference, and nothing
// else does.
#include "support/MachineSnapshot.h"

#include <windows.h>
#include <shlobj.h>
#include <taskschd.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/TaskSchedulerAction.h"
#include "platform/LongPath.h"
#include "support/TestSupport.h"

namespace zelvane::testing {
namespace {

// rsa.cer and rsa2.cer of tests/actions/certs; thumbprints as openssl gives them.
constexpr char kRsaThumbprint[] = "6643D18EA1182B9361B59D13C9010F5ED9F7515F";
// Subject of rsa.cer, which the CertificateAdded line shows in brackets after the thumbprint.
constexpr char kRsaSubject[] = "Zelvane Test RSA";

// The current-user key that maps trusted-site domains. The constructor makes sure it exists, so
// TrustedSiteMapped adds only one domain subkey beneath it.
const std::wstring kZoneDomains =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains";

// The process id keeps test processes running side by side apart, and the counter keeps apart the
// names of successive Scratch objects in one process. For example, prefix "A_" in process 1234
// gives "A_1234_1" and then "A_1234_2".
std::wstring Unique(const wchar_t* prefix) {
  static int counter = 0;
  return prefix + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

std::string U8(const std::wstring& text) { return ToUtf8(text); }

// If the fixture cannot be read, this records a non-fatal failure and returns an empty vector, so
// the caller goes on with no bytes.
std::vector<uint8_t> CertFixture(const wchar_t* name) {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(TestDataDir() + L"\\actions\\certs\\" + name, &bytes)) << U8(name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Opens the named store of the current user by its system name. CERT_STORE_ADD_REPLACE_EXISTING
// makes adding a certificate already present succeed instead of fail.
bool AddCertificate(const std::wstring& store, const wchar_t* fixture) {
  const std::vector<uint8_t> der = CertFixture(fixture);
  HCERTSTORE handle =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store.c_str());
  if (handle == nullptr) return false;
  const bool added = CertAddEncodedCertificateToStore(
                         handle, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
  CertCloseStore(handle, 0);
  return added;
}

// Through the registry provider: Wine keeps a removal made through a system store only in
// that store's handle.
void RemoveCertificate(const std::wstring& store, const wchar_t* fixture) {
  const std::vector<uint8_t> der = CertFixture(fixture);
  // CERT_STORE_OPEN_EXISTING_FLAG makes the open fail for a store that is not there. The ASSERT
  // below then ends this void function at once.
  HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                    CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG,
                                    store.c_str());
  ASSERT_NE(nullptr, handle);
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(handle, cert)) != nullptr) {
    // Matches by the whole encoded certificate, not by thumbprint or subject.
    if (cert->cbCertEncoded == der.size() &&
        std::equal(der.begin(), der.end(), cert->pbCertEncoded)) {
      // The delete frees the context it is given, so enumeration restarts from the beginning with
      // nullptr. This also removes every copy of the same certificate.
      EXPECT_TRUE(CertDeleteCertificateFromStore(cert));
      cert = nullptr;
    }
  }
  CertCloseStore(handle, 0);
}

// The view flag picks the 64-bit or the 32-bit registry. On failure this records a non-fatal
// failure and returns nullptr, which every caller then asserts against.
HKEY CreateKey(HKEY root, const std::wstring& subKey, REGSAM view) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | view, nullptr, &key, nullptr))
      << U8(subKey);
  return key;
}

void SetText(HKEY root, const std::wstring& subKey, REGSAM view, const wchar_t* name,
             const std::wstring& text) {
  HKEY key = CreateKey(root, subKey, view);
  ASSERT_NE(nullptr, key);
  // The size counts the terminating null, so "same" takes (4 + 1) * 2 = 10 bytes.
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(key);
}

void SetNumber(HKEY root, const std::wstring& subKey, REGSAM view, const wchar_t* name,
               DWORD number) {
  HKEY key = CreateKey(root, subKey, view);
  ASSERT_NE(nullptr, key);
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&number), sizeof(number)));
  RegCloseKey(key);
}

// Always works under HKLM. It creates rather than opens the key, and expects the value to exist.
void DeleteValue(const std::wstring& subKey, REGSAM view, const wchar_t* name) {
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, subKey, view);
  ASSERT_NE(nullptr, key);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, name));
  RegCloseKey(key);
}

// A missing parent returns quietly, so the destructor can call this whether or not the key was
// ever made.
void DeleteTree(HKEY root, const std::wstring& parent, const std::wstring& name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, name.c_str());
  // Removes, in the chosen view, the key itself if the tree deletion above left it.
  RegDeleteKeyExW(key, name.c_str(), view, 0);
  RegCloseKey(key);
}

// The root folder of the Task Scheduler 2.0, for a call on it.
template <typename Call>
HRESULT WithTaskFolder(Call call) {
  // Only a successful CoInitialize is balanced at the end; S_FALSE counts as success here. Each
  // later step runs only if every earlier one succeeded, and the first failing HRESULT is
  // returned.
  HRESULT hr = CoInitialize(nullptr);
  const bool mine = SUCCEEDED(hr);
  ITaskService* service = nullptr;
  ITaskFolder* folder = nullptr;
  hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                        reinterpret_cast<void**>(&service));
  VARIANT none;
  VariantInit(&none);
  // Empty VARIANTs connect to the local machine as the current user.
  if (SUCCEEDED(hr)) hr = service->Connect(none, none, none, none);
  BSTR root = SysAllocString(L"\\");
  if (SUCCEEDED(hr)) hr = service->GetFolder(root, &folder);
  SysFreeString(root);
  // The call's own HRESULT becomes the result when all setup succeeded.
  if (SUCCEEDED(hr)) hr = call(folder);
  if (folder) folder->Release();
  if (service) service->Release();
  if (mine) CoUninitialize();
  return hr;
}

HRESULT RegisterTask2(const std::wstring& name, const std::wstring& description) {
  return WithTaskFolder([&](ITaskFolder* folder) {
    // A minimal definition where only the description varies. Re-registering the same name with
    // "after" instead of "before" is what shows as a changed definition.
    const std::wstring xml =
        L"<?xml version=\"1.0\"?><Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/"
        L"task\"><RegistrationInfo><Description>" + description +
        L"</Description></RegistrationInfo><Actions><Exec><Command>notepad.exe</Command></Exec>"
        L"</Actions></Task>";
    BSTR path = SysAllocString(name.c_str());
    BSTR text = SysAllocString(xml.c_str());
    VARIANT none;
    VariantInit(&none);
    IRegisteredTask* task = nullptr;
    // TASK_CREATE_OR_UPDATE lets the same name be registered again over the existing task.
    const HRESULT hr = folder->RegisterTask(path, text, TASK_CREATE_OR_UPDATE, none, none,
                                            TASK_LOGON_NONE, none, &task);
    if (task) task->Release();
    SysFreeString(text);
    SysFreeString(path);
    return hr;
  });
}

// The result is dropped, so deleting a task that is already gone does no harm in the destructor.
void DeleteTask2(const std::wstring& name) {
  WithTaskFolder([&](ITaskFolder* folder) {
    BSTR path = SysAllocString(name.c_str());
    const HRESULT hr = folder->DeleteTask(path, 0);
    SysFreeString(path);
    return hr;
  });
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // SHGFP_TYPE_DEFAULT asks for the folder's default location rather than a redirected one.
  EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, path));
  return path;
}

// What each case works on: a folder, a key in both registry views, a current-user
// certificate store, a task name, a Start-menu folder name and a trusted-site domain, all
// of this process's own.
class Scratch {
 public:
  // Builds everything the first snapshot sees: three files in two folders, and the same key in
  // both registry views. Each view gets a string Keep, a number Gone of 7 and a Child key with a
  // default value. Also set up are a store holding one certificate, the trusted-site key and one
  // registered task.
  Scratch()
      : keyName_(Unique(L"ZelvaneSnapshot_")),
        key_(L"SOFTWARE\\" + keyName_),
        store_(Unique(L"ZelvaneSnapshotStore_")),
        task_(Unique(L"ZelvaneSnapshotTask_")),
        registeredTask_(Unique(L"ZelvaneSnapshotRegistered_")),
        menuFolder_(Unique(L"Zelvane Snapshot ")),
        domain_(Unique(L"zelvane-snapshot-") + L".example") {
    WriteBytes(dir_ / L"a.txt", "alpha");
    WriteBytes(dir_ / L"b.txt", "bravo");
    CreateDirectoryW((dir_ / L"sub").c_str(), nullptr);
    WriteBytes(dir_ / L"sub\\c.txt", "charlie");
    // Both views get identical content, so a change made in one view shows only under that view.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      SetText(HKEY_LOCAL_MACHINE, key_, view, L"Keep", L"same");
      SetNumber(HKEY_LOCAL_MACHINE, key_, view, L"Gone", 7);
      SetText(HKEY_LOCAL_MACHINE, key_ + L"\\Child", view, L"", L"child");
    }
    // Present from the start, so that only the certificate added shows.
    EXPECT_TRUE(AddCertificate(store_, L"rsa2.cer"));
    // Only makes sure the parent exists; the key is closed at once.
    RegCloseKey(CreateKey(HKEY_CURRENT_USER, kZoneDomains, 0));
    // Registered before any snapshot, so redefining or deleting it has a prior state to differ
    // from.
    EXPECT_EQ(S_OK, RegisterTask2(registeredTask_, L"before"));
  }
  // Closes the held file first, so a.txt is no longer locked when the members, dir_ among them,
  // are destroyed after this body.
  ~Scratch() {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      DeleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE", keyName_, view);
    }
    // Opening a user's system store to write makes the machine's half of it too.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // Both halves are removed, whichever of them exists.
      DeleteTree(root, L"Software\\Microsoft\\SystemCertificates", store_, 0);
    }
    DeleteTree(HKEY_CURRENT_USER, kZoneDomains, domain_, 0);
    // task_ exists only in the cases that create it; the result is ignored either way.
    ManageScheduledTask(task_.c_str(), nullptr, nullptr, 0, TaskOperation::Delete, nullptr);
    DeleteTask2(registeredTask_);
    RemoveTree(ShellFolder(CSIDL_PROGRAMS) + L"\\" + menuFolder_);
  }

  // Both snapshots of a test take the same request, so they watch exactly the same things.
  SnapshotRequest Request() const {
    SnapshotRequest request;
    request.folders.push_back(dir_.path());
    request.AddRegistryBothViews(HKEY_LOCAL_MACHINE, key_);
    request.certificateStores.push_back({CERT_SYSTEM_STORE_CURRENT_USER, store_});
    request.tasks.push_back(task_);
    request.tasks.push_back(registeredTask_);
    request.AddShortcutFolders(menuFolder_);
    request.AddTrustedSiteMaps();
    return request;
  }

  // A path of the scratch folder, and a key or value of the scratch key, as a difference
  // names them.
  std::string File(const std::wstring& relative) const { return U8(dir_ / relative); }
  // For example, "Keep" with view64 false gives HKLM\SOFTWARE\<keyName_>\Keep (32-bit view).
  std::string Reg(const std::wstring& relative, bool view64) const {
    return "HKLM\\" + U8(key_) + "\\" + U8(relative) + (view64 ? " (64-bit view)" : " (32-bit view)");
  }

  TempDir dir_;
  const std::wstring keyName_;
  const std::wstring key_;
  const std::wstring store_;
  const std::wstring task_;
  const std::wstring registeredTask_;  // through the 2.0 interfaces, from the start
  const std::wstring menuFolder_;
  const std::wstring domain_;
  // Set only by FileHeldOpenWithoutSharing.
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

// change runs between the two snapshots; expected gives the exact difference text, one
// newline-ended line per change. Plain function pointers hold the capture-free lambdas of kCases.
struct SnapshotCase {
  const char* name;
  void (*change)(Scratch& s);
  std::string (*expected)(const Scratch& s);
};

// CREATE_NEW fails if the file already exists. The extended-length form lets the path pass the
// classic limit. Success means every byte was written.
bool WriteLong(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The 200-character folder plus the 104-character file name put the path past 260 characters
// whatever the scratch folder's length.
const std::wstring kLongFolder(200, L'L');
const std::wstring kLongFile = std::wstring(100, L'F') + L".txt";

// Each case runs on a fresh Scratch. Where one change gives several lines, a folder or key comes
// before what it contains.
const SnapshotCase kCases[] = {
    {"FileAdded",
     [](Scratch& s) { ASSERT_TRUE(WriteBytes(s.dir_ / L"sub\\new.txt", "new")); },
     [](const Scratch& s) { return "+ file " + s.File(L"sub\\new.txt") + "\n"; }},
    {"FileBytesChangedAtTheSameSize",
     [](Scratch& s) { ASSERT_TRUE(WriteBytes(s.dir_ / L"a.txt", "ALPHA")); },
     [](const Scratch& s) { return "~ file " + s.File(L"a.txt") + ": content\n"; }},
    {"FileGrown",
     [](Scratch& s) { ASSERT_TRUE(WriteBytes(s.dir_ / L"sub\\c.txt", "charlie2")); },
     [](const Scratch& s) { return "~ file " + s.File(L"sub\\c.txt") + ": content, size 7 -> 8\n"; }},
    {"FileRemoved",
     [](Scratch& s) { ASSERT_TRUE(DeleteFileW((s.dir_ / L"b.txt").c_str())); },
     [](const Scratch& s) { return "- file " + s.File(L"b.txt") + "\n"; }},
    {"FileMadeReadOnlyAndHidden",
     [](Scratch& s) {
       ASSERT_TRUE(SetFileAttributesW((s.dir_ / L"b.txt").c_str(),
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
     },
     [](const Scratch& s) {
       // A file written normally is reported as having no attributes before the change.
       return "~ file " + s.File(L"b.txt") + ": attributes none -> read-only hidden\n";
     }},
    {"FolderAdded",
     [](Scratch& s) { ASSERT_TRUE(CreateDirectoryW((s.dir_ / L"sub\\deeper").c_str(), nullptr)); },
     [](const Scratch& s) { return "+ folder " + s.File(L"sub\\deeper") + "\n"; }},
    {"FolderRemovedWithItsFile",
     [](Scratch& s) { RemoveTree(s.dir_ / L"sub"); },
     [](const Scratch& s) {
       // Removing the folder with RemoveTree yields one line for the folder and one for the file
       // it held.
       return "- folder " + s.File(L"sub") + "\n- file " + s.File(L"sub\\c.txt") + "\n";
     }},
    {"FileBeyondTheClassicPathLimit",
     [](Scratch& s) {
       // The extended-length form is needed because the new folder's path alone can pass what
       // CreateDirectoryW accepts.
       ASSERT_TRUE(CreateDirectoryW(ExtendedLengthPath(s.dir_ / kLongFolder).c_str(), nullptr));
       ASSERT_TRUE(WriteLong(s.dir_ / (kLongFolder + L"\\" + kLongFile), "far"));
     },
     [](const Scratch& s) {
       // The difference names long paths in plain form, without the extended-length prefix.
       return "+ folder " + s.File(kLongFolder) + "\n+ file " +
              s.File(kLongFolder + L"\\" + kLongFile) + "\n";
     }},
    {"ValueSetIn64BitView",
     [](Scratch& s) { SetText(HKEY_LOCAL_MACHINE, s.key_, KEY_WOW64_64KEY, L"New", L"new"); },
     [](const Scratch& s) { return "+ value " + s.Reg(L"New", true) + "\n"; }},
    {"ValueChangedIn32BitView",
     [](Scratch& s) { SetText(HKEY_LOCAL_MACHINE, s.key_, KEY_WOW64_32KEY, L"Keep", L"changed"); },
     [](const Scratch& s) {
       return "~ value " + s.Reg(L"Keep", false) + ": data \"same\" -> \"changed\"\n";
     }},
    {"ValueTypeChangedIn64BitView",
     [](Scratch& s) { SetText(HKEY_LOCAL_MACHINE, s.key_, KEY_WOW64_64KEY, L"Gone", L"7"); },
     [](const Scratch& s) {
       // A type change reports both data and type. A DWORD shows in hex and in decimal, e.g.
       // 0x00000007 (7).
       return "~ value " + s.Reg(L"Gone", true) +
              ": data 0x00000007 (7) -> \"7\", type REG_DWORD -> REG_SZ\n";
     }},
    {"ValueDeletedIn32BitView",
     [](Scratch& s) { DeleteValue(s.key_, KEY_WOW64_32KEY, L"Gone"); },
     [](const Scratch& s) { return "- value " + s.Reg(L"Gone", false) + "\n"; }},
    {"ValueDeletedIn64BitView",
     [](Scratch& s) { DeleteValue(s.key_, KEY_WOW64_64KEY, L"Keep"); },
     [](const Scratch& s) { return "- value " + s.Reg(L"Keep", true) + "\n"; }},
    {"KeyAddedIn64BitView",
     [](Scratch& s) { RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, s.key_ + L"\\Added", KEY_WOW64_64KEY)); },
     [](const Scratch& s) { return "+ key " + s.Reg(L"Added", true) + "\n"; }},
    {"KeyAddedIn32BitView",
     [](Scratch& s) { RegCloseKey(CreateKey(HKEY_LOCAL_MACHINE, s.key_ + L"\\Added", KEY_WOW64_32KEY)); },
     [](const Scratch& s) { return "+ key " + s.Reg(L"Added", false) + "\n"; }},
    {"KeyDeletedWithItsValueIn32BitView",
     [](Scratch& s) { DeleteTree(HKEY_LOCAL_MACHINE, s.key_, L"Child", KEY_WOW64_32KEY); },
     [](const Scratch& s) {
       // Only the 32-bit copy of Child goes, so nothing shows for the 64-bit view. Its unnamed
       // value appears as (default).
       return "- key " + s.Reg(L"Child", false) + "\n- value " + s.Reg(L"Child\\(default)", false) +
              "\n";
     }},
    {"CertificateAdded",
     [](Scratch& s) { ASSERT_TRUE(AddCertificate(s.store_, L"rsa.cer")); },
     [](const Scratch& s) {
       return "+ certificate CurrentUser\\" + U8(s.store_) + "\\" + kRsaThumbprint + " (" +
              kRsaSubject + ")\n";
     }},
    {"CertificateAddedAndRemovedAgain",
     [](Scratch& s) {
       // Adding and then removing leaves an empty difference. This holds only if the snapshot sees
       // the removal made through the registry provider.
       ASSERT_TRUE(AddCertificate(s.store_, L"rsa.cer"));
       RemoveCertificate(s.store_, L"rsa.cer");
     },
     [](const Scratch&) { return std::string(); }},
    {"TaskCreatedByTheProduct",
     [](Scratch& s) {
       // Zero is asserted as the call's success result.
       ASSERT_EQ(0u, ManageScheduledTask(s.task_.c_str(), L"C:\\windows\\notepad.exe", L"/x", 30,
                                         TaskOperation::Create, L"snapshot"));
     },
     [](const Scratch& s) { return "+ task " + U8(s.task_) + "\n"; }},
    {"TaskCreatedAndDeletedAgain",
     [](Scratch& s) {
       ASSERT_EQ(0u, ManageScheduledTask(s.task_.c_str(), L"C:\\windows\\notepad.exe", L"/x", 30,
                                         TaskOperation::Create, L"snapshot"));
       // Created and deleted between the snapshots, so nothing should show.
       ASSERT_EQ(0u, ManageScheduledTask(s.task_.c_str(), nullptr, nullptr, 0,
                                         TaskOperation::Delete, nullptr));
     },
     [](const Scratch&) { return std::string(); }},
    {"RegisteredTaskRedefined",
     [](Scratch& s) { ASSERT_EQ(S_OK, RegisterTask2(s.registeredTask_, L"after")); },
     [](const Scratch& s) { return "~ task " + U8(s.registeredTask_) + ": definition\n"; }},
    {"RegisteredTaskDeleted",
     [](Scratch& s) { DeleteTask2(s.registeredTask_); },
     [](const Scratch& s) { return "- task " + U8(s.registeredTask_) + "\n"; }},
    {"ShortcutInAStartMenuFolder",
     [](Scratch& s) {
       const std::wstring folder = ShellFolder(CSIDL_PROGRAMS) + L"\\" + s.menuFolder_;
       ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
       ASSERT_TRUE(WriteBytes(folder + L"\\App.lnk", "link"));
     },
     [](const Scratch& s) {
       const std::string folder = U8(ShellFolder(CSIDL_PROGRAMS) + L"\\" + s.menuFolder_);
       return "+ folder " + folder + "\n+ file " + folder + "\\App.lnk\n";
     }},
    {"TrustedSiteMapped",
     [](Scratch& s) { SetNumber(HKEY_CURRENT_USER, kZoneDomains + L"\\" + s.domain_, 0, L"https", 2); },
     [](const Scratch& s) {
       // Written with view 0 and reported under the 64-bit view, as a key line and then a value
       // line.
       const std::string key = "HKCU\\" + U8(kZoneDomains) + "\\" + U8(s.domain_);
       return "+ key " + key + " (64-bit view)\n+ value " + key + "\\https (64-bit view)\n";
     }},
    {"FileHeldOpenWithoutSharing",
     [](Scratch& s) {
       // Held open until the scratch goes, so past the snapshot after the change.
       s.held_ = CreateFileW((s.dir_ / L"a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
       // Share mode 0 keeps the after snapshot from reading a.txt at all.
       ASSERT_NE(INVALID_HANDLE_VALUE, s.held_);
     },
     [](const Scratch& s) {
       // Error 32 is ERROR_SHARING_VIOLATION. The unreadable file reports as changed content, plus
       // a "!" line naming the failed read.
       return "~ file " + s.File(L"a.txt") + ": content\n! after: cannot read file " +
              s.File(L"a.txt") + " (error 32)\n";
     }},
};

class MachineSnapshotCase : public ::testing::TestWithParam<SnapshotCase> {};

// The request is built once from the scratch, so before and after watch the same things.
TEST_P(MachineSnapshotCase, ChangeShowsAsItsOwnLines) {
  const SnapshotCase& c = GetParam();
  Scratch scratch;
  const SnapshotRequest request = scratch.Request();
  const MachineSnapshot before = MachineSnapshot::Take(request);
  c.change(scratch);
  // An ASSERT failing inside change only leaves the lambda, so this stops the test before it
  // compares a half-made change.
  if (HasFatalFailure()) return;
  const MachineSnapshot after = MachineSnapshot::Take(request);
  // On a mismatch the full after listing is printed to show what the snapshot held.
  EXPECT_EQ(c.expected(scratch), DifferencesBetween(before, after)) << after.Listing();
}

INSTANTIATE_TEST_SUITE_P(Changes, MachineSnapshotCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) {
                           // Each case's name becomes its test name, so names must stay unique and
                           // valid in test names.
                           return std::string(info.param.name);
                         });

TEST(MachineSnapshotTest, UnchangedMachineGivesNoDifference) {
  Scratch scratch;
  const SnapshotRequest request = scratch.Request();
  const MachineSnapshot before = MachineSnapshot::Take(request);
  const MachineSnapshot after = MachineSnapshot::Take(request);
  // Two snapshots with nothing changed in between must produce no lines at all.
  EXPECT_EQ("", DifferencesBetween(before, after));
  // Both snapshots saw what is there: an empty pair would be equal too.
  const std::vector<std::pair<const char*, std::wstring>> present = {
      {"folder", scratch.dir_ / L"sub"},
      {"file", scratch.dir_ / L"sub\\c.txt"},
      {"key", L"HKLM\\" + scratch.key_ + L"\\Child (64-bit view)"},
      {"key", L"HKLM\\" + scratch.key_ + L"\\Child (32-bit view)"},
      {"value", L"HKLM\\" + scratch.key_ + L"\\Keep (32-bit view)"},
      {"task", scratch.registeredTask_},
      {"certificate", L"CurrentUser\\" + scratch.store_ + L"\\2DD179970AE0E382BAA0C056C94BB99C482E5D81"},
  };
  // Find must locate each entry in the after snapshot by its kind and its name as the difference
  // writes them.
  for (const auto& thing : present) {
    EXPECT_NE(nullptr, after.Find(thing.first, thing.second)) << thing.first << " " << U8(thing.second)
                                                              << "\n" << after.Listing();
  }
}

}  // namespace
}  // namespace zelvane::testing
