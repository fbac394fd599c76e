// Chunk files: the slot layout, reuse of freed slots, damaged chains and
// writes that fail part way.
#include "libraries/network/chunk_file.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/network/tests/store_fixture.h"

namespace {

// Joins four bytes, lowest first. Each goes through unsigned char before widening, because a plain
// char may be signed and a byte of 0x80 or more would then fill the upper bits with ones. The
// bytes 58 00 00 00 in hexadecimal give 88.
uint32_t le32(const std::string &s, size_t at) {
  return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
         (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
}
void putLe32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}

class ChunkFileTest : public LocalStore {
protected:
  // The ASSERT macros leave this function but not the calling test, so a failed open is recorded
  // and the test runs on.
  void open(uint32_t slot = 256) {
    Url *u = url("items.dat");
    ASSERT_EQ(chunk_open(u, slot, ctx, &handle), 0);
    Url_destroy(u);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    // The hook goes first, since it may still point at a Fault on the stack of a test that left
    // early. The handle may be null here: the first test ends with none.
    EXPECT_EQ(Chunkfile_setWriteFault(ctx, nullptr, nullptr), 0);
    chunk_close(handle);
    LocalStore::TearDown();
  }
  std::string retrieve(int32_t index) {
    char *data = nullptr;
    uint32_t length = 0;
    if (chunk_retrieve(handle, index, &data, &length) != 0) return "(failed)";
    // The length is given explicitly, so zero bytes inside an item survive the copy. The buffer
    // belongs to the caller and is released here.
    std::string out(data, length);
    Pal_Mem_free(data);
    return out;
  }
  // Header words of slot k of a file with slot size S.
  static uint32_t header(const std::string &file, int k, int word, uint32_t S = 256) {
    // Sixteen bytes of file header come first, then slots of 12 + S bytes. Word 0 is the length
    // used, word 1 the next slot, word 2 the previous one. Word 1 of slot 2 at S = 256 lies at 16
    // + 2 * 268 + 4 = 556.
    return le32(file, 16 + (size_t)k * (12 + S) + 4 * (size_t)word);
  }
  ChunkFile *handle = nullptr;
};

TEST_F(ChunkFileTest, ANewFileHoldsOnlyTheMagicAndVersion) {
  open();
  EXPECT_EQ(read("items.dat"), std::string("CookVersion 1.0\0", 16));
  chunk_close(handle);
  handle = nullptr;
  write("bad.dat", std::string("Cake") + std::string("Version 1.0\0", 12));
  Url *u = url("bad.dat");
  // A wrong magic is not an error return: the call gives 0 and a null handle, so callers must test
  // the handle too.
  EXPECT_EQ(chunk_open(u, 256, ctx, &handle), 0);
  EXPECT_EQ(handle, nullptr);
  Url_destroy(u);
}

TEST_F(ChunkFileTest, AnItemSpansSlotsAndFreedSlotsAreReused) {
  open();
  std::string item(600, 'x');
  for (size_t i = 0; i < item.size(); i++) item[i] = (char)('a' + i % 26);
  int32_t a = chunk_allocate(handle, item.data(), (uint32_t)item.size());
  ASSERT_EQ(a, 0);
  std::string file = read("items.dat");
  ASSERT_EQ(file.size(), 16u + 3 * 268);
  // 600 bytes split into 256 + 256 + 88. Each row is length, next, previous, with 0xFFFFFFFF where
  // the chain ends on that side.
  const uint32_t expect[3][3] = {{256, 1, 0xFFFFFFFFu}, {256, 2, 0}, {88, 0xFFFFFFFFu, 1}};
  for (int k = 0; k < 3; k++)
    for (int w = 0; w < 3; w++) EXPECT_EQ(header(file, k, w), expect[k][w]) << k << "," << w;
  // The last slot still takes its full size: the 256 - 88 = 168 unused bytes are zeros.
  EXPECT_EQ(file.substr(16 + 2 * 268 + 12 + 88), std::string(168, '\0'));
  EXPECT_EQ(retrieve(a), item);
  EXPECT_EQ(chunk_exists(handle, a), 1);
  chunk_deallocate(handle, a);
  EXPECT_EQ(chunk_exists(handle, a), 0);
  EXPECT_EQ(chunk_allocate(handle, "ten bytes!", 10), a);
  EXPECT_EQ(retrieve(a), "ten bytes!");
  EXPECT_EQ(read("items.dat").size(), 16u + 3 * 268); // no growth
  EXPECT_EQ(chunk_allocate(handle, "x", 0), -1);
  EXPECT_EQ(chunk_allocate(nullptr, "x", 1), -1);
}

// Damaged chains fail at once, whatever their shape.
TEST_F(ChunkFileTest, DamagedChainsAreRefused) {
  open(16);
  std::string item(40, 'q');
  ASSERT_EQ(chunk_allocate(handle, item.data(), 40), 0); // slots 0, 1, 2
  std::string good = read("items.dat");
  // Slot and word pick the header word that is overwritten with value, and index is what is then
  // asked for. The last two cases write the 16 that is already there, so their chain is intact and
  // just the index is bad.
  struct Case {
    const char *what;
    int slot, word;
    uint32_t value;
    int32_t index;
  } cases[] = {
      {"self loop", 0, 1, 0, 0},
      {"two-slot cycle", 1, 1, 0, 0},
      {"length above the slot size", 1, 0, 17, 0},
      {"length far too large", 0, 0, 0x7FFFFFFFu, 0},
      {"next past the end", 1, 1, 99, 0},
      {"negative index", 0, 0, 16, -5},
      {"index past the end", 0, 0, 16, 3},
  };
  for (const Case &c : cases) {
    std::string bad = good;
    putLe32(bad, 16 + (size_t)c.slot * 28 + 4 * (size_t)c.word, c.value);
    // The file changes under the open handle, so the calls below must go by the headers on disk.
    write("items.dat", bad);
    EXPECT_EQ(retrieve(c.index), "(failed)") << c.what;
    EXPECT_EQ(chunk_exists(handle, c.index), 0) << c.what;
    chunk_deallocate(handle, c.index); // ends too
  }
  // An item over 16 KiB is neither stored nor read back.
  write("items.dat", good);
  // One byte above the limit of 16384.
  std::string big(16385, 'b');
  EXPECT_EQ(chunk_allocate(handle, big.data(), (uint32_t)big.size()), -1);
  chunk_close(handle);
  handle = nullptr;
  open(1024);
  std::string chain(17 * 1024, 'c');
  // Build a 17-slot chain of full slots by hand.
  std::string file(16, '\0');
  file.replace(0, 16, std::string("CookVersion 1.0\0", 16));
  // Each header is valid by itself and the links agree in both directions, so the refusal can come
  // from the total alone: 17 * 1024 = 17408 bytes.
  for (int k = 0; k < 17; k++) {
    std::string slot(12 + 1024, 'c');
    putLe32(slot, 0, 1024);
    putLe32(slot, 4, k == 16 ? 0xFFFFFFFFu : (uint32_t)k + 1);
    putLe32(slot, 8, k == 0 ? 0xFFFFFFFFu : (uint32_t)k - 1);
    file += slot;
  }
  write("items.dat", file);
  EXPECT_EQ(retrieve(0), "(failed)");
}

struct Fault {
  int calls = 0;
  int failAt = 0;
};
int failNth(const Url *, uint32_t, void *data) {
  Fault *f = (Fault *)data;
  // Counting starts at 1, and just the one call fails. Later writes succeed, which lets the code
  // under test clean up after the failure.
  return ++f->calls == f->failAt;
}

// A write that fails at any point leaves the earlier item readable and no
// slot of the failed item taken.
TEST_F(ChunkFileTest, AFailingWriteKeepsTheFileAndFreesTheNewItem) {
  open();
  std::string first(5000, 'f'), second(1000, 's');
  int32_t a = chunk_allocate(handle, first.data(), (uint32_t)first.size());
  ASSERT_EQ(a, 0);
  // 5000 / 256 rounds up to 20 slots, numbered 0 to 19.
  const uint32_t slotsOfFirst = 20;
  bool finished = false;
  // Moves the failure one write further each round, until a round makes fewer than n writes and so
  // meets no failure.
  for (int n = 1; n < 200 && !finished; n++) {
    Fault fault;
    fault.failAt = n;
    ASSERT_EQ(Chunkfile_setWriteFault(ctx, failNth, &fault), 0);
    int32_t b = chunk_allocate(handle, second.data(), (uint32_t)second.size());
    ASSERT_EQ(Chunkfile_setWriteFault(ctx, nullptr, nullptr), 0);
    if (fault.calls < n) {
      // Every write went through: the item is stored.
      ASSERT_GE(b, 0);
      EXPECT_EQ(retrieve(b), second);
      finished = true;
      break;
    }
    EXPECT_EQ(b, -1) << "failure at write " << n;
    ASSERT_EQ(retrieve(a), first) << "failure at write " << n;
    std::string file = read("items.dat");
    ASSERT_GE(file.size(), 16u + slotsOfFirst * 268);
    // The failed attempt may have lengthened the file. Whatever slots lie beyond the first item
    // must read as free: length 0 and no next slot.
    uint32_t slots = (uint32_t)((file.size() - 16) / 268);
    for (uint32_t k = slotsOfFirst; k < slots; k++) {
      EXPECT_EQ(header(file, (int)k, 0), 0u) << "slot " << k << " after failure at write " << n;
      EXPECT_EQ(header(file, (int)k, 1), 0xFFFFFFFFu);
    }
  }
  // Without this check the loop could run out at its bound with no successful store tried.
  EXPECT_TRUE(finished);
}

} // namespace
