// The file viewer's packed theme packages: every member the build packed
// reads back through the resource service exactly as its source file, the
// string table loads in the engine's reader with the strings the
// application formats, and the splash pictures have the sizes each
// package's screens ask for.
#include <gtest/gtest.h>

#include <string.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/blades/blades/format_manager.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/tests/fileviewer_package_fixture.h"
#include "libraries/files/file_rom.h"
#include "libraries/files/file_service.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/resource.h"

namespace {

namespace fs = std::filesystem;

// Each suffix completes both a source folder name under images and a package name: "240" gives the
// folder carbon-blue-240 and the package carbon-blue-240.mcf.
const char *const Sizes[] = {"240", "320", "480", "tablet"};

// Member name -> source file of one package, as the build packs it.
std::map<std::string, fs::path> sourcesOf(const std::string &size) {
  // Keys are paths relative to the folder walked, with forward slashes on every host, so they can
  // be appended to a package URL as they stand: model/en-gb/string-table.src becomes
  // "en-gb/string-table.src". The images folder is walked second, so a name present in both trees
  // would keep the picture folder's file. A missing folder makes the iterator throw, which fails
  // the calling test.
  std::map<std::string, fs::path> members;
  for (const fs::path &folder : {fs::path(KELDA_RESOURCE_SOURCE) / "model",
                                fs::path(KELDA_RESOURCE_SOURCE) / "images" / ("carbon-blue-" + size)})
    for (const auto &entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) members[fs::relative(entry.path(), folder).generic_string()] = entry.path();
  return members;
}

// Tests that need the engine context or soft threads use this fixture. Those that only read source
// files sit in a separate plain TEST suite, since gtest does not allow TEST and TEST_F under one
// suite name.
class FileViewerResources : public fvtest::PackagedResourcesTest {};

TEST_F(FileViewerResources, EveryPackedMemberReadsBackAsItsSource) {
  std::vector<fvtest::PackageRead> reads;
  std::vector<std::string> wanted;
  for (const char *size : Sizes)
    for (const auto &[name, path] : sourcesOf(size)) {
      fvtest::PackageRead r;
      r.url = "res://resource/carbon-blue-" + std::string(size) + ".mcf/" + name;
      reads.push_back(r);
      // Pushed in step with reads, so index i names the same member in both vectors.
      wanted.push_back(fvtest::slurp(path));
    }
  // Every package has the model, the theme, the dialog resources, the
  // string table and its pictures.
  ASSERT_EQ(reads.size(), 4u * 8u + 2u);
  // Each thread gets the address of an element of reads, so the vector has to be complete before
  // the first spawn; a later push_back could move the elements and leave the threads with dangling
  // pointers. The results are looked at only after enter() has returned.
  for (fvtest::PackageRead &r : reads) Pal_Thread_detach(spawn(1, fvtest::packageReadThread, &r, "reader"));
  ASSERT_FALSE(enter());
  for (size_t i = 0; i < reads.size(); i++) {
    // err starts at -1, so a reader that never ran fails here too, as does one whose open or any
    // later read returned an error.
    EXPECT_EQ(reads[i].err, 0) << reads[i].url;
    // Comparing inside EXPECT_TRUE keeps whole binary files out of the failure message; the URL
    // identifies the member.
    EXPECT_TRUE(reads[i].bytes == wanted[i]) << reads[i].url;
  }
}

// The width and height of a PNG (IHDR) or baseline JPEG (SOF0) picture.
std::pair<int, int> pictureSize(const std::string &b) {
  // The comparison starts at byte 1 because a PNG signature opens with a non-text byte before the
  // letters. More than 24 bytes guarantees that both four-byte fields, at 16 and 20, are present.
  if (b.size() > 24 && b.compare(1, 3, "PNG") == 0) {
    // Big-endian read of four bytes. The casts to uint8_t stop a byte of 0x80 or more from being
    // sign-extended into the higher bits.
    auto be = [&](size_t at) { return (int)((uint8_t)b[at] << 24 | (uint8_t)b[at + 1] << 16 | (uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3]); };
    // The signature takes 8 bytes and the chunk's length and type another 8, so the width starts
    // at 16 and the height follows at 20.
    return {be(16), be(20)};
  }
  // Walks the JPEG segments from just after the two-byte start marker. The bound keeps every index
  // used below, up to at + 8, inside the data; an empty string, which is what slurp gives for an
  // unreadable file, never enters the loop.
  for (size_t at = 2; at + 9 < b.size();) {
    if ((uint8_t)b[at] != 0xFF) break;
    uint8_t marker = (uint8_t)b[at + 1];
    size_t length = (uint8_t)b[at + 2] << 8 | (uint8_t)b[at + 3];
    // The frame header stores height before width, so the pair is swapped on return. Bytes 01 40
    // at at + 5 and 00 F0 at at + 7 mean height 320 and width 240, returned as {240, 320}. Other
    // frame types are stepped over like any segment.
    if (marker == 0xC0)
      return {(uint8_t)b[at + 7] << 8 | (uint8_t)b[at + 8], (uint8_t)b[at + 5] << 8 | (uint8_t)b[at + 6]};
    // The stored length counts its own two bytes but not the two of the marker: a segment at 2
    // with length 16 puts the next marker at 20.
    at += 2 + length;
  }
  // No size found. No expected size in these tests is 0 by 0, so an unrecognised picture cannot
  // pass for a good one.
  return {0, 0};
}

TEST(FileViewerResourceFiles, SplashPicturesHaveTheirScreensSizes) {
  const struct {
    const char *size, *name;
    int w, h;
  } rows[] = {
      {"240", "splash-screen-portrait.jpg", 240, 320},     {"240", "splash-screen-landscape.jpg", 320, 240},
      {"320", "splash-screen-portrait.jpg", 320, 480},     {"480", "splash-screen-landscape.jpg", 800, 480},
      {"tablet", "splash-screen-landscape.jpg", 1024, 600}, {"tablet", "splash-screen-portrait.jpg", 600, 1024},
      {"tablet", "xga-splash-screen-landscape.jpg", 1024, 768}, {"tablet", "xga-splash-screen-portrait.jpg", 768, 1024},
  };
  for (const auto &r : rows) {
    auto [w, h] = pictureSize(fvtest::slurp(fs::path(KELDA_RESOURCE_SOURCE) / "images" / ("carbon-blue-" + std::string(r.size)) / r.name));
    EXPECT_EQ(w, r.w) << r.size << " " << r.name;
    EXPECT_EQ(h, r.h) << r.size << " " << r.name;
  }
  for (const char *size : Sizes) {
    auto [w, h] = pictureSize(fvtest::slurp(fs::path(KELDA_RESOURCE_SOURCE) / "images" / ("carbon-blue-" + std::string(size)) / "busy-background.png"));
    // Needed beside the equality check, because an unreadable background gives 0 by 0 and would
    // count as square.
    EXPECT_GT(w, 0) << size;
    EXPECT_EQ(w, h) << size;
  }
}

TEST_F(FileViewerResources, TheDialogPicturesAreCompiledInWithTheirSizes) {
  const struct {
    const char *name;
    int qw, qh, vw, vh;
  } rows[] = {
      {"button-round-blue.png", 18, 18, 34, 34},     {"button-round-darkblue.png", 19, 18, 34, 34},
      {"button-round-red.png", 19, 19, 34, 34},      {"checked-focused.png", 19, 19, 34, 34},
      {"checked-unfocused.png", 19, 19, 34, 34},     {"collar-corner-left.png", 28, 27, 55, 56},
      {"collar-corner-right.png", 29, 27, 55, 56},   {"icon-back.png", 13, 13, 22, 23},
      {"icon-cross.png", 12, 11, 22, 21},            {"icon-info.png", 8, 15, 13, 25},
      {"icon-tick.png", 11, 10, 20, 16},             {"label-darkgrey-left.png", 9, 18, 16, 34},
      {"label-darkgrey-mid.png", 2, 18, 2, 34},      {"label-darkgrey-right.png", 8, 18, 15, 34},
      {"label-lightblue-arrow.png", 19, 18, 35, 34}, {"label-lightblue-left.png", 9, 18, 16, 34},
      {"label-lightblue-mid.png", 2, 18, 2, 34},     {"label-lightblue-right.png", 8, 18, 15, 34},
      {"label-lightgrey-arrow.png", 19, 18, 35, 34}, {"label-lightgrey-left.png", 9, 18, 16, 34},
      {"label-lightgrey-mid.png", 2, 18, 2, 34},     {"label-lightgrey-right.png", 8, 18, 15, 34},
      {"panel-black-centre.png", 1, 1, 1, 1},        {"panel-black-corner-bl.png", 16, 16, 32, 32},
      {"panel-black-corner-br.png", 16, 16, 32, 32}, {"panel-black-corner-tl.png", 16, 16, 32, 32},
      {"panel-black-corner-tr.png", 16, 16, 32, 32}, {"panel-black-edge-b.png", 1, 16, 1, 32},
      {"panel-black-edge-l.png", 16, 1, 32, 1},      {"panel-black-edge-r.png", 16, 1, 32, 1},
      {"panel-black-edge-t.png", 1, 16, 1, 32},      {"textfield-focused.png", 129, 30, 256, 57},
      {"textfield-unfocused.png", 129, 30, 256, 57}, {"unchecked-focused.png", 19, 19, 34, 34},
      {"unchecked-unfocused.png", 19, 19, 34, 34},
  };
  // The total of 71 below rests on this count: one divider plus 35 pictures in each of two sets.
  ASSERT_EQ(sizeof rows / sizeof rows[0], 35u);
  // Counts are compared relative to this value, so files already registered in the context do not
  // matter.
  uint32_t before = RomFss_getCount(ctx);
  ASSERT_EQ(Dialogs_RomFiles_register(ctx), 0);
  EXPECT_EQ(RomFss_getCount(ctx), before + 71);
  // Finds a registered file, leaves its position in *index and measures its bytes. A missing file
  // gives {-1, -1}, which a failure message shows apart from the {0, 0} of a file that is there
  // but not recognised.
  auto sizeOf = [&](const std::string &name, uint32_t *index) {
    RomFile *f = Romfss_find(ctx, name.c_str(), 0, nullptr, index);
    if (f == nullptr) return std::pair<int, int>{-1, -1};
    return pictureSize(std::string((const char *)f->data, f->size));
  };
  const std::string base = "/kelda_dir/dialogs-resources/";
  uint32_t divider = 0, last = 0, index = 0;
  EXPECT_EQ(sizeOf(base + "divider.png", &divider), std::make_pair(2, 2));
  last = divider;
  // The divider, then the qvga set, then the vga set, each in table order.
  for (const char *set : {"qvga/", "vga/"})
    for (const auto &r : rows) {
      bool vga = set[0] == 'v';
      EXPECT_EQ(sizeOf(base + set + r.name, &index), std::make_pair(vga ? r.vw : r.qw, vga ? r.vh : r.qh))
          << set << r.name;
      // Positions must run without a gap. With the divider at d, the qvga rows take d + 1 to d +
      // 35 and the vga rows d + 36 to d + 70, so reordering rows here or in the registered table
      // fails the test.
      EXPECT_EQ(index, last + 1) << set << r.name;
      // Continues from the position found rather than the one expected, so a single shift is not
      // reported again for every later row.
      last = index;
    }
  // Registering again adds nothing.
  ASSERT_EQ(Dialogs_RomFiles_register(ctx), 0);
  EXPECT_EQ(RomFss_getCount(ctx), before + 71);
}

TEST(FileViewerResourceFiles, TheStringTableLoadsWithOneFileNameInTheDeleteQuestion) {
  Kelda_Context *context = KeldaTest_context();
  std::string text = fvtest::slurp(fs::path(KELDA_RESOURCE_SOURCE) / "model" / "en-gb" / "string-table.src");
  Resource *r = Resource_create(context);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Resource_StringManager_initialiseFromText(r, 0, text.data(), text.size()), 0);
  // The strings the application names by number, each with a text.
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 21, 22, 24, 29, 31, 32, 33, 34, 38, 45, 46, 53, 58, 64, 66,
                 72, 86, 448, 449}) {
    // Reset for each id, so a lookup that leaves s alone cannot pass on the previous string.
    const char *s = nullptr;
    EXPECT_EQ(Resource_StringManager_getString(r, 0, id, &s), 0) << id;
    EXPECT_TRUE(s != nullptr && s[0] != '\0') << id;
  }
  const char *question = nullptr;
  ASSERT_EQ(Resource_StringManager_getString(r, 0, 64, &question), 0);
  // Constructing a std::string from a null pointer is undefined, so null becomes an empty string,
  // which then fails the search for '%'.
  std::string q = question != nullptr ? question : "";
  size_t first = q.find('%');
  // Has to stop the test: compare with npos as its position would throw.
  ASSERT_NE(first, std::string::npos) << q;
  EXPECT_EQ(q.compare(first, 2, "%s"), 0) << q;
  // The one "%s" must be the only percent sign, so even an escaped "%%" fails. In "Delete %s?" the
  // first is at 7 and the search from 8 finds nothing.
  EXPECT_EQ(q.find('%', first + 1), std::string::npos) << q;
  // Finalise first, while the memory is still valid, then free the block itself.
  Resource_finalise(r);
  Pal_Mem_free(r);
}

// Every country and currency name the format manager hands out is in the
// table, and the device's two date codes are the date codes it knows for
// this device.
TEST(FileViewerResourceFiles, TheStringTableHoldsTheFormatNamesAndDeviceDateCodes) {
  Kelda_Context *context = KeldaTest_context();
  std::string text = fvtest::slurp(fs::path(KELDA_RESOURCE_SOURCE) / "model" / "en-gb" / "string-table.src");
  Resource *r = Resource_create(context);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Resource_StringManager_initialiseFromText(r, 0, text.data(), text.size()), 0);
  // The ids come from the format manager instead of being listed here, so a name it adopts for one
  // of these 13 country or 23 currency keys is checked against the table without editing the test.
  std::vector<int> ids;
  for (int key = 0; key < 13; key++) ids.push_back(FormatManager_countryName(key));
  for (int key = 0; key < 23; key++) ids.push_back(FormatManager_currencyName(key));
  for (int id : ids) {
    const char *s = nullptr;
    EXPECT_EQ(Resource_StringManager_getString(r, 0, id, &s), 0) << id;
    EXPECT_TRUE(s != nullptr && s[0] != '\0') << id;
  }
  const char *date = nullptr, *dateTime = nullptr;
  ASSERT_EQ(Resource_StringManager_getString(r, 0, 391, &date), 0);
  ASSERT_EQ(Resource_StringManager_getString(r, 0, 392, &dateTime), 0);
  // Stops before the null pointers could reach the parser or the failure messages.
  ASSERT_TRUE(date != nullptr && dateTime != nullptr);
  // Parsing the table's text must give exactly the manager's own flag value, so editing string 391
  // or 392 in the table can break this match even though the string still loads.
  EXPECT_EQ(FormatManager_flagsFromString(nullptr, date), (uint32_t)FormatManager_DateFlags) << date;
  EXPECT_EQ(FormatManager_flagsFromString(nullptr, dateTime), (uint32_t)FormatManager_DateTimeFlags) << dateTime;
  Resource_finalise(r);
  Pal_Mem_free(r);
}

// The number panels and the cell format blade fill their wheels from
// runs of strings (negative styles, decimal places, separators, fraction
// kinds, categories) and title them with others: every one is there, the
// red negative styles start with their marker and the others do not.
TEST(FileViewerResourceFiles, TheStringTableHoldsTheNumberPanelsStrings) {
  Kelda_Context *context = KeldaTest_context();
  std::string text = fvtest::slurp(fs::path(KELDA_RESOURCE_SOURCE) / "model" / "en-gb" / "string-table.src");
  Resource *r = Resource_create(context);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Resource_StringManager_initialiseFromText(r, 0, text.data(), text.size()), 0);
  std::vector<int> ids = {207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219};
  // Adds 41 consecutive ids to the 13 above, 54 in all.
  for (int id = 350; id <= 390; id++) ids.push_back(id);
  for (int id : ids) {
    const char *s = nullptr;
    EXPECT_EQ(Resource_StringManager_getString(r, 0, id, &s), 0) << id;
    EXPECT_TRUE(s != nullptr && s[0] != '\0') << id;
  }
  for (int id = 350; id <= 353; id++) {
    const char *s = nullptr;
    ASSERT_EQ(Resource_StringManager_getString(r, 0, id, &s), 0);
    // Both sides are booleans, so the marker is required on 351 and 353 and forbidden on 350 and
    // 352. The match is case-sensitive and covers only the first three characters.
    EXPECT_EQ(strncmp(s, "Red", 3) == 0, id == 351 || id == 353) << s;
  }
  Resource_finalise(r);
  Pal_Mem_free(r);
}

} // namespace
