// Saving presentations: unchanged decks, slides duplicated, moved and
// deleted through the editing hooks, optional parts, failures that must
// leave the target alone, the printer, and the editing hooks themselves.
#include <dirent.h>

#include <algorithm>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/streams/file_zip.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/pptx_save_slide.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/streams/estream.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/ooxml/tests/ooxml_structure.h"
#include "libraries/presentationml/tests/pptx_fixture.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Prints the raw bytes of one zip member through Python, so line ends and UTF-8 arrive as stored.
// The name is quoted for the shell, which keeps "[Content_Types].xml" from being taken as a
// pattern. Since stderr is merged into the result, a member that does not exist gives Python's
// traceback as the string rather than an empty one.
std::string Member(const std::string &zip, const std::string &name) {
  return RunCommand("/usr/bin/python3 -c \"import zipfile,sys;sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
                    ".read(sys.argv[2]))\" '" + zip + "' '" + name + "' 2>&1");
}

// The names are sorted, so two packages with the same parts in a different zip order compare
// equal. The result is one line with spaces between names, which the tests search for substrings.
std::string Names(const std::string &zip) {
  return RunCommand("/usr/bin/python3 -c \"import zipfile,sys;print(' '.join(sorted(zipfile.ZipFile(sys.argv[1])"
                    ".namelist())))\" '" + zip + "'");
}

// "ok" when every XML part parses with lxml and unzip -t passes.
std::string Check(const std::string &zip) {
  // The script reaches its last print only if no part threw while parsing; otherwise the
  // traceback, merged from stderr, becomes the result. The newlines in the literal are real ones,
  // because a Python for loop cannot follow an import on the same line.
  std::string lxml = RunCommand(
      "/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\nz=zipfile.ZipFile(sys.argv[1])\nfor n in "
      "z.namelist():\n  if n.endswith('.xml') or n.endswith('.rels'): etree.fromstring(z.read(n))\nprint('ok')\" '" +
      zip + "' 2>&1");
  // unzip's exit status covers the zip structure and the stored checksums, which the XML parse
  // does not report on by itself. It is turned into a word so that it can be compared like the
  // first result.
  std::string t = RunCommand("unzip -tq '" + zip + "' >/dev/null 2>&1 && echo ok || echo bad");
  // Both commands end their output with a newline, hence "ok\n". On failure the two outputs are
  // returned joined, so a test that expects "ok" prints the cause.
  return lxml == "ok\n" && t == "ok\n" ? "ok" : lxml + t;
}

// A part after its XML declaration.
std::string Body(const std::string &xml) {
  // Lets two parts be compared when one was copied and the other printed anew, since their
  // declarations may differ. For "<?xml version=\"1.0\"?>\r\n<a/>" the result is "<a/>"; text
  // without "?>" is returned from its start, less any leading line breaks.
  size_t at = xml.find("?>");
  at = at == std::string::npos ? 0 : at + 2;
  while (at < xml.size() && (xml[at] == '\r' || xml[at] == '\n')) at++;
  return xml.substr(at);
}

// Counts directory entries whose names begin with "ppt", the form the tests expect of a save's
// temporary files. The decks the tests write (p.pptx, source.pptx, out.pptx) do not begin that
// way; a test that wrote a file called "ppt..." into dir would break the count. A directory that
// cannot be opened counts as 0.
int CountTemporaries(const std::string &dir) {
  int n = 0;
  DIR *d = opendir(dir.c_str());
  for (struct dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
    if (strncmp(e->d_name, "ppt", 3) == 0) n++;
  if (d != nullptr) closedir(d);
  return n;
}

// The .pptx files of folder, sorted; false when there is no folder.
bool CorpusDecks(const std::string &folder, std::vector<std::string> *decks) {
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return false;
  for (struct dirent *e; (e = readdir(d)) != nullptr;) {
    std::string n = e->d_name;
    // The size must be above 5, so a file called just ".pptx" is left out.
    if (n.size() > 5 && n.substr(n.size() - 5) == ".pptx") decks->push_back(n);
  }
  closedir(d);
  // readdir gives no fixed order; sorting makes the decks run, and fail, in the same order
  // everywhere.
  std::sort(decks->begin(), decks->end());
  return true;
}

// Makes a shape named "T" with two paragraphs: a bold run holding text, then "second" at lvl 1,
// which the reader turns into a group of type "TxLevel-2". The text goes into the XML as it is, so
// a caller must pass it already escaped, as writeThree does with "one &amp; ...".
std::string TextShape(const std::string &text) {
  return Shape("T", "", "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>" + text +
                            "</a:t></a:r></a:p><a:p><a:pPr lvl=\"1\"/><a:r><a:t>second</a:t></a:r></a:p></p:txBody>");
}

// The three r:id values mean something only with the relationships writeThree adds for this part.
// They are the view part's own ids (rId1 to rId3), distinct from the presentation's rIdS1 to rIdS3
// for the same slides.
const char ViewProps[] =
    "<?xml version=\"1.0\"?><p:viewPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:outlineViewPr><p:cViewPr><p:scale>"
    "<a:sx n=\"1\" d=\"1\"/><a:sy n=\"1\" d=\"1\"/></p:scale><p:origin x=\"0\" y=\"0\"/></p:cViewPr><p:sldLst>"
    "<p:sld r:id=\"rId1\"/><p:sld r:id=\"rId2\"/><p:sld r:id=\"rId3\"/></p:sldLst></p:outlineViewPr></p:viewPr>";

class PptxSaveTest : public PptxTest {
protected:
  // Edits announce the document edited.
  void SetUp() override {
    PptxTest::SetUp();
    // The base class is set up first because ctx and run are used here. The queue has to exist
    // before a test edits a document, since the edits post events to it.
    run([&] { ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0); });
  }

  void TearDown() override {
    run([&] {
      // The queue is drained before it is finalised, and both happen before the base class is torn
      // down, the reverse of SetUp.
      Event_waitQueueEmpty(ctx->events);
      Event_finalise(&ctx->events);
    });
    PptxTest::TearDown();
  }

  // A deck of three text slides, a custom show of slides 1 and 3, and
  // (when asked) view properties listing all three in the outline.
  void writeThree(bool viewProps = true) {
    std::map<std::string, std::string> extra;
    std::map<std::string, std::vector<std::string>> rels;
    if (viewProps) {
      extra["/ppt/viewProps.xml"] = ViewProps;
      // A relationship is written as "id|type|target", with the target relative to the part that
      // holds it: slides/slide1.xml seen from /ppt/viewProps.xml is /ppt/slides/slide1.xml.
      rels["/ppt/viewProps.xml"] = {"rId1|slide|slides/slide1.xml", "rId2|slide|slides/slide2.xml",
                                    "rId3|slide|slides/slide3.xml"};
      rels["/ppt/presentation.xml"] = {"rIdV|viewProps|viewProps.xml"};
    }
    // Slide 1 carries &amp;, &lt;, &gt; and &quot; beside a plain apostrophe, so a save that
    // unescaped or escaped twice would show. The tests rely on slide ids 256 to 258 and
    // relationships rIdS1 to rIdS3 for these three slides.
    writeDeck({SlidePart(TextShape("one &amp; &lt;1&gt; &quot;'q'")), SlidePart(TextShape("two")), SlidePart(TextShape("three"))},
              ThemePart(), "", "",
              "<p:custShowLst><p:custShow name=\"S\" id=\"0\"><p:sldLst><p:sld r:id=\"rIdS1\"/><p:sld r:id=\"rIdS3\"/>"
              "</p:sldLst></p:custShow></p:custShowLst>",
              "2147483648", extra, rels);
    // p.pptx stays beside the copy, so a test can save over source.pptx and still have the deck as
    // first written.
    RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  }

  // Reads source.pptx, applies edit, saves to target (a name in dir);
  // the save's result.
  int save(const std::string &target, std::function<void(Edr *, Edr_Obj)> edit = nullptr,
           const std::string &source = "source.pptx") {
    // An ASSERT inside the lambda leaves only the lambda. If one fails before the save runs,
    // result stays -1, which no test expects, so the caller notices as well.
    int result = -1;
    std::string sourcePath = dir + "/" + source;
    EXPECT_EQ(translate(
                  [&](Edr *doc, Edr_Obj root) {
                    Url *src = UrlOf(("file://localhost/" + source).c_str());
                    // The source Url is set before the edit and the save, because the save takes
                    // the parts it does not rewrite from that package.
                    ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
                    Url_destroy(src);
                    // The edit works on the loaded model between reading and saving. Handles it
                    // claims are its own to release before it returns, since the document goes
                    // away once translate is done.
                    if (edit) edit(doc, root);
                    Url *t = UrlOf(("file://localhost/" + target).c_str());
                    result = Ppml_Save_callback(ctx, doc, t);
                    Url_destroy(t);
                  },
                  sourcePath),
              0);
    return result;
  }

  // Each allocation of a save over source.pptx failing in turn, after edit
  // (run first): a clean error, no leak, the source as it was and no
  // temporary left.
  void everyAllocationFailing(std::function<void(Edr *, Edr_Obj)> edit = nullptr) {
    // Carries what one run needs through the void pointer of the allocation tester, whose callback
    // is a plain function and cannot capture. The two counters collect failures over the runs:
    // damaged for a changed source file, left for temporaries still in dir.
    struct Work {
      Kelda_Context *ctx;
      Edr *doc;
      Url *url;
      std::string path, dir, original;
      int damaged, left;
    };
    EXPECT_EQ(translate(
                  [&](Edr *doc, Edr_Obj root) {
                    // The same Url serves as source and target, so the save replaces the file it
                    // also reads from. That is the case in which a failure half way could cost the
                    // user's deck.
                    Work w = {ctx, doc, UrlOf("file://localhost/source.pptx"), dir + "/source.pptx", dir, "", 0, 0};
                    ASSERT_EQ(Edr_setSourceUrl(doc, w.url), 0);
                    if (edit) edit(doc, root);
                    // A first save fills the engine's lasting caches.
                    ASSERT_EQ(Ppml_Save_callback(ctx, doc, w.url), 0);
                    // The reference bytes are taken after the first save, not before it, because
                    // that save has already rewritten source.pptx, with the edit in it.
                    w.original = Slurp(w.path);
                    // A static member of a local struct serves as a plain function pointer.
                    struct Body {
                      static int work(void *data) {
                        Work *w = (Work *)data;
                        // Saves once and judges the outcome. An error must leave the file byte for
                        // byte as last recorded and no temporary behind. A success replaces the
                        // recorded bytes, so the next failing run is compared with the file that
                        // is really there.
                        int err = Ppml_Save_callback(w->ctx, w->doc, w->url);
                        if (err != 0 && Slurp(w->path) != w->original) w->damaged++;
                        if (err != 0 && CountTemporaries(w->dir) != 0) w->left++;
                        if (err == 0) w->original = Slurp(w->path); // a run that recovered saved anew
                        return err;
                      }
                    };
                    Pal_Mem_Test_Report r = {};
                    // One allocation fails at a time: removing the temporary
                    // needs memory too.
                    EXPECT_EQ(Pal_Mem_Test_everyFailure(Body::work, &w,
                                                        Pal_Mem_Test_OnlyThatOne | Pal_Mem_Test_AllowRecovery, &r),
                              0)
                        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result << " leaked "
                        << r.leakedBytes;
                    // The counters are checked once, after all runs, so one number covers the
                    // whole sweep.
                    EXPECT_EQ(w.damaged, 0);
                    EXPECT_EQ(w.left, 0);
                    // Guards against a sweep that proves nothing: a save that gave up early would
                    // make few allocations and pass the checks above.
                    EXPECT_GT(r.allocations, 100u);
                    Url_destroy(w.url);
                  },
                  dir + "/source.pptx"),
              0);
    EXPECT_EQ(Check(dir + "/source.pptx"), "ok");
    std::vector<std::string> order;
    read("source.pptx", &order);
    // The callers start from writeThree and their edits add no slides, so three must remain. An
    // edit that changed the number of slides could not use this helper.
    EXPECT_EQ(order.size(), 3u);
  }

  // Loads a saved deck and returns its content keyed by slide part name, with order receiving the
  // part names in slide order. The map alone would hide a wrong order, as it is sorted by name.
  std::map<std::string, std::vector<std::string>> read(const std::string &name, std::vector<std::string> *order) {
    std::map<std::string, std::vector<std::string>> out;
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) { out = Sections(doc, root, order); }, dir + "/" + name), 0);
    return out;
  }
};

TEST_F(PptxSaveTest, UnchangedDeckKeepsPartsIdsAndContent) {
  writeThree();
  ASSERT_EQ(save("out.pptx"), 0);
  std::string out = dir + "/out.pptx", in = dir + "/source.pptx";
  EXPECT_EQ(Check(out), "ok");
  // Equal name lists mean no part was lost, added or renamed by a save without edits.
  EXPECT_EQ(Names(out), Names(in));
  // Parts not rewritten are the same bytes; rewritten ones keep their ids.
  for (const char *same : {"ppt/theme/theme1.xml", "ppt/slideMasters/slideMaster1.xml",
                           "ppt/slides/_rels/slide1.xml.rels"})
    EXPECT_EQ(Member(out, same), Member(in, same)) << same;
  std::string pres = Member(out, "ppt/presentation.xml");
  // The slide ids and relationship ids must be the ones read from the source. Other lists, such as
  // the custom show checked next, refer to slides by the same relationship ids.
  EXPECT_NE(pres.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rIdS1\"/><p:sldId id=\"257\" r:id=\"rIdS2\"/>"
                      "<p:sldId id=\"258\" r:id=\"rIdS3\"/></p:sldIdLst>"),
            std::string::npos)
      << pres;
  EXPECT_NE(pres.find("<p:sld r:id=\"rIdS1\"/><p:sld r:id=\"rIdS3\"/>"), std::string::npos) << pres;
  // rfind with position 0 can match only at the start, so this tests that the part begins with
  // exactly this declaration and its CR LF.
  EXPECT_EQ(pres.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
  // Escapes stay escaped, the apostrophe is written as it is.
  EXPECT_NE(Member(out, "ppt/slides/slide1.xml").find("one &amp; &lt;1&gt; &quot;'q'"), std::string::npos);
  std::vector<std::string> before, after;
  // Both reads also fill their order vectors, which the next line compares; the contents alone
  // would not show slides in a wrong order.
  EXPECT_EQ(read("source.pptx", &before), read("out.pptx", &after));
  EXPECT_EQ(before, after);
  EXPECT_EQ(CountTemporaries(dir), 0);
}

// Copies the slide at index 1 to index 2, so the copy lands between slides 2 and 3. The deck holds
// ids 256 to 258 and slides 1 to 3, so the copy must be written with id 259 and as slide4.xml,
// without disturbing the numbers of the others.
TEST_F(PptxSaveTest, DuplicatedSlideGetsNewPartIdAndRelationship) {
  writeThree();
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj) {
                   ASSERT_EQ(Edr_Document_Edit_duplicateSection(doc, 1, 2), 0);
                   // The copy is told apart by its missing id.
                   Edr_Obj copy = Edr_getSectionGroup(doc, 2);
                   char *dump = Edr_Obj_getPrivDataDump(doc, copy);
                   // Until it is saved, the copy still carries the relationship and part number of
                   // the slide it came from. Only the null sldId separates the two, so an edit
                   // that copied the id as well would make the copy look like an existing slide.
                   EXPECT_STREQ(dump, "sldId = (null), sldRId = rIdS2, sldPartNum = 2");
                   Pal_Mem_free(dump);
                   Edr_Obj_releaseHandle(doc, copy);
                 }),
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  std::string pres = Member(out, "ppt/presentation.xml"), rels = Member(out, "ppt/_rels/presentation.xml.rels");
  // The list order is the slide order: the new entry stands between 257 and 258 although its id is
  // the highest. The relationship id rId1 is new and must match the one looked for in the
  // relationships part below.
  EXPECT_NE(pres.find("<p:sldId id=\"257\" r:id=\"rIdS2\"/><p:sldId id=\"259\" r:id=\"rId1\"/>"
                      "<p:sldId id=\"258\" r:id=\"rIdS3\"/>"),
            std::string::npos)
      << pres;
  EXPECT_NE(rels.find("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/slide\" Target=\"slides/slide4.xml\"/>"),
            std::string::npos)
      << rels;
  // The copy needs relationships of its own with the same ids and targets as slide 2, because its
  // XML refers to them by id. Only the declarations may differ, so they are cut off first.
  EXPECT_EQ(Body(Member(out, "ppt/slides/_rels/slide4.xml.rels")), Body(Member(out, "ppt/slides/_rels/slide2.xml.rels")));
  // A part without an entry in the content types would not be recognised as a slide, even with a
  // valid relationship to it.
  EXPECT_NE(Member(out, "[Content_Types].xml").find("/ppt/slides/slide4.xml"), std::string::npos);
  std::vector<std::string> order;
  auto sections = read("out.pptx", &order);
  EXPECT_EQ(order, (std::vector<std::string>{"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml",
                                             "/ppt/slides/slide4.xml", "/ppt/slides/slide3.xml"}));
  EXPECT_EQ(sections["/ppt/slides/slide4.xml"], sections["/ppt/slides/slide2.xml"]);
}

TEST_F(PptxSaveTest, DeletedAndMovedSlidesLeaveEveryList) {
  writeThree();
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj) {
                   // Index 2 is the third slide. Once it is gone, indexes 0 and 1 still mean
                   // slides 1 and 2, and moving 1 to 0 gives the order slide 2, slide 1.
                   ASSERT_EQ(Edr_Document_Edit_deleteSection(doc, 2), 0);
                   ASSERT_EQ(Edr_Document_Edit_moveSection(doc, 1, 0), 0);
                 }),
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  std::string names = Names(out);
  EXPECT_EQ(names.find("ppt/slides/slide3.xml"), std::string::npos) << names;
  // The slide's own relationships part must go along with the slide, or it would be left
  // describing a part that no longer exists.
  EXPECT_EQ(names.find("slide3.xml.rels"), std::string::npos) << names;
  std::string pres = Member(out, "ppt/presentation.xml");
  EXPECT_NE(pres.find("<p:sldIdLst><p:sldId id=\"257\" r:id=\"rIdS2\"/><p:sldId id=\"256\" r:id=\"rIdS1\"/>"
                      "</p:sldIdLst>"),
            std::string::npos)
      << pres;
  // The custom show listed slides 1 and 3. Only the entry of the deleted slide goes; the entry for
  // slide 1 keeps its relationship id.
  EXPECT_NE(pres.find("<p:sldLst><p:sld r:id=\"rIdS1\"/></p:sldLst>"), std::string::npos) << pres;
  EXPECT_EQ(Member(out, "ppt/_rels/presentation.xml.rels").find("slide3.xml"), std::string::npos);
  std::string view = Member(out, "ppt/viewProps.xml"), viewRels = Member(out, "ppt/_rels/viewProps.xml.rels");
  // The outline list loses the third entry but keeps the order it had in the file: rId1 (slide 1)
  // still comes first although slide 2 now leads the deck.
  EXPECT_NE(view.find("<p:sldLst><p:sld r:id=\"rId1\"/><p:sld r:id=\"rId2\"/></p:sldLst>"), std::string::npos) << view;
  EXPECT_EQ(viewRels.find("slide3.xml"), std::string::npos) << viewRels;
  std::vector<std::string> order;
  read("out.pptx", &order);
  EXPECT_EQ(order, (std::vector<std::string>{"/ppt/slides/slide2.xml", "/ppt/slides/slide1.xml"}));
}

TEST_F(PptxSaveTest, DeckWithoutViewPropertiesSaves) {
  writeThree(false);
  // The duplicate makes the save change its slide lists, so this covers that path in a deck with
  // no view properties part. Such a part must not be created either.
  ASSERT_EQ(save("out.pptx", [&](Edr *doc, Edr_Obj) { ASSERT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 0), 0); }),
            0);
  EXPECT_EQ(Check(dir + "/out.pptx"), "ok");
  EXPECT_EQ(Names(dir + "/out.pptx").find("viewProps"), std::string::npos);
}

// Saving over the source twice, the second time after a duplication that
// the first save numbered, and failures that must leave the source alone.
TEST_F(PptxSaveTest, SavingOverTheSourceAndFailingSaves) {
  writeThree();
  std::string original = Slurp(dir + "/source.pptx");
  struct Case {
    // where picks the point in the save at which the failure is injected and code is the error
    // raised there. The save must hand back that same code, so 31 and 77 also tell which of the
    // two failures was seen.
    int where, code;
  } failures[] = {{1, 31}, {2, 77}};
  for (const Case &c : failures) {
    ASSERT_EQ(Ppml_Save_Test_injectFailure(ctx, c.where, c.code), 0);
    EXPECT_EQ(save("source.pptx"), c.code);
    // Clears the hook before the next case. Since save reads the deck afresh, a damaged source
    // would show in the following round as well as in the byte comparison.
    ASSERT_EQ(Ppml_Save_Test_injectFailure(ctx, 0, 0), 0);
    EXPECT_EQ(Slurp(dir + "/source.pptx"), original);
    EXPECT_EQ(CountTemporaries(dir), 0);
  }
  // A failed save keeps no numbers: the same document saves after it.
  int first = -1, second = -1, third = -1;
  // All three saves run on one loaded document, so whatever the failed save left in the model
  // would be seen by the second. The copy is made at index 1 and must end up as slide4.xml, second
  // in the deck.
  EXPECT_EQ(translate(
                [&](Edr *doc, Edr_Obj) {
                  Url *u = UrlOf("file://localhost/source.pptx");
                  ASSERT_EQ(Edr_setSourceUrl(doc, u), 0);
                  ASSERT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 1), 0);
                  // The hook is not cleared between the first and the second save, yet the second
                  // must return 0: one injection accounts for one failing save here.
                  ASSERT_EQ(Ppml_Save_Test_injectFailure(ctx, 1, 31), 0);
                  first = Ppml_Save_callback(ctx, doc, u);
                  second = Ppml_Save_callback(ctx, doc, u);
                  third = Ppml_Save_callback(ctx, doc, u); // the copy is now an ordinary slide
                  Url_destroy(u);
                },
                dir + "/source.pptx"),
            0);
  EXPECT_EQ(first, 31);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 0);
  EXPECT_EQ(Check(dir + "/source.pptx"), "ok");
  std::vector<std::string> order;
  read("source.pptx", &order);
  EXPECT_EQ(order, (std::vector<std::string>{"/ppt/slides/slide1.xml", "/ppt/slides/slide4.xml",
                                             "/ppt/slides/slide2.xml", "/ppt/slides/slide3.xml"}));
  EXPECT_EQ(CountTemporaries(dir), 0);
}

// Each allocation of a save over the source failing in turn: a clean
// error, no leak, the source as it was and no temporary left.
TEST_F(PptxSaveTest, EveryAllocationFailingLeavesTheSource) {
  writeThree();
  everyAllocationFailing();
}

// What a plain save of a corpus deck may lose, one "pattern | reason" line
// each (the patterns are those of ooxml_structure.py). The list only
// shrinks: a line that allows nothing fails the test.
const char *const kPptxAllowedLosses = R"(
)";

// Every corpus deck saved unchanged reads back the same and keeps every
// element and attribute of its XML parts but for the losses the list
// allows.
TEST_F(PptxSaveTest, CorpusDecksSaveUnchanged) {
  // The directory macro is a string literal, so it joins with "/pptx" at compile time.
  std::string corpus = KELDA_CORPUS_DIR "/pptx";
  std::vector<std::string> decks;
  if (!CorpusDecks(corpus, &decks)) GTEST_SKIP() << "no corpus";
  int saved = 0;
  std::string pairs;
  for (const std::string &deck : decks) {
    RunCommand("cp '" + corpus + "/" + deck + "' '" + dir + "/source.pptx'");
    std::vector<std::string> before;
    std::map<std::string, std::vector<std::string>> expected;
    // This read goes through translate directly rather than through read(), which would turn a
    // refusal into a test failure. Refused decks are skipped and do not count as saved.
    if (translate([&](Edr *doc, Edr_Obj root) { expected = Sections(doc, root, &before); }, dir + "/source.pptx") != 0)
      continue; // a deck the reader refuses
    ASSERT_EQ(save("out.pptx"), 0) << deck;
    EXPECT_EQ(Check(dir + "/out.pptx"), "ok") << deck;
    // No edit was made, so the set of parts must match exactly; this catches parts the comparison
    // of the read content would not notice.
    EXPECT_EQ(Names(dir + "/out.pptx"), Names(dir + "/source.pptx")) << deck;
    std::vector<std::string> after;
    EXPECT_EQ(read("out.pptx", &after), expected) << deck;
    EXPECT_EQ(after, before) << deck;
    saved++;
    // out.pptx is overwritten by the next deck, so each result is kept under a numbered name until
    // the structure check has seen them all.
    std::string kept = dir + "/saved" + std::to_string(saved) + ".pptx";
    RunCommand("cp '" + dir + "/out.pptx' '" + kept + "'");
    // One line per deck with three fields separated by tabs: a label, the corpus file and the
    // saved file.
    pairs += deck + "\t" + corpus + "/" + deck + "\t" + kept + "\n";
  }
  // Without this the test would pass on a corpus from which not a single deck could be read.
  EXPECT_GT(saved, 0);
  // The check runs once over all pairs, because whether an allowance is still needed can only be
  // judged over the whole corpus. The list holds no patterns at present, so any loss reported
  // fails the test.
  EXPECT_EQ(ooxml_structure::Losses(kPptxAllowedLosses, pairs, dir), "");
}

/* ---- the printer ---- */

TEST_F(PptxSaveTest, PrinterEscapesAndRefusesBadSourceSpans) {
  run([&] {
    Ooxml_Context ooxml;
    // The context is built by hand, zeroed, with just the engine context and the name tables
    // filled in; no package or document is involved in printing to a string.
    memset(&ooxml, 0, sizeof ooxml);
    ooxml.context = ctx;
    for (int i = 0; i < Ooxml_Slot_Count; i++) ooxml.names[i] = Ooxml_nameTables[i];
    NodeMngr m;
    ASSERT_TRUE(NodeMngr_initialise(&m));
    // A tag id is made of a name-table slot and the index of the name in that table. The indexes
    // are looked up by name, so the test does not depend on the order of the table.
    OoxmlTagId tTag = Ooxml_TagId_Unknown, pTag = Ooxml_TagId_Unknown;
    const Ooxml_NameTable &a = Ooxml_nameTables[Ooxml_Slot_DrawingMain];
    for (uint32_t i = 0; i < a.count; i++) {
      if (strcmp(a.names[i], "t") == 0) tTag = Ooxml_TagId_make(Ooxml_Slot_DrawingMain, i);
      if (strcmp(a.names[i], "p") == 0) pTag = Ooxml_TagId_make(Ooxml_Slot_DrawingMain, i);
    }
    // Attributes are passed as name, value, name, value and so on, ended by a null pointer. The
    // value has both kinds of quote to show which one gets escaped.
    const char *attrs[] = {"x", "a\"b'c", nullptr};
    NodeMngr_Node *p = NodeMngr_createNode(&m, pTag, attrs);
    const char *none[] = {nullptr};
    NodeMngr_Node *t2 = NodeMngr_insertCreateNode(&m, p, NodeMngr_LastChild, tTag, none);
    ASSERT_NE(t2, nullptr);
    // The length is given apart from the text: "x<y & z>'" has 9 characters.
    ASSERT_TRUE(NodeMngr_setNodeCharData(t2, "x<y & z>'", 9));
    // Prefixes are indexed by name-table slot. Only the drawing slot has one, \"a\", which is
    // enough because both tags come from that slot.
    char *prefixes[Ooxml_Slot_Count] = {};
    char a8[] = "a";
    prefixes[Ooxml_Slot_DrawingMain] = a8;
    uint16_t *text = nullptr;
    ASSERT_EQ(Ppml_Save_Xml_toString(p, &text, &ooxml, prefixes), 0);
    // In an attribute the double quote becomes &quot; since the value is written between double
    // quotes; the apostrophe stays plain in attribute and text alike.
    EXPECT_EQ(Utf8Of(text), "<a:p x=\"a&quot;b'c\"><a:t>x&lt;y &amp; z&gt;'</a:t></a:p>");
    Pal_Mem_free(text);
    // A raw fragment stands for its element.
    ASSERT_TRUE(NodeMngr_nodeAddAttribute(t2, "KeldaXML", "<a:t>raw</a:t>"));
    ASSERT_EQ(Ppml_Save_Xml_toString(p, &text, &ooxml, prefixes), 0);
    EXPECT_EQ(Utf8Of(text), "<a:p x=\"a&quot;b'c\"><a:t>raw</a:t></a:p>");
    Pal_Mem_free(text);
    // An element outside the known names cannot be printed.
    NodeMngr_Node *bad = NodeMngr_insertCreateNode(&m, p, NodeMngr_LastChild, Ooxml_TagId_Unknown, none);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(Ppml_Save_Xml_toString(p, &text, &ooxml, prefixes), Ppml_Err_BadData);
    // text still held the pointer freed above, so this shows that the printer resets its output on
    // failure. A caller may then free it after an error without releasing the old string twice.
    EXPECT_EQ(text, nullptr);
    NodeMngr_finalise(&m);
  });
}

// Source spans that do not lie inside the part, or are not two hexadecimal
// numbers, fail the save instead of copying other memory.
TEST_F(PptxSaveTest, SourceSpansOutsideThePartFail) {
  writeThree();
  struct Case {
    const char *ref;
    // The first case is a valid span and proves that the setup works. Then come a span that runs
    // far past the part (0xffffff is 16777215), a start beyond it, a missing second number,
    // trailing characters after the second number, and a missing first number.
    int code;
  } cases[] = {{"0-10", 0}, {"0-ffffff", Ppml_Err_BadData}, {"ffffffffffff-1", Ppml_Err_BadData},
               {"10", Ppml_Err_BadData}, {"1-2x", Ppml_Err_BadData}, {"-1", Ppml_Err_BadData}};
  for (const Case &c : cases) {
    int result = -1;
    translate([&](Edr *doc, Edr_Obj root) {
      // The package is opened again by hand, because parsing and printing a part need an Ooxml
      // context over an open file, apart from the document translate has loaded.
      File *file = nullptr;
      Url *u = UrlOf("file://localhost/p.pptx");
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      ASSERT_EQ(Ooxml_Context_create(ctx, file, doc, root, &ooxml), 0);
      XmlParser tree;
      memset(&tree, 0, sizeof tree);
      U16 name("/ppt/presentation.xml");
      ASSERT_EQ(Ppml_Save_Xml_parsePart(name, ooxml, &tree), 0);
      NodeMngr_Node *top = tree.manager.first;
      // With its own source span the top element could be taken from the source as a whole.
      // Removing it makes the printer go down to the children, so the span put on the first child
      // is the one that gets examined.
      NodeMngr_nodeRemoveAttribute(top, "Quarel:srcRef");
      ASSERT_TRUE(NodeMngr_nodeAddAttribute(top->children[0], "Quarel:srcRef", c.ref));
      File *outFile = nullptr;
      Url *o = UrlOf("file://localhost/spans.pptx");
      // The output goes to a scratch package. It is not checked; only the result of the printing
      // matters here.
      ASSERT_EQ(File_open(o, File_Mode_Write, &outFile, nullptr, ctx), 0);
      Url_destroy(o);
      Opc *target = nullptr;
      ASSERT_EQ(Opc_createFromFile(ctx, outFile, Opc_Mode_Write, &target), 0);
      result = Ppml_Save_Xml_print(name, name, top, target, ooxml, tree.prefixes);
      // The writing package is destroyed before the file under it is closed. The parsed tree and
      // the context go before the source file for the same reason.
      Opc_destroy(target);
      File_close(outFile);
      XmlParser_destroyXMLParserData(&tree);
      Ooxml_Context_destroy(ooxml);
      File_close(file);
    });
    // translate's own result is not looked at. If an ASSERT in the lambda stops the setup, result
    // is still -1 and this comparison reports it.
    EXPECT_EQ(result, c.code) << c.ref;
  }
}

/* ---- editing hooks ---- */

TEST_F(PptxSaveTest, PartNumbers) {
  struct Case {
    const char *name;
    // The number is the run of digits at the end, after any extension is dropped. The dash in
    // "TxLevel-3" is not a sign, "7" gives 0 because nothing stands before the digits, and a null
    // name gives 0. The largest int32_t, 2147483647, is refused while one less is accepted, so
    // adding 1 to a result cannot overflow.
    int32_t num;
  } cases[] = {{"/ppt/slides/slide12.xml", 12}, {"slides/slide3.xml", 3}, {"rId7", 7}, {"TxLevel-3", 3},
               {"7", 0}, {"none", 0}, {nullptr, 0}, {"s2147483647", 0}, {"s2147483646", 2147483646}};
  for (const Case &c : cases) EXPECT_EQ(Ppml_Edit_partnameNum(c.name), c.num) << (c.name ? c.name : "null");
}

// The DOM reader's hooks on a hand-built slide: a body and a title shape
// with one paragraph each.
TEST_F(PptxSaveTest, DomIndentDeleteAndEditable) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    // Group types and ids are stored as numbers of strings in the document's dictionary, so the
    // dictionary must be set before the first group is named.
    Ustrdict *dictionary = Ustrdict_create("");
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(Edr_setStringDictionary(doc, dictionary), 0);
    auto id = [&](const char *s) {
      int32_t v = 0;
      EXPECT_EQ(Edr_Dict_addCharString(doc, s, &v), 0);
      return v;
    };
    // Adds a group as the last child of parent, its type given by name and its id only when gid is
    // passed. The handle returned is claimed, which is why the test releases all of them at its
    // end.
    auto group = [&](Edr_Obj parent, const char *type, const char *gid = nullptr) {
      Edr_Obj g = nullptr;
      EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, id(type), &g), 0);
      if (gid != nullptr) {
        EXPECT_EQ(Edr_Obj_setGroupId(doc, g, id(gid)), 0);
      }
      return g;
    };
    // The second body, loose, is made without a group id. It stands for a shape that cannot be
    // matched to a source shape and is used below to show that editing is refused there.
    Edr_Obj slide = group(root, "section"), body = group(slide, "body", "4"), title = group(slide, "title", "5"),
            loose = group(slide, "body");
    // The part number in the dump below is not passed in; it is taken from the part name, 1 for
    // slide1.xml. The slide's data is attached before that of its shape, which is accepted only
    // for a group lying in a slide.
    ASSERT_EQ(Ppml_Edit_attachSldPrivData(doc, slide, "256", "rId2", "/ppt/slides/slide1.xml"), 0);
    ASSERT_EQ(Ppml_Edit_attachSpPrivData(doc, body, "4"), 0);
    Edr_Obj para = group(body, "TxLevel-2"), run1 = group(para, "");
    Edr_Obj titlePara = group(title, "TxLevel-1"), loosePara = group(loose, "TxLevel-1");
    // The paragraph gets its number when the data is attached, paraId 1 for the first one. The
    // refParaId of 0 fits a paragraph that was not copied from another.
    ASSERT_EQ(Ppml_Edit_attachParaPrivData(doc, para), 0);
    ASSERT_EQ(Ppml_Edit_installCallbacks(doc), 0);
    char *dump = Edr_Obj_getPrivDataDump(doc, slide);
    EXPECT_STREQ(dump, "sldId = 256, sldRId = rId2, sldPartNum = 1");
    Pal_Mem_free(dump);
    dump = Edr_Obj_getPrivDataDump(doc, para);
    EXPECT_STREQ(dump, "paraId = 1, refParaId = 0");
    Pal_Mem_free(dump);
    // A shape outside a slide gets no shape data.
    EXPECT_EQ(Ppml_Edit_attachSpPrivData(doc, slide, "1"), Ppml_Err_Misplaced);

    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    // Lengths are in 1/65536 inch: 0x8000 is half an inch, the margin the paragraph has at its
    // present level.
    Edr_Style_setPropertyLength(&p, Edr_StyleP_MarginLeft, 0x8000);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, para, rule), 0);
    // The property pPr keeps the paragraph's source XML for the save. An indent change must empty
    // it, or the save would write the old level back.
    U16 pPr("pPr"), kept("<a:pPr lvl=\"1\"/>");
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, para, pPr, kept), 0);

    int level = -1, maxLevel = -1;
    // The hooks are given the run, not the paragraph, and find the paragraph above it themselves.
    // Levels count from 0, so "TxLevel-2" is level 1, and a maximum of 8 means nine levels.
    ASSERT_EQ(Edr_Document_Edit_getIndentLevel(doc, run1, &level, &maxLevel), 0);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(maxLevel, 8);
    ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, run1, 0), 0);
    // The level lives in the group's type name, one higher than the level number: level 0 is
    // "TxLevel-1". The margin has to change along with it, which the next check covers.
    EXPECT_EQ(GroupType(doc, para), "TxLevel-1");
    Edr_Style_Property m = RuleProperty(doc, para, Edr_StyleP_MarginLeft);
    EXPECT_EQ(m.value.i, 0x1000); // 0.0625 inch
    uint16_t *now = nullptr;
    EXPECT_EQ(Ppml_getW3CProperty(doc, para, "pPr", &now), 0);
    EXPECT_EQ(now, nullptr); // emptied: the save regenerates it
    ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, run1, 1), 0);
    m = RuleProperty(doc, para, Edr_StyleP_MarginLeft);
    // Going back to level 1 restores the half inch, so moving a paragraph out and in again leaves
    // its margin as it was.
    EXPECT_EQ(m.value.i, 0x8000);
    // This hook refuses a level above the maximum of 8 with an error. The direct reader's hook,
    // tested below, limits the level instead.
    EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, run1, 9), Error_BadArgument);

    // Titles allow text edits, not indents; a shape without id allows none.
    EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, titlePara, 1), Ppml_Err_NotAvailable);
    EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, titlePara, &level, &maxLevel), Ppml_Err_NotAvailable);
    // Starts at -1 so that an answer of 0 or 1 can only have come from the hook. The result code
    // is 0 in both cases; whether editing is allowed is told through editable alone.
    int editable = -1;
    EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, titlePara, &editable, nullptr), 0);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, loosePara, &editable, nullptr), 0);
    EXPECT_EQ(editable, 0);
    int unit = 0;
    EXPECT_EQ(Edr_Document_Edit_getSelectionDefaultUnit(doc, &unit), 0);
    EXPECT_EQ(unit, 1);

    // Deleting the only run takes the paragraph and keeps the shape.
    ASSERT_EQ(Edr_Document_Edit_deleteObject(doc, run1), 0);
    // The body must have no children left: the paragraph went with its last run instead of staying
    // behind empty.
    std::vector<Edr_Obj> left = Children(doc, body);
    EXPECT_TRUE(left.empty());
    Release(doc, left);
    EXPECT_EQ(Edr_Obj_handleValid(doc, body), 0);

    // The handles of the deleted paragraph and run are released too: deleting an object takes it
    // out of the tree but does not give up handles claimed earlier.
    for (Edr_Obj o : {slide, body, title, loose, para, run1, titlePara, loosePara}) Edr_Obj_releaseHandle(doc, o);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
}

// The direct reader's hooks on a read deck.
TEST_F(PptxSaveTest, DirectIndentAndDelete) {
  writeThree();
  translate([&](Edr *doc, Edr_Obj root) {
    ASSERT_TRUE(Edr_isEditable(doc));
    std::vector<Edr_Obj> slides = Children(doc, root);
    ASSERT_EQ(slides.size(), 3u);
    // The second paragraph of the first slide's text body.
    Edr_Obj para = nullptr;
    // Searches depth first through a std::function, since a lambda cannot call itself by name
    // otherwise. The match is claimed separately because Release gives up the handles of the whole
    // child list.
    std::function<void(Edr_Obj)> find = [&](Edr_Obj g) {
      std::vector<Edr_Obj> kids = Children(doc, g);
      for (Edr_Obj k : kids) {
        if (para == nullptr && GroupType(doc, k) == "TxLevel-2") Edr_Obj_claimHandle(doc, k, &para);
        if (para == nullptr && Edr_getObjectType(k) == Edr_ObjectType_Group) find(k);
      }
      Release(doc, kids);
    };
    find(slides[0]);
    ASSERT_NE(para, nullptr);
    std::vector<Edr_Obj> runs = Children(doc, para);
    ASSERT_FALSE(runs.empty());
    int level = -1, maxLevel = -1;
    ASSERT_EQ(Edr_Document_Edit_getIndentLevel(doc, runs[0], &level, &maxLevel), 0);
    EXPECT_EQ(level, 1);
    ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, runs[0], 12), 0); // clamped
    // 12 is limited to the highest level, 8, whose type name is "TxLevel-9". Unlike the DOM
    // reader's hook, this one reports success.
    EXPECT_EQ(GroupType(doc, para), "TxLevel-9");
    int editable = 0;
    EXPECT_EQ(Edr_Document_Edit_isObjEditable(doc, runs[0], &editable, nullptr), 0);
    // Deleting the paragraph itself changes nothing; a run goes.
    ASSERT_EQ(Edr_Document_Edit_deleteObject(doc, para), 0);
    // runs was read before the paragraph delete, so the count after deleting one run shows both
    // facts at once: the paragraph delete removed nothing and the run delete removed exactly one.
    size_t count = runs.size();
    ASSERT_EQ(Edr_Document_Edit_deleteObject(doc, runs[0]), 0);
    std::vector<Edr_Obj> now = Children(doc, para);
    EXPECT_EQ(now.size(), count - 1);
    Release(doc, now);
    // A slide has no paragraph above it, so there is no level to report and the hook answers with
    // an error code.
    EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, slides[0], &level, &maxLevel), Ppml_Err_NotAvailable);
    // A new slide after the first copies its layout names and gets id 4.
    ASSERT_EQ(Edr_Document_Edit_addSection(doc, 0), 0);
    std::vector<Edr_Obj> after = Children(doc, root);
    ASSERT_EQ(after.size(), 4u);
    int32_t gid = 0;
    // The group id is a dictionary number whose string is the slide id. The new slide stands at
    // index 1, and its \"259\" follows 258, the highest id in the deck.
    ASSERT_EQ(Edr_Obj_getGroupId(doc, after[1], &gid), 0);
    EXPECT_EQ(DictText(doc, gid), "259");
    Release(doc, after);
    Release(doc, runs);
    Edr_Obj_releaseHandle(doc, para);
    Release(doc, slides);
  });
}

/* ---- the slide writer ---- */

// A property's value as text (nested rules, line heights and colour
// transforms spelled out).
std::string RuleText(Edr_StyleRule *rule);

std::string PropertyValueText(const Edr_Style_Property *p) {
  // The text begins with the names of the property and of its value kind, so the same number held
  // in two different kinds does not compare equal.
  std::string out = std::string(Edr_Style_typeString(p->type)) + "=" + Edr_Style_valueString(p->valueCode);
  switch (p->valueCode) {
  case Edr_StyleV__String:
    return out + ":" + PropertyText(p);
  case Edr_StyleV__Rule:
    // A nested rule is spelled out through RuleText, which calls back here. Comparing the pointer
    // would be useless, as the rule lies at another address in each document.
    return out + "{" + RuleText((Edr_StyleRule *)p->value.p) + "}";
  case Edr_StyleV__LineHeight: {
    const Edr_Style_LineHeight *lh = (const Edr_Style_LineHeight *)p->value.p;
    return out + ":" + (lh ? std::to_string(lh->kind) + "/" + std::to_string(lh->value) + "/" + std::to_string(lh->leading) : "-");
  }
  case Edr_StyleV__ColorIndex: {
    out += ":" + std::to_string(p->value.u);
    // The transforms form a linked list and are written in list order, because applying the same
    // ones in another order can give another colour.
    for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)p->extra.p; t; t = t->next)
      out += "," + std::to_string(t->kind) + "/" + std::to_string(t->amount);
    return out;
  }
  case Edr_StyleV__Gradient: {
    // Kind, geometry, the two stored words and every stop.
    const Edr_Style_Gradient *g = (const Edr_Style_Gradient *)p->value.p;
    if (g == nullptr) return out + ":-";
    out += ":" + std::to_string(g->shape) + "/" + std::to_string(g->reserved[0]) + "/" + std::to_string(g->reserved[1]);
    for (int32_t v : g->geometry) out += "," + std::to_string(v);
    for (int32_t i = 0; i < g->count; i++) {
      const Edr_Style_GradientStop &st = g->stops[i];
      out += " @" + std::to_string(st.position) + ":";
      // A stop of kind 0 holds a plain colour, written as eight hex digits for red, green, blue
      // and alpha. Any other kind holds a colour index with an alpha and its own list of
      // transforms.
      if (st.kind == 0) {
        char c[16];
        snprintf(c, sizeof c, "%02X%02X%02X%02X", st.color.r, st.color.g, st.color.b, st.color.a);
        out += c;
      } else {
        out += "s" + std::to_string(st.index.index) + "/" + std::to_string(st.index.alpha);
        for (const Edr_Style_ColorTransform *t = st.index.transforms; t; t = t->next)
          out += "," + std::to_string(t->kind) + "/" + std::to_string(t->amount);
      }
    }
    return out;
  }
  default:
    // Kinds below 28 are written with both integer fields. Those from 28 on without a case above
    // give just their name, so a difference in their values does not show in these comparisons.
    if (p->valueCode < 28) out += ":" + std::to_string(p->value.i) + "/" + std::to_string(p->extra.i);
    return out;
  }
}

// Every property of a rule, sorted, each once.
std::string RuleText(Edr_StyleRule *rule) {
  // Sorting makes the text independent of the order in which a rule keeps its properties, and
  // identical entries are merged. Two different values for one property both stay, so such a
  // difference is still seen. A null rule gives an empty string.
  std::vector<std::string> all;
  if (rule != nullptr)
    Edr_StyleRule_foreachProperty(
        rule,
        [](Edr_Style_Property *p, int, void *data, int *) {
          ((std::vector<std::string> *)data)->push_back(PropertyValueText(p));
          return 0;
        },
        &all);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::string out;
  for (const std::string &s : all) out += s + ";";
  return out;
}

std::string InlineText(Edr *doc, Edr_Obj o) {
  Edr_StyleRule *rule = nullptr;
  Edr_Obj_getGroupInlineStyleRule(doc, o, &rule);
  std::string s = RuleText(rule);
  // The rule handed out belongs to the caller and is destroyed once it has been turned into text.
  Edr_StyleRule_destroy(rule);
  return s;
}

// The paragraphs and runs of every slide with their properties.
std::map<std::string, std::vector<std::string>> TextProperties(Edr *doc, Edr_Obj root) {
  std::map<std::string, std::vector<std::string>> out;
  // Groups are descended until one has a type starting with "TxLevel-"; that is a paragraph and
  // gives a "P" line, followed by an "R" line for each of its run groups. The walk does not go
  // below a paragraph, so shapes nested at any depth give one flat list in document order.
  std::function<void(Edr_Obj, std::vector<std::string> &)> walk = [&](Edr_Obj g, std::vector<std::string> &lines) {
    std::vector<Edr_Obj> kids = Children(doc, g);
    for (Edr_Obj k : kids) {
      if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
      std::string type = GroupType(doc, k);
      if (type.rfind("TxLevel-", 0) != 0) {
        walk(k, lines);
        continue;
      }
      lines.push_back("P " + type + " " + InlineText(doc, k));
      std::vector<Edr_Obj> runs = Children(doc, k);
      for (Edr_Obj r : runs) {
        std::string text;
        if (Edr_getObjectType(r) == Edr_ObjectType_Group) {
          std::vector<Edr_Obj> one = {r};
          (void)one;
          Edr_Obj t = nullptr;
          // A run's text is its first child. A run without children still gets a line, with empty
          // brackets, so its properties are compared too.
          if (Edr_Obj_getFirstChild(doc, r, &t) == 0 && t != nullptr) {
            uint16_t *chars = nullptr;
            if (Edr_Obj_getText(doc, t, &chars) == 0 && chars != nullptr) text = Utf8Of(chars);
            Pal_Mem_free(chars);
            Edr_Obj_releaseHandle(doc, t);
          }
          lines.push_back("  R [" + text + "] " + InlineText(doc, r));
        }
      }
      Release(doc, runs);
    }
    Release(doc, kids);
  };
  std::vector<Edr_Obj> slides = Children(doc, root);
  // Looking up the part name creates the entry, so a slide without text appears with an empty list
  // and a slide lost by the save changes the map.
  for (Edr_Obj s : slides) walk(s, out[Utf8Of(Edr_Drawing_getPartName(s))]);
  Release(doc, slides);
  return out;
}

// The first group below root (depth first) whose name is name, claimed.
Edr_Obj FindShape(Edr *doc, Edr_Obj root, const std::string &name) {
  Edr_Obj found = nullptr;
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    std::vector<Edr_Obj> kids = Children(doc, g);
    for (Edr_Obj k : kids) {
      // Once found, the loop skips the remaining children instead of returning, so that the child
      // handles of each open level are still released on the way out.
      if (found != nullptr || Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
      Edr_Style_Property p = RuleProperty(doc, k, Edr_StyleP_Drawing_wzName);
      // A type below 0 means the group has no name property. The claim outlives the Release of the
      // child list, and the caller has to release it; if nothing matches, the result is null.
      if (p.type >= 0 && PropertyText(&p) == name) Edr_Obj_claimHandle(doc, k, &found);
      Edr_Style_destroyProperty(&p);
      if (found == nullptr) walk(k);
    }
    Release(doc, kids);
  };
  walk(root);
  return found;
}

// Replaces one property of a group's inline (attr false) or attribute rule.
void SetProperty(Edr *doc, Edr_Obj o, const Edr_Style_Property &p, bool attr = false) {
  // The getter hands out a rule the caller owns and the setter takes it over again, so it is not
  // destroyed here. An object without a rule gets a new one. Changing the rule obtained has no
  // effect on the object until it is set.
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(attr ? Edr_Obj_getGroupAttrStyleRule(doc, o, &rule) : Edr_Obj_getGroupInlineStyleRule(doc, o, &rule), 0);
  if (rule == nullptr) {
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
  }
  int added = 0;
  // Replaces a property of the same type rather than adding a second one, so setting a position
  // twice leaves one position.
  ASSERT_EQ(Edr_StyleRule_addPropertyUnique(rule, &p, &added), 0);
  ASSERT_EQ(attr ? Edr_Obj_setGroupAttrStyleRule(doc, o, rule) : Edr_Obj_setGroupInlineStyleRule(doc, o, rule), 0);
}

// Every source shape element (other than groups and the tree) of more than
// 127 bytes appears byte for byte in the same slide of the output: "ok", or
// what is missing.
std::string ReusedSpans(const std::string &source, const std::string &out) {
  // The script's complaints come back through the merged stderr. Success is "ok" with a newline,
  // which the callers must include when they compare.
  return RunCommand("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/presentationml/tests/pptx_spans.py' '" + source +
                    "' '" + out + "' 2>&1");
}

// Four paragraphs cover different paths of the writer: full paragraph properties with a break and
// a slide-number field; an automatic number at lvl 2; no bullet with a date field and a scheme
// colour; and an empty paragraph with only end properties. Tests search a saved slide for this
// exact string, so it must stay one unbroken shape.
const std::string RichText =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Rich\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm rot=\"600000\" "
    "flipH=\"1\"><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"3657600\" cy=\"1828800\"/></a:xfrm><a:prstGeom "
    "prst=\"roundRect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/>"
    "</a:schemeClr></a:solidFill><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"112233\"><a:alpha val=\"50000\"/>"
    "</a:srgbClr></a:solidFill><a:prstDash val=\"dash\"/></a:ln></p:spPr><p:txBody><a:bodyPr wrap=\"none\" "
    "lIns=\"45720\"/><a:lstStyle/><a:p><a:pPr marL=\"342900\" marR=\"12700\" indent=\"-342900\" algn=\"ctr\" "
    "defTabSz=\"457200\" rtl=\"0\" fontAlgn=\"t\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts "
    "val=\"600\"/></a:spcBef><a:spcAft><a:spcPct val=\"50000\"/></a:spcAft><a:buClr><a:schemeClr val=\"accent1\">"
    "<a:lumMod val=\"50000\"/></a:schemeClr></a:buClr><a:buSzPct val=\"80000\"/><a:buFont typeface=\"Arial\"/>"
    "<a:buChar char=\"&#8226;\"/><a:defRPr sz=\"2000\" b=\"1\"/></a:pPr><a:r><a:rPr lang=\"en-GB\" sz=\"1800\" "
    "b=\"1\" i=\"1\" u=\"sng\" strike=\"sngStrike\" cap=\"all\" baseline=\"30000\"><a:solidFill><a:srgbClr "
    "val=\"FF0000\"><a:alpha val=\"50197\"/></a:srgbClr></a:solidFill><a:latin typeface=\"Georgia\"/><a:ea "
    "typeface=\"MS Mincho\"/><a:cs typeface=\"Arial\"/><a:sym typeface=\"Wingdings\"/></a:rPr><a:t>Tom &amp; "
    "Jerry's &lt;b&gt;</a:t></a:r><a:br><a:rPr lang=\"en-GB\"/></a:br><a:fld id=\"{1}\" type=\"slidenum\"><a:rPr "
    "lang=\"en-US\"/><a:t>7</a:t></a:fld><a:endParaRPr lang=\"fr-FR\" sz=\"1200\"/></a:p><a:p><a:pPr "
    "lvl=\"2\"><a:buAutoNum type=\"arabicPeriod\"/></a:pPr><a:r><a:rPr cap=\"small\" baseline=\"-25000\" "
    "strike=\"noStrike\"/><a:t>second</a:t></a:r></a:p><a:p><a:pPr><a:buNone/></a:pPr><a:fld id=\"{2}\" "
    "type=\"datetime1\"><a:rPr lang=\"en-US\"/><a:t>1/1/2020</a:t></a:fld><a:r><a:rPr><a:solidFill><a:schemeClr "
    "val=\"tx1\"><a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/></a:schemeClr></a:solidFill></a:rPr><a:t>x</a:t>"
    "</a:r></a:p><a:p><a:pPr/><a:endParaRPr/></a:p></p:txBody></p:sp>";

// Two shapes in a group, a connector and a plain shape after it.
const std::string Grouped =
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"3000000\"/><a:ext cx=\"2000000\" cy=\"1000000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt "
    "cx=\"2000000\" cy=\"1000000\"/></a:xfrm></p:grpSpPr>" +
    Shape("D", "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom>") + Shape("E") +
    "</p:grpSp><p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"11\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>"
    "<a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"300\" cy=\"400\"/></a:xfrm><a:prstGeom prst=\"line\"><a:avLst/>"
    "</a:prstGeom></p:spPr></p:cxnSp>" +
    Shape("Plain", "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>",
          "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>plain text</a:t></a:r></a:p>"
          "</p:txBody>");

// Adds decks with rich text and pictures, and a reader that also returns text properties. Its
// tests save twice over: as edited, where untouched shapes keep their bytes, and with the rewrite
// switch on, where shapes are written from the model.
class PptxSlideWriterTest : public PptxSaveTest {
protected:
  void TearDown() override {
    // The switch is kept with ctx and stays on until it is turned off, so it is cleared here while
    // ctx can still be used, even for tests that never set it.
    EXPECT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 0), 0);
    PptxSaveTest::TearDown();
  }

  void writeRich() {
    // The second slide is there to be left alone: edits to the first must not change it.
    writeDeck({SlidePart(RichText + Grouped), SlidePart(TextShape("two"))});
    RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  }

  // dir/source.pptx: one slide with a picture "Pic" of a 4 x 4 PNG of six
  // colours in a pattern (/ppt/media/image7.png, relationship rIdP);
  // returns the PNG's bytes.
  std::string writePictureDeck() {
    // The PNG written by Python's zlib.
    RunCommand("/usr/bin/python3 -c \"import zlib,struct,sys\n"
               "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
               "k=[b'\\\\xff\\\\x00\\\\x00',b'\\\\x00\\\\xff\\\\x00',b'\\\\x00\\\\x00\\\\xff',b'\\\\xff\\\\xff\\\\x00',b'\\\\x00\\\\x00\\\\x00',b'\\\\xff\\\\xff\\\\xff']\n"
               "raw=b''.join(b'\\\\x00'+b''.join(k[(x+2*y)%6] for x in range(4)) for y in range(4))\n"
               "open(sys.argv[1],'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'+c(b'IHDR',struct.pack('>IIBBBBB',4,4,8,2,0,0,0))"
               "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\" '" + dir + "/red.png'");
    // The pixel at (x, y) has colour (x + 2 * y) % 6 from the script's list: row 0 is red, green,
    // blue, yellow and row 1 starts with blue. Neighbours differ, so a picture decoded mirrored or
    // with rows shifted would not match.
    std::string png = Slurp(dir + "/red.png");
    std::string pic = "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Pic\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                      "<p:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch/></p:blipFill><p:spPr><a:prstGeom "
                      "prst=\"rect\"/></p:spPr></p:pic>";
    // The highest picture number is 7, so a new media part must become image8. imageless.png
    // starts like a numbered picture but has no number, and no relationship leads to it; it must
    // neither upset the numbering nor be dropped.
    writeDeck({SlidePart(pic)}, ThemePart(), "", "", "", "2147483648",
              {{"/ppt/media/image7.png", png}, {"/ppt/media/imageless.png", png}},
              {{"/ppt/slides/slide1.xml", {"rIdP|image|../media/image7.png"}}});
    RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
    return png;
  }

  // Sections and text properties of a deck in dir.
  std::pair<std::map<std::string, std::vector<std::string>>, std::map<std::string, std::vector<std::string>>>
  readAll(const std::string &name) {
    // The first map holds what Sections reports for the slides, the second the paragraph and run
    // properties. Both are keyed by part name, so whole decks can be compared with one test each.
    std::pair<std::map<std::string, std::vector<std::string>>, std::map<std::string, std::vector<std::string>>> out;
    EXPECT_EQ(translate(
                  [&](Edr *doc, Edr_Obj root) {
                    out.first = Sections(doc, root, nullptr);
                    out.second = TextProperties(doc, root);
                  },
                  dir + "/" + name),
              0);
    return out;
  }
};

// Saved without edits, every shape keeps its source bytes; written again
// from the model (as an edit would), every property the reader reads comes
// back: margins, spacing, bullets, fields, run properties, fills, boxes.
TEST_F(PptxSlideWriterTest, UneditedShapesKeepTheirBytesAndRewrittenOnesReadBackTheSame) {
  writeRich();
  auto before = readAll("source.pptx");
  ASSERT_EQ(save("kept.pptx"), 0);
  EXPECT_EQ(Check(dir + "/kept.pptx"), "ok");
  // Byte equality is checked twice: the script looks at the larger source shapes on all slides,
  // the next line at the whole of RichText.
  EXPECT_EQ(ReusedSpans(dir + "/source.pptx", dir + "/kept.pptx"), "ok\n");
  EXPECT_NE(Member(dir + "/kept.pptx", "ppt/slides/slide1.xml").find(RichText), std::string::npos);
  // With the switch on, unedited shapes are written from the model too. Comparing what the reader
  // finds before and after then tests the writer on all shapes without having to edit them.
  ASSERT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 1), 0);
  ASSERT_EQ(save("rewritten.pptx"), 0);
  EXPECT_EQ(Check(dir + "/rewritten.pptx"), "ok");
  auto after = readAll("rewritten.pptx");
  EXPECT_EQ(after.first, before.first);
  EXPECT_EQ(after.second, before.second);
  std::string slide = Member(dir + "/rewritten.pptx", "ppt/slides/slide1.xml");
  EXPECT_EQ(slide.find(RichText), std::string::npos); // it was written anew
  // The pieces show what is allowed to differ from the source: field ids are replaced by one of
  // the writer's own, and &#8226; comes out as the bullet character itself in UTF-8.
  for (const char *piece : {"<a:fld id=\"{5D1A0C6E-0000-4000-8000-000000000001}\" type=\"slidenum\">",
                            "type=\"datetime1\"", "<a:t>Tom &amp; Jerry's &lt;b&gt;</a:t>", "<a:buChar char=\"\xE2\x80\xA2\"/>",
                            "<a:schemeClr val=\"accent1\"><a:lumMod val=\"50000\"/></a:schemeClr>"})
    EXPECT_NE(slide.find(piece), std::string::npos) << piece << "\n" << slide;
}

// Runs filled with a gradient keep it when their text is written anew:
// linear at an angle, a wide circle, a square path, the flip and
// rotate-with-shape flags, stops of scheme colours with transforms and of
// colours with alpha.
TEST_F(PptxSlideWriterTest, GradientFilledRunsReadBackTheSame) {
  auto run = [](const std::string &text, const std::string &fill) {
    return "<a:r><a:rPr lang=\"en-US\" sz=\"2400\" b=\"1\">" + fill + "</a:rPr><a:t>" + text + "</a:t></a:r>";
  };
  const std::string stops =
      "<a:gsLst><a:gs pos=\"10000\"><a:schemeClr val=\"accent2\"><a:tint val=\"10000\"/><a:satMod val=\"155000\"/>"
      "</a:schemeClr></a:gs><a:gs pos=\"60000\"><a:srgbClr val=\"3366CC\"><a:alpha val=\"40000\"/></a:srgbClr></a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"accent1\"/></a:gs></a:gsLst>";
  // Five runs in two paragraphs share the same stops, so only the gradient's geometry and flags
  // differ between them. "Default" has neither a lin nor a path element and covers the reader's
  // default direction.
  const std::string body =
      "<p:txBody><a:bodyPr/><a:lstStyle/><a:p>" +
      run("Linear", "<a:gradFill>" + stops + "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>") +
      run("Tilted", "<a:gradFill flip=\"x\" rotWithShape=\"0\">" + stops + "<a:lin ang=\"13500000\"/></a:gradFill>") +
      run("Default", "<a:gradFill>" + stops + "</a:gradFill>") + "</a:p><a:p>" +
      run("Circle", "<a:gradFill>" + stops +
                        "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"150000\" b=\"180000\"/>"
                        "</a:path></a:gradFill>") +
      run("Square", "<a:gradFill>" + stops +
                        "<a:path path=\"rect\"><a:fillToRect l=\"30000\" t=\"60000\" r=\"0\" b=\"6000\"/></a:path>"
                        "</a:gradFill>") +
      "</a:p></p:txBody>";
  const std::string shape = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Grad\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                            "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3657600\" cy=\"1828800\"/></a:xfrm>"
                            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>" +
                            body + "</p:sp>";
  writeDeck({SlidePart(shape)});
  RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  auto before = readAll("source.pptx");
  int gradients = 0;
  for (const auto &slide : before.second)
    for (const std::string &line : slide.second) gradients += line.find("KeldaGradient=") != std::string::npos;
  // Two readings that both missed the gradients would compare equal. The count shows that the
  // source's five fills were seen at all.
  ASSERT_GE(gradients, 5); // every run read its fill
  ASSERT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 1), 0);
  ASSERT_EQ(save("rewritten.pptx"), 0);
  EXPECT_EQ(Check(dir + "/rewritten.pptx"), "ok");
  std::string slide = Member(dir + "/rewritten.pptx", "ppt/slides/slide1.xml");
  EXPECT_EQ(slide.find(body), std::string::npos); // the text was written anew
  auto after = readAll("rewritten.pptx");
  EXPECT_EQ(after.second, before.second) << slide;
}

TEST_F(PptxSlideWriterTest, CorpusDecksRewrittenReadBackTheSame) {
  std::string corpus = KELDA_CORPUS_DIR "/pptx";
  std::vector<std::string> decks;
  if (!CorpusDecks(corpus, &decks)) GTEST_SKIP() << "no corpus";
  int saved = 0;
  for (const std::string &deck : decks) {
    RunCommand("cp '" + corpus + "/" + deck + "' '" + dir + "/source.pptx'");
    // A refused deck has to be passed over here, since readAll treats a failed read as a test
    // failure.
    if (translate(nullptr, dir + "/source.pptx") != 0) continue; // a deck the reader refuses
    auto before = readAll("source.pptx");
    // The previous deck left the switch on, so it is turned off again before the save that must
    // keep the source bytes.
    ASSERT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 0), 0);
    ASSERT_EQ(save("kept.pptx"), 0) << deck;
    EXPECT_EQ(ReusedSpans(dir + "/source.pptx", dir + "/kept.pptx"), "ok\n") << deck;
    // The second save starts from source.pptx again, not from kept.pptx, so its result is compared
    // with the deck as first read.
    ASSERT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 1), 0);
    ASSERT_EQ(save("out.pptx"), 0) << deck;
    EXPECT_EQ(Check(dir + "/out.pptx"), "ok") << deck;
    auto after = readAll("out.pptx");
    EXPECT_EQ(after.first, before.first) << deck;
    EXPECT_EQ(after.second, before.second) << deck;
    saved++;
  }
  EXPECT_GT(saved, 0);
}

// The shape-tree group of the slide at index (claimed).
Edr_Obj TreeOf(Edr *doc, Edr_Obj root, int index) {
  Edr_Obj found = nullptr;
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    std::vector<Edr_Obj> kids = Children(doc, g);
    for (Edr_Obj k : kids) {
      if (found != nullptr || Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
      uint16_t *tag = nullptr;
      // The reader marks groups with the name of the element they came from, here "spTree". The
      // string is the caller's to free, whether it matched or not.
      if (Edr_Obj_getW3CPropertyString(doc, k, (const uint16_t *)u"SaveShapeTag", &tag) == 0 && tag != nullptr &&
          Utf8Of(tag) == "spTree")
        Edr_Obj_claimHandle(doc, k, &found);
      Pal_Mem_free(tag);
      if (found == nullptr) walk(k);
    }
    Release(doc, kids);
  };
  std::vector<Edr_Obj> slides = Children(doc, root);
  // at() throws for an index beyond the last slide. The tree found is claimed on its own, so the
  // slide handles can be released before returning.
  walk(slides.at(index));
  Release(doc, slides);
  return found;
}

// The first text object below group whose text begins with start (claimed).
Edr_Obj TextStarting(Edr *doc, Edr_Obj group, const std::string &start) {
  Edr_Obj found = nullptr;
  std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
    std::vector<Edr_Obj> kids = Children(doc, g);
    for (Edr_Obj k : kids) {
      if (found != nullptr) continue;
      if (Edr_getObjectType(k) == Edr_ObjectType_Text) {
        uint16_t *chars = nullptr;
        // rfind with position 0 makes this a prefix test, so "Tom" finds the run "Tom & Jerry's
        // <b>". The first match in document order wins, and the result is null when there is none.
        if (Edr_Obj_getText(doc, k, &chars) == 0 && chars != nullptr && Utf8Of(chars).rfind(start, 0) == 0)
          Edr_Obj_claimHandle(doc, k, &found);
        Pal_Mem_free(chars);
      } else if (Edr_getObjectType(k) == Edr_ObjectType_Group) {
        walk(k);
      }
    }
    Release(doc, kids);
  };
  walk(group);
  return found;
}

// x and y are in 1/65536 inch: 0x20000 is two inches. The same form serves for sizes, with x as
// width and y as height.
Edr_Style_Property Position(int32_t type, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, type, Edr_StyleV__PositionedOrigins, x, y);
  return p;
}

Edr_Style_Property Number(int32_t type, int32_t v) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, v);
  return p;
}

// A new group under parent (last child) with an anchor, a name and, when
// text is given, a text body of one paragraph. Claimed.
Edr_Obj NewShape(Edr *doc, Edr_Obj parent, const std::string &name, const std::string &text, int32_t pib = 0) {
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
  // Anchors belong in the attribute rule, hence the last argument, while name and picture go into
  // the inline rule. The box starts at 2 by 1 inches and measures 3 by 0.5 inches.
  SetProperty(doc, g, Position(Edr_StyleP_Drawing_ClientAnchorPos, 0x20000, 0x10000), true);
  SetProperty(doc, g, Position(Edr_StyleP_Drawing_ClientAnchorSize, 0x30000, 0x8000), true);
  // Each char is widened to one UTF-16 unit, which is right for ASCII names only. The text below
  // is converted in the same way.
  std::u16string wname(name.begin(), name.end());
  Edr_Style_Property n;
  Edr_Style_clearProperty(&n);
  Edr_Style_setPropertyString(&n, Edr_StyleP_Drawing_wzName, ustrdup((const uint16_t *)wname.c_str()), (int32_t)wname.size());
  SetProperty(doc, g, n);
  // The property holds a duplicate of the name, so it is destroyed only after SetProperty is done
  // with it.
  Edr_Style_destroyProperty(&n);
  // Picture numbers count from 1, so 0 stands for a shape without a picture; the first blip of a
  // document is 1.
  if (pib > 0) SetProperty(doc, g, Number(Edr_StyleP_Drawing_pib, pib));
  if (!text.empty()) {
    // Builds the nesting the reader produces: a "TxBody" group, in it a "TxLevel-1" paragraph, in
    // that a run group holding the text object. The save recognises body and paragraph by these
    // type names.
    Edr_Obj body = nullptr, para = nullptr, run = nullptr, t = nullptr;
    int32_t bodyType = 0, levelType = 0;
    EXPECT_EQ(Edr_Dict_addCharString(doc, "TxBody", &bodyType), 0);
    EXPECT_EQ(Edr_Dict_addCharString(doc, "TxLevel-1", &levelType), 0);
    EXPECT_EQ(Edr_Primitive_group(doc, g, Edr_InsertPosition_LastChild, 0, &body), 0);
    EXPECT_EQ(Edr_Obj_setGroupType(doc, body, bodyType), 0);
    EXPECT_EQ(Edr_Primitive_group(doc, body, Edr_InsertPosition_LastChild, 0, &para), 0);
    EXPECT_EQ(Edr_Obj_setGroupType(doc, para, levelType), 0);
    EXPECT_EQ(Edr_Primitive_group(doc, para, Edr_InsertPosition_LastChild, 0, &run), 0);
    std::u16string w(text.begin(), text.end());
    EXPECT_EQ(Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, &t, (const uint16_t *)w.c_str(), (int)w.size()), 0);
    // Only the inner handles are released here; the shape's own handle goes to the caller.
    for (Edr_Obj o : {body, para, run, t}) Edr_Obj_releaseHandle(doc, o);
  }
  return g;
}

// Edits through the model: a run's text, a paragraph outdented, a shape
// moved and resized, one deleted, one restacked, a fill at 50 %, a new
// rectangle with text. Edited shapes change; the others keep their bytes.
TEST_F(PptxSlideWriterTest, EditedShapesSaveAndReadBack) {
  writeRich();
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   Edr_Obj rich = FindShape(doc, root, "Rich"), plain = FindShape(doc, root, "Plain");
                   Edr_Obj e = FindShape(doc, root, "E"), g = FindShape(doc, root, "G");
                   ASSERT_TRUE(rich && plain && e && g);
                   Edr_Obj t = TextStarting(doc, rich, "Tom");
                   ASSERT_NE(t, nullptr);
                   const uint16_t edited[] = {'S', 'p', 'i', 'k', 'e', ' ', '&', ' ', '<', 'T', 'y', 'k', 'e', '>'};
                   // The new text has 14 characters, among them & and <, which have to be escaped
                   // when the run is written.
                   ASSERT_EQ(Edr_Obj_setText(doc, t, edited, 14), 0);
                   Edr_Obj second = TextStarting(doc, rich, "second");
                   // "second" is at lvl 2 in the source and goes straight to level 0. The hook is
                   // given the text object and finds the paragraph above it.
                   ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, second, 0), 0);
                   // The expected offsets follow from 914400 units to the inch: 0x18000 is 1.5
                   // inches, so x is 1371600, and 0x28000 is 2.5 inches, so y is 2286000.
                   SetProperty(doc, plain, Position(Edr_StyleP_Drawing_ClientAnchorPos, 0x18000, 0x28000), true);
                   SetProperty(doc, plain, Position(Edr_StyleP_Drawing_ClientAnchorSize, 0x40000, 0x20000), true);
                   // Opacity is a fraction of 0x10000, so 0x8000 is one half and is written as an
                   // alpha of 50000.
                   SetProperty(doc, plain, Number(Edr_StyleP_Drawing_fillOpacity, 0x8000));
                   // Destroying the object uses up its handle, which is why e is not in the list
                   // of handles released at the end.
                   ASSERT_EQ(Edr_Obj_destroy(doc, e), 0);
                   // The plain shape goes below the group.
                   ASSERT_EQ(Edr_writeLockDocument(doc), 0);
                   // The two internal calls expect the document's write lock to be held already.
                   // Shapes are drawn in document order, so a place before the group is one below
                   // it.
                   Edr_Obj_removeFromParent(doc, plain, plain);
                   int moved = Edr_insertObjectInternal(doc, g, Edr_InsertPosition_Before, plain, plain, 0, nullptr);
                   Edr_writeUnlockDocument(doc);
                   // Checked only after the lock is released, because a failing ASSERT leaves the
                   // lambda at once and would leave the document locked.
                   ASSERT_EQ(moved, 0);
                   Edr_Obj tree = TreeOf(doc, root, 0);
                   Edr_Obj made = NewShape(doc, tree, "New", "added");
                   for (Edr_Obj o : {rich, plain, g, t, second, tree, made}) Edr_Obj_releaseHandle(doc, o);
                 }),
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  std::string slide = Member(out, "ppt/slides/slide1.xml"), source = Member(dir + "/source.pptx", "ppt/slides/slide1.xml");
  // The new shape is written from the writer's template: it is called "Rectangle 5", not "New",
  // and gets id 12, the one after the connector's 11.
  for (const char *piece : {"<a:t>Spike &amp; &lt;Tyke&gt;</a:t>", "<a:alpha val=\"50000\"/>", "name=\"Rectangle 5\"",
                            "<p:cNvPr id=\"12\"", "<a:t>added</a:t>", "<a:off x=\"1371600\" y=\"2286000\"/>"})
    EXPECT_NE(slide.find(piece), std::string::npos) << piece << "\n" << slide;
  EXPECT_EQ(slide.find("name=\"E\""), std::string::npos);
  EXPECT_LT(slide.find("name=\"Plain\""), slide.find("name=\"G\""));
  // The untouched ellipse keeps its bytes; the deck's other slide too.
  size_t d = source.find("<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"D\"/>");
  // Cuts the source text of the ellipse from its start tag through its end tag, the 7 being the
  // length of "</p:sp>", and looks for the same bytes in the output. The ellipse shares its group
  // with the deleted shape, so the group was changed around it.
  EXPECT_NE(slide.find(source.substr(d, source.find("</p:sp>", d) + 7 - d)), std::string::npos);
  EXPECT_EQ(Body(Member(out, "ppt/slides/slide2.xml")), Body(Member(dir + "/source.pptx", "ppt/slides/slide2.xml")));
  std::vector<std::string> order;
  auto sections = read("out.pptx", &order);
  std::vector<std::string> lines = sections["/ppt/slides/slide1.xml"];
  std::string all;
  for (const std::string &l : lines) all += l + "\n";
  // The boxes are read back in the model's units: 98304 is 0x18000 and 163840 is 0x28000, the
  // values set above. In the first line the break and the slide-number field still follow the
  // edited run, so only the run's own text changed.
  for (const char *line : {"3|P|0|Spike & <Tyke>\\v7", "3|P|0|second", "2|undefined|Plain|c 98304 163840 262144 131072|00FF00FF|",
                           "2|rect|Rectangle 5|c 131072 65536 196608 32768|", "3|P|0|added"})
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  EXPECT_EQ(all.find("|E|"), std::string::npos) << all;
}

// A table of two rows: "a1" (bold) and "b1", then a cell without a text
// body and "b2" with a margin and a fill after its text.
std::string TableCell(const std::string &text, const std::string &rPr = "", const std::string &tcPr = "") {
  // rPr is pasted directly behind an attribute, so it must start with a space, as in " b=\"1\"".
  // tcPr is a whole element and goes after the text body, the order the cell's schema asks for.
  return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"" + rPr + "/><a:t>" + text +
         "</a:t></a:r></a:p></a:txBody>" + tcPr + "</a:tc>";
}
const std::string Table =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Tbl\"/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"3657600\" cy=\"740664\"/></p:xfrm>"
    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr "
    "firstRow=\"1\"/><a:tblGrid><a:gridCol w=\"1828800\"/><a:gridCol w=\"1828800\"/></a:tblGrid><a:tr h=\"370332\">" +
    TableCell("a1", " b=\"1\"") + TableCell("b1") + "</a:tr><a:tr h=\"370332\"><a:tc><a:tcPr/></a:tc>" +
    TableCell("b2", "", "<a:tcPr marL=\"45720\"><a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill></a:tcPr>") +
    "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";

// Text typed into table cells is saved: the cells edited get their text
// body rebuilt (a cell without one gets one before its properties), the
// others keep their bytes, and the deck reads back with the new text.
TEST_F(PptxSlideWriterTest, EditedTableCellsSaveAndReadBack) {
  writeDeck({SlidePart(Table + TextShape("after"))});
  RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  ASSERT_EQ(save("kept.pptx"), 0);
  // Without edits the whole frame must come out as it went in, including the cell that has no text
  // body.
  EXPECT_NE(Member(dir + "/kept.pptx", "ppt/slides/slide1.xml").find(Table), std::string::npos);
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   Edr_Obj frame = FindShape(doc, root, "Tbl");
                   ASSERT_NE(frame, nullptr);
                   Edr_Obj b1 = TextStarting(doc, frame, "b1");
                   ASSERT_NE(b1, nullptr);
                   const uint16_t edited[] = {'B', ' ', '&', ' ', '<', 'c', '>'};
                   ASSERT_EQ(Edr_Obj_setText(doc, b1, edited, 7), 0);
                   // The empty cell: a text body with one paragraph.
                   Edr_Obj tree = TreeOf(doc, root, 0);
                   // Collects the table's cells in document order, row by row, so index 2 is the
                   // first cell of the second row, the one without a text body.
                   std::vector<Edr_Obj> cells;
                   std::function<void(Edr_Obj)> walk = [&](Edr_Obj g) {
                     for (Edr_Obj k : Children(doc, g)) {
                       uint16_t *tag = nullptr;
                       bool group = Edr_getObjectType(k) == Edr_ObjectType_Group;
                       if (group && Edr_Obj_getW3CPropertyString(doc, k, (const uint16_t *)u"SaveShapeTag", &tag) == 0 &&
                           tag != nullptr && Utf8Of(tag) == "tc") {
                         // Children claims a handle for each child. Those of cells are kept for
                         // use and released at the end of the edit; the others are released here,
                         // after any walk below them.
                         cells.push_back(k); // claim kept
                       } else {
                         if (group) walk(k);
                         Edr_Obj_releaseHandle(doc, k);
                       }
                       Pal_Mem_free(tag);
                     }
                   };
                   walk(frame);
                   ASSERT_EQ(cells.size(), 4u);
                   // A scratch shape is made only to obtain a finished text body. The body is
                   // taken out and put into the empty cell, then the shape is destroyed. It must
                   // lose the body first, or the body would go with it.
                   Edr_Obj made = NewShape(doc, tree, "scratch", "a2 text");
                   Edr_Obj body = nullptr;
                   ASSERT_EQ(Edr_Obj_getFirstChild(doc, made, &body), 0);
                   ASSERT_EQ(Edr_writeLockDocument(doc), 0);
                   Edr_Obj_removeFromParent(doc, body, body);
                   int moved = Edr_insertObjectInternal(doc, cells[2], Edr_InsertPosition_LastChild, body, body, 0, nullptr);
                   Edr_writeUnlockDocument(doc);
                   ASSERT_EQ(moved, 0);
                   ASSERT_EQ(Edr_Obj_destroy(doc, made), 0);
                   for (Edr_Obj o : {frame, b1, tree, body}) Edr_Obj_releaseHandle(doc, o);
                   Release(doc, cells);
                 }),
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  std::string slide = Member(out, "ppt/slides/slide1.xml");
  // Untouched cells keep their bytes; the edited ones read as typed.
  for (const std::string &kept : {TableCell("a1", " b=\"1\""), std::string("<a:tcPr marL=\"45720\">")})
    EXPECT_NE(slide.find(kept), std::string::npos) << kept << "\n" << slide;
  EXPECT_EQ(slide.find("<a:t>b1</a:t>"), std::string::npos) << slide;
  EXPECT_NE(slide.find("<a:t>B &amp; &lt;c&gt;</a:t>"), std::string::npos) << slide;
  size_t a2 = slide.find("<a:t>a2 text</a:t>");
  ASSERT_NE(a2, std::string::npos) << slide;
  // The nearest cell start before the new text comes before the nearest body start, so the body
  // was opened inside that cell and not in an earlier one.
  EXPECT_LT(slide.rfind("<a:tc>", a2), slide.rfind("<a:txBody>", a2));
  // The text stands before the cell's properties. Those are searched from the start of the same
  // cell, so another cell's properties cannot satisfy the test.
  EXPECT_LT(a2, slide.find("<a:tcPr/>", slide.rfind("<a:tc>", a2)));
  EXPECT_EQ(slide.find("name=\"scratch\""), std::string::npos) << slide;
  // Read back: every cell's text in order.
  EXPECT_EQ(translate(
                [&](Edr *doc, Edr_Obj root) {
                  Edr_Obj frame = FindShape(doc, root, "Tbl");
                  ASSERT_NE(frame, nullptr);
                  for (const char *text : {"a1", "B & <c>", "a2 text", "b2"}) {
                    Edr_Obj t = TextStarting(doc, frame, text);
                    EXPECT_NE(t, nullptr) << text;
                    if (t) Edr_Obj_releaseHandle(doc, t);
                  }
                  Edr_Obj_releaseHandle(doc, frame);
                },
                out),
            0);
}

// Preset shapes inserted by editing take the shape defaults and are saved
// as new shapes of their preset: "Star" becomes a five-pointed star with an
// empty, centred paragraph; a line carries no text body.
TEST_F(PptxSlideWriterTest, InsertedPresetShapesSaveWithTheirGeometry) {
  writeDeck({SlidePart(TextShape("one"))});
  RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   std::vector<Edr_Obj> slides = Children(doc, root);
                   ASSERT_FALSE(slides.empty());
                   // The drawings are inserted into the slide itself, not into its shape tree; the
                   // checks below show that they are nevertheless written after the shape already
                   // there.
                   EXPECT_EQ(Edr_Drawing_insertDrawing(doc, slides[0], "Star", nullptr, 0x20000, -0x10000), 0);
                   EXPECT_EQ(Edr_Drawing_insertDrawing(doc, slides[0], "Line", "end-decoration:arrow", 0x30000, -0x20000), 0);
                   Release(doc, slides);
                 }),
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  std::string slide = Member(out, "ppt/slides/slide1.xml");
  size_t star = slide.find("<a:prstGeom prst=\"star5\">");
  ASSERT_NE(star, std::string::npos) << slide;
  size_t line = slide.find("<a:prstGeom prst=\"line\">");
  ASSERT_NE(line, std::string::npos) << slide;
  EXPECT_LT(slide.find("name=\"T\""), star);
  // The first shape inserted comes first in the file, so the line, inserted later, is drawn over
  // the star.
  EXPECT_LT(star, line);
  // The star's paragraph is centred; the line has no text body.
  size_t starEnd = slide.find("</p:sp>", star);
  // Looks from the star's geometry to the end of its shape, so a centred paragraph in some other
  // shape cannot pass for the star's.
  EXPECT_NE(slide.substr(star, starEnd - star).find("algn=\"ctr\""), std::string::npos) << slide;
  EXPECT_EQ(slide.substr(line, slide.find("</p:sp>", line) - line).find("txBody"), std::string::npos) << slide;
  std::vector<std::string> order;
  auto sections = read("out.pptx", &order);
  std::string all;
  for (const std::string &l : sections["/ppt/slides/slide1.xml"]) all += l + "\n";
  EXPECT_NE(all.find("|star5|"), std::string::npos) << all;
  EXPECT_NE(all.find("|line|"), std::string::npos) << all;
}

// New pictures are written as pictures with a media part of their own
// kind: a JPEG stays a JPEG and anything else (here a PNG that is half
// transparent) becomes a PNG that keeps its alpha; two pictures of one
// image share the part.
TEST_F(PptxSlideWriterTest, NewPicturesShareOneMediaPartOfTheirKind) {
  writePictureDeck();
  // A 4 x 4 picture: its left half opaque red, its right half clear green.
  RunCommand("/usr/bin/python3 -c \"from PIL import Image\nimport sys\nim=Image.new('RGBA',(4,4),(255,0,0,255))\n"
             "for y in range(4):\n  for x in (2,3): im.putpixel((x,y),(0,255,0,0))\n"
             "im.save(sys.argv[1]+'.png')\nim.convert('RGB').save(sys.argv[1]+'.jpg',quality=95)\" '" + dir + "/new'");
  struct Case {
    // part is the name the new picture must get, other the one it must not: a PNG and a JPEG both
    // take number 8, after image7.png, and differ in the extension. magic is the start of the file
    // format's signature.
    const char *file, *part, *other, *magic, *type;
  } cases[] = {{"new.png", "image8.png", "image8.jpeg", "\x89PNG", "image/png"},
               {"new.jpg", "image8.jpeg", "image8.png", "\xFF\xD8", "image/jpeg"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = Slurp(dir + "/" + c.file);
    // Shows that the Python script produced a picture; without this an empty file would surface
    // only as a failure to make the image.
    ASSERT_GT(bytes.size(), 40u);
    // Saved, then saved again from what was saved: the pictures are then
    // ordinary pictures of the deck and keep their media part.
    int saved = -1, resaved = -1;
    EXPECT_EQ(translate(
                  [&](Edr *doc, Edr_Obj root) {
                    Url *src = UrlOf("file://localhost/source.pptx"), *out = UrlOf("file://localhost/out.pptx");
                    Url *again = UrlOf("file://localhost/again.pptx");
                    ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
                    Edr_Obj tree = TreeOf(doc, root, 0);
                    ASSERT_NE(tree, nullptr);
                    // The picture inserted: a new blip made from the file's bytes.
                    EStream *stream = EStream_fromMemory((const unsigned char *)bytes.data(), bytes.size());
                    Image_Handle *image = nullptr;
                    ASSERT_EQ(Image_createFromEStream(ctx, stream, nullptr, nullptr, 0, 0, 0x8 | 0x4 | Image_Flag_NoShare, &image), 0);
                    // Blips are added at an index from 0 but shapes refer to them counting from 1.
                    // The deck has one blip, so the new one goes to index 1 and both shapes use
                    // picture number 2.
                    uint32_t n = Edr_Drawing_getBlipCount(doc);
                    ASSERT_EQ(Edr_Drawing_addBlipImage(doc, n, image), 0);
                    // The handle is given up as soon as the image has been added; the document
                    // keeps the picture for the save.
                    Image_destroy(image);
                    Edr_Obj a = NewShape(doc, tree, "A", "", (int32_t)n + 1), b = NewShape(doc, tree, "B", "", (int32_t)n + 1);
                    for (Edr_Obj o : {tree, a, b}) Edr_Obj_releaseHandle(doc, o);
                    saved = Ppml_Save_callback(ctx, doc, out);
                    // After the first save the document's pictures lie in out.pptx, so that
                    // package becomes the source of the second save. source.pptx has no image8
                    // part to copy.
                    ASSERT_EQ(Edr_setSourceUrl(doc, out), 0);
                    resaved = Ppml_Save_callback(ctx, doc, again);
                    for (Url *u : {src, out, again}) Url_destroy(u);
                  },
                  dir + "/source.pptx"),
              0);
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(resaved, 0);
    // The second save must add no part and write the same slide, showing that the first one
    // recorded where the new pictures went.
    EXPECT_EQ(Names(dir + "/again.pptx"), Names(dir + "/out.pptx"));
    EXPECT_EQ(Body(Member(dir + "/again.pptx", "ppt/slides/slide1.xml")), Body(Member(dir + "/out.pptx", "ppt/slides/slide1.xml")));
    std::string out = dir + "/out.pptx", part = std::string("ppt/media/") + c.part;
    EXPECT_EQ(Check(out), "ok");
    std::string names = Names(out);
    EXPECT_NE(names.find(part), std::string::npos) << names;
    // Two shapes show the image, yet no second part may appear. The next line makes sure it was
    // not stored in the other format as well.
    EXPECT_EQ(names.find("image9"), std::string::npos) << names;
    EXPECT_EQ(names.find(c.other), std::string::npos) << names;
    EXPECT_EQ(Member(out, part).substr(0, strlen(c.magic)), c.magic);
    std::string slide = Member(out, "ppt/slides/slide1.xml"), rels = Member(out, "ppt/slides/_rels/slide1.xml.rels");
    // The opening tag of the deck's own picture stands before its name, so a search from the name
    // on finds the first new picture, and a further search the second.
    size_t first = slide.find("<p:pic>", slide.find("name=\"Pic\""));
    ASSERT_NE(first, std::string::npos) << slide;
    EXPECT_NE(slide.find("<p:pic>", first + 1), std::string::npos) << slide;
    EXPECT_NE(rels.find(std::string("Target=\"../media/") + c.part + "\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Id=\"rIdP\""), std::string::npos) << rels;
    // The part's content type is declared for it.
    std::string types = Member(out, "[Content_Types].xml");
    size_t declared = types.find("PartName=\"/" + part + "\"");
    ASSERT_NE(declared, std::string::npos) << types;
    // Goes back to the start of the element that names the part, so the content type compared
    // belongs to this part and not to a neighbouring entry.
    size_t from = types.rfind('<', declared);
    EXPECT_NE(types.substr(from, types.find('>', declared) - from).find(std::string("ContentType=\"") + c.type + "\""),
              std::string::npos)
        << types;
    // Two blips for three pictures: the deck's own image and the one the two new shapes share.
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj) { EXPECT_EQ(Edr_Drawing_getBlipCount(doc), 2u); }, out), 0);
    if (strcmp(c.type, "image/png") != 0) continue;
    // The PNG keeps the picture's transparency and its colours.
    Spit(dir + "/saved.png", Member(out, part));
    // Takes one pixel from each half: the left must be opaque red, the right fully transparent.
    // The colour is tested with some slack, the two alpha values exactly.
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"from PIL import Image\nimport sys\n"
                         "im=Image.open(sys.argv[1]).convert('RGBA')\nl,r=im.getpixel((0,1)),im.getpixel((3,2))\n"
                         "print(l[3],r[3],l[0]>200 and l[1]<8 and l[2]<8)\" '" + dir + "/saved.png'"),
              "255 0 True\n");
  }
}

// A new picture of an image the deck already holds (the blip its reader
// made for "Pic") points at that image's media part: no new part.
TEST_F(PptxSlideWriterTest, NewPictureOfAnImageInTheDeckSharesItsPart) {
  writePictureDeck();
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   ASSERT_EQ(Edr_Drawing_getBlipCount(doc), 1u);
                   Edr_Obj tree = TreeOf(doc, root, 0);
                   ASSERT_NE(tree, nullptr);
                   // Picture number 1 is the blip the reader made for "Pic", so the new shape
                   // shows an image that already has a part in the package.
                   Edr_Obj a = NewShape(doc, tree, "A", "", 1);
                   for (Edr_Obj o : {tree, a}) Edr_Obj_releaseHandle(doc, o);
                 },
                 "p.pptx"), // the package the pictures were read from
            0);
  std::string out = dir + "/out.pptx";
  EXPECT_EQ(Check(out), "ok");
  // source.pptx is a copy of p.pptx, the package saved from, so equal names mean that no media
  // part was added.
  EXPECT_EQ(Names(out), Names(dir + "/source.pptx"));
  std::string slide = Member(out, "ppt/slides/slide1.xml"), rels = Member(out, "ppt/slides/_rels/slide1.xml.rels");
  size_t a = slide.find("<p:pic>", slide.find("name=\"Pic\""));
  ASSERT_NE(a, std::string::npos) << slide;
  size_t embed = slide.find("r:embed=\"", a);
  ASSERT_NE(embed, std::string::npos) << slide;
  // Skips the 9 characters of r:embed=\" and takes the text up to the closing quote. The new
  // picture gets a relationship of its own instead of rIdP, though both lead to the same part.
  std::string id = slide.substr(embed + 9, slide.find('"', embed + 9) - embed - 9);
  EXPECT_NE(id, "rIdP");
  size_t rel = rels.find("Id=\"" + id + "\"");
  ASSERT_NE(rel, std::string::npos) << rels;
  // Cuts out the single Relationship element with that id, so the target compared is its own and
  // not that of another entry.
  size_t start = rels.rfind('<', rel);
  EXPECT_NE(rels.substr(start, rels.find('>', rel) - start).find("Target=\"../media/image7.png\""), std::string::npos) << rels;
  EXPECT_EQ(rels.find("jpeg"), std::string::npos) << rels;
  // Both pictures read back with the one blip.
  EXPECT_EQ(translate([&](Edr *doc, Edr_Obj) { EXPECT_EQ(Edr_Drawing_getBlipCount(doc), 1u); }, out), 0);
}

// A picture read from a deck decodes, through the picture export, to the
// pixels of its source image (within the 16-bit drawing format's steps).
TEST_F(PptxSlideWriterTest, DeckPictureDecodesToItsSourcePixels) {
  writePictureDeck();
  std::string source = RunCommand("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/presentationml/tests/png_pixels.py' '" +
                                  dir + "/red.png'");
  // The script prints width and height on the first line and then the pixels as six hex digits,
  // each followed by one separator. The loop below relies on that layout and on the header being 4
  // characters long.
  ASSERT_EQ(source.substr(0, 4), "4 4\n") << source;
  // Parts of the package are reached through "pack:" Urls, as the agent
  // registers them.
  run([&] { ASSERT_EQ(Fs_initialiseMultiple(ctx, Fs_Systems_registerPackFss, 0x7061636B), 0); });
  std::string png;
  EXPECT_EQ(translate(
                [&](Edr *doc, Edr_Obj root) {
                  Edr_Obj pic = FindShape(doc, root, "Pic");
                  ASSERT_NE(pic, nullptr);
                  size_t length = 0;
                  uint8_t *data = nullptr;
                  EXPECT_EQ(Edr_Obj_pictureToPng(doc, pic, &length, &data), 0);
                  // The bytes are copied before the buffer, which belongs to the caller, is freed.
                  // The copy is needed because the comparison runs after the document is gone.
                  if (data != nullptr) png.assign((const char *)data, length);
                  Pal_Mem_free(data);
                  // A shape without a picture has no image.
                  Edr_Obj tree = TreeOf(doc, root, 0);
                  EXPECT_EQ(Edr_Obj_pictureToPng(doc, tree, &length, &data), Edr_Picture_NoImage);
                  for (Edr_Obj o : {pic, tree}) Edr_Obj_releaseHandle(doc, o);
                },
                dir + "/source.pptx"),
            0);
  // Unregisters with the same function and number as above, once the document that reads through
  // those Urls is gone.
  run([&] { Fs_finaliseMultiple(ctx, Fs_Systems_registerPackFss, 0x7061636B); });
  ASSERT_FALSE(png.empty());
  Spit(dir + "/decoded.png", png);
  std::string decoded = RunCommand("/usr/bin/python3 '" KELDA_SOURCE_DIR
                                   "/libraries/presentationml/tests/png_pixels.py' '" + dir + "/decoded.png'");
  // Equal lengths mean equal picture sizes, so the same offsets can be used in both strings below.
  ASSERT_EQ(decoded.size(), source.size()) << decoded;
  // Starts behind the 4-character header and moves 7 characters per pixel, six hex digits and a
  // separator; the inner loop takes the three channels two digits at a time.
  for (size_t at = 4; at + 6 <= source.size(); at += 7)
    for (size_t c = 0; c < 6; c += 2) {
      int a = std::stoi(source.substr(at + c, 2), nullptr, 16), b = std::stoi(decoded.substr(at + c, 2), nullptr, 16);
      // A 5-bit channel loses its low three bits, so 255 can come back as 248, a difference of 7,
      // the most that is allowed.
      EXPECT_LE(abs(a - b), 7) << "pixel " << (at - 4) / 7 << ": " << source.substr(at, 6) << " / " << decoded.substr(at, 6);
    }
}

// A shape the reader took from an mc:AlternateContent is one slot: saved
// unedited the whole element stays; edited, its fallback shape is written.
// Shapes after it keep their own elements.
TEST_F(PptxSlideWriterTest, AlternateContentIsOneShape) {
  std::string alternate =
      "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
      "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" Requires=\"p14\">" +
      Shape("X") + "</mc:Choice><mc:Fallback>" + Shape("Y") + "</mc:Fallback></mc:AlternateContent>";
  // The order matters: a plain shape before the alternate content, one after it, and the tree's
  // extension list last, so an error in counting the elements would show on either side.
  writeDeck({SlidePart(Shape("A") + alternate + TextShape("after") + "<p:extLst><p:ext uri=\"{E}\"/></p:extLst>")});
  RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  std::vector<std::string> order;
  auto before = read("source.pptx", &order);
  ASSERT_EQ(save("kept.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   Edr_Obj t = FindShape(doc, root, "T");
                   ASSERT_NE(t, nullptr);
                   // Editing only the last shape makes the slide be written again while the
                   // alternate content itself stays unedited and must be copied whole, Choice
                   // included.
                   SetProperty(doc, t, Number(Edr_StyleP_Drawing_fillOpacity, 0x8000));
                   Edr_Obj_releaseHandle(doc, t);
                 }),
            0);
  std::string kept = Member(dir + "/kept.pptx", "ppt/slides/slide1.xml");
  EXPECT_NE(kept.find(alternate), std::string::npos) << kept;
  EXPECT_EQ(Check(dir + "/kept.pptx"), "ok");
  size_t t = kept.find("name=\"T\"");
  ASSERT_NE(t, std::string::npos);
  // The edited shape still has its own text. If the alternate content were counted as two shapes,
  // the edit would be matched to the wrong element.
  EXPECT_NE(kept.find("<a:t>after</a:t>", t), std::string::npos);
  // Only the number of lines is compared, because the changed opacity may alter the line of the
  // edited shape.
  EXPECT_EQ(read("kept.pptx", &order)["/ppt/slides/slide1.xml"].size(), before["/ppt/slides/slide1.xml"].size());
  ASSERT_EQ(save("moved.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   // The model holds the fallback shape "Y", not "X" from the Choice. Once it is
                   // edited, the Choice would no longer agree with it, so the wrapper and "X" are
                   // dropped.
                   Edr_Obj y = FindShape(doc, root, "Y");
                   ASSERT_NE(y, nullptr);
                   SetProperty(doc, y, Position(Edr_StyleP_Drawing_ClientAnchorPos, 0x10000, 0x10000), true);
                   Edr_Obj_releaseHandle(doc, y);
                 }),
            0);
  std::string moved = Member(dir + "/moved.pptx", "ppt/slides/slide1.xml");
  EXPECT_EQ(moved.find("AlternateContent"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("name=\"X\""), std::string::npos) << moved;
  size_t y = moved.find("name=\"Y\"");
  ASSERT_NE(y, std::string::npos) << moved;
  // 0x10000 is one inch, or 914400 in the file's units. The search starts at the shape's name, so
  // the offset found comes after it.
  EXPECT_NE(moved.find("<a:off x=\"914400\" y=\"914400\"/>", y), std::string::npos) << moved;
  EXPECT_LT(y, moved.find("name=\"T\""));
  // The tree's extensions stay after its shapes.
  for (const std::string &part : {kept, moved}) EXPECT_NE(part.find("</p:sp><p:extLst>"), std::string::npos) << part;
}

// Every allocation failing in a save that writes every shape's text and
// geometry anew and a new shape from the template.
TEST_F(PptxSlideWriterTest, EveryAllocationFailingInARewriteLeavesTheSource) {
  writeThree();
  // With the switch on, the sweep also reaches the allocations made in writing unedited shapes.
  // TearDown turns it off again.
  ASSERT_EQ(Pptx_Save_Slide_Test_forceRewrite(ctx, 1), 0);
  everyAllocationFailing([&](Edr *doc, Edr_Obj root) {
    // The new shape goes on the second slide. The number of slides stays at three, as
    // everyAllocationFailing requires of its edits.
    Edr_Obj tree = TreeOf(doc, root, 1);
    ASSERT_NE(tree, nullptr);
    Edr_Obj made = NewShape(doc, tree, "New", "added");
    Edr_Obj_releaseHandle(doc, made);
    Edr_Obj_releaseHandle(doc, tree);
  });
}

// A group read from an mc:AlternateContent: moving a shape inside it writes
// the fallback group with its own shapes, not template copies.
TEST_F(PptxSlideWriterTest, GroupInAlternateContentKeepsItsShapes) {
  std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"Grp\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                      "<p:grpSpPr/>" + Shape("In") + "</p:grpSp>";
  writeDeck({SlidePart("<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                       "<mc:Choice Requires=\"x\">" + Shape("X") + "</mc:Choice><mc:Fallback>" + group +
                       "</mc:Fallback></mc:AlternateContent>" + Shape("After"))});
  RunCommand("cp '" + dir + "/p.pptx' '" + dir + "/source.pptx'");
  ASSERT_EQ(save("out.pptx",
                 [&](Edr *doc, Edr_Obj root) {
                   Edr_Obj in = FindShape(doc, root, "In");
                   ASSERT_NE(in, nullptr);
                   // A shape inside a group is placed by its child anchor, in the group's
                   // coordinates, and not by the client anchor used for shapes directly on the
                   // slide.
                   SetProperty(doc, in, Position(Edr_StyleP_Drawing_ChildAnchorPos, 0x20000, 0x20000), true);
                   Edr_Obj_releaseHandle(doc, in);
                 }),
            0);
  std::string slide = Member(dir + "/out.pptx", "ppt/slides/slide1.xml");
  EXPECT_EQ(Check(dir + "/out.pptx"), "ok");
  // "Rectangle 5" is the name that new shapes get from the template. Finding it would mean that a
  // shape of the group was not matched to its source and was made up anew.
  EXPECT_EQ(slide.find("Rectangle 5"), std::string::npos) << slide;
  EXPECT_EQ(slide.find("AlternateContent"), std::string::npos) << slide;
  size_t in = slide.find("name=\"In\"");
  ASSERT_NE(in, std::string::npos) << slide;
  // 0x20000 is two inches, 1828800 in the file, so the move reached the shape in the fallback
  // group. The checks that follow confirm that it still lies after the start of its group and
  // before the next shape.
  EXPECT_NE(slide.find("<a:off x=\"1828800\" y=\"1828800\"/>", in), std::string::npos) << slide;
  EXPECT_LT(slide.find("name=\"Grp\""), in);
  EXPECT_LT(in, slide.find("name=\"After\""));
}

} // namespace
