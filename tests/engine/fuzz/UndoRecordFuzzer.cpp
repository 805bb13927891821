// Coverage-guided fuzzing of the undo journal's entry reader (UndoRecord), built natively on
// Linux with libFuzzer (scripts/fuzz.sh journal). A journal found on disk is read back entry
// by entry from its end: whatever the bytes, the size field must never claim more than
// there is, and an entry that is accepted must be exactly what encoding it again gives. The
// input also makes an entry of its own, which must read back whole, and then damages one of
// its bytes: a checked entry is rarely found by chance, so this is how the fuzzer reaches
// the reader's inner paths.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/UndoRecord.h"

namespace {

using namespace zelvane;

void ReadBack(const uint8_t* data, size_t size) {
  if (size >= 4 && UndoRecordSizeField(data + size - 4, size) > size) std::abort();
  UndoRecord record;
  if (!DecodeUndoRecord(data, size, &record)) return;
  std::string again;
  EncodeUndoRecord(record, &again);
  if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(data), size) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadBack(data, size);
  if (size < 4) return 0;
  UndoRecord made;
  made.kind = static_cast<UndoKind>(1 + data[0] % static_cast<uint8_t>(UndoKind::kLast));
  made.flags = data[1];
  const size_t split = size / 3;
  for (size_t i = 4; i < split; ++i) made.text1.push_back(static_cast<wchar_t>(data[i]));
  for (size_t i = split; i < 2 * split; ++i) made.text2.push_back(static_cast<wchar_t>(data[i] * 7));
  made.data.assign(reinterpret_cast<const char*>(data) + 2 * split, size - 2 * split);
  std::string bytes;
  EncodeUndoRecord(made, &bytes);
  UndoRecord read;
  if (!DecodeUndoRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &read) ||
      read.text1 != made.text1 || read.text2 != made.text2 || read.data != made.data ||
      read.kind != made.kind || read.flags != made.flags) {
    std::abort();
  }
  bytes[(data[2] | data[3] << 8) % bytes.size()] ^= static_cast<char>(data[3] | 1);
  ReadBack(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}
