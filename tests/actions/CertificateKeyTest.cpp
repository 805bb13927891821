// ClassifyCertificateKey against certificates made with OpenSSL, against certificates built
// here field by field, and against many mutated inputs placed right before an inaccessible
// page, so that any read past the end faults.
#include "actions/CertificateKey.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zelvane {
namespace {

using Bytes = std::vector<uint8_t>;

// A fixture that cannot be read records a failure and yields an empty vector.
// ClassifiesTheFixtureCertificates asserts against that empty vector, so an unread file is never
// classified as if it were a certificate.
Bytes ReadFixture(const wchar_t* name) {
  std::string text;
  const std::wstring path = testing::TestDataDir() + L"\\actions\\certs\\" + name;
  EXPECT_TRUE(testing::ReadBytes(path, &text)) << testing::ToUtf8(path);
  return Bytes(text.begin(), text.end());
}

// Input placed so that its last byte is the last readable byte before a PAGE_NOACCESS page.
class GuardedInput {
 public:
  // This is the largest input Classify accepts; the 70000-byte certificate built below fits in it.
  static constexpr size_t kCapacity = 256 * 1024;

  // Commits kCapacity bytes plus one page as read-write, then turns that last page to no access.
  // ready() stays false when either step fails, and the tests that depend on the guard assert on
  // it.
  GuardedInput() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kCapacity + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    guardOk_ = base_ != nullptr && VirtualProtect(base_ + kCapacity, page_, PAGE_NOACCESS, &old);
  }
  // Size 0 with MEM_RELEASE frees the whole reservation, guard page included.
  ~GuardedInput() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }

  bool ready() const { return guardOk_; }
  const uint8_t* guardPage() const { return base_ + kCapacity; }

  // Each call copies the input flush against the guard page, so reading even one byte past the end
  // faults instead of seeing leftover data. Inputs larger than kCapacity record a failure and
  // return Rsa.
  CertKeyType Classify(const Bytes& bytes) {
    if (bytes.size() > kCapacity) {
      ADD_FAILURE() << "input too large for the guarded buffer";
      return CertKeyType::Rsa;
    }
    // For a 10-byte input, start is base_ + kCapacity - 10, and the last byte sits at base_ +
    // kCapacity - 1, directly before the guard.
    uint8_t* start = base_ + kCapacity - bytes.size();
    // An empty input leaves start on the guard page itself, so the classifier gets an unreadable
    // pointer with length 0.
    if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
    return ClassifyCertificateKey(start, bytes.size());
  }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
  bool guardOk_ = false;
};

// One buffer is shared by all tests and built on first use. Each Classify overwrites only the
// tail, and the bytes before start keep whatever an earlier, longer input left there.
GuardedInput& Guarded() {
  static GuardedInput input;
  return input;
}

// Results are compared as names, so a failing EXPECT_STREQ prints RSA or SM2. The text after the
// switch covers values outside the two enumerators.
const char* KeyTypeName(CertKeyType type) {
  switch (type) {
    case CertKeyType::Rsa: return "RSA";
    case CertKeyType::Sm2: return "SM2";
  }
  return "neither RSA nor SM2";
}

// ---- A minimal DER writer for certificates built field by field.

Bytes Tlv(uint8_t tag, const Bytes& content) {
  // Writes a DER length: one byte below 0x80, otherwise 0x81, 0x82 or 0x83 followed by one to
  // three big-endian bytes. A 200-byte content gets 81 C8, and a 300-byte content gets 82 01 2C.
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n <= 0xFF) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else if (n <= 0xFFFF) {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x83, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }

Bytes Oid(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  size_t pos = 0;
  // The <= lets the arc after the last dot be read; pos then passes the end and the loop stops.
  // The text needs at least two arcs, since arcs[1] is read unchecked, and std::stoul throws on an
  // empty arc.
  while (pos <= dotted.size()) {
    size_t dot = dotted.find('.', pos);
    if (dot == std::string::npos) dot = dotted.size();
    arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(pos, dot - pos))));
    pos = dot + 1;
  }
  std::vector<uint32_t> values{arcs[0] * 40 + arcs[1]};
  values.insert(values.end(), arcs.begin() + 2, arcs.end());
  Bytes content;
  for (uint32_t value : values) {
    Bytes group{static_cast<uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7) {
      group.insert(group.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    }
    content.insert(content.end(), group.begin(), group.end());
  }
  return Tlv(0x06, content);
}

Bytes Filled(size_t n, uint8_t value) { return Bytes(n, value); }
// An INTEGER of n bytes of 0x35, whose clear high bit keeps it positive without a leading zero.
Bytes Integer(size_t n) { return Tlv(0x02, Filled(n, 0x35)); }
// The first content byte is the count of unused bits.
Bytes BitString(uint8_t unusedBits, const Bytes& bits) {
  return Tlv(0x03, Cat({Bytes{unusedBits}, bits}));
}
Bytes DistinguishedName(const char* cn) {
  const std::string text(cn);
  return Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0C, Bytes(text.begin(), text.end()))}))});
}
// A BIT STRING with no unused bits around a SEQUENCE of two INTEGERs, of rBytes and sBytes content
// bytes.
Bytes Sm2Signature(size_t rBytes, size_t sBytes) {
  return BitString(0, Seq({Integer(rBytes), Integer(sBytes)}));
}

const char* const kSm2WithSm3 = "1.2.156.10197.1.501";
const char* const kEcPublicKey = "1.2.840.10045.2.1";
const char* const kSm2Curve = "1.2.156.10197.1.301";

// A certificate as its parts; every test changes some and builds.
struct CertParts {
  // An explicit [0] tag around INTEGER 2, the v3 version.
  Bytes version = Tlv(0xA0, Tlv(0x02, {0x02}));
  Bytes serial = Integer(8);
  Bytes innerSignature = Seq({Oid(kSm2WithSm3)});
  Bytes issuer = DistinguishedName("Zelvane Issuer");
  // Two UTCTime elements of 13 filler characters each.
  Bytes validity = Seq({Tlv(0x17, Filled(13, '0')), Tlv(0x17, Filled(13, '9'))});
  Bytes subject = DistinguishedName("Zelvane Subject");
  // The key BIT STRING holds the unused-bits byte 0, the 0x04 marker and 64 bytes, 66 content
  // bytes in all. Its header is therefore 03 42 00 04, which PointOffset searches for.
  Bytes keyInfo = Seq({Seq({Oid(kEcPublicKey), Oid(kSm2Curve)}),
                       BitString(0, Cat({Bytes{0x04}, Filled(64, 0xC3)}))});
  // One extension: a [3] tag around a SEQUENCE of extensions, whose value is an OCTET STRING
  // wrapping a 20-byte OCTET STRING.
  Bytes extensions = Tlv(0xA3, Seq({Seq({Oid("2.5.29.14"), Tlv(0x04, Tlv(0x04, Filled(20, 7)))})}));
  Bytes signatureAlgorithm = Seq({Oid(kSm2WithSm3)});
  Bytes signatureValue = Sm2Signature(32, 33);
  // Empty by default, so Build yields exactly tbsCertificate, signature algorithm and signature
  // value.
  Bytes trailer;  // anything after the three parts of the certificate

  Bytes Tbs() const {
    return Seq({version, serial, innerSignature, issuer, validity, subject, keyInfo, extensions});
  }
  // The trailer goes inside the outer SEQUENCE, so it becomes a fourth element rather than bytes
  // after the certificate.
  Bytes Build() const { return Seq({Tbs(), signatureAlgorithm, signatureValue, trailer}); }
};

// The caller passes the whole BIT STRING content, unused-bits byte included. The second OID is
// always kSm2Curve.
Bytes KeyInfo(const char* algorithm, const Bytes& key) {
  return Seq({Seq({Oid(algorithm), Oid(kSm2Curve)}), Tlv(0x03, key)});
}

// ---- Tests

TEST(CertificateKeyTest, GuardPageReallyFaults) {
  // The other tests can detect a read past the end only if the guard byte really faults and the
  // byte before it does not.
  ASSERT_TRUE(Guarded().ready());
  EXPECT_TRUE(IsBadReadPtr(Guarded().guardPage(), 1));
  EXPECT_FALSE(IsBadReadPtr(Guarded().guardPage() - 1, 1));
}

TEST(CertificateKeyTest, ClassifiesTheFixtureCertificates) {
  const struct {
    const wchar_t* file;
    CertKeyType expected;
  } cases[] = {
      {L"rsa.cer", CertKeyType::Rsa},
      {L"rsa2.cer", CertKeyType::Rsa},
      {L"sm2.cer", CertKeyType::Sm2},
      {L"sm2b.cer", CertKeyType::Sm2},
      {L"sm2_v1.cer", CertKeyType::Rsa},             // no version element
      {L"sm2_ecdsa_signed.cer", CertKeyType::Rsa},   // ecdsa-with-SHA256 is not recognised
      {L"sm2_damaged.cer", CertKeyType::Rsa},        // outer length one byte too long
      {L"sm2_truncated.cer", CertKeyType::Rsa},      // last ten bytes missing
      {L"sm2.pem", CertKeyType::Rsa},                // Base64 text, not DER
  };
  for (const auto& c : cases) {
    const Bytes bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << testing::ToUtf8(c.file);
    EXPECT_STREQ(KeyTypeName(c.expected), KeyTypeName(Guarded().Classify(bytes))) << testing::ToUtf8(c.file);
  }
}

TEST(CertificateKeyTest, NullAndEmptyInputAreRsa) {
  const uint8_t byte = 0x30;
  EXPECT_EQ(CertKeyType::Rsa, ClassifyCertificateKey(nullptr, 0));
  // A null pointer with a length of 100 must give Rsa without being read.
  EXPECT_EQ(CertKeyType::Rsa, ClassifyCertificateKey(nullptr, 100));
  EXPECT_EQ(CertKeyType::Rsa, ClassifyCertificateKey(&byte, 0));
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify({0x30}));
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify({0x30, 0x00}));
  // 30 82 announces two length bytes that are not there, and 30 82 FF FF announces 65535 content
  // bytes in a four-byte input.
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify({0x30, 0x82}));
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify({0x30, 0x82, 0xFF, 0xFF}));
}

// Each case starts from the default, well-formed SM2 certificate and changes one thing.
TEST(CertificateKeyTest, BuiltCertificateFieldByField) {
  const struct {
    const char* name;
    std::function<void(CertParts&)> change;
    CertKeyType expected;
  } cases[] = {
      {"well-formed SM2 certificate", [](CertParts&) {}, CertKeyType::Sm2},
      {"no extensions", [](CertParts& p) { p.extensions.clear(); }, CertKeyType::Sm2},
      {"version element missing", [](CertParts& p) { p.version.clear(); }, CertKeyType::Rsa},
      {"version element primitive", [](CertParts& p) { p.version = Tlv(0x80, {0x02}); },
       CertKeyType::Rsa},
      {"version element of another content", [](CertParts& p) { p.version = Tlv(0xA0, {}); },
       CertKeyType::Sm2},
      {"serial number not an INTEGER", [](CertParts& p) { p.serial = Tlv(0x04, Filled(8, 1)); },
       CertKeyType::Rsa},
      {"subject missing", [](CertParts& p) { p.subject.clear(); }, CertKeyType::Rsa},
      {"validity not a SEQUENCE", [](CertParts& p) { p.validity = Tlv(0x31, {}); },
       CertKeyType::Rsa},
      {"signature algorithm ecdsa-with-SHA256",
       [](CertParts& p) { p.signatureAlgorithm = Seq({Oid("1.2.840.10045.4.3.2")}); },
       CertKeyType::Rsa},
      {"signature algorithm empty", [](CertParts& p) { p.signatureAlgorithm = Seq({}); },
       CertKeyType::Rsa},
      {"signature algorithm starts with NULL",
       [](CertParts& p) { p.signatureAlgorithm = Seq({Tlv(0x05, {}), Oid(kSm2WithSm3)}); },
       CertKeyType::Rsa},
      {"signature algorithm with parameters",
       [](CertParts& p) { p.signatureAlgorithm = Seq({Oid(kSm2WithSm3), Tlv(0x05, {})}); },
       CertKeyType::Sm2},
      {"signature algorithm OID padded with 0x80",
       [](CertParts& p) {
         // Oid(kSm2WithSm3) ends in 01 83 75. Here the last arc is written 80 83 75, with a
         // leading group that carries no value, which DER does not allow.
         p.signatureAlgorithm = Seq({Tlv(0x06, {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x80, 0x83,
                                                0x75})});
       },
       CertKeyType::Rsa},
      {"signature value an OCTET STRING",
       [](CertParts& p) { p.signatureValue[0] = 0x04; }, CertKeyType::Rsa},
      {"SM2 signature as raw r and s",
       [](CertParts& p) { p.signatureValue = BitString(0, Filled(64, 0x11)); }, CertKeyType::Rsa},
      {"SM2 signature with a 34-byte INTEGER",
       [](CertParts& p) { p.signatureValue = Sm2Signature(34, 32); }, CertKeyType::Rsa},
      {"SM2 signature with 33-byte INTEGERs",
       [](CertParts& p) { p.signatureValue = Sm2Signature(33, 33); }, CertKeyType::Sm2},
      {"SM2 signature with one INTEGER",
       [](CertParts& p) { p.signatureValue = BitString(0, Seq({Integer(32), Filled(40, 0)})); },
       CertKeyType::Rsa},
      {"SM2 signature with a third element",
       [](CertParts& p) {
         // An extra element after r and s is still expected to be SM2, while a byte after the
         // SEQUENCE, in the next case, is not.
         p.signatureValue = BitString(0, Seq({Integer(32), Integer(32), Tlv(0x05, {})}));
       },
       CertKeyType::Sm2},
      {"SM2 signature followed by a stray byte",
       [](CertParts& p) {
         p.signatureValue = BitString(0, Cat({Seq({Integer(32), Integer(32)}), Bytes{0}}));
       },
       CertKeyType::Rsa},
      {"RSA signature of 64 content bytes",
       [](CertParts& p) {
         p.signatureAlgorithm = Seq({Oid("1.2.840.113549.1.1.11"), Tlv(0x05, {})});
         // BitString adds the unused-bits byte, so 63 filler bytes give the 64 content bytes of
         // the case name. At 64 the expected answer is SM2; at 63, in the next case, it is RSA.
         p.signatureValue = BitString(0, Filled(63, 0x5A));
       },
       CertKeyType::Sm2},
      {"RSA signature of 63 content bytes",
       [](CertParts& p) {
         p.signatureAlgorithm = Seq({Oid("1.2.840.113549.1.1.11"), Tlv(0x05, {})});
         p.signatureValue = BitString(0, Filled(62, 0x5A));
       },
       CertKeyType::Rsa},
      {"key algorithm sm2 itself",
       [](CertParts& p) { p.keyInfo = KeyInfo(kSm2Curve, Cat({Bytes{0, 4}, Filled(64, 1)})); },
       CertKeyType::Sm2},
      {"key on the P-256 curve (the curve is not looked at)",
       [](CertParts& p) {
         // Only the curve OID differs from the default key, and the expected answer stays SM2.
         p.keyInfo = Seq({Seq({Oid(kEcPublicKey), Oid("1.2.840.10045.3.1.7")}),
                          BitString(0, Cat({Bytes{0x04}, Filled(64, 2)}))});
       },
       CertKeyType::Sm2},
      {"key algorithm rsaEncryption",
       [](CertParts& p) {
         p.keyInfo = KeyInfo("1.2.840.113549.1.1.1", Cat({Bytes{0, 4}, Filled(64, 1)}));
       },
       CertKeyType::Rsa},
      {"RSA-shaped key",
       [](CertParts& p) {
         // A 129-byte and a 3-byte INTEGER inside the BIT STRING, with NULL parameters after the
         // algorithm.
         p.keyInfo = Seq({Seq({Oid("1.2.840.113549.1.1.1"), Tlv(0x05, {})}),
                          BitString(0, Seq({Integer(129), Integer(3)}))});
       },
       CertKeyType::Rsa},
      {"key of 65 content bytes",
       [](CertParts& p) { p.keyInfo = KeyInfo(kEcPublicKey, Cat({Bytes{0, 4}, Filled(63, 1)})); },
       CertKeyType::Rsa},
      {"key of 67 content bytes",
       [](CertParts& p) { p.keyInfo = KeyInfo(kEcPublicKey, Cat({Bytes{0, 4}, Filled(65, 1)})); },
       CertKeyType::Rsa},
      {"key with unused bits",
       [](CertParts& p) { p.keyInfo = KeyInfo(kEcPublicKey, Cat({Bytes{1, 4}, Filled(64, 1)})); },
       CertKeyType::Rsa},
      {"compressed point padded to 66 bytes",
       [](CertParts& p) { p.keyInfo = KeyInfo(kEcPublicKey, Cat({Bytes{0, 2}, Filled(64, 1)})); },
       CertKeyType::Rsa},
      {"key info with a third element",
       [](CertParts& p) {
         // The algorithm and the key match the default certificate. Only the trailing NULL
         // differs, and it makes the answer RSA.
         p.keyInfo = Seq({Seq({Oid(kEcPublicKey), Oid(kSm2Curve)}),
                          BitString(0, Cat({Bytes{0x04}, Filled(64, 1)})), Tlv(0x05, {})});
       },
       CertKeyType::Rsa},
      {"key info without the key",
       [](CertParts& p) { p.keyInfo = Seq({Seq({Oid(kEcPublicKey), Oid(kSm2Curve)})}); },
       CertKeyType::Rsa},
      {"a fourth part after the signature",
       [](CertParts& p) { p.trailer = Tlv(0x05, {}); }, CertKeyType::Rsa},
      {"certificate longer than 65535 bytes",
       [](CertParts& p) { p.extensions = Tlv(0xA3, Tlv(0x04, Filled(70000, 9))); },
       CertKeyType::Rsa},
      {"certificate of 60000 bytes",
       [](CertParts& p) { p.extensions = Tlv(0xA3, Tlv(0x04, Filled(60000, 9))); },
       CertKeyType::Sm2},
  };
  // The parts are built afresh for each case, so no change carries over into the next one.
  for (const auto& c : cases) {
    CertParts parts;
    c.change(parts);
    EXPECT_STREQ(KeyTypeName(c.expected), KeyTypeName(Guarded().Classify(parts.Build()))) << c.name;
  }
}

TEST(CertificateKeyTest, EveryRecognisedSignatureAlgorithmPassesAndOthersDoNot) {
  const struct {
    const char* oid;
    bool sm2Group;
  } recognised[] = {
      {"1.2.840.113549.1.1.1", false},  {"1.2.840.113549.1.1.4", false},
      {"1.2.840.113549.1.1.5", false},  {"1.2.840.113549.1.1.11", false},
      {"1.2.840.113549.1.1.12", false}, {"1.2.840.113549.1.1.13", false},
      {"1.3.14.3.2.29", false},         {"1.2.840.113549.2.5", false},
      {"1.2.156.10197.1.504", false},   {"1.2.840.10045.2.1", true},
      {"1.2.156.10197.1.301", true},    {"1.2.156.10197.1.501", true},
      {"1.3.14.3.2.26", false},         {"1.2.156.10197.1.401", false},
      {"2.16.840.1.101.3.4.2.1", false}, {"2.16.840.1.101.3.4.2.2", false},
      {"2.16.840.1.101.3.4.2.3", false}, {"1.3.6.1.4.1.4929.1.7", false},
      {"1.2.156.10197.1.301.3", false},
  };
  for (const auto& r : recognised) {
    CertParts parts;
    // Only the signature algorithm changes; the key stays the default SM2 one.
    parts.signatureAlgorithm = Seq({Oid(r.oid)});
    // A signature that is not an SM2 SEQUENCE separates the SM2 group from the others.
    parts.signatureValue = BitString(0, Filled(70, 0x5A));
    // The expected answers are crossed. With a raw signature of 71 content bytes, an algorithm
    // outside the SM2 group gives SM2 and one inside it gives RSA.
    EXPECT_STREQ(KeyTypeName(r.sm2Group ? CertKeyType::Rsa : CertKeyType::Sm2),
                 KeyTypeName(Guarded().Classify(parts.Build())))
        << r.oid << " with a raw signature";
    // With a proper two-INTEGER SM2 signature, every recognised algorithm gives SM2.
    parts.signatureValue = Sm2Signature(32, 32);
    EXPECT_STREQ("SM2", KeyTypeName(Guarded().Classify(parts.Build()))) << r.oid;
  }
  // None of these is in the recognised table, and with the default SM2 signature each gives RSA.
  for (const char* other : {"1.2.840.113549.1.1", "1.2.840.113549.1.1.111", "1.2.156.10197.1.502",
                            "1.2.840.10045.4.3.2", "2.16.840.1.101.3.4.2.4", "1.3.14.3.2"}) {
    CertParts parts;
    parts.signatureAlgorithm = Seq({Oid(other)});
    EXPECT_STREQ("RSA", KeyTypeName(Guarded().Classify(parts.Build()))) << other;
  }
  // Only the SM2 group qualifies as the key's algorithm.
  for (const auto& r : recognised) {
    CertParts parts;
    // The default 66-byte key content under each OID, with the second OID kept as kSm2Curve.
    parts.keyInfo = KeyInfo(r.oid, Cat({Bytes{0, 4}, Filled(64, 1)}));
    EXPECT_STREQ(KeyTypeName(r.sm2Group ? CertKeyType::Sm2 : CertKeyType::Rsa),
                 KeyTypeName(Guarded().Classify(parts.Build())))
        << r.oid << " as key algorithm";
  }
}

TEST(CertificateKeyTest, LengthEncodingsOutsideDerAreRejected) {
  const Bytes good = CertParts().Build();  // outer header 30 82 hh ll
  ASSERT_EQ(0x82, good[1]);
  ASSERT_EQ(CertKeyType::Sm2, Guarded().Classify(good));
  // The content after the four-byte header 30 82 hh ll.
  const Bytes content(good.begin() + 4, good.end());

  // The same length written in three bytes with a leading zero, which is not the minimal DER form.
  Bytes threeLengthBytes = {0x30, 0x83, 0x00, good[2], good[3]};
  threeLengthBytes.insert(threeLengthBytes.end(), content.begin(), content.end());
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(threeLengthBytes));

  // An indefinite length, closed by the end-of-contents bytes 00 00.
  Bytes indefinite = {0x30, 0x80};
  indefinite.insert(indefinite.end(), content.begin(), content.end());
  indefinite.insert(indefinite.end(), {0x00, 0x00});
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(indefinite));

  // A short length written in the long form.
  CertParts parts;
  // The length 8 written as 81 08 instead of the single byte 08.
  parts.serial = {0x02, 0x81, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(parts.Build()));

  // Lengths in an unusable form at each level: the certificate, tbsCertificate, version.
  const size_t tbsHeader = good[5] < 0x80 ? 2 : good[5] == 0x81 ? 3 : 4;
  for (size_t at : {size_t{1}, size_t{5}, 4 + tbsHeader + 1}) {
    Bytes bad = good;
    // 0x84 announces four length bytes.
    bad[at] = 0x84;
    EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(bad)) << "length byte at " << at;
  }
}

TEST(CertificateKeyTest, EveryProperPrefixAndEveryExtensionIsRsa) {
  // Both a fixture file and a certificate built here.
  for (const Bytes& whole : {ReadFixture(L"sm2.cer"), CertParts().Build()}) {
    ASSERT_EQ(CertKeyType::Sm2, Guarded().Classify(whole));
    // Every shorter input, down to zero bytes, must be RSA. The ASSERT stops at the first prefix
    // that is not.
    for (size_t n = 0; n < whole.size(); ++n) {
      const Bytes prefix(whole.begin(), whole.begin() + n);
      ASSERT_EQ(CertKeyType::Rsa, Guarded().Classify(prefix)) << "prefix of " << n << " bytes";
    }
    // A single appended byte of each of these values must also give RSA.
    for (uint8_t extra : {0x00, 0x30, 0xFF}) {
      Bytes longer = whole;
      longer.push_back(extra);
      EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(longer));
    }
  }
}

// Finds the SM2 point's header (BIT STRING of 66 bytes, no unused bits, uncompressed).
size_t PointOffset(const Bytes& der) {
  // The header is the BIT STRING tag, length 66, no unused bits and the uncompressed-point marker
  // 04. A return of 0 stands for not found, and the caller asserts it is non-zero.
  const uint8_t header[] = {0x03, 0x42, 0x00, 0x04};
  for (size_t i = 0; i + sizeof(header) <= der.size(); ++i) {
    if (std::memcmp(&der[i], header, sizeof(header)) == 0) return i;
  }
  return 0;
}

TEST(CertificateKeyTest, BytesTheClassificationDoesNotReadDoNotMatter) {
  // A fixed seed makes every run change the same bytes.
  std::mt19937 random(4242);
  for (const Bytes& original : {ReadFixture(L"sm2.cer"), ReadFixture(L"sm2b.cer")}) {
    const size_t point = PointOffset(original);
    ASSERT_NE(0u, point);
    for (int i = 0; i < 200; ++i) {
      Bytes changed = original;
      // One of the 64 coordinate bytes after the four header bytes, from point + 4 up to point +
      // 67.
      const size_t coordinate = point + 4 + random() % 64;
      changed[coordinate] = static_cast<uint8_t>(random());
      ASSERT_EQ(CertKeyType::Sm2, Guarded().Classify(changed)) << "coordinate byte " << coordinate;
    }
    Bytes uncompressedLost = original;
    // point + 3 is the 04 marker. Writing 03 there marks the point as compressed, and the answer
    // must become RSA.
    uncompressedLost[point + 3] = 0x03;
    EXPECT_EQ(CertKeyType::Rsa, Guarded().Classify(uncompressedLost));
  }
}

// Deterministic fuzzing: mutated certificates and random element trees. Any answer must be
// RSA or SM2, the same every time, and come without reading past the input.
TEST(CertificateKeyTest, FuzzedInputsNeverReadOutsideTheBytes) {
  ASSERT_TRUE(Guarded().ready());
  std::vector<Bytes> seeds = {ReadFixture(L"sm2.cer"), ReadFixture(L"rsa.cer"),
                              ReadFixture(L"sm2_v1.cer"), ReadFixture(L"sm2_ecdsa_signed.cer"),
                              CertParts().Build()};
  // With a fixed seed, the iteration number in a failure message is enough to reproduce the
  // failing input.
  std::mt19937 random(20240611);
  // Returning 0 for n == 0 avoids a modulo by zero.
  auto pick = [&random](size_t n) { return n == 0 ? 0 : static_cast<size_t>(random() % n); };
  const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x30, 0x7F, 0x80,
                                 0x81, 0x82, 0x83, 0x84, 0xA0, 0xFF};
  int sm2Answers = 0;
  int rsaAnswers = 0;

  for (int iteration = 0; iteration < 20000; ++iteration) {
    Bytes input = seeds[pick(seeds.size())];
    // Each input gets one to four mutations.
    const int mutations = 1 + static_cast<int>(pick(4));
    // Mutations stop once the input is empty, since most of them index into it.
    for (int m = 0; m < mutations && !input.empty(); ++m) {
      switch (pick(7)) {
        case 0:  // flip a bit
          input[pick(input.size())] ^= static_cast<uint8_t>(1u << pick(8));
          break;
        case 1:  // a value that means something to a DER reader
          input[pick(input.size())] = interesting[pick(sizeof(interesting))];
          break;
        case 2:  // cut short
          // pick returns less than the size, so the input always gets shorter.
          input.resize(pick(input.size()));
          break;
        case 3: {  // insert garbage
          const size_t at = pick(input.size() + 1);
          Bytes garbage(1 + pick(8));
          for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
          input.insert(input.begin() + at, garbage.begin(), garbage.end());
          break;
        }
        case 4: {  // remove a slice
          const size_t at = pick(input.size());
          // The slice length is capped at the bytes left after at.
          const size_t n = std::min(input.size() - at, 1 + pick(16));
          input.erase(input.begin() + at, input.begin() + at + n);
          break;
        }
        case 5: {  // duplicate a slice
          const size_t at = pick(input.size());
          const size_t n = std::min(input.size() - at, 1 + pick(64));
          Bytes slice(input.begin() + at, input.begin() + at + n);
          input.insert(input.begin() + pick(input.size() + 1), slice.begin(), slice.end());
          break;
        }
        default:  // claim a huge length somewhere
          // at runs from 1 to size - 3, so all three written bytes stay inside the input. 82 FF xx
          // announces between 65280 and 65535 bytes.
          if (input.size() > 4) {
            const size_t at = 1 + pick(input.size() - 3);
            input[at] = 0x82;
            input[at + 1] = 0xFF;
            input[at + 2] = static_cast<uint8_t>(random());
          }
          break;
      }
    }
    // The same input is classified twice to check that the answer repeats. The range check catches
    // any value outside the two enumerators.
    const CertKeyType first = Guarded().Classify(input);
    ASSERT_TRUE(first == CertKeyType::Rsa || first == CertKeyType::Sm2) << "iteration " << iteration;
    ASSERT_EQ(first, Guarded().Classify(input)) << "iteration " << iteration;
    (first == CertKeyType::Sm2 ? sm2Answers : rsaAnswers)++;
  }
  // The mutations must have reached both answers, or they tested nothing of interest.
  EXPECT_GT(sm2Answers, 100);
  EXPECT_GT(rsaAnswers, 100);

  // Nested garbage: random trees of constructed elements with random (often wrong) lengths.
  std::function<Bytes(int)> tree = [&](int depth) -> Bytes {
    // Tags with bit 0x20 set (30, 31, A0, A3) are constructed and get zero to three child trees
    // while depth is below 6. All other tags get up to 79 random content bytes, and the depth
    // limit bounds the tree's size.
    const uint8_t tags[] = {0x30, 0x31, 0xA0, 0xA3, 0x02, 0x03, 0x06, 0x04};
    const uint8_t tag = tags[pick(sizeof(tags))];
    Bytes content;
    if ((tag & 0x20) != 0 && depth < 6) {
      const size_t children = pick(4);
      for (size_t i = 0; i < children; ++i) {
        const Bytes child = tree(depth + 1);
        content.insert(content.end(), child.begin(), child.end());
      }
    } else {
      content.resize(pick(80));
      for (uint8_t& b : content) b = static_cast<uint8_t>(random());
    }
    Bytes element = Tlv(tag, content);
    // One element in five has its first length byte replaced by a value from interesting, so its
    // length is wrong or opens a long form.
    if (pick(5) == 0 && element.size() > 1) element[1] = interesting[pick(sizeof(interesting))];
    return element;
  };
  for (int i = 0; i < 5000; ++i) {
    const Bytes input = tree(0);
    // Random trees seldom look like certificates, so only the range and the repeatability of the
    // answer are checked.
    const CertKeyType answer = Guarded().Classify(input);
    ASSERT_TRUE(answer == CertKeyType::Rsa || answer == CertKeyType::Sm2);
    ASSERT_EQ(answer, Guarded().Classify(input));
  }
}

}  // namespace
}  // namespace zelvane
