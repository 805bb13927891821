// What the registry actions record before they change anything and how it is taken back
// (RegistryUndo.h).
#include "actions/RegistryUndo.h"

#include <vector>

#include "actions/UndoSteps.h"
#include "platform/LittleEndian.h"
#include "platform/PlatformServices.h"

namespace zelvane {
namespace {

// A record stores a root as its index here plus one: HKEY_CLASSES_ROOT is 1 and
// HKEY_CURRENT_CONFIG is 5, and 0 means no known root. Reordering the table would make existing
// journal records point at different roots.
const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_CURRENT_CONFIG};

// A key opened in an entry's view.
class OpenKey : public RegKey {
 public:
  // Each open and create adds the view flag for key64 to the requested access, so recording and
  // taking back work in the same registry view as the change.
  LONG Open(HKEY root, const std::wstring& path, REGSAM access, bool key64) {
    return static_cast<LONG>(RegKey::Open(root, path.c_str(), access | RegistryViewFlag(key64)));
  }
  LONG Create(HKEY root, const std::wstring& path, REGSAM access, bool key64) {
    return static_cast<LONG>(RegKey::Create(root, path.c_str(), access | RegistryViewFlag(key64)));
  }
};

// The path's levels joined by single backslashes: the levels the registry makes of it.
std::vector<std::wstring> LevelsOf(const wchar_t* path) {
  // Empty levels are dropped, so "\A\\B\" gives {"A", "B"}, and a null or empty path gives no
  // levels.
  std::vector<std::wstring> levels;
  std::wstring level;
  for (const wchar_t* p = path ? path : L""; ; ++p) {
    if (*p == L'\\' || *p == L'\0') {
      if (!level.empty()) levels.push_back(level);
      level.clear();
      if (*p == L'\0') break;
    } else {
      level += *p;
    }
  }
  return levels;
}

// Only the first count levels are joined; a count of 0 gives the empty path.
std::wstring Joined(const std::vector<std::wstring>& levels, size_t count) {
  std::wstring path;
  for (size_t i = 0; i < count; ++i) {
    if (i) path += L'\\';
    path += levels[i];
  }
  return path;
}

uint32_t ViewFlags(bool key64) { return key64 ? kUndo64Bit : 0; }

// number holds the root's table number, text1 the subkey path and flags the view; a value record
// adds its name in text2.
UndoRecord KeyRecord(UndoKind kind, uint32_t root, const std::wstring& path, bool key64) {
  UndoRecord record;
  record.kind = kind;
  record.number = root;
  record.flags = ViewFlags(key64);
  record.text1 = path;
  return record;
}

// data: the type, then the value's bytes.
std::string ValueData(DWORD type, const uint8_t* bytes, size_t size) {
  uint8_t typeBytes[4];
  PutLe32(typeBytes, type);
  std::string data(reinterpret_cast<const char*>(typeBytes), 4);
  data.append(reinterpret_cast<const char*>(bytes), size);
  return data;
}

SetupResult AddKeyChain(UndoJournal* journal, uint32_t rootNumber, HKEY root,
                        const std::wstring& subKeyPath, bool key64) {
  const std::vector<std::wstring> levels = LevelsOf(subKeyPath.c_str());
  // A level that is there has every level above it: the first missing one starts the chain.
  size_t present = levels.size();
  for (size_t count = 1; count <= levels.size(); ++count) {
    OpenKey key;
    const LONG opened = key.Open(root, Joined(levels, count), KEY_QUERY_VALUE, key64);
    if (opened == ERROR_FILE_NOT_FOUND) {
      present = count - 1;
      break;
    }
  }
  // Entries go in from the shallowest missing level to the deepest, and the first journal error
  // stops the loop.
  for (size_t count = present + 1; count <= levels.size(); ++count) {
    const SetupResult added = journal->Add(
        KeyRecord(UndoKind::kRegistryKeyCreated, rootNumber, Joined(levels, count), key64));
    if (added != SETUP_OK) return added;
  }
  return SETUP_OK;
}

SetupResult AddValue(UndoJournal* journal, uint32_t rootNumber, HKEY root,
                     const std::wstring& subKeyPath, const wchar_t* valueName, bool key64) {
  UndoRecord record = KeyRecord(UndoKind::kRegistryValue, rootNumber, subKeyPath, key64);
  record.text2 = valueName ? valueName : L"";
  OpenKey key;
  const LONG opened = key.Open(root, subKeyPath, KEY_QUERY_VALUE, key64);
  // A missing key means the value is absent too. The record then goes in without kUndoExisted, so
  // taking it back deletes the value.
  if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) return opened;
  if (opened == ERROR_SUCCESS) {
    // On ERROR_MORE_DATA, size reports the needed length. The buffer grows to that length, or
    // doubles when the reported size is not larger, and the query is retried.
    std::vector<uint8_t> bytes(256);
    DWORD type = REG_NONE;
    LONG read;
    for (;;) {
      DWORD size = static_cast<DWORD>(bytes.size());
      read = RegQueryValueExW(key.get(), record.text2.c_str(), nullptr, &type, bytes.data(), &size);
      if (read == ERROR_MORE_DATA) {
        bytes.resize(size > bytes.size() ? size : bytes.size() * 2);
        continue;
      }
      // On success, size is the value's real length, so the buffer is cut to it.
      if (read == ERROR_SUCCESS) bytes.resize(size);
      break;
    }
    if (read == ERROR_SUCCESS) {
      record.flags |= kUndoExisted;
      record.data = ValueData(type, bytes.data(), bytes.size());
    } else if (read != ERROR_FILE_NOT_FOUND) {
      return read;
    }
  }
  return journal->Add(record);
}

// The key at path, its values, then each subkey the same way.
SetupResult AddTree(UndoJournal* journal, uint32_t rootNumber, HKEY root,
                    const std::wstring& path, bool key64) {
  OpenKey key;
  // KEY_READ is needed to enumerate the key. A key that cannot be opened, including one that is
  // missing, returns that error without adding an entry.
  const LONG opened = key.Open(root, path, KEY_READ, key64);
  if (opened != ERROR_SUCCESS) return opened;
  // The key's own entry comes before its values and subkeys, so each parent precedes its children
  // in the journal.
  SetupResult result =
      journal->Add(KeyRecord(UndoKind::kRegistryKeyDeleted, rootNumber, path, key64));
  if (result != SETUP_OK) return result;
  {
    DWORD longestName = 0;
    DWORD longestData = 0;
    // The longest name and data sizes set the first buffer sizes; the extra two leave room for a
    // terminator. If the query reports nothing, both sizes stay 0 and the retry below grows the
    // buffers.
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &longestName, &longestData, nullptr, nullptr);
    std::vector<wchar_t> name(longestName + 2);
    std::vector<uint8_t> data(longestData + 2);
    for (DWORD index = 0;;) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      DWORD size = static_cast<DWORD>(data.size());
      DWORD type = REG_NONE;
      const LONG read = RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr,
                                      &type, data.data(), &size);
      if (read == ERROR_NO_MORE_ITEMS) break;
      if (read == ERROR_MORE_DATA) {
        // Grown since the key was asked (or a name the answer did not count): again.
        name.resize(name.size() * 2 + 256);
        data.resize(size > data.size() ? size : data.size() * 2);
        continue;
      }
      if (read != ERROR_SUCCESS) return read;
      UndoRecord record = KeyRecord(UndoKind::kRegistryValue, rootNumber, path, key64);
      record.flags |= kUndoExisted;
      // On success, nameLength counts characters without the terminator, and size holds the data
      // length.
      record.text2.assign(name.data(), nameLength);
      record.data = ValueData(type, data.data(), size);
      result = journal->Add(record);
      if (result != SETUP_OK) return result;
      // index only advances after a successful read, so a retried value is read again at the same
      // index.
      ++index;
    }
  }
  // 256 characters cover the registry's 255-character limit for key names plus the terminator.
  std::vector<wchar_t> name(256);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    const LONG read = RegEnumKeyExW(key.get(), index, name.data(), &nameLength, nullptr, nullptr,
                                    nullptr, nullptr);
    if (read == ERROR_NO_MORE_ITEMS) break;
    if (read != ERROR_SUCCESS) return read;
    const std::wstring subkey = path + L"\\" + std::wstring(name.data(), nameLength);
    // Subkeys are recorded depth first, each through its full path from the root.
    result = AddTree(journal, rootNumber, root, subkey, key64);
    if (result != SETUP_OK) return result;
  }
  return SETUP_OK;
}

SetupResult PutValueBack(HKEY root, const UndoRecord& record, bool key64) {
  // Without kUndoExisted the value did not exist before the change, so it is deleted. A key or
  // value that is already gone counts as done.
  if (!(record.flags & kUndoExisted)) {
    OpenKey key;
    const LONG opened = key.Open(root, record.text1, KEY_SET_VALUE, key64);
    if (opened == ERROR_FILE_NOT_FOUND) return SETUP_OK;
    if (opened != ERROR_SUCCESS) return opened;
    const LONG deleted = RegDeleteValueW(key.get(), record.text2.c_str());
    return deleted == ERROR_FILE_NOT_FOUND ? SETUP_OK : deleted;
  }
  // Fewer than four bytes cannot hold the type, so the record is refused.
  if (record.data.size() < 4) return SETUP_E_INVALID_ARG;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(record.data.data());
  OpenKey key;
  // Create rather than Open, so the value can be put back even if its key has since been deleted.
  const LONG created = key.Create(root, record.text1, KEY_SET_VALUE, key64);
  if (created != ERROR_SUCCESS) return created;
  return RegSetValueExW(key.get(), record.text2.c_str(), 0, GetLe32(data), data + 4,
                        static_cast<DWORD>(record.data.size() - 4));
}

SetupResult RemoveIfEmpty(HKEY root, const UndoRecord& record, bool key64) {
  DWORD subkeys = 0;
  DWORD values = 0;
  {
    OpenKey key;
    const LONG opened = key.Open(root, record.text1, KEY_QUERY_VALUE, key64);
    // A key that is already gone needs no removal.
    if (opened == ERROR_FILE_NOT_FOUND) return SETUP_OK;
    if (opened != ERROR_SUCCESS) return opened;
    const LONG asked = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                        nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    if (asked != ERROR_SUCCESS) return asked;
  }
  // What someone else put there since keeps the key.
  if (subkeys || values) return SETUP_OK;
  const SetupResult deleted = DeleteRegKey(root, record.text1.c_str(), key64);
  return deleted == ERROR_FILE_NOT_FOUND ? SETUP_OK : deleted;
}

}  // namespace

// Any handle not in the table gives 0, which the recorder treats as a root it cannot record.
uint32_t RegistryRootNumber(HKEY root) {
  for (size_t i = 0; i < sizeof(kRoots) / sizeof(kRoots[0]); ++i) {
    if (kRoots[i] == root) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

// 0 and numbers above the table size give null, so TakeBackRegistryRecord refuses such records.
HKEY RegistryRootOfNumber(uint32_t number) {
  if (number == 0 || number > sizeof(kRoots) / sizeof(kRoots[0])) return nullptr;
  return kRoots[number - 1];
}

SetupResult RegistryChangeRecorder::KeyChain(const RegistryLocation& location) {
  const uint32_t rootNumber = RegistryRootNumber(location.root);
  // A root the registry does not know fails the change without touching anything.
  if (!journal_ || !rootNumber) return SETUP_OK;
  return AddKeyChain(journal_, rootNumber, location.root,
                     location.subKeyPath ? location.subKeyPath : L"", location.key64);
}

SetupResult RegistryChangeRecorder::ValueChange(const RegistryLocation& location) {
  const uint32_t rootNumber = RegistryRootNumber(location.root);
  if (!journal_ || !rootNumber) return SETUP_OK;
  // The path is normalized before recording, so "A\\B\" is recorded as "A\B", the same levels the
  // chain uses.
  const std::vector<std::wstring> levels = LevelsOf(location.subKeyPath);
  const std::wstring path = Joined(levels, levels.size());
  const SetupResult chain = AddKeyChain(journal_, rootNumber, location.root, path, location.key64);
  if (chain != SETUP_OK) return chain;
  return AddValue(journal_, rootNumber, location.root, path, location.valueName, location.key64);
}

SetupResult RegistryChangeRecorder::KeyDeletion(const RegistryLocation& location) {
  const uint32_t rootNumber = RegistryRootNumber(location.root);
  if (!journal_ || !rootNumber) return SETUP_OK;
  const std::vector<std::wstring> levels = LevelsOf(location.subKeyPath);
  // The deletion refuses the root itself.
  if (levels.empty()) return SETUP_OK;
  const SetupResult added =
      AddTree(journal_, rootNumber, location.root, Joined(levels, levels.size()), location.key64);
  // A key that is not there is not deleted either.
  return added == ERROR_FILE_NOT_FOUND ? SETUP_OK : added;
}

// Sync flushes the journal's entries; without a journal there is nothing to flush.
SetupResult RegistryChangeRecorder::Finish() { return journal_ ? journal_->Sync() : SETUP_OK; }

SetupResult RecordRegistryValueChange(UndoJournal* journal, const RegistryLocation& location) {
  RegistryChangeRecorder recorder(journal);
  const SetupResult added = recorder.ValueChange(location);
  // The journal is flushed only after all entries went in; a failed add returns its error without
  // Finish.
  return added != SETUP_OK ? added : recorder.Finish();
}

SetupResult RecordRegistryKeyDeletion(UndoJournal* journal, const RegistryLocation& location) {
  RegistryChangeRecorder recorder(journal);
  const SetupResult added = recorder.KeyDeletion(location);
  return added != SETUP_OK ? added : recorder.Finish();
}

SetupResult TakeBackRegistryRecord(const UndoRecord& record) {
  const HKEY root = RegistryRootOfNumber(record.number);
  // A value may sit on the root itself; a key entry always names a key below it.
  if (!root || (record.text1.empty() && record.kind != UndoKind::kRegistryValue)) {
    return SETUP_E_INVALID_ARG;
  }
  // The view is restored from the record's flags, not from the current action.
  const bool key64 = (record.flags & kUndo64Bit) != 0;
  switch (record.kind) {
    case UndoKind::kRegistryValue:
      return PutValueBack(root, record, key64);
    case UndoKind::kRegistryKeyCreated:
      return RemoveIfEmpty(root, record, key64);
    case UndoKind::kRegistryKeyDeleted: {
      // Made empty: its values and subkeys have entries of their own, taken back before it.
      OpenKey key;
      // Creating a key that already exists opens it unchanged, so taking this entry back twice
      // leaves the same result.
      return key.Create(root, record.text1, KEY_QUERY_VALUE, key64);
    }
    default:
      return SETUP_E_INVALID_ARG;
  }
}

}  // namespace zelvane
