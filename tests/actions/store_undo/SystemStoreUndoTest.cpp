// Undo of the certificate, trusted-site and scheduled-task actions: each action runs from a
// script with an undo journal in a temporary folder, the journal is taken back, and what the
// action changed is as it was before: the prefix's certificate stores and Task Scheduler are
// read back through the system. Wine implements neither SetZoneMapping nor GetZoneMappings,
// so the trusted-site actions and their undo run against the test objects of ZoneFakes.h.
#include <gtest/gtest.h>
#include <mstask.h>
#include <objbase.h>
#include <windows.h>
#include <wincrypt.h>

#include <set>
#include <string>
#include <vector>

#include "actions/CertStoreProbe.h"
#include "actions/SystemStoreUndo.h"
#include "actions/TaskSchedulerProbe.h"
#include "actions/UndoSteps.h"
#include "actions/ZoneFakes.h"
#include "engine/UndoJournal.h"
#include "support/ActionListRun.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

constexpr wchar_t kProductCode[] = L"{6B1E2F4A-3C5D-4E6F-8A9B-0C1D2E3F4A5B}";
constexpr wchar_t kTaskName[] = L"ZelvaneUndoTask";

// A script with one list, "Insall", holding the given elements.
std::string ListScript(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>P</ProductName><Version>1.0.0.0</Version></SetupInfo>"
         "<ActionDescString>"
         "<RegCertFile>import $[src]</RegCertFile><UnRegCert>remove $[src]</UnRegCert>"
         "<AddTrustedSite>trust $[url]</AddTrustedSite>"
         "<DelTrustedSite>distrust $[url]</DelTrustedSite>"
         "<SetAppTaskScheduler>task $[name]</SetAppTaskScheduler>"
         "</ActionDescString>"
         "<Action name=\"Insall\">" + elements + "</Action></Config>";
}

// An action list run whose context records into a journal begun in a temporary folder.
class JournalRun {
 public:
  JournalRun() {
    EXPECT_EQ(SETUP_OK, journal_.Begin(UndoJournal::PathIn(temp_.path(), kProductCode),
                                       kProductCode, L"undo test"));
    run_.context().undo = &journal_;
  }
  // Loads the list and runs it: the results of its actions.
  std::vector<SetupResult> Run(const std::string& elements,
                               const std::wstring& folder = L"C:\\pkg\\") {
    EXPECT_EQ(SETUP_OK, run_.LoadText(ListScript(elements), folder));
    run_.Run("Insall");
    return run_.Results();
  }
  ActionListRun& run() { return run_; }
  UndoJournal& journal() { return journal_; }

 private:
  TempDir temp_;
  UndoJournal journal_;
  ActionListRun run_;
};

// ---- certificates

// "provider/container" of the certificate's key-provider property in the current user's
// system store, "(no property)" without one, "(absent)" when the store does not hold it.
std::wstring ContainerIn(const wchar_t* store, const CertBytes& der) {
  ScopedCertStore opened(OpenSystemStore(kCurrentUser, store));
  if (!opened) return L"(no store)";
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(opened.get(), cert)) != nullptr) {
    if (!SameBytes(cert, der)) continue;
    std::wstring container = L"(no property)";
    DWORD size = 0;
    if (CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      std::vector<uint64_t> buffer((size + 7) / 8);
      if (CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                            &size)) {
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        container = std::wstring(info->pwszProvName ? info->pwszProvName : L"") + L"/" +
                    (info->pwszContainerName ? info->pwszContainerName : L"");
      }
    }
    CertFreeCertificateContext(cert);
    return container;
  }
  return L"(absent)";
}

class CertificateUndoTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveCertFixtures(); }
  void TearDown() override { RemoveCertFixtures(); }
};

TEST_F(CertificateUndoTest, AnImportedCertificateIsRemovedAgain) {
  const CertBytes der = ReadCertFixture(L"rsa2.cer");
  ASSERT_EQ(L"(absent)", ContainerIn(L"MY", der));
  JournalRun run;
  // No store name: the personal store.
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}),
            run.Run("<RegCertFile Src=\"$(srcroot)rsa2.cer\"/>", CertFixtureDir()));
  ASSERT_EQ(L"(no property)", ContainerIn(L"MY", der));
  EXPECT_EQ(0u, run.journal().Undo(TakeBack, nullptr));
  EXPECT_EQ(L"(absent)", ContainerIn(L"MY", der));
}

TEST_F(CertificateUndoTest, ACertificateThatWasThereStaysWithItsKeyProperty) {
  // Windows drops the key property of the certificate the import replaces, Wine keeps it:
  // what shows here is that the undo puts the old one back rather than removing it.
  FillStore(kCurrentUser, L"MY");
  const CertBytes der = ReadCertFixture(L"rsa.cer");
  ASSERT_EQ(L"Zelvane Test CSP/Alpha", ContainerIn(L"MY", der));
  JournalRun run;
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}),
            run.Run("<RegCertFile Src=\"$(srcroot)rsa.cer\" StoreName=\"my\"/>",
                    CertFixtureDir()));
  EXPECT_EQ(0u, run.journal().Undo(TakeBack, nullptr));
  EXPECT_EQ(L"Zelvane Test CSP/Alpha", ContainerIn(L"MY", der));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", der));
}

TEST_F(CertificateUndoTest, CertificatesDeletedByUnRegCertComeBackWithTheirKeyProperties) {
  FillStore(kCurrentUser, L"MY");
  std::vector<std::wstring> before;
  for (const KeyBinding& b : kKeyBindings) {
    before.push_back(ContainerIn(L"MY", ReadCertFixture(b.file)));
  }
  JournalRun run;
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}),
            run.Run("<UnRegCert StoreName=\"MY\" CertType=\"RSA|SM2\" "
                    "KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Zelvane Test CSP\"/>"));
  // One entry per deleted certificate after the run's first.
  const wchar_t* const deleted[] = {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2_v1.cer"};
  EXPECT_EQ(1u + 4u, run.journal().entries());
  // Wine keeps a deletion made through a system store from the registry (CertStoreProbe.h);
  // the deletions are carried there as Windows would, so that the undo has to add them.
  for (const wchar_t* file : deleted) {
    RemoveAllCopies(kCurrentUser, L"MY", ReadCertFixture(file));
    ASSERT_EQ(L"(absent)", ContainerIn(L"MY", ReadCertFixture(file))) << ToUtf8(file);
  }
  EXPECT_EQ(0u, run.journal().Undo(TakeBack, nullptr));
  for (size_t i = 0; i < std::size(kKeyBindings); ++i) {
    const CertBytes der = ReadCertFixture(kKeyBindings[i].file);
    EXPECT_EQ(before[i], ContainerIn(L"MY", der)) << ToUtf8(kKeyBindings[i].file);
    EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", der)) << ToUtf8(kKeyBindings[i].file);
  }
}

TEST(CertificateDeletionHookTest, IsToldEachCertificateFirstAndCanStopTheDeletions) {
  // A memory store: the deletions are final there, on Wine too.
  ScopedCertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  ASSERT_TRUE(store);
  for (const KeyBinding& b : kKeyBindings) {
    const CertBytes der = ReadCertFixture(b.file);
    PCCERT_CONTEXT cert = nullptr;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()),
                                                 CERT_STORE_ADD_NEW, &cert));
    CRYPT_KEY_PROV_INFO info{};
    info.pwszProvName = const_cast<wchar_t*>(b.provider);
    info.pwszContainerName = const_cast<wchar_t*>(b.container);
    info.dwKeySpec = b.keySpec;
    if (b.hasProperty) {
      EXPECT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    }
    CertFreeCertificateContext(cert);
  }
  std::set<std::wstring> told;
  std::wstring stoppedAt;
  const size_t deleted = DeleteMatchingCertificates(
      store.get(), 3, 3, L"Zelvane Test CSP", nullptr, [&](PCCERT_CONTEXT cert) {
        for (const KeyBinding& b : kKeyBindings) {
          if (!SameBytes(cert, ReadCertFixture(b.file))) continue;
          EXPECT_EQ(1, CountIn(store.get(), ReadCertFixture(b.file))) << "told before it goes";
          told.insert(b.file);
          if (told.size() == 3) stoppedAt = b.file;
        }
        return told.size() < 3;
      });
  EXPECT_EQ(2u, deleted);
  ASSERT_EQ(3u, told.size());
  // The provider's four certificates: two went, the third stayed, the fourth was never seen.
  std::set<std::wstring> expected = {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer",
                                     stoppedAt};
  for (const wchar_t* file : {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2_v1.cer"}) {
    if (told.count(file) == 0) expected.insert(file);
  }
  EXPECT_EQ(Join(expected), Remaining(store.get()));
}

TEST(RecordingWithoutAJournalTest, ReadsAndRecordsNothing) {
  // No journal (rollback off): the recording functions return before they touch the objects
  // they are given, here null ones or test objects that log every call.
  ZoneLog log;
  TestSecurityManager security(&log);
  TestZoneManager zones(&log);
  const ZoneInterfaces objects{&security, &zones};
  EXPECT_EQ(SETUP_OK, RecordCertificateAddition(nullptr, nullptr, L"MY", nullptr));
  EXPECT_EQ(SETUP_OK, RecordCertificateDeletion(nullptr, L"MY", nullptr));
  EXPECT_EQ(SETUP_OK, RecordTrustedSite(nullptr, L"http://a.example", &objects));
  for (TaskOperation operation : {TaskOperation::Create, TaskOperation::Delete,
                                  TaskOperation::Run, TaskOperation::End}) {
    EXPECT_EQ(SETUP_OK, RecordScheduledTask(nullptr, nullptr, kTaskName, operation));
  }
  EXPECT_TRUE(log.calls.empty());
}

// ---- trusted sites (test objects: Wine has no zone mappings)

ZoneInterfaces* g_zones = nullptr;

SetupAction* CreateAddTrustedSite(ScriptNode* element) {
  return new AddTrustedSiteAction(element, g_zones);
}
SetupAction* CreateDelTrustedSite(ScriptNode* element) {
  return new DelTrustedSiteAction(element, g_zones);
}

class TrustedSiteUndoTest : public ::testing::Test {
 protected:
  void SetUp() override { g_zones = &objects_; }
  void TearDown() override { g_zones = nullptr; }

  size_t MapCalls() const {
    size_t count = 0;
    for (const std::wstring& call : log_.calls) count += call.compare(0, 4, L"map ") == 0;
    return count;
  }

  ZoneLog log_;
  TestSecurityManager security_{&log_};
  TestZoneManager zones_{&log_};
  ZoneInterfaces objects_{&security_, &zones_};
};

TEST_F(TrustedSiteUndoTest, ThePatternIsMappedAsItWasBefore) {
  const wchar_t kSite[] = L"http://intranet.zelvane.example";
  const struct {
    const char* element;
    bool mappedBefore;
    HRESULT mapResult;       // what the mapping call answers
    HRESULT listResult;      // what listing the mappings answers
    SetupResult result;      // of the action
    size_t undoMapCalls;     // mapping calls the undo makes
  } cases[] = {
      {"AddTrustedSite", false, S_OK, S_OK, SETUP_OK, 1},
      {"AddTrustedSite", true, static_cast<HRESULT>(kTrustedSiteExists), S_OK, SETUP_OK, 0},
      {"DelTrustedSite", true, S_OK, S_OK, SETUP_OK, 1},
      {"DelTrustedSite", false, static_cast<HRESULT>(0x80070002), S_OK, 0x80070002, 0},
      // Unlisted mappings (as on Wine): nothing is recorded and nothing mapped.
      {"AddTrustedSite", false, S_OK, E_NOTIMPL, static_cast<SetupResult>(E_NOTIMPL), 0},
  };
  for (const auto& c : cases) {
    log_ = ZoneLog();
    if (c.mappedBefore) log_.mapped.insert(kSite);
    log_.mapResult = c.mapResult;
    log_.listResult = c.listResult;
    const std::set<std::wstring> before = log_.mapped;
    JournalRun run;
    run.run().Register("AddTrustedSite", CreateAddTrustedSite);
    run.run().Register("DelTrustedSite", CreateDelTrustedSite);
    run.run().GoOnAfterFailures();
    const std::string label = std::string(c.element) + (c.mappedBefore ? " mapped" : " unmapped");
    EXPECT_EQ((std::vector<SetupResult>{c.result}),
              run.Run(std::string("<") + c.element + " Url=\"" + ToUtf8(kSite) + "\"/>"))
        << label;
    if (c.undoMapCalls > 0) {
      EXPECT_NE(before, log_.mapped) << label << ": the action changed the mapping";
    }
    const size_t callsBefore = MapCalls();
    // The undo's own step would take the system's objects; the entry goes through the same
    // code with the test objects.
    EXPECT_EQ(0u, run.journal().Undo(
                      [&](const UndoRecord& record) {
                        return record.kind == UndoKind::kTrustedSite
                                   ? TakeBackTrustedSite(record, &objects_)
                                   : TakeBack(record);
                      },
                      nullptr))
        << label;
    EXPECT_EQ(before, log_.mapped) << label;
    EXPECT_EQ(c.undoMapCalls, MapCalls() - callsBefore) << label;
  }
}

TEST_F(TrustedSiteUndoTest, WithoutAJournalTheMappingsAreNotRead) {
  ActionListRun run;
  run.Register("AddTrustedSite", CreateAddTrustedSite);
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<AddTrustedSite Url=\"http://a.example\"/>")));
  ASSERT_EQ(nullptr, run.context().undo);
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<std::wstring>{L"get 2", L"set 2 43", L"map 2 http://a.example 0",
                                       L"set 2 47"}),
            log_.calls);
}

// ---- scheduled tasks

// The stored task as the tests compare it: program, parameters, comment, folder and its
// first trigger; "none" when there is no task of the name.
class TaskUndoTest : public ScheduledTaskTest {
 protected:
  TaskUndoTest() : ScheduledTaskTest(kTaskName) {}

  std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
  }

  std::wstring Stored() {
    HRESULT hr = S_OK;
    ITask* task = Open(&hr);
    if (!task) return hr == kNoSuchTask ? L"none" : L"unreadable";
    LPWSTR text = nullptr;
    std::wstring out;
    if (SUCCEEDED(task->GetApplicationName(&text))) out += Take(text);
    if (SUCCEEDED(task->GetParameters(&text))) out += L"|" + Take(text);
    if (SUCCEEDED(task->GetComment(&text))) out += L"|" + Take(text);
    if (SUCCEEDED(task->GetWorkingDirectory(&text))) out += L"|" + Take(text);
    WORD count = 0;
    task->GetTriggerCount(&count);
    out += L"|" + std::to_wstring(count) + L" triggers";
    ITaskTrigger* trigger = nullptr;
    if (count > 0 && SUCCEEDED(task->GetTrigger(0, &trigger))) {
      TASK_TRIGGER t = {};
      t.cbTriggerSize = sizeof(t);
      if (SUCCEEDED(trigger->GetTrigger(&t))) {
        out += L"|type " + std::to_wstring(t.TriggerType) + L" at " +
               std::to_wstring(t.wStartHour) + L":" + std::to_wstring(t.wStartMinute) +
               L" every " + std::to_wstring(t.MinutesInterval);
      }
      trigger->Release();
    }
    task->Release();
    return out;
  }

  // An older task of the name, made through the scheduler directly: another program, a
  // weekly trigger, a working folder.
  void MakeOldTask() {
    ITask* task = nullptr;
    ASSERT_EQ(S_OK, scheduler_->NewWorkItem(kTaskName, CLSID_CTask, IID_ITask,
                                            reinterpret_cast<IUnknown**>(&task)));
    task->SetApplicationName(SystemProgram(L"notepad.exe").c_str());
    task->SetParameters(L"/old");
    task->SetComment(L"Old");
    task->SetWorkingDirectory(L"C:\\windows");
    WORD index = 0;
    ITaskTrigger* trigger = nullptr;
    ASSERT_EQ(S_OK, task->CreateTrigger(&index, &trigger));
    TASK_TRIGGER t = {};
    t.cbTriggerSize = sizeof(t);
    t.wBeginYear = 2024;
    t.wBeginMonth = 1;
    t.wBeginDay = 1;
    t.wStartHour = 9;
    t.wStartMinute = 30;
    t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    t.Type.Weekly.WeeksInterval = 1;
    t.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY;
    EXPECT_EQ(S_OK, trigger->SetTrigger(&t));
    trigger->Release();
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(S_OK, file->Save(nullptr, TRUE));
    file->Release();
    task->Release();
  }
};

TEST_F(TaskUndoTest, CreateAndDeleteAreTakenBackToTheTaskThatWasThere) {
  const std::string task = "<SetAppTaskScheduler Name=\"ZelvaneUndoTask\" ";
  const std::string create = task + "Type=\"Create\" AppPath=\"" +
                             ToUtf8(SystemProgram(L"cmd.exe")) +
                             "\" Param=\"/new\" Interval=\"30\" Description=\"New\"/>";
  const struct {
    const char* label;
    std::string element;
    bool oldTask;
    uint64_t entries;  // in the journal after the run
  } cases[] = {
      {"create", create, false, 2},
      {"replace", create, true, 2},
      {"delete", task + "Type=\"Delete\"/>", true, 2},
      // Deleting a missing task changes nothing: nothing to record.
      {"delete missing", task + "Type=\"Delete\"/>", false, 1},
  };
  for (const auto& c : cases) {
    RemoveTask();
    if (c.oldTask) MakeOldTask();
    const std::wstring before = Stored();
    ASSERT_EQ(c.oldTask, before != L"none") << c.label << ": " << ToUtf8(before);
    JournalRun run;
    ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Run(c.element)) << c.label;
    EXPECT_EQ(c.entries, run.journal().entries()) << c.label;
    if (c.entries > 1) {
      EXPECT_NE(before, Stored()) << c.label << ": the action changed the task";
    }
    EXPECT_EQ(0u, run.journal().Undo(TakeBack, nullptr)) << c.label;
    EXPECT_EQ(before, Stored()) << c.label;
  }
}

TEST_F(TaskUndoTest, StartingOrEndingATaskIsNotedAsNotUndoable) {
  MakeOldTask();
  const std::wstring before = Stored();
  JournalRun run;
  // The task does not run: End changes nothing, and is still noted.
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}),
            run.Run("<SetAppTaskScheduler Name=\"ZelvaneUndoTask\" Type=\"End\"/>"));
  EXPECT_EQ(2u, run.journal().entries());
  std::vector<UndoKind> steps;
  EXPECT_EQ(0u, run.journal().Undo(
                    [&](const UndoRecord& record) {
                      steps.push_back(record.kind);
                      return TakeBack(record);
                    },
                    nullptr));
  EXPECT_TRUE(steps.empty()) << "a note is logged, not taken back";
  EXPECT_EQ(before, Stored());
}

}  // namespace
}  // namespace zelvane
