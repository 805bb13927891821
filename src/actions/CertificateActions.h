// The RegCertFile and UnRegCert actions and their certificate services: opening a system
// store by the script's store name, adding a DER certificate (from memory or a file) to a
// store, and deleting the certificates bound to a key provider and container, chosen by key
// kind and key type. They change the current user's stores or the local machine's ROOT,
// TRUST and CA stores. A certificate without a key-provider property is never deleted.
// Neither action touches file-system redirection.
// Caveat: Wine 8 does not persist a deletion made through a system store (it is gone from
// that handle only); Windows does.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace zelvane {

class UndoJournal;

// Bits of the certificate type mask (by ClassifyCertificateKey).
constexpr uint32_t kCertTypeMaskRsa = 1;
constexpr uint32_t kCertTypeMaskSm2 = 2;
// Bits of the key kind mask (by the key-provider property's dwKeySpec).
constexpr uint32_t kKeyKindMaskKeyExchange = 1;
constexpr uint32_t kKeyKindMaskSignature = 2;

// Opens a system store for reading and writing. The name is compared ignoring case: empty
// (or null) and "MY" give the current user's MY; "ROOT", "TRUST" and "CA" the local
// machine's store of that name; any other name the current user's store of that name.
// Null on failure, with the system's last error; the caller closes the store.
HCERTSTORE OpenCertStoreByName(const wchar_t* storeName);

// The registry store behind the same system store (where an added certificate lands), for
// reading and writing; null when it cannot be opened. Wine carries a deletion into the
// registry only when it is made through this store.
HCERTSTORE OpenCertRegistryStoreByName(const wchar_t* storeName);

// How a store name becomes an open store: OpenCertStoreByName, or a test's own opener that
// keeps a reference to the store it hands out, so that the effect can be seen on it.
using CertStoreOpener = HCERTSTORE (*)(const wchar_t* storeName);

// The selection masks of UnRegCert, from words searched with case anywhere in the text
// (so any separator works): "RSA" and "SM2" give the type bits, "KEYEXCHANGE" and
// "SIGNATURE" the kind bits. Neither word (or null) gives 0.
uint32_t CertTypeMaskOf(const wchar_t* certType);
uint32_t KeyKindMaskOf(const wchar_t* keySpec);

// Owns an open store and closes it.
class ScopedCertStore {
 public:
  explicit ScopedCertStore(HCERTSTORE store) : store_(store) {}
  ~ScopedCertStore();
  ScopedCertStore(const ScopedCertStore&) = delete;
  ScopedCertStore& operator=(const ScopedCertStore&) = delete;

  HCERTSTORE get() const { return store_; }
  explicit operator bool() const { return store_ != nullptr; }

 private:
  HCERTSTORE store_;
};

// Adds one DER certificate to the named store, replacing an equal one already there.
// With a journal, what the store held of it is recorded first. 0, SETUP_E_INVALID_ARG for
// no bytes, the system error of opening the store, decoding the certificate or adding it,
// or the journal's failure (then nothing is added).
SetupResult AddCertificateToStore(const uint8_t* bytes, uint32_t length, const wchar_t* storeName,
                                  UndoJournal* journal = nullptr);

// Reads a file that holds exactly one DER certificate and adds it with AddCertificateToStore.
// 0; SETUP_E_INVALID_ARG for an empty path; 2 for a missing file; SETUP_E_NO_DATA for an
// empty file; SETUP_E_OUT_OF_MEMORY; the system's error of opening or reading the file
// (it is opened without sharing); or the result of AddCertificateToStore.
SetupResult ImportCertificateFile(const wchar_t* path, const wchar_t* storeName,
                                  UndoJournal* journal = nullptr);

// Told each certificate DeleteMatchingCertificates is about to delete; false leaves it in
// the store and ends the deletions.
using CertDeletionHook = std::function<bool(PCCERT_CONTEXT cert)>;

// Deletes from an open store every certificate whose key-provider property matches:
// provider and container names equal ignoring case when given (null or empty: any), key
// dwKeySpec AT_KEYEXCHANGE / AT_SIGNATURE allowed by kindMask (other values pass), and
// key type allowed by typeMask. A matching certificate that cannot be deleted is passed
// over. beforeDeletion, when given, is told each one first. Returns how many were deleted.
size_t DeleteMatchingCertificates(HCERTSTORE store, uint32_t typeMask, uint32_t kindMask,
                                  const wchar_t* providerName, const wchar_t* containerName,
                                  const CertDeletionHook& beforeDeletion = nullptr);

// DeleteMatchingCertificates on the store that opener gives for the name, each certificate
// recorded in the journal (when there is one) before it goes. 0, the system error of
// opening the store, or the journal's failure (the deletions stop there); failed deletions
// are not reported.
SetupResult DeleteCertificates(uint32_t typeMask, uint32_t kindMask, const wchar_t* providerName,
                               const wchar_t* containerName, const wchar_t* storeName,
                               CertStoreOpener opener = OpenCertStoreByName,
                               UndoJournal* journal = nullptr);

// <RegCertFile Src [StoreName]/>: imports the DER certificate file Src into the store
// (default "MY"), replacing an equal certificate already there.
class RegCertFileAction : public RegCertFileAttributes {
 public:
  explicit RegCertFileAction(ScriptNode* element) : RegCertFileAttributes(element) {}

  // "$[src]" becomes Src, then "$[store]" the store name as written ("MY" when absent).
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // The result of ImportCertificateFile.
  SetupResult Execute(SetupContext* context) override;
};

// <UnRegCert StoreName CertType KeySpec [CspName] [CntName]/>: deletes from the store every
// certificate whose key belongs to the provider and container (when named) and whose key
// kind and key type the masks allow.
class UnRegCertAction : public UnRegCertAttributes {
 public:
  explicit UnRegCertAction(ScriptNode* element, CertStoreOpener opener = OpenCertStoreByName)
      : UnRegCertAttributes(element), opener_(opener) {}

  // "$[store]" becomes StoreName, then "$[src]" CertType.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0, or the system error of opening the store.
  SetupResult Execute(SetupContext* context) override;

 private:
  CertStoreOpener opener_;
};

// Creators for the action factory; null when the object cannot be allocated.
SetupAction* CreateRegCertFileAction(ScriptNode* element);
SetupAction* CreateUnRegCertAction(ScriptNode* element);

}  // namespace zelvane
