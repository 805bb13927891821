// What the certificate, trusted-site and scheduled-task actions record before they change
// anything, and how it is taken back (SystemStoreUndo.h).
#include "actions/SystemStoreUndo.h"

#include <cstring>
#include <string>
#include <vector>

#include "actions/CertificateActions.h"
#include "actions/UndoSteps.h"
#include "platform/ComScope.h"
#include "platform/LastErrorCode.h"

namespace zelvane {
namespace {

// Any failing HRESULT is passed on with the same bits as the setup result; every success code,
// S_FALSE included, becomes SETUP_OK.
SetupResult AsResult(HRESULT hr) { return FAILED(hr) ? static_cast<SetupResult>(hr) : SETUP_OK; }

// A null store name becomes empty text, so text1 of an entry is always a valid string.
std::wstring StoreNameText(const wchar_t* storeName) { return storeName ? storeName : L""; }

// ---- certificates

SetupResult AddSerializedEntry(UndoJournal* journal, const wchar_t* storeName,
                               PCCERT_CONTEXT cert) {
  // The first call passes no buffer and only learns the size; the second fills record.data, which
  // was grown to that size first.
  DWORD size = 0;
  if (!CertSerializeCertificateStoreElement(cert, 0, nullptr, &size)) return LastErrorCode();
  UndoRecord record;
  record.kind = UndoKind::kCertificateRemoved;
  record.text1 = StoreNameText(storeName);
  record.data.resize(size);
  if (!CertSerializeCertificateStoreElement(cert, 0, reinterpret_cast<BYTE*>(&record.data[0]),
                                            &size)) {
    return LastErrorCode();
  }
  // The second call may report fewer bytes than the first, so the data is trimmed to what was
  // actually written.
  record.data.resize(size);
  return journal->AddNow(record);
}

// The hash is the raw SHA-1 bytes held in a std::string. The blob type takes a non-const pointer,
// hence the cast. Passing no previous context searches from the start of the store. The caller
// frees a returned context.
PCCERT_CONTEXT FindBySha1(HCERTSTORE store, const std::string& hash) {
  CRYPT_HASH_BLOB blob;
  blob.cbData = static_cast<DWORD>(hash.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(hash.data()));
  return CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                    CERT_FIND_SHA1_HASH, &blob, nullptr);
}

// Takes back a kCertificateAdded entry, whose data is the SHA-1 hash of the added certificate and
// whose text1 is the store name.
SetupResult RemoveAddedCertificate(const UndoRecord& record) {
  if (record.data.empty()) return SETUP_E_INVALID_ARG;
  // The certificate went into the registry store behind the system store, and only a
  // deletion made there lasts on Wine too.
  ScopedCertStore store(OpenCertRegistryStoreByName(record.text1.c_str()));
  if (!store) return LastErrorCode();
  PCCERT_CONTEXT cert = nullptr;
  // Each search starts again from the beginning, because deleting frees the context it is given.
  // The loop removes every copy with that hash and stops at the first deletion that fails.
  while ((cert = FindBySha1(store.get(), record.data)) != nullptr) {
    if (!CertDeleteCertificateFromStore(cert)) return LastErrorCode();
  }
  return SETUP_OK;
}

// Takes back a kCertificateRemoved entry: data is the serialized store element, so the certificate
// comes back together with its properties.
SetupResult AddRemovedCertificate(const UndoRecord& record) {
  if (record.data.empty()) return SETUP_E_INVALID_ARG;
  ScopedCertStore store(OpenCertStoreByName(record.text1.c_str()));
  if (!store) return LastErrorCode();
  // Replacing: the copy there now (the action's, or one that outlived a failed deletion)
  // gives way to the old one with its properties.
  if (!CertAddSerializedElementToStore(
          store.get(), reinterpret_cast<const BYTE*>(record.data.data()),
          static_cast<DWORD>(record.data.size()), CERT_STORE_ADD_REPLACE_EXISTING, 0,
          CERT_STORE_CERTIFICATE_CONTEXT_FLAG, nullptr, nullptr)) {
    return LastErrorCode();
  }
  return SETUP_OK;
}

// ---- scheduled tasks

// What was read of a task. Layout in an entry's data: u32 known | six texts (u32 count of
// UTF-16 units, the units) | u32 flags | u32 priority | u32 maximum run time | u32 idle
// minutes | u32 deadline minutes | u32 trigger size | u32 trigger count | the triggers.
struct TaskDefinition {
  std::wstring program, parameters, folder, comment, creator, account;
  // A set bit means the value was read from the task. A clear bit means RemakeTask leaves that
  // setting at the new task's default.
  uint32_t known = 0;  // which of the values below (and the account) could be read
  uint32_t flags = 0;
  uint32_t priority = 0;
  uint32_t maxRunTime = 0;
  uint32_t idleMinutes = 0;
  uint32_t deadlineMinutes = 0;
  std::vector<TASK_TRIGGER> triggers;
};

// There is no bit for the five other texts; they are always written back, empty when they could
// not be read. kKnownIdle covers both idle and deadline minutes, which come from one call.
constexpr uint32_t kKnownAccount = 0x1;
constexpr uint32_t kKnownFlags = 0x2;
constexpr uint32_t kKnownPriority = 0x4;
constexpr uint32_t kKnownRunTime = 0x8;
constexpr uint32_t kKnownIdle = 0x10;

// The order of fields here must match DecodeTask exactly. Triggers are copied as raw structure
// bytes, preceded by the structure size, so that data written with a different TASK_TRIGGER layout
// is rejected on decoding.
std::string EncodeTask(const TaskDefinition& task) {
  std::string out;
  AppendUndoU32(&out, task.known);
  for (const std::wstring* text : {&task.program, &task.parameters, &task.folder, &task.comment,
                                   &task.creator, &task.account}) {
    AppendUndoText(&out, *text);
  }
  for (uint32_t value : {task.flags, task.priority, task.maxRunTime, task.idleMinutes,
                         task.deadlineMinutes}) {
    AppendUndoU32(&out, value);
  }
  AppendUndoU32(&out, sizeof(TASK_TRIGGER));
  AppendUndoU32(&out, static_cast<uint32_t>(task.triggers.size()));
  for (const TASK_TRIGGER& trigger : task.triggers) {
    out.append(reinterpret_cast<const char*>(&trigger), sizeof(trigger));
  }
  return out;
}

// Once one read fails, the `ok &&` chains skip every later read. The trigger count is checked
// against the bytes still unread before the vector is resized. For example, with room for two
// whole triggers, a count of 3 fails instead of allocating.
bool DecodeTask(const std::string& data, TaskDefinition* task) {
  UndoDataReader in(data);
  bool ok = in.U32(&task->known);
  for (std::wstring* text : {&task->program, &task->parameters, &task->folder, &task->comment,
                             &task->creator, &task->account}) {
    ok = ok && in.Text(text);
  }
  for (uint32_t* value : {&task->flags, &task->priority, &task->maxRunTime, &task->idleMinutes,
                          &task->deadlineMinutes}) {
    ok = ok && in.U32(value);
  }
  uint32_t triggerSize = 0;
  uint32_t count = 0;
  if (!ok || !in.U32(&triggerSize) || triggerSize != sizeof(TASK_TRIGGER) || !in.U32(&count) ||
      count > in.left() / sizeof(TASK_TRIGGER)) {
    return false;
  }
  task->triggers.resize(count);
  // These reads cannot run short, because the count was bounded by the bytes left. Any bytes
  // remaining after the triggers make the entry invalid.
  for (TASK_TRIGGER& trigger : task->triggers) in.Raw(&trigger, sizeof(trigger));
  return in.left() == 0;
}

// A text getter's answer, empty when it has none.
template <typename Getter>
std::wstring ReadText(Getter get, bool* read = nullptr) {
  LPWSTR text = nullptr;
  const HRESULT hr = get(&text);
  if (read) *read = SUCCEEDED(hr);
  std::wstring out = SUCCEEDED(hr) && text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

// Each value that fails to read leaves its field at zero and its known bit clear. Only a failure
// to count or read the triggers fails the whole read. Triggers are appended in index order.
HRESULT ReadTask(ITask* task, TaskDefinition* out) {
  out->program = ReadText([&](LPWSTR* t) { return task->GetApplicationName(t); });
  out->parameters = ReadText([&](LPWSTR* t) { return task->GetParameters(t); });
  out->folder = ReadText([&](LPWSTR* t) { return task->GetWorkingDirectory(t); });
  out->comment = ReadText([&](LPWSTR* t) { return task->GetComment(t); });
  out->creator = ReadText([&](LPWSTR* t) { return task->GetCreator(t); });
  bool accountRead = false;
  out->account = ReadText([&](LPWSTR* t) { return task->GetAccountInformation(t); }, &accountRead);
  if (accountRead) out->known |= kKnownAccount;
  DWORD number = 0;
  if (SUCCEEDED(task->GetFlags(&number))) {
    out->flags = number;
    out->known |= kKnownFlags;
  }
  if (SUCCEEDED(task->GetPriority(&number))) {
    out->priority = number;
    out->known |= kKnownPriority;
  }
  if (SUCCEEDED(task->GetMaxRunTime(&number))) {
    out->maxRunTime = number;
    out->known |= kKnownRunTime;
  }
  WORD idle = 0, deadline = 0;
  if (SUCCEEDED(task->GetIdleWait(&idle, &deadline))) {
    out->idleMinutes = idle;
    out->deadlineMinutes = deadline;
    out->known |= kKnownIdle;
  }
  // The triggers are what makes the task run: one that cannot be read fails the recording.
  WORD count = 0;
  HRESULT hr = task->GetTriggerCount(&count);
  if (FAILED(hr)) return hr;
  for (WORD i = 0; i < count; ++i) {
    ComRef<ITaskTrigger> trigger;
    hr = task->GetTrigger(i, trigger.typed());
    if (FAILED(hr)) return hr;
    TASK_TRIGGER settings = {};
    // The trigger structure is zeroed and its size field set before the call, as the trigger
    // interface expects.
    settings.cbTriggerSize = sizeof(settings);
    hr = trigger->GetTrigger(&settings);
    if (FAILED(hr)) return hr;
    out->triggers.push_back(settings);
  }
  return S_OK;
}

// Makes the task of that name again as it was read, in place of whatever holds the name.
HRESULT RemakeTask(ITaskScheduler* scheduler, const wchar_t* name, const TaskDefinition& old) {
  // Whatever task holds the name is removed first. kNoSuchScheduledTask counts as success here,
  // because the name may be free already.
  HRESULT hr = DeleteScheduledTask(scheduler, name);
  if (FAILED(hr) && hr != kNoSuchScheduledTask) return hr;
  ComRef<ITask> task;
  hr = NewScheduledTask(scheduler, name, task.typed());
  if (FAILED(hr)) return hr;
  // As in the action, what the task runs with is set on a best effort; its triggers and
  // its saving decide the outcome.
  task->SetApplicationName(old.program.c_str());
  task->SetParameters(old.parameters.c_str());
  task->SetWorkingDirectory(old.folder.c_str());
  task->SetComment(old.comment.c_str());
  task->SetCreator(old.creator.c_str());
  if (old.known & kKnownFlags) task->SetFlags(old.flags);
  if (old.known & kKnownPriority) task->SetPriority(old.priority);
  if (old.known & kKnownRunTime) task->SetMaxRunTime(old.maxRunTime);
  if (old.known & kKnownIdle) {
    task->SetIdleWait(static_cast<WORD>(old.idleMinutes), static_cast<WORD>(old.deadlineMinutes));
  }
  std::wstring account = old.account;
  // The account text is left out of the check, since an empty account that was read is still
  // marked known.
  if (!(old.known & kKnownAccount)) {
    // Unknown: the current user, as the action itself sets.
    wchar_t user[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    // If GetUserNameW fails, the account is set to empty text.
    account = GetUserNameW(user, &length) ? user : L"";
  }
  task->SetAccountInformation(account.c_str(), nullptr);
  for (const TASK_TRIGGER& settings : old.triggers) {
    ComRef<ITaskTrigger> trigger;
    WORD index = 0;
    hr = task->CreateTrigger(&index, trigger.typed());
    if (FAILED(hr)) return hr;
    // SetTrigger takes a non-const pointer, so each stored trigger is passed as a local copy.
    TASK_TRIGGER copy = settings;
    hr = trigger->SetTrigger(&copy);
    if (FAILED(hr)) return hr;
  }
  return SaveScheduledTask(task.get());
}

// Decoding happens before COM is started, so a damaged entry fails without touching the scheduler.
// Without kUndoExisted the task did not exist before the change, and it is deleted; a task already
// gone counts as done.
SetupResult TakeBackTask(const UndoRecord& record) {
  if (record.text1.empty()) return SETUP_E_INVALID_ARG;
  TaskDefinition old;
  const bool existed = (record.flags & kUndoExisted) != 0;
  if (existed && !DecodeTask(record.data, &old)) return SETUP_E_INVALID_ARG;
  ScopedComApartment apartment;
  if (!apartment.usable()) return static_cast<SetupResult>(apartment.result());
  ComRef<ITaskScheduler> scheduler;
  HRESULT hr = CreateTaskScheduler(scheduler.typed());
  if (FAILED(hr)) return AsResult(hr);
  if (existed) return AsResult(RemakeTask(scheduler.get(), record.text1.c_str(), old));
  hr = DeleteScheduledTask(scheduler.get(), record.text1.c_str());
  return hr == kNoSuchScheduledTask ? SETUP_OK : AsResult(hr);
}

}  // namespace

// When a certificate with the same hash is already in the store, the entry keeps that certificate
// serialized, so undo puts it back with its properties. Otherwise the entry holds only the hash,
// and undo deletes every copy carrying it.
SetupResult RecordCertificateAddition(UndoJournal* journal, HCERTSTORE store,
                                      const wchar_t* storeName, PCCERT_CONTEXT cert) {
  if (!journal) return SETUP_OK;
  BYTE hash[20];
  DWORD size = sizeof(hash);
  if (!CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    return LastErrorCode();
  }
  UndoRecord record;
  record.text1 = StoreNameText(storeName);
  record.data.assign(reinterpret_cast<const char*>(hash), size);
  // The found context is freed only after it has been serialized.
  PCCERT_CONTEXT existing = FindBySha1(store, record.data);
  if (existing) {
    // The equal certificate there is replaced, and its properties with it.
    const SetupResult kept = AddSerializedEntry(journal, storeName, existing);
    CertFreeCertificateContext(existing);
    return kept;
  }
  record.kind = UndoKind::kCertificateAdded;
  return journal->AddNow(record);
}

// The certificate is serialized as it is now, before it is deleted, so that undo can add it back.
SetupResult RecordCertificateDeletion(UndoJournal* journal, const wchar_t* storeName,
                                      PCCERT_CONTEXT cert) {
  return journal ? AddSerializedEntry(journal, storeName, cert) : SETUP_OK;
}

// The entry only notes whether the pattern was mapped before. Undo then adds or removes the
// mapping so that it ends up in that state again.
SetupResult RecordTrustedSite(UndoJournal* journal, const wchar_t* pattern,
                              const ZoneInterfaces* supplied) {
  // An empty pattern fails the action before anything changes.
  if (!journal || !pattern || !*pattern) return SETUP_OK;
  bool mapped = false;
  const SetupResult read = IsTrustedSiteMapped(pattern, &mapped, supplied);
  if (read != SETUP_OK) return read;
  UndoRecord record;
  record.kind = UndoKind::kTrustedSite;
  record.text1 = pattern;
  record.flags = mapped ? kUndoExisted : 0;
  return journal->AddNow(record);
}

// Run and End change no stored definition, so they leave a kNotUndoable entry whose text names the
// operation and the task. For every other operation, the task's current definition is stored, or
// the entry notes that the task was absent.
SetupResult RecordScheduledTask(UndoJournal* journal, ITaskScheduler* scheduler,
                                const wchar_t* name, TaskOperation operation) {
  if (!journal) return SETUP_OK;
  UndoRecord record;
  record.text1 = name;
  if (operation == TaskOperation::Run || operation == TaskOperation::End) {
    record.kind = UndoKind::kNotUndoable;
    // For example, running the task "Backup" gives the text "SetAppTaskScheduler Run Backup".
    record.text1 = std::wstring(L"SetAppTaskScheduler ") +
                   (operation == TaskOperation::Run ? L"Run " : L"End ") + name;
    return journal->AddNow(record);
  }
  record.kind = UndoKind::kTask;
  ComRef<ITask> task;
  const HRESULT hr = OpenScheduledTask(scheduler, name, task.typed());
  if (hr == kNoSuchScheduledTask) {
    // Deleting a missing task changes nothing.
    return operation == TaskOperation::Delete ? SETUP_OK : journal->AddNow(record);
  }
  if (FAILED(hr)) return AsResult(hr);
  TaskDefinition old;
  const HRESULT read = ReadTask(task.get(), &old);
  if (FAILED(read)) return AsResult(read);
  record.flags = kUndoExisted;
  record.data = EncodeTask(old);
  return journal->AddNow(record);
}

// If the mapping was in the state it had before the change, nothing is done. If the mappings
// cannot be listed, mapped is taken as the opposite of existed. For example, existed false with a
// failed listing gives mapped true, and the mapping is removed.
SetupResult TakeBackTrustedSite(const UndoRecord& record, const ZoneInterfaces* supplied) {
  const bool existed = (record.flags & kUndoExisted) != 0;
  bool mapped = false;
  // Where the mappings cannot be listed, the change is assumed made and reversed.
  if (IsTrustedSiteMapped(record.text1.c_str(), &mapped, supplied) != SETUP_OK) mapped = !existed;
  if (mapped == existed) return SETUP_OK;
  return existed ? AddTrustedSiteMapping(record.text1.c_str(), supplied)
                 : RemoveTrustedSiteMapping(record.text1.c_str(), supplied);
}

// Sends each entry kind to its take-back routine. Trusted sites use the default zone interfaces,
// and any other kind is refused with SETUP_E_INVALID_ARG.
SetupResult TakeBackSystemStoreRecord(const UndoRecord& record) {
  switch (record.kind) {
    case UndoKind::kCertificateAdded:
      return RemoveAddedCertificate(record);
    case UndoKind::kCertificateRemoved:
      return AddRemovedCertificate(record);
    case UndoKind::kTrustedSite:
      return TakeBackTrustedSite(record, nullptr);
    case UndoKind::kTask:
      return TakeBackTask(record);
    default:
      return SETUP_E_INVALID_ARG;
  }
}

}  // namespace zelvane
