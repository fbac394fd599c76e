// Drawing groups, drawings, shapes and the blip store, from records built
// in memory.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/powerpoint/tests/escher_records.h"

namespace {

// Builds the body alone, 36 bytes and then the name, whose length in bytes is stored at offset 33.
// Callers add the record header and may append the blip itself, so that it lies embedded behind
// the name.
Bytes fbse(int blipType, uint32_t size, uint32_t foDelay, const Bytes &name = {}) {
  Bytes b;
  b.push_back((unsigned char)blipType);
  b.push_back((unsigned char)blipType);
  b.insert(b.end(), 16, 0xAB);
  put16(b, 0);
  put32(b, size);
  put32(b, 1);
  put32(b, foDelay);
  b.push_back(0);
  b.push_back((unsigned char)name.size());
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// A blip record: header, uids, a tag byte, then the data.
Bytes blip(uint32_t instance, int uids, const Bytes &data) {
  // The data starts 16 bytes per uid plus one tag byte into the body. The record type is the same
  // for the PNG and JPEG blips below; they differ in their instance and in the type of their store
  // entry.
  Bytes body(16 * uids + 1, 0xCD);
  body.insert(body.end(), data.begin(), data.end());
  return record(0xF01E, instance, body);
}

// Owns the bytes together with the Escher that reads from them. The pointer passed on is that of
// the member, not of the moved-from argument, and the destructor's body runs before the members
// go, so the memory outlives its reader. After a refused creation escher may still be null, so
// tests look at err or the pointer first.
struct Group {
  Bytes bytes;
  Escher *escher = nullptr;
  int err = -1;
  explicit Group(Bytes b) : bytes(std::move(b)) {
    err = Escher_createFromMemory(nullptr, nullptr, bytes.data(), (uint32_t)bytes.size(), &escher, nullptr, nullptr,
                                  nullptr);
  }
  ~Group() { Escher_destroy(escher); }
};

// The FDGG body is four words, of which the second is the cluster count plus one and the fourth
// the number of drawings, followed by 8 bytes per cluster. A count of 3 gives 2 clusters. A count
// of 0xFFFFFFFF in a 24-byte body gives (24 - 16) / 8 = 1, and a count of 0 must give none instead
// of wrapping round. Less than the four words, unless the body is empty, is malformed.
TEST(EscherDrawing, TheDrawingGroupKeepsItsClustersWithinItsBody) {
  struct Case {
    const char *name;
    Bytes fdgg;
    int err;
    uint32_t clusters;
  } cases[] = {
      {"two clusters", words({3074, 3, 5, 2, 1, 2, 2, 3}), 0, 2},
      {"cidcl beyond the body", words({3074, 0xFFFFFFFF, 5, 2, 1, 2}), 0, 1},
      {"cidcl 0", words({0, 0, 0, 0}), 0, 0},
      {"empty body", Bytes{}, 0, 0},
      {"short body", Bytes(10, 0), Escher_Err_Malformed, 0},
      {"too many drawings", words({0, 1, 0, 4097}), Escher_Err_Malformed, 0},
  };
  for (const Case &c : cases) {
    Group g(container(0xF000, {record(0xF006, 0, c.fdgg)}));
    EXPECT_EQ(g.err, c.err) << c.name;
    // Refused bodies leave nothing to inspect.
    if (g.escher == nullptr) continue;
    EXPECT_EQ(g.escher->clusterCount, c.clusters) << c.name;
    if (c.clusters == 2) {
      EXPECT_EQ(g.escher->spidMax, 3074u);
      EXPECT_EQ(g.escher->drawingsSaved, 2u);
      EXPECT_EQ(g.escher->clusters[1].drawingId, 2u);
      EXPECT_EQ(g.escher->clusters[1].used, 3u);
    }
  }
  // An FDGG body longer than the stream is refused before anything is
  // allocated for it.
  Bytes cut = container(0xF000, {record(0xF006, 0, words({0, 1, 0, 1}))});
  // Byte 7 is the top byte of the container's little-endian length, and byte 15 that of the FDGG
  // behind it. Both are raised so that the FDGG still fits its parent, which leaves the end of the
  // stream as the limit that has to catch it.
  cut[7] = 0x7F;  // the container claims 2 GiB
  cut[15] = 0x10; // and the FDGG 256 MiB
  Group g(cut);
  EXPECT_EQ(g.err, Escher_Err_Malformed);
}

// Host callback that counts its calls through the user pointer. It stores nothing in the slot and
// returns 0, which lets the reading go on.
struct Calls {
  int clientAnchor = 0;
  static int fn(void *user, Escher_ClientSlot *slot) {
    ((Calls *)user)->clientAnchor++;
    EXPECT_EQ(slot->data, nullptr);
    return 0;
  }
};

Bytes fsp(uint32_t type, uint32_t spid, uint32_t flags) { return record(0xF00A, type, words({spid, flags})); }

// Group and drawing lie one behind the other in a single stream, and no seek comes between
// creating the Escher and reading the drawing.
TEST(EscherDrawing, ShapesCarryTheirIdsFlagsAnchorsAndHostRecords) {
  Bytes group = join({Bytes{}, container(0xF000, {record(0xF006, 0, words({1026, 2, 3, 1, 1, 3}))})});
  Bytes drawing = container(
      0xF002,
      {record(0xF008, 1, words({3, 1026})),
       container(0xF003,
                 {container(0xF004, {record(0xF009, 0, words({0, 0, 1000, 500})), fsp(0, 1024, 0x005)}),
                  container(0xF004, {fsp(1, 1025, 0xA02 | 0xF000), record(0xF00F, 0, words({250, 100, 750, 300})),
                                     record(0xF010, 0, Bytes{}),
                                     record(0xF122, 2, join({Bytes{0x7F, 0x00}, words({5}), Bytes{0x80, 0}, words({6})}))}),
                  container(0xF004, {fsp(202, 1026, 0x002), record(0xF122, 0, Bytes(10, 0))})}),
       container(0xF003, {container(0xF004, {fsp(1, 2000, 0)})}), // a second top group is skipped
       container(0xF004, {fsp(1, 1027, 0x400)})});               // the background
  Bytes all = join({group, drawing});
  Calls calls;
  Escher *e = nullptr;
  ASSERT_EQ(Escher_createFromMemory(nullptr, nullptr, all.data(), (uint32_t)all.size(), &e, nullptr, Calls::fn, &calls),
            0);
  Escher_Drawing *d = nullptr;
  ASSERT_EQ(Escher_readDrawing(e, &d), 0);
  ASSERT_NE(d, nullptr);
  // The drawing id is the instance of the FDG record; its body gives the number of shapes and the
  // last id. A count of 3 still reserves 8 places.
  EXPECT_EQ(d->drawingId, 1u);
  EXPECT_EQ(d->lastShapeId, 1026u);
  EXPECT_EQ(d->shapeCapacity, 8u);
  // Patriarch, child and line. Shape 2000 sits in the skipped second group, and the background is
  // kept in a field of its own, outside the array.
  ASSERT_EQ(d->shapeCount, 3u);
  const Escher_Shape &patriarch = d->shapes[0], &child = d->shapes[1], &line = d->shapes[2];
  EXPECT_EQ(patriarch.spid, 1024u);
  EXPECT_EQ(patriarch.groupDepth, 0);
  EXPECT_EQ(patriarch.groupRight, 1000);
  EXPECT_EQ(child.spid, 1025u);
  EXPECT_EQ(child.shapeType, 1u);
  EXPECT_EQ(child.flags, 0xA02) << "only the low 12 bits of the flags";
  EXPECT_EQ(child.groupDepth, 1);
  // Anchors become 16.16 fractions of the parent group, here 1000 by 500. The left edge is 250 /
  // 1000 = 0x4000 and the width (750 - 250) / 1000 = 0x8000. The top is 100 / 500, or 13107.2,
  // kept as 0x3333, and the height 200 / 500, or 26214.4, kept as 0x6666.
  EXPECT_EQ(child.x, 0x4000);
  EXPECT_EQ(child.y, 0x3333);
  EXPECT_EQ(child.width, 0x8000);
  EXPECT_EQ(child.height, 0x6666);
  EXPECT_EQ(calls.clientAnchor, 1) << "a ClientAnchor of length 0 asks the host";
  // Each pair takes 6 bytes, a 16-bit id and a 32-bit value, so this 12-byte body holds two.
  ASSERT_EQ(child.tertiaryCount, 2u);
  EXPECT_EQ(child.tertiaryPairs[1].id, 0x80);
  EXPECT_EQ(child.tertiaryPairs[1].value, 6u);
  EXPECT_EQ(line.tertiaryCount, 0u) << "10 bytes hold no whole pairs";
  EXPECT_EQ(line.shapeType, 202u);
  EXPECT_EQ(d->background.spid, 1027u);
  // The whole drawing container has been consumed, the skipped group included, so a following
  // record would be read from its start.
  EXPECT_EQ(e->main.memory.position, all.size());
  Escher_Drawing_destroy(d);
  Escher_destroy(e);
}

TEST(EscherDrawing, DrawingsRefuseWhatPrecedesTheirAtomAndNestingPastTheCap) {
  // An empty group container is enough to count as content ahead of the drawing atom.
  Bytes shapeFirst = container(0xF002, {container(0xF003, {}), record(0xF008, 1, words({3, 1026}))});
  // Left and right are both 5, so a fraction of the width would divide by zero; the height of 100
  // stays usable. The atom also claims 10000 shapes, far more than the two that follow.
  Bytes zeroWide = container(
      0xF002, {record(0xF008, 1, words({10000, 1})),
               container(0xF003, {container(0xF004, {record(0xF009, 0, words({5, 0, 5, 100})), fsp(0, 1, 1)}),
                                  container(0xF004, {fsp(1, 2, 0), record(0xF00F, 0, words({5, 0, 5, 100}))})})});
  Bytes deep = container(0xF004, {fsp(1, 1, 0)});
  // Version 0xF marks a record as a container. The lengths are all correct, so depth alone gets
  // this drawing refused.
  for (int i = 0; i < 200; i++) deep = record(0xF003, 0, deep, 0xF);
  Bytes tooDeep = container(0xF002, {record(0xF008, 1, words({1, 1})), deep});
  // An instance of 0xFFF announces 4095 entries of 6 bytes, 24570 in all, in a body of 12.
  Bytes badFopt = container(0xF002, {record(0xF008, 1, words({1, 1})),
                                      container(0xF003, {container(0xF004, {record(0xF00B, 0xFFF, Bytes(12, 0))})})});
  Bytes shortAtom = container(0xF002, {record(0xF008, 1, words({1}))});
  struct Case {
    const char *name;
    Bytes drawing;
    int err;
  } cases[] = {{"shape before the atom", shapeFirst, Escher_Err_NoDrawingAtom},
               {"group of width 0", zeroWide, 0},
               {"200 nested groups", tooDeep, Escher_Err_TooDeep},
               {"FOPT of more entries than its body", badFopt, Escher_Err_Malformed},
               {"drawing atom cut short", shortAtom, Escher_Err_Malformed}};
  for (const Case &c : cases) {
    Escher *e = nullptr;
    ASSERT_EQ(Escher_createFromMemory(nullptr, nullptr, c.drawing.data(), (uint32_t)c.drawing.size(), &e, nullptr,
                                      nullptr, nullptr),
              0);
    // These streams begin with the drawing and hold no drawing group, yet creation succeeds. The
    // seek puts the reader on the drawing's header whatever creation has consumed.
    Escher_stream_seek(&e->main, 0, 0);
    Escher_Drawing *d = nullptr;
    EXPECT_EQ(Escher_readDrawing(e, &d), c.err) << c.name;
    if (c.err == 0) {
      ASSERT_NE(d, nullptr);
      // The claimed 10000 is cut to 4000 for the first allocation, so a large count in the atom
      // cannot dictate its size.
      EXPECT_EQ(d->shapeCapacity, 4000u);
      ASSERT_EQ(d->shapeCount, 2u);
      // Position and width fall to 0 in the group without width, while the height is 100 / 100,
      // the full 0x10000.
      EXPECT_EQ(d->shapes[1].x, 0);
      EXPECT_EQ(d->shapes[1].width, 0);
      EXPECT_EQ(d->shapes[1].height, 0x10000);
    } else {
      // A failed read hands out no partial drawing, so the destroy call below gets null in these
      // cases.
      EXPECT_EQ(d, nullptr) << c.name;
    }
    Escher_Drawing_destroy(d);
    Escher_destroy(e);
  }
  // Group and anchor extremes: differences in 64 bits, fractions clamped.
  Bytes extreme = container(
      0xF002, {record(0xF008, 1, words({2, 1})),
               container(0xF003, {container(0xF004, {record(0xF009, 0, words({0x80000000, 0, 0x7FFFFFFF, 1})),
                                                      fsp(0, 1, 1)}),
                                  container(0xF004, {fsp(1, 2, 0), record(0xF00F, 0, words({0x7FFFFFFF, 0x80000000,
                                                                                            0x80000000, 0x7FFFFFFF}))}),
                                  container(0xF004, {fsp(1, 3, 0)})})});
  {
    Escher *e = nullptr;
    ASSERT_EQ(Escher_createFromMemory(nullptr, nullptr, extreme.data(), (uint32_t)extreme.size(), &e, nullptr, nullptr,
                                      nullptr),
              0);
    Escher_stream_seek(&e->main, 0, 0);
    Escher_Drawing *d = nullptr;
    ASSERT_EQ(Escher_readDrawing(e, &d), 0);
    ASSERT_EQ(d->shapeCount, 3u);
    EXPECT_EQ(d->shapes[1].x, 0x20000);
    // The anchor's right edge lies to the left of its left edge. The width comes out negative and
    // is not refused.
    EXPECT_EQ(d->shapes[1].width, -0x20000);
    // The top is -2147483648 in a group 1 high, and scaling by 0x10000 takes it far below 32 bits.
    // The height, 4294967295 over 1, leaves the range at the other end.
    EXPECT_EQ(d->shapes[1].y, INT32_MIN) << "clamped";
    EXPECT_EQ(d->shapes[1].height, INT32_MAX) << "clamped";
    Escher_Drawing_destroy(d);
    Escher_destroy(e);
  }
  Escher_Drawing drawing = {};
  // Starts from a zeroed drawing with no array. Nine is the smallest count that outgrows the first
  // 8 places and forces a second allocation.
  for (int i = 0; i < 9; i++) ASSERT_NE(Escher_Drawing_addShape(&drawing), nullptr);
  EXPECT_EQ(drawing.shapeCapacity, 18u) << "8, then 8 + 8 / 4 + 8";
  // The drawing itself is a local variable, so just its array is freed.
  Pal_Mem_free(drawing.shapes);
}

TEST(EscherDrawing, TheBlipStoreStopsAtItsCapacityAndChecksEachBlipRecord) {
  // 25 is the 8-byte header, one uid and the tag, so the finished record is exactly the 1000 bytes
  // its entry states.
  Bytes jpegData(1000 - 25, 0x42);
  jpegData[0] = 0xFF;
  // Instance 0x6E1 is a PNG with two uids and 0x6E2 is no PNG instance. The first record has 8 +
  // 32 + 1 bytes ahead of its data; counting one uid too few would report 26 bytes of data instead
  // of 10.
  Bytes pngTwoUids = blip(0x6E1, 2, Bytes(10, 0x50));
  Bytes pngBad = blip(0x6E2, 1, Bytes(10, 0x50));
  Bytes jpeg = blip(0x46A, 1, jpegData);
  // Four bytes of name lie between the entry's fixed part and the embedded blip, so the blip is
  // found only if they are stepped over.
  Bytes name{'n', 0, 'm', 0};
  Bytes store = container(0xF001,
                          {record(0xF007, 6, join({fbse(6, (uint32_t)pngTwoUids.size(), 0, name), pngTwoUids})),
                           record(0xF007, 6, join({fbse(6, (uint32_t)pngBad.size(), 0), pngBad})),
                           record(0xF007, 5, join({fbse(5, 1000, 0), jpeg})),
                           record(0xF007, 5, fbse(5, 0, 0xFFFFFFFF)),
                           record(0xF007, 5, join({fbse(5, 0x7FFFFFFF, 0), jpeg})),
                           record(0xF007, 5, fbse(5, 0, 0xFFFFFFFF))},
                          5);
  Group g(container(0xF000, {store}));
  // Creation succeeds although two entries are bad: their errors surface when the image data is
  // read. There are six entries and the store's instance is 5, so the last is left out.
  ASSERT_EQ(g.err, 0);
  ASSERT_EQ(g.escher->blipCount, 5u) << "the store's instance bounds it";
  struct Case {
    int err;
    uint32_t length;
    unsigned char first;
  } cases[] = {{0, 10, 0x50}, {Escher_Err_BadBlip, 0, 0}, {0, 975, 0xFF}, {0, 0, 0}, {Escher_Err_BadBlip, 0, 0}};
  // Entry 3 has size 0 and offset 0xFFFFFFFF, which means no picture: reading it succeeds with
  // length 0. Entry 4 states a size of 0x7FFFFFFF, more than its record holds, and is refused.
  for (uint32_t i = 0; i < 5; i++) {
    Escher_Blip *b = g.escher->blips + i;
    EXPECT_EQ(Escher_readImageData(g.escher, b, 0), cases[i].err) << i;
    EXPECT_EQ(b->dataLength, cases[i].length) << i;
    if (cases[i].length != 0) {
      EXPECT_EQ(b->data[0], cases[i].first) << i;
    }
  }
  EXPECT_EQ(g.escher->blips[2].kind, (int)Escher_Blip_Jpeg);
  // The entry was written with type 5; having no picture resets it to 0.
  EXPECT_EQ(g.escher->blips[3].type, 0u) << "no blip";
  // Frees the data but leaves the entry in its place, marked as released, so the indices of the
  // other blips still hold. The Group's destructor later meets this entry again.
  Escher_BStore_destroyBlip(g.escher, 0);
  EXPECT_EQ(g.escher->blips[0].data, nullptr);
  EXPECT_EQ(g.escher->blips[0].released, 1);
}

} // namespace
