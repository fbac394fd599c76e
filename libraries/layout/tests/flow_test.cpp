// Flow layout over documents made with the model's constructors and laid
// out with the installed Liberation fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

class Flow : public FlowTest {};

TEST_F(Flow, ParagraphsFillPages) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("margin:1in; font-family:Arial; font-size:12pt");
    b.para(s, "font-size:20pt; font-weight:bold", "A heading");
    b.para(s, nullptr,
           "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor "
           "jugs. How vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow.");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::string dump = FlowDump_pages(doc);
    std::cout << dump;
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, getenv("KELDA_FLOW_PNG")), 0);
    }
  });
}

const char *kLorem =
    "Layout places the words of a paragraph on lines as wide as the column allows, "
    "breaking between words and moving on to the next page when a line no longer fits. "
    "Each run of text is measured with the font it is drawn with, so the lines end where "
    "the real glyph advances say they must.";

// The golden document: three sections of headings and paragraphs at several
// sizes, floats on both sides, forced breaks, a hidden section and a
// right-to-left one.
void buildGolden(FlowDoc &b) {
  Edr_Obj s0 = b.section("margin:1in; font-family:'Times New Roman'; font-size:12pt; height:6in; width:5in");
  b.para(s0, "font-family:Arial; font-size:24pt; font-weight:bold; margin-bottom:6pt", "Flow layout");
  Edr_Obj left = b.block(s0, "float:left; width:1.5in; font-family:Arial; font-size:9pt");
  b.text(left, "A left float beside the text of the paragraph that follows it.");
  b.para(s0, "text-align:justify", kLorem);
  Edr_Obj right = b.block(s0, "float:right; width:1.25in; font-size:10pt; font-style:italic");
  b.text(right, "A right float.");
  b.para(s0, "font-family:'Courier New'; font-size:10pt", "Monospaced text at ten points, placed on lines.");
  Edr_Obj p = b.block(s0, nullptr);
  b.text(p, "A forced line break");
  b.breakAfter(p, Edr_StyleV_BreakLine);
  b.text(p, "ends this line, and a forced page break");
  b.breakAfter(p, Edr_StyleV_BreakPage);
  b.text(p, "moves the rest to the next page.");
  b.para(s0, "font-size:18pt; font-weight:bold", "A second heading");
  b.para(s0, "text-align:center; font-size:11pt", kLorem);
  b.para(s0, "text-align:right; font-size:8pt", kLorem);
  Edr_Obj hidden = b.section("display:none");
  b.para(hidden, nullptr, "Never shown.");
  Edr_Obj rtl = b.section("margin:0.5in; direction:rtl; font-family:Arial; font-size:14pt; height:3in; width:5in");
  b.para(rtl, "text-align:right",
         "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d");
  b.para(rtl, nullptr, "Right to left text starts at the right edge of the column.");
}

TEST_F(Flow, GoldenDocument) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    buildGolden(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::string dump = FlowDump_pages(doc);
    const char *png = getenv("KELDA_FLOW_PNG");
    if (png != nullptr) {
      int32_t count = 0;
      Edr_Layout_countPages(doc, &count);
      for (int32_t i = 0; i < count; i++)
        EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + std::to_string(i) + ".png").c_str()), 0);
    }
    std::string path = std::string(KELDA_SOURCE_DIR) + "/libraries/layout/tests/data/golden_flow.txt";
    if (getenv("KELDA_UPDATE_GOLDEN") != nullptr) std::ofstream(path) << dump;
    std::ifstream in(path);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(dump, want.str());
  });
}

} // namespace
