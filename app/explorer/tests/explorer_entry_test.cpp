// The explorer's entries: row records read from a listing (paths beyond
// the path buffer, archives by name, folders by attribute), the special
// rows, display names, dates, icons and cutting texts at UTF-8 boundaries.
#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <string>

#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/tests/explorer_fixture.h"
#include "libraries/files/file_path.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/text/ue2_text.h"

using namespace explorertest;

namespace {

// One listing row as the knownFiles view hands it out.
std::string row(int id, int attrib, const std::string &path, const std::string &name, long long size = 10) {
  // A SELECT of constants serves as the listing, so no index row has to exist for it. Path and
  // name go between single quotes unescaped, so neither may contain a quote. Both times lie above
  // INT32_MAX (2147483647) but fit in 32 unsigned bits.
  return "SELECT " + std::to_string(id) + " AS id, " + std::to_string(attrib) + " AS attrib, 4000000000 AS "
         "modifiedTime, '" + path + "' AS path, '" + name + "' AS name, 4100000000 AS accessTime, " +
         std::to_string(size) + " AS fileSize";
}

TEST_F(ExplorerTest, ResultRowsKnowArchivesFoldersAndTheirPaths) {
  run([&] {
    record();
    openIndex();
    struct Case {
      int attrib;
      const char *path, *name;
      uint32_t type;
      const char *full;
    } cases[] = {
        {0, "file://localhost/docs", "report.doc", VisualExplorer_Entry_File, "file://localhost/docs/report.doc"},
        {0, "file://localhost/docs/", "Old.ZIP", VisualExplorer_Entry_Archive, "file://localhost/docs/Old.ZIP"},
        {4, "file://localhost/docs", "unpacked.zip", VisualExplorer_Entry_Folder, "file://localhost/docs/unpacked.zip"},
    };
    // The second case has a trailing slash that must not be doubled and an upper-case extension
    // that must still mean an archive. In the third, attrib 4 wins over the name: "unpacked.zip"
    // is a folder.
    for (const Case &c : cases) {
      listing(row(7, c.attrib, c.path, c.name));
      VisualExplorerEntryInfo info = {};
      char buffer[128];
      ASSERT_EQ(number(VisualExplorer_Entry_results(x, 1, buffer, sizeof buffer, &info)), 0) << c.name;
      EXPECT_EQ(info.type, c.type) << c.name;
      EXPECT_STREQ(info.path, c.full);
      // A comparison of pointers, not texts: a path that fits is built in the caller's buffer, so
      // the record must be cleared before that buffer goes out of scope.
      EXPECT_EQ(info.path, buffer);
      EXPECT_STREQ(info.path + info.nameOffset, c.name);
      EXPECT_EQ(info.id, 7);
      EXPECT_EQ(info.modifiedTime, 4000000000u); // after 2038
      EXPECT_EQ(info.accessTime, 4100000000u);
      EXPECT_EQ(info.fileSize, 10);
      VisualExplorer_Entry_clear(x, &info);
    }
    // A path longer than the buffer gets its own block; clear frees it and
    // leaves the buffer alone (the sanitizer sees any mistake).
    std::string deep = "file://localhost/" + std::string(450, 'd');
    // The path comes to 17 + 450 + 6 = 473 characters, far beyond the 64 bytes of the buffer
    // below.
    listing(row(8, 0, deep, "x.doc"));
    VisualExplorerEntryInfo info = {};
    char small[64];
    ASSERT_EQ(number(VisualExplorer_Entry_results(x, 0, small, sizeof small, &info)), 0);
    EXPECT_NE(info.path, small);
    EXPECT_EQ(std::string(info.path), deep + "/x.doc");
    VisualExplorer_Entry_clear(x, &info);
    EXPECT_EQ(info.path, nullptr);
    // In an archive rows have no index id.
    x->mode = VisualExplorer_Mode_Zip;
    // The row itself carries id 9, so the -1 expected below can come only from the archive mode.
    listing(row(9, 0, "file://localhost/a.zip", "in.doc"));
    ASSERT_EQ(number(VisualExplorer_Entry_results(x, 1, small, sizeof small, &info)), 0);
    EXPECT_EQ(info.id, -1);
    VisualExplorer_Entry_clear(x, &info);
    // A row beyond the listing fails and leaves a zeroed record.
    EXPECT_NE(number(VisualExplorer_Entry_results(x, 5, small, sizeof small, &info)), 0);
    EXPECT_EQ(info.path, nullptr);
  });
}

// Panel rows and listing rows are counted differently here: with both special rows switched on,
// row 0 is the header, row 1 is ".." and row 2 is the first and only row of the listing. The
// volumes option adds nothing, as this record has no volume list.
TEST_F(ExplorerTest, HeaderAndUpRowsComeBeforeTheResults) {
  run([&] {
    record();
    openIndex();
    // The folder is given with a trailing slash, and the header is expected to show it without
    // one.
    x->cwd = UE2String_duplicate("file://localhost/docs/");
    x->options = VisualExplorer_Option_Header | VisualExplorer_Option_UpEntry | VisualExplorer_Option_Volumes;
    listing(row(3, 0, "file://localhost/docs", "a.doc"));
    VisualExplorerEntryInfo info = {};
    ASSERT_EQ(number(VisualExplorer_Entry_details(x, 0, &info)), 0);
    EXPECT_EQ(info.type, VisualExplorer_Entry_Header);
    EXPECT_EQ(info.attrib, 4);
    EXPECT_STREQ(info.path, "file://localhost/docs");
    VisualExplorer_Entry_clear(x, &info);
    ASSERT_EQ(number(VisualExplorer_Entry_details(x, 1, &info)), 0);
    EXPECT_EQ(info.type, VisualExplorer_Entry_Folder);
    EXPECT_STREQ(info.path, "..");
    VisualExplorer_Entry_clear(x, &info);
    // The record keeps the panel's row number, 2, although the data comes from the listing's first
    // row.
    ASSERT_EQ(number(VisualExplorer_Entry_details(x, 2, &info)), 0);
    EXPECT_EQ(info.row, 2);
    EXPECT_EQ(info.id, 3);
    EXPECT_STREQ(info.path, "file://localhost/docs/a.doc");
    // Details are built in the record's own buffer, so a path that fits there shares its storage
    // with the next row's path.
    EXPECT_EQ(info.path, x->pathBuffer);
    VisualExplorer_Entry_clear(x, &info);
    // Recent documents: no special rows, thumbnails.
    x->mode = VisualExplorer_Mode_Recent;
    // The options still ask for a header and an up row; the mode alone makes row 0 the document.
    ASSERT_EQ(number(VisualExplorer_Entry_details(x, 0, &info)), 0);
    EXPECT_EQ(info.id, 3);
    EXPECT_EQ(info.thumbnail, 1);
    VisualExplorer_Entry_clear(x, &info);
    // TearDown frees cwd as well, so the pointer has to be nulled once it is freed here.
    UE2Mem_free(x->cwd);
    x->cwd = nullptr;
  });
}

TEST_F(ExplorerTest, DisplayNamesOfPlainFolders) {
  run([&] {
    record();
    // Starting at -1 shows that the call really wrote the 0 expected for a plain folder.
    int32_t kind = -1;
    char *text = nullptr;
    ASSERT_EQ(number(VisualExplorer_getDisplayName(x, "file://localhost/media/card", nullptr, &kind, &text)), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_STREQ(text, "media/card");
    // Each successful call hands over a new text that the caller must free before the pointer is
    // used again.
    UE2Mem_free(text);
    ASSERT_EQ(number(VisualExplorer_getDisplayName(x, "file://templates/", nullptr, &kind, &text)), 0);
    EXPECT_EQ(kind, 6);
    UE2Mem_free(text);
    EXPECT_NE(number(VisualExplorer_getDisplayName(x, nullptr, nullptr, &kind, &text)), 0);
  });
}

// The entry's type is decided before the extension: a template named "a.docx" has no icon at all,
// while a file with the same extension gets the docx one. Extensions match in either case, and an
// unknown one falls back to the "any" icon.
TEST(ExplorerEntryText, IconsFollowTheEntryAndFileType) {
  struct Case {
    uint32_t type;
    const char *name, *icon;
  } cases[] = {
      {VisualExplorer_Entry_File, "a.doc", "res://app/explorer-doc.png"},
      {VisualExplorer_Entry_File, "a.DOCX", "res://app/explorer-docx.png"},
      {VisualExplorer_Entry_File, "a.pdf", "res://app/explorer-pdf.png"},
      {VisualExplorer_Entry_File, "a.txt", "res://app/explorer-txt.png"},
      {VisualExplorer_Entry_File, "a.png", "res://app/explorer-img.png"},
      {VisualExplorer_Entry_File, "a.unknown", "res://app/explorer-any.png"},
      {VisualExplorer_Entry_Archive, "a.zip", "res://app/explorer-zip.png"},
      {VisualExplorer_Entry_Folder, "a", "res://app/explorer-dir.png"},
      {VisualExplorer_Entry_Card, "a", "res://app/explorer-card.png"},
      {VisualExplorer_Entry_Template, "a.docx", nullptr},
  };
  for (const Case &c : cases) {
    const char *icon = VisualExplorer_Entry_icon(c.type, c.name);
    if (c.icon == nullptr)
      EXPECT_EQ(icon, nullptr) << c.name;
    else
      EXPECT_STREQ(icon, c.icon) << c.name;
  }
}

// The size includes the terminator. Size 4 leaves three bytes, so "ab" plus a three-byte character
// is cut to "ab"; the whole text needs 2 + 3 + 1 = 6. In "a\xC3\xA9z" with size 3 only the lead
// byte would fit, so it is dropped too.
TEST(ExplorerEntryText, CopiesStopAtWholeCharacters) {
  struct Case {
    const char *text;
    size_t size;
    const char *out;
  } cases[] = {
      {"abcdef", 4, "abc"},
      {"ab\xE6\x97\xA5", 4, "ab"},      // a three-byte character does not fit
      {"ab\xE6\x97\xA5", 6, "ab\xE6\x97\xA5"},
      {"a\xC3\xA9z", 3, "a"},          // two-byte character cut after its lead
      {"", 4, ""},
  };
  for (const Case &c : cases) {
    char out[16];
    // Filling with 'X' leaves no zero byte behind by chance, so a terminator the copy forgot would
    // show up as extra characters.
    memset(out, 'X', sizeof out);
    VisualExplorer_copyUtf8(out, c.size, c.text, strlen(c.text));
    EXPECT_STREQ(out, c.out) << c.text << " " << c.size;
  }
}

} // namespace

namespace {

// An entry panel holding labels with the given ids.
UE2Control *entryPanel(UE2Application *app, std::initializer_list<int32_t> ids) {
  // The caller owns the returned control and destroys it, which is why the panel itself is not
  // released here.
  UE2Panel *panel = nullptr;
  EXPECT_EQ(number(UE2Panel_create(app, nullptr, 1001, 0, 0, &panel)), 0);
  for (int32_t id : ids) {
    UE2Label *l = nullptr;
    EXPECT_EQ(number(UE2Label_create(app, nullptr, id, 0, 0, &l)), 0);
    EXPECT_EQ(number(UE2Panel_addControl(panel, &l->control)), 0);
    // Only this function's reference goes; the panel keeps the label, and labelOf finds it again
    // by its id.
    UE2Label_destroy(l);
  }
  return &panel->control;
}

// The label comes with a reference of its own, so each caller must pass it to UE2Label_destroy.
UE2Label *labelOf(UE2Control *entry, int32_t id) {
  UE2Control *c = nullptr;
  EXPECT_EQ(number(UE2Panel_getControl(UE2Panel_fromControl(entry, 0), id, &c)), 0);
  return UE2Label_fromControl(c, 0);
}

std::string textOf(UE2Control *entry, int32_t id) {
  UE2Label *l = labelOf(entry, id);
  char *text = nullptr;
  EXPECT_EQ(number(UE2Label_getText(l, &text)), 0);
  // A label without text and one with an empty text both read as "", which is what the check after
  // undecorating relies on.
  std::string s = text != nullptr ? text : "";
  UE2Mem_free(text);
  UE2Label_destroy(l);
  return s;
}

TEST_F(ExplorerTest, DecorationShowsTheNameDateSizeAndTypeColour) {
  run([&] {
    record();
    UE2Control *entry = entryPanel(app, {1, 10});
    // The record only borrows this array. It is never passed to VisualExplorer_Entry_clear, so
    // nothing tries to free it.
    char path[] = "file://localhost/docs/budget.xls";
    VisualExplorerEntryInfo info = {};
    info.path = path;
    info.nameOffset = 22;
    info.modifiedTime = 4000000000u;
    info.fileSize = 2048;
    ASSERT_EQ(number(VisualExplorer_Entry_decorate(x, &info, entry, 0)), 0);
    // Without a title label the whole path is the name.
    EXPECT_EQ(textOf(entry, 1), path);
    char size[32];
    FilePath_formatFileSize64(size, sizeof size, 2048);
    std::string line = textOf(entry, 10);
    // The line must be longer than " - " and the size together, so some date text stands in front.
    // The assertion also keeps the unsigned subtraction in the next check from wrapping round.
    ASSERT_GT(line.size(), strlen(size) + 3);
    EXPECT_EQ(line.substr(line.size() - strlen(size) - 3), std::string(" - ") + size);
    // The second line takes the display colour of the file's type.
    UE2Label *l = labelOf(entry, 10);
    UE2TextParams *params = nullptr;
    uint32_t colour = 0;
    ASSERT_EQ(number(UE2Label_getTextParams(l, &params)), 0);
    EXPECT_EQ(number(UE2TextParams_getColour(params, &colour)), 0);
    // The expected colour is worked out from the bare name, so the folder part of the path must
    // not influence it.
    EXPECT_EQ(colour, FilePath_fileColourCode((int)FilePath_fileType("budget.xls", nullptr, nullptr)));
    UE2TextParams_destroy(params);
    UE2Label_destroy(l);

    // With a title label only the name part is shown; no time, no date.
    UE2Label *title = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 5, 0, 0, &title)), 0);
    x->ui.title = title;
    info.modifiedTime = 0;
    ASSERT_EQ(number(VisualExplorer_Entry_decorate(x, &info, entry, 0)), 0);
    EXPECT_EQ(textOf(entry, 1), "budget.xls");
    // With a time of 0 the separator goes along with the date, leaving exactly the size.
    EXPECT_EQ(textOf(entry, 10), size);
    // The record only borrows the title, so it is detached before the label dies; TearDown still
    // passes the record to the panel's clean-up.
    x->ui.title = nullptr;
    UE2Label_destroy(title);

    ASSERT_EQ(number(VisualExplorer_Entry_undecorate(x, entry, 0)), 0);
    EXPECT_EQ(textOf(entry, 1), "");
    UE2Control_destroy(entry);
  });
}

TEST_F(ExplorerTest, TemplateEntriesSwitchBetweenTheirTwoLooks) {
  run([&] {
    record();
    UE2Control *entry = entryPanel(app, {1, 3, 4, 6, 7, 8});
    // One character per label in the order 1, 3, 4, 6, 7, 8: '1' for alpha 255, '0' for 0 and '?'
    // for anything between, so a half-faded label fails the comparison too.
    auto alphas = [&] {
      std::string s;
      for (int32_t id : {1, 3, 4, 6, 7, 8}) {
        UE2Label *l = labelOf(entry, id);
        uint8_t a = 0;
        EXPECT_EQ(number(UE2Control_getAlpha(&l->control, &a)), 0);
        s += a == 255 ? '1' : a == 0 ? '0' : '?';
        UE2Label_destroy(l);
      }
      return s;
    };
    ASSERT_EQ(number(VisualExplorer_Entry_resetTrans(x, entry, VisualExplorer_Templates_Designs)), 0);
    EXPECT_EQ(alphas(), "000111"); // the design look: 6-8 shown, 1, 3, 4 hidden
    // The same entry is switched back, so the second look must undo every alpha the first one set.
    ASSERT_EQ(number(VisualExplorer_Entry_resetTrans(x, entry, VisualExplorer_Templates_Blanks)), 0);
    EXPECT_EQ(alphas(), "111000");
    UE2Control_destroy(entry);
  });
}

} // namespace
