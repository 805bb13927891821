/*
 * Tests ParameterBag, a store with a fixed capacity for byte values keyed by number. In used(),
 * each entry costs kEntryHeader plus its length. Set adds, replaces or, given nullptr and 0,
 * removes an entry. Get copies a value out and reports its length through an in/out argument. A
 * Set that would overflow the capacity is refused and leaves the bag as it was.
 */
#include "engine/ParameterBag.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelvane {
namespace {

TEST(ParameterBagTest, SetGetReplaceRemove) {
  ParameterBag bag(2048);
  void* pointer = &bag;
  // The bytes of the pointer itself are stored.
  ASSERT_EQ(SETUP_OK, bag.Set(20, &pointer, sizeof(pointer)));
  EXPECT_EQ(ParameterBag::kEntryHeader + sizeof(pointer), bag.used());
  void* back = nullptr;
  uint32_t length = sizeof(back);
  // On success Get returns the number of bytes copied.
  EXPECT_EQ(sizeof(back), bag.Get(20, &back, &length));  // the pointer at its full width
  EXPECT_EQ(pointer, back);

  ASSERT_EQ(SETUP_OK, bag.Set(7, "abc", 3));
  ASSERT_EQ(SETUP_OK, bag.Set(20, "xy", 2));  // replaced, moved to the end
  char text[8] = {};
  length = 1;
  // A buffer that is too small is refused, and length is set to the size needed, here 2.
  EXPECT_EQ(SETUP_E_BUFFER_TOO_SMALL, bag.Get(20, text, &length));
  EXPECT_EQ(2u, length);
  length = sizeof(text);
  EXPECT_EQ(2u, bag.Get(20, text, &length));
  EXPECT_EQ(0, std::memcmp(text, "xy", 2));
  length = sizeof(text);
  EXPECT_EQ(3u, bag.Get(7, text, &length));

  // A null value with length 0 removes the key; a second removal finds nothing.
  EXPECT_EQ(SETUP_OK, bag.Set(7, nullptr, 0));
  EXPECT_EQ(SETUP_E_NOT_FOUND, bag.Set(7, nullptr, 0));
  EXPECT_EQ(SETUP_E_NOT_FOUND, bag.Get(7, text, &length));
  length = sizeof(text);
  EXPECT_EQ(2u, bag.Get(20, text, &length));
}

TEST(ParameterBagTest, RefusesWhatDoesNotFitAndChangesNothing) {
  ParameterBag bag(16);
  EXPECT_EQ(SETUP_E_OUT_OF_MEMORY, bag.Set(1, "0123456789a", 11));
  ASSERT_EQ(SETUP_OK, bag.Set(1, "0123456789", 10));  // exactly full
  // Here the header plus 10 bytes fill all 16, so even a 1-byte entry cannot fit.
  EXPECT_EQ(SETUP_E_OUT_OF_MEMORY, bag.Set(2, "", 1));
  // Replacing needs the old length plus the new in the free room before removal.
  EXPECT_EQ(SETUP_E_OUT_OF_MEMORY, bag.Set(1, "z", 1));
  // The refused replacement left the old 10 bytes in place.
  char text[16] = {};
  uint32_t length = sizeof(text);
  EXPECT_EQ(10u, bag.Get(1, text, &length));
}

}  // namespace
}  // namespace zelvane
