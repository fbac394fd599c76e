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

} // namespace
