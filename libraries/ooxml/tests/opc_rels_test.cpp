// Relationship lists read, resolved, added to and written; pack Urls;
// parts copied with their relationships.
#include <map>
#include <sstream>

#include "libraries/files/url.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Joined with a short kind such as "image" to make a full relationship type.
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Only the document part has a type of its own; other .xml parts fall to the Default entry.
const char kTypesXml[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"doc/main\"/></Types>";

// The body goes in as it is, so a test can pass elements that rel() would not make, such as one
// without an Id.
std::string relsXml(const std::string &body) {
  return "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// Nothing is escaped, and extra follows the Target's closing quote directly, so it has to begin
// with a space.
std::string rel(const std::string &id, const std::string &type, const std::string &target,
                const std::string &extra = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

std::string urlText(const Url *url) {
  // A null Url becomes fixed text, so a failed comparison prints something instead of passing null
  // to Url_toString.
  if (url == nullptr) return "(null)";
  return Utf8Take(Url_toString(url, Url_All));
}

// "Id Target mode" for every relationship of a list, in iteration order.
std::string describe(Opc_Rels *list) {
  std::string out;
  // Starting from the top makes the result independent of earlier reads. Afterwards the list
  // stands at its end, which a later position check relies on.
  Opc_Rels_rewind(list);
  for (;;) {
    Opc_Rel *r = nullptr;
    EXPECT_EQ(Opc_Rels_readRel(list, &r), 0);
    // The end of the list is no error: readRel answers 0 and leaves the pointer null.
    if (r == nullptr) break;
    out += Utf8Of(Opc_Rel_getId(r)) + " " + Utf8Of(Opc_Rel_getTarget(r)) + " " +
           std::to_string(Opc_Rel_getMode(r)) + "\n";
  }
  return out;
}

// Holds the one package a test has open. A test that closes it by hand must set package back to
// null, or TearDown destroys it a second time.
class Relationships : public OpcTest {
protected:
  File *file = nullptr;
  Opc *package = nullptr;

  void TearDown() override {
    // The package has to go before the base class shuts down the file system and deletes the
    // folder.
    if (package != nullptr) closePackage(file, package);
    OpcTest::TearDown();
  }

  // The name p.docx matters to callers, since it shows up in the package Url they check. A failed
  // ASSERT leaves only this function, not the test that called it.
  void open(const Members &members) {
    makeZip("p.docx", members);
    ASSERT_EQ(openPackage("p.docx", &file, &package), 0);
  }

  // A new list in a package being written, holding the given targets of
  // one type.
  Opc_Rels *newList(const std::vector<std::string> &targets, const std::string &type) {
    // A package already open is reused, so a test that wants a fresh one closes the old one and
    // clears the pointer first. The checks here are EXPECT because ASSERT can't be used in a
    // function that returns a value.
    if (package == nullptr) {
      EXPECT_EQ(openFile("w.docx", File_Mode_Write, &file), 0);
      EXPECT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &package), 0);
    }
    Opc_Rels *list = nullptr;
    EXPECT_EQ(Opc_Rels_create(package, U16("/word/document.xml"), &list), 0);
    for (const std::string &t : targets) {
      EXPECT_EQ(Opc_Rels_addRel(list, U16(t.c_str()), U16((kRelNs + type).c_str()), 0, nullptr, nullptr), 0);
    }
    return list;
  }
};

// The name is built by putting "_rels/" before the last segment and ".rels" after it. A null part
// stands for the package itself, which gives "/_rels/.rels". A name without a leading slash is not
// refused here, although Opc_Rels_open does refuse one.
TEST_F(Relationships, RelationshipPartNames) {
  const struct {
    const char *part;
    const char *rels;
  } cases[] = {{"/word/document.xml", "/word/_rels/document.xml.rels"},
               {nullptr, "/_rels/.rels"},
               {"/a.xml", "/_rels/a.xml.rels"},
               {"doc.xml", "_rels/doc.xml.rels"}};
  for (const auto &c : cases) {
    uint16_t *name = nullptr;
    // The cast gives both branches of the conditional one common pointer type.
    ASSERT_EQ(Opc_resolveRelsPartName(c.part != nullptr ? (const uint16_t *)U16(c.part) : nullptr, &name), 0);
    EXPECT_EQ(Utf8Take(name), c.rels);
  }
  EXPECT_EQ(Opc_resolveRelsPartName(nullptr, nullptr), 16);
}

TEST_F(Relationships, ListsReadSortByIdAndResolveTargets) {
  // Eight elements in no particular order. The last two lack a Type or an Id and are dropped,
  // which leaves the six relationships counted below.
  open({{"[Content_Types].xml", kTypesXml},
        {"word/document.xml", "<d/>"},
        {"word/_rels/document.xml.rels",
         relsXml(rel("rId2", "customXml", "../customXml/item1.xml") +
                 rel("rId10", "hyperlink", "http://example.com/x?q=1", " TargetMode=\"External\"") +
                 rel("rId1", "image", "media/image1.png") +
                 rel("rId4", "oleObject", "sub/file.doc", " TargetMode=\"other\"") +
                 rel("rId5", "styles", "/word/styles.xml", " TargetMode=\"Internal\"") +
                 rel("rId6", "image", "//elsewhere/x.png") +
                 "<Relationship Id=\"rId7\" Target=\"no-type.xml\"/>" +
                 "<Relationship Type=\"t\" Target=\"no-id.xml\"/>")}});
  Opc_Rels *list = nullptr;
  ASSERT_EQ(Opc_Rels_open(package, U16("/word/document.xml"), &list), 0);
  // Ids sort as text, so rId10 comes before rId2. Mode 0 is internal, for a missing TargetMode or
  // "Internal"; another value, even the unknown "other", counts as external and gives 1.
  EXPECT_EQ(describe(list),
            "rId1 media/image1.png 0\nrId10 http://example.com/x?q=1 1\nrId2 ../customXml/item1.xml 0\n"
            "rId4 sub/file.doc 1\nrId5 /word/styles.xml 0\nrId6 //elsewhere/x.png 0\n");
  EXPECT_EQ(Opc_Rels_tellSize(list), 6);
  // describe() has read to the end, so the position equals the size.
  EXPECT_EQ(Opc_Rels_tell(list), 6);
  // Positions count from 0: 2 is the third entry, after rId1 and rId10.
  ASSERT_EQ(Opc_Rels_seek(list, 2), 0);
  Opc_Rel *r = nullptr;
  ASSERT_EQ(Opc_Rels_readRel(list, &r), 0);
  EXPECT_EQ(Utf8Of(Opc_Rel_getId(r)), "rId2");
  // Seeking to the size itself is allowed; the read that follows answers 0 with no relationship.
  ASSERT_EQ(Opc_Rels_seek(list, 6), 0);
  ASSERT_EQ(Opc_Rels_readRel(list, &r), 0);
  EXPECT_EQ(r, nullptr);

  // Targets are resolved against the folder of the source part, /word/: "../customXml/item1.xml"
  // becomes "/customXml/item1.xml". External ones have no part name and answer 8. The relative
  // external target of rId4 is resolved against the package file's Url instead, so "sub/file.doc"
  // lands beside p.docx and not under /word/.
  const struct {
    const char *id;
    const char *partName; // or the error's number
    const char *url;
  } cases[] = {
      {"rId1", "/word/media/image1.png", nullptr},
      {"rId2", "/customXml/item1.xml", nullptr},
      {"rId5", "/word/styles.xml", nullptr},
      {"rId6", "/x.png", nullptr}, // stays inside the package
      {"rId10", "8", "http://example.com/x?q=1"},
      {"rId4", "8", "file://localhost/sub/file.doc"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Opc_Rels_getRelById(list, U16(c.id), &r), 0);
    ASSERT_NE(r, nullptr);
    uint16_t *name = nullptr;
    int err = Opc_Rel_resolveInternalPartName(r, &name);
    // One text column serves both outcomes: the name on success, the error's number otherwise.
    EXPECT_EQ(err != 0 ? std::to_string(err) : Utf8Take(name), c.partName);
    Url *url = nullptr;
    ASSERT_EQ(Opc_Rel_getTargetUri(r, &url), 0);
    if (c.url != nullptr) {
      EXPECT_EQ(urlText(url), c.url);
    } else {
      // An internal target gives a pack Url whose authority holds the package's own Url, so that
      // is what gets compared.
      Url *packageUrl = nullptr;
      ASSERT_EQ(PackUri_getAuthorityAsUrl(url, &packageUrl), 0);
      EXPECT_EQ(urlText(packageUrl), "file://localhost/p.docx");
      Url_destroy(packageUrl);
    }
    Url_destroy(url);
  }
  // An unknown Id is not an error: the call answers 0 and sets the pointer to null, so callers
  // have to test the pointer.
  ASSERT_EQ(Opc_Rels_getRelById(list, U16("rId3"), &r), 0);
  EXPECT_EQ(r, nullptr);
  // A list opened with Opc_Rels_open refuses additions, with or without a given Id.
  EXPECT_EQ(Opc_Rels_addRel(list, U16("x.xml"), U16("t"), 0, nullptr, nullptr), Opc_Error_ReadOnly);
  EXPECT_EQ(Opc_Rels_addRelWithId(list, U16("rId9"), U16("x.xml"), U16("t"), 0, nullptr, nullptr),
            Opc_Error_ReadOnly);
  EXPECT_EQ(Opc_Rels_close(list), 0);

  // An editable list takes new relationships under the lowest free Ids.
  ASSERT_EQ(Opc_Rels_openWritable(package, U16("/word/document.xml"), &list), 0);
  ASSERT_EQ(Opc_Rels_addRel(list, U16("a.xml"), U16("t"), 0, nullptr, &r), 0);
  // Ids 1, 2, 4, 5, 6 and 10 are taken, so 3 is the first gap.
  EXPECT_EQ(Utf8Of(Opc_Rel_getId(r)), "rId3");
  ASSERT_EQ(Opc_Rels_addRel(list, U16("b.xml"), U16("t"), 0, nullptr, &r), 0);
  // The next gap is 7. The element with Id rId7 had no Type and was dropped on reading, so its Id
  // counts as free.
  EXPECT_EQ(Utf8Of(Opc_Rel_getId(r)), "rId7");
  // A given Id that is taken is refused rather than replaced.
  EXPECT_EQ(Opc_Rels_addRelWithId(list, U16("rId1"), U16("c.xml"), U16("t"), 0, nullptr, nullptr),
            Opc_Error_IdExists);
  EXPECT_EQ(Opc_Rels_close(list), 0);

  // A part that is not there gives NotFound and clears the list pointer, which still held the
  // closed list.
  EXPECT_EQ(Opc_Rels_open(package, U16("/word/none.xml"), &list), Opc_Error_NotFound);
  EXPECT_EQ(list, nullptr);
  // A part name must begin with a slash.
  EXPECT_EQ(Opc_Rels_open(package, U16("word"), &list), Opc_Error_BadPartName);
  EXPECT_EQ(Opc_Rels_open(nullptr, nullptr, &list), 16);
}

// The main document is found by the type of its relationship, not by its Id or place in the list:
// here it is the second element, under rId1.
TEST_F(Relationships, MainDocumentIsFoundThroughThePackageRelationships) {
  open({{"[Content_Types].xml", kTypesXml},
        {"_rels/.rels", relsXml(rel("rId2", "extended-properties", "docProps/app.xml") +
                                rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml", "<d/>"}});
  uint16_t *name = nullptr;
  ASSERT_EQ(Ooxml_Opc_getMainTargetName(package, &name), 0);
  EXPECT_EQ(Utf8Take(name), "/word/document.xml");
  uint16_t *type = nullptr;
  // The type comes from the Override for the part that the relationship leads to.
  ASSERT_EQ(Ooxml_Opc_getMainContentType(package, &type), 0);
  EXPECT_EQ(Utf8Take(type), "doc/main");
  Opc_Rels *list = nullptr;
  ASSERT_EQ(Opc_Rels_open(package, nullptr, &list), 0);
  ASSERT_EQ(Ooxml_Opc_getTargetName(list, "extended-properties", 1, &name), 0);
  EXPECT_EQ(Utf8Take(name), "/docProps/app.xml");
  // The last segment of the type has to match as a whole: "extended" does not find
  // "extended-properties". The call still succeeds, with a null name.
  ASSERT_EQ(Ooxml_Opc_getTargetName(list, "extended", 1, &name), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(Opc_Rels_close(list), 0);
  // Closed here because the loop below opens its own packages through the same two members.
  closePackage(file, package);
  package = nullptr;

  // Three different failures: no package relationships at all, a list without an officeDocument
  // entry, and a main document named only by its Strict type.
  const struct {
    Members members;
    int error;
  } failures[] = {
      {{{"[Content_Types].xml", kTypesXml}}, Opc_Error_NotFound},
      {{{"[Content_Types].xml", kTypesXml}, {"_rels/.rels", relsXml(rel("rId1", "styles", "s.xml"))}},
       Ooxml_Error_NoMainDocument},
      // Its main part named only in the Strict namespace: a kind not read.
      {{{"[Content_Types].xml", kTypesXml},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                        "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/"
                        "officeDocument/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}},
       Ooxml_Error_Strict},
  };
  for (const auto &f : failures) {
    makeZip("f.docx", f.members);
    ASSERT_EQ(openPackage("f.docx", &file, &package), 0);
    EXPECT_EQ(Ooxml_Opc_getMainTargetName(package, &name), f.error);
    closePackage(file, package);
    package = nullptr;
  }
}

// With no target given, addRel makes one from the relationship type, a number and the extension of
// the given Url. The Url's own file name, photo, is not used.
TEST_F(Relationships, NewTargetsTakeTheFirstFreeNumber) {
  Url *png = UrlOf("file:///pictures/photo.png");
  Url *none = UrlOf("file:///pictures/photo");
  // A number is taken whatever the extension: image2.jpeg blocks image2.png, so the first row gets
  // image3.png. The last row crosses from one digit to two.
  const struct {
    std::vector<std::string> targets;
    const char *chosen;
  } cases[] = {
      {{"media/image1.png", "media/image2.jpeg"}, "media/image3.png"},
      {{"media/image1.png"}, "media/image2.png"},
      {{"media/image1.png", "media/image2.png", "media/image3.png", "media/image4.png", "media/image5.png",
        "media/image6.png", "media/image7.png", "media/image8.png", "media/image9.png"},
       "media/image10.png"},
  };
  const std::string image = kRelNs + "image";
  for (const auto &c : cases) {
    Opc_Rels *list = newList(c.targets, "image");
    Opc_Rel *r = nullptr;
    ASSERT_EQ(Opc_Rels_addRel(list, nullptr, U16(image.c_str()), 0, png, &r), 0);
    EXPECT_EQ(Utf8Of(Opc_Rel_getTarget(r)), c.chosen);
    Opc_Rel *byUrl = nullptr;
    // The list remembers which Url a relationship was made for, so the same Url finds the same
    // relationship again.
    ASSERT_EQ(Opc_Rels_getRelByUrl(list, png, &byUrl), 0);
    EXPECT_EQ(byUrl, r);
    // Three refusals: a type for which no name is made (styles), a Url without an extension, and
    // neither a target nor a Url. The first two answer 8, the last 16.
    EXPECT_EQ(Opc_Rels_addRel(list, nullptr, U16((kRelNs + "styles").c_str()), 0, png, nullptr), 8);
    EXPECT_EQ(Opc_Rels_addRel(list, nullptr, U16(image.c_str()), 0, none, nullptr), 8);
    EXPECT_EQ(Opc_Rels_addRel(list, nullptr, U16(image.c_str()), 0, nullptr, nullptr), 16);
    EXPECT_EQ(Opc_Rels_copy(list, list), 8); // a list into itself
    Opc_Rels_close(list);
    closePackage(file, package);
    package = nullptr;
    // Each row starts without the file of the row before.
    RunCommand("rm -f '" + dir + "/w.docx'");
  }
  std::vector<std::string> all;
  // With chart1 to chart19 taken there is no name left: chart20 is not tried, and the call answers
  // NoNewName.
  for (int i = 1; i <= 19; i++) all.push_back("charts/chart" + std::to_string(i) + ".xml");
  // The loop left package null, so this call creates a new package, which TearDown closes.
  Opc_Rels *list = newList(all, "chart");
  Url *chart = UrlOf("file:///c.xml");
  EXPECT_EQ(Opc_Rels_addRel(list, nullptr, U16((kRelNs + "chart").c_str()), 0, chart, nullptr),
            Opc_Error_NoNewName);
  Url_destroy(chart);
  Opc_Rels_close(list);
  Url_destroy(png);
  Url_destroy(none);
}

TEST_F(Relationships, IdsRunOutAfterFiveDigits) {
  // rId1 to rId99998 taken: the next Id is rId99999, then there is none.
  Spit(dir + "/ids.py",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('[Content_Types].xml', '<Types/>')\n"
       "z.writestr('a.xml', '<a/>')\n"
       "body = ''.join('<Relationship Id=\"rId%d\" Type=\"t\" Target=\"t.xml\"/>' % i for i in range(1, 99999))\n"
       "z.writestr('_rels/a.xml.rels', '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "relationships\">' + body + '</Relationships>')\n"
       "z.close()\n");
  // The list holds 99998 entries that all point to t.xml, a part the package does not have;
  // reading a list does not need its targets to exist.
  RunCommand("/usr/bin/python3 '" + dir + "/ids.py' '" + dir + "/ids.zip'");
  ASSERT_EQ(openPackage("ids.zip", &file, &package), 0);
  Opc_Rels *list = nullptr;
  // An editable list can be opened on a package that is itself open for reading.
  ASSERT_EQ(Opc_Rels_openWritable(package, U16("/a.xml"), &list), 0);
  // Confirms that the whole list was read, since the Id expected next depends on it.
  EXPECT_EQ(Opc_Rels_tellSize(list), 99998);
  Opc_Rel *r = nullptr;
  ASSERT_EQ(Opc_Rels_addRel(list, U16("t.xml"), U16("t"), 0, nullptr, &r), 0);
  EXPECT_EQ(Utf8Of(Opc_Rel_getId(r)), "rId99999");
  // Six digits are not tried, so the search for a free Id ends with an error.
  EXPECT_EQ(Opc_Rels_addRel(list, U16("t.xml"), U16("t"), 0, nullptr, &r), Opc_Error_NoNewName);
  EXPECT_EQ(Opc_Rels_close(list), 0);
}

// Covers writing from both sides: the bytes as other tools see them, then the same list read back
// by the engine.
TEST_F(Relationships, WrittenListsReadBackAndPassXmllint) {
  ASSERT_EQ(openFile("w.docx", File_Mode_Write, &file), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &package), 0);
  Opc_Rels *list = nullptr;
  ASSERT_EQ(Opc_Rels_create(package, U16("/word/document.xml"), &list), 0);
  // The target holds letters outside ASCII, given here as UTF-8 bytes, and has to come back
  // unchanged.
  ASSERT_EQ(Opc_Rels_addRel(list, U16("media/\xc3\xa9t\xc3\xa9.png"), U16((kRelNs + "image").c_str()), 0,
                            nullptr, nullptr),
            0);
  // The "&" has to be escaped in the written XML, or xmllint rejects the file and the target does
  // not read back the same.
  ASSERT_EQ(Opc_Rels_addRel(list, U16("http://example.com/?a=1&b=2"), U16((kRelNs + "hyperlink").c_str()), 1,
                            nullptr, nullptr),
            0);
  ASSERT_EQ(Opc_Rels_close(list), 0);
  // A null part creates the list of the package itself. Closing it without entries still writes a
  // part, with an empty Relationships element.
  ASSERT_EQ(Opc_Rels_create(package, nullptr, &list), 0);
  ASSERT_EQ(Opc_Rels_close(list), 0);
  // The ZIP file is complete only once the package and the file are closed, so this comes before
  // unzip.
  closePackage(file, package);
  package = nullptr;

  // The status of unzip is not checked; if it fails, the missing file reads as empty text and the
  // comparison below fails.
  RunCommand("cd '" + dir + "' && unzip -qo w.docx -d x 2>/dev/null");
  EXPECT_EQ(Slurp(dir + "/x/_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  // xmllint is optional: where it is not installed, this check is left out and the rest still
  // runs.
  if (system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(system(("xmllint --noout '" + dir + "/x/word/_rels/document.xml.rels' '" + dir +
                      "/x/_rels/.rels' 2>/dev/null")
                         .c_str()),
              0);
  }
  ASSERT_EQ(openPackage("w.docx", &file, &package), 0);
  ASSERT_EQ(Opc_Rels_open(package, U16("/word/document.xml"), &list), 0);
  // Ids were given in the order of adding, from rId1, and the "&" is back in its plain form.
  EXPECT_EQ(describe(list), "rId1 media/\xc3\xa9t\xc3\xa9.png 0\nrId2 http://example.com/?a=1&b=2 1\n");
  Opc_Rels_close(list);
  ASSERT_EQ(Opc_Rels_open(package, nullptr, &list), 0);
  EXPECT_EQ(Opc_Rels_tellSize(list), 0);
  Opc_Rels_close(list);
}

TEST_F(Relationships, PackUrlsEscapeThePackageUrlAndRoundTrip) {
  // The package Url becomes the authority of the pack Url: each "/" turns into "," and characters
  // with a meaning of their own are percent-escaped. A comma already there must become %2c, or it
  // would return as a slash, and "%" itself is escaped, so "%20" becomes "%2520". The part name
  // follows as the path, and a null part adds none.
  const struct {
    const char *package;
    const char *part;
    const char *pack;
  } cases[] = {
      {"file://localhost/a:b/c.docx", "/word/document.xml",
       "pack://file%3a,,localhost,a%3ab,c.docx/word/document.xml"},
      {"http://user@host/x,y%20z.docx?v=1", nullptr, "pack://http%3a,,user%40host,x%2cy%2520z.docx%3fv=1"},
  };
  for (const auto &c : cases) {
    Url *packageUrl = UrlOf(c.package);
    Url *pack = nullptr;
    ASSERT_EQ(PackUri_create(packageUrl, c.part != nullptr ? (const uint16_t *)U16(c.part) : nullptr, &pack), 0);
    EXPECT_EQ(urlText(pack), c.pack);
    Url *back = nullptr;
    ASSERT_EQ(PackUri_getAuthorityAsUrl(pack, &back), 0);
    // Taking the authority apart again has to restore the package Url exactly, including its query
    // and escapes.
    EXPECT_EQ(urlText(back), urlText(packageUrl));
    Url_destroy(back);
    Url_destroy(pack);
    Url_destroy(packageUrl);
  }
  Url *packageUrl = UrlOf("file:///a.docx");
  Url *pack = nullptr;
  // A part name without a leading slash is refused, as is a null package Url below, with a
  // different error.
  EXPECT_EQ(PackUri_create(packageUrl, U16("word/document.xml"), &pack), PackUri_Error_BadPartName);
  EXPECT_EQ(PackUri_create(nullptr, nullptr, &pack), 16);
  Url_destroy(packageUrl);
}

TEST_F(Relationships, CopyingFollowsRelationshipsOnceEach) {
  // The relationships form a loop: document.xml leads to styles.xml, whose own list leads back to
  // document.xml. The copy ends because a part already copied is not copied again. The external
  // hyperlink brings no part along, and unrelated.xml is reached by no relationship.
  makeZip("src.docx",
          {{"[Content_Types].xml", kTypesXml},
           {"_rels/.rels", relsXml(rel("rId1", "officeDocument", "word/document.xml"))},
           {"word/document.xml", "<d/>"},
           {"word/_rels/document.xml.rels",
            relsXml(rel("rId1", "styles", "styles.xml") + rel("rId2", "image", "media/image1.png") +
                    rel("rId3", "hyperlink", "http://example.com/", " TargetMode=\"External\""))},
           {"word/styles.xml", "<s/>"},
           {"word/_rels/styles.xml.rels", relsXml(rel("rId1", "back", "document.xml"))},
           {"word/media/image1.png", "png"},
           {"unrelated.xml", "<u/>"}});
  File *src = nullptr, *dst = nullptr;
  Opc *source = nullptr, *target = nullptr;
  ASSERT_EQ(openPackage("src.docx", &src, &source), 0);
  ASSERT_EQ(openFile("dst.docx", File_Mode_Write, &dst), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, dst, Opc_Mode_Write, &target), 0);
  // A null part copies the package's own relationships and everything they lead to.
  EXPECT_EQ(Opc_copyPartRels(source, target, nullptr, 1), 0);
  EXPECT_EQ(Opc_copyPartRels(source, target, U16("/unrelated.xml"), 1), 0); // no relationships
  // styles.xml came over with the first call, so naming it as the starting part is an error, while
  // meeting it again through a relationship is not.
  EXPECT_EQ(Opc_copyPartRels(source, target, U16("/word/styles.xml"), 1), Opc_Error_Exists);
  EXPECT_EQ(Opc_copyPartRels(source, target, U16("bad"), 1), Opc_Error_BadPartName);
  closePackage(src, source);
  closePackage(dst, target);
  ASSERT_EQ(openPackage("dst.docx", &dst, &target), 0);
  // Each part is followed by its relationship list, and the parts under styles.xml would come
  // before image1.png, the next target of document.xml. unrelated.xml is last because a separate
  // call copied it.
  EXPECT_EQ(partNames(target),
            (std::vector<std::string>{"/_rels/.rels", "/word/document.xml", "/word/_rels/document.xml.rels",
                                      "/word/styles.xml", "/word/_rels/styles.xml.rels",
                                      "/word/media/image1.png", "/unrelated.xml"}));
  // The content type is carried over with the part.
  EXPECT_EQ(contentType(target, "/word/document.xml"), "doc/main");
  closePackage(dst, target);

  makeZip("bare.docx", {{"[Content_Types].xml", kTypesXml}, {"a.xml", "<a/>"}});
  ASSERT_EQ(openPackage("bare.docx", &src, &source), 0);
  ASSERT_EQ(openFile("dst2.docx", File_Mode_Write, &dst), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, dst, Opc_Mode_Write, &target), 0);
  // The package's own list has to exist when it is asked for by null, whereas a named part without
  // relationships, as in the next call, copies with success.
  EXPECT_EQ(Opc_copyPartRels(source, target, nullptr, 1), Opc_Error_NotFound);
  EXPECT_EQ(Opc_copyPartRels(source, target, U16("/a.xml"), 0), 0);
  closePackage(src, source);
  closePackage(dst, target);
}

// Each part leads to the next, so a copy that called itself for each target would nest 10000 calls
// deep.
TEST_F(Relationships, ALongChainOfPartsCopiesWithoutRecursion) {
  const int parts = 10000;
  Spit(dir + "/chain.py",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
       "z.writestr('[Content_Types].xml', '<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"/>')\n"
       "n = int(sys.argv[2])\n"
       "ns = 'http://schemas.openxmlformats.org/package/2006/relationships'\n"
       "for i in range(n):\n"
       "  z.writestr('p%d.xml' % i, '<p/>')\n"
       "  if i + 1 < n:\n"
       "    z.writestr('_rels/p%d.xml.rels' % i, '<Relationships xmlns=\"%s\"><Relationship Id=\"rId1\" "
       "Type=\"t\" Target=\"p%d.xml\"/></Relationships>' % (ns, i + 1))\n"
       "z.close()\n");
  RunCommand("/usr/bin/python3 '" + dir + "/chain.py' '" + dir + "/chain.zip' " + std::to_string(parts));
  File *src = nullptr, *dst = nullptr;
  Opc *source = nullptr, *target = nullptr;
  ASSERT_EQ(openPackage("chain.zip", &src, &source), 0);
  ASSERT_EQ(openFile("out.zip", File_Mode_Write, &dst), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, dst, Opc_Mode_Write, &target), 0);
  EXPECT_EQ(Opc_copyPartRels(source, target, U16("/p0.xml"), 1), 0);
  closePackage(src, source);
  closePackage(dst, target);
  ASSERT_EQ(openPackage("out.zip", &dst, &target), 0);
  std::vector<std::string> names = partNames(target);
  // Every part but the last has a relationship list: 10000 parts and 9999 lists make 19999 names.
  EXPECT_EQ(names.size(), (size_t)(2 * parts - 1));
  EXPECT_EQ(names.back(), "/p" + std::to_string(parts - 1) + ".xml");
  closePackage(dst, target);
}

// Python's view of every relationship part of a package: per part, the
// source part and "Id Target mode" lines in Id order (UTF-16 order).
const char kRelsScript[] = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
ns = '{http://schemas.openxmlformats.org/package/2006/relationships}'
for name in z.namelist():
    folder, _, file = ('/' + name).rpartition('/')
    if not folder.endswith('/_rels') and folder != '/_rels' or not file.endswith('.rels'):
        continue
    source = folder[:-len('_rels')] + file[:-len('.rels')]
    try:
        root = ET.fromstring(z.read(name))
    except Exception:
        print('PART\t%s\tERROR' % source); continue
    rels = []
    for e in root.iter(ns + 'Relationship'):
        a = e.attrib
        if 'Id' not in a or 'Type' not in a or 'Target' not in a: continue
        mode = 1 if 'TargetMode' in a and a['TargetMode'] != 'Internal' else 0
        rels.append((a['Id'].encode('utf-16-be'), '%s %s %d' % (a['Id'], a['Target'], mode)))
    rels.sort(key=lambda r: r[0])
    print('PART\t%s' % source)
    for _, line in rels: print(line)
)PY";

// Compares each relationship list in the corpus as the engine reads it with the same list as
// Python reads it. The script prints a PART line for each list, then its relationships in the
// format of describe(), so the two texts can be compared directly.
TEST_F(Relationships, CorpusRelationshipsAgreeWithZipfile) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  Spit(dir + "/rels.py", kRelsScript);
  int lists = 0;
  for (const std::string &name : CorpusPackages()) {
    SCOPED_TRACE(name);
    const std::string path = std::string(KELDA_CORPUS_DIR) + "/" + name;
    File *f = nullptr;
    Opc *p = nullptr;
    // Packages the engine does not open are passed over and do not fail the test.
    if (openCopiedPackage(path, &f, &p) != 0) continue;
    std::istringstream expected(RunCommand("/usr/bin/python3 '" + dir + "/rels.py' '" + path + "'"));
    // source and want collect the block being read: the part's name and the lines expected for it.
    std::string line, source, want;
    // Compares one finished block. A block ends only where the next begins, so this runs at each
    // PART line and once more after the loop.
    auto check = [&]() {
      // Nothing has been collected yet when the first PART line arrives.
      if (source.empty()) return;
      Opc_Rels *list = nullptr;
      // For "/_rels/.rels" the script cuts off both "_rels" and ".rels", which leaves "/", the
      // package itself.
      const bool root = source == "/";
      int err = Opc_Rels_open(p, root ? nullptr : (const uint16_t *)U16(source.c_str()), &list);
      // Where Python could not parse the list, the engine has to fail too, with whatever error.
      if (want == "ERROR\n") {
        EXPECT_NE(err, 0) << source;
      } else if (err == Opc_Error_BadPartName) {
        // "/_rels/x.rels" for a folder-less name is no part name.
      } else {
        ASSERT_EQ(err, 0) << source;
        EXPECT_EQ(describe(list), want) << source;
        lists++;
      }
      Opc_Rels_close(list);
    };
    while (std::getline(expected, line)) {
      if (line.rfind("PART\t", 0) == 0) {
        check();
        // The search starts at 5, just past "PART" and its tab, so it finds only a second tab.
        // "PART", "/word/document.xml" and "ERROR" give the name between the tabs and an expected
        // text of ERROR; without a second tab the name runs to the end of the line.
        size_t tab = line.find('\t', 5);
        source = line.substr(5, tab == std::string::npos ? std::string::npos : tab - 5);
        want = tab == std::string::npos ? "" : "ERROR\n";
      } else {
        want += line + "\n";
      }
    }
    // The last block has no PART line after it to set off its check.
    check();
    closePackage(f, p);
  }
  // Guards against passing with little or nothing compared, for example when no package opens.
  EXPECT_GT(lists, 100);
}

} // namespace

#include "libraries/edr/edr.h"
#include "libraries/ooxml/opc_util.h"

namespace {

// The cache holds the relationships of one part and a current selection from them. Each query
// replaces the selection and its count, so results have to be used before the next query.
TEST_F(Relationships, PartCacheSelectsByTypeAndId) {
  makeZip("c.pptx",
          {{"[Content_Types].xml", kTypesXml},
           {"ppt/slides/slide1.xml", "<s/>"},
           {"ppt/slides/_rels/slide1.xml.rels",
            relsXml(rel("rId2", "image", "../media/image1.png") + rel("rId1", "slideLayout", "../slideLayouts/l1.xml") +
                    rel("rId3", "image", "../media/image2.png") +
                    rel("rId4", "hyperlink", "http://example.com/", " TargetMode=\"External\""))}});
  File *f = nullptr;
  ASSERT_EQ(openFile("c.pptx", File_Mode_Read, &f), 0);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
  Ooxml_Context *context = nullptr;
  ASSERT_EQ(Ooxml_Context_create(ctx, f, doc, nullptr, &context), 0);
  OpcUtil_Cache cache;
  // Null, empty and missing part names give three different errors, and the same cache can then be
  // set up with a valid name.
  EXPECT_EQ(OpcUtil_initialiseContext(context, nullptr, &cache), 33027);
  EXPECT_EQ(OpcUtil_initialiseContext(context, "", &cache), 30209);
  EXPECT_EQ(OpcUtil_initialiseContext(context, "/ppt/none.xml", &cache), Opc_Error_NotFound);
  ASSERT_EQ(OpcUtil_initialiseContext(context, "/ppt/slides/slide1.xml", &cache), 0);
  ASSERT_EQ(OpcUtil_getAllRelationships(&cache), 0);
  EXPECT_EQ(cache.count, 4);
  // The count drops from 4 to 2: the query selects from the whole list and does not add to the
  // earlier selection.
  ASSERT_EQ(OpcUtil_getRelsByType((kRelNs + "image").c_str(), &cache), 0);
  ASSERT_EQ(cache.count, 2);
  // The selection follows Id order, rId2 before rId3. Internal targets are already resolved:
  // "../media/image2.png" seen from /ppt/slides/ is "/ppt/media/image2.png".
  EXPECT_STREQ(cache.selection[0].id, "rId2");
  EXPECT_STREQ(cache.selection[1].target, "/ppt/media/image2.png");
  ASSERT_EQ(OpcUtil_getRelByRid("rId4", &cache), 0);
  ASSERT_EQ(cache.count, 1);
  // An external target keeps its text as written.
  EXPECT_STREQ(cache.selection[0].target, "http://example.com/");
  // An unknown Id answers 0 with an empty selection, so callers have to look at count.
  ASSERT_EQ(OpcUtil_getRelByRid("rId9", &cache), 0);
  EXPECT_EQ(cache.count, 0);

  Opc_Rel *first = nullptr;
  // Queries may have moved the list's position, so it is rewound to reach the first entry, rId1.
  Opc_Rels_rewind(cache.list);
  ASSERT_EQ(Opc_Rels_readRel(cache.list, &first), 0);
  uint16_t *holder = nullptr;
  // The relationship passed in is the slideLayout rId1, but the type asked for is image, so the
  // answer is the target of rId2, the first image in the list.
  ASSERT_EQ(OpcUtil_getPartName(first, cache.list, (kRelNs + "image").c_str(), &holder), 0);
  EXPECT_EQ(Utf8Take(holder), "/ppt/media/image1.png");
  // The cache and the context are released before the file and the document they were made with.
  OpcUtil_releaseOpcContextData(&cache);
  Ooxml_Context_destroy(context);
  EXPECT_EQ(File_close(f), 0);
  Edr_destroy(doc);
}

} // namespace
