// The .docx reader end to end: packages translated through a test-built
// OOXML context into documents whose tree, texts, styles and records are
// read back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_group.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/platform/event/worker.h"
#include "libraries/streams/file_zip.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/images/image_formats.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/word/word_edit.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/wordml_field.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const char *kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

const char *kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const char *kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// One object of a translated tree, for the checks.
struct Node {
  int32_t type = -1; // group type, -1 for text
  std::u16string text;
  std::vector<Node> children;
  void *record = nullptr;
  Edr_PrivData_DestroyFn destroy = nullptr;
  std::vector<int32_t> styles;
};

class DocxReader : public EdrTest {
protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-docx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }

  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    EdrTest::TearDown();
    RunCommand("rm -rf '" + dir + "'");
  }

  // Writes a package of the parts (content types and root relationships
  // added unless given) with the package writer.
  void writePackage(std::map<std::string, std::string> parts) {
    if (!parts.count("/[Content_Types].xml")) parts["/[Content_Types].xml"] = kContentTypes;
    if (!parts.count("/_rels/.rels")) parts["/_rels/.rels"] = kRootRels;
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    for (const auto &p : parts) {
      std::string file = dir + "/part" + std::to_string(&p - &*parts.begin());
      Spit(file, p.second);
      script += "z.write('" + file + "', '" + p.first.substr(1) + "')\n";
    }
    script += "z.close()\n";
    Spit(dir + "/make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.docx'");
  }

  void copyPackage(const std::string &path) { Spit(dir + "/p.docx", Slurp(path)); }

  // Translates dir/p.docx; body sees the document and its root (not
  // called when the package does not open).
  // before sees the document before it is read.
  int translate(std::function<void(Edr *, Edr_Obj)> body = nullptr, int *openError = nullptr,
                std::function<void(Edr *)> before = nullptr) {
    int result = -1;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      if (before != nullptr) before(doc);
      Url *u = UrlOf("file://localhost/p.docx");
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      int err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (openError != nullptr) *openError = err;
      if (err == 0) {
        result = Wordml_translateDoc(ooxml);
        if (body != nullptr) body(doc, root);
        Ooxml_Context_destroy(ooxml);
      }
      File_close(file);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }

  int translateXml(const std::string &body, std::function<void(Edr *, Edr_Obj)> check = nullptr,
                   std::map<std::string, std::string> extra = {}) {
    extra["/word/document.xml"] = std::string("<w:document ") + kW + "><w:body>" + body + "</w:body></w:document>";
    writePackage(extra);
    return translate(check);
  }
};

Node read(Edr *doc, Edr_Obj obj) {
  Node n;
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *t = nullptr;
    Edr_Obj_getText(doc, obj, &t);
    for (uint16_t *c = t; c != nullptr && *c != 0; c++) n.text += (char16_t)*c;
    Pal_Mem_free(t);
    return n;
  }
  Edr_Obj_getGroupType(doc, obj, &n.type);
  Edr_Obj_getPrivData(doc, obj, &n.record);
  Edr_Obj_getPrivDataCallbacks(doc, obj, nullptr, nullptr, &n.destroy);
  int32_t *ids = nullptr;
  Edr_Obj_getGroupStyles(doc, obj, &ids);
  for (int32_t *i = ids; i != nullptr && *i != 0; i++) n.styles.push_back(*i);
  Pal_Mem_free(ids);
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    n.children.push_back(read(doc, child));
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return n;
}

// Text of a subtree as python-docx gives it: breaks as line feeds,
// paragraph marks and text boxes left out.
void textOf(const Node &n, std::u16string &out) {
  if (n.type == Wordml_Group_TextBox) return;
  for (char16_t c : n.text) {
    if (c == 0x2029) continue;
    out += (c == 11 || c == 12 || c == 13 || c == 14) ? u'\n' : c;
  }
  for (const Node &c : n.children) textOf(c, out);
}

std::string escape(const std::u16string &s) {
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      snprintf(buffer, sizeof buffer, "\\U%08x", c);
      out += buffer;
    } else if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c >= 0x20 && c < 0x7F) out += (char)c;
    else if (c < 0x100) {
      snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    }
  }
  return out;
}

std::string tri(const RunPr *r, int32_t id) {
  if (r == nullptr || !RunPr_isSet(r, id)) return "-";
  return RunPr_isOn(r, id) ? "1" : "0";
}

// Runs with text, in order, as "R" lines.
void runLines(const Node &n, std::string &out) {
  if (n.type == Wordml_Group_TextBox) return;
  if (n.type == Wordml_Group_TextGroup || n.type == Wordml_Group_PageBreak || n.type == Wordml_Group_ColumnBreak) {
    std::u16string t;
    textOf(n, t);
    if (!t.empty()) {
      const RunPr *r = n.destroy == Wordml_Run_destroy ? &((Wordml_Run *)n.record)->rPr : nullptr;
      out += "R\t" + tri(r, RunPr_Bold) + "\t" + tri(r, RunPr_Italic) + "\t" +
             (r != nullptr && RunPr_isSet(r, RunPr_Size) ? std::to_string(r->size) : "-") + "\t" +
             (r != nullptr && RunPr_isSet(r, RunPr_FontAscii) && r->fontAscii != nullptr ? r->fontAscii : "-") + "\n";
      return;
    }
  }
  for (const Node &c : n.children) runLines(c, out);
}

// The body paragraphs (outside tables and text boxes) in the script's form.
std::string bodyLines(const Node &root) {
  std::string out;
  for (const Node &section : root.children) {
    for (const Node &p : section.children) {
      if (p.type != Wordml_Group_Paragraph) continue;
      std::u16string t;
      textOf(p, t);
      out += "P\t" + escape(t) + "\n";
      runLines(p, out);
    }
  }
  return out;
}

const Node *find(const Node &n, int32_t type, int index = 0) {
  int seen = 0;
  std::function<const Node *(const Node &)> walk = [&](const Node &x) -> const Node * {
    if (x.type == type && seen++ == index) return &x;
    for (const Node &c : x.children)
      if (const Node *f = walk(c)) return f;
    return nullptr;
  };
  return walk(n);
}

int count(const Node &n, int32_t type) {
  int c = n.type == type;
  for (const Node &x : n.children) c += count(x, type);
  return c;
}

std::u16string text(const Node &n) {
  std::u16string t;
  textOf(n, t);
  return t;
}

/* ---- the driver ---- */

TEST_F(DocxReader, DriverSetsUpTheDocumentAndItsRecord) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           int32_t type = 0;
                           Edr_getDocType(doc, &type);
                           EXPECT_EQ(type, Wordml_DocType);
                           Node n = read(doc, root);
                           EXPECT_EQ(n.type, Wordml_Group_Document);
                           ASSERT_EQ(n.destroy, Wordml_Opaque_destroyDocument);
                           Wordml_Document *record = (Wordml_Document *)n.record;
                           // No styles or settings part: defaults all the same.
                           EXPECT_NE(record->styles, nullptr);
                           EXPECT_NE(record->settings, nullptr);
                           EXPECT_EQ(record->numbering, nullptr);
                           ASSERT_NE(record->edit, nullptr);
                           EXPECT_EQ(record->edit->updatePrivData, Opaque_Edr_update);
                           EXPECT_EQ(record->edit->removePrivData, Opaque_Edr_remove);
                           // The save-as hook is installed and refuses.
                           EXPECT_TRUE(Edr_isSavable(doc));
                           ASSERT_EQ(n.children.size(), 1u);
                           EXPECT_EQ(n.children[0].type, Wordml_Group_Section);
                           EXPECT_EQ(text(n), u"Hello");
                         }),
            0);
}

// A package whose main part cannot be found has no document to show: no
// officeDocument relationship, one kept outside the package, or one naming
// a part the package does not hold fails the translation, with nothing
// read and no save hook.
TEST_F(DocxReader, PackageWithoutItsMainPartFails) {
  const std::string rels = "<?xml version=\"1.0\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string main = "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/officeDocument\" ";
  for (const std::string &root : {rels + "</Relationships>",
                                  rels + main + "Target=\"file:///word/document.xml\" TargetMode=\"External\"/>"
                                                "</Relationships>",
                                  rels + main + "Target=\"word/other.xml\"/></Relationships>"}) {
    SCOPED_TRACE(root);
    writePackage({{"/_rels/.rels", root}, {"/word/document.xml", std::string("<w:document ") + kW + "/>"}});
    EXPECT_EQ(translate([](Edr *doc, Edr_Obj root) {
                Node n = read(doc, root);
                EXPECT_TRUE(n.children.empty());
                EXPECT_EQ(n.record, nullptr);
                EXPECT_FALSE(Edr_isSavable(doc));
              }),
              Ooxml_Error_NoMainDocument);
  }
}

TEST_F(DocxReader, MalformedPartsFailAsTranslationErrors) {
  const char *cases[] = {
      // a paragraph where no paragraph may stand
      "<w:p><w:r><w:p/></w:r></w:p>",
      // a tab under an element other than a run or tab list
      "<w:p><w:tab/></w:p>",
      // a table row outside a table
      "<w:tr/>",
      // field characters out of order, an instruction outside a field
      "<w:p><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r></w:p>",
      "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
      "<w:p><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>",
      "<w:p><w:r><w:fldChar w:fldCharType=\"sideways\"/></w:r></w:p>",
      // a bookmark inside a run, one without its name
      "<w:p><w:r><w:bookmarkStart w:id=\"1\" w:name=\"b\"/></w:r></w:p>",
      "<w:p><w:bookmarkStart w:id=\"1\"/></w:p>",
      // a sub-document without its relationship, one inside a run
      "<w:p><w:subDoc/></w:p>",
      "<w:p><w:r><w:subDoc r:id=\"rId4\"/></w:r></w:p>",
      // a page background inside the body
      "<w:background w:color=\"FF0000\"/>",
  };
  for (const char *body : cases) EXPECT_EQ(translateXml(body), Wordml_Error_Translation) << body;
}

// A document part holding one token past the bound of the XML road: each
// is refused as malformed XML once the token passes the bound, and a
// package part (content types, relationships) likewise fails the open.
TEST_F(DocxReader, OverlongTokensFailTheLoad) {
  const size_t past = Xml_Feed_TokenLimit + 100000;
  std::string manyAttributes = "<w:p";
  for (int i = 0; i < 1000000; i++) manyAttributes += " a" + std::to_string(i) + "=\"\"";
  manyAttributes += "/>";
  const struct {
    const char *what;
    std::string body;
  } bodies[] = {
      {"an attribute value", "<w:p w:rsidR=\"" + std::string(past, '0') + "\"/>"},
      {"an element name", "<w:p><w:" + std::string(past, 'r') + "/></w:p>"},
      {"1,000,000 attributes", manyAttributes},
  };
  for (const auto &b : bodies) EXPECT_EQ(translateXml(b.body), Ooxml_Error_Parse) << b.what;

  const std::string longValue = "<x a=\"" + std::string(past, 'v') + "\"/>";
  for (const char *part : {"/[Content_Types].xml", "/_rels/.rels"}) {
    std::string head = part[1] == '[' ? kContentTypes : kRootRels;
    head.insert(head.rfind("</"), longValue);
    writePackage({{part, head}, {"/word/document.xml", std::string("<w:document ") + kW + "/>"}});
    int openError = 0;
    int result = translate(nullptr, &openError);
    EXPECT_TRUE(openError != 0 || result != 0) << part;
  }
}

/* ---- paragraphs, runs and text ---- */

TEST_F(DocxReader, TextJoiningBreaksAndControlCharacters) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>ab</w:t><w:t>cd</w:t></w:r>"
                         "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>"
                         "<w:r><w:t>x</w:t><w:br/><w:cr/><w:br w:type=\"column\"/><w:br w:type=\"unknown\"/></w:r></w:p>"
                         "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                         "<w:r><w:t xml:space=\"preserve\">p </w:t><w:br w:type=\"page\"/><w:t>q</w:t></w:r></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           ASSERT_GE(p->children.size(), 3u);
                           // Two w:t in one run make one text object.
                           ASSERT_EQ(p->children[0].children.size(), 1u);
                           EXPECT_EQ(p->children[0].children[0].text, u"abcd");
                           // A tab stands alone between two texts.
                           ASSERT_EQ(p->children[1].children.size(), 3u);
                           EXPECT_EQ(p->children[1].children[1].text, u"\t");
                           const Node &r3 = p->children[2];
                           ASSERT_EQ(r3.children.size(), 3u);
                           EXPECT_EQ(r3.children[1].text, u"\x0b");
                           EXPECT_EQ(r3.children[2].text, u"\n"); // a carriage return stored as a line feed
                           // The column break is a run of its own after the run's text.
                           ASSERT_GE(p->children.size(), 5u);
                           EXPECT_EQ(p->children[3].type, Wordml_Group_ColumnBreak);
                           // The paragraph mark ends each paragraph.
                           ASSERT_EQ(p->children.back().children.size(), 1u);
                           EXPECT_EQ(p->children.back().children[0].text, u"\x2029");
                           const Node *q = find(n, Wordml_Group_Paragraph, 1);
                           ASSERT_NE(q, nullptr);
                           // Tab stops add no text; the page break is a group of its own.
                           EXPECT_EQ(text(*q), u"p \nq");
                           EXPECT_EQ(count(*q, Wordml_Group_PageBreak), 1);
                         }),
            0);
}

// Breaks stand at run level: a break inside a run's text becomes a run of
// its own between the text before and after it, each keeping the run's
// formatting record. A page break ends the paragraph only when the paragraph
// also holds a rendered page break (or a picture): what follows goes to a
// continuation paragraph.
TEST_F(DocxReader, BreaksStandAtRunLevelAndSplitParagraphs) {
  struct Case {
    const char *body;
    const char *shape; // per paragraph: the group type of each child, '|' between paragraphs
    const char *texts;  // per paragraph
    bool continued;     // the last paragraph is a continuation
  } cases[] = {
      {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t><w:br w:type=\"column\"/><w:t>b</w:t></w:r></w:p>",
       "25 3 25 25", "a\nb", false},
      {"<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>", "14 25", "\n", false},
      {"<w:p><w:r><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>", "14 25 25", "\nb", false},
      {"<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>", "25 14 25 25", "a\nb", false},
      {"<w:p><w:r><w:lastRenderedPageBreak/><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>",
       "25 14|25 25", "a\n|b", true},
      {"<w:p><w:r><w:lastRenderedPageBreak/><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t>"
       "<w:br w:type=\"page\"/><w:t>c</w:t></w:r></w:p>",
       "25 14|25 14|25 25", "a\n|b\n|c", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(translateXml(c.body,
                           [&](Edr *doc, Edr_Obj root) {
                             Node n = read(doc, root);
                             std::string shape, texts;
                             const Node *last = nullptr;
                             for (int i = 0; const Node *p = find(n, Wordml_Group_Paragraph, i); i++) {
                               if (i > 0) shape += "|", texts += "|";
                               for (const Node &child : p->children)
                                 shape += (shape.empty() || shape.back() == '|' ? "" : " ") + std::to_string(child.type);
                               std::u16string t = text(*p);
                               texts += std::string(t.begin(), t.end());
                               last = p;
                             }
                             EXPECT_EQ(shape, c.shape);
                             EXPECT_EQ(texts, c.texts);
                             ASSERT_NE(last, nullptr);
                             bool continued = last->destroy == Wordml_Paragraph_destroy &&
                                              ((Wordml_Paragraph *)last->record)->continuation == 1;
                             EXPECT_EQ(continued, c.continued);
                             // The pieces of a formatted run keep its record.
                             if (std::string(c.body).find("<w:rPr>") == std::string::npos) return;
                             ASSERT_EQ(last->children.size(), 4u);
                             for (size_t k = 0; k < 3; k++) EXPECT_EQ(last->children[k].destroy, Wordml_Run_destroy) << k;
                           }),
              0);
  }
}

TEST_F(DocxReader, DeletedRunsAreKeptAndStruck) {
  ASSERT_EQ(translateXml("<w:p><w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>gone</w:delText></w:r></w:del>"
                         "<w:ins w:id=\"2\" w:author=\"a\" w:date=\"2020-01-02T03:04:05Z\"><w:r><w:t>new</w:t></w:r></w:ins></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           EXPECT_EQ(text(*p), u"gonenew");
                           ASSERT_FALSE(p->children[0].styles.empty());
                           Edr_StyleRule *rule = nullptr;
                           Edr_Obj para = nullptr, run = nullptr;
                           Edr_Obj section = nullptr;
                           Edr_Obj_getFirstChild(doc, root, &section);
                           Edr_Obj_getFirstChild(doc, section, &para);
                           Edr_Obj_getFirstChild(doc, para, &run);
                           ASSERT_EQ(Edr_Obj_getStyleRule(doc, run, &rule), 0);
                           ASSERT_NE(rule, nullptr);
                           Edr_Style_Property *d = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextDecoration);
                           ASSERT_NE(d, nullptr);
                           EXPECT_EQ(Edr_Style_getPropertyValue(d), Edr_StyleV_LineThrough);
                           Edr_StyleRule_destroy(rule);
                           // Marked as deleted with its deletion's attributes;
                           // the kept properties stay the file's.
                           const Node &gone = p->children[0];
                           ASSERT_EQ(gone.destroy, Wordml_Run_destroy);
                           const Wordml_Run *rec = (const Wordml_Run *)gone.record;
                           EXPECT_TRUE(rec->flags & Wordml_Run_Deleted);
                           EXPECT_STREQ(rec->deletionId, "1");
                           EXPECT_STREQ(rec->deletionAuthor, "a");
                           EXPECT_EQ(rec->deletionDate, nullptr);
                           EXPECT_FALSE(RunPr_isSet(&rec->rPr, RunPr_Strike));
                           // The inserted run is live text marked as an
                           // insertion with its attributes, for saving.
                           const Node &added = p->children[1];
                           ASSERT_EQ(added.destroy, Wordml_Run_destroy);
                           const Wordml_Run *ins = (const Wordml_Run *)added.record;
                           EXPECT_EQ(ins->flags & (Wordml_Run_Deleted | Wordml_Run_Inserted), (uint32_t)Wordml_Run_Inserted);
                           EXPECT_STREQ(ins->insertionId, "2");
                           EXPECT_STREQ(ins->insertionAuthor, "a");
                           EXPECT_STREQ(ins->insertionDate, "2020-01-02T03:04:05Z");
                           EXPECT_EQ(rec->insertionId, nullptr);
                           for (Edr_Obj o : {run, para, section}) Edr_Obj_releaseHandle(doc, o);
                         }),
            0);
}

// Moved text: where it went it reads as live text, where it was as struck
// deleted text; neither is lost.
TEST_F(DocxReader, MovedTextIsKeptOnBothSides) {
  ASSERT_EQ(translateXml("<w:p><w:moveFrom w:id=\"3\" w:author=\"a\"><w:r><w:t>was</w:t></w:r></w:moveFrom>"
                         "<w:r><w:t>-</w:t></w:r></w:p>"
                         "<w:p><w:moveTo w:id=\"4\" w:author=\"a\"><w:r><w:t>went</w:t></w:r></w:moveTo></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *from = find(n, Wordml_Group_Paragraph, 0), *to = find(n, Wordml_Group_Paragraph, 1);
                           ASSERT_NE(from, nullptr);
                           ASSERT_NE(to, nullptr);
                           EXPECT_EQ(text(*from), u"was-");
                           EXPECT_EQ(text(*to), u"went");
                           auto deleted = [](const Node &run) {
                             return run.destroy == Wordml_Run_destroy && run.record != nullptr &&
                                    (((const Wordml_Run *)run.record)->flags & Wordml_Run_Deleted) != 0;
                           };
                           EXPECT_TRUE(deleted(from->children[0]));
                           EXPECT_STREQ(((const Wordml_Run *)from->children[0].record)->deletionId, "3");
                           EXPECT_FALSE(deleted(from->children[1]));
                           EXPECT_FALSE(deleted(to->children[0]));
                         }),
            0);
}

TEST_F(DocxReader, SectionsEndAtTheirParagraphs) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>one</w:t></w:r></w:p>"
                         "<w:p><w:pPr><w:sectPr><w:cols w:num=\"2\"/></w:sectPr></w:pPr></w:p>"
                         "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>two</w:t></w:r></w:p>"
                         "<w:p><w:r><w:t>three</w:t></w:r></w:p><w:sectPr/>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           ASSERT_EQ(n.children.size(), 3u);
                           // The empty section-ending paragraph makes no paragraph.
                           EXPECT_EQ(n.children[0].type, Wordml_Group_ColumnSection);
                           ASSERT_EQ(n.children[0].children.size(), 1u);
                           EXPECT_EQ(text(n.children[0]), u"one");
                           EXPECT_EQ(text(n.children[1]), u"two");
                           EXPECT_EQ(text(n.children[2]), u"three");
                           for (const Node &s : n.children) EXPECT_EQ(s.destroy, Wordml_Section_destroy);
                         }),
            0);
}

// What each layout pass saw of the document being read: the body
// paragraphs its first section held and that section's page width in
// force (16.16 inches).
struct SectionSeen {
  int paragraphs;
  int32_t width;
};
std::vector<SectionSeen> sectionPasses;

int32_t widthInForce(Edr *doc, Edr_Obj section) {
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *parent = nullptr, *own = nullptr;
  int32_t width = -1;
  if (Edr_Style_Context_create(doc, &parent, nullptr, Edr_getRootGroup(doc)) == 0 &&
      Edr_Style_Context_create(doc, &own, parent, section) == 0) {
    const Edr_Style_Property *p = Edr_Style_getPropertyInForce(own, Edr_StyleP_Width);
    if (p != nullptr) width = Edr_Style_getPropertyLength(p);
  }
  Edr_Style_Context_destroy(own);
  Edr_Style_Context_destroy(parent);
  Edr_StyleSheets_unlock(doc);
  return width;
}

int noteTheSection(Edr *doc, const Layout_RestartRequest *) {
  Edr_Obj section = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc));
  if (section == nullptr) return 0;
  int paragraphs = 0;
  for (Edr_Obj k = Edr_getFirstObjectInGroup(section); k != nullptr; k = Edr_getNextObjectInGroup(k))
    paragraphs += Edr_getObjectType(k) == Edr_ObjectType_Group && Edr_getGroupData(k)->type == Wordml_Group_Paragraph;
  sectionPasses.push_back({paragraphs, widthInForce(doc, section)});
  return 0;
}

int laidOutNothing(Edr *) { return 0; }
int pruneNothing(Edr *, int32_t) { return 0; }
int noMutation(Edr *, const Layout_Mutation *) { return 1; }
void noRelease(Edr *) {}

// A long document is laid out while it is read: its first section (whose
// properties stand at its end) has its page size in the first pass
// already. Where the reader cannot be sure which element holds them (the
// element's name elsewhere in the body first, more after the last
// section's properties) the part is read whole first, as before. Either
// way the document read is the same.
TEST_F(DocxReader, ALongFirstSectionIsLaidOutWithItsPageSizeWhileItIsRead) {
  const int paragraphs = 600;
  std::string prose;
  for (int i = 0; i < paragraphs; i++)
    prose += "<w:p w:rsidR=\"00A" + std::to_string(i % 7) + "\"><w:r><w:t xml:space=\"preserve\">Paragraph " +
             std::to_string(i) + " of the long document, with words enough to wrap.</w:t></w:r></w:p>";
  const std::string section = "<w:pgSz w:w=\"8000\" w:h=\"12000\"/><w:pgMar w:top=\"720\" w:right=\"720\" "
                              "w:bottom=\"720\" w:left=\"720\"/>";
  const std::string sectPr = "<w:sectPr w:rsidR=\"00B\">" + section + "</w:sectPr>";
  const int32_t width = (int32_t)(8000 * 65536LL / 1440);
  struct Case {
    const char *what;
    std::string body;
    bool early;   // laid out while read
    int sections; // in the document read
    int more;     // paragraphs beside the prose
    // The section's start tag stands this many bytes before the end of one
    // of the reader's 16 KiB reads of the part (0: wherever it falls).
    int seam = 0;
    int32_t firstWidth = 0; // of the first section, when not the last's
    int32_t seenWidth = 0;  // in the first pass, when not the first section's
  } cases[] = {
      {"one section", prose + sectPr, true, 1, 0},
      {"quotes and '>' in attribute values",
       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"a&gt;b/\"/><w:r><w:rPr><w:rStyle w:val='x\">/y'/></w:rPr>"
       "<w:t>q</w:t></w:r></w:p>" + prose + "<w:sectPr w:rsidR=\"/>\">" + section + "</w:sectPr>",
       true, 1, 1},
      {"an older revision of the section inside it",
       prose + "<w:sectPr>" + section +
           "<w:sectPrChange w:id=\"3\" w:author=\"a\"><w:sectPr><w:pgSz w:w=\"16000\" w:h=\"9000\"/></w:sectPr>"
           "</w:sectPrChange></w:sectPr>",
       true, 1, 0},
      {"no prefix", "", true, 1, 0},
      {"a short first section of two", "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>" + prose + sectPr, false, 2, 0},
      {"a long first section of two",
       prose + "<w:p><w:pPr><w:jc w:val=\"center\"/><w:sectPr><w:pgSz w:w=\"9000\" w:h=\"12000\"/></w:sectPr></w:pPr>"
               "<w:r><w:t>end of one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>" + sectPr,
       true, 2, 2, 0, (int32_t)(9000 * 65536LL / 1440)},
      {"a comment in the body", prose + "<!-- a note -->" + sectPr, true, 1, 0},
      // Read again from its start rather than kept from the scan.
      {"a part longer than is kept", prose + "<!--" + std::string(2200000, 'x') + " -->" + sectPr,
       true, 1, 0},
      // What a comment, a processing instruction or CDATA holds is no
      // markup: a section's properties there, a paragraph's end after them
      // and another page size, are passed over for the section's own.
      {"a section's properties in a comment",
       "<w:p><w:r><w:t>Of sectPr</w:t></w:r></w:p>" + prose + "<!-- " + sectPr + " -->" + sectPr, true, 1, 1},
      {"a first section in a comment", "<!-- <w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/></w:sectPr></w:pPr> -->" +
           prose + sectPr, true, 1, 0},
      {"a first section in a comment of near ends",
       "<!-- -> - > <w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/></w:sectPr></w:pPr> -->" + prose + sectPr, true, 1, 0},
      {"a first section in a processing instruction",
       "<?note <w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/></w:sectPr></w:pPr> ?>" + prose + sectPr, true, 1, 0},
      {"a first section in CDATA",
       "<w:p><w:r><w:t><![CDATA[<w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/></w:sectPr></w:pPr>]]]></w:t></w:r></w:p>" +
           prose + sectPr,
       true, 1, 1},
      {"the name in text", "<w:p><w:r><w:t>Of sectPr</w:t></w:r></w:p>" + prose + sectPr, true, 1, 1},
      {"a paragraph after the section's properties", prose + sectPr + "<w:p/>", false, 1, 1},
      // The reader passes over the earlier revision the read-ahead took:
      // the section takes the properties that stand at its end.
      {"a section's properties in a revision not read",
       "<w:p><w:pPr><w:pPrChange w:id=\"9\" w:author=\"a\"><w:pPr><w:sectPr><w:pgSz w:w=\"5000\" w:h=\"9000\"/>"
       "</w:sectPr></w:pPr></w:pPrChange></w:pPr><w:r><w:t>changed</w:t></w:r></w:p>" + prose + sectPr,
       true, 1, 1, 0, 0, (int32_t)(5000 * 65536LL / 1440)},
      {"its tag's '<' ending a read", prose, true, 1, 1, 1},
      {"its prefix ending a read", prose, true, 1, 1, 3},
      {"its name across two reads", prose, true, 1, 1, 6},
  };
  static const Edr_DocManager_LayoutFns noting = {
      .walk = noteTheSection,
      .applyMutation = noMutation,
      .releaseMutation = noRelease,
      .isLaidOut = laidOutNothing,
      .pruneSections = pruneNothing,
  };
  // The manager's passes run as jobs of the worker pool.
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &noting), 0);
  for (const Case &c : cases) {
    std::string document;
    if (std::string(c.what) == "no prefix") {
      std::string plain = prose + sectPr;
      for (const char *prefix : {"<w:", "</w:", " w:"}) {
        std::string bare = std::string(prefix).substr(0, strlen(prefix) - 2);
        for (size_t at = plain.find(prefix); at != std::string::npos; at = plain.find(prefix, at))
          plain.replace(at, strlen(prefix), bare);
      }
      document = "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body>" + plain +
                 "</body></document>";
    } else {
      std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ") +
                         kW + "><w:body>";
      std::string body = c.body;
      if (c.seam != 0) {
        // A paragraph whose text moves the section's tag to the seam.
        const std::string open = "<w:p><w:r><w:t>", close = "</w:t></w:r></w:p>";
        size_t base = head.size() + body.size() + open.size() + close.size() + c.seam;
        body += open + std::string((16384 - base % 16384) % 16384, 'x') + close + sectPr;
      }
      document = head + body + "</w:body></w:document>";
    }
    writePackage({{"/word/document.xml", document}});
    sectionPasses.clear();
    std::vector<SectionSeen> whileRead;
    int result = translate(
        [&](Edr *doc, Edr_Obj root) {
          whileRead = sectionPasses;
          Node n = read(doc, root);
          ASSERT_EQ((int)n.children.size(), c.sections) << c.what;
          EXPECT_EQ(count(n, Wordml_Group_Paragraph), paragraphs + c.more) << c.what;
          Edr_Obj last = Edr_getFirstObjectInGroup(root);
          while (last != nullptr && Edr_getNextObjectInGroup(last) != nullptr) last = Edr_getNextObjectInGroup(last);
          EXPECT_EQ(widthInForce(doc, last), width) << c.what;
          if (c.firstWidth != 0) EXPECT_EQ(widthInForce(doc, Edr_getFirstObjectInGroup(root)), c.firstWidth) << c.what;
          Edr_Display_deregisterUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr);
        },
        nullptr,
        [&](Edr *doc) {
          // Shown on a screen: the document is laid out.
          ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
        });
    EXPECT_EQ(result, 0) << c.what;
    if (!c.early) {
      EXPECT_TRUE(whileRead.empty()) << c.what << ": no pass while the part is read";
      continue;
    }
    if (whileRead.empty()) {
      ADD_FAILURE() << c.what << ": no pass while the part was read";
      continue;
    }
    EXPECT_GT(whileRead[0].paragraphs, 0) << c.what;
    EXPECT_LT(whileRead[0].paragraphs, paragraphs / 2) << c.what << ": the first pass comes early";
    EXPECT_EQ(whileRead[0].width, c.seenWidth != 0 ? c.seenWidth : c.firstWidth != 0 ? c.firstWidth : width)
        << c.what << ": with the section's page width";
  }
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  run([&] { Worker_finalise(ctx); });
}

namespace {

// The rows of each table standing in the first section, as each pass saw
// them while the document was read.
std::vector<std::vector<int>> tablePasses;

int rowsOf(Edr_Obj table) {
  int rows = 0;
  for (Edr_Obj g = Edr_getFirstObjectInGroup(table); g != nullptr; g = Edr_getNextObjectInGroup(g)) {
    if (Edr_getObjectType(g) != Edr_ObjectType_Group || Edr_getGroupData(g)->type != Wordml_Group_TableRowGroup) continue;
    for (Edr_Obj r = Edr_getFirstObjectInGroup(g); r != nullptr; r = Edr_getNextObjectInGroup(r))
      rows += Edr_getObjectType(r) == Edr_ObjectType_Group && Edr_getGroupData(r)->type == Wordml_Group_TableRow;
  }
  return rows;
}

int noteTheTables(Edr *doc, const Layout_RestartRequest *) {
  std::vector<int> rows;
  Edr_Obj section = Edr_getFirstObjectInGroup(Edr_getRootGroup(doc));
  for (Edr_Obj k = section != nullptr ? Edr_getFirstObjectInGroup(section) : nullptr; k != nullptr;
       k = Edr_getNextObjectInGroup(k))
    if (Edr_getObjectType(k) == Edr_ObjectType_Group && Edr_getGroupData(k)->type == Wordml_Group_Table)
      rows.push_back(rowsOf(k));
  tablePasses.push_back(rows);
  return 0;
}

// A tree as a string: group types, records, styles (numbered in the order
// they are first met, as the section's rule is made first when the
// section is read ahead) and texts.
void flatten(const Node &n, std::string &out, std::map<int32_t, int> &styles) {
  out += std::to_string(n.type) + (n.record != nullptr ? "r" : "") + "{";
  for (int32_t s : n.styles) out += std::to_string(styles.emplace(s, (int)styles.size()).first->second) + ",";
  out += escape(n.text);
  for (const Node &c : n.children) flatten(c, out, styles);
  out += "}";
}

} // namespace

// A long table standing in the body is laid out while it is read: once
// its rows would fill the first page (and no cell merged down waits for
// rows not read), the table joins the section and a pass lays that page
// out; its later rows join it as they end. A table short of a page, one
// in another table's cell or in a text box waits for its end as before.
// Either way the document read is the one the one-pass road (a
// thumbnail's) reads.
TEST_F(DocxReader, ALongTableIsHandedOverBeforeItsEndIsRead) {
  const int Rows = 300;
  auto cellOf = [](const std::string &text, const std::string &props = "") {
    return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/>" + props + "</w:tcPr><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
  };
  const std::string open = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
                           "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  // kind 0 plain, 1 a cell merged down over rows 2 to 100, 2 a nested
  // table and a second paragraph in some cells.
  auto table = [&](int rows, int kind) {
    std::string t = open;
    for (int r = 1; r <= rows; r++) {
      std::string merge = kind == 1 && r == 2 ? "<w:vMerge w:val=\"restart\"/>" : kind == 1 && r > 2 && r <= 100 ? "<w:vMerge/>" : "";
      std::string second = cellOf(r == rows ? "LASTROW" : "r" + std::to_string(r) + "b");
      if (kind == 2 && r % 10 == 5)
        second = "<w:tc>" + open + "<w:tr>" + cellOf("in") + cellOf("side") + "</w:tr></w:tbl><w:p/><w:p/></w:tc>";
      t += "<w:tr>" + cellOf("r" + std::to_string(r) + "a", merge) + second + "</w:tr>";
    }
    return t + "</w:tbl>";
  };
  const std::string sectPr = "<w:sectPr><w:pgSz w:w=\"8000\" w:h=\"12000\"/><w:pgMar w:top=\"720\" w:right=\"720\" "
                             "w:bottom=\"720\" w:left=\"720\"/></w:sectPr>";
  const std::string before = "<w:p><w:r><w:t>before</w:t></w:r></w:p>";
  struct Case {
    const char *what;
    std::string body;
    int firstRows; // the table's rows at the first pass at least; 0 for no pass while read
  } cases[] = {
      {"a long table", before + table(Rows, 0) + sectPr, 1},
      {"a long table with a cell merged down", before + table(Rows, 1) + sectPr, 100},
      {"a long table with nested tables", before + table(Rows, 2) + sectPr, 1},
      {"a short table", before + table(40, 0) + sectPr, 0},
      {"a long table in a cell", before + open + "<w:tr><w:tc>" + table(Rows, 0) + "<w:p/></w:tc></w:tr></w:tbl>" + sectPr, 0},
      {"a long table in a text box",
       before + "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" style=\"width:200pt;height:300pt\">"
                "<v:textbox><w:txbxContent>" + table(Rows, 0) + "<w:p/></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>" +
           sectPr,
       0},
  };
  static const Edr_DocManager_LayoutFns noting = {
      .walk = noteTheTables,
      .applyMutation = noMutation,
      .releaseMutation = noRelease,
      .isLaidOut = laidOutNothing,
      .pruneSections = pruneNothing,
  };
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &noting), 0);
  for (const Case &c : cases) {
    writePackage({{"/word/document.xml", std::string("<w:document ") + kW + "><w:body>" + c.body + "</w:body></w:document>"}});
    std::string trees[2];
    std::vector<std::vector<int>> whileRead;
    for (int shown = 0; shown < 2; shown++) {
      tablePasses.clear();
      int result = translate(
          [&](Edr *doc, Edr_Obj root) {
            if (shown) whileRead = tablePasses;
            std::map<int32_t, int> styles;
            flatten(read(doc, root), trees[shown], styles);
            Edr_Display_deregisterUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr);
          },
          nullptr,
          [&](Edr *doc) {
            if (!shown) doc->forThumbnail = 1;
            ASSERT_EQ(Edr_Display_registerUpdateFns(doc, this, nullptr, nullptr, nullptr, nullptr), 0);
          });
      EXPECT_EQ(result, 0) << c.what;
    }
    EXPECT_NE(trees[1].find("LASTROW"), std::string::npos) << c.what;
    EXPECT_TRUE(trees[1] == trees[0]) << c.what << ": the document the one pass reads";
    if (c.firstRows == 0) {
      EXPECT_TRUE(whileRead.empty()) << c.what << ": no pass while the part is read";
      continue;
    }
    ASSERT_FALSE(whileRead.empty()) << c.what << ": no pass while the table was read";
    ASSERT_EQ(whileRead[0].size(), 1u) << c.what;
    EXPECT_GE(whileRead[0][0], c.firstRows) << c.what;
    EXPECT_LT(whileRead[0][0], Rows / 2) << c.what << ": the first pass comes before the table's end";
  }
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  run([&] { Worker_finalise(ctx); });
}

namespace {

struct HandOverWork {
  Kelda_Context *ctx;
  void *owner;
  Url *url;
};

// Reads the package into a document shown on a screen, and closes it.
int readShown(void *data) {
  HandOverWork *w = (HandOverWork *)data;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int err = Edr_create(w->ctx, &doc, &root);
  if (err != 0) return err;
  err = Edr_Display_registerUpdateFns(doc, w->owner, nullptr, nullptr, nullptr, nullptr);
  File *file = nullptr;
  if (err == 0) err = File_open(w->url, File_Mode_Read, &file, nullptr, w->ctx);
  Ooxml_Context *ooxml = nullptr;
  if (err == 0) err = Ooxml_Context_create(w->ctx, file, doc, root, &ooxml);
  if (err == 0) err = Wordml_translateDoc(ooxml);
  if (ooxml != nullptr) Ooxml_Context_destroy(ooxml);
  if (file != nullptr) File_close(file);
  Edr_Display_deregisterUpdateFns(doc, w->owner, nullptr, nullptr, nullptr, nullptr);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return err;
}

} // namespace

// Every allocation failure while a table is handed over (joined to the
// section, its first page laid out, its later rows built apart and joined
// as they end) ends the read with an error and nothing kept.
TEST_F(DocxReader, EveryAllocationFailureWhileATableIsHandedOverEndsCleanly) {
  std::string rows;
  for (int r = 0; r < 10; r++)
    rows += "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p/><w:p/></w:tc></w:tr>";
  writePackage({{"/word/document.xml",
                 std::string("<w:document ") + kW + "><w:body><w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/>"
                 "<w:gridCol w:w=\"3000\"/></w:tblGrid>" + rows + "</w:tbl><w:sectPr><w:pgSz w:w=\"8000\" "
                 "w:h=\"2000\"/><w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\"/></w:sectPr>"
                 "</w:body></w:document>"}});
  static const Edr_DocManager_LayoutFns noting = {
      .walk = noteTheTables,
      .applyMutation = noMutation,
      .releaseMutation = noRelease,
      .isLaidOut = laidOutNothing,
      .pruneSections = pruneNothing,
  };
  run([&] { ASSERT_EQ(Worker_initialise(ctx), 0); });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &noting), 0);
  HandOverWork work = {ctx, this, nullptr};
  run([&] {
    work.url = UrlOf("file://localhost/p.docx");
    tablePasses.clear();
    ASSERT_EQ(readShown(&work), 0);
    ASSERT_FALSE(tablePasses.empty()) << "no pass while the table was read";
    EXPECT_LT(tablePasses[0][0], 10) << "the first pass comes before the table's end";
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(readShown, &work, Pal_Mem_Test_AllowRecovery, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault << " leaked " << report.leakedBlocks;
    Url_destroy(work.url);
  });
  ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, nullptr), 0);
  run([&] { Worker_finalise(ctx); });
}

// A paragraph whose prefix is bound to a namespace the reader does not
// know is no paragraph of the document, and the binding ends with it.
TEST_F(DocxReader, ElementsOfAForeignNamespaceAreNotRead) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>seen</w:t></w:r></w:p><w:p xmlns:w=\"urn:foreign\"><w:r><w:t>foreign</w:t>"
                         "</w:r></w:p><w:p><w:r><w:t>after</w:t></w:r></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           EXPECT_EQ(count(n, Wordml_Group_Paragraph), 2);
                           EXPECT_EQ(text(n), u"seenafter");
                         }),
            0);
}

TEST_F(DocxReader, RevisionsAndAlternateContentAreSkipped) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr><w:i/></w:rPr>"
                         "</w:rPrChange></w:rPr><w:t>x</w:t></w:r>"
                         "<mc:AlternateContent><mc:Choice Requires=\"w14\"><w:r><w:t>choice</w:t></w:r></mc:Choice>"
                         "<mc:Fallback><w:r><w:t>fallback</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           EXPECT_EQ(text(*p), u"xfallback");
                           const Node &run = p->children[0];
                           ASSERT_EQ(run.destroy, Wordml_Run_destroy);
                           const RunPr &r = ((Wordml_Run *)run.record)->rPr;
                           EXPECT_TRUE(RunPr_isOn(&r, RunPr_Bold));
                           EXPECT_FALSE(RunPr_isSet(&r, RunPr_Italic));
                         }),
            0);
}

TEST_F(DocxReader, HyperlinksAndFields) {
  std::map<std::string, std::string> rels = {
      {"/word/_rels/document.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
       "Target=\"http://example.com/\" TargetMode=\"External\"/></Relationships>"}};
  ASSERT_EQ(translateXml("<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>site</w:t></w:r></w:hyperlink>"
                         "<w:hyperlink w:anchor=\"here\"><w:r><w:t>anchor</w:t></w:r></w:hyperlink>"
                         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                         "<w:r><w:instrText xml:space=\"preserve\"> HYPERLINK \"http://a.example/\" </w:instrText></w:r>"
                         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>result</w:t></w:r>"
                         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>after</w:t></w:r></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           // The instruction is no text; the result is.
                           EXPECT_EQ(text(*p), u"siteanchorresultafter");
                           EXPECT_EQ(count(*p, Wordml_Group_Hyperlink), 2);
                         },
                         rels),
            0);
}

// A sub-document shows as a run of its address linking to it; it is not
// opened.
TEST_F(DocxReader, SubDocumentsBecomeLinkedAddressRuns) {
  std::map<std::string, std::string> rels = {
      {"/word/_rels/document.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/subDocument\" "
       "Target=\"file:///chapters/one.docx\" TargetMode=\"External\"/></Relationships>"}};
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>see </w:t></w:r><w:subDoc r:id=\"rId4\"/></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           ASSERT_GE(p->children.size(), 3u);
                           EXPECT_EQ(p->children[1].type, Wordml_Group_TextGroup);
                           EXPECT_EQ(text(p->children[1]), u"file:///chapters/one.docx");
                           Edr_Obj section = nullptr, para = nullptr, run = nullptr, second = nullptr;
                           Edr_Obj_getFirstChild(doc, root, &section);
                           Edr_Obj_getFirstChild(doc, section, &para);
                           Edr_Obj_getFirstChild(doc, para, &run);
                           Edr_Obj_getNextSibling(doc, run, &second);
                           Url *url = nullptr;
                           uint32_t flags = 0;
                           ASSERT_EQ(Edr_Obj_getHyperlink(doc, second, &url, &flags), 0);
                           ASSERT_NE(url, nullptr);
                           char *address = Url_toUtf8String(url, Url_All);
                           EXPECT_STREQ(address, "file:///chapters/one.docx");
                           Pal_Mem_free(address);
                           Url_destroy(url);
                           for (Edr_Obj o : {second, run, para, section}) Edr_Obj_releaseHandle(doc, o);
                         },
                         rels),
            0);
}

// The page colour of w:background reaches every section when the settings
// show the background; "auto", a colour that is no RGB value or settings
// that do not show it leave the page alone.
TEST_F(DocxReader, BackgroundColourFillsThePages) {
  struct Case {
    const char *colour;
    bool shown;
    int rgb; // -1 none
  } cases[] = {{"FFEECC", true, 0xFFEECC}, {"ffeecc", false, -1}, {"auto", true, -1}, {"FFEEC", true, -1},
               {"0000ff", true, 0x0000FF}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.colour) + (c.shown ? " shown" : ""));
    std::string types = kContentTypes;
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/word/settings.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>");
    writePackage(
        {{"/[Content_Types].xml", types},
         {"/word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
          "Target=\"settings.xml\"/></Relationships>"},
         {"/word/settings.xml", std::string("<w:settings ") + kW + ">" +
                                    (c.shown ? "<w:displayBackgroundShape/>" : "") + "</w:settings>"},
         {"/word/document.xml", std::string("<w:document ") + kW + "><w:background w:color=\"" + c.colour +
                                    "\"/><w:body><w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>"
                                    "<w:p><w:r><w:t>b</w:t></w:r></w:p><w:sectPr/></w:body></w:document>"}});
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                EXPECT_EQ(Edr_Obj_countChildren(doc, root), 2);
                Edr_Obj section = nullptr;
                Edr_Obj_getFirstChild(doc, root, &section);
                while (section != nullptr) {
                  Edr_StyleRule *rule = nullptr;
                  ASSERT_EQ(Edr_Obj_getStyleRule(doc, section, &rule), 0);
                  const Edr_Style_Property *prop =
                      rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_BackgroundColor) : nullptr;
                  if (c.rgb < 0) {
                    EXPECT_EQ(prop, nullptr);
                  } else {
                    ASSERT_NE(prop, nullptr);
                    const uint8_t *rgba = Edr_Style_getPropertyColor(prop);
                    EXPECT_EQ(rgba[0] << 16 | rgba[1] << 8 | rgba[2], c.rgb);
                    EXPECT_EQ(rgba[3], 255);
                  }
                  Edr_StyleRule_destroy(rule);
                  Edr_Obj next = nullptr;
                  Edr_Obj_getNextSibling(doc, section, &next);
                  Edr_Obj_releaseHandle(doc, section);
                  section = next;
                }
              }),
              0);
  }
}

// The tab stops a list number stands on: a legacy level puts the text at
// the larger of its indent and space with a number stop there (stops before
// it cleared, the number ending in a tab whatever its suffix) unless the
// paragraph's own indent reaches that far; w:legacy="0" is no legacy level.
TEST_F(DocxReader, LegacyListLevelsSetTheirNumberStop) {
  struct Case {
    const char *legacy, *suffix, *pPr;
    const char *stops; // position:alignment in points, in order
    const char *ends;  // the number's last character: "tab", "space" or "none"
  } cases[] = {
      {"<w:legacy w:legacy=\"1\" w:legacySpace=\"120\" w:legacyIndent=\"720\"/>", "space", "", "36:5", "tab"},
      {"<w:legacy w:legacy=\"1\" w:legacyIndent=\"1440\"/>", "tab",
       "<w:tabs><w:tab w:val=\"right\" w:pos=\"360\"/><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs>", "72:5 144:0",
       "tab"},
      // The paragraph's indent is already past the legacy position.
      {"<w:legacy w:legacy=\"1\" w:legacyIndent=\"720\"/>", "space", "<w:ind w:left=\"1440\"/>", "", "space"},
      {"<w:legacy w:legacy=\"0\" w:legacyIndent=\"720\"/>", "nothing", "", "", "none"},
      // A number ending in a tab makes the first stop a left stop.
      {"", "tab", "<w:tabs><w:tab w:val=\"right\" w:pos=\"1440\"/></w:tabs>", "72:0", "tab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.legacy) + c.pPr);
    std::string types = kContentTypes;
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/word/numbering.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>");
    std::string numbering = std::string("<w:numbering ") + kW +
                            "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                            "<w:numFmt w:val=\"upperLetter\"/><w:suff w:val=\"" + c.suffix + "\"/><w:lvlText w:val=\"%1)\"/>" +
                            c.legacy + "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                            "</w:numbering>";
    std::string document = std::string("<w:document ") + kW + "><w:body><w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/>"
                           "<w:numId w:val=\"1\"/></w:numPr>" + c.pPr + "</w:pPr><w:r><w:t>item</w:t></w:r></w:p>"
                           "</w:body></w:document>";
    writePackage(
        {{"/[Content_Types].xml", types},
         {"/word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
          "Target=\"numbering.xml\"/></Relationships>"},
         {"/word/numbering.xml", numbering},
         {"/word/document.xml", document}});
    ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                Edr_Obj section = nullptr, para = nullptr;
                Edr_Obj_getFirstChild(doc, root, &section);
                Edr_Obj_getFirstChild(doc, section, &para);
                Edr_StyleRule *rule = nullptr;
                ASSERT_EQ(Edr_Obj_getStyleRule(doc, para, &rule), 0);
                ASSERT_NE(rule, nullptr);
                std::string stops;
                const Edr_Style_Property *t = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaTabstopArray);
                const Edr_Style_Tabstops *list = t != nullptr ? Edr_Style_getPropertyTabstops(t) : nullptr;
                for (int32_t i = 0; list != nullptr && i < list->count; i++)
                  stops += (i ? " " : "") + std::to_string(list->stops[i].position * 72 / 65536) + ":" +
                           std::to_string(list->stops[i].flags & Edr_Style_Tab_AlignMask);
                EXPECT_EQ(stops, c.stops);
                const Edr_Style_Property *m = Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType);
                ASSERT_NE(m, nullptr);
                const Edr_Style_Property *content =
                    Edr_StyleRule_getProperty((Edr_StyleRule *)m->value.p, Edr_StyleP_Content);
                ASSERT_NE(content, nullptr);
                std::u16string number;
                for (const uint16_t *u = Edr_Style_getPropertyString(content); u != nullptr && *u != 0; u++) number += *u;
                ASSERT_FALSE(number.empty());
                EXPECT_EQ(number.substr(0, 2), u"A)");
                const char *ends = number.back() == u'\t' ? "tab" : number.back() == u' ' ? "space" : "none";
                EXPECT_STREQ(ends, c.ends);
                Edr_StyleRule_destroy(rule);
                Edr_Obj_releaseHandle(doc, para);
                Edr_Obj_releaseHandle(doc, section);
              }),
              0);
  }
}

TEST(FieldInstructions, TypesTargetsAndPageFormats) {
  struct {
    const char *instruction;
    int type;
    const char *url; // null: none
  } cases[] = {
      {" HYPERLINK \"doc.htm\" \\l \"top\" ", Field_Type_Hyperlink, "doc.htm#top"},
      {"HYPERLINK \\l \"top\"", Field_Type_Hyperlink, "#top"},
      {"HYPERLINK", Field_Type_Hyperlink, nullptr},
      {"hyper \"http://a.example/x\"", Field_Type_Hyperlink, "http://a.example/x"},
      {"REF bm \\h", Field_Type_Ref, "#bm"},
      {"REF bm \\* MERGEFORMAT", Field_Type_Ref, nullptr},
      {"REF bm \\d \"-\" \\h", Field_Type_Ref, "#bm"},
      {"REF", Field_Type_Ref, nullptr},
      {" PAGEREF _Toc1 \\h", Field_Type_PageRef, "#_Toc1"},
      {" page ", Field_Type_Page, nullptr},
      {" DATE \\@ \"d\"", Field_Type_Other, nullptr},
      {"  ", Field_Type_Other, nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Field_Instr_getType(c.instruction), c.type) << c.instruction;
    Url *url = nullptr;
    ASSERT_EQ(Field_Instr_url(c.instruction, c.type, &url), 0) << c.instruction;
    char *text = url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
    EXPECT_STREQ(text, c.url) << c.instruction;
    Pal_Mem_free(text);
    Url_destroy(url);
  }
  struct {
    const char *instruction;
    uint16_t format;
  } pages[] = {
      {"PAGE \\* roman", Edr_StyleV_LowerRoman},
      {"PAGE \\* MERGEFORMAT", 0},
      {"PAGE \\* MERGEFORMAT \\* ALPHABETIC", Edr_StyleV_UpperAlpha},
      {"PAGE \\# 0 \\* roman", 0}, // another switch ends the search
      {"PAGE", 0},
  };
  for (const auto &c : pages) EXPECT_EQ(Field_Instr_pageFormat(c.instruction), c.format) << c.instruction;
  // Copies keep the instruction and target; finalising empties.
  Field f;
  Field_initialise(&f, Field_Type_Ref);
  const char *instruction = "REF b \\h";
  f.instruction = (char *)Pal_Mem_malloc(strlen(instruction) + 1);
  ASSERT_NE(f.instruction, nullptr);
  strcpy(f.instruction, instruction);
  f.length = strlen(f.instruction);
  ASSERT_EQ(Field_Instr_url(f.instruction, f.type, &f.url), 0);
  Field *copy = nullptr;
  ASSERT_EQ(Field_copy(&f, &copy), 0);
  EXPECT_STREQ(copy->instruction, f.instruction);
  EXPECT_NE(copy->url, nullptr);
  EXPECT_EQ(Field_copy(nullptr, &copy), Error_MissingArgument);
  Field_destroy(copy);
  Field_finalise(&f);
  EXPECT_EQ(f.instruction, nullptr);
  EXPECT_EQ(f.type, Field_Type_Other);
}

// A paragraph's objects as text: r(...) a run, B and E field markers,
// #(...) a page number, L after a linked run.
std::string fieldShape(Edr *doc, Edr_Obj g) {
  std::string out;
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, g, &child);
  while (child != nullptr) {
    if (Edr_Obj_isText(doc, child)) {
      uint16_t *t = nullptr;
      Edr_Obj_getText(doc, child, &t);
      for (uint16_t *c = t; c != nullptr && *c != 0; c++)
        if (*c < 0x80) out += (char)*c; // the paragraph mark left out
      Pal_Mem_free(t);
    } else {
      int32_t type = 0;
      Edr_Obj_getGroupType(doc, child, &type);
      std::string inner = fieldShape(doc, child);
      if (type == Wordml_Group_FieldBegin) out += "B";
      else if (type == Wordml_Group_FieldEnd) out += "E";
      else if (type == Wordml_Group_PageNumber) out += "#(" + inner + ")";
      else if (type == Wordml_Group_TextGroup) out += "r(" + inner + ")";
      else out += inner;
      Url *url = nullptr;
      if (type == Wordml_Group_TextGroup && Edr_Obj_getHyperlink(doc, child, &url, nullptr) == 0 && url != nullptr) {
        out += "L";
        Url_destroy(url);
      }
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return out;
}

// The first descendant group of a type (claimed), or null.
Edr_Obj firstOfType(Edr *doc, Edr_Obj g, int32_t type) {
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, g, &child);
  while (child != nullptr) {
    int32_t t = -1;
    if (Edr_Obj_isGroup(doc, child)) Edr_Obj_getGroupType(doc, child, &t);
    if (t == type) return child;
    Edr_Obj found = t >= 0 ? firstOfType(doc, child, type) : nullptr;
    Edr_Obj next = nullptr;
    if (found == nullptr) Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    if (found != nullptr) return found;
    child = next;
  }
  return nullptr;
}

TEST_F(DocxReader, FieldsLeaveMarkersLinksAndPageNumbers) {
  auto fld = [](const char *type) { return std::string("<w:r><w:fldChar w:fldCharType=\"") + type + "\"/></w:r>"; };
  auto instr = [](const char *text) {
    return std::string("<w:r><w:instrText xml:space=\"preserve\">") + text + "</w:instrText></w:r>";
  };
  std::string body = "<w:p>" + fld("begin") + instr(" PAGE \\* MERGEFORMAT ") + fld("separate") +
                     "<w:r><w:t>7</w:t></w:r>" + fld("end") +
                     "<w:fldSimple w:instr=\" REF bm \\h \"><w:r><w:t>ref</w:t></w:r></w:fldSimple>" +
                     // no separator: both markers after the instruction
                     fld("begin") + instr("PAGE \\* roman") + fld("end") +
                     // nested: the inner field is the top one until its end
                     fld("begin") + instr("HYPERLINK \"http://a.example/\" ") + fld("separate") + fld("begin") +
                     instr("DATE") + fld("separate") + "<w:r><w:t>d</w:t></w:r>" + fld("end") +
                     "<w:r><w:t>x</w:t></w:r>" + fld("end") +
                     "</w:p><w:sectPr><w:pgNumType w:fmt=\"upperRoman\"/></w:sectPr>";
  ASSERT_EQ(translateXml(body,
                         [](Edr *doc, Edr_Obj root) {
                           Edr_Obj para = firstOfType(doc, root, Wordml_Group_Paragraph);
                           ASSERT_NE(para, nullptr);
                           EXPECT_EQ(fieldShape(doc, para), "r(B)r(#(7))r(E)Br(ref)LEr(BE)r(B)r(B)r(d)r(E)r(x)Lr(E)r()");
                           Edr_Obj_releaseHandle(doc, para);
                           // The begin marker carries the instruction for saving.
                           Edr_Obj begin = firstOfType(doc, root, Wordml_Group_FieldBegin);
                           ASSERT_NE(begin, nullptr);
                           void *data = nullptr;
                           Edr_Obj_getPrivData(doc, begin, &data);
                           EXPECT_STREQ((const char *)data, " PAGE \\* MERGEFORMAT ");
                           Edr_Obj_releaseHandle(doc, begin);
                           // Without a format of its own the page number takes the section's.
                           Edr_Obj number = firstOfType(doc, root, Wordml_Group_PageNumber);
                           ASSERT_NE(number, nullptr);
                           Edr_StyleRule *rule = nullptr;
                           ASSERT_EQ(Edr_Obj_getStyleRule(doc, number, &rule), 0);
                           Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaInsertPageNumber) : nullptr;
                           ASSERT_NE(p, nullptr);
                           EXPECT_EQ(Edr_Style_getPropertyValue(p), Edr_StyleV_UpperRoman);
                           Edr_StyleRule_destroy(rule);
                           Edr_Obj_releaseHandle(doc, number);
                         }),
            0);
}

// Bookmarks become named anchor groups and their ends, each with its id;
// between rows they go to the row group, in a cell to the cell.
TEST_F(DocxReader, BookmarksBecomeAnchorGroups) {
  ASSERT_EQ(translateXml("<w:p><w:bookmarkStart w:id=\"3\" w:name=\"here\"/><w:r><w:t>a</w:t></w:r>"
                         "<w:bookmarkEnd w:id=\"3\"/></w:p>"
                         "<w:tbl><w:tr><w:tc><w:bookmarkStart w:id=\"4\" w:name=\"cell\"/><w:p/></w:tc></w:tr>"
                         "<w:bookmarkStart w:id=\"5\" w:name=\"rows\"/><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *p = find(n, Wordml_Group_Paragraph);
                           ASSERT_NE(p, nullptr);
                           ASSERT_GE(p->children.size(), 3u);
                           EXPECT_EQ(p->children[0].type, Wordml_Group_AnchorGroup);
                           EXPECT_EQ(p->children[2].type, Wordml_Group_AnchorGroupEnd);
                           EXPECT_STREQ((const char *)p->children[0].record, "3");
                           EXPECT_STREQ((const char *)p->children[2].record, "3");
                           Edr_Obj anchor = firstOfType(doc, root, Wordml_Group_AnchorGroup);
                           char *name = nullptr;
                           Edr_Obj_getGroupNameStringChar(doc, anchor, &name);
                           EXPECT_STREQ(name, "here");
                           Pal_Mem_free(name);
                           Edr_Obj_releaseHandle(doc, anchor);
                           const Node *rows = find(n, Wordml_Group_TableRowGroup);
                           ASSERT_NE(rows, nullptr);
                           ASSERT_EQ(rows->children.size(), 3u);
                           EXPECT_EQ(rows->children[1].type, Wordml_Group_AnchorGroup);
                           EXPECT_STREQ((const char *)rows->children[1].record, "5");
                           const Node &cell = rows->children[0].children[0];
                           EXPECT_EQ(cell.children[0].type, Wordml_Group_AnchorGroup);
                         }),
            0);
}

TEST_F(DocxReader, CorpusCheckboxFieldsBalance) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  copyPackage(std::string(KELDA_CORPUS_DIR) + "/docx/checkboxes.docx");
  int begins = 0, ends = 0;
  ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) {
              Node n = read(doc, root);
              begins = count(n, Wordml_Group_FieldBegin);
              ends = count(n, Wordml_Group_FieldEnd);
            }),
            0);
  // Nine fields, one of them without a separator: every begin has its end.
  EXPECT_EQ(begins, 9);
  EXPECT_EQ(ends, 9);
}

// A part that inflates far beyond the engine's memory cap is streamed: its
// text arrives and the translation ends within the cap.
TEST_F(DocxReader, CompressionBombPartStaysUnderTheCap) {
  std::string body = "<w:p><w:r><w:t>first</w:t></w:r></w:p>";
  body.append((size_t)80 << 20, ' '); // 80 MiB of blanks deflate to a few hundred KiB
  body += "<w:p><w:r><w:t>last</w:t></w:r></w:p>";
  std::u16string text;
  int err = translateXml(body, [&](Edr *doc, Edr_Obj root) { textOf(read(doc, root), text); });
  body.clear();
  body.shrink_to_fit();
  ASSERT_EQ(err, 0);
  EXPECT_EQ(text, u"firstlast");
}

/* ---- tables ---- */

TEST_F(DocxReader, TablesBuildRowGroupsRowsAndCellsWithRecords) {
  ASSERT_EQ(translateXml("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
                         "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"2880\"/></w:tblGrid>"
                         "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr>"
                         "<w:tr><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p>"
                         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>n</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc>"
                         "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *t = find(n, Wordml_Group_Table);
                           ASSERT_NE(t, nullptr);
                           ASSERT_EQ(t->children.size(), 1u);
                           const Node &g = t->children[0];
                           EXPECT_EQ(g.type, Wordml_Group_TableRowGroup);
                           ASSERT_EQ(g.destroy, Wordml_Table_destroy);
                           const Wordml_Table *rec = (const Wordml_Table *)g.record;
                           ASSERT_EQ(rec->grid.count, 2);
                           EXPECT_EQ(rec->grid.widths[0], 65536);
                           EXPECT_EQ(rec->grid.widths[1], 131072);
                           ASSERT_EQ(g.children.size(), 2u);
                           EXPECT_EQ(g.children[0].destroy, Wordml_TableRow_destroy);
                           ASSERT_EQ(g.children[1].children.size(), 2u);
                           const Node &cell = g.children[0].children[0];
                           ASSERT_EQ(cell.destroy, Wordml_TableCell_destroy);
                           EXPECT_EQ(((Wordml_TableCell *)cell.record)->tcPr.gridSpan, 2);
                           EXPECT_EQ(count(n, Wordml_Group_Table), 2);
                           EXPECT_EQ(text(g.children[1].children[0]), u"bn");
                           EXPECT_EQ(text(g.children[1].children[1]), u"c");
                         }),
            0);
}

// Handles of the groups of type under obj, in document order (each to be
// released).
void groupsOfType(Edr *doc, Edr_Obj obj, int32_t type, std::vector<Edr_Obj> &out) {
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    int32_t t = -1;
    if (!Edr_Obj_isText(doc, child) && Edr_Obj_getGroupType(doc, child, &t) == 0 && t == type) {
      Edr_Obj kept = nullptr;
      Edr_Obj_claimHandle(doc, child, &kept);
      out.push_back(kept);
    } else if (!Edr_Obj_isText(doc, child)) {
      groupsOfType(doc, child, type, out);
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

void *recordOfObject(Edr *doc, Edr_Obj obj) {
  void *data = nullptr;
  Edr_Obj_getPrivData(doc, obj, &data);
  return data;
}

// A long table's rows and cells mostly hold equal properties, and a
// document's tables often do: equal ones share one record (and groups of one same style name one list), while a
// change to one of them (an edit, the saver's grid update) copies the
// record first, leaving the others as they were.
TEST_F(DocxReader, EqualRowsAndCellsShareOneRecordThatAChangeCopies) {
  const int rows = 120;
  std::string body = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
                     "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  for (int r = 0; r < rows; r++) {
    body += std::string("<w:tr w:rsidR=\"") + (r == 60 ? "00B2" : "00A1") + "\">";
    for (int c = 0; c < 3; c++) {
      body += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::string(c == 2 ? "3000" : "2000") + "\" w:type=\"dxa\"/>";
      if (r == 40 && c == 0) body += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FF0000\"/>";
      body += "</w:tcPr><w:p><w:r><w:t>" + std::to_string(r * 3 + c) + "</w:t></w:r></w:p></w:tc>";
    }
    body += "</w:tr>";
  }
  body += "</w:tbl>";
  // Two more tables: one of the same properties and grid, one of another grid.
  for (const char *width : {"3000", "3750"})
    body += std::string("<w:p/><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
                        "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"") +
            width + "\"/></w:tblGrid><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>";
  body += "<w:p/>";
  ASSERT_EQ(translateXml(body, [&](Edr *doc, Edr_Obj root) {
              std::vector<Edr_Obj> tables, rowObjs, cellObjs, paragraphs;
              groupsOfType(doc, root, Wordml_Group_TableRowGroup, tables);
              ASSERT_EQ(tables.size(), 3u);
              EXPECT_EQ(recordOfObject(doc, tables[0]), recordOfObject(doc, tables[1]));
              EXPECT_NE(recordOfObject(doc, tables[0]), recordOfObject(doc, tables[2]));
              EXPECT_EQ(((Wordml_Table *)recordOfObject(doc, tables[2]))->grid.widths[2],
                        ((Wordml_Table *)recordOfObject(doc, tables[0]))->grid.widths[2] * 5 / 4);
              Wordml_Table *sharedTable = (Wordml_Table *)recordOfObject(doc, tables[0]);
              Wordml_Table *ownTable = Opaque_Edr_writableTable(doc, tables[1], nullptr);
              ASSERT_NE(ownTable, nullptr);
              EXPECT_NE(ownTable, sharedTable);
              EXPECT_EQ(recordOfObject(doc, tables[0]), sharedTable);
              groupsOfType(doc, tables[0], Wordml_Group_TableRow, rowObjs);
              groupsOfType(doc, tables[0], Wordml_Group_TableCell, cellObjs);
              groupsOfType(doc, tables[0], Wordml_Group_Paragraph, paragraphs);
              ASSERT_EQ(rowObjs.size(), (size_t)rows);
              ASSERT_EQ(cellObjs.size(), (size_t)rows * 3);
              auto cell = [&](int r, int c) { return (Wordml_TableCell *)recordOfObject(doc, cellObjs[r * 3 + c]); };
              auto row = [&](int r) { return (Wordml_TableRow *)recordOfObject(doc, rowObjs[r]); };
              std::map<void *, int> cellRecords, rowRecords;
              for (Edr_Obj o : cellObjs) cellRecords[recordOfObject(doc, o)]++;
              for (Edr_Obj o : rowObjs) rowRecords[recordOfObject(doc, o)]++;
              // The two narrow columns, the wide one, the shaded cell; the
              // rows of each revision id.
              EXPECT_EQ(cellRecords.size(), 3u);
              EXPECT_EQ(rowRecords.size(), 2u);
              ASSERT_NE(cell(0, 0), nullptr);
              EXPECT_EQ(cell(7, 0), cell(90, 1));
              EXPECT_NE(cell(7, 2), cell(7, 1));
              EXPECT_TRUE(cell(40, 0)->tcPr.mask & TableCellPr_Shd);
              EXPECT_FALSE(cell(41, 0)->tcPr.mask & TableCellPr_Shd);
              EXPECT_STREQ(row(60)->rsids[0], "00B2");
              EXPECT_STREQ(row(61)->rsids[0], "00A1");
              EXPECT_EQ(row(1), row(119));

              // A change copies the record it would make: the others keep theirs.
              Wordml_TableCell *shared = cell(10, 0);
              Wordml_TableCell *own = Opaque_Edr_writableTableCell(doc, cellObjs[10 * 3], nullptr);
              ASSERT_NE(own, nullptr);
              EXPECT_NE(own, shared);
              EXPECT_EQ(cell(10, 0), own);
              TableCellPr_setGridSpan(&own->tcPr, 2);
              EXPECT_EQ(cell(11, 0), shared);
              EXPECT_FALSE(shared->tcPr.mask & TableCellPr_GridSpan);
              EXPECT_EQ(Opaque_Edr_writableTableCell(doc, cellObjs[10 * 3], nullptr), own) << "its own is changed in place";
              // The edit hook that drops a cell's merges, on cells that hold one.
              shared->tcPr.mask |= TableCellPr_VMerge;
              EXPECT_EQ(Opaque_Edr_remove(doc, cellObjs[13 * 3], 0x20), 0);
              EXPECT_NE(cell(13, 0), shared);
              EXPECT_FALSE(cell(13, 0)->tcPr.mask & TableCellPr_VMerge);
              EXPECT_TRUE(shared->tcPr.mask & TableCellPr_VMerge) << "the others keep theirs";
              shared->tcPr.mask &= ~(uint32_t)TableCellPr_VMerge;
              TableRowPr height;
              TableRowPr_initialise(&height);
              TableRowPr_setHeight(&height, 500);
              Wordml_TableRow *sharedRow = row(5);
              ASSERT_EQ(Opaque_Edr_TableRow(doc, rowObjs[5], &height, nullptr), 0);
              EXPECT_NE(row(5), sharedRow);
              EXPECT_EQ(TableRowPr_getHeight(&row(5)->trPr), 500);
              EXPECT_STREQ(row(5)->rsids[0], "00A1");
              EXPECT_EQ(row(6), sharedRow);
              EXPECT_NE(TableRowPr_getHeight(&sharedRow->trPr), 500);
              TableRowPr_finalise(&height);

              // Style lists: equal lists of one name are one list.
              std::map<std::vector<int32_t>, std::map<const int32_t *, int>> lists;
              for (std::vector<Edr_Obj> *objs : {&cellObjs, &paragraphs})
                for (Edr_Obj o : *objs) {
                  int32_t namesOne[2];
                  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(o), namesOne);
                  std::vector<int32_t> key;
                  for (const int32_t *n = names; n != nullptr && *n != 0; n++) key.push_back(*n);
                  if (key.size() == 1) lists[key][names]++;
                }
              ASSERT_FALSE(lists.empty());
              for (const auto &l : lists) EXPECT_EQ(l.second.size(), 1u) << "name " << l.first[0];
              for (std::vector<Edr_Obj> *objs : {&tables, &rowObjs, &cellObjs, &paragraphs})
                for (Edr_Obj o : *objs) Edr_Obj_releaseHandle(doc, o);
            }),
            0);
}

// Per row, per cell: a property of each cell's style rule (its keyword,
// number or length; -1 when absent).
std::vector<std::vector<int32_t>> cellValues(Edr *doc, Edr_Obj root, int32_t property) {
  std::vector<std::vector<int32_t>> out;
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    Edr_Obj child = nullptr;
    Edr_Obj_getFirstChild(doc, g, &child);
    while (child != nullptr) {
      int32_t type = -1;
      if (Edr_Obj_isGroup(doc, child)) Edr_Obj_getGroupType(doc, child, &type);
      if (type == Wordml_Group_TableRow) out.emplace_back();
      if (type == Wordml_Group_TableCell) {
        // The cell's rules in order: a later one's value wins.
        int32_t v = -1;
        int32_t *ids = nullptr;
        Edr_Obj_getGroupStyles(doc, child, &ids);
        for (int32_t *id = ids; id != nullptr && *id != 0; id++) {
          Edr_StyleRule *rule = nullptr;
          Edr_StyleSheet_findRuleBySelector(doc, *id, &rule);
          Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, property) : nullptr;
          if (p != nullptr) {
            v = Edr_Style_getPropertyValue(p);
            if (property == Edr_StyleP_KeldaTableRowSpan) v = Edr_Style_getPropertyNumber(p);
            if (property == Edr_StyleP_Width) v = Edr_Style_getPropertyLength(p);
          }
          Edr_StyleRule_destroy(rule);
        }
        Pal_Mem_free(ids);
        if (!out.empty()) out.back().push_back(v);
      } else if (type >= 0) {
        walk(child);
      }
      Edr_Obj next = nullptr;
      Edr_Obj_getNextSibling(doc, child, &next);
      Edr_Obj_releaseHandle(doc, child);
      child = next;
    }
  };
  walk(root);
  return out;
}

using Grid = std::vector<std::vector<int32_t>>;

// Vertical merges are tracked per grid column where each cell starts: a
// wide cell across the column ends the merge above it.
TEST_F(DocxReader, RowSpansFollowTheColumnsCellsStartAt) {
  const std::string grid = "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"2880\"/></w:tblGrid>";
  auto cell = [](const char *pr, const char *text) {
    return std::string("<w:tc><w:tcPr>") + pr + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
  };
  const char *restart = "<w:vMerge w:val=\"restart\"/>", *cont = "<w:vMerge/>", *wide = "<w:gridSpan w:val=\"2\"/>";
  struct Case {
    std::string rows;
    Grid spans;
  } cases[] = {
      // Restarted, continued: a span of two rows on the first cell.
      {"<w:tr>" + cell(restart, "a") + cell("", "b") + "</w:tr><w:tr>" + cell(cont, "") + cell("", "c") + "</w:tr>",
       {{2, -1}, {-1, -1}}},
      // The same in the second column.
      {"<w:tr>" + cell("", "a") + cell(restart, "b") + "</w:tr><w:tr>" + cell("", "c") + cell(cont, "") + "</w:tr>",
       {{-1, 2}, {-1, -1}}},
      // A wide cell in between ends the merge: no span.
      {"<w:tr>" + cell(restart, "a") + cell("", "b") + "</w:tr><w:tr>" + cell(wide, "w") + "</w:tr><w:tr>" +
           cell(cont, "") + cell("", "c") + "</w:tr>",
       {{-1, -1}, {-1}, {-1, -1}}},
      // A row starting one column in: its first cell merges with the
      // second column's.
      {"<w:tr>" + cell("", "a") + cell(restart, "b") + "</w:tr><w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" +
           cell(cont, "") + "</w:tr>",
       {{-1, 2}, {-1}}},
  };
  for (const Case &c : cases) {
    Grid spans;
    ASSERT_EQ(translateXml("<w:tbl>" + grid + c.rows + "</w:tbl><w:p/>",
                           [&](Edr *doc, Edr_Obj root) { spans = cellValues(doc, root, Edr_StyleP_KeldaTableRowSpan); }),
              0);
    EXPECT_EQ(spans, c.spans) << c.rows;
  }
  // A row starting one grid column in: its cell has that column's width.
  Grid widths;
  ASSERT_EQ(translateXml("<w:tbl>" + grid + "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + cell("", "x") +
                             "</w:tr></w:tbl><w:p/>",
                         [&](Edr *doc, Edr_Obj root) { widths = cellValues(doc, root, Edr_StyleP_Width); }),
            0);
  EXPECT_EQ(widths, (Grid{{131072}}));
}

// The table's outer borders go on the last column's right side and, once
// the table has ended, on the last row's bottom; inner sides take the
// inside borders.
TEST_F(DocxReader, LastRowAndColumnTakeTheOuterBorders) {
  std::string borders = "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
                        "<w:bottom w:val=\"double\" w:sz=\"4\"/><w:right w:val=\"double\" w:sz=\"4\"/>"
                        "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/></w:tblBorders>";
  std::string row = "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>";
  Grid bottom, right;
  ASSERT_EQ(translateXml("<w:tbl><w:tblPr>" + borders + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/>"
                             "<w:gridCol w:w=\"1440\"/></w:tblGrid>" + row + row + "</w:tbl><w:p/>",
                         [&](Edr *doc, Edr_Obj root) {
                           bottom = cellValues(doc, root, Edr_StyleP_BorderBottomStyle);
                           right = cellValues(doc, root, Edr_StyleP_BorderRightStyle);
                         }),
            0);
  ASSERT_EQ(bottom.size(), 2u);
  EXPECT_EQ(bottom[1], (std::vector<int32_t>{Edr_StyleV_Double, Edr_StyleV_Double}));
  EXPECT_EQ(bottom[0], (std::vector<int32_t>{Edr_StyleV_Solid, Edr_StyleV_Solid}));
  EXPECT_EQ(right, (Grid{{Edr_StyleV_Solid, Edr_StyleV_Double}, {Edr_StyleV_Solid, Edr_StyleV_Double}}));
}

// Per table row in document order: the left margin its style gives (a
// length; -1 when it has none).
std::vector<int32_t> rowIndents(Edr *doc, Edr_Obj root) {
  std::vector<int32_t> out;
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    Edr_Obj child = nullptr;
    Edr_Obj_getFirstChild(doc, g, &child);
    while (child != nullptr) {
      int32_t type = -1;
      if (Edr_Obj_isGroup(doc, child)) Edr_Obj_getGroupType(doc, child, &type);
      if (type == Wordml_Group_TableRow) {
        int32_t v = -1;
        int32_t *ids = nullptr;
        Edr_Obj_getGroupStyles(doc, child, &ids);
        for (int32_t *id = ids; id != nullptr && *id != 0; id++) {
          Edr_StyleRule *rule = nullptr;
          Edr_StyleSheet_findRuleBySelector(doc, *id, &rule);
          Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginLeft) : nullptr;
          if (p != nullptr) v = Edr_Style_getPropertyLength(p);
          Edr_StyleRule_destroy(rule);
        }
        Pal_Mem_free(ids);
        out.push_back(v);
      }
      if (type >= 0) walk(child);
      Edr_Obj next = nullptr;
      Edr_Obj_getNextSibling(doc, child, &next);
      Edr_Obj_releaseHandle(doc, child);
      child = next;
    }
  };
  walk(root);
  return out;
}

// A table's rows stand their first cell's left margin further left than
// the table indent says, so that the cell's text lines up with the indent;
// a nested table's rows do not, and the margin is the first cell's own
// when it sets one.
TEST_F(DocxReader, RowIndentLosesTheFirstCellsLeftMargin) {
  std::string grid = "<w:tblGrid><w:gridCol w:w=\"1440\"/></w:tblGrid>";
  std::string nested = "<w:tbl><w:tblPr><w:tblInd w:w=\"720\" w:type=\"dxa\"/></w:tblPr>" + grid +
                       "<w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
  std::vector<int32_t> indents;
  ASSERT_EQ(translateXml("<w:tbl><w:tblPr><w:tblInd w:w=\"720\" w:type=\"dxa\"/></w:tblPr>" + grid +
                             "<w:tr><w:tc><w:p/>" + nested + "<w:p/></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
                             "<w:tbl><w:tblPr><w:tblInd w:w=\"720\" w:type=\"dxa\"/></w:tblPr>" + grid +
                             "<w:tr><w:tc><w:tcPr><w:tcMar><w:left w:w=\"360\" w:type=\"dxa\"/></w:tcMar></w:tcPr>"
                             "<w:p/></w:tc></w:tr></w:tbl><w:p/>",
                         [&](Edr *doc, Edr_Obj root) { indents = rowIndents(doc, root); }),
            0);
  // The outer rows, the nested row, the second table's row.
  EXPECT_EQ(indents, (std::vector<int32_t>{32768 - 5233, 32768, 32768 - 5233, 32768 - 16384}));
}

// Content controls around rows and cells hold them like the table does.
TEST_F(DocxReader, RowsAndCellsInsideContentControls) {
  std::string cell = "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
  ASSERT_EQ(translateXml("<w:tbl><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/></w:tblGrid>"
                         "<w:sdt><w:sdtPr/><w:sdtContent><w:tr>" + cell + cell + "</w:tr></w:sdtContent></w:sdt>"
                         "<w:tr><w:sdt><w:sdtContent>" + cell + "</w:sdtContent></w:sdt>" + cell + "</w:tr></w:tbl><w:p/>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           const Node *g = find(n, Wordml_Group_TableRowGroup);
                           ASSERT_NE(g, nullptr);
                           ASSERT_EQ(g->children.size(), 2u);
                           for (const Node &row : g->children) {
                             EXPECT_EQ(row.type, Wordml_Group_TableRow);
                             EXPECT_EQ(count(row, Wordml_Group_TableCell), 2);
                             EXPECT_EQ(text(row), u"cc");
                           }
                         }),
            0);
  // Elsewhere a row or a cell is still misplaced.
  EXPECT_EQ(translateXml("<w:sdt><w:sdtContent><w:tr>" + cell + "</w:tr></w:sdtContent></w:sdt><w:p/>"),
            Wordml_Error_Translation);
}

// w:customXml, w:dir and w:bdo only wrap: paragraphs, rows and cells inside
// a custom element are read where it stands, and so are runs, fields and
// bookmarks inside any of the three (their runs keep the markup around
// them, outermost first).
TEST_F(DocxReader, WrappedContentIsReadWhereTheWrapperStands) {
  std::string cell = "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
  ASSERT_EQ(translateXml("<w:customXml w:element=\"a\"><w:p><w:r><w:t>one</w:t></w:r></w:p>"
                         "<w:customXml w:element=\"b\"><w:p><w:dir w:val=\"rtl\"><w:r><w:t>two</w:t></w:r>"
                         "<w:bookmarkStart w:id=\"1\" w:name=\"m\"/><w:bdo w:val=\"ltr\"><w:fldSimple w:instr=\"PAGE\">"
                         "<w:r><w:t>3</w:t></w:r></w:fldSimple></w:bdo><w:bookmarkEnd w:id=\"1\"/></w:dir></w:p>"
                         "</w:customXml></w:customXml>"
                         "<w:tbl><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/></w:tblGrid>"
                         "<w:customXml w:element=\"row\"><w:tr>" + cell + "<w:customXml w:element=\"cell\">" + cell +
                         "</w:customXml></w:tr></w:customXml></w:tbl><w:p/>",
                         [](Edr *doc, Edr_Obj root) {
                           Node n = read(doc, root);
                           EXPECT_EQ(text(n), u"onetwo3cc");
                           EXPECT_EQ(count(n, Wordml_Group_AnchorGroup), 1);
                           EXPECT_EQ(count(n, Wordml_Group_FieldBegin), 1);
                           const Node *g = find(n, Wordml_Group_TableRowGroup);
                           ASSERT_NE(g, nullptr);
                           ASSERT_EQ(g->children.size(), 1u);
                           EXPECT_EQ(count(g->children[0], Wordml_Group_TableCell), 2);
                           // Runs inside a paragraph's wrappers keep their
                           // markup; the others (in a paragraph of a custom
                           // element too) have no record to keep any in.
                           std::vector<int32_t> wrappers;
                           std::function<void(const Node &)> walk = [&](const Node &node) {
                             if (node.type == Wordml_Group_TextGroup && node.destroy == Wordml_Run_destroy)
                               wrappers.push_back(((Wordml_Run *)node.record)->wrapperCount);
                             for (const Node &c : node.children) walk(c);
                           };
                           walk(n);
                           EXPECT_EQ(wrappers, (std::vector<int32_t>{1, 2}));
                         }),
            0);
  // A row is still misplaced outside a table, wrapped or not.
  EXPECT_EQ(translateXml("<w:customXml><w:tr>" + cell + "</w:tr></w:customXml><w:p/>"), Wordml_Error_Translation);
}

TEST_F(DocxReader, CorpusContentControlsAroundRowsOpen) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/Bug54771a.docx";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  copyPackage(path);
  int rows = 0;
  ASSERT_EQ(translate([&](Edr *doc, Edr_Obj root) { rows = count(read(doc, root), Wordml_Group_TableRow); }), 0);
  EXPECT_GT(rows, 0);
}

/* ---- records and edit hooks ---- */

TEST_F(DocxReader, RecordsKeepDirectPropertiesAndFollowEdits) {
  ASSERT_EQ(translateXml("<w:p><w:pPr><w:jc w:val=\"left\"/><w:bidi/><w:rPr><w:rFonts w:ascii=\"Mark\"/></w:rPr></w:pPr>"
                         "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
                         [](Edr *doc, Edr_Obj root) {
                           Edr_Obj section = nullptr, para = nullptr, run = nullptr;
                           Edr_Obj_getFirstChild(doc, root, &section);
                           Edr_Obj_getFirstChild(doc, section, &para);
                           Edr_Obj_getFirstChild(doc, para, &run);
                           Wordml_Paragraph *pr = nullptr;
                           Wordml_Run *rr = nullptr;
                           Edr_Obj_getPrivData(doc, para, (void **)&pr);
                           Edr_Obj_getPrivData(doc, run, (void **)&rr);
                           ASSERT_NE(pr, nullptr);
                           ASSERT_NE(rr, nullptr);
                           EXPECT_STREQ(pr->markRPr.fontAscii, "Mark");
                           EXPECT_EQ(rr->rPr.size, 30);
                           char *dump = Edr_Obj_getPrivDataDump(doc, run);
                           EXPECT_STREQ(dump, "RunPr: sz = 30hps +++");
                           Pal_Mem_free(dump);
                           // Alignment on a right-to-left paragraph swaps sides.
                           uint16_t left = Edr_StyleV_Left;
                           EXPECT_EQ(Opaque_Edr_update(doc, para, &left, 2), 0);
                           EXPECT_EQ(pr->pPr.jc, 2);
                           int32_t indent = 32768;
                           EXPECT_EQ(Opaque_Edr_update(doc, para, &indent, 64), 0);
                           EXPECT_EQ(pr->pPr.left, 720);
                           EXPECT_EQ(Opaque_Edr_update(doc, run, &left, 2), Error_BadArgument);
                           EXPECT_EQ(Opaque_Edr_update(doc, nullptr, &left, 2), Error_BadArgument);
                           EXPECT_EQ(Opaque_Edr_update(nullptr, para, &left, 2), Error_MissingArgument);
                           // A 12-point font size in a rule gives 24 half-points.
                           Edr_StyleRule *rule = nullptr;
                           ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
                           Edr_Style_Property prop;
                           Edr_Style_setPropertyLength(&prop, Edr_StyleP_FontSize, 10923);
                           ASSERT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
                           EXPECT_EQ(Opaque_Edr_update(doc, run, rule, 4), 0);
                           EXPECT_EQ(rr->rPr.size, 24);
                           EXPECT_TRUE(RunPr_isSet(&rr->rPr, RunPr_Bold));
                           EXPECT_FALSE(RunPr_isOn(&rr->rPr, RunPr_Bold));
                           Edr_StyleRule_destroy(rule);
                           for (Edr_Obj o : {run, para, section}) Edr_Obj_releaseHandle(doc, o);
                         }),
            0);
}

TEST_F(DocxReader, AttachmentReplacesParagraphPropertiesAndMergesRows) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr, group = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group), 0);
    ParagraphPr a, b;
    ParagraphPr_initialise(doc, &a);
    ParagraphPr_initialise(doc, &b);
    a.jc = 2;
    a.mask |= ParagraphPr_Jc;
    b.left = 100;
    b.mask |= ParagraphPr_Left;
    ASSERT_EQ(Opaque_Edr_Paragraph(doc, group, &a, nullptr, 0), 0);
    ASSERT_EQ(Opaque_Edr_Paragraph(doc, group, &b, nullptr, 1), 0);
    Wordml_Paragraph *p = nullptr;
    Edr_Obj_getPrivData(doc, group, (void **)&p);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(ParagraphPr_isSet(&p->pPr, ParagraphPr_Jc));
    EXPECT_TRUE(ParagraphPr_isSet(&p->pPr, ParagraphPr_Left));
    EXPECT_EQ(p->continuation, 1);
    ParagraphPr_finalise(&a);
    ParagraphPr_finalise(&b);
    Edr_Obj row = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &row), 0);
    TableRowPr r1, r2;
    TableRowPr_initialise(&r1);
    TableRowPr_initialise(&r2);
    TableRowPr_setHeight(&r1, 300);
    TableRowPr_setJc(&r2, 0);
    ASSERT_EQ(Opaque_Edr_TableRow(doc, row, &r1, nullptr), 0);
    ASSERT_EQ(Opaque_Edr_TableRow(doc, row, &r2, nullptr), 0);
    Wordml_TableRow *rr = nullptr;
    Edr_Obj_getPrivData(doc, row, (void **)&rr);
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(TableRowPr_getHeight(&rr->trPr), 300);
    EXPECT_EQ(TableRowPr_getJc(&rr->trPr), 0);
    TableRowPr_finalise(&r1);
    TableRowPr_finalise(&r2);
    EXPECT_EQ(Opaque_Edr_TableRow(doc, nullptr, nullptr, nullptr), Error_BadArgument);
    EXPECT_EQ(Opaque_Edr_Header(doc, row, nullptr), Error_MissingArgument);
    Edr_Obj_releaseHandle(doc, row);
    Edr_Obj_releaseHandle(doc, group);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
}

/* ---- headers and footers ---- */

// Texts of the master pages of kind (0 header, 1 footer), oldest first.
std::vector<std::u16string> masterTexts(Edr *doc, int kind) {
  std::vector<std::u16string> out;
  Edr_iterateMasterPages(
      doc, kind,
      [](Edr *d, Edr_Obj group, int *, void *data) {
        ((std::vector<std::u16string> *)data)->insert(((std::vector<std::u16string> *)data)->begin(), text(read(d, group)));
        return 0;
      },
      &out);
  return out;
}

int32_t sectionNumber(Edr *doc, Edr_Obj root, int32_t property) {
  Edr_Obj section = nullptr;
  Edr_Obj_getFirstChild(doc, root, &section);
  Edr_StyleRule *rule = nullptr;
  Edr_Obj_getStyleRule(doc, section, &rule);
  Edr_Obj_releaseHandle(doc, section);
  int32_t n = 0;
  if (rule != nullptr) {
    Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, property);
    if (p != nullptr) n = Edr_Style_getPropertyNumber(p);
  }
  Edr_StyleRule_destroy(rule);
  return n;
}

std::map<std::string, std::string> headerParts(const std::string &header) {
  return {{"/[Content_Types].xml",
           "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "</Types>"},
          {"/word/_rels/document.xml.rels",
           "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
           "Target=\"header1.xml\"/></Relationships>"},
          {"/word/header1.xml", std::string("<w:hdr ") + kW + ">" + header + "</w:hdr>"}};
}

TEST_F(DocxReader, DefaultHeaderServesEveryPageKind) {
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>body</w:t></w:r></w:p>"
                         "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/>"
                         "<w:headerReference w:type=\"first\" r:id=\"rId5\"/></w:sectPr>",
                         [](Edr *doc, Edr_Obj root) {
                           std::vector<std::u16string> headers = masterTexts(doc, 0);
                           // The first-page header is read but, without a title page, unused.
                           ASSERT_EQ(headers.size(), 2u);
                           EXPECT_EQ(headers[0], u"top");
                           EXPECT_EQ(sectionNumber(doc, root, Edr_StyleP_KeldaHeaderOdd), 1);
                           EXPECT_EQ(sectionNumber(doc, root, Edr_StyleP_KeldaHeaderEven), 1);
                           EXPECT_EQ(sectionNumber(doc, root, Edr_StyleP_KeldaHeaderFirst), 1);
                           EXPECT_EQ(sectionNumber(doc, root, Edr_StyleP_KeldaFooterOdd), 0);
                         },
                         headerParts("<w:p><w:r><w:t>top</w:t></w:r></w:p>")),
            0);
}

// A PAGE field of a header part without a format of its own takes the
// format of the section whose header it is.
TEST_F(DocxReader, HeaderPageNumbersTakeTheirSectionsFormat) {
  std::vector<uint16_t> formats;
  ASSERT_EQ(translateXml("<w:p><w:r><w:t>body</w:t></w:r></w:p>"
                         "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/>"
                         "<w:pgNumType w:fmt=\"lowerRoman\"/></w:sectPr>",
                         [&](Edr *doc, Edr_Obj) {
                           Edr_iterateMasterPages(
                               doc, 0,
                               [](Edr *d, Edr_Obj group, int *, void *data) {
                                 Edr_Obj number = firstOfType(d, group, Wordml_Group_PageNumber);
                                 if (number == nullptr) return 0;
                                 Edr_StyleRule *rule = nullptr;
                                 Edr_Obj_getStyleRule(d, number, &rule);
                                 Edr_Style_Property *p =
                                     rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaInsertPageNumber) : nullptr;
                                 ((std::vector<uint16_t> *)data)->push_back(p != nullptr ? Edr_Style_getPropertyValue(p) : 0);
                                 Edr_StyleRule_destroy(rule);
                                 Edr_Obj_releaseHandle(d, number);
                                 return 0;
                               },
                               &formats);
                         },
                         headerParts("<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>")),
            0);
  EXPECT_EQ(formats, (std::vector<uint16_t>{Edr_StyleV_LowerRoman}));
}

TEST_F(DocxReader, HeadersStayBounded) {
  // A header part whose own section names itself is read once.
  ASSERT_EQ(translateXml("<w:p/><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/></w:sectPr>",
                         [](Edr *doc, Edr_Obj) { EXPECT_EQ(masterTexts(doc, 0).size(), 1u); },
                         headerParts("<w:body><w:p><w:r><w:t>h</w:t></w:r></w:p><w:sectPr>"
                                     "<w:headerReference w:type=\"default\" r:id=\"rId5\"/></w:sectPr></w:body>")),
            0);
  // Ten thousand sections each naming the header: the first thousand
  // master pages are made, later sections make none.
  std::string body;
  for (int i = 0; i < 10000; i++)
    body += "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/></w:sectPr></w:pPr>"
            "<w:r><w:t>s</w:t></w:r></w:p>";
  ASSERT_EQ(translateXml(body + "<w:sectPr/>",
                         [](Edr *doc, Edr_Obj root) {
                           EXPECT_EQ(masterTexts(doc, 0).size(), 1000u);
                           EXPECT_EQ(read(doc, root).children.size(), 10001u);
                         },
                         headerParts("<w:p><w:r><w:t>h</w:t></w:r></w:p>")),
            0);
}

TEST_F(DocxReader, CorpusHeadersBecomeMasterPages) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  for (const char *name : {"doc-odd-even-hdrs.docx", "HeaderFooterUnicode.docx"}) {
    copyPackage(std::string(KELDA_CORPUS_DIR) + "/docx/" + name);
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) {
                std::vector<std::u16string> headers = masterTexts(doc, 0), footers = masterTexts(doc, 1);
                EXPECT_FALSE(headers.empty()) << name;
                EXPECT_FALSE(footers.empty()) << name;
                // Some header parts hold only an empty paragraph; at least one holds text.
                bool text = false;
                for (const std::u16string &t : headers) text = text || !t.empty();
                EXPECT_TRUE(text) << name;
                EXPECT_EQ(headers.size(), 3u) << name;
                EXPECT_EQ(footers.size(), 3u) << name;
                EXPECT_NE(sectionNumber(doc, root, Edr_StyleP_KeldaHeaderOdd), 0) << name;
              }),
              0)
        << name;
  }
}

/* ---- the corpus ---- */

std::vector<std::string> corpusDocx() {
  std::vector<std::string> out;
  for (const std::string &p : CorpusPackages())
    if (p.compare(0, 5, "docx/") == 0 && p.size() > 5 && p.substr(p.size() - 5) == ".docx")
      out.push_back(std::string(KELDA_CORPUS_DIR) + "/" + p);
  return out;
}

TEST_F(DocxReader, CorpusTextsAndRunFormattingMatchTheReference) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (RunCommand("/usr/bin/python3 -c 'import docx; print(1)'") != "1\n") GTEST_SKIP() << "no python-docx";
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/ooxml/tests/docx_expect.py";
  int packages = 0, translated = 0, compared = 0;
  for (const std::string &path : corpusDocx()) {
    copyPackage(path);
    int openError = 0;
    std::string got;
    int err = translate([&](Edr *doc, Edr_Obj root) { got = bodyLines(read(doc, root)); }, &openError);
    if (openError != 0) continue; // not a package: refused cleanly
    packages++;
    if (path.find("ExternalEntityInText") != std::string::npos) {
      EXPECT_EQ(err, Ooxml_Error_Parse) << path;
      continue;
    }
    EXPECT_EQ(err, 0) << path;
    if (err != 0) continue;
    translated++;
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "' 2>/dev/null");
    if (expected.empty()) continue;
    compared++;
    EXPECT_EQ(got, expected) << path;
  }
  // The corpus grows: every package but the one with an external entity translates.
  EXPECT_GE(packages, 21);
  EXPECT_EQ(translated, packages - 1);
  EXPECT_GT(compared, 15);
}

/* ---- pictures ---- */

// The crops (t b l r) on the rules of the groups inside a picture.
void cropsOf(Edr *doc, Edr_Obj obj, int32_t crops[4]) {
  Edr_StyleRule *rule = nullptr;
  if (Edr_Obj_getGroupInlineStyleRule(doc, obj, &rule) == 0 && rule != nullptr) {
    const int32_t types[4] = {Edr_StyleP_ClipTop, Edr_StyleP_ClipBottom, Edr_StyleP_ClipLeft, Edr_StyleP_ClipRight};
    for (int i = 0; i < 4; i++) {
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, types[i]);
      if (p != nullptr) crops[i] = Edr_Style_getPropertyLength(p);
    }
  }
  Edr_StyleRule_destroy(rule);
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    if (!Edr_Obj_isText(doc, child)) cropsOf(doc, child, crops);
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

std::string keyword(int v) { return v == 0 ? "-" : Edr_Style_valueString(v); }

// One line per picture group (the group inside a drawing run), as
// docx_pictures.py prints them; images counts the pictures that hold an
// image object (the bitmaps).
void pictureLines(Edr *doc, Edr_Obj obj, bool inDrawingRun, std::string &out, int &images) {
  int32_t type = -1;
  Edr_Obj_getGroupType(doc, obj, &type);
  if (inDrawingRun) {
    int32_t w = 0, h = 0;
    int wrap = 0, side = 0;
    Edr_Obj_getPictureSize(doc, obj, &w, &h);
    Edr_Obj_getPictureTextWrap(doc, obj, &wrap, &side, nullptr);
    int32_t crops[4] = {0, 0, 0, 0};
    cropsOf(doc, obj, crops);
    Edr_Obj image = nullptr;
    if (Edr_Obj_pictureGetImageHandle(doc, obj, &image) == 0 && image != nullptr) {
      images++;
      Edr_Obj_releaseHandle(doc, image);
    }
    out += std::string(wrap == Edr_StyleV_Inline ? "inline" : "anchor") + "\t" + std::to_string(w) + "\t" +
           std::to_string(h) + "\t" + keyword(wrap) + "\t" + keyword(side) + "\t" + std::to_string(crops[0]) + " " +
           std::to_string(crops[1]) + " " + std::to_string(crops[2]) + " " + std::to_string(crops[3]) + "\n";
    return;
  }
  bool drawingRun = type >= Wordml_Group_DrawingCanvas && type <= Wordml_Group_DrawingPicture;
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    if (!Edr_Obj_isText(doc, child)) pictureLines(doc, child, drawingRun, out, images);
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

TEST_F(DocxReader, CorpusPicturesMatchAnIndependentReading) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/ooxml/tests/docx_pictures.py";
  const struct {
    const char *name;
    int bitmaps; // pictures in PNG, GIF or JPEG files
  } docs[] = {{"drawing.docx", 15}, {"VariousPictures.docx", 2}, {"having-images.docx", 5}, {"WithGIF.docx", 1}};
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerZipFss), 0);
  });
  for (const auto &d : docs) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + d.name;
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "'");
    ASSERT_FALSE(expected.empty()) << d.name;
    // The script's last column, the file's extension, is not the reader's.
    std::string trimmed;
    for (size_t at = 0; at < expected.size();) {
      size_t end = expected.find('\n', at);
      std::string line = expected.substr(at, end - at);
      trimmed += line.substr(0, line.rfind('\t')) + "\n";
      at = end + 1;
    }
    copyPackage(path);
    std::string got;
    int images = 0;
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) { pictureLines(doc, root, false, got, images); }), 0) << d.name;
    EXPECT_EQ(got, trimmed) << d.name;
    EXPECT_EQ(images, d.bitmaps) << d.name;
  }
  run([&] {
    Fs_finalise(ctx, Fs_Systems_registerZipFss);
    Image_finalise(ctx);
  });
}

} // namespace
