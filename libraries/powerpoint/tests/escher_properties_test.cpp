// Property tables: decoding, finding, building and writing FOPT bodies.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/tests/escher_records.h"

namespace {

// Encodes property tables by hand and checks that they are decoded, searched, built and written
// with the right bytes. A body is a run of six-byte entries made here, followed by the complex
// data of those entries in the same order. Out gives the writer a buffer that grows on request, so
// that its output can be compared with the input. Tables come from create, decode or allocate, and
// each test gives them back with Escher_Properties_destroy. The last test maps style types to
// property ids and needs no table.
Bytes entry(uint32_t opid, uint32_t value) {
  Bytes b;
  put16(b, opid);
  put32(b, value);
  return b;
}

struct Out {
  unsigned char *buffer = nullptr;
  size_t size = 0;
  ~Out() { Pal_Mem_free(buffer); }
  // Called by the writer with the whole size it needs, not the increase; returns non-zero on
  // failure. The buffer never shrinks, so one Out can serve several writes.
  static int reserve(void *data, size_t total) {
    Out *o = (Out *)data;
    if (total <= o->size) return 0;
    unsigned char *b = (unsigned char *)Pal_Mem_realloc(o->buffer, total);
    if (b == nullptr) return 1;
    // Replaced only once the new block is known to exist, so after a failure the destructor still
    // has the old pointer to free.
    o->buffer = b;
    o->size = total;
    return 0;
  }
  Bytes write(const Escher_Properties *set, uint32_t *entries = nullptr) {
    uint32_t bytes = 0, n = 0;
    // The writer gets the address of the same member that reserve updates, so it sees the new
    // block when the buffer moves.
    EXPECT_EQ(Escher_Properties_write(set, &buffer, reserve, this, &bytes, &n), 0);
    if (entries != nullptr) *entries = n;
    // Cut to the bytes written, as the buffer may be larger after an earlier write.
    return Bytes(buffer, buffer + bytes);
  }
};

TEST(EscherProperties, DecodesNumbersAndStringsAndFindsThemById) {
  // Bit 0x8000 of an id marks complex data, and the value is then its length: 0x8380 is id 0x380
  // with 12 bytes, six UTF-16 units without a terminator.
  Bytes body = join({entry(0x0181, 0x00FF0000), entry(0x8380, 12), Bytes{'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0,
                                                                          'f', 0}});
  Escher_Properties *set = Escher_Properties_create(body.data(), (uint32_t)body.size(), 2);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2u);
  Escher_Property *fill = Escher_Properties_findProp(0x181, set);
  ASSERT_EQ(fill, set->entries);
  EXPECT_EQ(fill->type, (uint32_t)Escher_PropType_Number);
  EXPECT_EQ(fill->value.number, 0x00FF0000u);
  Escher_Property *name = Escher_Properties_findProp(0x380, set);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->type, (uint32_t)Escher_PropType_Unicode);
  EXPECT_EQ(name->value.unicode[5], 'f');
  // The input holds no terminator, so the decoder has to add it.
  EXPECT_EQ(name->value.unicode[6], 0);
  // One id below the first entry and two between the entries 0x181 and 0x380.
  for (uint32_t absent : {0x100u, 0x200u, 0x300u})
    EXPECT_EQ(Escher_Properties_findProp(absent, set), nullptr) << std::hex << absent;
  EXPECT_EQ(Escher_Properties_findProp(0x181, nullptr), nullptr);
  Escher_Properties_destroy(set);
}

TEST(EscherProperties, ArraysAreBoundedByTheirComplexData) {
  // An array begins with a six-byte header: element count, allocated count and element size, 16
  // bits each. Size 0xFFF0 stands for 4-byte elements, and the entry's length then leaves the
  // header out: 4 x 4 = 16. With a plain size the header is counted: 6 + 2 x 4 = 14.
  struct Case {
    const char *name;
    uint32_t value;     // the entry's length
    Bytes complex;      // header and data
    int ok;
    // A count of 0 means that no array is expected, whether decoding fails or succeeds.
    uint32_t count, elementSize;
  } cases[] = {
      {"0xFFF0 size, data length", 16, join({Bytes{4, 0, 4, 0, 0xF0, 0xFF}, Bytes(16, 7)}), 1, 4, 4},
      {"0xFFF0 size, header counted", 22, join({Bytes{4, 0, 4, 0, 0xF0, 0xFF}, Bytes(16, 7)}), 0, 0, 0},
      {"plain size", 14, join({Bytes{2, 0, 2, 0, 4, 0}, Bytes(8, 7)}), 1, 2, 4},
      {"no elements", 14, join({Bytes{0, 0, 2, 0, 4, 0}, Bytes(8, 7)}), 0, 0, 0},
      {"count beyond the data", 14, join({Bytes{0xFF, 0xFF, 2, 0, 0xFF, 0x7F}, Bytes(8, 7)}), 0, 0, 0},
      {"header cut", 14, Bytes{2, 0, 2}, 1, 0, 0}, // kept as a null value
  };
  for (const Case &c : cases) {
    Bytes body = join({entry(0xC145, c.value), c.complex});
    Escher_Properties *set = nullptr;
    int err = Escher_Properties_decode(body.data(), (uint32_t)body.size(), 1, &set);
    EXPECT_EQ(err == 0, c.ok != 0) << c.name;
    // A failed decode leaves the set null, so there is nothing to check or destroy.
    if (set == nullptr) continue;
    const Escher_PropArray *a = set->entries[0].value.array;
    if (c.count == 0) {
      EXPECT_EQ(a, nullptr) << c.name;
    } else {
      ASSERT_NE(a, nullptr) << c.name;
      EXPECT_EQ(a->count, c.count) << c.name;
      EXPECT_EQ(a->elementSize, c.elementSize) << c.name;
    }
    Escher_Properties_destroy(set);
  }
  // More entries than the body holds.
  Bytes body = entry(0x0181, 1);
  EXPECT_EQ(Escher_Properties_create(body.data(), (uint32_t)body.size(), 2), nullptr);
  Escher_Properties *set = nullptr;
  // This many six-byte entries need more bytes than 32 bits can count, and the call must still
  // report a malformed body.
  EXPECT_EQ(Escher_Properties_decode(body.data(), (uint32_t)body.size(), 0x7FFFFFFF, &set), Escher_Err_Malformed);
}

TEST(EscherProperties, WritesWhatItReadsByteForByte) {
  // Mixes both ways of giving an array's length, 16 without the header and 14 with it. The table
  // must remember which was used to write the same bytes again.
  Bytes body = join({entry(0x0004, 0x5A0000), entry(0x4104, 3), entry(0xC145, 16), entry(0xC146, 14),
                     entry(0xC380, 8), entry(0x8390, 3), Bytes{4, 0, 4, 0, 0xF0, 0xFF}, Bytes(16, 9),
                     Bytes{2, 0, 2, 0, 4, 0}, Bytes(8, 5), Bytes{'x', 0, 'y', 0, 'z', 0, 0, 0}, Bytes{1, 2, 3}});
  Escher_Properties *set = Escher_Properties_create(body.data(), (uint32_t)body.size(), 6);
  ASSERT_NE(set, nullptr);
  Out out;
  uint32_t entries = 0;
  EXPECT_EQ(out.write(set, &entries), body);
  EXPECT_EQ(entries, 6u);
  Escher_Properties_destroy(set);
}

TEST(EscherProperties, BuildsInIdOrderAndWritesStringsWithTheirTerminator) {
  // A table allocated for no entries still takes new ones.
  Escher_Properties *set = Escher_Properties_allocate(0);
  ASSERT_NE(set, nullptr);
  // 0x17F comes last but is lower than the first entry, so it must go to the front.
  for (uint32_t id : {0x181u, 0x182u, 0x17Fu}) ASSERT_EQ(Escher_Properties_addPropertyNumber(set, id, id), 0);
  ASSERT_EQ(set->count, 3u);
  EXPECT_EQ(set->entries[0].id, 0x17Fu);
  EXPECT_EQ(set->entries[1].id, 0x181u);
  EXPECT_EQ(set->entries[2].id, 0x182u);
  Escher_Properties_destroy(set);

  set = Escher_Properties_allocate(1);
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x181, 0x00FF0000), 0);
  const uint16_t ab[] = {'a', 'b', 0};
  ASSERT_EQ(Escher_Properties_addPropertyUnicode(set, 0x380, ab, nullptr), 0);
  Out out;
  // Three units with the terminator make 6 bytes. The id is written with both top bits set, as
  // 0xC380.
  EXPECT_EQ(out.write(set), join({entry(0x0181, 0x00FF0000), entry(0xC380, 6), Bytes{'a', 0, 'b', 0, 0, 0}}));
  const uint16_t vertices[] = {1, 2, 3, 4};
  ASSERT_EQ(Escher_Properties_addPropertyArray(set, 0x145, 2, 4, vertices), 0);
  // -16 is 0xFFF0 read as a signed 16-bit number, the stored form of an element size of 4.
  EXPECT_EQ(Escher_Properties_findProp(0x145, set)->value.array->storedSize, -16);
  // An id between the first and the last goes at the end, out of order: every
  // id is still found.
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x1BF, 0x00100000), 0);
  // The order is now 0x145, 0x181, 0x380, 0x1BF, so a search that relied on sorted ids could miss
  // the last one.
  for (uint32_t id : {0x145u, 0x181u, 0x1BFu, 0x380u}) {
    ASSERT_NE(Escher_Properties_findProp(id, set), nullptr) << std::hex << id;
    EXPECT_EQ(Escher_Properties_findProp(id, set)->id, id);
  }
  ASSERT_EQ(Escher_Properties_addPropertyNumber(set, 0x104, 1), 0);
  // The caller passes no flag; the blip flag is set because of the id.
  EXPECT_EQ(Escher_Properties_findProp(0x104, set)->flags, (uint32_t)Escher_PropFlag_Blip);
  Escher_Properties_destroy(set);
}

TEST(EscherProperties, StyleTypesNameTheirProperties) {
  // The two numberings do not differ by a fixed amount: 180 maps to 0x004 but 182 to 0x03F. 175
  // and 719 lie just outside the mapped range and give 0xFFFFFFFF.
  struct Case {
    uint32_t edr, id;
  } cases[] = {{176, 0x000}, {180, 0x004}, {182, 0x03F}, {357, 0x1D1}, {718, 0x7C6}, {719, 0xFFFFFFFF},
               {175, 0xFFFFFFFF}};
  for (const Case &c : cases) {
    EXPECT_EQ(Escher_convertPropTypeEdrToEscher(c.edr), c.id) << c.edr;
    // The way back is tested only where an id exists.
    if (c.id != 0xFFFFFFFF) {
      EXPECT_EQ(Escher_convertPropTypeEscherToEdr(c.id), c.edr) << c.edr;
    }
  }
}

} // namespace
