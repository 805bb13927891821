// UndoRecord: the bytes of one undo journal entry (UndoRecord.h).
#include "engine/UndoRecord.h"

#include <utility>

#include "package/DataChecksum.h"
#include "platform/LittleEndian.h"

namespace zelvane {
namespace {

void PutU32(std::string* out, uint32_t value) {
  uint8_t bytes[4];
  PutLe32(bytes, value);
  out->append(reinterpret_cast<const char*>(bytes), 4);
}

void PutText(std::string* out, const std::wstring& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  for (wchar_t c : text) {
    const uint16_t unit = static_cast<uint16_t>(c);
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
}

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
  bool U32(uint32_t* value) {
    if (end_ - p_ < 4) return false;
    *value = GetLe32(p_);
    p_ += 4;
    return true;
  }
  bool Text(std::wstring* text) {
    uint32_t units = 0;
    if (!U32(&units) || static_cast<size_t>(end_ - p_) / 2 < units) return false;
    text->resize(units);
    for (uint32_t i = 0; i < units; ++i) {
      (*text)[i] = static_cast<wchar_t>(p_[0] | (p_[1] << 8));
      p_ += 2;
    }
    return true;
  }
  bool Bytes(std::string* data) {
    uint32_t count = 0;
    if (!U32(&count) || static_cast<size_t>(end_ - p_) < count) return false;
    data->assign(reinterpret_cast<const char*>(p_), count);
    p_ += count;
    return true;
  }
  const uint8_t* position() const { return p_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  void Skip(size_t n) { p_ += n; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

void EncodeUndoRecord(const UndoRecord& record, std::string* out) {
  const size_t start = out->size();
  PutU32(out, 0);  // the size, filled in below
  out->push_back(static_cast<char>(record.kind));
  out->append(3, '\0');
  PutU32(out, record.flags);
  PutU32(out, record.number);
  PutText(out, record.text1);
  PutText(out, record.text2);
  PutU32(out, static_cast<uint32_t>(record.data.size()));
  out->append(record.data);
  PutU32(out, DataChecksum::Of(out->data() + start + 4, out->size() - start - 4));
  const uint32_t size = static_cast<uint32_t>(out->size() - start + 4);
  PutU32(out, size);
  PutLe32(reinterpret_cast<uint8_t*>(&(*out)[start]), size);
}

size_t UndoRecordSizeField(const uint8_t* field4, size_t available) {
  const size_t size = GetLe32(field4);
  if (size < kUndoRecordMinSize || size > kUndoRecordMaxSize || size > available) return 0;
  return size;
}

bool DecodeUndoRecord(const uint8_t* bytes, size_t size, UndoRecord* record) {
  if (size < kUndoRecordMinSize || size > kUndoRecordMaxSize) return false;
  if (GetLe32(bytes) != size || GetLe32(bytes + size - 4) != size) return false;
  const uint32_t check = GetLe32(bytes + size - 8);
  if (DataChecksum::Of(bytes + 4, size - 12) != check) return false;
  Reader reader(bytes + 4, size - 12);
  const uint8_t kind = *reader.position();
  if (kind < 1 || kind > static_cast<uint8_t>(UndoKind::kLast)) return false;
  if (reader.position()[1] || reader.position()[2] || reader.position()[3]) return false;
  reader.Skip(4);
  UndoRecord read;
  read.kind = static_cast<UndoKind>(kind);
  if (!reader.U32(&read.flags) || !reader.U32(&read.number) || !reader.Text(&read.text1) ||
      !reader.Text(&read.text2) || !reader.Bytes(&read.data) || reader.left() != 0) {
    return false;
  }
  *record = std::move(read);
  return true;
}

}  // namespace zelvane
