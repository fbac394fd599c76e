// Drawing records read from and copied between compound-file streams.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/powerpoint/tests/escher_records.h"
#include "libraries/word/tests/ole_test_util.h"

namespace {

// Builds compound files in memory, reads drawing records from their streams and copies those
// records into a second file. The fixture writes named streams, opens the file again and reads a
// stream whole. The test lays out a table stream with a drawing group, a label byte and a drawing,
// and a delay stream with the picture, and runs first the reader and then the copier on them. The
// expected copy is the source table with a few bytes changed, at offsets worked out from the
// record sizes.
class EscherOle : public MemFsTest {
protected:
  // Writes the named streams into a new file name.
  void write(const std::string &name, const std::vector<std::pair<const char *, Bytes>> &streams) {
    Url *url = MemFs_url(name);
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
    Url_destroy(url);
    for (const auto &s : streams) {
      Ole_stream *st = nullptr;
      std::u16string n = U(s.first);
      ASSERT_EQ(Ole_stream_createByName(doc, &st, 0, W(n)), 0);
      // An empty entry still creates its stream, with nothing written to it.
      if (!s.second.empty()) {
        ASSERT_EQ(Ole_stream_writeGeneric(st, s.second.data(), (uint32_t)s.second.size()), 0);
      }
      ASSERT_EQ(Ole_stream_close(&st), 0);
    }
    ASSERT_EQ(Ole_docFile_sync(doc), 0);
    ASSERT_EQ(Ole_docFile_close(&doc), 0);
  }
  Ole_docFile *open(const std::string &name) {
    Url *url = MemFs_url(name);
    Ole_docFile *doc = nullptr;
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value;
    // callers check the result for null.
    EXPECT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
    Url_destroy(url);
    return doc;
  }
  static Ole_stream *stream(Ole_docFile *doc, const char *name) {
    Ole_stream *s = nullptr;
    std::u16string n = U(name);
    EXPECT_EQ(Ole_stream_openByName(doc, &s, 0, W(n)), 0);
    return s;
  }
  static Bytes readAll(Ole_stream *s) {
    Bytes b(Ole_stream_size(s));
    // Goes back to the start, so the result does not depend on how far the stream was read before.
    Ole_stream_seek(s, 0, 0);
    if (!b.empty()) {
      EXPECT_EQ(Ole_stream_readGeneric(s, b.data(), (uint32_t)b.size()), 0);
    }
    return b;
  }
};

// 36 bytes: 2 + 18, then four 32-bit words. foDelay therefore starts at 2 + 18 + 4 + 4 = 28, an
// offset the test relies on later.
Bytes fbse(uint32_t size, uint32_t foDelay) {
  Bytes b{5, 5};
  b.insert(b.end(), 18, 0);
  put32(b, size);
  put32(b, 1);
  put32(b, foDelay);
  put32(b, 0);
  return b;
}

TEST_F(EscherOle, AWordDocumentsRecordsAreCopiedWithTheirBlipsAndRead) {
  // An 8-byte header, 17 bytes before the picture and 975 of picture make 1000. The reader must
  // hand back just the 975.
  Bytes jpeg = record(0xF01D, 0x46A, join({Bytes(17, 0xCD), Bytes(975, 0x42)}));
  ASSERT_EQ(jpeg.size(), 1000u);
  Bytes fopt = record(0xF00B, 3, join({Bytes{0x7F, 0}, words({1}), Bytes{0x80, 0}, words({0x00050003}),
                                       Bytes{0x3F, 0x01}, words({2})}));
  Bytes group = container(0xF000, {record(0xF006, 0, words({1025, 2, 1, 1, 1, 1})),
                                   container(0xF001, {record(0xF007, 5, fbse(1000, 4))}, 1)});
  Bytes drawing = container(0xF002, {record(0xF008, 1, words({1, 1024})),
                                     container(0xF003, {container(0xF004, {record(0xF00A, 0, words({1024, 0x15})),
                                                                           fopt})})});
  Bytes table = join({group, Bytes{7}, drawing});
  // Four filler bytes put the picture at offset 4, the offset given to fbse above.
  write("src", {{"Table", table}, {"Delay", join({Bytes(4, 0xEE), jpeg})}});
  Ole_docFile *src = open("src");
  ASSERT_NE(src, nullptr);
  // Reading the source: the blip in the delay stream, the drawing after its label.
  Escher *e = nullptr;
  ASSERT_EQ(Escher_create(ctx, nullptr, stream(src, "Table"), stream(src, "Delay"), &e, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(e->blipCount, 1u);
  ASSERT_EQ(Escher_readImageData(e, e->blips, 0), 0);
  EXPECT_EQ(e->blips[0].dataLength, 975u);
  EXPECT_EQ(e->blips[0].data[0], 0x42);
  // After Escher_create the main stream stands at the end of the group, so skipping the label byte
  // brings it to the drawing.
  ASSERT_EQ(Escher_stream_skip(&e->main, 1), 0);
  Escher_Drawing *d = nullptr;
  ASSERT_EQ(Escher_readDrawing(e, &d), 0);
  ASSERT_EQ(d->shapeCount, 1u);
  EXPECT_EQ(d->shapes[0].spid, 1024u);
  Escher_Drawing_destroy(d);
  Escher_destroy(e);
  EXPECT_EQ(Escher_create(ctx, nullptr, nullptr, nullptr, &e, nullptr, nullptr, nullptr), Escher_Err_NoStream);
  // Copying into another document: the blip moves to the end of its delay
  // stream, the FOPT loses its text id's low word and the OLE flag goes.
  ASSERT_EQ(Ole_docFile_close(&src), 0);
  {
    Url *url = MemFs_url("dst");
    Ole_docFile *dst = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &dst, ctx), 0);
    Url_destroy(url);
    Ole_stream *tt = nullptr, *td = nullptr;
    std::u16string tn = U("Table"), dn = U("Delay");
    ASSERT_EQ(Ole_stream_createByName(dst, &tt, 0, W(tn)), 0);
    ASSERT_EQ(Ole_stream_createByName(dst, &td, 0, W(dn)), 0);
    // Bytes already in the target, so the picture must land at offset 10 and not at 0.
    ASSERT_EQ(Ole_stream_writeGeneric(td, Bytes(10, 0x11).data(), 10), 0);
    src = open("src");
    // The range covers the whole table, so the label byte between the two records is copied too.
    ASSERT_EQ(Escher_saveMSWordPicture(stream(src, "Delay"), stream(src, "Table"), td, tt, 0, (uint32_t)table.size()),
              0);
    ASSERT_EQ(Ole_docFile_sync(dst), 0);
    ASSERT_EQ(Ole_docFile_close(&dst), 0);
    ASSERT_EQ(Ole_docFile_close(&src), 0);
  }
  Ole_docFile *dst = open("dst");
  ASSERT_NE(dst, nullptr);
  Bytes copied = readAll(stream(dst, "Table")), delay = readAll(stream(dst, "Delay"));
  Ole_docFile_close(&dst);
  ASSERT_EQ(copied.size(), table.size());
  Bytes expected = table;
  // The 36-byte fbse body is the last thing in the group.
  size_t fbseAt = group.size() - 36;
  expected[fbseAt + 28] = 10; // the blip's new offset
  // The drawing ends with the fopt record, and the 16-byte 0xF00A record stands just before it.
  // Its flags follow 8 bytes of header and 4 of shape id, hence the 12.
  size_t fspFlags = group.size() + 1 + drawing.size() - fopt.size() - 16 + 12;
  ASSERT_EQ(expected[fspFlags], 0x15);
  // Only bit 0x10 is cleared: 0x15 becomes 0x05.
  expected[fspFlags] = 0x05;
  // The 0x13F entry is gone and a zeroed one stands in front, so there are still three entries and
  // the record keeps its length. In entry 0x80, 0x00050003 becomes 0x00050000.
  Bytes optOut = record(0xF00B, 3, join({Bytes(6, 0), Bytes{0x7F, 0}, words({1}), Bytes{0x80, 0}, words({0x00050000})}));
  // Both records have the same size, so this overwrites exactly the tail of the table.
  std::copy(optOut.begin(), optOut.end(), expected.end() - (ptrdiff_t)fopt.size());
  EXPECT_EQ(copied, expected);
  ASSERT_EQ(delay.size(), 1010u);
  EXPECT_EQ(Bytes(delay.begin() + 10, delay.end()), jpeg);
}

} // namespace
