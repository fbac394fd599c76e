// Blades and popups over an open word-processing document, through the
// host's real entry on a phone-sized screen (480 × 800), headless: the test
// build's sequence (tests/start_glue.cpp, KELDA_START_BLADES) shows an
// option blade, a stack of two blades and an option popup beside its
// option, and the script dismisses each with a tap on the document. Every
// screenshot is taken once the viewer reports itself idle (no slide or
// fade running); pixel probes check where the blades rest, the dimmed
// disabled option and the popup's arrow under its body.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Blade = 0x22303C;       // a blade's background picture
const uint32_t Option = 0x4FA3E0;      // an option's picture
const uint32_t PopupBody = 0xF2F4F7;

// The test's own word-processing document: a few short paragraphs.
std::string wordDocument() {
  std::string body;
  for (const char *text : {"Blades over a document", "A paragraph of text under the blades.", "Another one."})
    body += std::string("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

int channel(uint32_t c, int shift) { return (int)(c >> shift & 0xFF); }
// Within tolerance in every channel.
bool near(uint32_t got, uint32_t want, int tolerance) {
  for (int s : {0, 8, 16})
    if (std::abs(channel(got, s) - channel(want, s)) > tolerance) return false;
  return true;
}
std::string hex(uint32_t c) {
  char b[12];
  snprintf(b, sizeof b, "%06X", c);
  return b;
}

// The numbers of the first trace line that starts with prefix.
std::vector<int> traced(const std::string &out, const std::string &prefix) {
  std::vector<int> v;
  size_t at = out.find(prefix);
  if (at == std::string::npos) return v;
  std::string line = out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size());
  for (size_t i = 0; i < line.size();) {
    size_t used = 0;
    v.push_back(std::stoi(line.substr(i), &used));
    i += used;
    while (i < line.size() && line[i] == ' ') i++;
  }
  return v;
}

TEST(FileViewerBlades, BladesAStackAndAPopupOverAWordDocumentEachDismissedByATap) {
  char dir[] = "/tmp/kelda-fvblades-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::path documents = folder / "documents", document = "docx/Styles.docx";
  // The viewer writes into its file folder: it reads a copy.
  if (!OpenHarness_copyFolders(KELDA_CORPUS_DIR, {"docx"}, documents.string()) ||
      access((documents / document).c_str(), R_OK) != 0) {
    documents = folder;
    document = "blades.docx";
    std::ofstream(folder / document, std::ios::binary) << wordDocument();
  }
  std::vector<std::string> lines = {"0 wait idle 120000", "0 screenshot %s/one.png"};
  for (const char *shot : {"stack", "popup", "clear"}) {
    lines.insert(lines.end(), {"0 wait idle 30000", "0 touch down 0 240 300", "0 touch up 0 240 300",
                               "0 wait idle 30000", std::string("0 screenshot %s/") + shot + ".png"});
  }
  lines.insert(lines.end(), {"0 wait idle 30000", "0 exit"});
  std::ofstream script(folder / "script");
  for (std::string line : lines) {
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, folder.string());
    script << line << "\n";
  }
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", "480x800", "--script", (folder / "script").string(),
                                  document.string()},
                                 {"KELDA_DIRECTORY=" + documents.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_BLADES=1"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // The scenes in order, with the tops the blade manager reported: the
  // one-row blade rests at 800 - 120; the taller of the stack at 800 - 200;
  // each tap takes the stack down to the base line.
  std::vector<std::string> seen = OpenHarness_linesWith(run.out, {"Blades: scene", "Blades: top", "Blades: done"});
  EXPECT_EQ(seen, (std::vector<std::string>{"Blades: scene 1 shown", "Blades: top 680", "Blades: top 800",
                                            "Blades: scene 2 shown", "Blades: top 600", "Blades: top 800",
                                            "Blades: scene 3 shown", "Blades: top 680", "Blades: done"}))
      << run.out;

  OpenHarness_Image one, stack, popup, clear;
  ASSERT_TRUE(OpenHarness_readPng((folder / "one.png").string(), &one)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "stack.png").string(), &stack)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "popup.png").string(), &popup)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "clear.png").string(), &clear)) << run.out;

  // The blades rest with their tops at 680 and 600: the blade starts on
  // that row and the document shows above it.
  const struct {
    const OpenHarness_Image *shot;
    int top;
  } tops[] = {{&one, 680}, {&stack, 600}, {&popup, 680}};
  for (const auto &t : tops) {
    EXPECT_TRUE(OpenHarness_nearColour(t.shot->at(5, t.top + 1), Blade)) << t.top << " " << hex(t.shot->at(5, t.top + 1));
    EXPECT_FALSE(OpenHarness_nearColour(t.shot->at(5, t.top - 2), Blade)) << t.top;
    EXPECT_TRUE(OpenHarness_nearColour(t.shot->at(5, 795), Blade)) << t.top << " " << hex(t.shot->at(5, 795));
  }
  // Of the four options the second is disabled: its picture is drawn at
  // alpha 63 over the blade; the others in full. The first shows its tile
  // about its centre, with a sign on it; the second's tile colour is
  // looked for in the same place of its picture's margin, left of the
  // sign.
  std::vector<int> first = traced(run.out, "Blades: option 1 "), second = traced(run.out, "Blades: option 2 ");
  ASSERT_EQ(first.size(), 4u) << run.out;
  ASSERT_EQ(second.size(), 4u) << run.out;
  int ox = first[0] + first[2] / 2, oy = first[1] + first[3] / 2;
  const OpenHarness_Tile *tile = nullptr;
  std::vector<OpenHarness_Tile> tiles = OpenHarness_tiles(one, Option, 40);
  for (const OpenHarness_Tile &t : tiles)
    if (t.l <= ox && ox <= t.r && t.t <= oy && oy <= t.b) tile = &t;
  ASSERT_NE(tile, nullptr) << run.out;
  EXPECT_LT(tile->share, 0.9);
  uint32_t enabled = one.at(tile->l + 2, oy);
  uint32_t disabled = one.at(second[0] + (tile->l - first[0]) + 2, second[1] + second[3] / 2);
  EXPECT_TRUE(OpenHarness_nearColour(enabled, Option)) << hex(enabled);
  uint32_t blended = 0;
  for (int s : {0, 8, 16})
    blended |= (uint32_t)(channel(Blade, s) + (channel(Option, s) - channel(Blade, s)) * 63 / 255) << s;
  EXPECT_TRUE(near(disabled, blended, 12)) << hex(disabled) << " want " << hex(blended);

  // The popup stands above its option with the down arrow under the body,
  // pointing at the option's centre.
  std::vector<int> box = traced(run.out, "Blades: popup "), third = traced(run.out, "Blades: option 3 ");
  ASSERT_EQ(box.size(), 4u) << run.out;
  ASSERT_EQ(third.size(), 4u) << run.out;
  int cx = third[0] + third[2] / 2;
  EXPECT_LE(box[1] + box[3], third[1] + 8) << run.out; // above the option, overlapping by the margin at most
  EXPECT_TRUE(OpenHarness_nearColour(popup.at(box[0] + 3, box[1] + 3), PopupBody)) << hex(popup.at(box[0] + 3, box[1] + 3));
  EXPECT_TRUE(OpenHarness_nearColour(popup.at(cx, box[1] + box[3] - 4), PopupBody)) << hex(popup.at(cx, box[1] + box[3] - 4));
  EXPECT_FALSE(OpenHarness_nearColour(popup.at(box[0] + 3, box[1] + box[3] - 4), PopupBody));

  // Once everything is dismissed the document shows down to the bottom.
  EXPECT_FALSE(OpenHarness_nearColour(clear.at(5, 700), Blade)) << hex(clear.at(5, 700));
  EXPECT_FALSE(OpenHarness_nearColour(clear.at(5, 795), Blade));

  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"one", "stack", "popup", "clear"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("blades-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
}

} // namespace
