// The HWP reader over files made in the test: the gates of the agent,
// record streams, DocInfo tables and character-shape rules, paragraphs and
// spans, labels, page setup and columns, tables and text boxes, pictures,
// and the hostile counts and sizes every reader of these files meets.
#include <gtest/gtest.h>

#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/hwp/tests/hwp_fixture.h"
#include "libraries/styles/edr_style_values.h"

using namespace hwptest;

namespace {

// A control fills eight UTF-16 units: the code, the id's low half, its high half, four zeros and
// the code again. 0x74626C20 becomes 0x6C20 then 0x7462. The span test counts on this size, with
// controls starting at units 1, 9 and 17.
std::u16string controlText(uint16_t code, uint32_t id) {
  return std::u16string{(char16_t)code, (char16_t)(id & 0xFFFF), (char16_t)(id >> 16), 0, 0, 0, 0, (char16_t)code};
}

// Each id is written in two places that have to agree: in the paragraph's text through
// controlText, and as the first four bytes of the record of kind 71 that describes the control.
const uint32_t TblId = 0x74626C20, GsoId = 0x67736F20, SecdId = 0x73656364, ColdId = 0x636F6C64;

// A paragraph at level q whose text holds the given text, then a table
// of rows x cols cells, each cell holding cellBody (records at level q+2).
Bytes tableParagraph(uint32_t q, uint16_t rows, uint16_t cols, const std::function<Bytes(int, int)> &cellBody,
                     int formatLevel = 5) {
  // The control header is 44 bytes: the id, three zero words, width 7200, height 3600 and 20 zero
  // bytes. drawing() below lays out its header in the same order, with the object property in the
  // second word.
  Bytes header = u32(TblId) + u32(0) + u32(0) + u32(0) + u32(7200) + u32(3600) + Bytes(20, '\0');
  // After the row and column counts come a zero and then four paddings, 100, 100, 50 and 50. The
  // nesting test reads the first 100 back as the cell's left padding.
  Bytes table = u32(0) + u16(rows) + u16(cols) + u16(0) + u16(100) + u16(100) + u16(50) + u16(50);
  for (int r = 0; r < rows; r++) table += u16(cols);
  table += u16(1);
  if (formatLevel > 2) table += u16(0);
  Bytes records = record(71, q + 1, header) + record(77, q + 2, table);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      // A cell's list header gives the column before the row, then two spans of 1. Row 1 gets a
      // height of -5000 stored as an unsigned word, so any table of two or more rows also
      // exercises a negative cell height.
      Bytes list = u16(1) + u16(0) + u32(0) + u16((uint32_t)c) + u16((uint32_t)r) + u16(1) + u16(1) + u32(3600) +
                   u32(r == 1 ? (uint32_t)-5000 : 1800) + Bytes(8, '\0') + u16(1) + Bytes(12, '\0');
      // The list header and the cell's own paragraphs share level q + 2, so cellBody must build
      // its records at that level for them to count as the cell's content.
      records += record(72, q + 2, list) + cellBody(r, c);
    }
  return paragraph(controlText(11, TblId) + u"\r", 0, 0, records, q);
}

// n tables inside each other, the innermost cell holding "x".
Bytes nested(int n, uint32_t q) {
  // Each table pushes its content two levels down, so nested(5, 0) puts the "x" paragraph at level
  // 10 and nested(20, 0) at level 40.
  if (n == 0) return paragraph(u"x\r", 0, 0, "", q);
  return tableParagraph(q, 1, 1, [&](int, int) { return nested(n - 1, q + 2); });
}

// A null result means either that the rule does not exist or that it lacks the property. A test
// that expects absence should therefore also find some other property under the same id, as the
// character-shape test does with the font size.
const Edr_Style_Property *prop(Edr *doc, int32_t styleId, int32_t type) {
  Edr_StyleRule *r = hwpRule(doc, styleId);
  return r != nullptr ? Edr_StyleRule_getProperty(r, type) : nullptr;
}

// The first group below obj (depth first) whose group type is type.
Edr_Obj findGroup(Edr_Obj obj, int32_t type) {
  // obj has to be a group, since its group data is read without a check, and obj itself is not
  // matched. The recursion keeps to this by skipping objects of other kinds first.
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    // A group is tested before its children, so when groups of one type nest, the outermost on the
    // first matching branch is returned.
    if (Edr_getGroupData(o)->type == type) return o;
    Edr_Obj f = findGroup(o, type);
    if (f != nullptr) return f;
  }
  return nullptr;
}

// Counts at every depth below obj, leaving obj itself out. As in findGroup, obj must be a group.
int countObjects(Edr_Obj obj, int kind) {
  int n = 0;
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == kind) n++;
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) n += countObjects(o, kind);
  }
  return n;
}

/* ---- the agent's gates ---------------------------------------------------------------------- */

TEST_F(HwpTest, ContentTestAndVersionGates) {
  Bytes good = hwpFile(simpleDocInfo(), {paragraph(u"ab\r")});
  uint32_t type = 0;
  // Starts away from 0 so that the later check for 0 proves the position was really reset and
  // reported.
  uint64_t pos = 9;
  EXPECT_EQ(score(good, &type), 100);
  EXPECT_EQ(type, 39u);
  // The signature's NUL replaced by another byte; a file that is no
  // compound file: 0, and the file is rewound.
  Bytes altered = compound({{"FileHeader", fileHeader(0x05000304, 0, "HWP Document FileX")}});
  EXPECT_EQ(score(altered, &type), 0);
  EXPECT_EQ(score("plain text, no compound file header here at all", &type, &pos), 0);
  EXPECT_EQ(pos, 0u);
  int mime = -1;
  // The return value is an error code and the score comes back through the pointer. The mixed-case
  // name must still get the full 100.
  EXPECT_EQ(DA_Hangul_evaluateMimeType(nullptr, nullptr, (const uint16_t *)u"APPLICATION/Hangul", &mime), 0);
  EXPECT_EQ(mime, 100);

  struct Case {
    const char *name;
    // The version packs one part per byte, so 0x05000304 is 5.0.3.4. In flags, bit 0 marks
    // compressed streams and bit 1 a password; the value 3 sets both, and the password error is
    // what must be reported.
    uint32_t version, flags;
    int result;
  } cases[] = {
      {"5.0.3.4", 0x05000304, 0, 0},
      {"5.0.0.6 (format level 2)", 0x05000006, 0, 0},
      {"5.1.0.0", 0x05010000, 0, Hangul_Err_Version},
      {"5.0.5.0", 0x05000500, 1, Hangul_Err_Version},
      {"password and compressed", 0x05000304, 3, Hangul_Err_Password},
      {"compressed", 0x05000304, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the callback because the document is handed over inside translate, while
    // the text is compared after it returns.
    std::u16string text;
    EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {paragraph(u"ab\r")}, c.flags, c.version),
                        [&](Edr *doc) { text = hwpText(doc); }),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(text, u"ab\n");
    }
  }
  EXPECT_EQ(Hangul_formatLevel(0x05000306), 5);
  EXPECT_EQ(Hangul_formatLevel(0x05000006), 2);
}

// Each element of the list becomes a section of its own. A missing section after the first ends
// the walk with success, while a missing first section is an error, so the two cases must stay
// distinct in the reader.
TEST_F(HwpTest, SectionsAreWalkedUntilTheFirstMissingOne) {
  std::u16string text;
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {paragraph(u"one\r"), paragraph(u"two\r")}),
                      [&](Edr *doc) { text = hwpText(doc); }),
            0);
  EXPECT_EQ(text, u"one\ntwo\n");
  // No Section0; a first record that is no paragraph header.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {}, 0, 0x05000304, {{"BodyText/Other", "x"}})), Ole_Err_NoChild);
  // Kind 67 is paragraph text. Coming before any record of kind 66 it has no paragraph to belong
  // to, and the good paragraph behind it does not rescue the section.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {record(67, 1, units(u"a")) + paragraph(u"b\r")})),
            Hangul_Err_Malformed);
}

/* ---- record streams ------------------------------------------------------------------------- */

TEST_F(HwpTest, RecordsPlainAndCompressed) {
  Bytes big(20000, 'r');
  // The sizes sit on both sides of the header's limit. The size field has 12 bits and 4095 means
  // that a separate four-byte size follows, so 4094 is the largest payload with a 4-byte header
  // and 4095 the smallest with an 8-byte one.
  Bytes records = record(66, 0, Bytes(4094, 'a')) + record(67, 1, Bytes(4095, 'b')) + record(68, 1, big);
  for (int compressed = 0; compressed < 2; compressed++) {
    SCOPED_TRACE(compressed);
    Bytes file = compound({{"S", compressed ? deflateRaw(records) : records}});
    run([&] {
      File *f = memFile(file);
      Ole_docFile *ole = nullptr;
      ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0);
      Hangul_Blockread *r = nullptr;
      int got = 0;
      // Opening the stream and reading its first record are one call. The return value tells of
      // errors and got tells whether a record was read, so both have to be checked.
      ASSERT_EQ(Hangul_Blockread_getFirstBlock(&got, &r, (const uint16_t *)u"S", ole, 0, compressed), 0);
      ASSERT_EQ(got, 1);
      EXPECT_EQ(r->length, 4u + 4094u);
      ASSERT_EQ(Hangul_Blockread_getNextBlock(&got, r), 0);
      EXPECT_EQ(r->length, 8u + 4095u);
      ASSERT_EQ(Hangul_Blockread_getNextBlock(&got, r), 0);
      EXPECT_EQ(r->dataSize, 20000u);
      // The third record takes 20008 bytes with its long header, and 32768 is the smallest power
      // of two that holds it.
      EXPECT_EQ(r->capacity, 32768u);
      // The buffer keeps the header in front of the payload, so the data of a record with a long
      // header starts at byte 8.
      EXPECT_EQ(memcmp(r->buffer + 8, big.data(), big.size()), 0);
      // The end of the stream is no error: the call returns 0 and clears got.
      ASSERT_EQ(Hangul_Blockread_getNextBlock(&got, r), 0);
      EXPECT_EQ(got, 0);
      // Closed in the reverse order of opening, because the reader was opened from the compound
      // file and that from the file handle.
      Hangul_Blockread_closeHandle(&r);
      Ole_docFile_close(&ole);
      File_close(f);
    });
  }
}

TEST_F(HwpTest, HostileRecordSizesEndCleanly) {
  struct Case {
    const char *name;
    Bytes stream;
    // records is the number of whole records handed out before the stream ends or fails. The
    // zero-size case delivers its good first record and then fails, giving 1. A stream that stops
    // inside a header counts as a normal end, with result 0.
    int result, records;
  } cases[] = {
      {"zero size", record(66, 0, "ab") + u32(67), Hangul_Err_Malformed, 1},
      {"size near 2^31", u32(66 | 4095u << 20) + u32(0x7FFFFFF0u) + "abc", Hangul_Err_Malformed, 0},
      {"size 2^32 - 1", u32(66 | 4095u << 20) + u32(0xFFFFFFFFu), Hangul_Err_Malformed, 0},
      {"record cut short", record(66, 0, "abcd").substr(0, 6), Hangul_Err_Malformed, 0},
      {"stream ends inside a header", record(66, 0, "ab") + "\x43\x04", 0, 1},
  };
  for (const Case &c : cases)
    for (int compressed = 0; compressed < 2; compressed++) {
      SCOPED_TRACE(std::string(c.name) + (compressed ? " compressed" : " plain"));
      // The same damaged bytes are also deflated, so the size checks must give the same result and
      // count whether the record comes from the stream directly or through the inflater.
      Bytes file = compound({{"S", compressed ? deflateRaw(c.stream) : c.stream}});
      run([&] {
        File *f = memFile(file);
        Ole_docFile *ole = nullptr;
        ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0);
        Hangul_Blockread *r = nullptr;
        int got = 0, n = 0;
        // The first call can already fail, which leaves n at 0. After that the loop counts each
        // record before asking for the next, so n excludes the one that failed.
        int err = Hangul_Blockread_getFirstBlock(&got, &r, (const uint16_t *)u"S", ole, 0, compressed);
        while (err == 0 && got) n++, err = Hangul_Blockread_getNextBlock(&got, r);
        EXPECT_EQ(err, c.result) << c.name << " " << compressed;
        EXPECT_EQ(n, c.records) << c.name << " " << compressed;
        Hangul_Blockread_closeHandle(&r);
        Ole_docFile_close(&ole);
        File_close(f);
      });
    }
}

TEST_F(HwpTest, CollectorHoldsTheNextParagraphBack) {
  // One paragraph with two text records, then a second paragraph. The collector learns that the
  // first has ended by meeting the second's header, and must keep that header for the next
  // content.
  Bytes s = paragraph(u"first\r") + record(67, 1, units(u"again\r")) + paragraph(u"second\r");
  Bytes file = compound({{"S", s}});
  run([&] {
    File *f = memFile(file);
    Ole_docFile *ole = nullptr;
    ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0);
    Hangul_Veneer *v = nullptr;
    Hangul_Content c = {};
    ASSERT_EQ(Hangul_Veneer_SectionStream_getFirstContent(&v, &c, ole, (const uint16_t *)u"S", 0, 0), 0);
    // header and text are offsets into c.records. 0 is a valid offset, the very start of the
    // block, so a missing part is marked with -1 instead.
    EXPECT_EQ(c.header, 0);
    // The second text record's offset replaces the first's.
    Hangul_Record r;
    ASSERT_EQ(Hangul_Record_read(c.records + c.text, c.records + c.length, &r), 0);
    EXPECT_EQ(r.size, 12u);
    // The content is reset before each further call, and once more after the last one, so every
    // collected block is released. The record held back belongs to v and survives the reset.
    Hangul_Veneer_resetSection0Content(&c);
    ASSERT_EQ(Hangul_Veneer_SectionStream_getNextContent(v, &c, (const uint16_t *)u"S", 0), 0);
    EXPECT_EQ(c.header, 0);
    ASSERT_EQ(Hangul_Record_read(c.records + c.text, c.records + c.length, &r), 0);
    // "second\r" is seven units, hence 14 bytes against 12 for the text before. Together with the
    // header at offset 0 this shows that the held-back header opened the new block.
    EXPECT_EQ(r.size, 14u);
    // Starts as a non-null value so that the check below proves a failed search clears the
    // pointer.
    const unsigned char *found = (const unsigned char *)1;
    EXPECT_EQ(Hangul_Veneer_findBlockId(&found, 2121, c.records, c.length), Hangul_Err_Missing);
    EXPECT_EQ(found, nullptr);
    Hangul_Veneer_resetSection0Content(&c);
    ASSERT_EQ(Hangul_Veneer_SectionStream_getNextContent(v, &c, (const uint16_t *)u"S", 0), 0);
    // The end of the section comes back as success with no header, not as an error.
    EXPECT_EQ(c.header, -1);
    Hangul_Veneer_resetSection0Content(&c);
    Hangul_Veneer_close(&v);
    Ole_docFile_close(&ole);
    File_close(f);
  });
}

/* ---- DocInfo tables and character shapes ---------------------------------------------------- */

TEST_F(HwpTest, DocInfoTablesAndTheirLimits) {
  // The 14 numbers given to docInfo count records by position. As used in this file, 0 is BinData,
  // 1 the skipped faces, 2 the kept faces, 8 border fills, 9 character shapes, 11 numberings and
  // 13 paragraph shapes.
  struct Case {
    const char *name;
    Bytes info;
    int result;
  } cases[] = {
      {"records before the ID mappings are skipped", record(21, 1, Bytes(3, 'x')) + simpleDocInfo(), 0},
      {"ID mappings of 70 bytes", docInfo({}, "") + record(17, 0, Bytes(70, '\0')) + simpleDocInfo(), 0},
      {"only 70-byte ID mappings", record(17, 0, Bytes(70, '\0')), Hangul_Err_Malformed},
      {"a character shape beyond a count of 0",
       docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, faceRecord(u"F") + charShapeRecord() + paraShapeRecord()),
       Hangul_Err_Malformed},
      {"huge counts with few records",
       docInfo({0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                0xFFFFFFFF},
               faceRecord(u"F") + charShapeRecord() + paraShapeRecord()),
       0},
      {"a short character shape", docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
                                          faceRecord(u"F") + record(21, 1, Bytes(40, '\0')) + paraShapeRecord()),
       Hangul_Err_Malformed},
      {"a second face id beyond the faces",
       docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
               faceRecord(u"F") + charShapeRecord(1000, 0, 0, 3) + paraShapeRecord()),
       Hangul_Err_Malformed},
      {"a BinData type of 3", docInfo({1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, record(18, 1, u16(3) + u16(1))),
       Hangul_Err_Malformed},
      {"a link path running past its record",
       docInfo({1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, record(18, 1, u16(0) + u16(200) + units(u"a.png"))),
       Hangul_Err_Malformed},
      {"a short numbering", docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1}, record(23, 1, Bytes(20, '\0'))),
       Hangul_Err_Malformed},
  };
  // The 70-byte case above keeps the first, good ID mappings (a second
  // one is skipped): build it so that the bad record comes first.
  cases[1].info = record(17, 0, Bytes(70, '\0')) + simpleDocInfo();
  // Entry 1 is replaced in both fields, so the bytes and the result written for it in the table
  // are not what runs. It is reached by index: a case inserted before it would make these lines
  // overwrite the wrong entry.
  cases[1].result = Hangul_Err_Malformed;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text;
    // The section is the same in each case, so a difference in the result can come from DocInfo
    // alone.
    EXPECT_EQ(translate(hwpFile(c.info, {paragraph(u"ab\r")}), [&](Edr *doc) { text = hwpText(doc); }), c.result);
    if (c.result == 0) {
      EXPECT_EQ(text, u"ab\n");
    }
  }
}

TEST_F(HwpTest, FaceNamesAreSkippedKeptAndIgnoredByTheCounts) {
  Bytes faces = faceRecord(u"A") + faceRecord(u"B") + faceRecord(u"C") + faceRecord(u"D") + faceRecord(u"E");
  // Positions 1 and 2 both hold 2. A and B are used up by the first count and dropped, C and D are
  // kept for the second, and E lies beyond both counts.
  Bytes info = docInfo({0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1},
                       faces + charShapeRecord(1000, 0, 0, 0) + charShapeRecord(1000, 0, 0, 1) + paraShapeRecord());
  Bytes file = hwpFile(info, {paragraph(u"ab\r")});
  run([&] {
    File *f = memFile(file);
    Ole_docFile *ole = nullptr;
    ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0);
    Hangul_DocInfo d = {};
    ASSERT_EQ(Hangul_Veneer_DocInfo_parse(ole, &d), 0);
    ASSERT_EQ(d.faceCount, 2u);
    EXPECT_EQ(std::u16string((const char16_t *)d.faces[0]), u"C");
    EXPECT_EQ(std::u16string((const char16_t *)d.faces[1]), u"D");
    ASSERT_EQ(d.charShapeCount, 2u);
    // Face ids count from 0 within the kept faces. The last argument of charShapeRecord is the id
    // looked up here, so id 1 means D, not B.
    EXPECT_EQ(std::u16string((const char16_t *)d.charShapes[1].faceName), u"D");
    Hangul_Veneer_DocInfo_finalise(&d);
    // Finalising also resets the counts, so nothing reading the structure afterwards walks the
    // released tables.
    EXPECT_EQ(d.faceCount, 0u);
    Ole_docFile_close(&ole);
    File_close(f);
  });
}

TEST_F(HwpTest, CharacterShapesBecomeStyleRules) {
  struct Case {
    const char *name;
    // Read against the case names, bits 0 and 1 of property are italic and bold, bits 2-3 the kind
    // of line, bits 4-7 its shape and bit 15 superscript. So 0x0C is kind 3 with shape 0, and 0x74
    // is kind 1 with shape 7.
    uint32_t size, property, colour;
    int32_t type;
    uint16_t keyword; // 0: the property is absent
  } cases[] = {
      {"overline, solid", 1000, 0x0C, 0, Edr_StyleP_TextDecoration, Edr_StyleV_Overline},
      {"underline of shape 7", 1000, 0x74, 0, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Double},
      {"underline of shape 7, no decoration", 1000, 0x74, 0, Edr_StyleP_TextDecoration, 0},
      {"line through, dashed: nothing", 1000, 0x18, 0, Edr_StyleP_TextDecoration, 0},
      {"bold italic", 1000, 3, 0, Edr_StyleP_FontWeight, Edr_StyleV_Bold},
      {"superscript", 1000, 0x8000, 0, Edr_StyleP_VerticalAlign, Edr_StyleV_Super},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes info = docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
                         faceRecord(u"Serif") + charShapeRecord(c.size, c.property, c.colour) + paraShapeRecord());
    EXPECT_EQ(translate(hwpFile(info, {paragraph(u"ab\r")}),
                        [&](Edr *doc) {
                          Edr_Obj text = findGroup(doc->root, Hangul_Type_TextGroup);
                          ASSERT_NE(text, nullptr);
                          int32_t id = hwpFirstStyle(text);
                          const Edr_Style_Property *p = prop(doc, id, c.type);
                          if (c.keyword == 0) EXPECT_EQ(p, nullptr);
                          else {
                            ASSERT_NE(p, nullptr);
                            EXPECT_EQ(Edr_Style_getPropertyValue(p), c.keyword);
                          }
                          // Checked in every case, which also proves that the rule exists. Without
                          // it, the cases expecting an absent property would pass on a wrong style
                          // id.
                          const Edr_Style_Property *size = prop(doc, id, Edr_StyleP_FontSize);
                          ASSERT_NE(size, nullptr);
                          // 1000 * 65536 / 7200 is 9102.2, cut to 9102.
                          EXPECT_EQ(Edr_Style_getPropertyLength(size), 9102);
                        }),
              0);
  }
  // Text colour 0xFF: opaque red.
  Bytes info = docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
                       faceRecord(u"Serif") + charShapeRecord(1000, 0, 0xFF) + paraShapeRecord());
  translate(hwpFile(info, {paragraph(u"ab\r")}), [&](Edr *doc) {
    const Edr_Style_Property *p =
        prop(doc, hwpFirstStyle(findGroup(doc->root, Hangul_Type_TextGroup)), Edr_StyleP_Color);
    ASSERT_NE(p, nullptr);
    // The lowest byte of the stored colour is red. The top byte is 0 in the record, yet the rule's
    // alpha is 255, so it is not passed through as transparency.
    const uint8_t *rgba = Edr_Style_getPropertyColor(p);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
  });
}

TEST_F(HwpTest, UnitsColoursAndRuleRegistration) {
  // 7200 HWP units make an inch, and the engine counts 65536 to the inch.
  EXPECT_EQ(Hangul_lengthFromHwp(7200), 65536);
  EXPECT_EQ(Hangul_lengthFromHwp(1000), 9102);
  // The plain conversion of -150 would be about -1365. The margin helper gives two thirds of that
  // and keeps the sign, so the two helpers cannot be swapped.
  EXPECT_EQ(Hangul_marginFromHwp(-150), -910);
  run([&] {
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    auto make = [&](int32_t width) {
      Edr_StyleRule *r = nullptr;
      // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and
      // this lambda has to return the rule.
      EXPECT_EQ(Edr_StyleRule_create(&r), 0);
      Edr_Style_Property p = {};
      EXPECT_EQ(Hangul_Edr_addPropertyLength(r, &p, Edr_StyleP_Width, (uint32_t)width), 0);
      return r;
    };
    int32_t a = 0, b = 0, c = 0;
    // r1 and r2 are separate rules with equal content, and r3 differs in its width, so the sheet
    // has one duplicate to recognise and one new rule to add.
    Edr_StyleRule *r1 = make(100), *r2 = make(100), *r3 = make(200);
    ASSERT_EQ(Hangul_Edr_addStyleRule(&r1, &a, sheet), 0);
    ASSERT_EQ(Hangul_Edr_addStyleRule(&r2, &b, sheet), 0);
    // Registering takes the rule over. For a duplicate the caller's pointer is cleared and the id
    // of the equal rule already in the sheet is returned, so r2 must not be used or destroyed
    // afterwards.
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(a, b);
    ASSERT_EQ(Hangul_Edr_addStyleRule(&r3, &c, sheet), 0);
    EXPECT_EQ(c, a + 1);
    // Despite its name, the function returns the id one past the last registered rule: with ids a
    // and a + 1 in use, it gives a + 2.
    EXPECT_EQ(Hangul_Edr_getLastBaseSelectorId(sheet), c + 1);
    // A colour whose top byte is 0xFF adds nothing.
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    Edr_Style_Property p = {};
    EXPECT_EQ(Hangul_Edr_addPropertyColor(r, &p, Edr_StyleP_Color, 0xFF00FF00u), 0);
    EXPECT_TRUE(Edr_StyleRule_isEmpty(r));
    // The first field is the line kind. With 0 the thickness of 3 is ignored and the rule stays
    // empty.
    Hangul_Border none = {0, 3, 0}, thick = {1, 20, 0};
    EXPECT_EQ(Hangul_Edr_setBorder(r, Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopWidth,
                                   Edr_StyleP_BorderTopColor, &none),
              0);
    EXPECT_TRUE(Edr_StyleRule_isEmpty(r));
    EXPECT_EQ(Hangul_Edr_setBorder(r, Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopWidth,
                                   Edr_StyleP_BorderTopColor, &thick),
              0);
    ASSERT_NE(Edr_StyleRule_getProperty(r, Edr_StyleP_BorderTopWidth), nullptr);
    // The thickness field is not in HWP units: 20 of those would convert to 182, while the rule
    // holds 310.
    EXPECT_EQ(Edr_Style_getPropertyLength(Edr_StyleRule_getProperty(r, Edr_StyleP_BorderTopWidth)), 310);
    // This rule was not registered with the sheet, so the test still owns it and destroys it
    // itself.
    Edr_StyleRule_destroy(r);
    Edr_StyleSheet_destroy(sheet);
  });
}

/* ---- numbering labels and bullets ----------------------------------------------------------- */

Bytes numberingRecord(const std::vector<std::pair<uint32_t, std::u16string>> &levels, uint16_t start) {
  Bytes d;
  // All seven levels are written even when fewer are given, because the start number is found
  // after the seventh. A level left out becomes format 0 with an empty string, 14 bytes long.
  for (int l = 0; l < 7; l++) {
    uint32_t format = l < (int)levels.size() ? levels[l].first : 0;
    std::u16string s = l < (int)levels.size() ? levels[l].second : u"";
    // The number format starts at bit 5 of the first word. The string length counts UTF-16 units,
    // not bytes.
    d += u32(format << 5) + Bytes(8, '\0') + u16((uint32_t)s.size()) + units(s);
  }
  return d + u16(start);
}

TEST(HwpLabels, NumberFormatsAndFormatStrings) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, std::u16string>> levels;
    int level;
    // These are the numbers as they will be shown, indexed from level 0, while ^n counts from 1.
    // In the bracket case ^2 therefore takes counters[1], which is 4, and gives IV.
    std::vector<uint16_t> counters;
    // Numbers outside a format's range fall back to its first sign: letters at 0 and at 27 both
    // give "a", and circled digits at 21 give the circled 1. An unknown format drops the number
    // but keeps the punctuation.
    std::u16string label;
  } cases[] = {
      {"decimal", {{0, u"^1."}}, 0, {3}, u"3."},
      {"capital letter", {{4, u"^1."}}, 0, {3}, u"C."},
      {"syllable", {{8, u"^1."}}, 0, {3}, u"\uB2E4."},
      {"roman in brackets", {{0, u""}, {2, u"(^2)"}}, 1, {0, 4}, u"(IV)"},
      {"two levels", {{0, u"^1.^2"}, {0, u""}}, 0, {2, 5}, u"2.5"},
      {"small letter at 0", {{5, u"^1"}}, 0, {0}, u"a"},
      {"small letter at 27", {{5, u"^1"}}, 0, {27}, u"a"},
      {"circled digit at 21", {{1, u"^1"}}, 0, {21}, u"\u2460"},
      {"letters and spaces dropped", {{0, u"Chapter ^1 -"}}, 0, {7}, u"7-"},
      {"format 20 gives nothing", {{20, u"^1)"}}, 0, {3}, u")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes rec = numberingRecord(c.levels, 0);
    Hangul_Numbering n = {};
    ASSERT_EQ(Hangul_TabStop_registerRule((const unsigned char *)rec.data(), (uint32_t)rec.size(), &n), 0);
    // Padded with zeros to all seven levels, because a format string may refer to a level other
    // than its own.
    uint16_t counters[7] = {};
    for (size_t i = 0; i < c.counters.size(); i++) counters[i] = c.counters[i];
    int length = 0;
    uint16_t *label = Hangul_TabStop_getString(&n, counters, c.level, &length);
    ASSERT_NE(label, nullptr);
    // The text is built from the returned length, so the check does not depend on a terminator.
    EXPECT_EQ(std::u16string((const char16_t *)label, (size_t)length), c.label);
    // The label is allocated for the caller, and so are the tokens of each level, which are freed
    // separately below.
    Pal_Mem_free(label);
    for (auto &l : n.levels) Pal_Mem_free(l.tokens);
  }
  // An empty format string gives no label; start numbers; a short record.
  Bytes rec = numberingRecord({{0, u""}}, 5);
  Hangul_Numbering n = {};
  ASSERT_EQ(Hangul_TabStop_registerRule((const unsigned char *)rec.data(), (uint32_t)rec.size(), &n), 0);
  // The counter is stored one below the start number, 4 for a start of 5 and 0 for a start of 1,
  // so that raising it for the first paragraph gives the start number itself.
  EXPECT_EQ(n.counters[0], 4);
  // Set to 9 so that the check for 0 shows the length is written even when no label is returned.
  int length = 9;
  EXPECT_EQ(Hangul_TabStop_getString(&n, n.counters, 0, &length), nullptr);
  EXPECT_EQ(length, 0);
  // Levels run from 0 to 6, so 7 must be refused before it is used as an index. Paragraph shapes
  // can carry this value, as the next test shows.
  EXPECT_EQ(Hangul_TabStop_getString(&n, n.counters, 7, &length), nullptr);
  rec = numberingRecord({{0, u"^1."}}, 1);
  ASSERT_EQ(Hangul_TabStop_registerRule((const unsigned char *)rec.data(), (uint32_t)rec.size(), &n), 0);
  EXPECT_EQ(n.counters[0], 0);
  for (auto &l : n.levels) Pal_Mem_free(l.tokens);
  // Level 0 takes 20 bytes here: 4 + 8 + 2 + 6 for "^1.". A length of 30 ends ten bytes into level
  // 1, before its string length.
  EXPECT_EQ(Hangul_TabStop_registerRule((const unsigned char *)rec.data(), 30, &n), Hangul_Err_Malformed);
  // Bullets.
  // Symbol-font codes through the table; the author's own characters stand;
  // unknown symbol codes, controls and lone surrogates show the circle.
  const uint16_t bullets[][2] = {{0xF0FC, 0x2713}, {0xF06C, 0x25CF}, {0x25B6, 0x25B6}, {'-', '-'},
                                 {0x2022, 0x2022}, {0xF0E0, 0x25CF}, {0x0000, 0x25CF}, {0x000D, 0x25CF},
                                 {0xD800, 0x25CF}};
  Bytes b;
  for (const auto &c : bullets) {
    uint16_t bullet = 0;
    // The bullet's character follows 12 bytes of other data, so 14 bytes is the least that holds
    // it. The check after the loop passes 13, which cuts the character in half.
    b = Bytes(12, '\0') + u16(c[0]);
    EXPECT_EQ(Hangul_TabStop_getSymbol((const unsigned char *)b.data(), (uint32_t)b.size(), &bullet), 0);
    EXPECT_EQ(bullet, c[1]) << std::hex << c[0];
  }
  uint16_t bullet = 0;
  EXPECT_EQ(Hangul_TabStop_getSymbol((const unsigned char *)b.data(), 13, &bullet), Hangul_Err_Malformed);
}

TEST_F(HwpTest, NumberedParagraphsCountByLevelAndLevelSevenHasNoLabel) {
  // Paragraph shapes: numbering 1 at levels 0, 1 and 7.
  auto shape = [](uint32_t level) { return paraShapeRecord(2u << 23 | level << 25, 160, 1); };
  Bytes info = docInfo({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 3},
                       faceRecord(u"F") + charShapeRecord() + record(23, 1, numberingRecord({{0, u"^1."}, {0, u"^1.^2"}}, 0)) +
                           shape(0) + shape(1) + shape(7));
  Bytes section = paragraph(u"a\r", 0) + paragraph(u"b\r", 0) + paragraph(u"c\r", 1) + paragraph(u"d\r", 0) +
                  paragraph(u"e\r", 2) + paragraph(u"f\r", 1);
  std::u16string text;
  EXPECT_EQ(translate(hwpFile(info, {section}), [&](Edr *doc) { text = hwpText(doc); }), 0);
  // c restarts nothing and shows level 0's current 2 with its own 1. d raises level 0 to 3, e has
  // no label and changes no counter, and f starts level 1 again, giving 3.1 rather than 3.2.
  EXPECT_EQ(text, u"1. a\n2. b\n2.1 c\n3. d\ne\n3.1 f\n");
}

/* ---- paragraphs and spans ------------------------------------------------------------------- */

TEST_F(HwpTest, SpansFollowRunsControlsAndHighlights) {
  struct Case {
    const char *name;
    Bytes section;
    // The numbers are group types, nested as in the tree, and t is a text object. Each 8 is one
    // span, so counting them shows where the text was split; the highlighted span carries an extra
    // s.
    std::string shape;
    // The closing \r becomes \n, so cases built without one have no line end. The highlight case
    // gives three spans, "ab", "cd" and "e", so its range of 2 to 4 excludes the unit at 4.
    std::u16string text;
  } cases[] = {
      {"one run", paragraph(u"ab\r", 0, 3), "1(4(3(8(t))))", u"ab\n"},
      {"two runs", record(66, 0, Bytes(8, '\0') + u16(0) + Bytes(12, '\0')) + record(67, 1, units(u"ab")) +
                       record(68, 1, u32(0) + u32(1) + u32(1) + u32(2)),
       "1(4(3(8(t) 8(t))))", u"ab"},
      {"a tab between words", paragraph(u"ab" + controlText(9, 0) + u"cd"), "1(4(3(8(t) 8(t) 8(t))))",
       u"ab\tcd"},
      {"empty paragraph", record(66, 0, Bytes(8, '\0') + u16(0) + Bytes(12, '\0')) + record(68, 1, u32(0) + u32(2)),
       "1(4(3(8(t))))", u"\n"},
      {"two leading spaces", paragraph(u"  a"), "1(4(3(8(t))))", u"\u00A0 a"},
      {"highlight over units 2-4",
       paragraph(u"abcde", 0, 0, record(70, 1, u32(2) + u32(4) + u32(0x000000FF))), "1(4(3(8(t) 8(s t) 8(t))))",
       u"abcde"},
      {"a highlight of kind 1 is ignored",
       paragraph(u"abcde", 0, 0, record(70, 1, u32(2) + u32(4) + u32(0x010000FF))), "1(4(3(8(t))))", u"abcde"},
      {"an unknown control block is dropped", paragraph(u"a" + controlText(3, 0x12345678) + u"b"),
       "1(4(3(8(t) 8(t))))", u"ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {c.section}),
                        [&](Edr *doc) {
                          EXPECT_EQ(shape(doc->root), c.shape);
                          EXPECT_EQ(hwpText(doc), c.text);
                        }),
              0);
  }
}

TEST(HwpSpans, ChoppersSplitAndNumberControls) {
  Hangul_Span *list = nullptr;
  ASSERT_EQ(Hangul_Span_initialise(&list), 0);
  // A list pointer that is already set is refused, which keeps the existing list from being
  // overwritten and lost.
  EXPECT_EQ(Hangul_Span_initialise(&list), Hangul_Err_Missing);
  // A table control, an inline control, a drawing control.
  std::u16string t = u"a" + controlText(11, TblId) + controlText(8, 0) + controlText(11, GsoId) + u"b";
  ASSERT_EQ(Hangul_Chopper_controlBlock(list, (const uint16_t *)t.data(), (const uint16_t *)t.data() + t.size()), 0);
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  // The last node marks the end of the text and is no span, so the loop stops at the node without
  // a successor.
  for (Hangul_Span *s = Hangul_Span_getHead(list); s->next != nullptr; s = s->next)
    spans.push_back({s->start, s->control});
  // The second number ties an object control to its control record. The table takes 0; the control
  // of code 8 carries 1 without using it up, so the drawing after it also gets 1.
  EXPECT_EQ(spans, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {9, 1}, {17, 1}, {25, 0}}));
  // Runs out of order end cleanly.
  Bytes runs = u32(10) + u32(1) + u32(2) + u32(2) + u32(30) + u32(3);
  // The starts run 10, 2, 30 over a text of 26 units, so one goes backwards and one lies past the
  // end. Both are tolerated, with result 0.
  EXPECT_EQ(Hangul_Chopper_fontStyle(list, (const unsigned char *)runs.data(),
                                     (const unsigned char *)runs.data() + runs.size()),
            0);
  // A run is a pair of four-byte values, and seven bytes do not make one whole pair.
  EXPECT_EQ(Hangul_Chopper_fontStyle(list, (const unsigned char *)runs.data(),
                                     (const unsigned char *)runs.data() + 7),
            Hangul_Err_Malformed);
  Hangul_Span_finalise(&list);
  EXPECT_EQ(list, nullptr);
  std::u16string n = u"\x1F  \x2024";
  // Replaces characters in place, one unit for one unit, so span offsets computed on the text stay
  // valid.
  Hangul_Util_setMatchingText((uint16_t *)n.data(), (uint32_t)n.size());
  EXPECT_EQ(n, u"\u00A0  \u00B7");
}

/* ---- page setup and columns ----------------------------------------------------------------- */

Bytes sectionDefinition(bool landscape, const Bytes &columns) {
  // The margins of 8504 leave 59528 - 17008 = 42520 units across. The landscape flag leaves the
  // stored sizes as they are and swaps their use, so 84188 - 17008 = 67180 remain.
  Bytes page = u32(59528) + u32(84188) + u32(8504) + u32(8504) + u32(5668) + u32(4252) + u32(4252) + u32(4252) +
               u32(0) + u32(landscape ? 1 : 0);
  std::u16string text = controlText(2, SecdId);
  Bytes more = record(71, 1, u32(SecdId) + Bytes(20, '\0')) + record(73, 2, page);
  if (!columns.empty()) {
    text += controlText(2, ColdId);
    // The column record must come after the section record, as its control does in the text:
    // controls and records are matched by order.
    more += record(71, 1, columns);
  }
  return paragraph(text + u"x\r", 0, 0, more);
}

TEST_F(HwpTest, PageSetupAndColumns) {
  struct Case {
    const char *name;
    bool landscape;
    // Byte 4 holds the column count from bit 2 up, and 0x10 in byte 5 marks equal widths with the
    // gap behind it. Otherwise a zero is followed by width, gap, width and so on, as shares of the
    // whole.
    Bytes columns;
    // Fixed figures, slightly below exact scaling: 59528 * 65536 / 7200 is about 541837, against
    // 541836 here.
    int32_t width, height;
    // Equal columns share what the gap leaves: (42520 - 2268) / 2 = 20126. Shares 3, 2 and 5 add
    // up to 10, so the landscape columns get 3/10 and 5/10 of 67180. Shares adding up to 0 would
    // mean a division by zero, hence the equal thirds.
    std::vector<int32_t> columnWidths; // HWP units
  } cases[] = {
      {"A4 portrait, two equal columns", false, u32(ColdId) + Bytes(1, 2 << 2) + Bytes(1, 0x10) + u16(2268), 541836,
       766296, {20126, 20126}},
      {"landscape, two columns of given widths", true,
       u32(ColdId) + Bytes(1, 2 << 2) + Bytes(1, 0) + u16(0) + u16(3) + u16(2) + u16(5), 766296, 541836,
       {67180 * 3 / 10, 67180 * 5 / 10}},
      {"a zero sum of widths gives equal columns", false,
       u32(ColdId) + Bytes(1, 3 << 2) + Bytes(1, 0) + u16(0) + u16(0) + u16(0) + u16(0) + u16(0) + u16(0),
       541836, 766296, {42520 / 3, 42520 / 3, 42520 / 3}},
      {"one column adds no columns", false, u32(ColdId) + Bytes(1, 1 << 2) + Bytes(1, 0x10) + u16(0), 541836,
       766296, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {sectionDefinition(c.landscape, c.columns)}),
                        [&](Edr *doc) {
                          Edr_Obj section = findGroup(doc->root, Hangul_Type_Section);
                          ASSERT_NE(section, nullptr);
                          // Working room handed to the call below, kept in scope for as long as
                          // ids is read. The list of ids ends with a 0.
                          int32_t idsOne[2];
                          const int32_t *ids = Edr_Group_styleNames(Edr_getGroupData(section), idsOne);
                          ASSERT_NE(ids, nullptr);
                          const Edr_Style_Property *w = prop(doc, ids[0], Edr_StyleP_Width);
                          const Edr_Style_Property *h = prop(doc, ids[0], Edr_StyleP_Height);
                          ASSERT_NE(w, nullptr);
                          ASSERT_NE(h, nullptr);
                          EXPECT_EQ(Edr_Style_getPropertyLength(w), c.width);
                          EXPECT_EQ(Edr_Style_getPropertyLength(h), c.height);
                          if (c.columnWidths.empty()) {
                            // With one column the section carries the page rule alone, so the list
                            // ends right after it. The return leaves the callback, not the test.
                            EXPECT_EQ(ids[1], 0);
                            return;
                          }
                          const Edr_Style_Property *cp = prop(doc, ids[1], Edr_StyleP_KeldaColumns);
                          ASSERT_NE(cp, nullptr);
                          Edr_Style_Columns *cols = Edr_Style_getPropertyColumns(cp);
                          // An ASSERT, because the loop below reads one column for each expected
                          // width.
                          ASSERT_EQ(cols->count, (int32_t)c.columnWidths.size());
                          for (size_t i = 0; i < c.columnWidths.size(); i++) {
                            Edr_Style_Column col = {};
                            Edr_Style_Columns_getColumn(cols, (int32_t)i, &col);
                            EXPECT_EQ(col.width, Hangul_lengthFromHwp((uint32_t)c.columnWidths[i])) << i;
                          }
                        }),
              0);
  }
}

/* ---- tables and text boxes ------------------------------------------------------------------ */

TEST_F(HwpTest, TablesNestAndEndCleanlyWhenTooDeep) {
  auto cell = [](int r, int c) {
    // The letter follows from 2 * r + c, so a 2 x 2 table reads a, b, c, d by rows. Level 2 fits a
    // table whose paragraph is at level 0.
    return paragraph(std::u16string(1, (char16_t)(u'a' + 2 * r + c)) + u"\r", 0, 0, "", 2);
  };
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {tableParagraph(0, 2, 2, cell)}),
                      [&](Edr *doc) {
                        EXPECT_EQ(shape(doc->root),
                                  "1(4(3(5(7(6(3(8(t))) 6(3(8(t)))) 7(6(3(8(t))) 6(3(8(t))))) 8(t))))");
                        // Each cell's paragraph ends its own line. The extra newline at the end
                        // belongs to the paragraph that holds the table, whose text goes on after
                        // the control.
                        EXPECT_EQ(hwpText(doc), u"a\nb\nc\nd\n\n");
                        Edr_Obj c = findGroup(doc->root, Hangul_Type_TableCell);
                        const Edr_Style_Property *pad = prop(doc, hwpFirstStyle(c), Edr_StyleP_PaddingLeft);
                        ASSERT_NE(pad, nullptr);
                        EXPECT_EQ(Edr_Style_getPropertyLength(pad), Hangul_lengthFromHwp(100));
                      }),
            0);
  // A 5.0.0 table has no zone count; a table of 0 rows is an empty group.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {tableParagraph(0, 1, 1, cell, 2)}, 0, 0x05000006)), 0);
  // The counts of 0 must still leave the table group in the tree and the paragraph's remaining
  // text behind it.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {tableParagraph(0, 0, 0, cell)}),
                      [&](Edr *doc) { EXPECT_EQ(shape(doc->root), "1(4(3(5 8(t))))"); }),
            0);
  std::u16string text;
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {nested(5, 0)}), [&](Edr *doc) { text = hwpText(doc); }), 0);
  // Only the start is compared, since each enclosing paragraph adds a newline of its own after the
  // table it holds.
  EXPECT_EQ(text.substr(0, 2), u"x\n");
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {nested(20, 0)})), Hangul_Err_Malformed);
  // Fewer list headers than the rows announce.
  Bytes cut = tableParagraph(0, 2, 2, cell);
  // The cut is given in bytes from the end, so a change to the cell layout in tableParagraph or to
  // the cell text moves the place where it falls.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {cut.substr(0, cut.size() - 120)})), Hangul_Err_Malformed);
}

/* ---- drawing objects and pictures ----------------------------------------------------------- */

// A paragraph holding one drawing object: control header at level 1 with
// the given property and size, then the records under it.
Bytes drawing(uint32_t property, uint32_t width, uint32_t height, const Bytes &records) {
  // The object property decides placement and the meaning of width, as the placement test shows.
  // Width and height follow two zero words, as in the table's header.
  Bytes header = u32(GsoId) + u32(property) + u32(0) + u32(0) + u32(width) + u32(height) + u32(0) + u16(0) +
                 u16(0) + u16(0) + u16(0) + Bytes(8, '\0');
  return paragraph(controlText(11, GsoId) + u"\r", 0, 0, record(71, 1, header) + records);
}

Bytes component(uint32_t id, uint32_t level, uint32_t lineThickness = 10) {
  // The thickness lies at byte 200, after the id, 192 zero bytes and one four-byte value. The
  // fields behind it are placed by offset as well, so the runs of zeros may not change length.
  Bytes d = u32(id) + Bytes(192, '\0') + u32(0x000000FF) + u16(lineThickness) + Bytes(2, '\0') + Bytes(1, 1) +
            Bytes(4, '\0') + Bytes(1, 1) + Bytes(3, '\0') + u32(0x00FF0000) + Bytes(60, '\0');
  return record(76, level, d);
}

// The id counts from 1: picture(1) refers to the first BinData record. It is stored at byte 71, an
// odd offset.
Bytes picture(uint16_t binId) { return record(85, 2, Bytes(71, '\0') + u16(binId) + Bytes(8, '\0')); }

Bytes binInfo(const Bytes &binRecords, int items) {
  // items is passed separately from the records so that a test can announce a table of no items.
  // The records below must keep the order of the counts, BinData first and paragraph shapes last.
  return docInfo({(uint32_t)items, 0, 1, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0, 1},
                 binRecords + faceRecord(u"F") + borderFillRecord() + charShapeRecord() + charShapeRecord() +
                     charShapeRecord() + charShapeRecord() + paraShapeRecord());
}

TEST_F(HwpTest, ShapesBecomePathsWithTheirStyle) {
  // A rectangle 1 inch by half an inch, line thickness 10 (becomes 33).
  Bytes rect = drawing(0, 7200, 3600, component(0x24726563, 2) + record(79, 3, Bytes(40, '\0')));
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {rect}),
                      [&](Edr *doc) {
                        EXPECT_EQ(countObjects(doc->root, Edr_ObjectType_Path), 1);
                        Edr_Obj inner = findGroup(doc->root, Hangul_Type_Image);
                        ASSERT_NE(inner, nullptr);
                        const Edr_Style_Property *w =
                            prop(doc, Edr_Group_styleNameAt(Edr_getGroupData(inner), 1), Edr_StyleP_KeldaStrokeWidth);
                        // The stroke may be in the group's second style or in its first, so both
                        // are tried before the test fails.
                        if (w == nullptr) w = prop(doc, hwpFirstStyle(inner), Edr_StyleP_KeldaStrokeWidth);
                        ASSERT_NE(w, nullptr);
                        EXPECT_EQ(Edr_Style_getPropertyLength(w), Hangul_lengthFromHwp(33));
                      }),
            0);
  // Polygons whose counts overrun their records; a line, an ellipse.
  Bytes badPolygon = drawing(0, 7200, 3600, component(0x24706F6C, 2) + record(82, 3, u32(0x10000000) + u32(0)));
  // The record is eight bytes long but announces 0x10000000 points. The count has to be checked
  // against the record before it sizes or reads anything.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {badPolygon})), Hangul_Err_Malformed);
  Bytes badCurve = drawing(0, 7200, 3600, component(0x24636F6C, 2) + record(83, 3, Bytes(36, '\0') + u16(9000)));
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {badCurve})), Hangul_Err_Malformed);
  Bytes shapes = drawing(0, 7200, 7200,
                         component(0x246C696E, 2) + record(78, 3, u32(0) + u32(0) + u32(100) + u32(100) + Bytes(1, '\0')) +
                             component(0x24656C6C, 2) + record(80, 3, Bytes(60, '\0')));
  // One drawing object with two components must give a path for each.
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {shapes}),
                      [&](Edr *doc) { EXPECT_EQ(countObjects(doc->root, Edr_ObjectType_Path), 2); }),
            0);
  // A short line block deep below the control header is not read.
  Bytes deep = drawing(0, 7200, 3600, record(76, 5, u32(0x24726563) + Bytes(40, '\0')) + record(79, 6, Bytes(4, 0)));
  EXPECT_EQ(translate(hwpFile(simpleDocInfo(), {deep})), 0);
}

// A 2 x 2 grey PNG.
Bytes tinyPng() {
  auto chunk = [](const char *type, const Bytes &data) {
    Bytes body = Bytes(type, 4) + data;
    // A PNG chunk's checksum covers the type and the data but not the length, while the length
    // counts the data alone.
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size());
    Bytes len = u32(0), c = u32(0);
    // PNG stores numbers with the highest byte first, so the four bytes are written by shifts from
    // 24 down to 0.
    for (int i = 0; i < 4; i++) len[i] = (char)(data.size() >> (24 - 8 * i)), c[i] = (char)(crc >> (24 - 8 * i));
    return len + body + c;
  };
  // The explicit size is needed because the literal holds zero bytes, which would otherwise end
  // it. It gives width 2, height 2, depth 8 and grey.
  Bytes ihdr = Bytes("\0\0\0\2\0\0\0\2\x08\0\0\0\0", 13);
  // Two rows, each a filter byte of 0 followed by two grey samples.
  Bytes raw = Bytes("\0\x80\x80\0\x80\x80", 6);
  uLongf n = compressBound(raw.size());
  Bytes z(n, '\0');
  // n goes in as the room available and comes back as the size used, hence the resize. PNG wants
  // the zlib wrapper, unlike the raw deflate data of the HWP streams.
  compress((Bytef *)z.data(), &n, (const Bytef *)raw.data(), raw.size());
  z.resize(n);
  return Bytes("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

TEST_F(HwpTest, PicturesFromBinDataAndTheirPlaceholders) {
  Bytes png = tinyPng();
  // Type 1 is an embedded item, followed by its id 3 and its extension with a length in units. Id
  // and extension together name the stream, BIN0003.png.
  Bytes embed = record(18, 1, u16(1) + u16(3) + u16(3) + units(u"png"));
  Bytes pictureSection = drawing(1, 7200, 7200, component(0x24706963, 2) + picture(1));
  for (int compressed = 0; compressed < 2; compressed++) {
    SCOPED_TRACE(compressed);
    Bytes data = compressed ? deflateRaw(png) : png;
    Bytes file = hwpFile(binInfo(embed, 1), {pictureSection}, compressed, 0x05000304,
                         {{"BinData/BIN0003.png", data}, {"BinData/BIN000A.bmp", data}});
    EXPECT_EQ(translate(file), 0);
    // The item read whole: both passes of the inflater give its exact size.
    run([&] {
      File *f = memFile(file);
      Ole_docFile *ole = nullptr;
      ASSERT_EQ(Ole_docFile_openByFileHandle(f, &ole), 0);
      uint16_t png3[] = {'p', 'n', 'g', 0}, bmp[] = {'b', 'm', 'p', 0};
      // The id is written as four hex digits, so item 10 must find BIN000A. Its stream holds the
      // same PNG under the bmp extension, since this call returns the bytes without judging them.
      Hangul_BinData items[2] = {{1, 3, png3, nullptr, nullptr}, {1, 10, bmp, nullptr, nullptr}};
      for (const Hangul_BinData &item : items) {
        unsigned char *out = nullptr;
        size_t size = 0;
        ASSERT_EQ(getHangulImageInfo(&item, ole, &out, &size, compressed), 0);
        EXPECT_EQ(Bytes((const char *)out, size), png);
        Pal_Mem_free(out);
      }
      Ole_docFile_close(&ole);
      File_close(f);
    });
  }
  // An embedded metafile is played into the picture's inner group.
  Bytes rect = u32(7) + u16(0x041B) + u16(100) + u16(100) + u16(0) + u16(0);
  Bytes eof = u32(3) + u16(0);
  // A metafile counts in 16-bit words: 18 bytes of header, 14 of rectangle and 6 of end record
  // make 38 bytes, so the size is 19. The 7 is the length of the largest record, the rectangle.
  Bytes wmf = u16(1) + u16(9) + u16(0x300) + u32((uint32_t)(18 + rect.size() + eof.size()) / 2) + u16(0) + u32(7) +
              u16(0) + rect + eof;
  Bytes wmfItem = record(18, 1, u16(1) + u16(1) + u16(3) + units(u"WMF"));
  EXPECT_EQ(translate(hwpFile(binInfo(wmfItem, 1), {drawing(1, 7200, 7200, component(0x24706963, 2) + picture(1))}, 1,
                              0x05000304, {{"BinData/BIN0001.WMF", deflateRaw(wmf)}}),
                      [&](Edr *doc) {
                        Edr_Obj para = findGroup(doc->root, Hangul_Type_Paragraph);
                        ASSERT_NE(para, nullptr);
                        Edr_Obj outer = Edr_getGroupData(para)->first;
                        ASSERT_NE(outer, nullptr);
                        Edr_Obj inner = Edr_getGroupData(outer)->first;
                        ASSERT_NE(inner, nullptr);
                        // The result 0 alone would not show that the metafile was drawn, since a
                        // failed picture does not fail the document. Content in the inner group
                        // does.
                        EXPECT_NE(Edr_getGroupData(inner)->first, nullptr);
                      }),
            0);
  // A bomb: 64 MiB of zeros inflated from a few kilobytes; a missing item;
  // a storage item; a BinData id beyond the table. None fails the document.
  Bytes bomb = deflateRaw(Bytes(64 << 20, '\0'));
  struct Case {
    const char *name;
    Bytes info;
    // The streams placed beside the document. The embedded item asks for BIN0003.png, so a file
    // with another name leaves it unresolved. As the documents are written with the compressed
    // flag, the data is deflated here.
    std::vector<Stream> extra;
  } cases[] = {
      {"bomb", binInfo(embed, 1), {{"BinData/BIN0003.png", bomb}}},
      {"missing stream", binInfo(embed, 1), {{"BinData/BIN0004.png", deflateRaw(png)}}},
      {"bad hex in the name", binInfo(embed, 1), {{"BinData/BINX003.png", deflateRaw(png)}}},
      {"storage", binInfo(record(18, 1, u16(2) + u16(3) + u16(0)), 1), {{"BinData/BIN0003.png", deflateRaw(png)}}},
      {"id beyond the table", binInfo("", 0), {{"BinData/BIN0003.png", deflateRaw(png)}}},
      {"remote link", binInfo(record(18, 1, u16(0) + u16(16) + units(u"http://a.b/c.png") + u16(0)), 1), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translate(hwpFile(c.info, {pictureSection}, 1, 0x05000304, c.extra),
                        [&](Edr *doc) {
                          // The placeholder (when the engine has one) or nothing.
                          EXPECT_LE(countObjects(doc->root, Edr_ObjectType_Image), 1);
                          EXPECT_NE(findGroup(doc->root, Hangul_Type_Paragraph), nullptr);
                        }),
              0);
  }
}

TEST_F(HwpTest, PicturePlacementFollowsTheObjectProperty) {
  // Placed before the drawing in the same section, because a width relative to the paper needs the
  // page size to be known.
  Bytes page = sectionDefinition(false, "");
  struct Case {
    const char *name;
    // Bit 0 places the object inline and the value from bit 15 up says what the width refers to: 4
    // is the width itself, 0 a share of the paper in hundredths of a percent, and 5 is not
    // accepted.
    uint32_t property, width;
    // For half the paper the width 59528 is first cut to 595 hundreds and then multiplied: 5000 *
    // 595 / 100 = 29750, not the exact 29764. A value of 0 marks the case that must fail.
    int32_t expectWidth;
    bool display;
  } cases[] = {
      {"inline, 100 mm", 1 | 4u << 15, 28346, Hangul_lengthFromHwp(28346), false},
      {"inline, 160 mm", 1 | 4u << 15, 45354, Hangul_lengthFromHwp(45354), true},
      {"half the paper width", 0, 5000, Hangul_lengthFromHwp(5000 * 595 / 100), true},
      {"width reference 5", 5u << 15, 5000, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pic = drawing(c.property, c.width, 7200, component(0x24726563, 2) + record(79, 3, Bytes(40, '\0')));
    int err = translate(hwpFile(simpleDocInfo(), {page + pic}), [&](Edr *doc) {
      Edr_Obj inner = findGroup(doc->root, Hangul_Type_Image);
      if (c.expectWidth == 0) return;
      ASSERT_NE(inner, nullptr);
      Edr_Obj outer = inner->parent;
      const Edr_Style_Property *display = prop(doc, hwpFirstStyle(outer), Edr_StyleP_Display);
      // display is looked for on the outer group, and its presence is what counts. Inline objects
      // go without it at 100 mm and get it at 160 mm.
      EXPECT_EQ(display != nullptr, c.display);
      bool found = false;
      int32_t idOne[2];
      // The width may be in any of the inner group's rules, so all are searched. Each width found
      // must match, and found makes sure that there was at least one.
      for (const int32_t *id = Edr_Group_styleNames(Edr_getGroupData(inner), idOne); id != nullptr && *id != 0; id++) {
        const Edr_Style_Property *w = prop(doc, *id, Edr_StyleP_Width);
        if (w == nullptr) continue;
        found = true;
        EXPECT_EQ(Edr_Style_getPropertyLength(w), c.expectWidth);
      }
      EXPECT_TRUE(found);
    });
    EXPECT_EQ(err, c.expectWidth == 0 ? Hangul_Err_Missing : 0);
  }
}

} // namespace
