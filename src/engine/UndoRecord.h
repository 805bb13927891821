// UndoRecord: one entry of a run's undo journal and its bytes on disk. An entry says what an
// action is about to change and what was there before, so that the change can be taken back
// after a failure, a cancel, or a run that never ended. The layout lets the journal be read
// from either end with a fixed amount of memory, and a torn last entry (the process ended in
// the middle of writing it) be told from a whole one:
//
//   u32 size | u8 kind | u8 0 | u16 0 | u32 flags | u32 number |
//   u32 n1 | n1 UTF-16LE units | u32 n2 | n2 units | u32 nd | nd bytes |
//   u32 check (DataChecksum of everything from kind to the data) | u32 size
//
// Byte-level only: no system calls, so that it builds anywhere and can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvane {

// What an entry describes. The numbers are stored: never reuse one.
enum class UndoKind : uint8_t {
  kRunStarted = 1,       // first entry: text1 product code, text2 run identifier
  kFileCreated = 2,      // text1 a file the run writes where none was: removed
  kFileKept = 3,         // text1 a file about to change or go, text2 its kept copy,
                         // number its attributes: the copy goes back
  kFolderCreated = 4,    // text1 a folder the run makes: removed when empty again
  kFolderDeleted = 5,    // text1 a folder about to go: made again
  kComRegistered = 6,    // text1 a server registered (flags kUndo64Bit): unregistered
  kComUnregistered = 7,  // text1 a server unregistered: registered again
  kRegistryValue = 8,    // number the root, text1 key, text2 value name, flags view and
                         // kUndoExisted, data u32 type then the old data: put back or deleted
  kRegistryKeyCreated = 9,   // number root, text1 key: deleted when empty again
  kRegistryKeyDeleted = 10,  // number root, text1 key: made again (its values follow)
  kCertificateAdded = 11,    // text1 store, data the certificate's SHA-1: removed
  kCertificateRemoved = 12,  // text1 store, data the serialized certificate: added again
  kTrustedSite = 13,         // text1 pattern, flags kUndoExisted when it was mapped before
  kTask = 14,                // text1 task name, flags kUndoExisted, data what was read of the
                             // old task (SystemStoreUndo.cpp): deleted, or made again
  kNotUndoable = 15,         // text1 what an action did that cannot be taken back
  kMovedAside = 16,          // text1 a file or folder about to be deleted, text2 where it is
                             // moved instead: moved back (nothing to do when it never went)
  kTreeCreated = 17,         // text1 a folder the run makes and fills: removed with all in it
  kLast = kTreeCreated,
};

// Flags of an entry.
constexpr uint32_t kUndo64Bit = 0x1;    // the 64-bit registry view, or a 64-bit server
constexpr uint32_t kUndoExisted = 0x2;  // the thing was there before the change

struct UndoRecord {
  UndoKind kind = UndoKind::kNotUndoable;
  uint32_t flags = 0;
  uint32_t number = 0;
  std::wstring text1;
  std::wstring text2;
  std::string data;
};

// The smallest entry on disk (both texts and the data empty).
constexpr size_t kUndoRecordMinSize = 36;
// Entries larger than this are refused as damaged (a serialized certificate or a task's
// definition fits many times over).
constexpr size_t kUndoRecordMaxSize = 16u << 20;

// The fields an entry is made of, as its data may nest them too (a task's definition):
// numbers little-endian, texts as their count of UTF-16 units and the units.
void AppendUndoU32(std::string* out, uint32_t value);
void AppendUndoText(std::string* out, const std::wstring& text);

// Reads such fields in order; each call false, reading nothing, when too few bytes are left.
class UndoDataReader {
 public:
  UndoDataReader(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
  explicit UndoDataReader(const std::string& data)
      : UndoDataReader(reinterpret_cast<const uint8_t*>(data.data()), data.size()) {}
  bool U32(uint32_t* value);
  bool Text(std::wstring* text);
  bool Bytes(std::string* data);  // a count, then that many bytes
  bool Raw(void* bytes, size_t count);
  const uint8_t* position() const { return p_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  void Skip(size_t n) { p_ += n; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Appends the entry's bytes to out.
void EncodeUndoRecord(const UndoRecord& record, std::string* out);

// Reads one whole entry from the first size bytes of bytes (which must be exactly one
// entry, as its leading and trailing sizes say). False for anything damaged or unknown.
bool DecodeUndoRecord(const uint8_t* bytes, size_t size, UndoRecord* record);

// The size an entry's leading or trailing field gives; 0 when it cannot be an entry's.
size_t UndoRecordSizeField(const uint8_t* field4, size_t available);

}  // namespace zelvane
