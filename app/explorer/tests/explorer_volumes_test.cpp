// Home, storage volumes, templates and the navigation history.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/explorer/tests/explorer_index_fixture.h"
#include "libraries/strings/containers/arraylist.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

/* ---- history ---- */

struct Place {
  // Holds its own copy of the address, so a Place stays comparable after the history moves on or
  // drops the entry it came from.
  std::string url;
  int32_t a, b;
  bool operator==(const Place &o) const { return url == o.url && a == o.a && b == o.b; }
};

Place get(VisualExplorerHistory *h, int delta) {
  const char *url = nullptr;
  int32_t a = -1, b = -1;
  if (!VisualExplorer_History_get(h, delta, &url, &a, &b)) return {"<none>", -1, -1};
  return {url, a, b};
}

// Fills the history one place past its limit of 20, then walks back, branches off and repeats the
// newest place. The checks depend on their order, because each successful step moves the position
// that the next one starts from.
TEST(ExplorerHistory, TwentyPlacesKeepTheFirstAndPairsMoveWithTheirPlaces) {
  VisualExplorerHistory h;
  ASSERT_EQ(VisualExplorer_History_init(&h), 0);
  EXPECT_EQ(VisualExplorer_History_position(&h), -1);
  EXPECT_EQ(get(&h, 0).url, "<none>");
  // The pair is derived from the index, for example f2 with (20, 21), so a pair left behind when
  // places shift down would show up as a mismatch.
  for (int i = 0; i < 21; i++) {
    std::string url = "file://localhost/f" + std::to_string(i);
    ASSERT_EQ(VisualExplorer_History_add(&h, url.c_str(), i * 10, i * 10 + 1), 0);
  }
  EXPECT_EQ(VisualExplorer_History_count(&h), 20);
  // Positions count from 0, so the last of 20 places is 19. An empty history reports -1.
  EXPECT_EQ(VisualExplorer_History_position(&h), 19);
  // Position 1 (f1) went; every place kept its own pair.
  EXPECT_EQ(get(&h, 0), (Place{"file://localhost/f20", 200, 201}));
  // Position 19 - 18 = 1. That slot held f1 until the 21st place pushed it out, and now holds f2.
  EXPECT_EQ(get(&h, -18), (Place{"file://localhost/f2", 20, 21}));
  // Counted from position 1, where the previous call stopped, so this lands on the first place,
  // which survived the overflow.
  EXPECT_EQ(get(&h, -1), (Place{"file://localhost/f0", 0, 1}));
  // A step before the first place fails and leaves the position at 0, as the next check shows.
  EXPECT_EQ(get(&h, -1).url, "<none>");
  EXPECT_EQ(VisualExplorer_History_position(&h), 0);
  // A new place after going back drops the ones after the current; it
  // starts at (0, 0) when no pair is given.
  ASSERT_EQ(VisualExplorer_History_add(&h, "file://localhost/new", -1, -1), 0);
  // The current place was f0 at position 0, so f2 to f20 are dropped and f0 and the new place
  // remain.
  EXPECT_EQ(VisualExplorer_History_count(&h), 2);
  EXPECT_EQ(get(&h, 0), (Place{"file://localhost/new", 0, 0}));
  // The newest place again (other spelling) adds nothing.
  ASSERT_EQ(VisualExplorer_History_add(&h, "new/", 5, 5), 0);
  EXPECT_EQ(VisualExplorer_History_count(&h), 2);
  VisualExplorer_History_finalise(&h);
  // Finalising empties the history, and the second call below checks that an already finalised one
  // is accepted.
  EXPECT_EQ(VisualExplorer_History_count(&h), 0);
  VisualExplorer_History_finalise(&h);
}

// Covers changing the current place in position and searching backwards from it. Both depend on
// the current position, which a successful search moves to the place it returns.
TEST(ExplorerHistory, UpdateAndSearch) {
  VisualExplorerHistory h;
  ASSERT_EQ(VisualExplorer_History_init(&h), 0);
  // "a" is added twice, at positions 0 and 2, so the searches below can tell the nearest match
  // from the oldest one. The repeat is kept because "b" lies between the two.
  for (const char *u : {"file://localhost/a", "file://localhost/b", "file://localhost/a", "file://localhost/c"})
    ASSERT_EQ(VisualExplorer_History_add(&h, u, 1, 2), 0);
  // Replaces the address and first number of the current place. The -1 leaves the second number as
  // it was, hence (7, 2) below.
  ASSERT_EQ(VisualExplorer_History_update(&h, "file://localhost/c2", 7, -1), 0);
  EXPECT_EQ(get(&h, 0), (Place{"file://localhost/c2", 7, 2}));
  const char *found = nullptr;
  int32_t a = 0, b = 0;
  // The nearest "a" before the current place, then the place after it.
  ASSERT_EQ(VisualExplorer_History_search(&h, "a", 0, &found, &a, &b), 1);
  EXPECT_STREQ(found, "file://localhost/a");
  EXPECT_EQ(VisualExplorer_History_position(&h), 2);
  // The search starts from position 2, which is itself "a", and skips it: the match is the "a" at
  // 0 and the place after it is "b" at 1. Matching the current place would have given c2 instead.
  ASSERT_EQ(VisualExplorer_History_search(&h, "file://localhost/a/", 1, &found, &a, &b), 1);
  EXPECT_STREQ(found, "file://localhost/b");
  EXPECT_EQ(VisualExplorer_History_position(&h), 1);
  EXPECT_EQ(VisualExplorer_History_search(&h, "file://localhost/zzz", 0, &found, &a, &b), 0);
  EXPECT_EQ(VisualExplorer_History_search(nullptr, "a", 0, &found, &a, &b), 0);
  VisualExplorer_History_finalise(&h);
}

/* ---- templates ---- */

char *lookup(VisualExplorer *, int number) {
  // Returns a fresh heap string for the one number it knows. It becomes part of the entry's
  // display name, which the test frees.
  return number == 165 ? UE2String_duplicate("Document") : nullptr;
}

// Runs the template functions on a zeroed explorer with a root folder and, for part of the test, a
// string lookup. No index or running application is needed.
TEST(ExplorerTemplates, SetsDetailsAndPages) {
  VisualExplorer x = {};
  x.templatesRoot = (char *)"file://localhost/res";
  struct Count {
    uint32_t type;
    int count;
  } counts[] = {{0xfffd, 12}, {0xfffe, 6}, {0xffff, 18}, {7, 6}};
  // 0xffff covers both sets, 12 + 6 = 18, and the unknown type 7 gets the same count as 0xfffe.
  for (const Count &c : counts) EXPECT_EQ(VisualExplorer_Template_count(&x, c.type), c.count);
  struct Case {
    uint32_t type;
    int index;
    // A null name marks an index outside the set: 18 is one past the last of 18 entries, and -1
    // lies before the first.
    const char *name;
    int32_t stringId;
    const char *preview;
  } cases[] = {{0xffff, 7, "template-docx-b.docx", 178, "res://mcf/templates.mcf/template-docx-b.png"},
               {0xfffd, 0, "template-docx-a.docx", 177, "res://mcf/templates.mcf/template-docx-a.png"},
               {0xfffd, 11, "spreadsheet-expense-budget.xlsx", 175, "res://mcf/templates.mcf/spreadsheet-expense-budget.png"},
               {0xfffe, 1, "document-blank.docx", 0, "res://mcf/templates.mcf/document-blank.png"},
               {0xffff, 18, nullptr, 0, nullptr},
               {0xfffe, -1, nullptr, 0, nullptr}};
  // Has to be set before the loop: the entry with string id 0 takes its display name from this
  // lookup, not from an id.
  x.stringLookup = lookup;
  for (const Case &c : cases) {
    VisualExplorerEntryInfo e = {};
    ASSERT_EQ(VisualExplorer_Template_details(&x, c.type, c.index, x.pathBuffer, 512, &e), nullptr);
    if (c.name == nullptr) {
      EXPECT_STREQ(e.path, "??");
      continue;
    }
    EXPECT_EQ(std::string(e.path), std::string("file://localhost/res/templates.mcf/") + c.name);
    // The offset points just past the last slash, here 35 characters into the path. The documents
    // row of the home list differs, as its offset points at the slash.
    EXPECT_STREQ(e.path + e.nameOffset, c.name);
    EXPECT_EQ(e.type, (uint32_t)VisualExplorer_Entry_Template);
    EXPECT_EQ(e.thumbnail, 1);
    EXPECT_EQ(e.displayStringId, c.stringId);
    EXPECT_STREQ(e.preview, c.preview);
    // The looked-up text "Document" is joined with the file's extension in capitals.
    if (c.stringId == 0) EXPECT_STREQ(e.displayName, "Document.DOCX");
    Pal_Mem_free(e.displayName);
  }
  x.stringLookup = nullptr;
  struct Pages {
    const char *url;
    int pages;
  } pages[] = {{"file://localhost/res/templates.mcf/template-pptx-a.pptx", 5},
               {"file://localhost/res/templates.mcf/presentation-blank.pptx", 10},
               {"file://localhost/docs/template-pptx-a.pptx", 0},
               {"file://localhost/res/templates.mcf/unknown.docx", 0}};
  // A page count needs both the templates.mcf folder and a known name: template-pptx-a.pptx has 5
  // pages there but 0 under docs.
  for (const Pages &p : pages) EXPECT_EQ(VisualExplorer_pagesInDocument(p.url), p.pages) << p.url;
  // The folder alone decides here, as a.docx is not one of the listed templates. Such a path is
  // also reported as having no metadata.
  EXPECT_TRUE(VisualExplorer_isTemplate("x/templates.mcf/a.docx"));
  EXPECT_FALSE(VisualExplorer_hasMetaData("x/templates.mcf/a.docx"));
  EXPECT_TRUE(VisualExplorer_hasMetaData("file://localhost/a.docx"));
  uint32_t type = 0;
  EXPECT_NE(VisualExplorer_getTemplatesType(nullptr, &type), nullptr);
  EXPECT_EQ(VisualExplorer_setTemplatesType(&x, 0xffff), nullptr);
  EXPECT_EQ(VisualExplorer_getTemplatesType(&x, &type), nullptr);
  EXPECT_EQ(type, 0xffffu);
}

/* ---- volumes ---- */

VisualExplorerVolumeInfo *volume(const char *name, const char *media, int64_t total, int64_t freeSize, int login,
                                 int loggedIn, int fsType = 0) {
  // Builds a volume on the heap with duplicated strings, because the list it is added to releases
  // it through VisualExplorer_destroyVolumeInfo.
  VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)Pal_Mem_calloc(1, sizeof *v);
  v->name = UE2String_duplicate(name);
  v->mediaName = UE2String_duplicate(media);
  v->accountName = UE2String_duplicate("someone");
  v->totalSize = total;
  v->freeSize = freeSize;
  v->requiresLogin = login;
  v->isLoggedIn = loggedIn;
  v->fsType = fsType;
  return v;
}

// Looks addresses up against two volumes whose names are spelled differently, one a bare path and
// one a full address with a trailing slash. Both have to match whichever spelling the caller uses.
TEST(ExplorerVolumes, UrlsFindTheirVolume) {
  VisualExplorer x = {};
  ASSERT_EQ(ArrayListPtr_create(5, 5, VisualExplorer_destroyVolumeInfo, &x.volumes), 0);
  ArrayListPtr_add(x.volumes, volume("/accounts/1000/shared", "Shared", 0, 0, 1, 0));
  ArrayListPtr_add(x.volumes, volume("file://localhost/removable/sdcard/", "Card", 2048, 1024, 0, 0, 2));
  struct Case {
    const char *url;
    int cloud;
    int login;
  } cases[] = {{"file://localhost/accounts/1000/shared/documents/a.doc", 1, 1},
               {"/accounts/1000/shared", 1, 1},
               {"accounts/1000/shared/x", 1, 1},
               {"file://localhost/accounts/1000/sharedother/x", 0, 0},
               {"/removable/sdcard/b.doc", 0, 0},
               {"file://localhost/elsewhere", 0, 0}};
  // Scheme and leading slash may be absent, but a match has to end at a folder boundary:
  // "sharedother" begins with "shared" and still belongs to no volume. An address without a volume
  // is neither cloud nor in need of a login.
  for (const Case &c : cases) {
    EXPECT_EQ(VisualExplorer_isCloud(&x, c.url), c.cloud) << c.url;
    EXPECT_EQ(VisualExplorer_loginRequired(&x, c.url), c.login) << c.url;
  }
  char *account = nullptr, *account2 = nullptr;
  char size[32];
  EXPECT_EQ(VisualExplorer_getVolumeInfo(&x, "/removable/sdcard/b.doc", &account, &account2, size), nullptr);
  EXPECT_STREQ(account, "someone");
  EXPECT_STREQ(account2, "someone");
  // The first figure is the used space, 2048 - 1024 = 1024 bytes, followed by the total and the
  // used share.
  EXPECT_STREQ(size, "1.0 KB / 2.0 KB (50%)");
  // The caller owns both account strings and frees them.
  UE2Mem_free(account);
  UE2Mem_free(account2);
  EXPECT_NE(VisualExplorer_getVolumeInfo(&x, "/elsewhere", &account, &account2, size), nullptr);
  // The failed call resets the output, which until then still held the address of the string freed
  // above.
  EXPECT_EQ(account, nullptr);
  EXPECT_NE(VisualExplorer_volumeLogin(&x, "/elsewhere"), nullptr);
  ArrayListPtr_destroy(&x.volumes);
}

TEST(ExplorerVolumes, SizeTexts) {
  struct Case {
    int64_t total, freeSize;
    const char *text;
  } cases[] = {{0, 0, "0 B / 0 B"},
               {1000, 250, "750 B / 1000 B (75%)"},
               // Damaged figures: free above total, negative sizes.
               {100, 500, "0 B / 100 B (0%)"},
               {-5, -5, "0 B / 0 B"},
               {INT64_MAX, INT64_MAX / 2, nullptr}};
  // Used space is total minus free, so 1000 - 250 gives 750 B and 75%. With 500 free of 100 it is
  // held at 0 instead of going to -400, and a total of 0 leaves the percentage out.
  for (const Case &c : cases) {
    char text[32];
    VisualExplorer_volumeSizeText(c.total, c.freeSize, text);
    // A null text marks the largest sizes, for which just the length is checked: the result has to
    // fit the 32-byte buffer with its terminator.
    if (c.text != nullptr) EXPECT_STREQ(text, c.text);
    EXPECT_LT(strlen(text), 32u);
  }
}

/* ---- home ---- */

class ExplorerHomeTest : public ExplorerIndexFixture {};

TEST_F(ExplorerHomeTest, DirectoriesFromProperties) {
  struct Case {
    const char *value;
    const char *url;
  } cases[] = {{"/docs", "file://localhost/docs"},
               {"docs\\sub\\", "file://localhost/docs/sub"},
               {"FILE://LOCALHOST/x/", "FILE://LOCALHOST/x"},
               {"file://resource", "file://resource"},
               {"", ""}};
  for (const Case &c : cases) {
    setProperty("Explorer_test_folder", c.value);
    run([&] {
      char *url = nullptr;
      ASSERT_TRUE(ok(VisualExplorer_Home_getDirectory(x, "Explorer_test_folder", &url)));
      EXPECT_STREQ(url, c.url) << c.value;
      Pal_Mem_free(url);
    });
  }
  run([&] {
    // These fields are not set by the test body; they are the values the explorer has once the
    // fixture is up.
    EXPECT_STREQ(x->myDocuments, "file://localhost/docs");
    EXPECT_STREQ(x->templatesRoot, "file://localhost/res");
    EXPECT_EQ(x->templatesType, (uint32_t)VisualExplorer_Templates_Blanks);
  });
}

TEST_F(ExplorerHomeTest, ShortcutsAndVolumesByOption) {
  run([&] {
    ASSERT_TRUE(ok(VisualExplorer_findVolumes(x, &x->volumes)));
    int volumes = ArrayListPtr_size(x->volumes);
    // The number of volumes depends on the machine running the test, so the checks below are
    // written relative to it.
    EXPECT_GE(volumes, 1);
    // My pictures has no folder: its shortcut stays hidden.
    EXPECT_EQ(VisualExplorer_Home_count(x, 0xff), 6 + volumes);
    // The option bits select rows: 0x8 on its own picks the hidden shortcut and gives none, while
    // 0x14 combines 0x10 and 0x4 and gives two.
    EXPECT_EQ(VisualExplorer_Home_count(x, 0x8), 0);
    EXPECT_EQ(VisualExplorer_Home_count(x, 0x14), 2);
    struct Row {
      uint32_t type;
      int32_t string;
      const char *icon;
    } rows[] = {{8, 153, "res://app/explorer-new.png"},        {9, 154, "res://app/explorer-mydocs.png"},
                {11, 156, "res://app/explorer-recentdocs.png"}, {12, 157, "res://app/explorer-recentdirs.png"},
                {13, 158, "res://app/explorer-dropbox.png"},    {15, 159, "res://app/explorer-googledocs.png"}};
    // Indexes count visible rows without gaps, so index 2 is type 11 directly after type 9 at
    // index 1.
    for (int i = 0; i < 6; i++) {
      VisualExplorerEntryInfo e = {};
      // The path is written to the explorer's shared buffer, so a row has to be checked before the
      // next call reuses it.
      ASSERT_TRUE(ok(VisualExplorer_Home_details(x, 0xff, i, x->pathBuffer, 512, &e)));
      EXPECT_EQ(e.type, rows[i].type) << i;
      EXPECT_EQ(e.displayStringId, rows[i].string) << i;
      EXPECT_STREQ(e.icon, rows[i].icon) << i;
      if (e.type == 9) {
        EXPECT_STREQ(e.path, "file://localhost/docs");
        EXPECT_EQ(e.attrib, 4);
        EXPECT_STREQ(e.path + e.nameOffset, "/docs");
      }
    }
    VisualExplorerEntryInfo v = {};
    // Volumes follow the six shortcuts, so index 6 is the first of them. Its type may be 3 or 4
    // depending on the machine.
    ASSERT_TRUE(ok(VisualExplorer_Home_details(x, 0xff, 6, x->pathBuffer, 512, &v)));
    EXPECT_TRUE(v.type == 3 || v.type == 4);
    EXPECT_EQ(v.attrib, 32);
    EXPECT_NE(std::string(v.path), "??");
    VisualExplorerEntryInfo past = {};
    ASSERT_TRUE(ok(VisualExplorer_Home_details(x, 0xff, 6 + volumes, x->pathBuffer, 512, &past)));
    EXPECT_STREQ(past.path, "??");
    // A path longer than the caller's buffer is cut, never overrun.
    char small[8];
    VisualExplorerEntryInfo cut = {};
    ASSERT_TRUE(ok(VisualExplorer_Home_details(x, 0x4, 0, small, sizeof small, &cut)));
    // Seven characters and the terminator fill the eight bytes.
    EXPECT_STREQ(cut.path, "file://");
  });
}

} // namespace

namespace {

// The project's template script makes every template the view lists, with
// the page, slide or sheet count the table gives, and a preview picture for
// each of the 18.
TEST(ExplorerTemplates, TheScriptMakesTheTabledTemplates) {
  // An array and not a pointer to a literal, because mkdtemp writes the final folder name into it.
  char pattern[] = "/tmp/explorer-templates-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  ASSERT_EQ(system(("/usr/bin/python3 " KELDA_SOURCE_DIR "/scripts/make_templates.py " + dir).c_str()), 0);
  // Pages, slides or sheets of each made package, counted from its parts.
  std::string script = dir + "/count.py";
  // The temporary stream closes at the end of this statement, so the script is completely on disk
  // before Python runs it. It prints one "name count" line per file. A zip package that cannot be
  // opened prints "missing", which then fails the comparison. Documents count page breaks plus
  // one, so two breaks mean three pages, and the .ppt branch divides a record's length by 28, so
  // 140 bytes mean 5 slides.
  std::ofstream(script) << "import sys, zipfile, re, struct, olefile\n"
                        << "for n in sys.argv[1:]:\n"
                        << "    if n.endswith('.xls'):\n"
                        << "        b = olefile.OleFileIO(n).openstream('Workbook').read(); at = 0; c = 0\n"
                        << "        while at + 4 <= len(b):\n"
                        << "            kind, size = struct.unpack_from('<HH', b, at); at += 4 + size\n"
                        << "            if kind == 0x0A: break\n"
                        << "            c += kind == 0x85\n"
                        << "        print(n.split('/')[-1], c); continue\n"
                        << "    if n.endswith('.ppt'):\n"
                        << "        b = olefile.OleFileIO(n).openstream('PowerPoint Document').read()\n"
                        << "        word, kind, size = struct.unpack_from('<HHI', b, 0); at = 8; c = 0\n"
                        << "        while at + 8 <= 8 + size:\n"
                        << "            w, k, l = struct.unpack_from('<HHI', b, at)\n"
                        << "            if k == 0x0FF0 and w >> 4 == 0:\n"
                        << "                c = l // 28\n"
                        << "            at += 8 + l\n"
                        << "        print(n.split('/')[-1], c); continue\n"
                        << "    if n.endswith('.doc'):\n"
                        << "        b = olefile.OleFileIO(n).openstream('WordDocument').read()\n"
                        << "        lo, hi = struct.unpack_from('<II', b, 0x18)\n"
                        << "        print(n.split('/')[-1], 1 + b[lo:hi].count(b'\\x0c')); continue\n"
                        << "    try:\n"
                        << "        z = zipfile.ZipFile(n)\n"
                        << "    except Exception:\n"
                        << "        print(n.split('/')[-1], 'missing'); continue\n"
                        << "    names = z.namelist()\n"
                        << "    if n.endswith('.docx'):\n"
                        << "        c = 1 + z.read('word/document.xml').decode().count('w:type=\"page\"')\n"
                        << "    elif n.endswith('.pptx'):\n"
                        << "        c = len([x for x in names if re.match(r'ppt/slides/slide[0-9]+\\.xml$', x)])\n"
                        << "    else:\n"
                        << "        c = len([x for x in names if x.startswith('xl/worksheets/sheet')])\n"
                        << "    print(n.split('/')[-1], c)\n";
  std::string args;
  // Same "name count" form and order as the script's output, so comparing the two lists checks
  // names, counts and completeness together.
  std::vector<std::string> expected;
  for (int row = 0; row < 18; row++) {
    std::string name = VisualExplorer_Template_name(row);
    std::string stem = name.substr(0, name.rfind('.'));
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + stem + ".png")) << stem;
    args += " " + dir + "/" + name;
    // The files were made in a temporary folder, so the name is placed under a templates.mcf path
    // for the table lookup.
    expected.push_back(name + " " +
                       std::to_string(VisualExplorer_Template_pagesInDocument(("x/templates.mcf/" + name).c_str())));
  }
  std::vector<std::string> counted;
  // args begins with a space and has one before each file, so it can be appended straight to the
  // script's path.
  FILE *p = popen(("/usr/bin/python3 " + script + args).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  while (fgets(line, sizeof line, p) != nullptr) counted.push_back(std::string(line, strcspn(line, "\n")));
  // The loop above has read to the end of the output, so the script is not cut off by closing the
  // pipe.
  pclose(p);
  EXPECT_EQ(counted, expected);
  std::filesystem::remove_all(dir);
}

} // namespace
