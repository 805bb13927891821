// RegCertFile and UnRegCert through the action runner with script fixtures, against the
// system stores of the Wine prefix.
//
// Wine does not persist a deletion made through a system store, so the UnRegCert runs that
// check deletions create the action with an opener that opens the store by its name as
// usual and keeps a second reference to the very store it hands out; the deletions are read
// back on that store after the action has closed its own handle.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <set>
#include <string>
#include <vector>

#include "actions/CertStoreProbe.h"
#include "actions/CertificateActions.h"
#include "support/ActionListRun.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// The stores the observed UnRegCert actions opened, with the names they asked for.
struct OpenedStore {
  // The name as passed to the opener, or "(null)" when it was given none.
  std::wstring name;
  // A second reference taken with CertDuplicateStore, or null when opening failed;
  // ForgetOpenedStores closes it.
  HCERTSTORE store;
};
// Filled in opening order by OpenAndKeep and emptied by ForgetOpenedStores. Tests index it by the
// position of the UnRegCert element in the list.
std::vector<OpenedStore> g_opened;

// Opens the store with OpenCertStoreByName and hands that handle to the action, keeping a
// duplicate reference for the test.
HCERTSTORE OpenAndKeep(const wchar_t* name) {
  HCERTSTORE store = OpenCertStoreByName(name);
  // The opening's error is saved and restored, so the bookkeeping that follows cannot replace what
  // the caller then reads from GetLastError.
  const DWORD error = GetLastError();
  // A wstring cannot be built from a null pointer, hence the placeholder.
  g_opened.push_back({name != nullptr ? name : L"(null)",
                      store != nullptr ? CertDuplicateStore(store) : nullptr});
  SetLastError(error);
  return store;
}

// Registered for "UnRegCert" in place of CreateUnRegCertAction. The action runs with OpenAndKeep
// as its opener, so every store it opens is recorded.
SetupAction* CreateObservedUnRegCert(ScriptNode* element) {
  return new UnRegCertAction(element, OpenAndKeep);
}

// Each kept store is closed once with no flags; clearing the vector afterwards prevents a second
// close.
void ForgetOpenedStores() {
  for (const OpenedStore& opened : g_opened) {
    if (opened.store != nullptr) CertCloseStore(opened.store, 0);
  }
  g_opened.clear();
}

// The fixture list file shared by the install and uninstall tests.
std::wstring FixtureScript() {
  return TestDataDir() + L"\\actions\\certificate_actions\\CertificateActions.xml";
}

// A script with one list, "Insall", holding the given elements.
std::string ListScript(const std::string& elements) {
  // Fixed SetupInfo and description templates wrapped around the given elements. Elements name
  // their files as $(srcroot)..., and the fixture directory is passed alongside the script.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>P</ProductName><Version>1.0.0.0</Version></SetupInfo>"
         "<ActionDescString>"
         "<RegCertFile>import $[src] to $[store]</RegCertFile>"
         "<UnRegCert>remove $[src] from $[store]</UnRegCert>"
         "</ActionDescString>"
         "<Action name=\"Insall\">" + elements + "</Action></Config>";
}

class CertificateActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixture certificates are removed before each test, so counts do not depend on earlier runs.
    RemoveCertFixtures();
    run_.Register("RegCertFile", CreateRegCertFileAction);
    run_.Register("UnRegCert", CreateObservedUnRegCert);
  }
  void TearDown() override {
    // Kept store references are released before the fixtures are removed again.
    ForgetOpenedStores();
    RemoveCertFixtures();
  }

  // Holds the registrations made in SetUp; tests that need other factories build their own runner.
  ActionListRun run_;
};

TEST_F(CertificateActionsTest, InstallImportsIntoTheNamedStores) {
  ASSERT_EQ(SETUP_OK, run_.LoadFile(FixtureScript(), CertFixtureDir()));
  // A failed import ends a setup's run; here the list goes on to show that the later
  // elements still work.
  run_.GoOnAfterFailures();
  // Run still reports SETUP_OK with failing elements here; the per-element outcomes come from
  // Results.
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));

  const std::vector<SetupResult> results = run_.Results();
  // One result per element of the fixture's Insall list, in order.
  ASSERT_EQ(8u, results.size());
  EXPECT_EQ(SETUP_OK, results[0]);
  EXPECT_EQ(SETUP_OK, results[1]);
  EXPECT_EQ(SETUP_OK, results[2]);
  EXPECT_EQ(SETUP_OK, results[3]);
  EXPECT_EQ(SETUP_OK, results[4]);
  // A missing source file yields the system's own error code, not a generic setup failure.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), results[5]);
  EXPECT_NE(SETUP_OK, results[6]) << "a PEM file is not a DER certificate";
  EXPECT_NE(SETUP_E_FAILED, results[6]) << "the system's decoding error is passed on";
  EXPECT_EQ(SETUP_OK, results[7]);

  // Twice into the machine's root store, under two spellings: one copy, and only there.
  EXPECT_EQ(1, CountIn(kLocalMachine, L"ROOT", ReadCertFixture(L"rsa.cer")));
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadCertFixture(L"rsa.cer")));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", ReadCertFixture(L"sm2.cer")));
  EXPECT_EQ(1, CountIn(kCurrentUser, kOwnStore, ReadCertFixture(L"rsa2.cer")));
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadCertFixture(L"rsa2.cer")));
  EXPECT_EQ(1, CountIn(kLocalMachine, L"TRUST", ReadCertFixture(L"rsa3.cer")));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", ReadCertFixture(L"sm2b.cer")));

  // Each description names the expanded source path under the fixture directory and the store name
  // as written.
  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(8u, texts.size());
  const std::wstring dir = CertFixtureDir();
  EXPECT_EQ(L"Importing " + dir + L"rsa.cer into ROOT", texts[0]);
  EXPECT_EQ(L"Importing " + dir + L"rsa.cer into root", texts[1]) << "the name as written";
  EXPECT_EQ(L"Importing " + dir + L"sm2.cer into MY", texts[2]) << "the default store";
  EXPECT_EQ(L"Importing " + dir + L"missing.cer into MY", texts[5]);
}

TEST_F(CertificateActionsTest, UninstallRemovesTheProvidersCertificatesAndLeavesOthers) {
  // Both stores are filled with the fixture certificates before the fixture's Uninstall list
  // removes a selection from each.
  FillStore(kCurrentUser, L"MY");
  FillStore(kLocalMachine, L"ROOT");
  ASSERT_EQ(SETUP_OK, run_.LoadFile(FixtureScript(), CertFixtureDir()));
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results());

  // One opening per UnRegCert element, in list order, with the store name exactly as the script
  // wrote it.
  ASSERT_EQ(2u, g_opened.size());
  EXPECT_EQ(L"MY", g_opened[0].name);
  ASSERT_NE(nullptr, g_opened[0].store);
  // Every certificate of the provider went, whatever its container, kind or type.
  EXPECT_EQ(Join({L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}),
            Remaining(g_opened[0].store));

  // The name is recorded as written, "Root", not the "ROOT" used to fill the store.
  EXPECT_EQ(L"Root", g_opened[1].name);
  ASSERT_NE(nullptr, g_opened[1].store);
  EXPECT_EQ(Join({L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
                  L"rsa3.cer"}),
            Remaining(g_opened[1].store));

  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(L"Removing RSA|SM2 certificates from MY", texts[0]);
  EXPECT_EQ(L"Removing SM2 certificates from Root", texts[1]);
}

TEST_F(CertificateActionsTest, UnRegCertSelectsByProviderContainerKindAndType) {
  // The leading space lets the provider be appended to any attribute list.
  const std::string provider = " CspName=\"Zelvane Test CSP\"";
  const struct {
    std::string attributes;
    std::set<std::wstring> remaining;
  } cases[] = {
      {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\"" + provider,
       {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      // RSA only: the provider's SM2 certificate stays.
      {"CertType=\"RSA\" KeySpec=\"KEYEXCHANGE SIGNATURE\" CspName=\"zelvane test csp\"",
       {L"sm2.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      // SIGNATURE only: the key-exchange key stays.
      {"CertType=\"SM2,RSA\" KeySpec=\"SIGNATURE\"" + provider,
       {L"rsa.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      // Neither provider nor container: every bound certificate of a matching kind and type.
      {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\"", {L"rsa3.cer"}},
      {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"\" CntName=\"\"",
       {L"rsa3.cer"}},
      {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CntName=\"Delta\"",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"rsa3.cer"}},
      {"CertType=\"RSA|SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CntName=\"alpha\"" + provider,
       {L"rsa2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      // The words are matched with case: no type bit, nothing goes.
      {"CertType=\"rsa|sm2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\"",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
      // No kind bit: only a dwKeySpec other than the two goes.
      {"CertType=\"RSA|SM2\" KeySpec=\"Signature\"",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"rsa3.cer"}},
      {"CertType=\"SM2\" KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Nobody's CSP\"",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
  };
  // Each case starts from a freshly filled current-user MY store and a new runner, so removals
  // never carry over. Across the cases, the provider name matches without regard to case, and
  // separators or word order do not matter. An empty CspName or CntName acts as if absent.
  for (const auto& c : cases) {
    RemoveCertFixtures();
    ForgetOpenedStores();
    FillStore(kCurrentUser, L"MY");
    ActionListRun run;
    run.Register("UnRegCert", CreateObservedUnRegCert);
    // StoreName is the lowercase "my"; the single opening it causes is the store Remaining reads.
    ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<UnRegCert StoreName=\"my\" " + c.attributes +
                                                "/>")));
    ASSERT_EQ(SETUP_OK, run.Run("Insall")) << c.attributes;
    EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results()) << c.attributes;
    ASSERT_EQ(1u, g_opened.size()) << c.attributes;
    ASSERT_NE(nullptr, g_opened[0].store) << c.attributes;
    // Remaining reads the kept reference after the action has closed its own handle.
    EXPECT_EQ(Join(c.remaining), Remaining(g_opened[0].store)) << c.attributes;
  }
}

TEST_F(CertificateActionsTest, UnRegCertReportsOnlyAStoreThatCannotBeOpened) {
  // The system's own opening, as the setup runs it: a name the registry cannot hold fails,
  // and the next element runs.
  FillStore(kCurrentUser, L"MY");
  ActionListRun run;
  run.GoOnAfterFailures();
  // The action's standard opener, unobserved, as a setup runs it.
  run.Register("UnRegCert", CreateUnRegCertAction);
  run.Register("RegCertFile", CreateRegCertFileAction);
  // A 300-character name is rejected when the store is opened, giving ERROR_INVALID_PARAMETER for
  // the first element only.
  const std::string tooLong(300, 'x');
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript(
                          "<UnRegCert StoreName=\"" + tooLong +
                          "\" CertType=\"RSA\" KeySpec=\"SIGNATURE\"/>"
                          "<UnRegCert StoreName=\"MY\" CertType=\"RSA|SM2\" "
                          "KeySpec=\"KEYEXCHANGE|SIGNATURE\" CspName=\"Zelvane Test CSP\"/>"
                          "<UnRegCert StoreName=\"ZelvaneTestStore\" CertType=\"RSA\" "
                          "KeySpec=\"SIGNATURE\"/>"
                          "<RegCertFile Src=\"$(srcroot)rsa3.cer\" StoreName=\"CA\"/>"),
                          CertFixtureDir()));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  // The later UnRegCert elements and the import still succeed, so only the failed opening is
  // reported as an error.
  EXPECT_EQ((std::vector<SetupResult>{ERROR_INVALID_PARAMETER, SETUP_OK, SETUP_OK, SETUP_OK}),
            run.Results());
  // The import at the end of the list ran: the machine's CA store holds rsa3.cer.
  EXPECT_EQ(1, CountIn(kLocalMachine, L"CA", ReadCertFixture(L"rsa3.cer")));
}

TEST_F(CertificateActionsTest, AttributeErrorsStopTheListBeforeAnythingIsDone) {
  // A missing attribute gives SETUP_E_NO_ATTRIBUTE, and one present but empty gives
  // SETUP_E_INVALID_ARG. Names match with case, so src counts as missing. Src is checked before
  // StoreName, so <RegCertFile StoreName=""/> reports the missing Src. UnRegCert checks StoreName,
  // CertType, then KeySpec.
  const struct {
    std::string element;
    SetupResult expected;
  } cases[] = {
      {"<RegCertFile StoreName=\"MY\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<RegCertFile src=\"$(srcroot)rsa.cer\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<RegCertFile Src=\"\" StoreName=\"MY\"/>", SETUP_E_INVALID_ARG},
      {"<RegCertFile StoreName=\"\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<RegCertFile Src=\"$(srcroot)rsa.cer\" StoreName=\"\"/>", SETUP_E_INVALID_ARG},
      {"<UnRegCert CertType=\"RSA\" KeySpec=\"SIGNATURE\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<UnRegCert StoreName=\"\" CertType=\"RSA\" KeySpec=\"SIGNATURE\"/>", SETUP_E_INVALID_ARG},
      {"<UnRegCert CertType=\"\" KeySpec=\"SIGNATURE\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<UnRegCert StoreName=\"MY\" KeySpec=\"SIGNATURE\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<UnRegCert StoreName=\"MY\" CertType=\"\" KeySpec=\"SIGNATURE\"/>", SETUP_E_INVALID_ARG},
      {"<UnRegCert StoreName=\"MY\" KeySpec=\"\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<UnRegCert StoreName=\"MY\" CertType=\"RSA\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<UnRegCert StoreName=\"MY\" CertType=\"RSA\" KeySpec=\"\"/>", SETUP_E_INVALID_ARG},
  };
  // Read once: the bytes of the certificate the list's second element would import.
  const CertBytes later = ReadCertFixture(L"rsa3.cer");
  // Each case gets a fresh runner and an empty record of openings. The failure must stop the list
  // before any progress report, store opening or later import.
  for (const auto& c : cases) {
    ForgetOpenedStores();
    ActionListRun run;
    run.Register("RegCertFile", CreateRegCertFileAction);
    run.Register("UnRegCert", CreateObservedUnRegCert);
    ASSERT_EQ(SETUP_OK,
              run.LoadText(ListScript(c.element + "<RegCertFile Src=\"$(srcroot)rsa3.cer\"/>"),
                           CertFixtureDir()));
    // Run returns the first element's attribute error, ending the list.
    EXPECT_EQ(c.expected, run.Run("Insall")) << c.element;
    EXPECT_TRUE(run.reports().empty()) << c.element << ": no progress before the failure";
    EXPECT_TRUE(g_opened.empty()) << c.element << ": no store was opened";
    // With no StoreName, the second element imports into the current user's MY store, as the sound
    // list below shows.
    EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", later)) << c.element << ": later elements ran";
  }
  // The same list with a sound first element runs to its end.
  ActionListRun run;
  run.Register("RegCertFile", CreateRegCertFileAction);
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<RegCertFile Src=\"$(srcroot)rsa.cer\" "
                                              "StoreName=\"Ca\"/>"
                                              "<RegCertFile Src=\"$(srcroot)rsa3.cer\"/>"),
                                   CertFixtureDir()));
  EXPECT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", later));
  EXPECT_EQ(1, CountIn(kLocalMachine, L"CA", ReadCertFixture(L"rsa.cer")));
}

TEST(CertificateMasksTest, WordsAreFoundWithCaseAnywhereInTheText) {
  const struct {
    const wchar_t* text;
    uint32_t typeMask;
    uint32_t kindMask;
  } cases[] = {
      {nullptr, 0, 0},
      {L"", 0, 0},
      {L"RSA", kCertTypeMaskRsa, 0},
      {L"SM2", kCertTypeMaskSm2, 0},
      {L"RSA|SM2", kCertTypeMaskRsa | kCertTypeMaskSm2, 0},
      {L"SM2RSA", kCertTypeMaskRsa | kCertTypeMaskSm2, 0},
      {L"rsa Sm2", 0, 0},
      {L"KEYEXCHANGE", 0, kKeyKindMaskKeyExchange},
      {L"AT_SIGNATURE", 0, kKeyKindMaskSignature},
      {L"KEYEXCHANGE|SIGNATURE", 0, kKeyKindMaskKeyExchange | kKeyKindMaskSignature},
      {L"KeyExchange signature", 0, 0},
      {L"RSA/KEYEXCHANGE", kCertTypeMaskRsa, kKeyKindMaskKeyExchange},
  };
  for (const auto& c : cases) {
    // ToUtf8 gives each gtest failure a readable label.
    const std::string label = c.text != nullptr ? ToUtf8(c.text) : "(null)";
    // The two masks are independent: each function looks only for its own words, so
    // "RSA/KEYEXCHANGE" sets one bit in each.
    EXPECT_EQ(c.typeMask, CertTypeMaskOf(c.text)) << label;
    EXPECT_EQ(c.kindMask, KeyKindMaskOf(c.text)) << label;
  }
}

}  // namespace
}  // namespace zelvane
