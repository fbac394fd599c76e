// Flow layout over documents made with the model's constructors and laid
// out with the installed Liberation fonts.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <map>
#include <vector>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/render/render_slot.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

class Flow : public FlowTest {};

// A text run as laid out: page number in its section, offset, width and
// text, in page order.
struct TextRun {
  int32_t page, x, y, w;
  std::string text;
  int32_t top, size; // box top (before the offset) and font size
};

std::vector<TextRun> runs(Edr *doc) {
  std::vector<TextRun> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *page, int32_t, Edr_Layout_StaticObject *o) {
    if (o->kind != LayoutObject_Text) return;
    auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    out.push_back({page->page, o->dx, o->dy, o->box.x1 - o->box.x0, FlowPages_text(o), o->box.y1,
                   t->attrs != nullptr ? t->attrs->fontSize : 0});
  });
  return out;
}

const char *kWords =
    "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
    "sixteen seventeen eighteen nineteen twenty";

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
// sizes, a running header and a footer with the page number, floats on both
// sides, forced breaks, a hidden section and a right-to-left one.
void buildGolden(FlowDoc &b) {
  Edr_Obj s0 = b.section("margin:1in; font-family:'Times New Roman'; font-size:12pt; height:6in; width:5in");
  for (int k = 0; k < 3; k++) b.number(s0, Edr_StyleP_KeldaMasterPageFirst + k, 1);
  b.para(b.master(1, 0), "margin-top:0.4in; font-family:Arial; font-size:9pt; text-align:right",
         "Flow layout: the running header");
  Edr_Obj footer = b.master(1, 1);
  b.length(footer, Edr_StyleP_MarginBottom, FlowPt(36));
  Edr_Obj fp = b.block(footer, "font-family:Arial; font-size:9pt; text-align:center");
  b.text(fp, "Page ");
  Edr_Obj number = b.span(fp);
  b.keyword(number, Edr_StyleP_KeldaInsertPageNumber, Edr_StyleV_Decimal);
  b.text(number, "#");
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
  Edr_Obj mixed = b.block(rtl, nullptr);
  b.text(mixed, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d ");
  Edr_Obj ltr = b.span(mixed, "direction:ltr; font-family:'Courier New'");
  b.text(ltr, "left to ");
  b.text(ltr, "right");
  b.text(mixed, " \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d");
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

TEST_F(Flow, PageSizes) {
  struct Case {
    const char *css;
    int32_t type;
    int32_t width, height; // 0x80000000 height: no bottom
  } cases[] = {
      {"", 0, 0x84000, 766306},                     // the default page
      {"height:0", 0, 0x84000, 766306},             // 297 mm
      {"width:5in; height:3in", 0, 5 * 65536, 3 * 65536},
      {"width:4in; height:0.1in; margin-bottom:0.5in", 302, 4 * 65536, -1}, // follows the content
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(c.type);
      Edr_Obj s = b.section(c.css);
      b.para(s, "margin-bottom:0.5in", "Some text.");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      ASSERT_EQ(FlowPages_count(doc), 1) << c.css;
      BoundingBox box = FlowPages_box(doc, 0);
      EXPECT_EQ(box.x1 - box.x0, c.width) << c.css;
      if (c.height >= 0) {
        EXPECT_EQ(box.y1 - box.y0, c.height) << c.css;
      } else {
        // One line of 16-point text and the bottom margin.
        EXPECT_GT(box.y1 - box.y0, 65536 / 2) << c.css;
        EXPECT_LT(box.y1 - box.y0, 65536) << c.css;
      }
    });
  }
}

TEST_F(Flow, SectionsThumbnailsAndHypertext) {
  // A thumbnail document lays out its first section only; a hidden section
  // gets no page.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.para(b.section(), nullptr, "first");
    b.para(b.section("display:none"), nullptr, "hidden");
    b.para(b.section(), nullptr, "third");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<int32_t> sections;
    for (int32_t i = 0; i < FlowPages_count(doc); i++) {
      int32_t sec = -1, pg = -1;
      Edr_Layout_getSectionAndPage(&sec, &pg, doc, i);
      sections.push_back(sec);
    }
    EXPECT_EQ(sections, (std::vector<int32_t>{0, 2}));
    Edr_Layout_destroyPageList(doc);
    doc->forThumbnail = 1;
    for (Edr_Obj s = Edr_getFirstObjectInGroup(root); s != nullptr; s = Edr_getNextObjectInGroup(s))
      s->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_EQ(FlowPages_count(doc), 1);
    doc->forThumbnail = 0;
  });
  // A hypertext document keeps pages it does not lay out again.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s0 = b.section();
    b.para(s0, nullptr, "first");
    b.para(b.section(), nullptr, "second");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 2);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 1, 0, 0), 0);
    Layout_Container *before = page->root;
    Edr_Layout_releasePage(page, 0);
    s0->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 1, 0, 0), 0);
    EXPECT_EQ(page->root, before);
    Edr_Layout_releasePage(page, 0);
  });
  // Pages are outdated and pruned when their section is laid out again,
  // except in a hypertext document: a section of an embedded document
  // that comes out empty (no page handed over) loses its old page, but
  // keeps it in hypertext.
  for (int32_t type : {0, 302}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(type);
      FlowDoc b(doc, root);
      b.type(type);
      Edr_Obj s = b.section("width:3in; height:2in");
      Edr_Obj p = b.para(s, nullptr, "soon hidden");
      doc->isRoot = 0;
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      ASSERT_EQ(FlowPages_count(doc), 1);
      b.keyword(p, Edr_StyleP_Display, Edr_StyleV_None);
      s->flags |= Edr_Flag_Changed;
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      doc->isRoot = 1;
      EXPECT_EQ(FlowPages_count(doc), type == 302 ? 1 : 0);
    });
  }
}

TEST_F(Flow, FloatToleranceAndPositionedBlocks) {
  // A 3-inch column; a left float 22 units wider still takes it, 23 wider
  // moves on to the next page.
  for (int32_t extra : {22, 23}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:3in; height:2in");
      Edr_Obj f = b.block(s, "float:left");
      b.length(f, Edr_StyleP_Width, 3 * 65536 + extra);
      b.text(f, "float");
      b.para(s, nullptr, "after");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextRun> r = runs(doc);
      ASSERT_GE(r.size(), 2u);
      EXPECT_EQ(r[0].text, "float");
      EXPECT_EQ(r[0].page, extra == 22 ? 0 : 1) << extra;
    });
  }
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:4in");
    b.para(s, "width:3in; margin-left:auto; margin-right:auto", "centred");
    b.para(s, "position:absolute; right:0; width:1in", "abs");
    b.para(s, "position:relative; top:10pt", "rel");
    b.para(s, nullptr, "next");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::map<std::string, TextRun> r;
    for (const TextRun &run : runs(doc)) r[run.text] = run;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r["centred"].x, 65536 * 3 / 2); // 1.5 inches in
    EXPECT_EQ(r["abs"].x, 5 * 65536);         // its box ends at the right edge
    // The absolute block takes no room: "rel" follows "centred" directly,
    // moved 10 points down, and "next" is not moved by it.
    int32_t line = (r["centred"].y - r["next"].y) / 2;
    EXPECT_NEAR(r["rel"].y, r["centred"].y - line - FlowPt(10), 2);
  });
}

TEST_F(Flow, LinesIndentsAndWhiteSpace) {
  struct Case {
    const char *css;
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", "one two three four five", {"one two three four", "five"}},
      {"white-space:nowrap", "one two three four five", {"one two three four five"}},
      {"white-space:pre", "one  two\nthree", {"one  two", "three"}},
      {"", "unbreakablewordwiderthantheline next", {"unbreakablewordwiderthantheline", "next"}},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:1.5in; font-family:Arial; font-size:12pt");
      b.para(s, c.css, c.text);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<std::string> got;
      for (const TextRun &r : runs(doc)) got.push_back(r.text);
      EXPECT_EQ(got, c.lines) << c.css << " " << c.text;
    });
  }
  // A text indent moves the first line only; in a Word document a negative
  // indent beside a left float is not applied.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in");
    b.para(s, "text-indent:0.5in", kWords);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    ASSERT_GE(r.size(), 2u);
    EXPECT_NEAR(r[0].x, 65536 / 2, 4);
    EXPECT_EQ(r[1].x, 0);
  });
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(301);
    Edr_Obj s = b.section("width:4in");
    b.para(s, "float:left; width:1in", "f");
    b.para(s, "text-indent:-0.25in", "beside the float");
    doc->isRoot = 0;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    doc->isRoot = 1;
    std::vector<TextRun> r = runs(doc);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].x, 65536); // right of the float, no negative indent
  });
}

// Fails the run when body has not returned within a generous bound: a
// layout that spins ends the program with a message instead of hanging.
void withinBound(const char *what, const std::function<void()> &body) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> l(m);
    if (!cv.wait_for(l, std::chrono::seconds(120), [&] { return done; })) {
      fprintf(stderr, "%s: still laying out after 120 s\n", what);
      std::_Exit(1);
    }
  });
  body();
  {
    std::lock_guard<std::mutex> l(m);
    done = true;
  }
  cv.notify_one();
  guard.join();
}

// Text held 8-bit lays out as its 16-bit form does, tabs and line breaks
// among it, in white-space that keeps them (a line feed before a tab spun).
TEST_F(Flow, EightBitTextWithTabsAndBreaksLaysOutAsSixteenBit) {
  const std::string text = "Name of the first entry\tits value\nthe second line\tafter a tab\r\nand the last one";
  for (int32_t type : {0, 301}) {
    std::vector<std::string> lines[2];
    for (int narrow = 0; narrow < 2; narrow++) {
      withinBound(narrow ? "8-bit text" : "16-bit text", [&] {
        withFlowDoc([&](Edr *&doc, Edr_Obj root) {
          FlowDoc b(doc, root);
          b.type(type);
          Edr_Obj s = b.section("width:4in; font-family:Arial; font-size:12pt");
          Edr_Obj p = b.block(s);
          b.keyword(p, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
          b.length(p, Edr_StyleP_KeldaTabstopWidth, 65536 / 2);
          std::vector<uint16_t> w(text.begin(), text.end());
          Edr_Obj t = nullptr;
          ASSERT_EQ(narrow ? Edr_Primitive_narrowText(doc, p, 2, &t, w.data(), (int)w.size())
                           : Edr_Primitive_text(doc, p, 2, &t, w.data(), (int)w.size()),
                    0);
          ASSERT_EQ(Edr_Text_isNarrow(Edr_getTextData(t)), narrow);
          ASSERT_EQ(FlowDoc_layout(doc), 0);
          for (const FlowPages_Line &line : FlowPages_textLines(doc)) {
            std::string words;
            for (const auto &run : line) words += (words.empty() ? "" : "|") + run.first;
            lines[narrow].push_back(words);
          }
        });
      });
    }
    ASSERT_EQ(lines[0].size(), 3u) << "type " << type;
    EXPECT_EQ(lines[1], lines[0]) << "type " << type;
  }
}

// A non-breaking space or hyphen holds its words on one line; a soft
// hyphen takes no room (the line never breaks there).
TEST_F(Flow, NoBreakAtNonBreakingSpacesAndHyphens) {
  auto lay = [&](const char *text, std::vector<TextRun> &out) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:1.5in; font-family:Arial; font-size:12pt");
      b.para(s, "", text);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      out = runs(doc);
    });
  };
  struct Case {
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three four\u00A0five", {"one two three", "four\xA0" "five"}},
      {"one two three four\u2011five", {"one two three", "four\x11" "five"}},
      {"one two three four\u00ADfive", {"one two three", "four\xAD" "five"}},
  };
  for (const Case &c : cases) {
    std::vector<TextRun> r;
    lay(c.text, r);
    std::vector<std::string> got;
    for (const TextRun &t : r) got.push_back(t.text);
    EXPECT_EQ(got, c.lines) << c.text;
  }
  std::vector<TextRun> soft, plain;
  lay("four\u00ADfive", soft);
  lay("fourfive", plain);
  ASSERT_EQ(soft.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(soft[0].w, plain[0].w);
}

TEST_F(Flow, LineHeights) {
  // The distance between the baselines of two lines of Arial.
  struct Case {
    const char *css;
    int32_t type;
    int32_t specKind, specValue; // -1: no line-height rule
    int32_t grid;
    double points;
  } cases[] = {
      {"line-height:2", 0, -1, 0, 0, 24.0},
      {"line-height:30pt", 0, -1, 0, 0, 30.0},
      {"", 0, 0, FlowPt(10), 0, 10.0},                // exact, below the content
      {"", 305, 1, 0x640000, 0, 12 * 1.19792},       // presentation, 100 %
      {"font-size:19pt", 301, -1, 0, 65536 / 4, 36.0}, // 0.3 in on a 0.25 in grid
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(c.type);
      Edr_Obj s = b.section("width:1in; font-family:Arial; font-size:12pt");
      Edr_Obj p = b.para(s, c.css, "aaaa bbbb cccc");
      if (c.specKind >= 0) b.lineSpec(p, c.specKind, c.specValue);
      if (c.grid > 0) b.length(p, Edr_StyleP_KeldaLineGridHeight, c.grid);
      doc->isRoot = c.type == 0;
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      doc->isRoot = 1;
      std::vector<TextRun> r = runs(doc);
      ASSERT_GE(r.size(), 2u) << c.css << " " << c.specKind;
      EXPECT_NEAR((r[0].y - r[1].y) * 72.0 / 65536, c.points, 0.05) << c.css << " " << c.specKind;
    });
  }
}

// Each line of a one-section document, top line first: its baseline and
// the left and right ends of its text.
struct LineEnds {
  int32_t y, left, right;
};

std::vector<LineEnds> lineEnds(Edr *doc) {
  std::vector<LineEnds> out;
  for (const TextRun &r : runs(doc)) {
    auto l = std::find_if(out.begin(), out.end(), [&](const LineEnds &e) { return e.y == r.y; });
    if (l == out.end()) {
      out.push_back({r.y, r.x, r.x + r.w});
    } else {
      l->left = std::min(l->left, r.x);
      l->right = std::max(l->right, r.x + r.w);
    }
  }
  return out;
}

TEST_F(Flow, JustifiedAndRightToLeftLines) {
  // A 2-inch column. Justified lines reach both edges, except the last one
  // and the one ending at a forced line break (after the first "twenty").
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; font-family:Arial; font-size:12pt");
    Edr_Obj p = b.para(s, "text-align:justify", kWords);
    b.breakAfter(p, Edr_StyleV_BreakLine);
    b.text(p, kWords);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int32_t breakY = 0;
    for (const TextRun &run : runs(doc))
      if (run.text.find("twenty") != std::string::npos) {
        breakY = run.y;
        break;
      }
    std::vector<LineEnds> lines = lineEnds(doc);
    ASSERT_GE(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); i++) {
      bool widened = lines[i].y != breakY && i + 1 < lines.size();
      EXPECT_EQ(lines[i].left, 0) << i;
      EXPECT_LE(lines[i].right, 2 * 65536 + 2) << i;
      EXPECT_EQ(lines[i].right > 2 * 65536 - FlowPt(1), widened) << i;
    }
  });
  // A right-to-left line stays at the right edge when aligned Right and
  // moves by the whole slack to the left edge when aligned Left.
  struct Case {
    const char *css;
    bool atRight;
  } cases[] = {{"direction:rtl; text-align:right", true}, {"direction:rtl; text-align:left", false}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:3in; font-family:Arial; font-size:12pt");
      b.para(s, c.css, "short line");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<LineEnds> lines = lineEnds(doc);
      ASSERT_EQ(lines.size(), 1u) << c.css;
      if (c.atRight) {
        EXPECT_NEAR(lines[0].right, 3 * 65536, 2) << c.css;
      } else {
        EXPECT_NEAR(lines[0].left, 0, 2) << c.css;
      }
      EXPECT_LT(lines[0].right - lines[0].left, 65536) << c.css;
    });
  }
}

TEST_F(Flow, VerticalAlignmentOfText) {
  // "x" then a span: the span's baseline against the line's.
  const char *cases[] = {"vertical-align:super", "vertical-align:sub", "vertical-align:text-top",
                         "vertical-align:middle; font-size:6pt", "vertical-align:3pt"};
  for (const char *css : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      Edr_Obj p = b.block(s);
      b.text(p, "x ");
      b.text(b.span(p, css), "y");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextRun> r = runs(doc);
      ASSERT_EQ(r.size(), 2u) << css;
      int32_t rise = r[1].y - r[0].y;
      int32_t a = 0, d = 0;
      const char *name = "Arial";
      Font_Handle *h = nullptr;
      ASSERT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &h), 0);
      ASSERT_EQ(Font_getVerticalExtent(h, 12 << 16, &a, &d), 0);
      Font_close(h);
      std::string c = css;
      if (c == "vertical-align:super") {
        EXPECT_EQ(r[1].size, kelda_QEV_Font_getSize(nullptr, 2, r[0].size));
        EXPECT_EQ(rise, kelda_QEV_Font_getSize(nullptr, 3, r[1].size));
      } else if (c == "vertical-align:sub") {
        EXPECT_EQ(rise, -kelda_QEV_Font_getSize(nullptr, 1, r[1].size));
      } else if (c == "vertical-align:text-top") {
        EXPECT_NEAR(rise + r[1].top, a, 2); // its top meets the parent font's ascent
      } else if (c == "vertical-align:middle; font-size:6pt") {
        EXPECT_GT(rise, 0);
        EXPECT_LT(rise, a);
      } else {
        EXPECT_NEAR(rise, FlowPt(3), 2);
      }
    });
  }
}

// Pages handed over to the display, and the one on which it asks the
// laying-out thread to shut down.
int publishedPages = 0, shutdownPage = 0;
int stopOnPage(void *owner, void *, void *, void *, void *, void *, void *) {
  if (++publishedPages == shutdownPage) Pal_Thread_shutdown((Pal_Thread *)owner);
  return 0;
}

// Lays doc out with that display, shutting down when page (1 the first) is
// handed over; the layout's result.
int layoutShutDownOnPage(Kelda_Context *ctx, Edr *doc, int page) {
  Pal_Thread *self = Pal_Thread_self(ctx);
  publishedPages = 0;
  shutdownPage = page;
  EXPECT_EQ(Edr_Display_registerUpdateFns(doc, self, stopOnPage, nullptr, nullptr, nullptr), 0);
  doc->autoDisplay = 1;
  int err = FlowDoc_layout(doc);
  Pal_Thread_cancelShutdown(ctx);
  doc->autoDisplay = 0;
  Edr_Display_deregisterUpdateFns(doc, self, stopOnPage, nullptr, nullptr, nullptr);
  return err;
}

TEST_F(Flow, ShutdownMidWalkKeepsThePagesFinished) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; height:1in; font-size:8pt");
    std::string text;
    for (int i = 0; i < 60; i++) text += i ? "\nline" : "line";
    b.para(s, "white-space:pre", text.c_str());
    b.para(s, nullptr, "never reached");
    EXPECT_EQ(layoutShutDownOnPage(ctx, doc, 1), 51);
    EXPECT_GE(FlowPages_count(doc), 1);
    for (const TextRun &r : runs(doc)) EXPECT_NE(r.text, "never reached");
  });
}

// A table that goes on over the next page holds neither page back: both are
// handed over as they are finished, while the rest of the section is still
// to be laid out.
TEST_F(Flow, PagesAfterAPageCrossingTableAreHandedOverAsTheyFinish) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:1.5in; font-size:10pt");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table);
    for (int i = 0; i < 12; i++) {
      Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
      Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell);
      b.text(cell, ("row" + std::to_string(i)).c_str());
    }
    for (int i = 0; i < 40; i++) b.para(s, nullptr, "after the table");
    b.para(s, nullptr, "never reached");
    EXPECT_EQ(layoutShutDownOnPage(ctx, doc, 2), 51);
    EXPECT_GE(FlowPages_count(doc), 2);
    bool first = false, last = false;
    for (const TextRun &r : runs(doc)) {
      EXPECT_NE(r.text, "never reached");
      first = first || r.text == "row0";
      last = last || r.text == "row11";
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(last) << "the table's end is on a page handed over";
  });
}

// A long paragraph lets other threads of the layout's priority run every 32
// lines: with a thread slice of nothing every allowed yield switches, so a
// second thread's turns count the layout's yields. A one-line paragraph
// gives the turns of every other yield point of the walk (once the fonts
// are loaded).
TEST_F(Flow, LongParagraphsYieldEveryThirtyTwoLines) {
  deterministicClock(true);
  int savedSlice = s->threadSlice;
  s->threadSlice = 0;
  auto yieldsFor = [&](int lines) {
    int turns = -1;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj sec = b.section("width:2in; height:100in; font-size:8pt");
      std::string text;
      for (int i = 0; i < lines; i++) text += i ? "\nline" : "line";
      b.para(sec, "white-space:pre", text.c_str());
      turns = FlowDoc_layoutYields(ctx, doc);
      EXPECT_EQ(FlowPages_count(doc), 1);
      EXPECT_EQ((int)runs(doc).size(), lines); // one run a line
    });
    return turns;
  };
  yieldsFor(1); // the first layout also loads the fonts
  int base = yieldsFor(1);
  EXPECT_GT(base, 0); // the walk's own yield points at blocks and pages
  for (int lines : {31, 32, 63, 64, 200}) {
    SCOPED_TRACE(lines);
    EXPECT_EQ(yieldsFor(lines) - base, lines / 32);
  }
  s->threadSlice = savedSlice;
}

// Content after a block that clears floats: the block's :after rule clears
// both sides, so what follows starts below a float inside the block instead
// of beside it.
TEST_F(Flow, AnAfterRuleThatClearsPushesTheNextBlockBelowTheFloats) {
  for (bool rule : {false, true}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(rule);
      FlowDoc b(doc, root);
      Edr_Obj sec = b.section("width:4in; font-family:Arial; font-size:12pt");
      Edr_Obj holder = b.block(sec);
      b.text(b.block(holder, "float:left; width:1in; height:1in"), "float");
      b.text(holder, "beside");
      b.para(sec, nullptr, "next");
      if (rule) {
        if (doc->dictionary == nullptr) {
          ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
        }
        int32_t type = 0;
        ASSERT_EQ(Edr_Dict_addCharString(doc, "clearfix", &type), 0);
        Edr_getGroupData(holder)->type = type;
        Edr_StyleRule *r = nullptr;
        ASSERT_EQ(Edr_StyleRule_create(&r), 0);
        ASSERT_EQ(Edr_StyleRule_addSelector(r, type, Edr_Pseudo_After, 0), 0);
        Edr_StyleRule_setSpecificity(r, 1);
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyType(&p, Edr_StyleP_Clear, Edr_StyleV_Both);
        ASSERT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
        Edr_StyleSheet *sheet = nullptr;
        ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
        ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
        ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const TextRun *floated = nullptr, *next = nullptr;
      std::vector<TextRun> r = runs(doc);
      for (const TextRun &run : r) {
        if (run.text == "float") floated = &run;
        if (run.text == "next") next = &run;
      }
      ASSERT_NE(floated, nullptr);
      ASSERT_NE(next, nullptr);
      if (rule) {
        EXPECT_NEAR(next->x, 0, 4);
        EXPECT_LE(next->y, floated->y - 65536 + FlowPt(14)) << "below the float's inch"; // y grows up
      } else {
        EXPECT_NEAR(next->x, 65536, 4) << "beside the float";
        EXPECT_GT(next->y, floated->y - 65536 / 2);
      }
    });
  }
}

TEST_F(Flow, BorderObjectsAndPageNumbers) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:1in; font-size:20pt");
    Edr_Obj boxed = b.para(s, "border:2pt solid #ff0000; padding:4pt; background-color:#00ff00",
                           "boxed");
    for (int i = 0; i < 3; i++) {
      Edr_Obj p = b.block(s);
      b.text(p, "page ");
      Edr_Obj number = b.span(p);
      b.keyword(number, Edr_StyleP_KeldaInsertPageNumber, Edr_StyleV_UpperRoman);
      b.text(number, "#");
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    // The block's box: the whole width, from the page top down past the
    // text by the padding and border; solid 2-point red sides, green fill.
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, 0), 0);
    Edr_Layout_StaticObject *found = nullptr;
    for (auto *o = (Edr_Layout_StaticObject *)page->root->content; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Box && o->source == boxed) found = o;
    ASSERT_NE(found, nullptr);
    auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(found);
    EXPECT_EQ(found->box.x0 + found->dx, 0);
    EXPECT_EQ(found->box.x1 + found->dx, 3 * 65536);
    EXPECT_EQ(found->box.y1 + found->dy, 0);
    EXPECT_EQ(part->fillKind, Layout_Fill_Colour);
    EXPECT_EQ(part->fill.colour.g, 255);
    for (int side = 0; side < 4; side++) {
      EXPECT_EQ(part->sides[side].stroke, 4) << side;
      EXPECT_NEAR(part->sides[side].width, FlowPt(2), 2) << side;
      EXPECT_EQ(part->sides[side].colour.r, 255) << side;
    }
    Edr_Layout_releasePage(page, 0);
    std::vector<TextRun> r = runs(doc);
    ASSERT_GE(r.size(), 2u);
    EXPECT_NEAR(r[0].x, FlowPt(6), 2); // inside the border and padding
    // Page numbers in upper roman, counted from 1.
    std::string numbers;
    for (const TextRun &run : r)
      if (run.text.rfind("page", 0) != 0 && run.text != "boxed") numbers += run.text + std::to_string(run.page) + " ";
    EXPECT_EQ(numbers, "I0 II1 II1 ");
  });
}

// A box object as laid out: its box on the page and its fill.
struct PlacedBox {
  BoundingBox box;
  int32_t fillKind;
  Layout_Colour colour;
};

// The box objects of page index whose source is object, in list order, and
// the page's background colour.
// Layout objects hold only what they draw: a block's box holds its sides
// up to the last that is not none (none at all for a plain paragraph, the
// four edges for a bordered one, a shorter record either way, the sides it
// does not hold read as none), and a formatting mark's replacement text is
// not copied into each mark.
TEST_F(Flow, BoxesHoldTheSidesTheyDrawAndMarksShareTheirText) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:4in; font-size:12pt");
    Edr_Obj plain = b.para(s, "", "plain");
    b.para(s, "", "\xe2\x80\xa9");
    Edr_Obj filled = b.para(s, "background-color:#00ff00", "filled");
    Edr_Obj boxed = b.para(s, "border-bottom:1pt solid #0000ff", "boxed");
    Edr_Obj framed = b.para(s, "border:2pt solid #ff0000", "framed");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, 0), 0);
    std::map<Edr_Obj, Edr_Layout_StaticObject *> found;
    int marks = 0;
    for (auto *o = (Edr_Layout_StaticObject *)page->root->content; o != nullptr; o = o->next) {
      if (o->kind == LayoutObject_Box && o->source != nullptr) found[o->source] = o;
      if (o->kind == LayoutObject_Text && (o->flags3 & Layout_Flag3_FormattingMark)) {
        auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        ASSERT_EQ(t->length, 1);
        EXPECT_EQ(t->text[0], 0xB6);
        EXPECT_EQ(o->flags1 & Layout_Flag1_OwnsData, 0);
        // A text's part holds no padding (its two 4-byte fields lead), so
        // that the object takes a 96-byte heap block, not a 112-byte one.
        EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(o),
                  sizeof(Edr_Layout_StaticObject) + 2 * sizeof(int32_t) + 2 * sizeof(void *));
        marks++;
      }
    }
    EXPECT_EQ(marks, 1);
    auto holding = [](int sides) {
      return sizeof(Edr_Layout_StaticObject) + offsetof(Layout_BoxPart, sides) +
             (size_t)sides * sizeof(Layout_BorderSide);
    };
    struct Case {
      const char *name;
      Edr_Obj block;
      int held;
      int32_t fillKind, stroke[4]; // left, top, bottom, right
    } cases[] = {{"plain", plain, 0, Layout_Fill_None, {0, 0, 0, 0}},
                 {"filled", filled, 0, Layout_Fill_Colour, {0, 0, 0, 0}},
                 {"boxed", boxed, 4, Layout_Fill_None, {0, 0, 4, 0}},
                 {"framed", framed, 4, Layout_Fill_None, {4, 4, 4, 4}}};
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(found.count(c.block), 1u);
      Edr_Layout_StaticObject *o = found[c.block];
      auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(o), holding(c.held));
      EXPECT_EQ(part->fillKind, c.fillKind);
      for (int side = 0; side < 4; side++) EXPECT_EQ(Layout_BoxPart_side(part, side)->stroke, c.stroke[side]) << side;
      for (int side : {Layout_Side_Diag1, Layout_Side_Diag2}) EXPECT_EQ(Layout_BoxPart_side(part, side)->stroke, 0);
      // The drawn extent: the box grown by the widths of its sides.
      BoundingBox drawn = {};
      ASSERT_EQ(o->kind->getBBox(nullptr, o, &drawn), 0);
      int32_t left = c.stroke[0] ? Layout_BoxPart_side(part, Layout_Side_Left)->width : 0;
      int32_t bottom = c.stroke[2] ? Layout_BoxPart_side(part, Layout_Side_Bottom)->width : 0;
      EXPECT_EQ(drawn.x0, o->box.x0 - left);
      EXPECT_EQ(drawn.y0, o->box.y0 - bottom);
      if (c.stroke[2] != 0) EXPECT_GT(bottom, 0);
    }
    Edr_Layout_releasePage(page, 0);
    // A box given its sides later (a table's cell borders) holds all six.
    for (int held : {0, 4}) {
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_createBox(held);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(o), holding(held));
      ASSERT_EQ(Edr_Layout_StaticObject_giveBoxSides(&o), 0);
      EXPECT_EQ(Edr_Layout_StaticObject_getBaseSize(o), holding(6));
      auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      part->sides[Layout_Side_Diag2].stroke = 4;
      EXPECT_EQ(Layout_BoxPart_side(part, Layout_Side_Diag2)->stroke, 4);
      EXPECT_EQ(Layout_BoxPart_side(part, Layout_Side_Left)->stroke, 0);
      Edr_Layout_StaticObject_destroy(o);
    }
  });
}

std::vector<PlacedBox> boxesOf(Edr *doc, int32_t index, Edr_Obj object, Layout_Colour *page) {
  std::vector<PlacedBox> out;
  Edr_Layout_Page *p = nullptr;
  if (Edr_Layout_getPageContainer(&p, doc, index, Edr_Layout_Lock_Read) != 0) return out;
  *page = p->root->background;
  for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Box && o->source == object) {
        auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
        PlacedBox b = {{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                       part->fillKind, {0, 0, 0, 0}};
        if (part->fillKind == Layout_Fill_Colour) b.colour = part->fill.colour;
        out.push_back(b);
      }
  }
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  return out;
}

// With the image system, for fills that show pictures.
class FlowImages : public FlowImageTest {};

TEST_F(FlowImages, BorderObjectFills) {
  // What fills a block's box: a gradient, the background colour, the
  // shading colour where the background is transparent, the page (the
  // background moves to it), a fill's picture under the box.
  enum Kind { Shading, ShadingUnder, Gradient, PageOrigin, Picture };
  for (Kind kind : {Shading, ShadingUnder, Gradient, PageOrigin, Picture}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:3in; height:2in; font-size:12pt");
      const char *css = kind == ShadingUnder ? "background-color:#0000ff" : nullptr;
      if (kind == PageOrigin) css = "background-color:#ff0000";
      Edr_Obj p = b.para(s, css, "filled");
      Edr_Style_Property prop;
      Edr_Style_clearProperty(&prop);
      const uint8_t green[4] = {0, 255, 0, 255};
      Edr_Style_setPropertyColor(&prop, Edr_StyleP_BackgroundShadingColor, green);
      if (kind == Shading || kind == ShadingUnder) b.add(p, &prop);
      if (kind == Gradient) {
        Edr_Style_Gradient *g = nullptr;
        ASSERT_EQ(Edr_Style_Gradient_create(&g, 2), 0);
        Edr_Style_GradientStop a = {}, z = {};
        Edr_Style_Color_setRgba(&a.color, 0xFF0000FF);
        z.position = 0x10000;
        Edr_Style_Color_setRgba(&z.color, 0x0000FFFF);
        Edr_Style_GradientStops_fill(g, 0, &a);
        Edr_Style_GradientStops_fill(g, 1, &z);
        Edr_Style_clearProperty(&prop);
        Edr_Style_setPropertyType(&prop, Edr_StyleP_KeldaGradient, Edr_StyleV__Gradient);
        prop.value.p = g;
        b.add(p, &prop);
        Edr_Style_Gradient_destroy(g);
      }
      if (kind == PageOrigin) b.keyword(p, Edr_StyleP_KeldaBackgroundOrigin, Edr_StyleV_Page);
      if (kind == Picture) {
        int32_t number = 0;
        Edr_Obj group = nullptr;
        ASSERT_EQ(Edr_getFillGroup(doc, &number, &group), 0);
        Wasp_Bitmap *bitmap = nullptr;
        ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 48, 48, 5, 96), 0);
        Image_Handle *image = nullptr;
        ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
        ASSERT_EQ(Edr_Primitive_imageHandle(doc, group, 2, nullptr, image), 0);
        Edr_Object_releaseReference(doc, group);
        b.number(p, Edr_StyleP_KeldaFillId, number);
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Layout_Colour page = {};
      std::vector<PlacedBox> boxes = boxesOf(doc, 0, p, &page);
      if (kind == Picture) {
        // The block's own box first, then the picture over the block's
        // width, both under the text.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].fillKind, Layout_Fill_Image);
        EXPECT_EQ(boxes[1].box.x1 - boxes[1].box.x0, 3 * 65536);
        return;
      }
      ASSERT_EQ(boxes.size(), 1u) << kind;
      const PlacedBox *part = &boxes[0];
      switch (kind) {
      case Shading:
        EXPECT_EQ(part->fillKind, Layout_Fill_Colour);
        EXPECT_EQ(part->colour.g, 255);
        break;
      case ShadingUnder:
        EXPECT_EQ(part->colour.b, 255); // the background colour wins
        break;
      case Gradient:
        EXPECT_EQ(part->fillKind, Layout_Fill_Gradient);
        break;
      default:
        // The page shows the background; the block's box stays clear.
        EXPECT_EQ(page.r, 255);
        EXPECT_EQ(page.g, 0);
        EXPECT_EQ(part->colour.a, 0);
        break;
      }
    });
  }
}

// The top of a run on its page (0 at the page top, negative below).
int32_t runTop(const TextRun &r) { return r.top + r.y; }

const TextRun *findRun(const std::vector<TextRun> &r, int32_t page, const std::string &text) {
  for (const TextRun &run : r)
    if (run.page == page && run.text.rfind(text, 0) == 0) return &run;
  return nullptr;
}

TEST_F(Flow, OppositeDirectionRunsStayTogether) {
  // A run of the other direction is laid out in its own direction and
  // placed as one piece where it begins in the line.
  struct Case {
    const char *block, *run;
  } cases[] = {{"direction:ltr", "direction:rtl"}, {"direction:rtl", "direction:ltr"}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:6in; height:2in; font-family:Arial; font-size:12pt");
      Edr_Obj p = b.block(s, c.block);
      b.text(p, "before ");
      Edr_Obj run = b.span(p, c.run);
      b.text(run, "first ");
      b.text(run, "second");
      b.text(p, " after");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextRun> r = runs(doc);
      const TextRun *before = findRun(r, 0, "before"), *first = findRun(r, 0, "first"),
                    *second = findRun(r, 0, "second"), *after = findRun(r, 0, " after");
      ASSERT_TRUE(before && first && second && after) << c.block;
      EXPECT_EQ(before->y, after->y) << c.block; // one line
      // The block's own direction orders before, the run and after; the
      // run orders its words the other way.
      int ltr = std::string(c.block) == "direction:ltr";
      int32_t sign = ltr ? 1 : -1;
      EXPECT_GT(sign * (first->x - before->x), 0) << c.block;
      EXPECT_GT(sign * (second->x - before->x), 0) << c.block;
      EXPECT_GT(sign * (after->x - first->x), 0) << c.block;
      EXPECT_GT(sign * (after->x - second->x), 0) << c.block;
      EXPECT_LT(sign * (second->x - first->x), 0) << c.block;
      // The run stands against its neighbours with the spaces between.
      int32_t lo = std::min(first->x, second->x);
      int32_t hi = std::max(first->x + first->w, second->x + second->w);
      if (ltr) {
        EXPECT_GT(lo, before->x + before->w);
        EXPECT_LT(lo, before->x + before->w + FlowPt(8));
        EXPECT_GE(after->x, hi); // " after" holds its space
      } else {
        EXPECT_LT(hi, before->x);
        EXPECT_GT(hi, before->x - FlowPt(8));
        EXPECT_LE(after->x + after->w, lo);
      }
    });
  }
}

TEST_F(Flow, InlineContentFlowsInTheLine) {
  // A block whose text wrapping is Inline is one piece of its line: its
  // Height above the baseline, the line going on after its Width. One that
  // does not fit the rest of a line with content starts the next line, and
  // is a piece of that line too: what follows goes on beside it.
  struct Case {
    int32_t width;
    bool sameLine;
    bool afterBeside; // "after" still fits beside the box on the next line
  } cases[] = {{FlowPt(72), true, false}, {FlowPt(410), false, false}, {FlowPt(396), false, true}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:6in; height:4in; font-family:Arial; font-size:12pt");
      Edr_Obj p = b.block(s);
      b.text(p, "before ");
      Edr_Obj inl = b.block(p, "font-size:10pt");
      b.keyword(inl, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
      b.length(inl, Edr_StyleP_Width, c.width);
      b.length(inl, Edr_StyleP_Height, FlowPt(36));
      b.text(inl, "boxed");
      b.text(p, " after");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextRun> r = runs(doc);
      const TextRun *before = findRun(r, 0, "before"), *boxed = findRun(r, 0, "boxed"),
                    *after = findRun(r, 0, c.sameLine || c.afterBeside ? " after" : "after");
      ASSERT_TRUE(before && boxed && after) << c.width;
      if (c.sameLine) {
        EXPECT_EQ(before->y, after->y);
        // The box's top stands half an inch above the line's baseline.
        int32_t boxTop = boxed->y + boxed->top; // the text's top within the box
        EXPECT_LE(boxTop, before->y + FlowPt(36));
        EXPECT_GT(boxTop, before->y + FlowPt(24));
        EXPECT_GT(boxed->x, before->x + before->w);
        EXPECT_NEAR(after->x, boxed->x + c.width, FlowPt(4));
      } else if (c.afterBeside) {
        EXPECT_NEAR(boxed->x, 0, 2);
        EXPECT_LT(runTop(*boxed), before->y);
        // On the box's line: its baseline half an inch below the box's top.
        EXPECT_NEAR(after->x, c.width, FlowPt(4));
        EXPECT_LE(runTop(*boxed), after->y + FlowPt(36));
        EXPECT_GT(runTop(*boxed), after->y + FlowPt(24));
      } else {
        EXPECT_NEAR(boxed->x, 0, 2);
        EXPECT_LT(runTop(*boxed), before->y);
        EXPECT_LT(after->y, boxed->y - FlowPt(24)); // below the box
      }
    });
  }
}

TEST_F(Flow, PositionedRegionsAndTransformedTextBoxes) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:4in; font-family:Arial; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "flowing");
    // A region 1 inch from the left, 2 inches down, 1.5 inches wide.
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyType(&prop, Edr_StyleP_Position, Edr_StyleV_Absolute);
    ASSERT_EQ(Edr_Primitive_style(doc, p, 2, nullptr, &prop), 0);
    const int32_t region[3][2] = {{Edr_StyleP_Left, 72}, {Edr_StyleP_Top, 144}, {Edr_StyleP_Width, 108}};
    for (const auto &v : region) {
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyLength(&prop, v[0], FlowPt(v[1]));
      ASSERT_EQ(Edr_Primitive_style(doc, p, 2, nullptr, &prop), 0);
    }
    b.text(p, "placed in a region of its own that wraps its words");
    // A region lower than its text: its first line spills over, the rest
    // is cut, and the layout goes on.
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyType(&prop, Edr_StyleP_Position, Edr_StyleV_Absolute);
    ASSERT_EQ(Edr_Primitive_style(doc, p, 2, nullptr, &prop), 0);
    const int32_t low[4][2] = {{Edr_StyleP_Left, 216}, {Edr_StyleP_Top, 144}, {Edr_StyleP_Width, 72},
                               {Edr_StyleP_Height, 6}};
    for (const auto &v : low) {
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyLength(&prop, v[0], FlowPt(v[1]));
      ASSERT_EQ(Edr_Primitive_style(doc, p, 2, nullptr, &prop), 0);
    }
    b.text(p, "spilling over a low region");
    // A text box scaled twice as large about its centre.
    Edr_Obj q = b.block(s);
    b.text(q, "a box scaled twice as large:");
    Edr_Obj box = b.block(q);
    b.keyword(box, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
    b.length(box, Edr_StyleP_Width, FlowPt(72));
    b.length(box, Edr_StyleP_Height, FlowPt(72));
    int32_t twice[6] = {2 * 65536, 0, 0, 2 * 65536, 0, 0};
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyTransform(&prop, Edr_StyleP_KeldaTransform, twice);
    b.add(box, &prop);
    b.text(box, "big");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, getenv("KELDA_FLOW_PNG")), 0);
    }
    std::vector<TextRun> r = runs(doc);
    EXPECT_NE(findRun(r, 0, "spilling"), nullptr);
    const TextRun *flowing = findRun(r, 0, "flowing"), *placed = findRun(r, 0, "placed"),
                  *x = findRun(r, 0, "a box"), *big = findRun(r, 0, "big");
    ASSERT_TRUE(flowing && placed && x && big);
    EXPECT_EQ(placed->x, FlowPt(72));
    EXPECT_LE(runTop(*placed), -FlowPt(144));
    EXPECT_GT(runTop(*placed), -FlowPt(150));
    int32_t right = 0, lines = 0;
    for (const TextRun &run : r)
      if (run.x >= FlowPt(72) && run.x < FlowPt(200) && run.y < -FlowPt(144) && run.text != "big") {
        right = std::max(right, run.x + run.w);
        lines++;
      }
    EXPECT_GE(lines, 3);
    EXPECT_LE(right, FlowPt(180) + 2);
    // The scaled text's offset from the box centre doubles: it starts an
    // inch left of where it would, given the box's inch-wide centre.
    int32_t centre = x->x + x->w + FlowPt(36);
    EXPECT_NEAR(big->x, centre - 2 * (centre - (x->x + x->w)), 4);
  });
}

TEST_F(Flow, InlineElementsDrawTheirBackgroundAroundTheirText) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:2in; font-family:Arial; font-size:12pt");
    Edr_Obj p = b.block(s);
    b.text(p, "plain ");
    Edr_Obj marked = b.span(p, "background-color:#ffff00; padding:2pt");
    b.text(marked, "marked");
    b.text(p, " plain");
    Edr_Obj quiet = b.span(p, "font-weight:bold");
    b.text(quiet, " bold");
    // Nested elements ending together: both end paddings follow.
    Edr_Obj outer = b.span(p, "padding-right:6pt");
    b.text(b.span(outer, "padding-right:4pt"), "x");
    b.text(p, "y");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, getenv("KELDA_FLOW_PNG")), 0);
    }
    Layout_Colour page = {};
    std::vector<PlacedBox> boxes = boxesOf(doc, 0, marked, &page);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].colour.r, 255);
    EXPECT_EQ(boxes[0].colour.b, 0);
    std::vector<TextRun> r = runs(doc);
    const TextRun *run = findRun(r, 0, "marked");
    ASSERT_NE(run, nullptr);
    // Around the text by the padding.
    EXPECT_EQ(boxes[0].box.x0, run->x - FlowPt(2));
    EXPECT_EQ(boxes[0].box.x1, run->x + run->w + FlowPt(2));
    EXPECT_GT(boxes[0].box.y1, run->y + run->top);
    EXPECT_TRUE(boxesOf(doc, 0, quiet, &page).empty()); // nothing to draw, no box
    // The text after the element starts after its end padding.
    const TextRun *plain = findRun(r, 0, " plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->x, boxes[0].box.x1);
    const TextRun *x = findRun(r, 0, "x"), *y = findRun(r, 0, "y");
    ASSERT_TRUE(x && y);
    EXPECT_NEAR(y->x, x->x + x->w + FlowPt(10), 4);
  });
}

TEST_F(Flow, FormattingMarksAndVerticalTabs) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:3in; font-family:Arial; font-size:12pt");
    // A vertical tab ends its line; the text after it starts the next one.
    b.para(s, nullptr, "first part\vsecond part");
    // A paragraph of only its paragraph mark is one line of its font high,
    // the mark hidden; shown when formatting marks are visible.
    Edr_Obj empty = b.para(s, "font-size:20pt", "\xe2\x80\xa9");
    Edr_Obj shown = b.para(s, "visibility:visible", "\xe2\x80\xa9");
    b.para(s, nullptr, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    const TextRun *first = findRun(r, 0, "first"), *second = findRun(r, 0, "second"),
                  *after = findRun(r, 0, "after");
    ASSERT_TRUE(first && second && after);
    EXPECT_EQ(second->x, 0);
    EXPECT_LT(second->y, first->y - FlowPt(10));
    Layout_Colour page = {};
    std::vector<PlacedBox> boxes = boxesOf(doc, 0, empty, &page);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GT(boxes[0].box.y1 - boxes[0].box.y0, FlowPt(20)); // the 20-point font's line
    EXPECT_LT(boxes[0].box.y1 - boxes[0].box.y0, FlowPt(26));
    int hiddenMarks = 0, shownMarks = 0;
    Edr_Layout_Page *pg = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&pg, doc, 0, Edr_Layout_Lock_Read), 0);
    for (auto *o = (Edr_Layout_StaticObject *)pg->root->content; o != nullptr; o = o->next) {
      if (o->kind != LayoutObject_Text || !(o->flags3 & Layout_Flag3_FormattingMark)) continue;
      auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      // A pilcrow stands in for a paragraph mark, a bent arrow for a line break.
      EXPECT_TRUE(t->text[0] == 0xB6 || t->text[0] == 0x21B2) << t->text[0];
      if (o->source == Edr_getFirstObjectInGroup(shown))
        shownMarks += !(o->flags1 & Layout_Flag1_Hidden);
      else
        hiddenMarks += (o->flags1 & Layout_Flag1_Hidden) != 0;
    }
    Edr_Layout_releasePage(pg, Edr_Layout_Lock_Read);
    EXPECT_EQ(shownMarks, 1);
    EXPECT_EQ(hiddenMarks, 2); // the vertical tab's and the empty paragraph's
  });
}

TEST_F(Flow, PlaceholdersShowTheirPrompt) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:3in; font-family:Arial; font-size:12pt");
    struct Case {
      int32_t property, display;
    } cases[] = {{Edr_StyleP_ClickHerePlaceholder, 0},
                 {Edr_StyleP_KeldaFooterOdd, Edr_StyleV_DrawingPlaceholder}};
    for (const Case &c : cases) {
      Edr_Obj p = b.block(s);
      Edr_Obj field = b.span(p);
      std::u16string prompt = c.display ? u"Click to add a picture" : u"Click here to type";
      Edr_Style_Property prop;
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyString(&prop, c.property, (uint16_t *)prompt.data(), (int32_t)prompt.size());
      b.add(field, &prop);
      if (c.display) b.keyword(field, Edr_StyleP_Display, c.display);
      b.text(field, "x");
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_EQ(FlowDump_text(doc), "Click here to type\nClick to add a picture\n--\n");
  });
}

// A sheet's header and footer print at the top and at the foot of its
// page, as those of every other kind of document do.
TEST_F(Flow, SheetFooterStandsAtThePageFoot) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setDocType(doc, 303), 0);
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:3in; margin:0.5in; font-family:Arial; font-size:12pt");
    b.number(s, Edr_StyleP_KeldaHeaderFirst, 1);
    b.number(s, Edr_StyleP_KeldaFooterFirst, 1);
    b.para(b.master(1, 0), "font-size:10pt", "header");
    Edr_Obj footer = b.master(1, 1);
    b.length(footer, Edr_StyleP_MarginBottom, FlowPt(12));
    b.para(footer, "font-size:10pt", "footer");
    b.para(s, nullptr, "one");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    const TextRun *h = findRun(r, 0, "header");
    const TextRun *f = findRun(r, 0, "footer");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(runTop(*h), 0);
    EXPECT_NEAR(runTop(*f) * 72.0 / 65536, -3 * 72 + 12 + 11.5, 0.1);
  });
}

TEST_F(Flow, MasterPagesFirstEvenAndOdd) {
  // Page 1 takes the First groups, page 2 the Even and page 3 the Odd
  // ones, through header and footer numbers or through a master page
  // number that brings a body too.
  for (int viaMaster = 0; viaMaster < 2; viaMaster++) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:4in; height:3in; margin:0.5in; font-family:Arial; font-size:12pt");
      static const char *names[3] = {"first", "even", "odd"};
      for (int k = 0; k < 3; k++) {
        int32_t n = 10 + k;
        if (viaMaster) {
          b.number(s, Edr_StyleP_KeldaMasterPageFirst + k, n);
          b.para(b.master(n, 2), "margin-top:1in; font-size:8pt", (std::string("body ") + names[k]).c_str());
        } else {
          b.number(s, Edr_StyleP_KeldaHeaderFirst + k, n);
          b.number(s, Edr_StyleP_KeldaFooterFirst + k, n);
        }
        b.para(b.master(n, 0), "font-size:10pt", (std::string("header ") + names[k]).c_str());
        Edr_Obj footer = b.master(n, 1);
        b.length(footer, Edr_StyleP_MarginBottom, FlowPt(12));
        b.para(footer, "font-size:10pt", (std::string("footer ") + names[k]).c_str());
      }
      for (int i = 0; i < 3; i++) {
        Edr_Obj p = b.para(s, nullptr, kWords);
        if (i < 2) b.breakAfter(p, Edr_StyleV_BreakPage);
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      ASSERT_EQ(FlowPages_count(doc), 3);
      std::vector<TextRun> r = runs(doc);
      for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(std::string(names[k]) + (viaMaster ? " via master page" : ""));
        const TextRun *h = findRun(r, k, std::string("header ") + names[k]);
        const TextRun *f = findRun(r, k, std::string("footer ") + names[k]);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(f, nullptr);
        // Header from the top, inside the section's side margins.
        EXPECT_EQ(runTop(*h), 0);
        EXPECT_NEAR(h->x, 65536 / 2, 4);
        // Footer standing on its 12-point bottom margin: its line's bottom
        // is 12 points above the page bottom (the run is one 10-point line
        // of Arial, 11.5 points high).
        EXPECT_NEAR(runTop(*f) * 72.0 / 65536, -3 * 72 + 12 + 11.5, 0.1);
        // The other kinds' groups are not on this page.
        for (int o = 0; o < 3; o++)
          if (o != k) {
            EXPECT_EQ(findRun(r, k, std::string("header ") + names[o]), nullptr);
          }
        // The body text starts below the top margin (larger than the header).
        const TextRun *body = findRun(r, k, "one");
        ASSERT_NE(body, nullptr);
        EXPECT_LE(runTop(*body), -65536 / 2);
        const TextRun *m = findRun(r, k, std::string("body ") + names[k]);
        if (viaMaster) {
          ASSERT_NE(m, nullptr);
          EXPECT_EQ(runTop(*m), -65536); // laid out from the page top with its own margin
        } else {
          EXPECT_EQ(m, nullptr);
        }
      }
    });
  }
}

TEST_F(Flow, MasterPageReservations) {
  // A header of seven 20-point lines (about 2.2 inches, 1.3 inches with the
  // font sizes flow layout compresses) on a 4-inch page; where the body's
  // first line starts.
  struct Case {
    const char *margin;
    int32_t mode; // 0 paged, 1 flow
    bool header;
    double top;   // inches below the page top; < 0: below the header
  } cases[] = {
      {"margin-top:1in", 0, false, 1.0},
      {"margin-top:-1in", 0, true, 1.0},  // exactly one inch, the header taller
      {"margin-top:1in", 0, true, -1},    // at least the header
      {"margin-top:0.25in", 1, true, 0.25}, // taller than a quarter: dropped
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::string(c.margin) + " mode " + std::to_string(c.mode));
      FlowDoc b(doc, root);
      Edr_Obj s = b.section((std::string("width:4in; height:4in; font-family:Arial; font-size:12pt; ") + c.margin).c_str());
      b.number(s, Edr_StyleP_KeldaHeaderFirst, 1);
      if (c.header) {
        Edr_Obj h = b.master(1, 0);
        for (int i = 0; i < 7; i++) b.para(h, "font-size:20pt", ("header" + std::to_string(i)).c_str());
      }
      b.para(s, nullptr, "body");
      doc->isRoot = c.mode == 0;
      Edr_Internal_Class_set(doc, Edr_Class_Reflowable);
      ASSERT_EQ(FlowDoc_layoutInFlowMode(ctx, doc, c.mode, c.mode != 0 ? 4 * 65536 : 0), 0);
      doc->isRoot = 1;
      std::vector<TextRun> r = runs(doc);
      const TextRun *body = findRun(r, 0, "body");
      ASSERT_NE(body, nullptr);
      const TextRun *last = findRun(r, 0, "header6");
      if (c.mode != 0) {
        EXPECT_EQ(last, nullptr);
        EXPECT_EQ(findRun(r, 0, "header0"), nullptr);
      }
      if (c.top >= 0) {
        EXPECT_NEAR(runTop(*body), -(int32_t)(c.top * 65536), 4) << runTop(*body) / 65536.0;
      } else {
        ASSERT_NE(last, nullptr);
        EXPECT_LE(runTop(*body), last->top + last->y - FlowPt(20));
        EXPECT_LT(runTop(*body), -65536);
      }
    });
  }
}

TEST_F(Flow, ExtremePageMarginsAreClamped) {
  // Margins at the ends of the 32-bit range, as a damaged document gives
  // them, lay out as margins wider than the page do (a negative margin is
  // taken by its size).
  auto pages = [&](int32_t top, int32_t bottom) {
    int count = -1;
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:4in; height:4in; font-family:Arial; font-size:12pt");
      b.length(s, Edr_StyleP_MarginTop, top);
      b.length(s, Edr_StyleP_MarginBottom, bottom);
      b.para(s, nullptr, "body");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      count = FlowPages_count(doc);
    });
    return count;
  };
  const int32_t wide = 100 * 65536;
  EXPECT_EQ(pages(0, 0), 1);
  const int32_t huge[] = {INT32_MIN, INT32_MAX, -wide, wide};
  for (int32_t top : huge) EXPECT_EQ(pages(top, 0), pages(wide, 0)) << top;
  for (int32_t bottom : huge) EXPECT_EQ(pages(0, bottom), pages(0, wide)) << bottom;
  EXPECT_EQ(pages(INT32_MIN, INT32_MIN), pages(wide, wide));
}

TEST_F(Flow, ExtremeParagraphLengthsAreClamped) {
  // Indents and spacing at the ends of the 32-bit range, as a damaged
  // document hands them over (a reader saturates what it cannot hold), lay
  // out as lengths far wider than the page do: no sum of them overflows,
  // and the paragraph after keeps its text.
  enum { Length, Spec };
  struct Case {
    const char *name;
    int kind;
    int32_t property; // a length property, or the line rule's kind
    int32_t value;
  };
  const int32_t wide = 400 * 65536; // wider than any page
  const Case cases[] = {
      {"left", Length, Edr_StyleP_MarginLeft, INT32_MAX},
      {"left min", Length, Edr_StyleP_MarginLeft, INT32_MIN},
      {"right", Length, Edr_StyleP_MarginRight, INT32_MAX},
      {"right min", Length, Edr_StyleP_MarginRight, INT32_MIN},
      {"first line", Length, Edr_StyleP_TextIndent, INT32_MAX},
      {"first line min", Length, Edr_StyleP_TextIndent, INT32_MIN},
      {"before", Length, Edr_StyleP_MarginTop, INT32_MAX},
      {"after", Length, Edr_StyleP_MarginBottom, INT32_MAX},
      {"line exact", Spec, 0, INT32_MAX},
      {"line at least", Spec, 2, INT32_MAX},
      {"line extra", Spec, 3, INT32_MAX},
      {"line multiple", Spec, 1, INT32_MAX},
  };
  auto layout = [&](const Case &c, int32_t value, int *pages, std::string *text) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:4in; height:4in; font-family:Arial; font-size:12pt");
      Edr_Obj p = b.para(s, nullptr, "far");
      if (c.kind == Length) b.length(p, c.property, value);
      else b.lineSpec(p, c.property, value);
      b.para(s, nullptr, "next");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      *pages = FlowPages_count(doc);
      *text = FlowDump_text(doc);
    });
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int pages = -1, widePages = -2;
    std::string text, wideText;
    layout(c, c.value, &pages, &text);
    // A multiple of 200 lines is taller than the page, as the most is.
    int32_t far = c.kind == Spec && c.property == 1 ? 20000 * 65536 : wide;
    layout(c, c.value < 0 ? -far : far, &widePages, &wideText);
    EXPECT_GE(pages, 1);
    EXPECT_NE(text.find("next"), std::string::npos) << text;
    EXPECT_EQ(pages, widePages);
    EXPECT_EQ(text, wideText);
  }
}

// The text objects of the first page, with their 16-bit text.
struct TextObject {
  std::u16string text;
  int32_t x, size; // left edge on the page, font size
  Edr_Obj source;
  bool hidden;
  std::string font; // the face's name
  int32_t right;    // right edge on the page
};

std::vector<TextObject> textObjects(Edr *doc) {
  std::vector<TextObject> out;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read) != 0) return out;
  for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind != LayoutObject_Text) continue;
      auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      const char *font = t->attrs != nullptr ? Font_getDefaultName(t->attrs->font) : nullptr;
      out.push_back({std::u16string((const char16_t *)t->text, (size_t)t->length), o->box.x0 + o->dx,
                     t->attrs != nullptr ? t->attrs->fontSize : 0, o->source,
                     (o->flags1 & Layout_Flag1_Hidden) != 0, font != nullptr ? font : "",
                     o->box.x1 + o->dx});
    }
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return out;
}

TEST_F(Flow, ListMarkersStandBeforeTheFirstLine) {
  // Items of a list 1.5 inches from the page edge; the marker's text, its
  // left edge and size, and where the item's text starts.
  struct Case {
    const char *css;
    std::u16string marker;
    double markerX, textX; // inches
    bool courier;          // the fixed 15-point bullet font
  } cases[] = {
      // A bullet narrower than 3/16 inch still takes 3/16 inch, before the text.
      {"list-style-type:circle", u"\u25e6", 1.5 - 0.1875, 1.5, true},
      {"list-style-type:square", u"\u25aa", 1.5 - 0.1875, 1.5, true},
      {"list-style-type:disc", u"\u2022", 1.5 - 0.1875, 1.5, true},
      // Inside: the marker at the content edge, the text after its slot.
      {"list-style-type:disc; list-style-position:inside", u"\u2022", 1.5, 1.5 + 0.1875, true},
      // Numbers in the item's own font.
      {"list-style-type:decimal", u"1. ", -1, 1.5, false},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.css);
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("margin-left:1in; font-family:Arial; font-size:12pt");
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      Edr_Obj item = b.para(list, (std::string("display:list-item; ") + c.css).c_str(), "item text");
      b.para(list, (std::string("display:list-item; ") + c.css).c_str(), "second");
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextObject> objects = textObjects(doc);
      const TextObject *marker = nullptr, *text = nullptr;
      for (const TextObject &o : objects) {
        if (o.source == item && o.text == c.marker) marker = &o;
        if (o.text.rfind(u"item", 0) == 0) text = &o;
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_NEAR(text->x, c.textX * 65536, 4);
      if (c.markerX >= 0) EXPECT_NEAR(marker->x, c.markerX * 65536, 4);
      else EXPECT_LT(marker->x, text->x);
      EXPECT_NEAR(marker->size, c.courier ? 15 * 65536 : 12 * 65536, 100);
      // "courier" is Liberation Mono here.
      EXPECT_EQ(marker->font.rfind("Liberation Mono", 0) == 0, c.courier) << marker->font;
      // The second item numbers on.
      if (c.marker == u"1. ") {
        int twos = 0;
        for (const TextObject &o : objects) twos += o.text == u"2. ";
        EXPECT_EQ(twos, 1);
      }
    });
  }
}

// A string property of a rule (the text copied).
void ruleString(Edr_StyleRule *rule, int32_t property, const std::u16string &text) {
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (text.size() + 1));
  for (size_t i = 0; i < text.size(); i++) copy[i] = (uint16_t)text[i];
  copy[text.size()] = 0;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyString(&p, property, copy, (int32_t)text.size());
  EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
  Edr_Style_destroyProperty(&p);
}

TEST_F(Flow, ListRulesStyleTheirMarkers) {
  // Word list rules: the rule's content, font and list type make the marker.
  struct Case {
    int32_t docType;
    const char16_t *content; // null: none
    const char16_t *family;  // null: none
    int32_t listType;        // 0: none
    const char16_t *itemText;
    std::u16string marker;   // empty: no marker
    bool hidden;
  } cases[] = {
      // A Symbol-font 0xB7 is the Symbol filter's bullet.
      {301, u"\u00b7", u"Symbol", 0, u"item", u"\u2022", false},
      // A digit, a full stop and a TAB lose the TAB.
      {301, u"1.\t", nullptr, 0, u"item", u"1.", false},
      // Counter text is never font-mapped.
      {301, nullptr, u"Symbol", Edr_StyleV_Decimal, u"item", u"1. ", false},
      // Neither content nor list type: the default bullet.
      {301, nullptr, nullptr, 0, u"item", u"\u2022", false},
      // An empty paragraph of another document type gets a hidden marker.
      {0, u"a)", nullptr, 0, u"\u2029", u"a)", true},
      {0, u"a)", nullptr, 0, u"item", u"a)", false},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::string(c.marker.begin(), c.marker.end()));
      FlowDoc b(doc, root);
      if (c.docType != 0) b.type(c.docType);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      Edr_Obj item = b.block(list, "display:list-item");
      std::u16string itemText(c.itemText);
      std::string utf8;
      for (char16_t ch : itemText) {
        if (ch < 0x80) {
          utf8 += (char)ch;
        } else {
          utf8 += (char)(0xE0 | (ch >> 12));
          utf8 += (char)(0x80 | ((ch >> 6) & 0x3F));
          utf8 += (char)(0x80 | (ch & 0x3F));
        }
      }
      b.text(item, utf8.c_str());
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      if (c.content != nullptr) ruleString(rule, Edr_StyleP_Content, c.content);
      if (c.family != nullptr) ruleString(rule, Edr_StyleP_FontFamily, c.family);
      if (c.listType != 0) {
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyType(&p, Edr_StyleP_ListStyleType, (uint16_t)c.listType);
        EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
      }
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextObject> objects = textObjects(doc);
      const TextObject *marker = nullptr;
      for (const TextObject &o : objects)
        if (o.source == item && o.text == c.marker) marker = &o;
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->hidden, c.hidden);
    });
  }
}

// A Word rule marker takes its item's background around it (the item's
// padding outside the marker's box), drawn right under the marker; other
// documents' rule markers take none.
TEST_F(Flow, WordRuleMarkersTakeTheItemsBackground) {
  for (int32_t docType : {301, 0}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(docType);
      FlowDoc b(doc, root);
      if (docType != 0) b.type(docType);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      Edr_Obj item = b.block(list, "display:list-item; background-color:#00ff00; padding:3pt");
      b.text(item, "item");
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ruleString(rule, Edr_StyleP_Content, u"1.");
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
      const Edr_Layout_StaticObject *marker = nullptr, *before = nullptr;
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        const Edr_Layout_StaticObject *prev = nullptr;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
          if (o->kind == LayoutObject_Text && o->source == item) {
            marker = o;
            before = prev;
          }
          prev = o;
        }
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(before, nullptr);
      bool markerBox = before->kind == LayoutObject_Box && before->source == item;
      EXPECT_EQ(markerBox, docType == 301);
      if (markerBox) {
        auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)before);
        EXPECT_EQ(part->fillKind, Layout_Fill_Colour);
        EXPECT_EQ(part->fill.colour.g, 255);
        EXPECT_EQ(before->dx, marker->dx);
        EXPECT_EQ(before->dy, marker->dy);
        EXPECT_NEAR(before->box.x0, marker->box.x0 - FlowPt(3), 2);
        EXPECT_NEAR(before->box.x1, marker->box.x1 + FlowPt(3), 2);
        EXPECT_NEAR(before->box.y1, marker->box.y1 + FlowPt(3), 2);
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    });
  }
}

// Markers at a length from the layout area's edge and run-in markers in the
// first line's hanging indent (items 1.5 inches from the page's edge).
TEST_F(Flow, MarkerPositionsByLengthAndRunIn) {
  struct Case {
    double length;  // > 0: the position as a length; 0: run-in
    double indent;  // text-indent, inches
    double markerX; // inches
    double textX;   // inches; < 0: the marker's width after markerX
  } cases[] = {
      {0.25, 0, 0.25, 1.5},  // before the content: the text stays
      {1.5, 0, 1.5, -1},     // at the content's edge: the text follows the marker
      {0, -0.5, 1.0, 1.5},   // run-in in a half-inch hanging indent
      {0, 0, 1.5, -1},       // run-in without one: the text right after it
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.length);
      SCOPED_TRACE(c.indent);
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("margin-left:1in; font-family:Arial; font-size:12pt");
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      std::string css = "display:list-item; list-style-type:decimal; text-indent:" +
                        std::to_string(c.indent) + "in";
      Edr_Obj item = b.para(list, css.c_str(), "item text");
      if (c.length > 0)
        b.length(item, Edr_StyleP_ListStylePosition, (int32_t)(c.length * 65536));
      else
        b.keyword(item, Edr_StyleP_ListStylePosition, Edr_StyleV_RunIn);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const TextObject *marker = nullptr, *text = nullptr;
      std::vector<TextObject> objects = textObjects(doc);
      for (const TextObject &o : objects) {
        if (o.source == item && o.text == u"1. ") marker = &o;
        if (o.text.rfind(u"item", 0) == 0) text = &o;
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_NEAR(marker->x, c.markerX * 65536, 4);
      if (c.textX > 0) {
        EXPECT_NEAR(text->x, c.textX * 65536, 4);
      } else {
        EXPECT_GT(text->x, marker->x + 65536 / 16) << "after the marker";
        EXPECT_LT(text->x, marker->x + 65536 / 3);
      }
    });
  }
}

// An inside marker whose text ends in a TAB: the item's first text starts at
// the next explicit tab stop; without one a Word list number's text goes to
// the next default stop, any other marker's 1/16 inch after it. The marker
// stays at the content's left edge.
TEST_F(Flow, AMarkerEndingInATabMovesTheTextToTheNextStop) {
  struct Case {
    int32_t docType;
    bool stop;
    double textX; // inches
  } cases[] = {{301, true, 1.5}, {301, false, 1.0}, {0, true, 1.5}, {0, false, -1}};
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.stop);
      SCOPED_TRACE(c.docType);
      FlowDoc b(doc, root);
      if (c.docType != 0) b.type(c.docType);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      Edr_Obj list = b.block(s, "margin-left:0.5in");
      b.keyword(list, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      Edr_Obj item = b.block(list, "display:list-item; list-style-position:inside");
      b.length(item, Edr_StyleP_KeldaTabstopWidth, 65536 / 2);
      if (c.stop) b.tabStops(item, {{3 * 65536 / 2, 0}});
      b.text(item, "item");
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ruleString(rule, Edr_StyleP_Content, u"1.\t");
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const TextObject *marker = nullptr, *text = nullptr;
      std::vector<TextObject> objects = textObjects(doc);
      for (const TextObject &o : objects) {
        if (o.source == item && o.text == u"1.") marker = &o;
        if (o.text == u"item") text = &o;
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_NEAR(marker->x, 65536 / 2, 4) << "at the content's left edge";
      if (c.textX > 0) {
        EXPECT_NEAR(text->x, c.textX * 65536, 4);
      } else {
        // The marker's slot (at least 3/16 inch outside Word) and 1/16 inch.
        EXPECT_NEAR(text->x, marker->x + 0x3000 + 4096, 4);
      }
    });
  }
}

// A Word list number as the readers give it: the paragraph indented half an
// inch with a quarter-inch hanging first line, the number's text from its
// level. The number starts the first line; after its TAB the text starts at
// the hanging indent, at a stop of the paragraph before it, or, when the
// number reaches past the indent, at the next default stop. The lines after
// the first start at the indent.
TEST_F(Flow, WordListNumbersStandInTheHangingIndent) {
  const int32_t in = 65536;
  struct Case {
    int32_t docType;
    std::u16string number;
    double stop;  // a paragraph stop (inches), 0 for none
    double textX; // inches; 0: the next default stop after the number; -1: right after it
    int kind = 0; // the stop's kind
  } cases[] = {
      {301, u"1.\t", 0, 0.5},
      {309, u"1.\t", 0, 0.5},
      {309, u"1.\t", 0.45, 0.45},         // the paragraph's stop before the indent
      {309, u"1.\t", 0.75, 0.5},          // one after it: the indent comes first
      {309, u"1.\t", 0.75, 0.75, 5},      // but a number stop (legacy numbering) is kept
      {309, u"NEW-1-FORMAT\t", 0, 0},     // wider than the hanging indent
      {301, u"NEW-1-FORMAT\t", 2.3, 2.3}, // and a stop after it
      {309, u"1. ", 0, -1},                // a space after the number
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::string(c.number.begin(), c.number.end()));
      SCOPED_TRACE(c.docType);
      FlowDoc b(doc, root);
      b.type(c.docType);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:3in");
      Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
      b.length(item, Edr_StyleP_KeldaTabstopWidth, in / 2);
      if (c.stop > 0) b.tabStops(item, {{(int32_t)(c.stop * in), c.kind}});
      b.text(item, "first words of an item long enough for a second line");
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ruleString(rule, Edr_StyleP_Content, c.number);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::u16string shown = c.number.back() == u'\t' ? c.number.substr(0, c.number.size() - 1) : c.number;
      const TextObject *marker = nullptr, *first = nullptr, *second = nullptr;
      std::vector<TextObject> objects = textObjects(doc);
      for (const TextObject &o : objects) {
        if (o.source == item && o.text == shown) marker = &o;
        else if (o.text.rfind(u"first", 0) == 0) first = &o;
        else if (first != nullptr && second == nullptr && !o.hidden && o.text.size() > 1) second = &o;
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr) << FlowDump_pages(doc);
      EXPECT_NEAR(marker->x, in / 4, 4) << "where the first line starts";
      int32_t want = (int32_t)(c.textX * in);
      if (c.textX == 0) want = (marker->right / (in / 2) + 1) * (in / 2);
      if (c.textX < 0) want = marker->right;
      EXPECT_NEAR(first->x, want, 4) << FlowDump_pages(doc);
      EXPECT_GT(first->x, marker->right - 4) << "never over the number";
      EXPECT_NEAR(second->x, in / 2, 4) << "the next line at the indent";
    });
  }
}

// A Word list number aligned on its position: left, it starts the first
// line; centred, its middle stands there; right-aligned, its end. The TAB
// after it goes on from its end, to the hanging indent, or past a number
// that reaches beyond it to the next default stop.
TEST_F(Flow, WordListNumbersAlignOnTheirPosition) {
  const int32_t in = 65536;
  struct Case {
    int32_t align; // the number rule's TextAlign, 0 for none
    std::u16string number;
    char edge;    // 'l', 'c' or 'r': which of the number's points stands at the first line's start
    double textX; // inches; 0: the next default stop after the number
  } cases[] = {
      {0, u"1.\t", 'l', 0.5},
      {Edr_StyleV_Left, u"1.\t", 'l', 0.5},
      {Edr_StyleV_Right, u"1.\t", 'r', 0.5},
      {Edr_StyleV_Center, u"1.\t", 'c', 0.5},
      {Edr_StyleV_Right, u"iiiiiiii.\t", 'r', 0.5},
      {Edr_StyleV_Right, u"NEW-1-FORMAT-WIDE\t", 'r', 0},
      {Edr_StyleV_Center, u"NEW-1-FORMAT-WIDE\t", 'c', 0},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(std::string(c.number.begin(), c.number.end()));
      SCOPED_TRACE(c.align);
      FlowDoc b(doc, root);
      b.type(309);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:3in");
      Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
      b.length(item, Edr_StyleP_KeldaTabstopWidth, in / 2);
      b.text(item, "first words of an item long enough for a second line");
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ruleString(rule, Edr_StyleP_Content, c.number);
      if (c.align != 0) {
        Edr_Style_Property a;
        Edr_Style_clearProperty(&a);
        Edr_Style_setPropertyType(&a, Edr_StyleP_TextAlign, (uint16_t)c.align);
        EXPECT_EQ(Edr_StyleRule_addProperty(rule, &a), 0);
        Edr_Style_destroyProperty(&a);
      }
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::u16string shown = c.number.substr(0, c.number.size() - 1);
      const TextObject *marker = nullptr, *first = nullptr;
      std::vector<TextObject> objects = textObjects(doc);
      for (const TextObject &o : objects) {
        if (o.source == item && o.text == shown) marker = &o;
        else if (o.text.rfind(u"first", 0) == 0) first = &o;
      }
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(first, nullptr);
      int32_t at = c.edge == 'l' ? marker->x : c.edge == 'r' ? marker->right : (marker->x + marker->right) / 2;
      EXPECT_NEAR(at, in / 4, 4) << FlowDump_pages(doc);
      int32_t want = c.textX > 0 ? (int32_t)(c.textX * in) : (marker->right / (in / 2) + 1) * (in / 2);
      EXPECT_NEAR(first->x, want, 4) << FlowDump_pages(doc);
    });
  }
}

// The TAB after a Word list number draws the leader of the stop it reaches
// across its gap, from the number's end to the stop; the hanging indent,
// reached before a stop, has no leader.
TEST_F(Flow, WordListNumberTabsDrawTheirStopsLeaders) {
  const int32_t in = 65536, em = 12 * in / 72;
  struct Case {
    double stop;  // the paragraph's stop (inches)
    int kind;     // its alignment (5: a number stop)
    int leader;   // its leader
    bool drawn;   // a leader is drawn, up to the stop
  } cases[] = {
      {0.5, 0, 1, true},   // the stop at the indent
      {0.45, 0, 4, true},  // before it
      {0.75, 0, 1, false}, // after it: the indent comes first
      {0.75, 5, 3, true},  // a number stop is reached all the same
      {0.75, 5, 2, true},
      {0.5, 0, 0, false},  // no leader
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.stop);
      SCOPED_TRACE(c.kind);
      FlowDoc b(doc, root);
      b.type(309);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:3in; color:#0000ff");
      Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
      b.length(item, Edr_StyleP_KeldaTabstopWidth, in / 2);
      b.tabStops(item, {{(int32_t)(c.stop * in), c.kind | c.leader << Edr_Style_Tab_LeaderShift}});
      b.text(item, "item");
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
      ruleString(rule, Edr_StyleP_Content, u"1.\t");
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
      b.add(item, &p);
      Edr_Style_destroyProperty(&p);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      int32_t numberRight = 0, numberY = 0, textX = 0;
      std::vector<Edr_Layout_StaticObject *> leaders;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_Path) leaders.push_back(o);
        if (o->kind != LayoutObject_Text) return;
        if (FlowPages_text(o) == "1.") numberRight = o->dx + o->box.x1, numberY = o->dy;
        if (FlowPages_text(o) == "item") textX = o->dx + o->box.x0;
      });
      if (!c.drawn) {
        EXPECT_TRUE(leaders.empty());
        return;
      }
      EXPECT_NEAR(textX, (int32_t)(c.stop * in), 4);
      ASSERT_EQ(leaders.size(), 1u) << FlowDump_pages(doc);
      Edr_Layout_StaticObject *o = leaders[0];
      auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      EXPECT_EQ(part->fill.colour.b, 255);
      EXPECT_EQ(o->dy, numberY);
      int32_t x0 = o->dx + o->box.x0, x1 = o->dx + o->box.x1;
      // Inside the gap and filling it but for about a mark's pitch.
      EXPECT_GE(x0, numberRight - 64);
      EXPECT_LE(x1, textX + 64);
      EXPECT_LT(x0, numberRight + em * 2 / 5);
      EXPECT_GT(x1, textX - em * 2 / 5);
    });
  }
}

// A numbered item whose first line does not fit at the foot of a page is
// tried again on the next one; its number keeps its place there.
TEST_F(Flow, AListNumberMovedToTheNextPageKeepsItsPlace) {
  const int32_t in = 65536;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(309);
    Edr_Obj s = b.section("font-family:Arial; font-size:20pt; width:3in; height:1in");
    for (int i = 0; i < 3; i++) b.para(s, nullptr, "line");
    Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
    b.length(item, Edr_StyleP_KeldaTabstopWidth, in / 2);
    b.text(item, "item");
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ruleString(rule, Edr_StyleP_Content, u"1.\t");
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
    b.add(item, &p);
    Edr_Style_destroyProperty(&p);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_GE(FlowPages_count(doc), 2);
    int32_t numberX = -1, textX = -1, page = -1;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *pg, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_Text) return;
      std::string t = FlowPages_text(o);
      if (t == "1.") numberX = o->dx + o->box.x0, page = pg->page;
      if (t == "item") textX = o->dx + o->box.x0;
    });
    EXPECT_EQ(page, 1) << FlowDump_pages(doc);
    EXPECT_NEAR(numberX, in / 4, 4);
    EXPECT_NEAR(textX, in / 2, 4);
  });
}

// Text after a TAB to a centred, right or decimal stop is centred on the
// stop, ends at it, or has its first point on it; when it is wider than the
// room before the stop it starts where the TAB is.
TEST_F(Flow, AlignedTabStopsAlignTheTextAfterThem) {
  const int32_t in = 65536;
  struct Case {
    int kind;         // 0 left, 1 centred, 2 right, 3 decimal
    const char *text; // the paragraph; the run checked follows the TAB
    const char16_t *checked;
    double stop; // inches from the content's left edge
    char edge;   // 'l' left edge, 'r' right edge, 'c' centre, 'd' before the point
  } cases[] = {
      {0, "a\tword", u"word", 3, 'l'},
      {2, "a\tword", u"word", 3, 'r'},
      {1, "a\tword", u"word", 3, 'c'},
      {3, "a\t12.50", u"12.50", 3, 'd'},
      {3, "a\t1250", u"1250", 3, 'r'}, // no point: as a right stop
      // The stop at the line's end: the text stays on the line, against it.
      {2, "Chapter one\tPage 1", u"Page 1", 6, 'r'},
      // Too wide for the room before the stop: it starts at the TAB.
      {2, "a\twide words after", u"wide words after", 0.25, 'l'},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.text);
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:6in");
      Edr_Obj p = b.block(s, nullptr);
      b.length(p, Edr_StyleP_KeldaTabstopWidth, in / 2);
      b.tabStops(p, {{(int32_t)(c.stop * in), c.kind}});
      b.text(p, c.text);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<TextObject> objects = textObjects(doc);
      const TextObject *first = nullptr, *run = nullptr;
      for (const TextObject &o : objects) {
        if (first == nullptr && !o.hidden && o.text != u"\t") first = &o;
        if (o.text == c.checked) run = &o;
      }
      ASSERT_NE(first, nullptr);
      ASSERT_NE(run, nullptr) << "the text after the TAB is one piece on the line";
      int32_t left = first->x; // the content's left edge
      int32_t stop = left + (int32_t)(c.stop * in);
      switch (c.edge) {
      case 'l':
        if (c.kind == 0)
          EXPECT_NEAR(run->x, stop, 4);
        else
          EXPECT_LT(run->x, left + in / 4) << "right after the first word";
        break;
      case 'r': EXPECT_NEAR(run->right, stop, 4); break;
      case 'c': EXPECT_NEAR((run->x + run->right) / 2, stop, 4); break;
      // Two digits before the point of 12.50 (digits 0.556 em, the point 0.278).
      case 'd': EXPECT_NEAR(run->x + (run->right - run->x) * 444 / 1000, stop, in / 100); break;
      }
    });
  }
}

// A bar stop is no stop: a TAB passes over it to the next stop (or default
// position), and it rules a line where it stands through each line of its
// paragraph, one line meeting the next, in the text's colour.
TEST_F(Flow, BarTabStopsRuleTheirParagraphsLines) {
  const int32_t in = 65536;
  struct Case {
    const char *text;
    int32_t bar, stop; // the bar stop and a left stop after it (0: none)
    double after;      // inches: where the text after the first TAB starts
    int lines;    // lines of the paragraph (each ruled once per bar)
  } cases[] = {
      {"a\tb", in, in * 3 / 2, 1.5, 1},
      {"a\tb", in / 2, 0, 0.75, 1}, // on to the default position after the bar
      {"a\tb and enough words after it to fill a second line of the paragraph", in / 4, in, 1, 2},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.text);
      FlowDoc b(doc, root);
      b.type(309);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:4in; color:#0000ff");
      Edr_Obj p = b.para(s, nullptr, c.text);
      b.length(p, Edr_StyleP_KeldaTabstopWidth, in * 3 / 4);
      if (c.stop > 0)
        b.tabStops(p, {{c.bar, 4}, {c.stop, 0}});
      else
        b.tabStops(p, {{c.bar, 4}});
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      int32_t bx = -1;
      std::vector<Edr_Layout_StaticObject *> bars;
      std::vector<int32_t> baselines;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_Path) bars.push_back(o);
        if (o->kind != LayoutObject_Text) return;
        if (FlowPages_text(o).rfind("b", 0) == 0) bx = o->dx + o->box.x0;
        if (baselines.empty() || baselines.back() != o->dy) baselines.push_back(o->dy);
      });
      EXPECT_NEAR(bx, (int32_t)(c.after * in), 4) << FlowDump_pages(doc);
      ASSERT_EQ(bars.size(), (size_t)c.lines);
      ASSERT_EQ(baselines.size(), (size_t)c.lines);
      for (size_t i = 0; i < bars.size(); i++) {
        Edr_Layout_StaticObject *o = bars[i];
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        EXPECT_EQ(part->fill.colour.b, 255);
        EXPECT_NEAR(o->dx + (o->box.x0 + o->box.x1) / 2, c.bar, 4);
        EXPECT_LT(o->box.x1 - o->box.x0, in / 72);
        // Across the whole line: from above its text to below it.
        EXPECT_EQ(o->dy, baselines[i]);
        EXPECT_GT(o->box.y1, 12 * in / 72 * 7 / 10);
        EXPECT_LT(o->box.y0, -12 * in / 72 / 10);
        if (i > 0) {
          EXPECT_EQ(o->dy + o->box.y1, bars[i - 1]->dy + bars[i - 1]->box.y0) << "the lines meet";
        }
      }
    });
  }
}

// A right-aligned Word number whose TAB draws a leader, in a paragraph
// ruled by a bar stop: every allocation failure ends cleanly.
TEST_F(Flow, NumberLeadersAndBarsSurviveEveryAllocationFailure) {
  const int32_t in = 65536;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(309);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:3in");
    Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
    b.length(item, Edr_StyleP_KeldaTabstopWidth, in / 2);
    b.tabStops(item, {{in / 2, 1 << Edr_Style_Tab_LeaderShift}, {in, 4}, {in * 3 / 2, 0}});
    b.text(item, "item\tafter the bar and long enough for a second line");
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ruleString(rule, Edr_StyleP_Content, u"10.\t");
    Edr_Style_Property a;
    Edr_Style_clearProperty(&a);
    Edr_Style_setPropertyType(&a, Edr_StyleP_TextAlign, Edr_StyleV_Right);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &a), 0);
    Edr_Style_destroyProperty(&a);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, rule);
    b.add(item, &p);
    Edr_Style_destroyProperty(&p);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int paths = 0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      paths += o->kind == LayoutObject_Path;
    });
    EXPECT_GE(paths, 3) << "a leader and a bar on each line";
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50);
  });
}

// The leader of a tab stop fills the TAB's gap: dots or hyphens on a grid
// of their advance (so that those of neighbouring lines line up), or a rule
// under the baseline; one path object after the TAB, in the text's colour,
// drawn only inside the gap. Left stops and right stops alike.
TEST_F(Flow, TabLeadersFillTheGapBeforeTheStop) {
  const int32_t in = 65536, em = 12 * in / 72;
  struct Case {
    int kind, leader; // the stop's alignment and leader
    double stop;      // inches
    const char *first, *second; // two paragraphs
  } cases[] = {
      {0, 1, 2, "a\tb", "abcdef\tb"},
      {0, 2, 2, "a\tb", "abcdef\tb"},
      {0, 3, 2, "a\tb", "abcdef\tb"},
      {0, 4, 2, "a\tb", "abcdef\tb"},
      {2, 1, 5, "Chapter one\t5", "Two\t12"},
      {0, 0, 2, "a\tb", "abcdef\tb"}, // no leader
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      SCOPED_TRACE(c.leader);
      SCOPED_TRACE(c.kind);
      FlowDoc b(doc, root);
      b.type(301);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:6in; color:#0000ff");
      for (const char *text : {c.first, c.second}) {
        Edr_Obj p = b.para(s, nullptr, text);
        b.length(p, Edr_StyleP_KeldaTabstopWidth, in / 2);
        b.tabStops(p, {{(int32_t)(c.stop * in), c.kind | c.leader << Edr_Style_Tab_LeaderShift}});
      }
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      struct Gap {
        int32_t x0, x1, baseline;
      };
      std::vector<Gap> gaps;
      std::vector<Edr_Layout_StaticObject *> leaders;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_Text && FlowPages_text(o) == "\t")
          gaps.push_back({o->dx + o->box.x0, o->dx + o->box.x1, o->dy});
        if (o->kind == LayoutObject_Path) leaders.push_back(o);
      });
      ASSERT_EQ(gaps.size(), 2u);
      if (c.leader == 0) {
        EXPECT_TRUE(leaders.empty());
        return;
      }
      ASSERT_EQ(leaders.size(), 2u);
      // Each gap reaches the stop (a right stop: the text after it ends there).
      if (c.kind == 0) {
        EXPECT_NEAR(gaps[0].x1, c.stop * in, 4);
      }
      int32_t ends[2] = {};
      for (int i = 0; i < 2; i++) {
        Edr_Layout_StaticObject *o = leaders[(size_t)i];
        auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        EXPECT_EQ(part->fill.colour.b, 255);
        EXPECT_EQ(part->fill.colour.r, 0);
        EXPECT_EQ(o->dy, gaps[(size_t)i].baseline);
        int32_t x0 = o->dx + o->box.x0, x1 = o->dx + o->box.x1;
        ends[i] = x1;
        // Inside the gap, and filling it but for about one mark's pitch
        // (under 0.4 em) at each end.
        EXPECT_GE(x0, gaps[(size_t)i].x0 - 64);
        EXPECT_LE(x1, gaps[(size_t)i].x1 + 64);
        EXPECT_LT(x0, gaps[(size_t)i].x0 + em * 2 / 5);
        EXPECT_GT(x1, gaps[(size_t)i].x1 - em * 2 / 5);
        // Dots sit on the baseline, hyphens above it, rules below it.
        int32_t mid = (o->box.y0 + o->box.y1) / 2;
        if (c.leader == 1) {
          EXPECT_NEAR(mid, em / 20, em / 20);
        }
        if (c.leader == 2) {
          EXPECT_NEAR(mid, em * 27 / 100, em / 20);
        }
        if (c.leader >= 3) {
          EXPECT_LT(mid, 0);
          EXPECT_GT(mid, -em / 4);
          // The heavy rule is the thicker.
          EXPECT_NEAR(o->box.y1 - o->box.y0, c.leader == 3 ? em * 7 / 100 : em * 15 / 100, em / 20);
        }
      }
      // Marks of the two lines line up where both gaps end at the stop.
      if (c.kind == 0) {
        EXPECT_NEAR(ends[0], ends[1], 64);
      }

      // Drawn: ink inside the first gap only, none beyond it.
      Edr_Layout_StaticObject *o = leaders[0];
      int wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
      if (wasp) { ASSERT_EQ(Wasp_initialise(ctx), 0); }
      int core = Render_slot(ctx)->renderer == nullptr;
      if (core) { ASSERT_EQ(Renderer_initialiseCore(ctx), 0); }
      const int w = 600, h = 40;
      std::vector<uint16_t> pixels((size_t)w * h, 0xFFFF);
      Wasp_Screen *screen = nullptr;
      ASSERT_EQ(Wasp_Screen_create(ctx, &screen, w, h, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
      Renderer_Target target = {screen, nullptr, 0, 0};
      Renderer_Options options = {};
      options.boxQuality = options.imageQuality = options.pathQuality = options.textQuality = 15;
      // The baseline 20 pixels up from the screen's bottom.
      Wasp_Transform view = {0x10000, 0, 0, 0x10000, 0, 20 * in / 96 - o->dy};
      EXPECT_EQ(o->kind->draw(ctx, o, nullptr, &view, &target, &options, nullptr), 0);
      int ink = 0, outside = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          if (pixels[(size_t)y * w + x] == 0xFFFF) continue;
          ink++;
          int32_t at = (int32_t)((int64_t)x * in / 96);
          if (at < gaps[0].x0 - in / 96 || at > gaps[0].x1 + in / 96) outside++;
        }
      EXPECT_GT(ink, 10);
      EXPECT_EQ(outside, 0);
      Wasp_Screen_destroy(screen);
      if (core) Edr_Renderer_finalise(ctx);
      if (wasp) Wasp_finalise(ctx);
    });
  }
}

// A contents entry: a number typed before a TAB in a paragraph with a
// hanging indent, the title, and a TAB to a right stop with dots before the
// page number. The hanging indent is the first line's first stop, even
// before the right stop; the page number ends at the stop with the dots
// between it and the title.
TEST_F(Flow, AContentsEntryUsesTheHangingIndentAndItsRightStop) {
  const int32_t in = 65536;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(301);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:6in");
    Edr_Obj p = b.para(s, "margin-left:0.5in; text-indent:-0.5in", "1.\tIntroduction\t5");
    b.length(p, Edr_StyleP_KeldaTabstopWidth, in / 2);
    b.tabStops(p, {{5 * in, 2 | 1 << Edr_Style_Tab_LeaderShift}});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const TextObject *title = nullptr, *number = nullptr;
    std::vector<TextObject> objects = textObjects(doc);
    for (const TextObject &o : objects) {
      if (o.text == u"Introduction") title = &o;
      if (o.text == u"5") number = &o;
    }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(number, nullptr);
    EXPECT_NEAR(title->x, in / 2, 4);
    EXPECT_NEAR(number->right, 5 * in, 4);
    int leaders = 0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_Path) return;
      leaders++;
      EXPECT_GE(o->dx + o->box.x0, title->right - 64);
      EXPECT_LE(o->dx + o->box.x1, number->x + 64);
    });
    EXPECT_EQ(leaders, 1) << "the dots of the right stop only";
  });
}

TEST_F(Flow, ListsInsideListItemsLoseTheirMargins) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
    auto list = [&](Edr_Obj parent) {
      Edr_Obj l = b.block(parent, "margin-top:30pt; margin-bottom:30pt");
      b.keyword(l, Edr_StyleP_CounterReset, Edr_StyleV_ListItem);
      return l;
    };
    Edr_Obj outer = list(s);
    Edr_Obj item = b.block(outer, "display:list-item; list-style-type:decimal");
    b.text(item, "outer");
    Edr_Obj inner = list(item);
    b.para(inner, "display:list-item; list-style-type:decimal", "inner");
    b.para(s, nullptr, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r;
    for (const TextRun &run : runs(doc))
      if (run.text == "outer" || run.text == "inner" || run.text == "after") r.push_back(run);
    ASSERT_EQ(r.size(), 3u);
    int32_t line = r[0].y - r[1].y;
    // The inner list adds no margin above or below; the outer one keeps its
    // 30 points above its first line and below its last.
    EXPECT_NEAR(line * 72.0 / 65536, 13.8, 0.1);
    EXPECT_NEAR((r[1].y - r[2].y) * 72.0 / 65536, 13.8 + 30, 0.1);
  });
}

// Lays a text box (a group under the section) out on a state of its own at
// (0, 0) and hands back the baselines of its text runs, top first.
std::vector<int32_t> textBox(Kelda_Context *ctx, Edr *doc, Edr_Obj section, Edr_Obj box) {
  std::vector<int32_t> baselines;
  Edr_readLockDocument(doc);
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  Layout_Context *lc = Edr_getLayoutContext(doc);
  EXPECT_EQ(Layout_openDoc(lc, doc), 0);
  Edr_Style_Context *sectionStyle = nullptr, *boxStyle = nullptr;
  EXPECT_EQ(Edr_Style_Context_create(doc, &sectionStyle, nullptr, section), 0);
  EXPECT_EQ(Edr_Style_Context_create(doc, &boxStyle, sectionStyle, box), 0);
  Layout_State *s = Layout_State_createFirstState(doc);
  s->ctx = ctx;
  s->layoutContext = lc;
  s->processBlock = Layout_processBlockOriginal;
  s->area = BoundingBox{0, (int32_t)0x80000000, 8 * 65536, 0};
  s->positionedBox = s->area;
  s->containingWidth = 8 * 65536;
  s->list = Edr_Layout_List_create();
  Layout_Item item = {};
  item.style = boxStyle;
  item.object = box;
  EXPECT_EQ(Layout_processTextBox(&s, &item, 0, 0), 0);
  for (Edr_Layout_Level *l = s->list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Text) baselines.push_back(o->dy);
  Edr_Layout_List_destroyContent(s->list);
  Edr_Layout_List_destroy(s->list);
  Layout_Counter_pop(s);
  Layout_State_destroy(s);
  Edr_Style_Context_destroy(boxStyle);
  Edr_Style_Context_destroy(sectionStyle);
  Layout_closeDoc(lc);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  return baselines;
}

TEST_F(Flow, TextBoxesAlignAndCropTheirContent) {
  // A 2-inch box with lines exactly half an inch tall. The first case, top
  // aligned, gives the first baseline the others are measured from.
  struct Case {
    int32_t align;
    int lines;
    const char *css;
    double shift; // inches the content moves down from the top position
    size_t kept;
  } cases[] = {
      {Edr_StyleV_Top, 2, "", 0.0, 2},
      {Edr_StyleV_Middle, 2, "", 0.5, 2},                // 1 inch of text: half an inch down
      {Edr_StyleV_Bottom, 2, "", 1.0, 2},                // at the bottom
      {Edr_StyleV_Middle, 6, "", -0.5, 6},               // 3 inches: half an inch above
      // Cut to the box and a line: the line above the box and the last go,
      // the second line's top now meets the box top.
      {Edr_StyleV_Middle, 6, "overflow:hidden", 0.0, 4},
  };
  int32_t topBaseline = 0;
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("font-family:Arial; font-size:12pt");
      std::string css = std::string("width:2in; height:2in;") + c.css;
      Edr_Obj box = b.block(s, css.c_str());
      b.keyword(box, Edr_StyleP_KeldaTextBoxVerticalAlignment, c.align);
      std::string text;
      for (int i = 0; i < c.lines; i++) text += i ? "\nline" : "line";
      b.para(box, "white-space:pre; line-height:0.5in", text.c_str());
      std::vector<int32_t> baselines = textBox(ctx, doc, s, box);
      ASSERT_EQ(baselines.size(), c.kept) << c.align << " " << c.lines << c.css;
      int32_t first = *std::max_element(baselines.begin(), baselines.end());
      if (c.align == Edr_StyleV_Top) topBaseline = first;
      EXPECT_NEAR((topBaseline - first) / 65536.0, c.shift, 0.01)
          << c.align << " " << c.lines << c.css;
    });
  }
}

// Case transforms work on a copy made once; only ASCII letters change, and
// Capitalize raises the first letter of each word (the first unit's only
// when it starts a word).
TEST(FlowText, CaseTransformsCopyOnce) {
  struct Case {
    int32_t transform;
    int startsWord;
    const char16_t *want; // null: no copy made
  } cases[] = {{Edr_StyleV_Uppercase, 0, u"AB CD\u00e9"},
               {Edr_StyleV_Lowercase, 1, u"ab cd\u00e9"},
               {Edr_StyleV_Capitalize, 1, u"AB CD\u00e9"},
               {Edr_StyleV_Capitalize, 0, u"aB CD\u00e9"},
               {Edr_StyleV_None, 1, nullptr}};
  const char16_t text[] = u"aB cD\u00e9";
  for (const Case &k : cases) {
    uint16_t *copy = nullptr;
    ASSERT_EQ(Layout_conditionalCopyAndTransform((const uint16_t *)text, 6, k.startsWord, &copy,
                                                 k.transform),
              0);
    if (k.want == nullptr) {
      EXPECT_EQ(copy, nullptr);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)copy, 6), std::u16string(k.want)) << k.transform;
    // A second transform works on the same copy.
    uint16_t *same = copy;
    ASSERT_EQ(Layout_conditionalCopyAndTransform((const uint16_t *)text, 6, 1, &copy,
                                                 Edr_StyleV_Lowercase),
              0);
    EXPECT_EQ(copy, same);
    EXPECT_EQ(std::u16string((const char16_t *)copy, 6), std::u16string(u"ab cd\u00e9"));
    Pal_Mem_free(copy);
  }
}

TEST(FlowTabs, MovesToTheNextTabStop) {
  const int32_t in = 65536;
  Edr_Style_Tabstops *one = nullptr, *aligned = nullptr, *number = nullptr, *bars = nullptr;
  ASSERT_EQ(Edr_Style_Tabstops_create(&one, 1), 0);
  ASSERT_EQ(Edr_Style_Tabstops_create(&aligned, 1), 0);
  ASSERT_EQ(Edr_Style_Tabstops_create(&number, 1), 0);
  ASSERT_EQ(Edr_Style_Tabstops_create(&bars, 3), 0);
  Edr_Style_Tabstop t = {in, 0, {}};
  Edr_Style_Tabstops_fill(one, 0, &t);
  t.flags = 1; // an aligned kind
  Edr_Style_Tabstops_fill(aligned, 0, &t);
  t.flags = 5; // a list's number stop
  Edr_Style_Tabstops_fill(number, 0, &t);
  // A bar at 1/2 inch, an aligned stop with a dotted leader at 1 inch, a
  // bar at 2 inches: bars are no stops.
  Edr_Style_Tabstop b0 = {in / 2, 4, {}}, b1 = {in, 1 | 1 << Edr_Style_Tab_LeaderShift, {}}, b2 = {2 * in, 4, {}};
  Edr_Style_Tabstops_fill(bars, 0, &b0);
  Edr_Style_Tabstops_fill(bars, 1, &b1);
  Edr_Style_Tabstops_fill(bars, 2, &b2);
  struct Case {
    const Edr_Style_Tabstops *stops;
    int32_t interval, x;
    int useDefault;
    int32_t want;
    int32_t edge = 0; // the line's content edge
  } cases[] = {
      {one, in / 2, in * 3 / 10, 1, in - in * 3 / 10}, // the stop at 1 inch
      {nullptr, in / 2, in * 3 / 10, 1, in / 2 - in * 3 / 10}, // the next half inch
      {nullptr, in / 2, in / 2, 1, in / 2},                   // strictly beyond
      {one, in / 2, in * 12 / 10, 1, in * 3 / 2 - in * 12 / 10}, // past the stops
      {aligned, in / 2, in / 2, 1, 4096},                     // the last stop is aligned
      {nullptr, 0, in, 1, 1},                                 // never less than 1
      {nullptr, in / 2, in / 2, 0, 0},                        // no explicit stop
      // In a first line's hanging indent (the line's content edge at 3/4
      // inch) the edge comes before the default stops and the paragraph's
      // own; a list's number stop (kind 5) is kept.
      {nullptr, in / 2, in / 10, 1, in * 3 / 4 - in / 10, in * 3 / 4},
      {one, in / 2, in / 10, 1, in * 3 / 4 - in / 10, in * 3 / 4},
      {number, in / 2, in / 10, 1, in - in / 10, in * 3 / 4},
      {aligned, in / 2, in / 10, 1, in * 3 / 4 - in / 10, in * 3 / 4}, // before an aligned stop too
      {bars, in / 2, in / 10, 1, 4096},                       // over the bar; the last stop is aligned
      {bars, in * 3 / 4, in * 3 / 2, 1, in * 9 / 4 - in * 3 / 2}, // over the last bar to a default
      {bars, in / 2, in * 3 / 2, 0, 0},                       // and no explicit stop after it
  };
  for (const Case &c : cases) {
    Layout_Tabs r = {0, c.interval, c.edge, 0, c.stops, 0, 0};
    EXPECT_EQ(Layout_getMoveToNextTabstop(&r, c.x, 8 * in, c.useDefault, 8 * in, nullptr), c.want)
        << c.x << " " << c.interval;
  }
  // Stops spread over a narrow reflowed line: stop i at width / count × (i + 1).
  Layout_Tabs spread = {0, in / 2, 0, 0, one, 0, in * 3 / 4};
  EXPECT_EQ(Layout_getMoveToNextTabstop(&spread, in / 2, in * 3 / 2, 1, in * 3 / 2, nullptr), in / 4);
  Edr_Style_Tabstops_destroy(aligned);
  Edr_Style_Tabstops_destroy(number);
  // The leader of the stop reached: none for a default position.
  for (int32_t x : {in / 10, in * 3 / 2}) {
    Layout_Tabs r = {0, in / 2, 0, 0, one, 0, 0};
    int32_t leader = -1;
    one->stops[0].flags = 3 << Edr_Style_Tab_LeaderShift;
    Layout_getMoveToNextTabstop(&r, x, 8 * in, 1, 8 * in, &leader);
    EXPECT_EQ(leader, x < in ? 3 : 0);
  }
  Edr_Style_Tabstops_destroy(one);
  Edr_Style_Tabstops_destroy(bars);
}

TEST_F(Flow, TabsMoveTextToTheStops) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in");
    Edr_Obj p = b.para(s, nullptr, "a\tb\tc");
    b.length(p, Edr_StyleP_KeldaTabstopWidth, 65536 / 2);
    b.tabStops(p, {{2 * 65536, 0}});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<int32_t> xs;
    for (const TextRun &r : runs(doc))
      if (r.text != "\t") xs.push_back(r.x);
    // "b" at the stop, "c" at the next half inch after it.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 2 * 65536, 5 * 65536 / 2})) << FlowDump_pages(doc);

    // Each tab is an object spanning the gap to its stop, and drawing it
    // leaves no mark (no missing-glyph box); the letters do.
    int wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
    if (wasp) { ASSERT_EQ(Wasp_initialise(ctx), 0); }
    Wasp_Screen *screen = nullptr;
    const int w = 300, h = 40;
    ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &screen, w, h, Pixel_Format_g8, 96, 0), 0);
    Unidisp_WaspContext dc = {};
    dc.screen = screen;
    Wasp_Figure paint = {};
    paint.colourKind = Wasp_FigureSource_Constant;
    paint.colour.constant.format = Pixel_Format_g8;
    paint.alphaKind = Wasp_FigureSource_Constant;
    paint.alpha.constant.format = 1;
    paint.alpha.constant.value = 255;
    Font_RenderParams params = {};
    params.target = &dc;
    params.paint = &paint;
    std::vector<std::pair<int32_t, int32_t>> tabs; // x and width of each tab
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_Text) return;
      auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      if (t->attrs == nullptr || t->attrs->font == nullptr) return;
      for (int y = 0; y < h; y++) memset(Wasp_Bitmap_pixelAt(&screen->colour, 0, y), 255, (size_t)w);
      Wasp_Transform at = {0x10000, 0, 0, 0x10000, o->dx, 10 * 65536 / 96};
      ASSERT_EQ(Font_renderText(t->attrs->font, t->attrs->fontSize, t->attrs->decoration & 7, nullptr, t->text,
                                t->length, t->attrs->letterSpacing, t->attrs->wordSpacing, &at, nullptr, &params),
                0);
      int ink = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) ink += *Wasp_Bitmap_pixelAt(&screen->colour, x, y) != 255;
      std::string text = FlowPages_text(o);
      if (text == "\t") {
        tabs.push_back({o->dx, o->box.x1 - o->box.x0});
        EXPECT_EQ(ink, 0) << "a tab at " << o->dx;
      } else {
        EXPECT_GT(ink, 10) << text;
      }
    });
    Wasp_Screen_destroy(screen);
    if (wasp) Wasp_finalise(ctx);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].first + tabs[0].second, 2 * 65536);
    EXPECT_EQ(tabs[1].first + tabs[1].second, 5 * 65536 / 2);
  });
}

TEST_F(Flow, LinesMoveWholeToTheNextPage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; height:1in; font-size:20pt");
    for (int i = 0; i < 6; i++) b.para(s, nullptr, "line");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    ASSERT_EQ(r.size(), 6u);
    int32_t perPage = 0;
    for (const TextRun &run : r) {
      if (run.page == 0) perPage++;
      // Every line lies wholly inside its page.
      EXPECT_LT(run.y, 0);
      EXPECT_GT(run.y, -65536);
    }
    EXPECT_EQ(perPage, 3); // 20-point lines: three fit an inch
    EXPECT_EQ(FlowPages_count(doc), 2);
  });
}

TEST_F(Flow, RestartAndMutations) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj first = b.section("width:2in; height:1in");
    b.para(first, nullptr, "before");
    Edr_Obj s = b.section("width:2in; height:1in; font-size:20pt");
    for (int i = 0; i < 9; i++) b.para(s, nullptr, ("line " + std::to_string(i)).c_str());
    Edr_Obj last = b.section("width:2in; height:1in");
    b.para(last, nullptr, "after");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 5);
    // The pages of the sections before and after.
    Layout_Container *others[2];
    Edr_Layout_Page *page = nullptr;
    for (int32_t k = 0; k < 2; k++) {
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 2 * k, 0, 0), 0);
      others[k] = page->root;
      Edr_Layout_releasePage(page, 0);
    }
    Layout_Container *roots[3];
    Edr_Layout_StartPosition start1 = {};
    for (int32_t i = 0; i < 3; i++) {
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 1, i, 0), 0);
      roots[i] = page->root;
      if (i == 1) start1 = page->start;
      Edr_Layout_releasePage(page, 0);
    }
    EXPECT_NE(start1.words[0], 0);
    // Page 1 of section 1 again: laid out from its start, numbered 1; page
    // 2 and the other sections untouched, even when they are changed.
    first->flags |= Edr_Flag_Changed;
    last->flags |= Edr_Flag_Changed;
    Layout_RestartRequest request = {{1, 1, 1}};
    for (int k = 0; k < 5; k++) request.words[Layout_Request_Object + k] = start1.words[k];
    ASSERT_EQ(FlowDoc_layout(doc, &request), 0);
    ASSERT_EQ(FlowPages_count(doc), 5);
    std::vector<TextRun> r = runs(doc);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[4].text, "line 3");
    EXPECT_EQ(r[4].page, 1);
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 1, 1, 0), 0);
    EXPECT_NE(page->root, roots[1]);
    Edr_Layout_releasePage(page, 0);
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 1, 2, 0), 0);
    EXPECT_EQ(page->root, roots[2]);
    Edr_Layout_releasePage(page, 0);
    for (int32_t k = 0; k < 2; k++) {
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 2 * k, 0, 0), 0);
      EXPECT_EQ(page->root, others[k]) << "section " << 2 * k;
      Edr_Layout_releasePage(page, 0);
    }
    EXPECT_TRUE(Edr_isObjectChanged(first));
    EXPECT_TRUE(Edr_isObjectChanged(last));
    // Mutations: a page laid out again gives 4, one never laid out 1; one
    // asked for only because it gave its content back, which it holds
    // again, is done without a layout.
    int32_t laidOut = 0, again = 0, most = 0, before = 0, againBefore = 0;
    Layout_relaidPages(doc, &before, &againBefore, &most);
    Layout_Mutation m = {1, 1, 0, 0, 0};
    EXPECT_EQ(Layout_Mutation_apply(doc, &m), 4);
    Layout_relaidPages(doc, &laidOut, &again, &most);
    EXPECT_EQ(laidOut, before + 1);
    EXPECT_EQ(again, againBefore + 1);
    m.givenBack = 1;
    EXPECT_EQ(Layout_Mutation_apply(doc, &m), 4);
    Layout_relaidPages(doc, &laidOut, &again, &most);
    EXPECT_EQ(laidOut, before + 1);
    EXPECT_EQ(again, againBefore + 1);
    m = {1, 7, 0, 0, 0};
    EXPECT_EQ(Layout_Mutation_apply(doc, &m), 1);
    EXPECT_EQ(FlowPages_count(doc), 5);
  });
}

// An edited page is laid out again until its layout meets the one before
// (the page after it begins where it began): an edit of a long section's
// first page lays out a page or two, not the section, and says so (8) when
// every change lies on them, its marks then cleared; a change that moves
// every later page on lays out at most Layout_RestartReach pages more and
// leaves the section to a pass, and so does a change on a page it did not
// lay out.
struct EditedPageCase {
  const char *name;
  bool newParagraph, farWord;
  int result;
  int32_t mostLaidOut;
};

class FlowEditedPage : public FlowTest, public testing::WithParamInterface<EditedPageCase> {};

TEST_P(FlowEditedPage, IsLaidOutUntilItsLayoutMeetsTheOneBefore) {
  const EditedPageCase &c = GetParam();
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; height:1in; font-size:20pt");
    std::vector<Edr_Obj> paras;
    for (int i = 0; i < 60; i++) paras.push_back(b.para(s, nullptr, ("line " + std::to_string(i)).c_str()));
    // The marks of the objects made are taken up as a pass takes them.
    ASSERT_EQ(Edr_detectChangedSections(doc), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 20); // three lines a page
    ASSERT_FALSE(s->changedBelow);
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 15, 0), 0);
    Layout_Container *far = page->root;
    Edr_Layout_releasePage(page, 0);
    b.text(paras[1], "!");
    if (c.newParagraph) b.para(paras[1], nullptr, "more");
    if (c.farWord) b.text(paras[45], "?");
    ASSERT_TRUE(s->changedBelow);
    int32_t before = 0, laidOut = 0, again = 0, most = 0;
    Layout_relaidPages(doc, &before, &again, &most);
    Layout_Mutation m = {0, 0, 0, 0, 1};
    EXPECT_EQ(Layout_Mutation_apply(doc, &m), c.result);
    Layout_relaidPages(doc, &laidOut, &again, &most);
    EXPECT_GE(laidOut - before, 1);
    EXPECT_LE(laidOut - before, c.mostLaidOut);
    // The marks stay for a pass unless the edit's layout held them all.
    EXPECT_EQ(s->changedBelow != 0, (c.result & 8) == 0);
    ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 15, 0), 0);
    EXPECT_EQ(page->root, far) << "a far page laid out again";
    Edr_Layout_releasePage(page, 0);
    bool typed = false;
    for (const TextRun &run : runs(doc)) typed = typed || (run.page == 0 && run.text.find('!') != std::string::npos);
    EXPECT_TRUE(typed);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Edits, FlowEditedPage,
    testing::Values(EditedPageCase{"word", false, false, 4 | 8, 2},
                    EditedPageCase{"paragraph", true, false, 4, 1 + Layout_RestartReach},
                    EditedPageCase{"word_and_far_word", false, true, 4, 2}),
    [](const testing::TestParamInfo<EditedPageCase> &i) { return std::string(i.param.name); });

struct FailureRun {
  Edr *doc;
  int32_t pagesAfterFailure;
  int otherError; // a failure reported as anything but out of memory
};

int layoutWorkload(void *data) {
  FailureRun *f = (FailureRun *)data;
  int err = FlowDoc_relayout(f->doc);
  int32_t n = FlowPages_count(f->doc);
  if (err != 0 && n > f->pagesAfterFailure) f->pagesAfterFailure = n;
  if (err != 0 && err != 1 && f->otherError == 0) f->otherError = err;
  FlowDoc_dropLayout(f->doc);
  return err;
}

TEST_F(Flow, EveryAllocationFailureEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; height:1.25in; font-size:20pt");
    for (int i = 0; i < 4; i++) b.para(s, nullptr, "line");
    // A run of the other direction, a highlighted element and a block in
    // the line.
    Edr_Obj mixed = b.block(s);
    b.text(mixed, "a ");
    b.text(b.span(mixed, "direction:rtl"), "b c");
    b.text(b.span(mixed, "background-color:#ffff00"), " d");
    Edr_Obj inl = b.block(mixed);
    b.keyword(inl, Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Inline);
    b.length(inl, Edr_StyleP_Width, FlowPt(20));
    b.text(inl, "e");
    b.para(s, nullptr, "line");
    b.number(s, Edr_StyleP_KeldaHeaderFirst, 1);
    b.number(s, Edr_StyleP_KeldaFooterEven, 1);
    b.para(b.master(1, 0), "font-size:8pt", "header");
    b.para(b.master(1, 1), "font-size:8pt", "footer");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 3);
    FailureRun f = {doc, 0, 0};
    FlowDoc_expectEveryFailureEndsCleanly(doc, 100, layoutWorkload, &f);
    EXPECT_GT(f.pagesAfterFailure, 0); // pages handed over before a failure stay
    EXPECT_EQ(f.otherError, 0);
  });
}

// Leaders of left and right stops and a Word list number ending in a TAB,
// laid out with each allocation failing in turn.
TEST_F(Flow, EveryAllocationFailureWithLeadersAndListNumbersEndsCleanly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(309);
    Edr_Obj s = b.section("font-family:Arial; font-size:12pt; width:5in");
    Edr_Obj p = b.para(s, nullptr, "a\tb\tc");
    b.length(p, Edr_StyleP_KeldaTabstopWidth, 65536 / 2);
    b.tabStops(p, {{65536, 1 << Edr_Style_Tab_LeaderShift}, {4 * 65536, 2 | 3 << Edr_Style_Tab_LeaderShift}});
    Edr_Obj item = b.block(s, "display:list-item; margin-left:0.5in; text-indent:-0.25in");
    b.length(item, Edr_StyleP_KeldaTabstopWidth, 65536 / 2);
    b.text(item, "item");
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    ruleString(rule, Edr_StyleP_Content, u"1.\t");
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyRule(&prop, Edr_StyleP_ListStyleType, rule);
    b.add(item, &prop);
    Edr_Style_destroyProperty(&prop);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDoc_expectEveryFailureEndsCleanly(doc, 20);
  });
}

TEST_F(Flow, PeakMemoryOfTwentyPages) {
  // The benchmark's document at a tenth of its length: 200 pages held
  // about 1.84 MB above the document (9.2 KB a page, fonts included).
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("margin:1in; font-family:'Times New Roman'; font-size:12pt");
    for (int i = 0; i < 250; i++) b.para(s, nullptr, kLorem);
    size_t base = Pal_Mem_Test_allocatedBytes();
    Heap_resetPeakAlloc();
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    size_t peak = Heap_getPeakAlloc() - base;
    EXPECT_EQ(FlowPages_count(doc), 20); // about 209 KB when measured
    EXPECT_LT(peak, 400u * 1024) << peak;
  });
}

// A text object owning a copy of s and of attrs, placed at x.
Edr_Layout_StaticObject *monoText(const char *s, const Layout_TextAttrs &attrs, int32_t advance,
                                  int32_t x, intptr_t tag) {
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  auto *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  int32_t n = (int32_t)strlen(s);
  t->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (n + 1));
  for (int32_t i = 0; i <= n; i++) t->text[i] = (uint16_t)(unsigned char)s[i];
  t->length = n;
  t->attrs = (Layout_TextAttrs *)Pal_Mem_malloc(sizeof(Layout_TextAttrs));
  *t->attrs = attrs;
  o->flags1 |= Layout_Flag1_OwnsData;
  o->box = BoundingBox{0, -80, n * advance, 20};
  o->dx = x;
  o->source = (Edr_Object *)tag;
  return o;
}

TEST_F(Flow, CroppingKeepsCharactersMoreThanHalfInside) {
  run([&] {
    // Liberation Mono: every character has the same advance A.
    const char *name = "Courier New";
    Layout_TextAttrs attrs = {};
    attrs.fontSize = 10 << 16;
    ASSERT_EQ(Font_open(ctx, &name, 1, 3, nullptr, &attrs.font), 0);
    int32_t a = 0;
    const uint16_t one[] = {'a'};
    ASSERT_EQ(Layout_TextAttrs_measure(&attrs, one, 1, &a), 0);
    ASSERT_GT(a, 0);
    Edr_Layout_List *list = Edr_Layout_List_create();
    Edr_Layout_List_addToEnd(list, monoText("abcd", attrs, a, 0, 1));
    Edr_Layout_List_addToEnd(list, monoText("wxyz", attrs, a, 0, 2));
    Edr_Layout_StaticObject *b = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    b->box = BoundingBox{-50, -50, 50, 50};
    Edr_Layout_List_addToEnd(list, b);
    // An edge at 2.6 A keeps "abc" (c is 60 % inside), at 2.4 A "ab".
    BoundingBox clip = {0, -100, a * 26 / 10, 100};
    ASSERT_EQ(Edr_Layout_List_cropToBox(list, &clip, 0), 0);
    EXPECT_EQ(FlowPages_text(list->first->first), "abc");
    clip.x1 = a * 24 / 10;
    ASSERT_EQ(Edr_Layout_List_cropToBox(list, &clip, 0), 0);
    EXPECT_EQ(FlowPages_text(list->first->first), "ab");
    EXPECT_EQ(b->box.x0, 0);
    // From the left: "ab" loses "a"; "b" has 60 % inside and stays.
    clip = BoundingBox{a * 14 / 10, -100, 100 * a, 100};
    ASSERT_EQ(Edr_Layout_List_cropToBox(list, &clip, 0), 0);
    EXPECT_EQ(FlowPages_text(list->first->first), "b");
    EXPECT_EQ(list->first->first->dx, a);
    clip.x0 = a * 16 / 10; // now "b" and "x" of "wx" have only 40 % inside
    ASSERT_EQ(Edr_Layout_List_cropToBox(list, &clip, 0), 0);
    EXPECT_FALSE(Edr_Layout_List_hasContent(list));
    Edr_Layout_List_destroy(list);
    Font_close(attrs.font);
  });
}

// The kinds of the information events delivered.
std::vector<int32_t> infoKinds;

void recordInfo(Kelda_Context *, Event *e, void *, int *) {
  if (e->type == Event_Type_Information) infoKinds.push_back(((Edr_InfoEvent *)e->payload)->kind);
}

TEST_F(Flow, DeepNestingIsCutOffWithAnEvent) {
  startEvents();
  infoKinds.clear();
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, recordInfo, nullptr), 0);
    FlowDoc b(doc, root);
    Edr_Obj s = b.section();
    Edr_Obj g = s;
    for (int i = 0; i < 6000; i++) g = b.block(g);
    b.text(g, "deep");
    EXPECT_EQ(FlowDoc_layout(doc), Layout_Status_StackExhausted);
    EXPECT_TRUE(Edr_isObjectChanged(s)); // laid out again by the next run
    Event_waitQueueEmpty(ctx->events);
    Event_deregisterHandler(ctx->events, Event_Type_Information, recordInfo, nullptr);
  });
  EXPECT_NE(std::find(infoKinds.begin(), infoKinds.end(), Layout_Info_StackExhausted), infoKinds.end());
}

} // namespace

TEST_F(Flow, FixedHeightBlocksTakeTheirRoomOnEveryPage) {
  // Blocks of a page's height without content: one a page, none over
  // another, also after a block that went on to a new page.
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:2in; height:1in");
    std::vector<Edr_Obj> blocks;
    for (int i = 0; i < 5; i++) blocks.push_back(b.block(s, "height:1in; background-color:#cccccc"));
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(FlowPages_count(doc), 5);
    for (int32_t i = 0; i < 5; i++) {
      Layout_Colour page = {};
      std::vector<PlacedBox> boxes = boxesOf(doc, i, blocks[i], &page);
      ASSERT_EQ(boxes.size(), 1u) << i;
      EXPECT_EQ(boxes[0].box.y1, 0) << i;
      EXPECT_EQ(boxes[0].box.y0, -65536) << i;
    }
  });
}

TEST_F(Flow, HeaderTablesRepeatOnEveryPage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:4in; height:2in; font-family:Arial; font-size:12pt");
    for (int k = 0; k < 3; k++) b.number(s, Edr_StyleP_KeldaHeaderFirst + k, 1);
    Edr_Obj header = b.master(1, 0);
    auto group = [&](Edr_Obj parent, int32_t display) {
      return b.displayBlock(parent, display, "border:1pt solid #000000");
    };
    Edr_Obj row = group(group(header, Edr_StyleV_Table), Edr_StyleV_TableRow);
    b.text(group(row, Edr_StyleV_TableCell), "left cell");
    b.text(group(row, Edr_StyleV_TableCell), "right cell");
    for (int i = 0; i < 12; i++) b.para(s, nullptr, "body text line");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const char *png = getenv("KELDA_FLOW_PNG");
    if (png != nullptr) {
      for (int32_t i = 0; i < FlowPages_count(doc); i++)
        EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + std::to_string(i) + ".png").c_str()), 0);
    }
    ASSERT_GE(FlowPages_count(doc), 2);
    std::vector<TextRun> r = runs(doc);
    for (int32_t page = 0; page < FlowPages_count(doc); page++) {
      const TextRun *left = findRun(r, page, "left cell"), *right = findRun(r, page, "right cell");
      ASSERT_TRUE(left && right) << page;
      EXPECT_EQ(left->y, right->y) << page;
      EXPECT_LT(left->x, right->x) << page;
      // The body starts below the header.
      int32_t highestBody = INT32_MIN;
      for (const TextRun &run : r)
        if (run.page == page && run.text == "body text line") highestBody = std::max(highestBody, runTop(run));
      EXPECT_LT(highestBody, left->y) << page;
    }
  });
}

TEST_F(Flow, HiddenOverflowBlocksStandBesideFloatsAndCutTheirContent) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    Edr_Obj s = b.section("width:5in; font-family:Arial; font-size:12pt");
    Edr_Obj f = b.block(s, "float:left; width:1.5in; height:0.5in");
    b.text(f, "float");
    b.para(s, "overflow:hidden", kWords);
    b.para(s, nullptr, "after the block");
    b.para(s, "overflow:hidden; height:30pt", kLorem);
    b.para(s, nullptr, "below the cut");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, getenv("KELDA_FLOW_PNG")), 0);
    }
    std::vector<TextRun> r = runs(doc);
    // Every line of the first block beside the float, even below its bottom.
    int32_t lowest = INT32_MAX, lines = 0;
    for (const TextRun &run : r)
      if (run.text.find("one") != std::string::npos || run.text.find("twenty") != std::string::npos ||
          run.text.find("ten") != std::string::npos) {
        EXPECT_NEAR(run.x, FlowPt(108), 4) << run.text;
        lowest = std::min(lowest, run.y);
      }
    for (const TextRun &run : r)
      if (std::abs(run.x - FlowPt(108)) <= 4) lines++;
    EXPECT_GE(lines, 2);
    const TextRun *after = findRun(r, 0, "after the block"), *below = findRun(r, 0, "below the cut");
    ASSERT_TRUE(after && below);
    EXPECT_EQ(after->x, 0); // below the block, back at the left edge
    EXPECT_LT(after->y, lowest);
    // The second block keeps its 30 points: lines past them are cut, and
    // what follows starts right below.
    int32_t kept = 0;
    for (const TextRun &run : r)
      if (run.y < after->y && run.y > below->y) kept++;
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, 3);
    EXPECT_GT(below->y, after->y - FlowPt(30) - FlowPt(32));
  });
}

TEST_F(Flow, AutoMarginsAndShrinkToFitBlocksAreMovedIntoPlaceInHypertext) {
  // A 5-inch page of a hypertext document: tables whose auto margins
  // centre them or push them right, a block of no width with auto margins
  // (it fills the column), and a float of no width whose text is aligned
  // right (it shrinks to its line, at the left edge, with text beside it).
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(302);
    // A document group holding an empty head and the body, which is laid out.
    Edr_Obj html = b.block(b.section("width:5in; height:6in"), "font-family:Arial; font-size:12pt");
    b.block(html, "display:none");
    Edr_Obj s = b.block(html);
    auto table = [&](const char *css, const char *text) {
      Edr_Obj tb = b.displayBlock(s, Edr_StyleV_Table, css);
      Edr_Obj row = b.displayBlock(tb, Edr_StyleV_TableRow, nullptr);
      Edr_Obj cell = b.displayBlock(row, Edr_StyleV_TableCell, "border:1pt solid #000000");
      b.text(cell, text);
      return cell;
    };
    Edr_Obj centredCell = table("margin-left:auto; margin-right:auto", "centred");
    table("margin-left:auto", "right");
    table(nullptr, "left");
    b.para(s, "margin-left:auto; margin-right:auto; text-align:center", "filled");
    Edr_Obj abs = b.block(s, "float:left; text-align:right");
    b.text(abs, "shrunk to its line");
    b.para(s, nullptr, "beside");
    b.para(s, "margin-left:auto; margin-right:auto; width:2in", "fixed");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    if (getenv("KELDA_FLOW_PNG") != nullptr) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, getenv("KELDA_FLOW_PNG")), 0);
    }
    std::vector<TextRun> r = runs(doc);
    const TextRun *centred = findRun(r, 0, "centred"), *right = findRun(r, 0, "right"),
                  *left = findRun(r, 0, "left"), *filled = findRun(r, 0, "filled"),
                  *shrunk = findRun(r, 0, "shrunk to its line"), *fixed = findRun(r, 0, "fixed"),
                  *beside = findRun(r, 0, "beside");
    ASSERT_TRUE(centred && right && left && filled && shrunk && fixed && beside);
    const int32_t page = 5 * 65536;
    // The same cell padding and border on either side of the text.
    int32_t inset = left->x;
    EXPECT_GE(inset, 0);
    EXPECT_LT(inset, FlowPt(12));
    EXPECT_NEAR(centred->x - inset, page - (centred->x + centred->w + inset), 4);
    // The cell's border moved with its text.
    Layout_Colour colour = {};
    std::vector<PlacedBox> boxes = boxesOf(doc, 0, centredCell, &colour);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NEAR(boxes[0].box.x0, centred->x - inset, 4);
    EXPECT_NEAR(boxes[0].box.x1, centred->x + centred->w + inset, 4);
    EXPECT_NEAR(right->x + right->w + inset, page, 4);
    EXPECT_NEAR(filled->x, (page - filled->w) / 2, 4);
    EXPECT_NEAR(fixed->x, page / 2 - 65536, 4);
    EXPECT_NEAR(shrunk->x, 0, 4);
    EXPECT_NEAR(beside->x, shrunk->x + shrunk->w, FlowPt(2));
    EXPECT_EQ(beside->y, shrunk->y);
  });
}

TEST_F(FlowImages, ShapesInFrontInAFooterStayWithTheFooter) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    b.type(301); // a word-processing document: shapes are anchored
    Edr_Obj s = b.section("width:3in; height:3in; font-family:Arial; font-size:12pt");
    b.number(s, Edr_StyleP_KeldaFooterFirst, 1);
    b.para(s, nullptr, "body");
    Edr_Obj fp = b.block(b.master(1, 1));
    b.text(fp, "footer");
    // A shape: a group whose attribute rule anchors it in front of the text.
    Edr_Obj shape = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, fp, 2, 0, &shape), 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    const int32_t keywords[4][2] = {{Edr_StyleP_Display, Edr_StyleV_Inline},
                                    {Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Front},
                                    {Edr_StyleP_KeldaImageAnchorHorizontal, Edr_StyleV_Paragraph},
                                    {Edr_StyleP_KeldaImageAnchorVertical, Edr_StyleV_Paragraph}};
    Edr_Style_Property prop;
    for (const auto &k : keywords) {
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyType(&prop, k[0], (uint16_t)k[1]);
      ASSERT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
    }
    for (int32_t property : {Edr_StyleP_Width, Edr_StyleP_Height}) {
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyLength(&prop, property, 65536 / 4);
      ASSERT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
    }
    ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, shape, rule), 0);
    Wasp_Bitmap *bitmap = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 24, 24, 5, 96), 0);
    Image_Handle *image = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
    ASSERT_EQ(Edr_Primitive_imageHandle(doc, shape, 2, nullptr, image), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<TextRun> r = runs(doc);
    const TextRun *footer = findRun(r, 0, "footer");
    ASSERT_NE(footer, nullptr);
    // The picture is on the page, at the footer's top (the footer stands
    // at the page's foot), not where the footer was laid out before it moved.
    Edr_Layout_Page *page = nullptr;
    ASSERT_EQ(Edr_Layout_getPageContainer(&page, doc, 0, Edr_Layout_Lock_Read), 0);
    int found = 0;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        if (o->kind == LayoutObject_ImageUrl) {
          found++;
          EXPECT_NEAR(o->box.y1 + o->dy, runTop(*footer), 65536 / 8);
        }
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    EXPECT_EQ(found, 1);
  });
}

// The one block of a table cell draws no box of its own where it would
// draw nothing: the cell's box, which holds its text, stands for it (a
// document of many small tables has such a block in every cell). A block
// that draws something keeps its box, and so do the blocks of a cell of
// two and a plain block outside a table.
TEST_F(Flow, TheOneBlockOfATableCellHasTheCellsBoxForItsOwn) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:5in; height:4in; font-size:12pt");
    Edr_Obj body = b.para(s, "", "before");
    Edr_Obj table = b.displayBlock(s, Edr_StyleV_Table, "border:1pt solid #000000");
    Edr_Obj row = b.displayBlock(table, Edr_StyleV_TableRow);
    Edr_Obj cells[3];
    for (Edr_Obj &c : cells) c = b.displayBlock(row, Edr_StyleV_TableCell, "border:1pt solid #000000");
    Edr_Obj alone = b.para(cells[0], "", "alone");
    Edr_Obj filled = b.para(cells[1], "background-color:#00ff00", "filled");
    Edr_Obj first = b.para(cells[2], "", "first");
    Edr_Obj second = b.para(cells[2], "", "second");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Layout_Colour page = {};
    struct Case {
      const char *name;
      Edr_Obj block;
      size_t boxes;
    } cases[] = {{"alone in its cell", alone, 0}, {"filled", filled, 1}, {"first of two", first, 1},
                 {"second of two", second, 1}, {"outside the table", body, 1}};
    for (const Case &c : cases) EXPECT_EQ(boxesOf(doc, 0, c.block, &page).size(), c.boxes) << c.name;
    std::vector<PlacedBox> cell = boxesOf(doc, 0, cells[0], &page);
    ASSERT_EQ(cell.size(), 1u);
    std::vector<TextRun> r = runs(doc);
    const TextRun *text = findRun(r, 0, "alone");
    ASSERT_NE(text, nullptr);
    EXPECT_LE(cell[0].box.x0, text->x);
    EXPECT_GE(cell[0].box.x1, text->x + text->w);
  });
}
