/*
 * Exercises PDF objects from name ids and pooled text up to lookups, copies and name trees. The
 * Objects fixture gives two sources: parse reads a loose object from text, which the test frees,
 * while makeFile builds a small file whose objects are loaded through their cross-reference
 * entries and stay cached there. Lookups follow references by moving the file's one scanner, so
 * makeFile has to run before entryObject. Many tests check how damaged input ends, such as
 * references in a circle, wrong types and missing values.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <math.h>

#include <string>
#include <vector>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/streams/estream.h"

namespace {

class Objects : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(PDFFile_createDetached(&pdf, nullptr), 0); }
  void TearDown() override {
    // The file is closed first because its scanner reads from stream. In tests that never call
    // makeFile, stream is still null here.
    PDFFile_Close(pdf, nullptr);
    EStream_destroy(stream);
  }
  // Reads one object from text (no owning entry).
  PDFObject *parse(const std::string &text) {
    // The stream lives only within this call, so a later push_back may move the stored strings
    // without harm.
    texts.push_back(text);
    EStream *st = EStream_fromMemory(texts.back().data(), texts.back().size());
    PDFScanner *sc = nullptr;
    EXPECT_EQ(PDFScanner_create(&sc, st), 0);
    PDFObject *o = nullptr;
    EXPECT_EQ(PDFObject_Read(pdf, sc, &o), 0);
    PDFScanner_destroy(sc);
    EStream_destroy(st);
    return o;
  }
  // Makes the file: objects "n 0 obj ... endobj" at recorded offsets, one
  // section covering 0..count-1 (object 0 free).
  void makeFile(const std::vector<std::string> &bodies) {
    // The text is kept in a member because the stream reads it throughout the test. Body i becomes
    // object i + 1, and the first object starts at offset 9, right after the header line.
    file = "%PDF-1.4\n";
    PDFXrefSection *s = PDFXrefSection_create(0, (uint32_t)bodies.size() + 1);
    for (size_t i = 0; i < bodies.size(); i++) {
      s->entries[i + 1].typeAndFlags = PDFXref_InUse;
      s->entries[i + 1].offset = (uint32_t)file.size();
      file += std::to_string(i + 1) + " 0 obj " + bodies[i] + " endobj\n";
    }
    PDFFile_appendSection(pdf, s);
    // Opened only when the text is complete, since appending to the string could move its bytes.
    stream = EStream_fromMemory(file.data(), file.size());
    ASSERT_EQ(PDFScanner_create(&pdf->scanner, stream), 0);
  }
  PDFObject *entryObject(int n) {
    PDFObject *o = nullptr;
    // The error goes to lastError, which callers check before using the result. The object belongs
    // to its entry, so tests do not free it.
    lastError = PDFLookup_Entry(pdf, PDFFile_findEntry(pdf, n, 0), &o);
    return o;
  }
  PDFFile *pdf = nullptr;
  EStream *stream = nullptr;
  std::string file;
  std::vector<std::string> texts;
  int lastError = 0;
};

TEST(Seeds, ByteOrderAndFixedIds) {
  const char *p = pdfDictionarySeeds, *prev = nullptr;
  int n = 0;
  // The seeds are zero-terminated names laid end to end, and an empty one closes the list. The
  // order must rise strictly, which also rules out duplicates.
  while (*p != '\0') {
    if (prev != nullptr) {
      EXPECT_LT(strcmp(prev, p), 0) << p;
    }
    prev = p;
    p += strlen(p) + 1;
    n++;
  }
  EXPECT_EQ(n, PDFName_SeedCount);
  struct {
    const char *name;
    int id;
  } ids[] = {{"/NativeFont", 1}, {"A", 4}, {"Length", 123}, {"Type", 167}, {"XRef", 180}, {"ca", 182}};
  for (auto &c : ids) {
    const char *pooled = nullptr;
    int32_t id = 0;
    // Seed names are found with no file at all, as the null first argument shows.
    EXPECT_EQ(PDFStrings_intern(nullptr, c.name, strlen(c.name), &pooled, &id), 0);
    EXPECT_EQ(id, c.id) << c.name;
  }
}

TEST(StringPool, InternsOnceAndHashesIntoFixedBuckets) {
  EXPECT_EQ(PDFStrings_bucket("", 0), 656u);
  PDFStrings *pool = PDFStrings_create();
  const char *a = PDFStrings_add(pool, "Font");
  // Only the first four letters count, so this is "Font" again and gives the same pointer. Equal
  // texts in one pool can therefore be compared by address.
  const char *b = PDFStrings_addLen(pool, "Fonts", 4);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "Font");
  EXPECT_NE(PDFStrings_add(pool, "Fonts"), a);
  PDFStrings_destroy(pool);
}

TEST_F(Objects, NamesKeepOneIdPerFile) {
  PDFObject *x = parse("/Custom"), *y = parse("/Custom"), *t = parse("/Type");
  EXPECT_EQ(x->second, y->second);
  // Names outside the seeds get ids above the seed range, so they cannot collide with the PDFName
  // constants.
  EXPECT_GT(x->second, PDFName_SeedCount);
  EXPECT_EQ(x->value.p, y->value.p); // one pooled text
  EXPECT_EQ(t->second, PDFName_Type);
  PDFObject_free(pdf, x);
  EXPECT_STREQ((const char *)y->value.p, "Custom"); // freeing a name leaves the text
  PDFObject_free(pdf, y);
  PDFObject_free(pdf, t);
}

TEST_F(Objects, SpareShellsStopAtOneHundred) {
  PDFObject *shells[101];
  // All 101 shells are made before the first is freed, so the spare list has to take them in one
  // go: it keeps 100 and turns the last away.
  for (auto &s : shells) s = PDFObject_newShell(pdf);
  for (auto &s : shells) PDFObject_free(pdf, s);
  EXPECT_EQ(pdf->spareCount, 100);
  PDF_object_cache_clear(pdf);
  EXPECT_EQ(pdf->spareCount, 0);
}

TEST_F(Objects, CloneMergeAndInsert) {
  PDFObject *target = parse("<</A 2>>"), *source = parse("<</A 1 /B (x) /C [/N 1.5]>>");
  ASSERT_EQ(PDFObject_DictionaryMerge(pdf, target, source), 0);
  PDFObject *v = nullptr;
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_A, target, &v), 0);
  // The target's own value wins over the 1 from the source.
  EXPECT_EQ(v->value.i, 2);
  int32_t n = 0;
  EXPECT_EQ(PDFObject_Length(pdf, target, &n), 0);
  // 1 entry plus 3 from the source gives 4, so the second A is counted as well, although a lookup
  // finds the first value.
  EXPECT_EQ(n, 4);
  PDFObject *clone = nullptr;
  ASSERT_EQ(PDFObject_clone(pdf, &clone, target, 1), 0);
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_C, clone, &v), 0);
  PDFObject *e = nullptr;
  ASSERT_EQ(PDFLookup_Array(pdf, 0, v, &e), 0);
  EXPECT_STREQ((const char *)e->value.p, "N");
  PDFObject *src = nullptr;
  PDFLookup_Dictionary(pdf, PDFName_C, target, &src);
  PDFObject *srcName = nullptr;
  PDFLookup_Array(pdf, 0, src, &srcName);
  EXPECT_NE(e->value.p, srcName->value.p); // the clone owns its name text
  EXPECT_EQ(PDFObject_DictionaryInsertRawInt(pdf, clone, "Width", 7, 1), 0);
  EXPECT_TRUE(PDFLookup_checkInt(pdf, clone, PDFName_Width, 0, 7));
  EXPECT_EQ(PDFObject_DictionaryMerge(pdf, target, parse("[1]")), PDF_Error_Syntax);
  // A clone has name text of its own and needs PDFObject_freeCloned; the parsed objects share
  // pooled names, which PDFObject_free leaves alone.
  PDFObject_freeCloned(pdf, clone);
  PDFObject_free(pdf, target);
  PDFObject_free(pdf, source);
}

// An image's merged parameters copy the bytes their readers use (an
// indexed colour space's table) and leave out the bytes no copy is read for
// (mask streams, ICC profiles): those keep only their dictionaries.
TEST_F(Objects, MergeCopiesOnlyTheStreamBytesItsReadersUse) {
  // Object 2 serves as both masks, object 3 is the ICC profile and object 4 the table of the
  // indexed colour space.
  makeFile({"<</SMask 2 0 R /Mask 2 0 R /ColorSpace [/Indexed [/ICCBased 3 0 R] 0 4 0 R]>>",
            "<</Length 4 /Width 9>> stream\nmask\nendstream", "<</Length 4 /N 3>> stream\nicc!\nendstream",
            "<</Length 3>> stream\nabc\nendstream"});
  PDFObject *image = entryObject(1), *merged = nullptr;
  ASSERT_EQ(lastError, 0);
  ASSERT_EQ(PDFObject_DictionaryCreate(&merged), 0);
  ASSERT_EQ(PDFObject_DictionaryMerge(pdf, merged, image), 0);
  PDFObject *v = nullptr, *bytes = nullptr;
  for (int32_t key : {PDFName_SMask, PDFName_Mask}) {
    ASSERT_EQ(PDFLookup_Dictionary(pdf, key, merged, &v), 0);
    ASSERT_NE(v, nullptr);
    // The copied stream has become a plain dictionary. Bytes that are copied appear in it as a
    // string under PDFName_StreamContents, so a null result there means they were left out.
    EXPECT_EQ(v->kind, PDFObject_Dictionary);
    EXPECT_TRUE(PDFLookup_checkInt(pdf, v, PDFName_Width, 0, 9));
    ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_StreamContents, v, &bytes), 0);
    EXPECT_EQ(bytes, nullptr);
  }
  PDFObject *space = nullptr, *base = nullptr, *profile = nullptr, *table = nullptr;
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_ColorSpace, merged, &space), 0);
  // In the indexed space, element 1 is the base space and element 3 the table; within the base,
  // element 1 is the profile.
  ASSERT_EQ(PDFLookup_Array(pdf, 1, space, &base), 0);
  ASSERT_EQ(PDFLookup_Array(pdf, 1, base, &profile), 0);
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(PDFLookup_checkInt(pdf, profile, PDFName_N, 0, 3));
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_StreamContents, profile, &bytes), 0);
  EXPECT_EQ(bytes, nullptr);
  ASSERT_EQ(PDFLookup_Array(pdf, 3, space, &table), 0);
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_StreamContents, table, &bytes), 0);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->kind, PDFObject_String);
  PDFStringBody *s = (PDFStringBody *)bytes->value.p;
  EXPECT_EQ(std::string((const char *)PDFString_bytes(s), s->length), "abc");
  PDFObject_freeCloned(pdf, merged);
}

// A null pointer and a value of the wrong kind give different codes, for instance IntMissing and
// NotInt, so callers can tell an absent value from a bad one.
TEST_F(Objects, TypedAccessorCodes) {
  PDFObject *i = parse("5"), *name = parse("/Type"), *str = parse("(s)"), *arr = parse("[1 2.5 /x]");
  int32_t iv = 0;
  float fv = 0;
  int bv = 0;
  int32_t id = 0;
  PDFStringBody *sb = nullptr;
  PDFObject *out = nullptr;
  EXPECT_EQ(PDFInterpret_Number_int(pdf, nullptr, &iv), PDF_Error_IntMissing);
  EXPECT_EQ(PDFInterpret_Number_int(pdf, name, &iv), PDF_Error_NotInt);
  // An integer is accepted where a float is asked for, while the reverse is not tested here.
  EXPECT_EQ(PDFInterpret_Number_float(pdf, i, &fv), 0);
  EXPECT_EQ(fv, 5.0f);
  EXPECT_EQ(PDFInterpret_Bool(pdf, i, &bv), PDF_Error_NotBool);
  EXPECT_EQ(PDFInterpret_Bool(pdf, nullptr, &bv), PDF_Error_BoolMissing);
  EXPECT_EQ(PDFInterpret_Name(pdf, name, &id), 0);
  EXPECT_EQ(id, PDFName_Type);
  EXPECT_EQ(PDFInterpret_Name(pdf, str, &id), PDF_Error_NotName);
  EXPECT_EQ(PDFInterpret_String(pdf, i, &sb), PDF_Error_NotString);
  EXPECT_EQ(PDFObject_Length(pdf, str, &iv), PDF_Error_NoLength);
  EXPECT_EQ(PDFObject_Length(pdf, nullptr, &iv), PDF_Error_LengthMissing);
  EXPECT_EQ(PDFLookup_Dictionary(pdf, PDFName_A, i, &out), PDF_Error_NotDict);
  EXPECT_EQ(PDFLookup_Dictionary(pdf, PDFName_A, nullptr, &out), PDF_Error_DictMissing);
  PDFObject null;
  memset(&null, 0, sizeof null);
  // A PDF null object is not the same as a null pointer: looking into it succeeds and finds
  // nothing.
  EXPECT_EQ(PDFLookup_Dictionary(pdf, PDFName_A, &null, &out), 0);
  EXPECT_EQ(out, nullptr);
  // Index 3 is one past the end of the three elements, which gives success and a null result, not
  // an error.
  EXPECT_EQ(PDFLookup_Array(pdf, 3, arr, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(PDFLookup_Array(pdf, 0, i, &out), PDF_Error_NotArray);
  float fl[4];
  EXPECT_EQ(PDFLookup_Array_AsFloats(pdf, arr, 2, fl), 0);
  EXPECT_EQ(fl[1], 2.5f);
  // Asking for three floats reaches the name /x and fails on its kind; asking for four exceeds the
  // array's length and gives the syntax code.
  EXPECT_EQ(PDFLookup_Array_AsFloats(pdf, arr, 3, fl), PDF_Error_NotFloat);
  EXPECT_EQ(PDFLookup_Array_AsFloats(pdf, arr, 4, fl), PDF_Error_Syntax);
  // NaN becomes 0, values beyond the range stop at its ends, and fractions are cut towards zero,
  // so -2.7 gives -2.
  EXPECT_EQ(PDF_floatToInt(NAN), 0);
  EXPECT_EQ(PDF_floatToInt(1e20), INT32_MAX);
  EXPECT_EQ(PDF_floatToInt(-1e20), INT32_MIN);
  EXPECT_EQ(PDF_floatToInt(-2.7), -2);
  for (PDFObject *o : {i, name, str, arr}) PDFObject_free(pdf, o);
}

TEST_F(Objects, ResolvesFromTheFileAndRestoresTheScanner) {
  makeFile({"<</Type /Catalog /Parent 2 0 R>>", "(two)", "3 0 R", "4 0 R", "5 0 R", "4 0 R"});
  // An arbitrary position to recognise later: loading an object moves the scanner, which has to be
  // back at 3 afterwards, after failed loads too.
  PDFScanner_seekTo(pdf->scanner, 3);
  PDFObject *cat = entryObject(1);
  ASSERT_EQ(lastError, 0);
  EXPECT_TRUE(PDFLookup_checkName(pdf, cat, PDFName_Type, 0, PDFName_Catalog, 0));
  PDFObject *parent = nullptr;
  ASSERT_EQ(PDFLookup_Dictionary(pdf, PDFName_Parent, cat, &parent), 0);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->kind, PDFObject_String);
  EXPECT_EQ(PDFScanner_pos(pdf->scanner), 3);
  int32_t num = 0, gen = 0;
  EXPECT_EQ(PDFLookup_ContainerNumber(pdf, cat, &num, &gen), 0);
  EXPECT_EQ(num, 1);
  // Two objects are loaded: the catalog and the string its /Parent refers to, which the lookup
  // fetched on the way.
  EXPECT_EQ(pdf->loadedCount, 2);
  // A self-reference and an A-B-A loop end with the syntax code.
  entryObject(3);
  EXPECT_EQ(lastError, PDF_Error_Syntax);
  entryObject(4);
  EXPECT_EQ(lastError, PDF_Error_Syntax);
  EXPECT_EQ(PDFScanner_pos(pdf->scanner), 3);
  // The page clean-up frees all but locked objects.
  PDFObject_lock(cat);
  // From here on parent points to a freed object and must not be used; cat remains valid because
  // it is locked.
  PDFFile_Cleanup(pdf, nullptr, 0);
  EXPECT_NE(PDFFile_findEntry(pdf, 1, 0)->cached, nullptr);
  EXPECT_EQ(PDFFile_findEntry(pdf, 2, 0)->cached, nullptr);
  // A reference to a free entry or an unknown number is Null; a wrong
  // generation finds nothing.
  EXPECT_EQ(PDFFile_findEntry(pdf, 1, 1), nullptr);
  PDFObject *r = parse("[0 0 R 99 0 R]");
  PDFObject *e = nullptr;
  EXPECT_EQ(PDFLookup_Array(pdf, 0, r, &e), 0);
  EXPECT_EQ(e->kind, PDFObject_Null);
  EXPECT_EQ(PDFLookup_Array(pdf, 1, r, &e), 0);
  EXPECT_EQ(e->kind, PDFObject_Null);
  PDFObject_free(pdf, r);
}

TEST_F(Objects, CloningACycleOrAReferenceBombStops) {
  // Object 1 holds itself; objects 2..41 each hold the next twice, which
  // would ask for 2^40 copies.
  std::vector<std::string> bodies = {"[1 0 R]"};
  for (int i = 2; i <= 41; i++) bodies.push_back("[" + std::to_string(i + 1) + " 0 R " + std::to_string(i + 1) + " 0 R]");
  bodies.push_back("1");
  makeFile(bodies);
  // Object 1 fails by its cycle and object 2 by sheer number. The copy stays null in both cases,
  // so no partial clone is left to free.
  for (int n : {1, 2}) {
    PDFObject *a = entryObject(n), *copy = nullptr;
    ASSERT_EQ(lastError, 0);
    EXPECT_EQ(PDFObject_clone(pdf, &copy, a, 0), PDF_Error_Syntax);
    EXPECT_EQ(copy, nullptr);
  }
  // Object 40 holds 41 twice, and each of those holds 42 twice: 1 + 2 + 4 = 7 copies. Repeated
  // references are fine as long as the total stays small.
  PDFObject *small = entryObject(40), *copy = nullptr;
  EXPECT_EQ(PDFObject_clone(pdf, &copy, small, 0), 0);
  PDFObject_freeCloned(pdf, copy);
}

TEST_F(Objects, NameTrees) {
  // The root has two kids. Object 3 is a leaf for a to c; object 4 covers d to z and leads to 5,
  // then 6, then back to 5.
  makeFile({"<</Names <</Dests <</Kids [3 0 R 4 0 R]>>>>>>",
            "<</Kids [2 0 R]>>",
            "<</Limits [(a) (c)] /Names [(a) 1 (b) 2 (c) 3]>>",
            "<</Limits [(d) (z)] /Kids [5 0 R]>>",
            "<</Limits [(d) (z)] /Kids [6 0 R]>>",
            "<</Limits [(d) (z)] /Kids [5 0 R]>>"});
  // The lookup starts from the catalog, which has to be set by hand since makeFile only lays out
  // objects.
  pdf->catalog = entryObject(1);
  PDFObject *v = nullptr;
  EXPECT_EQ(PDFLookup_NameTree(pdf, "b", &v), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.i, 2);
  // "bb" lies within the leaf's limits but is not among its names, and "0" sorts before both
  // ranges. Both count as not found, which is success with a null value.
  EXPECT_EQ(PDFLookup_NameTree(pdf, "bb", &v), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(PDFLookup_NameTree(pdf, "0", &v), 0);
  EXPECT_EQ(v, nullptr);
  // /Kids that cycle end with the syntax code instead of looping.
  EXPECT_EQ(PDFLookup_NameTree(pdf, "q", &v), PDF_Error_Syntax);
}

// A tree small enough to be one leaf: its root holds the pairs.
TEST_F(Objects, NameTreeWhoseRootIsALeaf) {
  // The root has neither /Kids nor /Limits, so the search has to read /Names from it directly.
  makeFile({"<</Names <</Dests <</Names [(a) 1 (b) 2]>>>>>>"});
  pdf->catalog = entryObject(1);
  PDFObject *v = nullptr;
  EXPECT_EQ(PDFLookup_NameTree(pdf, "b", &v), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.i, 2);
  // The name sorts after the last pair, so the search runs off the end of the leaf and reports
  // nothing found.
  EXPECT_EQ(PDFLookup_NameTree(pdf, "c", &v), 0);
  EXPECT_EQ(v, nullptr);
}

} // namespace
