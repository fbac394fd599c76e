// Drawing records read straight into the document model, from records built
// in memory: shapes with their flips, background flag, properties and
// anchors, groups and their limits, and the drawing group's pictures.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/start/file_registrars.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_direct.h"
#include "libraries/powerpoint/tests/escher_records.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Memory streams behind the borrowed-buffer callbacks: one for records, one
// for pictures.
struct DirectSource {
  // The two streams keep separate cursors, so a seek in the pictures leaves the record position
  // alone.
  Bytes records, pictures;
  size_t at = 0, pictureAt = 0;
  // Buffers handed out and not yet returned. directRead raises it and giveBack lowers it, for both
  // streams, so 0 after a read means that nothing leaked.
  int lent = 0;
};

// A null buffer asks for a skip: the cursor moves but nothing is allocated or lent. A request past
// the end fails with 3602 before the cursor or the count changes. A count of 0 with a buffer still
// allocates one byte, so the reader gets a block that it must give back like the others.
int directRead(DirectSource *s, const Bytes &bytes, size_t *at, unsigned char **buffer, uint32_t count) {
  if (*at + count > bytes.size()) return 3602;
  if (buffer != nullptr) {
    *buffer = (unsigned char *)Pal_Mem_malloc(count != 0 ? count : 1);
    memcpy(*buffer, bytes.data() + *at, count);
    s->lent++;
  }
  *at += count;
  return 0;
}
int readRecords(void *u, unsigned char **b, uint32_t n) {
  DirectSource *s = (DirectSource *)u;
  return directRead(s, s->records, &s->at, b, n);
}
int readPictures(void *u, unsigned char **b, uint32_t n) {
  DirectSource *s = (DirectSource *)u;
  return directRead(s, s->pictures, &s->pictureAt, b, n);
}
void giveBack(void *u, unsigned char *b) {
  ((DirectSource *)u)->lent--;
  Pal_Mem_free(b);
}
// An offset equal to the size is accepted and leaves the cursor at the end, where the next read of
// one byte or more fails with 3602.
int seekPictures(void *u, uint32_t offset) {
  DirectSource *s = (DirectSource *)u;
  if (offset > s->pictures.size()) return 3602;
  s->pictureAt = offset;
  return 0;
}
// Moves past the body without lending a buffer, which keeps the record cursor in step for bodies
// this test has no use for.
int skipBody(void *u, uint32_t length, Edr_Obj) { return readRecords(u, nullptr, length); }
// The host's anchor: 8 bytes read, kept as a position of the left and top.
int readAnchor(void *u, uint32_t length, Edr_StyleRule *rule) {
  unsigned char *b = nullptr;
  int err = readRecords(u, &b, length);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // The second 16-bit value goes in ahead of the first, both little-endian and signed: bytes FF FF
  // give -1, and the anchor of eight 01 bytes used below gives 257 for both.
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, (int16_t)(b[2] | b[3] << 8),
                                (int16_t)(b[0] | b[1] << 8));
  // The values are already copied into the property, so the buffer goes back before the rule is
  // touched and stays balanced even if adding the property fails.
  giveBack(u, b);
  return Edr_StyleRule_addProperty(rule, &p);
}
// Offsets of the group and shape records as the reader reports them; group is -1 for a shape that
// does not head a group.
struct DoneCall {
  int32_t group, shape;
};
// Kept outside DirectSource because that lives just as long as the lambda in readDrawing, while
// the tests look at the calls after it has returned.
std::vector<DoneCall> doneCalls;
int shapeDone(void *, Edr *, Edr_Obj, int32_t group, int32_t shape) {
  doneCalls.push_back({group, shape});
  return 0;
}

// The shape type travels in the record's instance, and the body holds the id and then the flags.
Bytes fsp(uint32_t type, uint32_t id, uint32_t flags) { return record(Escher_FSP, type, words({id, flags}), 2); }

// An FOPT of fillColor (0x0181) red and an id the name table lacks.
Bytes fopt() {
  // Two entries of 6 bytes, a 16-bit id and a 32-bit value, with the instance giving their count.
  // The record is 8 + 12 = 20 bytes long, a size the offset sum in the first test relies on.
  Bytes b;
  put16(b, 0x0181);
  put32(b, 0x0000FF);
  put16(b, 0x3FFE);
  put32(b, 7);
  return record(Escher_FOPT, 2, b, 3);
}

class EscherDirect : public EdrTest {
protected:
  // Reads the drawing into a new document's drawing group; body looks at it.
  int readDrawing(const Bytes &dg, std::function<void(Edr *, Edr_Obj)> body) {
    // A failed ASSERT leaves just the lambda, not this method, so -1 survives to tell the caller
    // that the reader was not reached.
    int err = -1;
    // The list is shared by the tests and by repeated reads within one test, so each read starts
    // it empty.
    doneCalls.clear();
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      int32_t drawingType = 0;
      ASSERT_EQ(Edr_Dict_addCharString(doc, "Drawing", &drawingType), 0);
      ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
      Edr_Obj drawing = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, drawingType, &drawing), 0);
      DirectSource s;
      s.records = dg;
      // The host's anchor goes to readAnchor and two other kinds of host body are skipped. The
      // source s is the user pointer that the callbacks receive, shapeDone included, though that
      // one ignores it.
      err = Escher_readDrawingToEdr(readRecords, giveBack, readAnchor, skipBody, skipBody, shapeDone, &s, doc, drawing);
      EXPECT_EQ(s.lent, 0) << "every lent buffer came back";
      // Runs while the document and the drawing's handle are still alive, and also after a failed
      // read, so a body that expects content belongs with input that reads well.
      body(doc, drawing);
      Edr_Obj_releaseHandle(doc, drawing);
    });
    return err;
  }
};

// The attribute-rule value of type, 0 when absent.
uint16_t attrValue(Edr *doc, Edr_Obj o, int32_t type) {
  // The getter runs with a reference claimed on the object. The rule it hands out belongs to this
  // function, which takes the value out before destroying it.
  Edr_StyleRule *rule = nullptr;
  Edr_Object_claimReference(doc, o);
  Edr_Obj_getGroupAttrStyleRule(doc, o, &rule);
  Edr_Object_releaseReference(doc, o);
  uint16_t v = rule != nullptr ? Edr_StyleRule_getPropertyValue(rule, type) : 0;
  Edr_StyleRule_destroy(rule);
  return v;
}

// The flags combine bits of the FSP record: 0x400 marks the background, 0x200 an anchor, 0x800 a
// shape type, 0x40 and 0x80 the two flips, and 5 a group that is the patriarch. The background
// stands outside the group container, which is why it becomes a sibling of the patriarch and not a
// child.
TEST_F(EscherDirect, ShapesFlipsBackgroundAndProperties) {
  Bytes dg = container(
      Escher_DgContainer,
      {record(Escher_FDG, 1, words({4, 1027})),
       container(Escher_SpContainer, {fsp(1, 1030, 0x400 | 0xA00), fopt()}),
       container(Escher_SpgrContainer,
                 {container(Escher_SpContainer, {record(Escher_FSPGR, 1, words({0, 0, 100, 50})), fsp(0, 1024, 5)}),
                  container(Escher_SpContainer, {fsp(1, 1025, 0xA00 | 0xC0), record(Escher_ClientAnchor, 0, Bytes(8, 1))}),
                  container(Escher_SpContainer, {fsp(3, 1026, 0xA00 | 0x80), fopt()})})});
  int err = readDrawing(dg,
                        [](Edr *doc, Edr_Obj drawing) {
                          Edr_Obj background = Edr_getGroupData(drawing)->first;
                          ASSERT_NE(background, nullptr);
                          int32_t backgroundStyle = 0;
                          Edr_Dict_findCharString(doc, "Background", &backgroundStyle);
                          // Without this check two zeros would compare equal below: one from a
                          // group with no style name, the other from a dictionary that lacks
                          // "Background".
                          ASSERT_NE(Edr_Group_styleNameAt(Edr_getGroupData(background), 0), 0);
                          EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(background), 0), backgroundStyle);
                          // Its properties: fillColor as a number, the unknown id in one record.
                          Edr_StyleRule *rule = nullptr;
                          Edr_Object_claimReference(doc, background);
                          Edr_Obj_getGroupInlineStyleRule(doc, background, &rule);
                          Edr_Object_releaseReference(doc, background);
                          ASSERT_NE(rule, nullptr);
                          const Edr_Style_Property *fill = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_fillColor);
                          ASSERT_NE(fill, nullptr);
                          EXPECT_EQ(fill->value.i, 0xFF);
                          int32_t count = 0, size = 0;
                          const Edr_Style_Property *unknown = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_Unknown);
                          ASSERT_NE(unknown, nullptr);
                          Edr_Style_getPropertyArray(unknown, &count, &size);
                          // One unknown entry gives 8 bytes. The product is tested, so the split
                          // between element count and element size is left open.
                          EXPECT_EQ(count * size, 8);
                          Edr_StyleRule_destroy(rule);
                          // The patriarch holds the two shapes; flips as keywords.
                          Edr_Obj patriarch = background->next;
                          ASSERT_NE(patriarch, nullptr);
                          EXPECT_EQ(attrValue(doc, patriarch, Edr_StyleP_Drawing_GroupExtent), Edr_StyleV__PositionedOrigins);
                          Edr_Obj first = Edr_getGroupData(patriarch)->first;
                          ASSERT_NE(first, nullptr);
                          ASSERT_NE(first->next, nullptr);
                          // 0xC0 carries both flip bits and gives Both; the next shape has 0x80
                          // alone and gives Top.
                          EXPECT_EQ(attrValue(doc, first, Edr_StyleP_Drawing_flip), Edr_StyleV_Both);
                          EXPECT_EQ(attrValue(doc, first->next, Edr_StyleP_Drawing_flip), Edr_StyleV_Top);
                          // This value comes from the 0x200 flag, whereas the position on the next
                          // line is the property readAnchor added to the rule. Both have to arrive
                          // in the same attribute rule.
                          EXPECT_EQ(attrValue(doc, first, Edr_StyleP_Drawing_fHaveAnchor), Edr_StyleV_True);
                          EXPECT_EQ(attrValue(doc, first, Edr_StyleP_Drawing_ClientAnchorPos), Edr_StyleV__PositionedOrigins);
                          uint32_t id = 0;
                          Edr_Object_claimReference(doc, first);
                          Edr_Drawing_getShapeId(doc, first, &id);
                          Edr_Object_releaseReference(doc, first);
                          EXPECT_EQ(id, 1025u);
                        });
  EXPECT_EQ(err, 0);
  // The shape-done calls: the patriarch heading its group, then its two
  // shapes; none for the background. Offsets from the DgContainer's header.
  ASSERT_EQ(doneCalls.size(), 3u);
  // The sum is 8 for the DgContainer's header, 16 for the FDG, and 44 for the background:
  // container header 8, FSP 16, FOPT 20. That makes 68, and the patriarch's own container follows
  // the group's header at 76. Changing a record ahead of the group means changing this sum.
  uint32_t group = 8 + 16 + (8 + 16 + 20); // past the FDG and the background's container
  EXPECT_EQ(doneCalls[0].group, (int32_t)group);
  EXPECT_EQ(doneCalls[0].shape, (int32_t)group + 8);
  EXPECT_EQ(doneCalls[1].group, -1);
}

TEST_F(EscherDirect, DamagedDrawingsEndWithTheirCodes) {
  // None of these drawings carries an FDG, so the codes below come from the containers themselves.
  // This shape is 24 bytes, a header and one FSP.
  Bytes inner = container(Escher_SpContainer, {fsp(1, 1025, 0)});
  Bytes zeroLength = container(Escher_SpgrContainer, {record(0xF00B, 0, Bytes{})});
  Bytes stranger = container(Escher_SpgrContainer, {record(0xF00B, 0, Bytes(6, 0))});
  Bytes overrun = container(Escher_SpgrContainer, {inner});
  // The shape's header starts at 32 - 24 = 8, and byte 4 of a header is the low byte of its
  // length. The length goes from 16 to 255 in a group whose body is 24 bytes.
  overrun[overrun.size() - inner.size() + 4] = 0xFF; // the shape claims more than its group holds
  Bytes deep = inner;
  // Each turn wraps the last result with a correct length, so depth is the one thing wrong with
  // this drawing.
  for (int i = 0; i < 70; i++) deep = container(Escher_SpgrContainer, {deep});
  struct Case {
    const char *what;
    Bytes dg;
    int code;
  } cases[] = {
      {"not a drawing", container(Escher_SpgrContainer, {}), 0x3A00},
      {"a zero-length record in a group", container(Escher_DgContainer, {zeroLength}), Escher_Err_ZeroLength},
      {"a stranger in a group", container(Escher_DgContainer, {stranger}), Escher_Err_Overrun},
      {"a record overrunning its group", container(Escher_DgContainer, {overrun}), Escher_Err_Overrun},
      {"groups nested too deep", container(Escher_DgContainer, {deep}), 0x3A04},
  };
  // Each case gets a new document, and readDrawing also checks that the failing paths returned
  // their buffers.
  for (const Case &c : cases) EXPECT_EQ(readDrawing(c.dg, [](Edr *, Edr_Obj) {}), c.code) << c.what;
}

// The drawing group: a short FBSE takes no index, a DIB is registered as an
// image, a metafile as bytes, a picture of the wrong kind fails.
TEST_F(EscherDirect, DrawingGroupPictures) {
  // The fields come to 32 bytes: two type bytes, 18 of uid and tag, then size, reference count and
  // offset. The resize pads them to 36, or with length 30 cuts the entry in the middle of foDelay,
  // which starts at byte 28.
  auto fbse = [](int type, uint32_t size, uint32_t foDelay, uint32_t length = 36) {
    Bytes b;
    b.push_back((unsigned char)type);
    b.push_back((unsigned char)type);
    b.insert(b.end(), 18, 0);
    put32(b, size);
    put32(b, 1);
    put32(b, foDelay);
    b.resize(length, 0);
    return record(Escher_FBSE, type, b, 2);
  };
  // A 1 by 1 DIB, 24 bits, then a metafile body.
  Bytes dib = words({40, 1, 1});
  put16(dib, 1);
  put16(dib, 24);
  // Zero-fills the rest of the 40-byte header. The single pixel then takes three bytes, blue,
  // green and red, and a fourth to pad the row to a multiple of 4.
  dib.resize(40, 0);
  dib.insert(dib.end(), {0, 0, 0xFF, 0});
  // 17 bytes, a uid and a tag, precede the DIB. With the 8-byte header the record is 8 + 17 + 44 =
  // 69 bytes, which is the offset the metafile's entry uses.
  Bytes dibRecord = record(0xF01F, 0x7A8, join({Bytes(17, 0xCD), dib}));
  // Here a uid is followed by a 34-byte metafile header and 3 bytes of data. The uid is dropped on
  // reading and the header kept, hence the 34 + 3 expected below.
  Bytes wmf = record(0xF01B, 0x216, join({Bytes(16, 0xCD), Bytes(34, 0x11), Bytes{1, 2, 3}}));
  Bytes pictures = join({dibRecord, wmf});
  Bytes fdgg = words({1026, 2, 1, 1, 1, 1});
  auto group = [&](int wmfType) {
    return container(Escher_DggContainer,
                     {record(Escher_FDGG, 0, fdgg),
                      container(Escher_BStoreContainer,
                                {fbse(7, 30, 0, 30), fbse(7, (uint32_t)dibRecord.size(), 0),
                                 fbse(wmfType, (uint32_t)wmf.size(), (uint32_t)dibRecord.size())})});
  };
  // The image library has to be up before the drawing group is read, since the DIB is registered
  // as an image. The last block takes things down in reverse, after both documents are gone.
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    DirectSource s;
    s.records = group(3);
    s.pictures = pictures;
    // Records and pictures have their own read callbacks but share giveBack, so the one count
    // covers both streams.
    ASSERT_EQ(Escher_readDrawingGroup(readRecords, giveBack, readPictures, giveBack, seekPictures, &s, doc), 0);
    EXPECT_EQ(s.lent, 0);
    Image_Handle *image = nullptr;
    unsigned char *metafile = nullptr;
    uint32_t length = 0;
    Edr_Drawing_getBlip(doc, 0, &image, &metafile, &length);
    EXPECT_NE(image, nullptr) << "the DIB, the short entry taking no index";
    Edr_Drawing_getBlip(doc, 1, &image, &metafile, &length);
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(length, 34u + 3u);
  });
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    DirectSource s;
    s.records = group(5); // a JPEG entry pointing at a WMF record whose instance is not a JPEG's
    // The DIB stays in front, so the offset 69 still lands on a record header and the first two
    // entries read as before. The failure therefore comes from the third.
    s.pictures = join({dibRecord, record(0xF01B, 0x999, Bytes(60, 0))});
    EXPECT_EQ(Escher_readDrawingGroup(readRecords, giveBack, readPictures, giveBack, seekPictures, &s, doc), 0x3A03);
  });
  run([&] {
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
    Image_finalise(ctx);
  });
}

} // namespace
