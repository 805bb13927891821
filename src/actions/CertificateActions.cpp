// The RegCertFile and UnRegCert actions and their certificate services: opening a system store by
// the script's store name, adding a DER certificate (from memory or a file) to a store, and
// deleting the certificates bound to a key provider and container, chosen by key kind and key
// type (CertificateActions.h).
#include "actions/CertificateActions.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <vector>

#include "actions/CertificateKey.h"
#include "actions/SystemStoreUndo.h"
#include "engine/SetupContext.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

namespace zelvane {
namespace {

// Ordinal comparison with case ignored, so names match the same way whatever the user's locale.
bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A null pointer and an empty string both count as not given; an unnamed provider or container
// then filters nothing out.
bool IsGiven(const wchar_t* text) { return text != nullptr && text[0] != L'\0'; }

// Frees the context when it leaves scope; copying is deleted so that one context is never freed
// twice.
class ScopedCertContext {
 public:
  explicit ScopedCertContext(PCCERT_CONTEXT context) : context_(context) {}
  ~ScopedCertContext() {
    if (context_ != nullptr) CertFreeCertificateContext(context_);
  }
  ScopedCertContext(const ScopedCertContext&) = delete;
  ScopedCertContext& operator=(const ScopedCertContext&) = delete;
  PCCERT_CONTEXT get() const { return context_; }

 private:
  PCCERT_CONTEXT context_;
};

// Whether the certificate's key-provider property and key type fit the selection. Without
// a readable, non-empty property the certificate never matches.
bool IsSelected(PCCERT_CONTEXT cert, uint32_t typeMask, uint32_t kindMask,
                const wchar_t* providerName, const wchar_t* containerName) {
  // The first call only asks for the size; a certificate without the property fails here and is
  // never selected.
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO)) {
    return false;
  }
  // 8-byte cells keep the structure at the start suitably aligned.
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  // size is checked again, since this call reports the number of bytes it actually wrote.
  if (!CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO)) {
    return false;
  }
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());

  // A provider or container name that is given must match case-insensitively; a property lacking
  // that name rejects the certificate.
  if (IsGiven(providerName) &&
      (info->pwszProvName == nullptr || !EqualsIgnoringCase(info->pwszProvName, providerName))) {
    return false;
  }
  if (IsGiven(containerName) && (info->pwszContainerName == nullptr ||
                                 !EqualsIgnoringCase(info->pwszContainerName, containerName))) {
    return false;
  }
  // Only these two key specs are tested against kindMask; any other dwKeySpec value passes this
  // step. With kindMask from "SIGNATURE" alone, an AT_KEYEXCHANGE certificate is rejected.
  if (info->dwKeySpec == AT_KEYEXCHANGE && (kindMask & kKeyKindMaskKeyExchange) == 0) return false;
  if (info->dwKeySpec == AT_SIGNATURE && (kindMask & kKeyKindMaskSignature) == 0) return false;

  // Every key not classified as Sm2 counts as RSA, so a mask holding only kCertTypeMaskRsa selects
  // any non-SM2 certificate.
  const CertKeyType type = ClassifyCertificateKey(cert->pbCertEncoded, cert->cbCertEncoded);
  const uint32_t typeBit = type == CertKeyType::Sm2 ? kCertTypeMaskSm2 : kCertTypeMaskRsa;
  return (typeMask & typeBit) != 0;
}

// The lengths are compared first, so std::equal never reads past the certificate's bytes.
bool SameEncoding(PCCERT_CONTEXT cert, const std::vector<BYTE>& encoded) {
  return cert->cbCertEncoded == encoded.size() &&
         std::equal(encoded.begin(), encoded.end(), cert->pbCertEncoded);
}

// The store of the script's name through provider: the name's location and spelling.
HCERTSTORE OpenStoreOfName(LPCSTR provider, const wchar_t* storeName) {
  // A null or empty name means "MY". ROOT, TRUST and CA in any case open the local machine's store
  // under their upper-case spelling, and every other name opens the current user's store: "root"
  // opens ROOT on the machine, "my" opens MY for the user, and "Other" is passed as written.
  const wchar_t* name = IsGiven(storeName) ? storeName : L"MY";
  DWORD location = CERT_SYSTEM_STORE_CURRENT_USER;
  for (const wchar_t* machineStore : {L"ROOT", L"TRUST", L"CA"}) {
    if (EqualsIgnoringCase(name, machineStore)) {
      name = machineStore;
      location = CERT_SYSTEM_STORE_LOCAL_MACHINE;
      break;
    }
  }
  if (location == CERT_SYSTEM_STORE_CURRENT_USER && EqualsIgnoringCase(name, L"MY")) name = L"MY";
  return CertOpenStore(provider, 0, 0, location, name);
}

}  // namespace

ScopedCertStore::~ScopedCertStore() {
  if (store_ != nullptr) CertCloseStore(store_, 0);
}

HCERTSTORE OpenCertStoreByName(const wchar_t* storeName) {
  return OpenStoreOfName(CERT_STORE_PROV_SYSTEM_W, storeName);
}

// Follows the same name rules, but through the system registry provider; DeleteCertificates can
// take it as its opener.
HCERTSTORE OpenCertRegistryStoreByName(const wchar_t* storeName) {
  return OpenStoreOfName(CERT_STORE_PROV_SYSTEM_REGISTRY_W, storeName);
}

SetupResult AddCertificateToStore(const uint8_t* bytes, uint32_t length, const wchar_t* storeName,
                                  UndoJournal* journal) {
  // Null or zero-length input is refused before any store is opened.
  if (bytes == nullptr || length == 0) return SETUP_E_INVALID_ARG;

  ScopedCertStore store(OpenCertStoreByName(storeName));
  if (!store) return LastErrorCode();
  ScopedCertContext cert(CertCreateCertificateContext(X509_ASN_ENCODING, bytes, length));
  if (cert.get() == nullptr) return LastErrorCode();
  // The addition is recorded in the journal before the store changes; if recording fails, the
  // store is left as it was.
  const SetupResult recorded =
      RecordCertificateAddition(journal, store.get(), storeName, cert.get());
  if (recorded != SETUP_OK) return recorded;
  // With REPLACE_EXISTING, a certificate already in the store is replaced instead of making the
  // call fail.
  if (!CertAddCertificateContextToStore(store.get(), cert.get(), CERT_STORE_ADD_REPLACE_EXISTING,
                                        nullptr)) {
    return LastErrorCode();
  }
  return SETUP_OK;
}

SetupResult ImportCertificateFile(const wchar_t* path, const wchar_t* storeName,
                                  UndoJournal* journal) {
  // A null or empty path is refused.
  if (!IsGiven(path)) return SETUP_E_INVALID_ARG;
  const LongPath filePath(path);
  // Any failure to read the attributes is reported as ERROR_FILE_NOT_FOUND.
  if (GetFileAttributesW(filePath.c_str()) == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;

  // Share mode 0: if another handle to the file is open, CreateFileW fails and its error is
  // returned.
  ScopedHandle file(CreateFileW(filePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastErrorCode();

  LARGE_INTEGER size{};
  // An empty file, or a size that cannot be read, gives SETUP_E_NO_DATA.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0) return SETUP_E_NO_DATA;
  // The whole file goes to the system in one DWORD-sized call.
  if (static_cast<uint64_t>(size.QuadPart) >= MAXDWORD) return SETUP_E_OUT_OF_MEMORY;
  const DWORD wanted = static_cast<DWORD>(size.QuadPart);

  std::vector<uint8_t> bytes;
  try {
    // The buffer holds one zero byte past the file's size; only total bytes go to the store.
    bytes.assign(static_cast<size_t>(wanted) + 1, 0);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }

  DWORD total = 0;
  // ReadFile may return fewer bytes than it was asked for, so reading repeats until wanted bytes
  // are in or a read returns none.
  while (total < wanted) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + total, wanted - total, &read, nullptr)) {
      return LastErrorCode();
    }
    if (read == 0) break;  // the file shrank under us; take what is there
    total += read;
  }
  // total can fall short of the size; if it is 0, AddCertificateToStore refuses with
  // SETUP_E_INVALID_ARG.
  return AddCertificateToStore(bytes.data(), total, storeName, journal);
}

size_t DeleteMatchingCertificates(HCERTSTORE store, uint32_t typeMask, uint32_t kindMask,
                                  const wchar_t* providerName, const wchar_t* containerName,
                                  const CertDeletionHook& beforeDeletion) {
  // Encodings of matching certificates whose deletion failed: the enumeration restarts
  // after every deletion and must not try them again and again.
  std::vector<std::vector<BYTE>> undeletable;
  size_t deleted = 0;
  PCCERT_CONTEXT cert = nullptr;
  // Each call frees the context it is passed, so only a context the loop keeps past an exit needs
  // freeing by hand.
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    bool passedOver = false;
    for (const std::vector<BYTE>& encoded : undeletable) {
      if (SameEncoding(cert, encoded)) {
        passedOver = true;
        break;
      }
    }
    if (passedOver || !IsSelected(cert, typeMask, kindMask, providerName, containerName)) continue;
    // A hook that refuses stops all further deletions; the context is freed here because the loop
    // ends without passing it back to the enumeration.
    if (beforeDeletion && !beforeDeletion(cert)) {
      CertFreeCertificateContext(cert);
      break;
    }

    // Deleting releases the enumerated context even when it fails; the copy carries the
    // enumeration on past a certificate that stays.
    PCCERT_CONTEXT kept = CertDuplicateCertificateContext(cert);
    // Certificates A (cannot be deleted) and B: A's bytes are remembered and the walk goes on from
    // its copy to B; once B is deleted, the walk restarts and skips A.
    if (CertDeleteCertificateFromStore(cert)) {
      ++deleted;
      CertFreeCertificateContext(kept);
      cert = nullptr;  // start again from the first
    } else {
      undeletable.emplace_back(kept->pbCertEncoded, kept->pbCertEncoded + kept->cbCertEncoded);
      cert = kept;
    }
  }
  // Only the count of deletions is returned; a refusal by the hook is not reported here.
  return deleted;
}

SetupResult DeleteCertificates(uint32_t typeMask, uint32_t kindMask, const wchar_t* providerName,
                               const wchar_t* containerName, const wchar_t* storeName,
                               CertStoreOpener opener, UndoJournal* journal) {
  // Without an opener the system provider is used; UnRegCert passes its opener_ here.
  ScopedCertStore store((opener != nullptr ? opener : OpenCertStoreByName)(storeName));
  if (!store) return LastErrorCode();
  // recorded changes only if the hook runs and the journal fails. Without a journal no hook is
  // set, and certificates that could not be deleted still leave the result SETUP_OK.
  SetupResult recorded = SETUP_OK;
  CertDeletionHook record;
  if (journal != nullptr) {
    record = [&](PCCERT_CONTEXT cert) {
      recorded = RecordCertificateDeletion(journal, storeName, cert);
      return recorded == SETUP_OK;
    };
  }
  DeleteMatchingCertificates(store.get(), typeMask, kindMask, providerName, containerName, record);
  return recorded;
}

// Case-sensitive substring tests: "RSA,SM2" sets both bits, while "rsa" or null gives 0, and with
// 0 IsSelected matches no certificate.
uint32_t CertTypeMaskOf(const wchar_t* certType) {
  if (certType == nullptr) return 0;
  uint32_t mask = 0;
  if (wcsstr(certType, L"RSA") != nullptr) mask |= kCertTypeMaskRsa;
  if (wcsstr(certType, L"SM2") != nullptr) mask |= kCertTypeMaskSm2;
  return mask;
}

// Substring tests in the same manner: "SIGNATURE" alone sets only kKeyKindMaskSignature.
uint32_t KeyKindMaskOf(const wchar_t* keySpec) {
  if (keySpec == nullptr) return 0;
  uint32_t mask = 0;
  if (wcsstr(keySpec, L"KEYEXCHANGE") != nullptr) mask |= kKeyKindMaskKeyExchange;
  if (wcsstr(keySpec, L"SIGNATURE") != nullptr) mask |= kKeyKindMaskSignature;
  return mask;
}

// ---- RegCertFile

SetupResult RegCertFileAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                        DualString* description) {
  // Pairs $[src] and $[store] with the source path and store name.
  return DescribeWith(descriptionRoot, description,
                      {{L"$[src]", &src_}, {L"$[store]", &storeName_}});
}

SetupResult RegCertFileAction::Execute(SetupContext* context) {
  // Load's failure is returned before any file or store is touched.
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // Without a context there is no journal, so nothing is recorded.
  return ImportCertificateFile(src_.Wide(), storeName_.Wide(), context ? context->undo : nullptr);
}

// ---- UnRegCert

SetupResult UnRegCertAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                      DualString* description) {
  // $[src] carries the certificate type, since UnRegCert has no source file.
  return DescribeWith(descriptionRoot, description,
                      {{L"$[store]", &storeName_}, {L"$[src]", &certType_}});
}

SetupResult UnRegCertAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // Empty names are passed as nullptr, which IsSelected treats as not given.
  return DeleteCertificates(CertTypeMaskOf(certType_.Wide()), KeyKindMaskOf(keySpec_.Wide()),
                            providerName_.IsEmpty() ? nullptr : providerName_.Wide(),
                            containerName_.IsEmpty() ? nullptr : containerName_.Wide(),
                            storeName_.Wide(), opener_, context ? context->undo : nullptr);
}

SetupAction* CreateRegCertFileAction(ScriptNode* element) {
  // nothrow: a failed allocation returns nullptr instead of throwing.
  return new (std::nothrow) RegCertFileAction(element);
}

SetupAction* CreateUnRegCertAction(ScriptNode* element) {
  return new (std::nothrow) UnRegCertAction(element);
}

}  // namespace zelvane
