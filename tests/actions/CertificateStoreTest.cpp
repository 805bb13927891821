// Certificate services against the real system stores of the Wine prefix: the current
// user's MY and a store of the tests' own name, and the local machine's ROOT. Every test
// removes the fixture certificates from those stores when it ends. Wine does not persist a
// deletion made through a system store, so deletions are checked on the handle they were
// made on (see CertStoreProbe.h).
#include "actions/CertificateActions.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "actions/CertificateKey.h"
#include "actions/CertStoreProbe.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;
using Bytes = CertBytes;

Bytes ReadFixture(const std::wstring& name) { return ReadCertFixture(name); }
std::wstring FixturePath(const std::wstring& name) { return CertFixturePath(name); }

// Each test starts and ends with the fixture certificates removed, so a certificate left by one
// test cannot throw off another test's counts.
class CertificateStoreTest : public ::testing::Test {
 protected:
  // A run that was interrupted may have left fixtures behind. Opening the store of the
  // tests' own name made its key, which goes too.
  void SetUp() override { RemoveCertFixtures(); }
  void TearDown() override { RemoveCertFixtures(); }
};

// Each script store name maps to one system store in one location. Null and empty both mean the
// current user's MY, and names match without regard to case, so "my" and "Root" land where "MY"
// and "ROOT" do.
TEST_F(CertificateStoreTest, StoreNamesOpenTheirStoresInTheirLocations) {
  const Bytes der = ReadFixture(L"rsa.cer");
  // scriptName is what OpenCertStoreByName receives. location and storeName are where the
  // certificate is then expected to be found.
  const struct {
    const wchar_t* scriptName;
    DWORD location;
    const wchar_t* storeName;
  } cases[] = {
      {nullptr, kCurrentUser, L"MY"},     {L"", kCurrentUser, L"MY"},
      {L"MY", kCurrentUser, L"MY"},       {L"my", kCurrentUser, L"MY"},
      {L"ROOT", kLocalMachine, L"ROOT"},  {L"root", kLocalMachine, L"ROOT"},
      {L"Root", kLocalMachine, L"ROOT"},  {L"trust", kLocalMachine, L"TRUST"},
      {L"Ca", kLocalMachine, L"CA"},      {kOwnStore, kCurrentUser, kOwnStore},
  };
  // Each case adds, counts and removes its copy, so the next case starts with none in its store.
  for (const auto& c : cases) {
    const std::string label = c.scriptName ? ToUtf8(c.scriptName) : "(null)";
    {
      // The inner block ends this handle's scope before the counts below, so they run after it is
      // released.
      ScopedCertStore store(OpenCertStoreByName(c.scriptName));
      ASSERT_TRUE(store) << label << " error " << GetLastError();
      // REPLACE_EXISTING replaces a copy already present instead of adding a second one, which
      // keeps the expected count at 1.
      ASSERT_TRUE(CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                   static_cast<DWORD>(der.size()),
                                                   CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
          << label;
    }
    EXPECT_EQ(1, CountIn(c.location, c.storeName, der)) << label;
    // The user store must not also place the certificate in the machine's store of the same name.
    if (c.location == kCurrentUser) {
      // Present for the user only, not in the machine's store of that name.
      EXPECT_EQ(0, CountIn(kLocalMachine, c.storeName, der)) << label;
    }
    RemoveAllCopies(c.location, c.storeName, der);
    // An ASSERT stops the loop if removal fails, so later cases do not inherit a copy and report a
    // count of 2.
    ASSERT_EQ(0, CountIn(c.location, c.storeName, der)) << label;
  }
}

// A null pointer or a zero length is rejected as an invalid argument, whatever the store name.
TEST_F(CertificateStoreTest, AddsDerBytesAndRefusesOthers) {
  const Bytes der = ReadFixture(L"sm2.cer");
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddCertificateToStore(nullptr, 10, L"MY"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddCertificateToStore(der.data(), 0, L"MY"));

  // The lower-case "my" must reach the user's MY store, which is where the count looks.
  ASSERT_EQ(SETUP_OK, AddCertificateToStore(der.data(), static_cast<uint32_t>(der.size()), L"my"));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", der));

  // PEM text, a cut-short DER file and a damaged DER file must all be refused. Each count looks
  // for the bad bytes themselves, to show that nothing made from them entered the store.
  for (const wchar_t* bad : {L"sm2.pem", L"sm2_truncated.cer", L"sm2_damaged.cer"}) {
    const Bytes bytes = ReadFixture(bad);
    const SetupResult result =
        AddCertificateToStore(bytes.data(), static_cast<uint32_t>(bytes.size()), L"MY");
    EXPECT_NE(SETUP_OK, result) << ToUtf8(bad);
    EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", bytes)) << ToUtf8(bad);
  }
}

TEST_F(CertificateStoreTest, ImportingIntoRootTwiceLeavesOneCopy) {
  const Bytes der = ReadFixture(L"rsa.cer");
  // The store must start without this certificate, so the final count of 1 comes from these
  // imports alone.
  ASSERT_EQ(0, CountIn(kLocalMachine, L"ROOT", der));
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa.cer").c_str(), L"ROOT"));
  // The second import uses a different letter case for the same store. It still reports success
  // and must not create a second copy.
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa.cer").c_str(), L"root"));
  EXPECT_EQ(1, CountIn(kLocalMachine, L"ROOT", der));
}

TEST_F(CertificateStoreTest, ImportsIntoThePersonalStoreByDefault) {
  const Bytes sm2 = ReadFixture(L"sm2.cer");
  const Bytes rsa = ReadFixture(L"rsa2.cer");
  // A null store name and an empty one both import into the current user's MY.
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"sm2.cer").c_str(), nullptr));
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa2.cer").c_str(), L""));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", sm2));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", rsa));

  // The tests' own store name works the same way and is created under the current user.
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa2.cer").c_str(), kOwnStore));
  EXPECT_EQ(1, CountIn(kCurrentUser, kOwnStore, rsa));
}

TEST_F(CertificateStoreTest, ImportFailuresAddNothing) {
  TempDir dir;
  const std::wstring empty = dir / L"empty.cer";
  // This writes a zero-byte file, which must give the no-data result rather than a decoding error.
  ASSERT_TRUE(WriteBytes(empty, ""));

  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportCertificateFile(nullptr, L"MY"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportCertificateFile(L"", L"MY"));
  // A missing file reports the Win32 error number itself, cast to SetupResult.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND),
            ImportCertificateFile((dir / L"missing.cer").c_str(), L"MY"));
  EXPECT_EQ(SETUP_E_NO_DATA, ImportCertificateFile(empty.c_str(), L"MY"));

  const SetupResult pem = ImportCertificateFile(FixturePath(L"sm2.pem").c_str(), L"MY");
  EXPECT_NE(SETUP_OK, pem);
  // A PEM file must fail with the system's own error, not the generic failure code.
  EXPECT_NE(SETUP_E_FAILED, pem) << "the system's decoding error is passed on";
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadFixture(L"sm2.pem")));
}

TEST_F(CertificateStoreTest, ImportOfAFileHeldOpenFailsWithTheSharingError) {
  TempDir dir;
  const std::wstring copy = dir / L"held.cer";
  // The work is done on a copy in a temporary directory, so the fixture itself is never held open
  // or deleted.
  ASSERT_TRUE(CopyFileW(FixturePath(L"rsa3.cer").c_str(), copy.c_str(), FALSE));
  // This handle allows others only to read. The import's own open is refused while it is held, and
  // that Win32 error becomes the result.
  HANDLE held = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(static_cast<SetupResult>(ERROR_SHARING_VIOLATION),
            ImportCertificateFile(copy.c_str(), L"MY"));
  CloseHandle(held);
  // A refused open must add nothing to the store.
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadFixture(L"rsa3.cer")));

  // Once it is closed the same file imports; the import itself keeps no handle open.
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(copy.c_str(), L"MY"));
  EXPECT_TRUE(DeleteFileW(copy.c_str()));
}

// ---- Deletion

const std::string& kAllBound = AllBound();

// The deletion cases below depend on how each fixture's key is classified. Two files whose names
// mention SM2 must classify as RSA, so SM2-only deletions leave them in place.
TEST_F(CertificateStoreTest, FixtureKeyTypesAreAsTheBindingsAssume) {
  for (const wchar_t* sm2 : {L"sm2.cer", L"sm2b.cer"}) {
    const Bytes der = ReadFixture(sm2);
    EXPECT_EQ(CertKeyType::Sm2, ClassifyCertificateKey(der.data(), der.size()));
  }
  for (const wchar_t* rsa :
       {L"rsa.cer", L"rsa2.cer", L"rsa3.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer"}) {
    const Bytes der = ReadFixture(rsa);
    EXPECT_EQ(CertKeyType::Rsa, ClassifyCertificateKey(der.data(), der.size()));
  }
}

TEST_F(CertificateStoreTest, DeletesExactlyTheSelectedCertificates) {
  // These are the selections with every key type and every key kind allowed. A zero mask in either
  // one selects nothing of that sort.
  const uint32_t both = kCertTypeMaskRsa | kCertTypeMaskSm2;
  const uint32_t anyKind = kKeyKindMaskKeyExchange | kKeyKindMaskSignature;
  const struct {
    const char* name;
    uint32_t typeMask;
    uint32_t kindMask;
    const wchar_t* provider;
    const wchar_t* container;
    // remaining lists the fixture files expected after deletion. Seven bound certificates are
    // loaded, so the deleted count is 7 minus its size.
    std::set<std::wstring> remaining;
  } cases[] = {
      {"every key of one provider", both, anyKind, L"Zelvane Test CSP", nullptr,
       {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"provider name ignoring case", both, anyKind, L"zelvane TEST csp", L"",
       {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"RSA only keeps the SM2 certificate", kCertTypeMaskRsa, anyKind, L"Zelvane Test CSP",
       nullptr, {L"sm2.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"SIGNATURE only keeps the key-exchange key", both, kKeyKindMaskSignature,
       L"Zelvane Test CSP", nullptr,
       {L"rsa.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"no provider and no container: every bound certificate", both, anyKind, nullptr, nullptr,
       {L"rsa3.cer"}},
      {"empty names count as none", both, anyKind, L"", L"", {L"rsa3.cer"}},
      {"SM2 only, any provider", kCertTypeMaskSm2, anyKind, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"provider and container", both, anyKind, L"Zelvane Test CSP", L"ALPHA",
       {L"rsa2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"container alone", both, anyKind, nullptr, L"Delta",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"rsa3.cer"}},
      {"no key kind: only other key specifications go", both, 0, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"rsa3.cer"}},
      {"no key type: nothing goes", 0, anyKind, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
      {"unknown provider: nothing goes", both, anyKind, L"Nobody's CSP", nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
  };
  // Each case empties the stores and refills MY, so earlier deletions do not carry into later
  // cases.
  for (const auto& c : cases) {
    RemoveCertFixtures();
    FillStore(kCurrentUser, L"MY");
    // Opened afresh, so the properties come from the persisted store.
    ScopedCertStore store(OpenCertStoreByName(L"My"));
    ASSERT_TRUE(store);
    // Before anything is deleted, the store must hold exactly the full bound set.
    ASSERT_EQ(kAllBound, Remaining(store.get())) << c.name;
    const size_t deleted =
        DeleteMatchingCertificates(store.get(), c.typeMask, c.kindMask, c.provider, c.container);
    EXPECT_EQ(Join(c.remaining), Remaining(store.get())) << c.name;
    // For example, "provider and container" leaves five certificates, so the call must report 2
    // deleted.
    EXPECT_EQ(7 - c.remaining.size(), deleted) << c.name;
  }
}

// Deletion also works in the machine ROOT store. Only sm2b.cer is SM2 and bound to "Other CSP", so
// exactly one goes.
TEST_F(CertificateStoreTest, DeletesFromTheMachineRootStore) {
  FillStore(kLocalMachine, L"ROOT");
  ScopedCertStore store(OpenCertStoreByName(L"root"));
  ASSERT_TRUE(store);
  EXPECT_EQ(1u, DeleteMatchingCertificates(store.get(), kCertTypeMaskSm2,
                                           kKeyKindMaskKeyExchange | kKeyKindMaskSignature,
                                           L"Other CSP", nullptr));
  // Both checks use the same handle that made the deletion, as the header explains.
  EXPECT_EQ(0, CountIn(store.get(), ReadFixture(L"sm2b.cer")));
  EXPECT_EQ(1, CountIn(store.get(), ReadFixture(L"sm2.cer")));
}

// DeleteCertificates returns success whether or not anything matched. Only a store that cannot be
// opened produces an error, and that error is the Win32 code.
TEST_F(CertificateStoreTest, DeleteCertificatesReportsOnlyAStoreThatCannotBeOpened) {
  FillStore(kCurrentUser, L"MY");
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, L"Zelvane Test CSP", nullptr, L"MY"));
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, L"Nobody's CSP", nullptr, nullptr));
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, nullptr, nullptr, kOwnStore));
  // A name the registry cannot hold.
  const std::wstring tooLong(300, L'x');
  EXPECT_EQ(static_cast<SetupResult>(ERROR_INVALID_PARAMETER),
            DeleteCertificates(3, 3, nullptr, nullptr, tooLong.c_str()));
  const Bytes der = ReadFixture(L"rsa.cer");
  // Adding a certificate hits the same failure when opening a store with this name.
  EXPECT_EQ(static_cast<SetupResult>(ERROR_INVALID_PARAMETER),
            AddCertificateToStore(der.data(), static_cast<uint32_t>(der.size()), tooLong.c_str()));
}

// This runs on its own thread. Exit code 0 means every bound certificate is still present, 1 means
// the store did not open, and 2 means some went missing. The deleted count is written through the
// parameter.
DWORD WINAPI DeleteFromReadOnlyStore(void* parameter) {
  auto* deleted = static_cast<size_t*>(parameter);
  ScopedCertStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                      kCurrentUser | CERT_STORE_READONLY_FLAG, L"MY"));
  if (!store) return 1;
  *deleted = DeleteMatchingCertificates(store.get(), 3, 3, nullptr, nullptr);
  return Remaining(store.get()) == kAllBound ? 0 : 2;
}

// The deletion runs on another thread with a 30-second wait. A loop that kept retrying
// certificates it cannot delete would then fail the test instead of hanging it.
TEST_F(CertificateStoreTest, CertificatesThatCannotBeDeletedArePassedOverOnce) {
  FillStore(kCurrentUser, L"MY");
  // This start value is not 0, so a thread that returns before writing the count still fails the
  // check below.
  size_t deleted = 12345;
  HANDLE thread = CreateThread(nullptr, 0, DeleteFromReadOnlyStore, &deleted, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  const DWORD wait = WaitForSingleObject(thread, 30000);
  if (wait != WAIT_OBJECT_0) {
    TerminateThread(thread, 3);
    CloseHandle(thread);
    FAIL() << "deletion from a read-only store did not end";
  }
  // 99 is preset so that a failed GetExitCodeThread cannot pass as a 0 exit.
  DWORD exitCode = 99;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode) << "1: store not opened, 2: certificates went missing";
  EXPECT_EQ(0u, deleted);
}

}  // namespace
}  // namespace zelvane
