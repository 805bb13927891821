// Classification of a certificate's key as RSA or SM2, read from the certificate's DER bytes
// alone (CertificateKey.h).
#include "actions/CertificateKey.h"

#include <string>

namespace zelvane {
namespace {

constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagBitString = 0x03;
constexpr uint8_t kTagOid = 0x06;
constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagExplicitVersion = 0xA0;  // [0], constructed

// A signature shorter than this cannot come from any algorithm the provider uses.
constexpr size_t kMinSignatureBytes = 64;
// Leading bit-count octet, 0x04 (uncompressed point), then two 32-byte coordinates.
constexpr size_t kSm2PublicKeyBytes = 66;
// An SM2 signature's r and s: 32 bytes, plus a zero byte when the top bit is set.
constexpr size_t kMaxSm2IntegerBytes = 33;
// Longer identifiers are not in the table anyway; the cap keeps the text short.
constexpr size_t kMaxOidBytes = 32;

enum class OidGroup { Rsa, Sm2, None };

struct KnownOid {
  const char* text;
  OidGroup group;
};

constexpr KnownOid kKnownOids[] = {
    {"1.2.840.113549.1.1.1", OidGroup::Rsa},
    {"1.2.840.113549.1.1.4", OidGroup::Rsa},
    {"1.2.840.113549.1.1.5", OidGroup::Rsa},
    {"1.2.840.113549.1.1.11", OidGroup::Rsa},
    {"1.2.840.113549.1.1.12", OidGroup::Rsa},
    {"1.2.840.113549.1.1.13", OidGroup::Rsa},
    {"1.3.14.3.2.29", OidGroup::Rsa},
    {"1.2.840.113549.2.5", OidGroup::Rsa},
    {"1.2.156.10197.1.504", OidGroup::Rsa},
    {"1.2.840.10045.2.1", OidGroup::Sm2},
    {"1.2.156.10197.1.301", OidGroup::Sm2},
    {"1.2.156.10197.1.501", OidGroup::Sm2},
    {"1.3.14.3.2.26", OidGroup::None},
    {"1.2.156.10197.1.401", OidGroup::None},
    {"2.16.840.1.101.3.4.2.1", OidGroup::None},
    {"2.16.840.1.101.3.4.2.2", OidGroup::None},
    {"2.16.840.1.101.3.4.2.3", OidGroup::None},
    {"1.3.6.1.4.1.4929.1.7", OidGroup::None},
    {"1.2.156.10197.1.301.3", OidGroup::None},
};

// One decoded element: its tag and a view of its content inside the caller's bytes.
struct Element {
  uint8_t tag = 0;
  const uint8_t* content = nullptr;
  size_t length = 0;
};

// Reads consecutive DER elements from a span, never past its end.
class DerReader {
 public:
  DerReader(const uint8_t* data, size_t length) : data_(data), left_(length) {}
  explicit DerReader(const Element& parent) : data_(parent.content), left_(parent.length) {}

  bool AtEnd() const { return left_ == 0; }

  // The next element; false when the bytes left do not hold one whole element.
  bool Next(Element* out) {
    if (left_ < 2) return false;
    const uint8_t tag = data_[0];
    if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags never occur in certificates
    const uint8_t first = data_[1];
    size_t header = 2;
    size_t length = 0;
    if (first < 0x80) {
      length = first;
    } else if (first == 0x81) {
      if (left_ < 3) return false;
      length = data_[2];
      if (length < 0x80) return false;  // DER uses the shortest form
      header = 3;
    } else if (first == 0x82) {
      if (left_ < 4) return false;
      length = (static_cast<size_t>(data_[2]) << 8) | data_[3];
      if (length < 0x100) return false;
      header = 4;
    } else {
      return false;  // indefinite form, or more than two length bytes
    }
    if (length > left_ - header) return false;
    out->tag = tag;
    out->content = data_ + header;
    out->length = length;
    data_ += header + length;
    left_ -= header + length;
    return true;
  }

  bool Next(uint8_t tag, Element* out) { return Next(out) && out->tag == tag; }

 private:
  const uint8_t* data_;
  size_t left_;
};

// The dotted text of an OBJECT IDENTIFIER's content; false when it is not well-formed.
bool OidText(const Element& oid, std::string* text) {
  if (oid.length == 0 || oid.length > kMaxOidBytes) return false;
  text->clear();
  uint32_t value = 0;
  bool first = true;
  bool startOfArc = true;
  for (size_t i = 0; i < oid.length; ++i) {
    const uint8_t byte = oid.content[i];
    if (startOfArc && byte == 0x80) return false;  // padded sub-identifier
    if (value > (UINT32_MAX >> 7)) return false;
    value = (value << 7) | (byte & 0x7F);
    startOfArc = (byte & 0x80) == 0;
    if (!startOfArc) continue;
    if (first) {
      const uint32_t top = value < 40 ? 0 : (value < 80 ? 1 : 2);
      *text = std::to_string(top) + "." + std::to_string(value - top * 40);
      first = false;
    } else {
      *text += "." + std::to_string(value);
    }
    value = 0;
  }
  return startOfArc;  // the last byte closes its arc
}

// The recognised identifier that an AlgorithmIdentifier starts with, or null.
const KnownOid* LeadingKnownOid(const Element& algorithm) {
  DerReader reader(algorithm);
  Element oid;
  std::string text;
  if (!reader.Next(kTagOid, &oid) || !OidText(oid, &text)) return nullptr;
  for (const KnownOid& known : kKnownOids) {
    if (text == known.text) return &known;
  }
  return nullptr;
}

// SEQUENCE { r INTEGER, s INTEGER, ... } spanning the bytes, r and s of SM2 size.
bool IsSm2SignatureShape(const uint8_t* bytes, size_t length) {
  DerReader whole(bytes, length);
  Element signature;
  if (!whole.Next(kTagSequence, &signature) || !whole.AtEnd()) return false;
  DerReader parts(signature);
  for (int i = 0; i < 2; ++i) {
    Element integer;
    if (!parts.Next(kTagInteger, &integer)) return false;
    if (integer.length == 0 || integer.length > kMaxSm2IntegerBytes) return false;
  }
  return true;
}

// tbsCertificate with the version element, the fields before the key in order, and a
// subjectPublicKeyInfo of an SM2-group algorithm with a 64-byte uncompressed point.
bool HasSm2PublicKey(const Element& tbs) {
  DerReader fields(tbs);
  Element field;
  if (!fields.Next(kTagExplicitVersion, &field)) return false;
  if (!fields.Next(kTagInteger, &field)) return false;  // serialNumber
  for (int i = 0; i < 4; ++i) {                          // signature, issuer, validity, subject
    if (!fields.Next(kTagSequence, &field)) return false;
  }
  Element keyInfo;
  if (!fields.Next(kTagSequence, &keyInfo)) return false;

  DerReader keyParts(keyInfo);
  Element algorithm;
  Element publicKey;
  if (!keyParts.Next(kTagSequence, &algorithm)) return false;
  if (!keyParts.Next(kTagBitString, &publicKey) || !keyParts.AtEnd()) return false;
  const KnownOid* keyOid = LeadingKnownOid(algorithm);
  if (keyOid == nullptr || keyOid->group != OidGroup::Sm2) return false;
  return publicKey.length == kSm2PublicKeyBytes && publicKey.content[0] == 0x00 &&
         publicKey.content[1] == 0x04;
}

}  // namespace

CertKeyType ClassifyCertificateKey(const uint8_t* der, size_t length) {
  if (der == nullptr || length == 0) return CertKeyType::Rsa;

  DerReader whole(der, length);
  Element certificate;
  if (!whole.Next(kTagSequence, &certificate) || !whole.AtEnd()) return CertKeyType::Rsa;

  DerReader parts(certificate);
  Element tbs;
  Element signatureAlgorithm;
  Element signatureValue;
  if (!parts.Next(kTagSequence, &tbs) || !parts.Next(kTagSequence, &signatureAlgorithm) ||
      !parts.Next(kTagBitString, &signatureValue) || !parts.AtEnd()) {
    return CertKeyType::Rsa;
  }

  const KnownOid* signatureOid = LeadingKnownOid(signatureAlgorithm);
  if (signatureOid == nullptr) return CertKeyType::Rsa;
  if (signatureValue.length < kMinSignatureBytes) return CertKeyType::Rsa;
  if (signatureOid->group == OidGroup::Sm2 &&
      !IsSm2SignatureShape(signatureValue.content + 1, signatureValue.length - 1)) {
    return CertKeyType::Rsa;
  }

  return HasSm2PublicKey(tbs) ? CertKeyType::Sm2 : CertKeyType::Rsa;
}

}  // namespace zelvane
