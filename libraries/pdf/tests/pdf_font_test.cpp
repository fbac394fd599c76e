// Font references: names and styles, encodings to Unicode, CID widths,
// Type 3 records, and the fonts of corpus files against pdffonts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/tests/pdf_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/core/tests/support/test_fonts.h"

// (A named namespace keeps this file out of the test batches.)
namespace pdffonts {

using namespace pdftest;

// Opens a small PDF built from a list of object bodies and closes it at scope end. The bytes are a
// member because the memory stream is handed a pointer into them: the destructor body closes the
// file before the members are destroyed, so the buffer outlives its reader.
struct OpenFile {
  std::string bytes;
  PDFFile *pdf = nullptr;
  explicit OpenFile(std::vector<std::string> objects) {
    // The catalog always takes object 1, so the caller's entry at index i becomes object i + 2.
    // Its /Pages 2 0 R then points at the first test object rather than a page tree, which is why
    // the tests fetch objects by number.
    objects.insert(objects.begin(), catalog);
    bytes = buildPdf(objects).bytes;
    // EXPECT, not ASSERT: GoogleTest's ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_EQ(openBytes(bytes, &pdf), 0);
  }
  ~OpenFile() { PDFFile_Close(pdf, nullptr); }
  // Drops the lookup's error code; the returned pointer is the only result, and it starts out null
  // in resolve.
  PDFObject *object(int n) {
    int err = 0;
    return resolve(pdf, n, &err);
  }
};

// Each row gives the BaseFont entry and what the reference must hold. A subset tag such as ABCDEF+
// is dropped, and a hyphenated name yields the full name and then the family, while a style after
// a comma leaves the family alone. A missing BaseFont differs from an unusable one: weight 0 with
// Times-Roman against 400 with Times. Semibold does not count as bold here and stays at 400.
TEST(PdfFontNames, BaseFontNamesAndStyles) {
  struct Case {
    const char *dict;
    const char *name;
    int32_t weight;
    int32_t variant, style;
    uint32_t flags;
  } cases[] = {
      {"/BaseFont /ABCDEF+Arial-BoldItalicMT", "Arial-BoldItalicMT,Arial", 700, PDFFontStyle_Normal,
       PDFFontStyle_Italic, 0x1106},
      {"/BaseFont /Helvetica", "Helvetica", 400, PDFFontStyle_Normal, PDFFontStyle_Normal, 0x1003},
      {"/BaseFont /X", "Times", 400, PDFFontStyle_Normal, PDFFontStyle_Normal, 0x1003},
      {"", "Times-Roman", 0, PDFFontStyle_Normal, PDFFontStyle_Normal, 0x1003}, // the initial values
      {"/BaseFont /Minion-SemiboldCaps", "Minion-SemiboldCaps,Minion", 400, PDFFontStyle_SmallCaps,
       PDFFontStyle_Normal, 0x1033},
      {"/BaseFont /Arial,BoldItalic", "Arial", 700, PDFFontStyle_Normal, PDFFontStyle_Italic, 0x1106},
      {"/BaseFont /Foo-LightOblique", "Foo-LightOblique,Foo", 200, PDFFontStyle_Normal, PDFFontStyle_Oblique,
       0x1201},
      {"/BaseFont /Bar-BlackSC", "Bar-BlackSC,Bar", 900, PDFFontStyle_SmallCaps, PDFFontStyle_Normal, 0x1038},
      {"/BaseFont /Baz-ExtraBold", "Baz-ExtraBold,Baz", 900, PDFFontStyle_Normal, PDFFontStyle_Normal, 0x1008},
  };
  std::vector<std::string> objects;
  // The unknown subtype leaves only the name handling to test. Making the reference still succeeds
  // for such a font; the complaint is kept in deferredError, which is checked after the loop.
  for (const Case &c : cases) objects.push_back(std::string("<< /Type /Font /Subtype /Unknown ") + c.dict + " >>");
  OpenFile f(objects);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case &c = cases[i];
    PDFFontRef *ref = nullptr;
    // Row 0 is object 2 because the catalog is object 1. ASSERT stops the test before a null ref
    // could be dereferenced below.
    ASSERT_EQ(PDFFont_makeFontRef(f.pdf, f.object((int)i + 2), &ref), 0) << c.dict;
    EXPECT_STREQ(ref->name, c.name) << c.dict;
    EXPECT_EQ(ref->weight, c.weight) << c.dict;
    EXPECT_EQ(ref->variant, c.variant) << c.dict;
    EXPECT_EQ(ref->style, c.style) << c.dict;
    EXPECT_EQ(ref->openFlags, c.flags) << c.dict;
    PDFFont_freeFontRef(ref);
  }
  EXPECT_EQ(f.pdf->deferredError, PDF_Error_UnknownFontType);
  const char *names[2];
  char buffer[254];
  // With 1 as the third argument, the Latin-1 byte E9 comes back as the UTF-8 pair C3 A9.
  EXPECT_EQ(splitFontNames("Caf\xE9,Sans", buffer, 1, names), 2);
  EXPECT_STREQ(names[0], "Caf\xC3\xA9");
  EXPECT_STREQ(names[1], "Sans");
  // The result array has two slots, so a third name is left out and the count stays at 2.
  EXPECT_EQ(splitFontNames("A,B,C", buffer, 0, names), 2);
  // No buffer size is passed, so the 254 bytes declared above must suit what the function assumes.
  // A name of 300 characters does not fit and gives no names at all, rather than a shortened one.
  EXPECT_EQ(splitFontNames(std::string(300, 'x').c_str(), buffer, 0, names), 0);
}

// The Unicode text of bytes shown with a font.
std::u16string shown(PDFFile *pdf, const PDFFontRef *ref, const std::string &bytes) {
  PDFObject s;
  memset(&s, 0, sizeof s);
  EXPECT_EQ(PDFObject_makeString(&s, (const unsigned char *)bytes.data(), bytes.size()), 0);
  uint16_t *out = nullptr;
  EXPECT_EQ(PDFFont_toUnicodeWithRef(pdf, ref, (PDFStringBody *)s.value.p, &out), 0);
  std::u16string text;
  // The result is zero-terminated UTF-16, so the text ends at the first zero unit; a null result
  // reads as empty text.
  for (uint16_t *p = out; p != nullptr && *p != 0; p++) text += (char16_t)*p;
  // The converted text belongs to the caller and goes back through the platform allocator.
  Pal_Mem_free(out);
  // The string object itself is on the stack, so only what hangs off it may be freed.
  PDFObject_freeNotTopDeep(&s, 1);
  return text;
}

// Covers where a code's Unicode value can come from: a named encoding, Differences over a base, a
// ToUnicode CMap, and a composite font whose CMap is unknown. The numbers after the entries are
// object numbers, which the cases and the 6 0 R and 9 0 R references rely on; inserting an entry
// shifts them all.
TEST(PdfFontUnicode, EncodingsDifferencesAndToUnicode) {
  OpenFile f({
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",                // 2
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 /space /a.alt] >> >>", // 3
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [0 /A /B] >> >>",    // 4
      "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /ToUnicode 6 0 R >>",                           // 5
      stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                 "endcodespacerange 1 beginbfchar <41> <0416> endbfchar endcmap CMapName currentdict /CMap "
                 "defineresource pop end end"),                                                            // 6
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 (bad)] >> >>",   // 7
      "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /No-Such-CMap /DescendantFonts [9 0 R] >>", // 8
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) /Ordering (Nowhere)"
      " /Supplement 0 >> /FontDescriptor << /Flags 4 >> >>",                                               // 9
  });
  // In WinAnsi 0x80 is the euro sign, while 0x81 has no glyph and passes through as U+0081. The
  // literal is split before A because A is a hex digit and would join the escape. For object 5,
  // ToUnicode maps only 0x41, so A becomes U+0416 and B keeps its own value. For object 8 the
  // three bytes give a single question mark, not one each.
  struct Case {
    int object;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {2, "\x80\x81" "A", u"\u20AC\u0081A"},
      {3, " !A", u" \uFFFDA"},     // a.alt is no known glyph name; others stay Standard
      {4, std::string("\x01", 1), u"B"}, // code 0 is skipped
      {4, std::string("A\0B", 3), u"A"}, // cut at the NUL
      {5, "AB", u"\u0416B"},
      {8, "xyz", u"?"},            // the CMap did not load
  };
  for (const Case &c : cases) {
    PDFFontRef *ref = nullptr;
    int err = PDFFont_makeFontRef(f.pdf, f.object(c.object), &ref);
    ASSERT_EQ(err, 0) << c.object;
    EXPECT_EQ(shown(f.pdf, ref, c.bytes), c.text) << c.object;
    PDFFont_freeFontRef(ref);
  }
  PDFFontRef *ref = nullptr;
  // Differences may hold only numbers and names, so the string (bad) fails the whole font, and no
  // reference is handed out.
  EXPECT_EQ(PDFFont_makeFontRef(f.pdf, f.object(7), &ref), PDF_Error_BadDifferences);
  EXPECT_EQ(ref, nullptr);
  // A second reference reuses the interpretation kept with the dictionary.
  PDFFontRef *a = nullptr, *b = nullptr;
  // Both references are held at the same time, so equal pointers below mean real sharing and not a
  // freed address used again.
  ASSERT_EQ(PDFFont_makeFontRef(f.pdf, f.object(2), &a), 0);
  ASSERT_EQ(PDFFont_makeFontRef(f.pdf, f.object(2), &b), 0);
  EXPECT_EQ(a->interpretation, b->interpretation);
  EXPECT_EQ(a->interpretation->kind, PDFFontKind_WinAnsi);
  PDFFont_freeFontRef(a);
  PDFFont_freeFontRef(b);
  // Without a font reference, ISO-8859-1.
  EXPECT_EQ(shown(f.pdf, nullptr, "\xE9"), u"\u00E9");
  // The CID translator: {count, (code, Unicode) pairs sorted by code}; a
  // code without a pair reads as a space.
  struct {
    // Counts pairs, not array elements: 2 here covers four values. The struct is passed by
    // address, so its layout has to match what the translator reads.
    int32_t count;
    uint16_t pairs[4];
  } cid = {2, {5, 0x41, 9, 0x42}};
  uint16_t codes[3] = {9, 6, 5};
  // Translates in place, overwriting each CID with its Unicode value. Only the table must be
  // sorted; the codes come in any order: 9 gives 0x42, 6 has no pair and gives 0x20, 5 gives 0x41.
  EXPECT_EQ(cmapType0_getUnicodeString(&cid, codes, 3), 0);
  EXPECT_EQ(codes[0], 0x42);
  EXPECT_EQ(codes[1], 0x20);
  EXPECT_EQ(codes[2], 0x41);
}

// A CID width array mixes two forms. In "1 [500 600]" the list gives widths to consecutive CIDs,
// so 1 gets 500 and 2 gets 600; in "10 12 700" the range 10 to 12 shares one width. Together they
// expand to five entries.
TEST(PdfFontWidths, CidWidthGroups) {
  OpenFile f({"[1 [500 600] 10 12 700]", "[1 (x)]", "[0 70000 5]", "[1 []  3 [7]]"});
  struct Case {
    int object;
    int err;
    std::vector<std::pair<int, int>> entries; // the code itself without a charset, advance
  } cases[] = {
      {2, 0, {{1, 500}, {2, 600}, {10, 700}, {11, 700}, {12, 700}}},
      {3, PDF_Error_BadWidths, {}},
      {4, PDF_Error_BadWidths, {}}, // CIDs beyond 65535
      {5, 0, {{3, 7}}},             // an empty group is skipped
  };
  for (const Case &c : cases) {
    int32_t n = 0;
    // The first pass has no output array and only counts the entries, so that the caller can
    // allocate exactly that many. Bad input is already reported in this pass, with the count left
    // at 0.
    EXPECT_EQ(read_type0_widths_array(f.pdf, f.object(c.object), nullptr, nullptr, &n), c.err) << c.object;
    if (c.err != 0) {
      EXPECT_EQ(n, 0);
      continue;
    }
    // ASSERT, since the loop below indexes both lists up to n.
    ASSERT_EQ(n, (int32_t)c.entries.size()) << c.object;
    std::vector<Font_AlterMetric> entries(n);
    ASSERT_EQ(read_type0_widths_array(f.pdf, f.object(c.object), nullptr, entries.data(), &n), 0);
    for (int32_t i = 0; i < n; i++) {
      EXPECT_EQ(entries[i].code, c.entries[i].first) << c.object << " " << i;
      EXPECT_EQ(entries[i].advance, c.entries[i].second) << c.object << " " << i;
    }
  }
}

// Body of a Widths array with n entries of 1; the trailing space does no harm inside the brackets.
std::string ones(int n) {
  std::string w;
  for (int i = 0; i < n; i++) w += "1 ";
  return w;
}

// Procedures and widths are indexed by code minus FirstChar. Object 4 covers codes 65 to 70, so /a
// and /b land in slots 0 and 1, code 300 falls outside and is ignored, slots 2 to 5 stay null, and
// widths[5] belongs to code 70. Object 2 has its last code before its first; object 6 needs four
// widths and has two.
TEST(PdfType3, CreationCases) {
  OpenFile f({
      "<< /FirstChar 32 /LastChar 31 /FontMatrix [1 0 0 1 0 0] /Widths [] >>",
      "<< /FirstChar 0 /LastChar 255 /FontMatrix [0.001 0 0 0.001 0 0] /Widths [" + ones(256) + "] /Encoding << >> >>",
      "<< /FirstChar 65 /LastChar 70 /FontMatrix [1 0 0 1 0 0] /Widths [1 2 3 4 5 6]"
      " /Encoding << /Differences [65 /a /b 300 /c] >> /CharProcs << /a 5 0 R /b 5 0 R /c 5 0 R >>"
      " /Resources << /Font << >> >> >>",
      stream("", "0 0 m"),
      "<< /FirstChar 0 /LastChar 3 /FontMatrix [1 0 0 1 0 0] /Widths [1 2] /Encoding << >> >>",
  });
  Type3 *t = nullptr;
  EXPECT_EQ(Type3_create(f.pdf, f.object(2), &t), PDF_Error_Syntax);
  ASSERT_EQ(Type3_create(f.pdf, f.object(3), &t), 0);
  // Both ends of the range count: 0 to 255 is 256 codes, the full range of a one-byte font.
  EXPECT_EQ(t->lastCode - t->firstCode + 1, 256);
  Type3_destroy(t);
  ASSERT_EQ(Type3_create(f.pdf, f.object(4), &t), 0);
  EXPECT_NE(t->procedures[0], nullptr);
  EXPECT_NE(t->procedures[1], nullptr);
  for (int i = 2; i < 6; i++) EXPECT_EQ(t->procedures[i], nullptr) << i;
  EXPECT_EQ(t->widths[5], 6);
  // Resources are checked after this second step, which takes the same dictionary as the creation.
  ASSERT_EQ(Type3_postCreate(f.pdf, f.object(4), t), 0);
  EXPECT_NE(t->resources, nullptr);
  Type3_destroy(t);
  EXPECT_NE(Type3_create(f.pdf, f.object(6), &t), 0); // Widths too short
  // The font reference of a Type 3 font carries the record and no font.
  OpenFile g({"<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 65 /FontMatrix [1 0 0 1 0 0] /Widths [5]"
              " /Encoding << /Differences [65 /a] >> /CharProcs << /a 3 0 R >> >>",
              stream("", "0 0 m")});
  PDFFontRef *a = nullptr, *b = nullptr;
  ASSERT_EQ(PDFFont_makeFontRef(g.pdf, g.object(2), &a), 0);
  ASSERT_NE(a->type3, nullptr);
  EXPECT_EQ(a->font, nullptr);
  ASSERT_EQ(PDFFont_makeFontRef(g.pdf, g.object(2), &b), 0);
  EXPECT_EQ(a->type3, b->type3); // a second Tf reuses the record
  PDFFont_freeFontRef(a);
  PDFFont_freeFontRef(b);
}

// ---- corpus fonts, with the embedded-font set running ----

class PdfCorpusFonts : public EdrTest {
protected:
  // The base class goes first because the lambda uses its ctx. An ASSERT inside the lambda returns
  // from the lambda only, not from SetUp.
  void SetUp() override {
    EdrTest::SetUp();
    run([&] {
      // Read before any font call, so it records whether the context already had fonts when the
      // test began; TearDown finalises them only if it had none.
      ownFonts = Fonts_slot(ctx)->fonts == nullptr;
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(Font_initialise_pre(ctx), 0);
    });
  }
  // Undoes SetUp in reverse: fonts, then file systems, then the base fixture.
  void TearDown() override {
    run([&] {
      if (ownFonts) Font_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    });
    EdrTest::TearDown();
  }
  bool ownFonts = false;
};

struct Listed {
  std::string type;
  bool embedded;
};

// pdffonts' list: object number → type and whether it is embedded.
std::map<int, Listed> pdffontsOf(const std::string &path) {
  std::map<int, Listed> out;
  // Error output is discarded, so a failed run yields an empty map, which the calling test reports
  // as a failure.
  FILE *p = popen(("pdffonts '" + path + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char line[512];
  int lineNumber = 0;
  while (fgets(line, sizeof line, p) != nullptr) {
    // The first two lines are the column titles and the dashes beneath them.
    if (++lineNumber <= 2) continue;
    std::string s(line);
    // Columns are fixed: name 37, type 18, encoding 17, then emb sub uni, object.
    if (s.size() < 90) continue;
    Listed l;
    // Type starts at 37 and takes 17 characters plus a separating space. Encoding then runs from
    // 55, emb from 72 and the object number from 84 to 89, hence the minimum length of 90. The
    // padding is trimmed because the test compares type names exactly.
    l.type = s.substr(37, 17);
    while (!l.type.empty() && l.type.back() == ' ') l.type.pop_back();
    l.embedded = s.substr(72, 3) == "yes";
    int object = atoi(s.substr(84, 6).c_str());
    out[object] = l;
  }
  pclose(p);
  return out;
}

TEST_F(PdfCorpusFonts, FontsLoadAsPdffontsListsThem) {
  std::string dir = corpusDir();
  if (dir.empty() || system("pdffonts -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no corpus or pdffonts";
  for (const char *file : {"mixedfonts.pdf", "tracemonkey.pdf", "pattern_text_embedded_font.pdf",
                           "TrueType_without_cmap.pdf", "vertical.pdf"}) {
    std::string path = dir + "/" + file;
    std::string bytes = readFile(path);
    // A file absent from the corpus reads as empty and is passed over.
    if (bytes.empty()) continue;
    std::map<int, Listed> listed = pdffontsOf(path);
    EXPECT_FALSE(listed.empty()) << file;
    withDoc([&](Edr *&doc, Edr_Obj) {
      // The document gets its seeded string dictionary before the PDF is opened with it. A failed
      // ASSERT leaves just this lambda, so the loop still goes on to the next file.
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
      PDFFile *pdf = nullptr;
      ASSERT_EQ(openBytes(bytes, &pdf, ctx, doc), 0) << file;
      for (auto &[object, l] : listed) {
        int err = 0;
        PDFObject *dict = resolve(pdf, object, &err);
        ASSERT_NE(dict, nullptr) << file << " " << object;
        PDFFontRef *ref = nullptr;
        // The result is ignored because the checks below look at what was stored in the font
        // dictionary, which remains after the reference is freed. After a failure ref may still be
        // null when it is passed to the free call.
        PDFFont_makeFontRef(pdf, dict, &ref); // no font map here: opening by name may fail
        PDFFont_freeFontRef(ref);
        PDFObject *tag = nullptr;
        void *data = nullptr;
        if (l.type == "Type 3") {
          // Type 3 fonts are kept under a name of their own and have no interpretation to inspect,
          // so finding the entry is the whole check.
          PDFLookup_Dictionary(pdf, PDFName_NativeType3, dict, &tag);
          EXPECT_NE(tag, nullptr) << file << " " << object;
          continue;
        }
        PDFLookup_Dictionary(pdf, PDFName_NativeFont, dict, &tag);
        ASSERT_NE(tag, nullptr) << file << " " << object;
        // Turns the internal tag into a raw pointer. The cast below holds only because the entry
        // under PDFName_NativeFont is a FontInterpretation.
        PDFInterpret_InternalTag(pdf, tag, &data);
        FontInterpretation *in = (FontInterpretation *)data;
        ASSERT_NE(in, nullptr);
        // Exact type names whose embedded program must load. A font of another type skips that
        // check but is still printed.
        bool program = l.type == "Type 1" || l.type == "Type 1C" || l.type == "TrueType" ||
                       l.type == "CID Type 0C" || l.type == "CID TrueType";
        // A CID font whose CMap needs the CMap data (absent here) stays unloaded.
        if (l.embedded && program && in->kind != PDFFontKind_NoCMap) {
          EXPECT_EQ(in->loaded, 1) << file << " " << object << " " << l.type;
          if (l.type.rfind("CID", 0) == 0) {
            EXPECT_EQ(in->kind, PDFFontKind_CidFont) << file << " " << object;
          }
          EXPECT_NE(in->name[0], '\0') << file << " " << object;
        }
        // Checked outside the block above, so it applies to CID fonts that stayed unloaded too.
        if (std::string(file) == "vertical.pdf" && l.type.rfind("CID", 0) == 0) {
          EXPECT_EQ(in->direction, PDFFontStyle_Ttb) << object;
        }
        printf("%-32s %4d %-14s emb %d loaded %d kind %d %s\n", file, object, l.type.c_str(), l.embedded,
               in->loaded, in->kind, in->name);
      }
      PDFFile_Close(pdf, doc);
    });
  }
}

} // namespace pdffonts

namespace pdffonts {

// With installed fonts: a font without a program is a system font altered
// to the PDF's widths.
class PdfSystemFonts : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    if (access((KeldaTest_fontFolder("liberation2") + "LiberationSans-Regular.ttf").c_str(), R_OK) != 0)
      GTEST_SKIP() << "no Liberation fonts";
    run([&] {
      ownFonts = Fonts_slot(ctx)->fonts == nullptr;
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      // The wide copy is needed only to create the URL and is freed at once; the URL itself is
      // kept until TearDown.
      uint16_t *wide = ustrdupchar(KeldaTest_fontFolderUrl("liberation2").c_str());
      url = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      if (ownFonts) ASSERT_EQ(Font_initialise(ctx, url), 0);
    });
  }
  void TearDown() override {
    run([&] {
      if (ownFonts) Font_finalise(ctx);
      // Destroyed after the fonts that were initialised with it are finalised.
      Url_destroy(url);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    });
    EdrTest::TearDown();
  }
  bool ownFonts = false;
  // Starts null because GoogleTest runs TearDown even when SetUp was skipped before the URL was
  // made.
  Url *url = nullptr;
};

// Object 2 has two widths for codes 65 and 66, as it should; object 3 claims codes 65 to 67 with
// the same two widths and must be refused.
TEST_F(PdfSystemFonts, FontsWithoutAProgramCarryThePdfsWidths) {
  Built b = buildPdf({catalog,
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600]"
                      " /Encoding /WinAnsiEncoding >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [500 600]"
                      " /Encoding /WinAnsiEncoding >>"});
  withDoc([&](Edr *&doc, Edr_Obj) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1)), 0);
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf, ctx, doc), 0);
    int err = 0;
    PDFFontRef *ref = nullptr;
    ASSERT_EQ(PDFFont_makeFontRef(pdf, resolve(pdf, 2, &err), &ref), 0);
    ASSERT_NE(ref->interpretation, nullptr);
    // The dictionary embeds no font program, so being loaded means that an installed font was
    // found for it.
    EXPECT_EQ(ref->interpretation->loaded, 1);
    EXPECT_NE(ref->font, nullptr);
    printf("altered: %s\n", ref->name);
    // Width of "AB" at size 12, given in 16.16 fixed point, taken as right edge minus left edge of
    // the measured box. By the PDF's widths this is (500 + 600) / 1000 × 12 = 13.2.
    auto widthOf = [&](PDFFontRef *r) {
      int32_t box[4] = {};
      EXPECT_EQ(Font_measureText(r->font, 12 << 16, 0, nullptr, Font_NoLimit, (const uint16_t *)u"AB", 2, 0, 0,
                                 nullptr, box),
                0);
      return box[2] - box[0];
    };
    const int32_t pdfs = widthOf(ref);
    // Copied, since the reference is freed before the comparison.
    std::string name = ref->name;
    PDFFont_freeFontRef(ref);
    // The font dictionary met again (the next page, or the page drawn after
    // its content was read): the same altered font, by the name handed out.
    ASSERT_EQ(PDFFont_makeFontRef(pdf, resolve(pdf, 2, &err), &ref), 0);
    EXPECT_EQ(ref->name, name);
    EXPECT_EQ(widthOf(ref), pdfs);
    Font_Handle *own = nullptr;
    const char *helvetica = "Helvetica";
    // Opens the same family directly by name, without the PDF's widths, as the face to compare
    // against.
    ASSERT_EQ(Font_open(ctx, &helvetica, 1, 3, nullptr, &own), 0);
    EXPECT_NE(widthOf(ref), [&] {
      int32_t box[4] = {};
      Font_measureText(own, 12 << 16, 0, nullptr, Font_NoLimit, (const uint16_t *)u"AB", 2, 0, 0, nullptr, box);
      return box[2] - box[0];
    }()); // the PDF's 500 and 600, not the face's own
    Font_close(own);
    PDFFont_freeFontRef(ref);
    // A Widths array shorter than the code range fails the font.
    EXPECT_NE(PDFFont_makeFontRef(pdf, resolve(pdf, 3, &err), &ref), 0);
    // The variable still held the freed reference from above, so null here shows that the failed
    // call itself cleared it.
    EXPECT_EQ(ref, nullptr);
    PDFFile_Close(pdf, doc);
  });
}

} // namespace pdffonts
