// Word documents laid out: where list numbers and the text after them
// stand on the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_reader.h"

namespace {

class WordLayout : public FlowTest {};

// The list numbers of a Word 97 file stand in their levels' hanging indents:
// the number where the first line starts, the text after its TAB at the
// level's indent (the hanging indent is the first stop), deeper levels
// further in. Points from the page's left edge; the margin is an inch.
TEST_F(WordLayout, ListNumbersStandInTheirLevelsHangingIndents) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  std::string path = std::string(KELDA_CORPUS_DIR) + "/doc/Lists.doc";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    ASSERT_NE(u, nullptr);
    File *file = nullptr;
    ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
    Url_destroy(u);
    DocumentAgent a = {};
    ASSERT_EQ(MSWord_initialise(ctx, &a), 0);
    ASSERT_EQ(a.translate(ctx, &a, nullptr, file, doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<FlowPages_Line> lines = FlowPages_textLines(doc);
    // Each line's number is its leftmost text.
    struct Line {
      const char *text;
      double numberX, textX;
    } want[] = {
        {"Unordered list 1", 90, 108}, {"Ordered list 1", 90, 108}, {"ML 1:1", 72, 90},
        {"ML 2:1", 90, 108},           {"ML 3:1", 108, 126},
    };
    size_t at = 0;
    for (const Line &w : want) {
      SCOPED_TRACE(w.text);
      bool found = false;
      for (; at < lines.size() && !found; at++) {
        double numberX = 1e9, textX = -1;
        for (const auto &t : lines[at]) {
          if (t.first == w.text) textX = t.second;
          else if (t.first != "\t" && t.second < numberX) numberX = t.second;
        }
        if (textX < 0) continue;
        found = true;
        EXPECT_NEAR(numberX, w.numberX, 0.05);
        EXPECT_NEAR(textX, w.textX, 0.05);
      }
      EXPECT_TRUE(found);
    }
  });
}

} // namespace
