// UndoRecord: the bytes of one undo journal entry (UndoRecord.h).
#include "engine/UndoRecord.h"

#include <cstring>
#include <utility>

#include "package/DataChecksum.h"
#include "platform/LittleEndian.h"

namespace zelvane {


void AppendUndoU32(std::string* out, uint32_t value) {
  uint8_t bytes[4];
  PutLe32(bytes, value);
  out->append(reinterpret_cast<const char*>(bytes), 4);
}

void AppendUndoText(std::string* out, const std::wstring& text) {
  AppendUndoU32(out, static_cast<uint32_t>(text.size()));
  for (wchar_t c : text) {
    const uint16_t unit = static_cast<uint16_t>(c);
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
}

// Returns false with the position unchanged when fewer than four bytes remain; otherwise reads one
// little-endian value and moves past it.
bool UndoDataReader::U32(uint32_t* value) {
  if (left() < 4) return false;
  *value = GetLe32(p_);
  p_ += 4;
  return true;
}

// Comparing against left() / 2 avoids multiplying units by two. With 5 bytes left and a count of
// 3, 5 / 2 = 2 < 3, so it is refused. Each pair of bytes makes one UTF-16LE unit.
bool UndoDataReader::Text(std::wstring* text) {
  uint32_t units = 0;
  if (!U32(&units) || left() / 2 < units) return false;
  text->resize(units);
  for (uint32_t i = 0; i < units; ++i) {
    (*text)[i] = static_cast<wchar_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
  }
  return true;
}

bool UndoDataReader::Bytes(std::string* data) {
  uint32_t count = 0;
  if (!U32(&count) || left() < count) return false;
  data->assign(reinterpret_cast<const char*>(p_), count);
  p_ += count;
  return true;
}

bool UndoDataReader::Raw(void* bytes, size_t count) {
  if (left() < count) return false;
  std::memcpy(bytes, p_, count);
  p_ += count;
  return true;
}

// The check covers everything after the leading size, from the kind through the data.
void EncodeUndoRecord(const UndoRecord& record, std::string* out) {
  const size_t start = out->size();
  AppendUndoU32(out, 0);  // the size, filled in below
  out->push_back(static_cast<char>(record.kind));
  // Three zero pad bytes follow the kind; DecodeUndoRecord refuses an entry whose pad bytes are
  // not zero.
  out->append(3, '\0');
  AppendUndoU32(out, record.flags);
  AppendUndoU32(out, record.number);
  AppendUndoText(out, record.text1);
  AppendUndoText(out, record.text2);
  AppendUndoU32(out, static_cast<uint32_t>(record.data.size()));
  out->append(record.data);
  AppendUndoU32(out, DataChecksum::Of(out->data() + start + 4, out->size() - start - 4));
  // The count so far plus the trailing size field. With both texts and the data empty it is 32 + 4
  // = 36, which is kUndoRecordMinSize.
  const uint32_t size = static_cast<uint32_t>(out->size() - start + 4);
  AppendUndoU32(out, size);
  // Fills the placeholder at start, so the same size is found from either end.
  PutLe32(reinterpret_cast<uint8_t*>(&(*out)[start]), size);
}

size_t UndoRecordSizeField(const uint8_t* field4, size_t available) {
  const size_t size = GetLe32(field4);
  // Zero marks a field that cannot be an entry's, such as a torn last entry larger than the bytes
  // available.
  if (size < kUndoRecordMinSize || size > kUndoRecordMaxSize || size > available) return 0;
  return size;
}

bool DecodeUndoRecord(const uint8_t* bytes, size_t size, UndoRecord* record) {
  if (size < kUndoRecordMinSize || size > kUndoRecordMaxSize) return false;
  if (GetLe32(bytes) != size || GetLe32(bytes + size - 4) != size) return false;
  const uint32_t check = GetLe32(bytes + size - 8);
  // size - 12 leaves out both size fields and the check itself.
  if (DataChecksum::Of(bytes + 4, size - 12) != check) return false;
  UndoDataReader reader(bytes + 4, size - 12);
  // size is at least 36, so the reader holds at least 24 bytes, and reading the kind and pad bytes
  // here stays in range.
  const uint8_t kind = *reader.position();
  if (kind < 1 || kind > static_cast<uint8_t>(UndoKind::kLast)) return false;
  if (reader.position()[1] || reader.position()[2] || reader.position()[3]) return false;
  reader.Skip(4);
  UndoRecord read;
  read.kind = static_cast<UndoKind>(kind);
  // left() must end at zero, so no stray bytes may follow the data.
  if (!reader.U32(&read.flags) || !reader.U32(&read.number) || !reader.Text(&read.text1) ||
      !reader.Text(&read.text2) || !reader.Bytes(&read.data) || reader.left() != 0) {
    return false;
  }
  *record = std::move(read);
  return true;
}

}  // namespace zelvane
