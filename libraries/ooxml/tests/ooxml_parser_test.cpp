// Tag ids, prefix resolution and the part-parsing driver.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/streams/zip.h"
#include "libraries/strings/text/ustring.h"

namespace {

// These are bare URIs, because Ooxml_processXmlns takes names and values as separate strings.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kA[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kC[] = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// A prefix table and a save area that free what they hold.
struct Prefixes {
  // The index is the namespace slot and the value the prefix bound to it, null when there is none.
  // A slot has room for one prefix only. The strings are owned by the table.
  char *table[Ooxml_Slot_Count] = {};
  char *saved[Ooxml_Slot_Count] = {};
  ~Prefixes() {
    Ooxml_clearXmlns(table);
    Ooxml_clearXmlns(saved);
  }
  // The list is taken by value so that the closing null can be added to a copy. With save set,
  // displaced bindings go to the saved area, from which Ooxml_restoreXmlns brings them back. With
  // clear set, the bindings held so far are dropped.
  bool declare(std::vector<const char *> attributes, bool save = false, bool clear = false) {
    attributes.push_back(nullptr);
    return Ooxml_processXmlns(save ? saved : nullptr, table, attributes.data(), clear) == 1;
  }
  OoxmlTagId id(const char *name) { return Ooxml_getTagId(name, table, Ooxml_nameTables); }
  std::string at(int slot) { return table[slot] == nullptr ? "(null)" : table[slot]; }
};

TEST(TagIds, NameTablesAreSortedAndKeepTheirSizes) {
  // The sizes are fixed because a tag id contains the position of its name. One name more or less
  // would shift the ids of the names sorted after it.
  const uint32_t counts[Ooxml_Slot_Count] = {88, 29, 65, 1, 323, 6, 26, 13, 3, 1, 2, 216, 96, 247, 2, 0, 1, 18};
  for (int slot = 0; slot < Ooxml_Slot_Count; slot++) {
    const Ooxml_NameTable &t = Ooxml_nameTables[slot];
    EXPECT_EQ(t.count, counts[slot]) << slot;
    for (uint32_t i = 1; i < t.count; i++) {
      // Strictly less also rules out the same name twice.
      EXPECT_LT(strcmp(t.names[i - 1], t.names[i]), 0) << slot << " " << t.names[i];
    }
    // Local names hold no colon (attribute look-ups rely on it).
    for (uint32_t i = 0; i < t.count; i++) EXPECT_EQ(strchr(t.names[i], ':'), nullptr) << t.names[i];
    // Each name lies among those of its first byte.
    EXPECT_TRUE(t.count == 0 || t.firstByte != nullptr) << slot;
    // firstByte gives, for each byte value, where the names starting with it begin, and the next
    // entry is where they end. For the names "a", "b", "bb" the entry of 'b' would be 1 and that
    // of 'c' 3.
    for (uint32_t i = 0; i < t.count && t.firstByte != nullptr; i++) {
      // Through a plain char, a byte above 127 could become a negative index.
      unsigned char b = (unsigned char)t.names[i][0];
      EXPECT_TRUE(t.firstByte[b] <= i && i < t.firstByte[b + 1]) << slot << " " << t.names[i];
    }
    // The extra entry 256 closes the range of byte 255.
    if (t.firstByte != nullptr) EXPECT_EQ(t.firstByte[256], t.count) << slot;
    // The namespaces are sorted as well, so a slot number is the rank of its URI. A URI added in
    // the middle would change the ids of the slots behind it.
    if (slot > 0) {
      EXPECT_LT(strcmp(Ooxml_namespaceUris[slot - 1], Ooxml_namespaceUris[slot]), 0);
    }
  }
}

TEST(TagIds, NamesGiveTheirFixedIds) {
  Prefixes p;
  ASSERT_TRUE(p.declare({"xmlns:w", kW, "xmlns:a", kA, "xmlns:c", kC,
                         "xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006",
                         "xmlns:xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
                         "xmlns:o", "urn:schemas-microsoft-com:office:office",
                         "xmlns:x", "urn:schemas-microsoft-com:office:excel",
                         "xmlns:v", "urn:schemas-microsoft-com:vml",
                         "xmlns:p", "http://schemas.openxmlformats.org/presentationml/2006/main",
                         "xmlns:s", "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                         "xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                         "xmlns:q", "urn:unknown"}));
  // An id holds the slot in the bits from 24 up and the index of the name below. 0x4000142 is slot
  // 4, name 322, the last of the 323 in that table. The unknown id, 0x12000000, is slot 18, one
  // past the last. Id 0 belongs to c:area3DChart, so 0 cannot stand for "no tag".
  const struct {
    const char *name;
    OoxmlTagId id;
  } cases[] = {
      {"w:t", W_t},       {"w:delText", W_delText}, {"w:instrText", W_instrText},
      {"w:r", W_r},       {"w:abstractNum", W_abstractNum}, {"w:wordWrap", W_wordWrap},
      {"mc:Choice", 0x8000001}, {"a:xfrm", 0x4000142},    {"a:accent1", 0x4000000},
      {"xdr:xfrm", 0x6000019},  {"c:area3DChart", 0x0000000}, {"c:yVal", 0x0000057},
      {"x:Anchor", 0xE000000},  {"x:ClientData", 0xE000001}, {"v:textbox", 0x11000011},
      {"p:zoom", 0xB0000D7},    {"s:xml", 0xC00005F},     {"r:id", 0x9000000},
      {"o:shape", 0x12000000},  {"w:nosuch", 0x12000000}, {"w:", 0x12000000},
      {"w:T", 0x12000000},      {"q:t", 0x12000000},      {"t", 0x12000000},
      {"zz:t", 0x12000000},     {":t", 0x12000000},       {"w:a:t", 0x12000000},
  };
  for (const auto &c : cases) EXPECT_EQ(p.id(c.name), c.id) << c.name;
  // A name with two colons splits at the last one.
  Prefixes twoColons;
  ASSERT_TRUE(twoColons.declare({"xmlns:a:b", kA}));
  // The prefix here is "a:b" as a whole, so "b" alone is bound to nothing.
  EXPECT_EQ(twoColons.id("a:b:xfrm"), 0x4000142u);
  EXPECT_EQ(twoColons.id("b:xfrm"), Ooxml_TagId_Unknown);
  EXPECT_EQ(Ooxml_getTagId(nullptr, p.table, Ooxml_nameTables), Ooxml_TagId_Unknown);
  EXPECT_EQ(Ooxml_getTagId("w:t", nullptr, Ooxml_nameTables), Ooxml_TagId_Unknown);
  EXPECT_EQ(Ooxml_getTagId("w:t", p.table, nullptr), Ooxml_TagId_Unknown);
}

// An attribute is found by its tag id exactly when its name resolves to
// that id, the first such one winning.
TEST(TagIds, AttributesAreFoundAsTheirNamesResolve) {
  Prefixes p;
  // In this table unprefixed names belong to DrawingML main, w to WordprocessingML and the
  // two-part prefix a:b to the chart namespace.
  ASSERT_TRUE(p.declare({"xmlns:w", kW, "xmlns", kA, "xmlns:a:b", kC}));
  // Two slots bound to one prefix (a table made by hand): names resolve to
  // the first of them.
  Prefixes twice;
  // The strings are duplicated because the destructor of Prefixes frees what the table holds.
  twice.table[Ooxml_Slot_Chart] = Ustring_strdup("w");
  twice.table[Ooxml_Slot_Wordprocessing] = Ustring_strdup("w");
  // The list mixes near misses with matches: wrong case, an empty prefix, an empty local name, a
  // longer prefix, several colons. Each value is a running number, so a failure shows which
  // attribute was picked.
  const char *attributes[] = {"w:T", "1", "w:t", "2", "t", "3", "xfrm", "4", "a:b:yVal", "5",
                              "w:nosuch", "6", "w:t", "7", ":xfrm", "8", "q:r", "9", "w:", "10",
                              "yVal", "11", "w:area3DChart", "12", "w:x:r", "13", "a:b:c:yVal", "14",
                              ":w:r", "15", "ww:r", "16", "w:r", "17", "::xfrm", "18", nullptr};
  const char *names[] = {"w:t", "w:T", "a:xfrm", "c:yVal", "w:r", "c:area3DChart", "w:abstractNum"};
  Prefixes all;
  // The tags searched for come from a third table with plain bindings, so they do not depend on
  // the two tables under test.
  ASSERT_TRUE(all.declare({"xmlns:w", kW, "xmlns:a", kA, "xmlns:c", kC}));
  for (Prefixes *table : {&p, &twice}) {
    // The unknown id is searched for too, and must give the first name that does not resolve; with
    // p that is "w:T", value "1". The other two are ids given as numbers.
    std::vector<OoxmlTagId> tags = {Ooxml_TagId_Unknown, 0x4000000u, 0x12345678u};
    for (const char *n : names) tags.push_back(all.id(n));
    for (OoxmlTagId tag : tags) {
      // The expected answer comes from the slow way: resolve each name in turn and stop at the
      // first with the right id. Ooxml_findAttribute must agree with it for every tag and both
      // tables.
      const char *expected = nullptr;
      for (int i = 0; attributes[i] != nullptr && expected == nullptr; i += 2)
        if (Ooxml_getTagId(attributes[i], table->table, Ooxml_nameTables) == tag) expected = attributes[i + 1];
      const char *found = Ooxml_findAttribute(attributes, tag, table->table, Ooxml_nameTables);
      EXPECT_STREQ(found != nullptr ? found : "(none)", expected != nullptr ? expected : "(none)")
          << std::hex << tag << (table == &twice ? " (one prefix twice)" : "");
    }
  }
  // "w:t" occurs twice, with "2" and "7", and the first wins. The unprefixed "t" with "3" is a
  // DrawingML name here and must not match.
  EXPECT_STREQ(Ooxml_findAttribute(attributes, all.id("w:t"), p.table, Ooxml_nameTables), "2");
  // The unprefixed "xfrm" matches through the default namespace and comes before ":xfrm".
  EXPECT_STREQ(Ooxml_findAttribute(attributes, all.id("a:xfrm"), p.table, Ooxml_nameTables), "4");
  EXPECT_STREQ(Ooxml_findAttribute(attributes, all.id("c:yVal"), p.table, Ooxml_nameTables), "5");
  // With w bound twice, "w:t" resolves in the chart slot, which has no such name. The search must
  // not go on to the WordprocessingML slot, though it would match there.
  EXPECT_EQ(Ooxml_findAttribute(attributes, all.id("w:t"), twice.table, Ooxml_nameTables), nullptr);
  EXPECT_STREQ(Ooxml_findAttribute(attributes, all.id("c:area3DChart"), twice.table, Ooxml_nameTables), "12");
  EXPECT_EQ(Ooxml_findAttribute(nullptr, all.id("w:t"), p.table, Ooxml_nameTables), nullptr);
  EXPECT_EQ(Ooxml_findAttribute(attributes, all.id("w:t"), nullptr, Ooxml_nameTables), nullptr);
}

TEST(Prefixes, DefaultNamespaceServesUnprefixedNamesButNotNamespaceIds) {
  Prefixes p;
  ASSERT_TRUE(p.declare({"xmlns", kW, "xmlns:c", kC, "other", "value"}));
  EXPECT_EQ(p.id("t"), (OoxmlTagId)W_t);
  EXPECT_EQ(p.id("c:t"), Ooxml_TagId_Unknown);
  // 18 is the number of slots and means no namespace. Ooxml_getTagId applies the default namespace
  // to "t", but this function does not.
  EXPECT_EQ(Ooxml_getNsId("t", p.table), 18);
  // Only the prefix counts: c gives slot 0 even though the chart namespace has no name "t".
  EXPECT_EQ(Ooxml_getNsId("c:t", p.table), 0);
  EXPECT_EQ(Ooxml_getNsId("zz:t", p.table), 18);
  EXPECT_EQ(Ooxml_getNsId(nullptr, p.table), 18);
  // An unprefixed name in no default namespace is unknown.
  ASSERT_TRUE(p.declare({}, false, true));
  EXPECT_EQ(p.id("t"), Ooxml_TagId_Unknown);
  EXPECT_EQ(p.at(0), "(null)");
}

TEST(Prefixes, ARebindingMovesThePrefixAndTheSaveAreaUndoesIt) {
  Prefixes p;
  ASSERT_TRUE(p.declare({"xmlns:a", kA, "xmlns:w", kW}));
  // On one element: "a" first for DrawingML main, then for the chart.
  ASSERT_TRUE(p.declare({"xmlns:a", kA, "xmlns:a", kC, "xmlns:q", "urn:unknown"}, true));
  EXPECT_EQ(p.at(Ooxml_Slot_Chart), "a");
  EXPECT_EQ(p.at(Ooxml_Slot_DrawingMain), "(null)");
  // Slot 0, name 10: the chart slot adds nothing to the upper bits.
  EXPECT_EQ(p.id("a:chart"), 0x000000Au);
  EXPECT_EQ(p.id("w:t"), (OoxmlTagId)W_t);
  // The element ends: the bindings before it come back.
  Ooxml_restoreXmlns(p.saved, p.table);
  EXPECT_EQ(p.at(Ooxml_Slot_DrawingMain), "a");
  EXPECT_EQ(p.at(Ooxml_Slot_Chart), "(null)");
  EXPECT_EQ(p.id("a:xfrm"), 0x4000142u);
  // The restore empties the saved area, so it can serve the next element without old entries
  // coming back.
  for (char *s : p.saved) EXPECT_EQ(s, nullptr);
  // A prefix taken for another namespace in a child and given back.
  ASSERT_TRUE(p.declare({"xmlns:w", kA}, true));
  EXPECT_EQ(p.id("w:xfrm"), 0x4000142u);
  EXPECT_EQ(p.at(Ooxml_Slot_Wordprocessing), "(null)");
  Ooxml_restoreXmlns(p.saved, p.table);
  EXPECT_EQ(p.id("w:t"), (OoxmlTagId)W_t);
  EXPECT_EQ(p.id("a:xfrm"), 0x4000142u);
}

/* ---- the part parser ------------------------------------------------------- */

struct Events {
  // The parser gets this as its user data, and the chunk callback receives the same pointer, so
  // the handlers and the callback count into one object.
  int elements = 0;
  int chunks = 0;
  int stopAfter = 0; // the callback answers 51 after this many chunks
  std::string text;
  // Holds the element count at the time of each callback, which tells how far the parse had come
  // by then.
  std::vector<int> chunkElements;
};

void onStart(void *data, const char *, const char **) { ((Events *)data)->elements++; }
// Expat's text is not null-terminated, so the length decides.
void onText(void *data, const char *s, int n) { ((Events *)data)->text.append(s, (size_t)n); }
int onChunk(void *data) {
  Events *e = (Events *)data;
  e->chunks++;
  e->chunkElements.push_back(e->elements);
  // With stopAfter 0 the callback never stops the parse. Any other result than 0 stops it and must
  // come back from Ooxml_Parser_parse unchanged.
  return e->stopAfter != 0 && e->chunks >= e->stopAfter ? 51 : 0;
}

class PartParser : public OpcTest {
protected:
  int parse(Opc *package, const char *part, Events *events) {
    XML_Parser parser = nullptr;
    // The parser is made anew for each part and destroyed whether or not the parse succeeds.
    int err = Ooxml_Parser_create(events, nullptr, &parser);
    if (err != 0) return err;
    XML_SetStartElementHandler(parser, onStart);
    XML_SetCharacterDataHandler(parser, onText);
    err = Ooxml_Parser_parse(package, parser, U16(part), onChunk);
    Ooxml_Parser_destroy(parser);
    return err;
  }
};

// "<r>", n empty elements, spaces, "</r>": exactly size bytes.
std::string padded(size_t size, int *elements) {
  *elements = (int)(size - 7) / 4;
  // The tags of r take 7 bytes and each empty element 4. For size 20 that makes 3 elements, 12
  // bytes, and one space to fill up: 3 + 12 + 1 + 4 = 20. The count returned is 4, as r is an
  // element too.
  std::string s = "<r>";
  for (int i = 0; i < *elements; i++) s += "<e/>";
  s.append(size - 4 - s.size(), ' ');
  *elements += 1;
  return s + "</r>";
}

TEST_F(PartParser, PartsAreStreamedInBlocksUntilTheCallbackStops) {
  int elements = 0;
  // A size of exactly two blocks is the edge case: the second block is full, so only a further,
  // empty read shows that the part has ended.
  const std::string exact = padded(2 * Xml_Feed_BlockSize, &elements);
  ASSERT_EQ(exact.size(), 2u * Xml_Feed_BlockSize);
  makeZip("p.zip", {{"[Content_Types].xml", "<Types/>"},
                    {"exact.xml", exact},
                    {"small.xml", "<a xmlns:w='x'><w:b>hi</w:b></a>"},
                    {"bad.xml", "<a><b></a>"},
                    {"cut.xml", "<a><b>"}});
  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("p.zip", &file, &package), 0);

  Events whole;
  EXPECT_EQ(parse(package, "/exact.xml", &whole), 0);
  EXPECT_EQ(whole.chunks, 3); // two full chunks and an empty final one
  EXPECT_EQ(whole.elements, elements);
  // The last callback comes after the whole content has been parsed, so it has seen every element.
  EXPECT_EQ(whole.chunkElements.back(), whole.elements);

  Events stopped;
  stopped.stopAfter = 1;
  // Stopping after the first chunk must also keep the second block from being parsed, hence fewer
  // elements.
  EXPECT_EQ(parse(package, "/exact.xml", &stopped), 51);
  EXPECT_EQ(stopped.chunks, 1);
  EXPECT_LT(stopped.elements, whole.elements);

  Events small;
  EXPECT_EQ(parse(package, "/small.xml", &small), 0);
  EXPECT_EQ(small.elements, 2);
  EXPECT_EQ(small.text, "hi");
  // A part shorter than a block is read and finished in one chunk.
  EXPECT_EQ(small.chunks, 1);

  // "cut.xml" is well formed as far as it goes, so its error can only appear once the parser is
  // told that the input has ended. The last two never reach the XML: one part is not in the
  // package, and the other name is not a valid part name.
  const struct {
    const char *part;
    int error;
  } failures[] = {{"/bad.xml", Ooxml_Error_Parse},
                  {"/cut.xml", Ooxml_Error_Parse},
                  {"/none.xml", Opc_Error_NotFound},
                  {"bad name", Opc_Error_BadPartName}};
  for (const auto &f : failures) {
    Events e;
    EXPECT_EQ(parse(package, f.part, &e), f.error) << f.part;
  }
  XML_Parser parser = nullptr;
  // A parser may be created without user data, but not without a place to put it, as the last
  // check of this group shows. Package, parser and part name must all be given for a parse.
  ASSERT_EQ(Ooxml_Parser_create(nullptr, nullptr, &parser), 0);
  EXPECT_EQ(Ooxml_Parser_parse(nullptr, parser, U16("/a.xml"), nullptr), 16);
  EXPECT_EQ(Ooxml_Parser_parse(package, nullptr, U16("/a.xml"), nullptr), 16);
  EXPECT_EQ(Ooxml_Parser_parse(package, parser, nullptr, nullptr), 16);
  Ooxml_Parser_destroy(parser);
  EXPECT_EQ(Ooxml_Parser_create(nullptr, nullptr, nullptr), 16);
  closePackage(file, package);
}

TEST_F(PartParser, DocumentTypeDeclarationsEndTheParseBeforeAnythingIsLoaded) {
  // Expanded, a2 would be 8 * 8 * 8 = 512 letters. Any of it arriving as text would show that
  // entities had been expanded.
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a0 \"aaaaaaaa\">\n"
      "<!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">\n"
      "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\">\n]>\n<r>&a2;</r>";
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>";
  // This one declares no entities at all: the declaration itself is enough to end the parse.
  const std::string publicId = "<!DOCTYPE r PUBLIC \"-//x//y\" \"http://example.com/r.dtd\"><r/>";
  makeZip("p.zip", {{"[Content_Types].xml", "<Types/>"},
                    {"bomb.xml", bomb},
                    {"external.xml", external},
                    {"public.xml", publicId}});
  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("p.zip", &file, &package), 0);
  for (const char *part : {"/bomb.xml", "/external.xml", "/public.xml"}) {
    Events e;
    EXPECT_EQ(parse(package, part, &e), Ooxml_Error_Parse) << part;
    // The declaration stands before the root element, so not even the start of r may be reported.
    EXPECT_EQ(e.elements, 0) << part;
    EXPECT_EQ(e.text, "") << part;
  }
  closePackage(file, package);

  // The package layer's own parser of "[Content_Types].xml" refuses one too.
  makeZip("t.zip", {{"[Content_Types].xml",
                     "<!DOCTYPE Types [<!ENTITY x \"y\">]><Types xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/content-types\"><Default Extension=\"xml\" ContentType=\"&x;\"/></Types>"}});
  // The content types are read while the package is being opened, so the error comes from the
  // opening itself.
  EXPECT_EQ(openPackage("t.zip", &file, &package), Ooxml_Error_Parse);
}

TEST_F(PartParser, CorpusPartsWithDocumentTypeDeclarationsEndWithTheParseError) {
  // The corpus is optional, so the test is skipped where it is absent instead of failing.
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  const struct {
    const char *file;
    const char *part;
  } cases[] = {{"docx/ExternalEntityInText.docx", "/word/document.xml"},
               {"xlsx/poc-xmlbomb.xlsx", "/xl/sharedStrings.xml"}};
  for (const auto &c : cases) {
    File *file = nullptr;
    Opc *package = nullptr;
    ASSERT_EQ(openCopiedPackage(std::string(KELDA_CORPUS_DIR) + "/" + c.file, &file, &package), 0);
    Events e;
    EXPECT_EQ(parse(package, c.part, &e), Ooxml_Error_Parse) << c.file;
    EXPECT_EQ(e.elements, 0) << c.file;
    closePackage(file, package);
  }
}

TEST_F(PartParser, ContextOpensThePackageAndCarriesTheNameTables) {
  makeZip("c.docx", {{"[Content_Types].xml", "<Types/>"}, {"a.xml", "<a/>"}});
  File *file = nullptr;
  ASSERT_EQ(openFile("c.docx", File_Mode_Read, &file), 0);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
  // The context takes its file type from the document, which is where the 309 checked below comes
  // from.
  ASSERT_EQ(Edr_setMime(doc, nullptr, 309), 0);
  // A value other than null goes in, so that the null afterwards can only have been written by the
  // failing call.
  Ooxml_Context *context = reinterpret_cast<Ooxml_Context *>(1);
  EXPECT_EQ(Ooxml_Context_create(ctx, file, nullptr, nullptr, &context), 16);
  EXPECT_EQ(context, nullptr);
  int data = 0;
  ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, &data, &context), 0);
  EXPECT_EQ(context->fileType, 309);
  EXPECT_EQ(context->direct, 0);
  EXPECT_EQ(context->translationData, &data);
  EXPECT_EQ(context->file, file);
  // Slot 13 is WordprocessingML, and 247 is its size in the table of counts above.
  EXPECT_EQ(context->names[13].count, 247u);
  char *prefixes[Ooxml_Slot_Count] = {};
  const char *attributes[] = {"xmlns:w", kW, nullptr};
  ASSERT_EQ(Ooxml_processXmlns(nullptr, prefixes, attributes, 0), 1);
  EXPECT_EQ(Ooxml_getTagId("w:t", prefixes, context->names), (OoxmlTagId)W_t);
  Ooxml_clearXmlns(prefixes);
  Events e;
  XML_Parser parser = nullptr;
  ASSERT_EQ(Ooxml_Parser_create(&e, nullptr, &parser), 0);
  XML_SetStartElementHandler(parser, onStart);
  // The chunk callback may be null; the part is then parsed to its end.
  EXPECT_EQ(Ooxml_Parser_parse(context->package, parser, U16("/a.xml"), nullptr), 0);
  EXPECT_EQ(e.elements, 1);
  Ooxml_Parser_destroy(parser);
  // The context does not own the file: it is destroyed first, and closing the file afterwards
  // still succeeds. Destroying a null context is allowed.
  Ooxml_Context_destroy(context);
  Ooxml_Context_destroy(nullptr);
  EXPECT_EQ(File_close(file), 0);

  // A file that is no package gives the package's error and no context.
  Spit(dir + "/bad.docx", "not a zip");
  ASSERT_EQ(openFile("bad.docx", File_Mode_Read, &file), 0);
  // The pointer still holds the destroyed context, so the call must set it to null when it fails.
  // The file stays the caller's to close after a failure too.
  EXPECT_EQ(Ooxml_Context_create(ctx, file, doc, nullptr, &context), Zip_Error_Damaged);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(File_close(file), 0);
  Edr_destroy(doc);
}

} // namespace
