/*
 * Builds small styled documents through the engine's own constructors, lays them out, and turns
 * the resulting pages into text or a PNG. The fixture brings up files and then fonts for each test
 * and takes them down in the opposite order. FlowDoc methods funnel into two places: group makes
 * the tree nodes and parses their CSS, and add merges single properties into a group's inline
 * rule. After FlowDoc_layout has run, the dump functions walk pages, containers and objects under
 * a read lock on each page. Lengths are 16.16 inches throughout, so 65536 is one inch or 72
 * points.
 */
#include "libraries/layout/tests/support/flow_doc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/core/tests/support/test_fonts.h"

namespace {

// Widens the text for the Url constructor and frees that temporary buffer here. The Url itself
// goes to the caller, who has to release it with Url_destroy, as SetUp does.
Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// Decodes UTF-8 into UTF-16 units without a terminator, so callers pass data() together with
// size(). An empty string gives an empty vector.
std::vector<uint16_t> utf16(const char *s) {
  std::vector<uint16_t> out;
  const unsigned char *p = (const unsigned char *)s;
  while (*p) {
    uint32_t c = *p++;
    // The lead byte tells how many continuation bytes follow. The euro sign E2 82 AC has more = 2,
    // the mask 0x3F >> 2 keeps the low four bits, and two rounds of six bits give 0x20AC. The test
    // of *p in the loop stops a sequence cut short from running past the terminator.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    while (more-- > 0 && *p) c = (c << 6) | (*p++ & 0x3F);
    // Code points above 0xFFFF need a surrogate pair. U+1F600 becomes 0xF600 after the
    // subtraction, which splits into 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back((uint16_t)(0xD800 + (c >> 10)));
      out.push_back((uint16_t)(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back((uint16_t)c);
    }
  }
  return out;
}

// Formats a 16.16 inch length as points with two decimals: 32768 is half an inch and prints as
// 36.00. The fixed precision keeps dumps stable enough to compare as strings.
std::string pt(int32_t v) {
  char b[32];
  snprintf(b, sizeof b, "%.2f", v * 72.0 / 65536.0);
  return b;
}

// Takes an explicit length because the text of a layout run is counted. A unit such as 0x20AC
// takes the last branch and comes out as E2 82 AC.
std::string utf8(const uint16_t *t, int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = t[i];
    if (c < 0x80) {
      s += (char)c;
    } else if (c < 0x800) {
      s += (char)(0xC0 | (c >> 6));
      s += (char)(0x80 | (c & 0x3F));
    } else {
      s += (char)(0xE0 | (c >> 12));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// Calls fn with one page at a time, holding that page's read lock only for the call, so fn must
// copy what it wants to keep. A failed count means no calls at all, and a page that can't be
// fetched is passed over without stopping the rest.
template <typename Fn> void eachPage(Edr *doc, Fn fn) {
  int32_t count = 0;
  if (Edr_Layout_countPages(doc, &count) != 0) return;
  for (int32_t i = 0; i < count; i++) {
    Edr_Layout_Page *page = nullptr;
    if (Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read) != 0) continue;
    fn(page);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
}

} // namespace

// The base fixture goes first because the steps below use its ctx. An ASSERT inside the lambda
// leaves only the lambda, so fontsReady, set last, is what tells TearDown whether the font setup
// got to its end.
void FlowTest::SetUp() {
  EdrTest::SetUp();
  run([this] {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kelda_flow_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Stored before the fonts start, so that TearDown can remove the directory even when a later
    // step fails.
    dir = tmpl;
    Url *engine = privateUrl("file://root" + dir + "/");
    ASSERT_EQ(Font_initialise(ctx, engine), 0);
    Url_destroy(engine);
    for (const char *set : {"liberation2", "dejavu", "droid"}) {
      const std::string d = KeldaTest_fontFolder(set);
      // A font set that is not on this machine is skipped and not counted as a failure. Tests
      // relying on one of these families can therefore lay out with other metrics where it is
      // absent.
      if (access(d.c_str(), R_OK) != 0) continue;
      Url *u = privateUrl("file://root" + d);
      EXPECT_EQ(Font_installFonts(ctx, u), 0);
      Url_destroy(u);
    }
    fontsReady = true;
  });
}

// Undoes SetUp backwards: fonts, then the file system, then the directory and the base fixture
// that owns the context.
void FlowTest::TearDown() {
  run([this] {
    if (fontsReady) Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  });
  // rmdir removes only an empty directory, so a test that writes files there must delete them
  // itself.
  if (!dir.empty()) rmdir(dir.c_str());
  EdrTest::TearDown();
}

// The common constructor behind section, block and span. The display keyword is put in front of
// the caller's declarations, so block(parent, "width:10pt") parses "display:block;width:10pt".
// With neither given, the group gets no inline rule, and add creates one later if needed.
Edr_Obj FlowDoc::group(Edr_Obj parent, const char *display, const char *css) {
  // The flag belongs to this builder and not to the document, so the sheet is made on the first
  // group and reused for the later ones. A second FlowDoc on the same document would add another
  // sheet.
  if (!sheet) {
    // The cascade reads inline styles once the document has a sheet.
    Edr_StyleSheet *s = nullptr;
    EXPECT_EQ(Edr_StyleSheet_create(Edr_getContext(doc), Edr_StyleSheet_Author, &s), 0);
    EXPECT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, s), 0);
    sheet = true;
  }
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_Primitive_group(doc, parent, 2, 0, &g), 0);
  std::string text = display != nullptr ? std::string("display:") + display + ";" : "";
  if (css != nullptr) text += css;
  if (!text.empty()) {
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
    std::vector<uint16_t> w = utf16(text.c_str());
    EXPECT_EQ(css_parseline(Edr_getContext(doc), w.data(), (long)w.size(), rule), 0) << text;
    EXPECT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, rule), 0);
  }
  return g;
}

Edr_Obj FlowDoc::section(const char *css) { return group(root, nullptr, css); }
Edr_Obj FlowDoc::block(Edr_Obj parent, const char *css) { return group(parent, "block", css); }
Edr_Obj FlowDoc::span(Edr_Obj parent, const char *css) { return group(parent, "inline", css); }
// Starts as an ordinary block and then replaces the display property through keyword, for display
// values given as style codes instead of CSS text.
Edr_Obj FlowDoc::displayBlock(Edr_Obj parent, int32_t display, const char *css) {
  Edr_Obj g = block(parent, css);
  keyword(g, Edr_StyleP_Display, display);
  return g;
}

Edr_Obj FlowDoc::text(Edr_Obj parent, const char *s) {
  std::vector<uint16_t> w = utf16(s);
  Edr_Obj t = nullptr;
  EXPECT_EQ(Edr_Primitive_text(doc, parent, 2, &t, w.data(), (int)w.size()), 0);
  return t;
}

// Returns the block and not the text inside it, so later calls such as lineSpec or tabStops style
// the whole paragraph.
Edr_Obj FlowDoc::para(Edr_Obj parent, const char *css, const char *s) {
  Edr_Obj b = block(parent, css);
  text(b, s);
  return b;
}

Edr_Obj FlowDoc::breakAfter(Edr_Obj parent, int32_t keyword) {
  Edr_Obj g = span(parent);
  // The parameter hides the method of the same name, hence the explicit this.
  this->keyword(g, Edr_StyleP_KeldaBreak, keyword);
  return g;
}

// Merges one property into the group's inline rule, keeping the declarations that group parsed
// from CSS. A group without a rule gets a new one, which is why the rule is set again at the end.
// The property stays the caller's: lineSpec and tabStops destroy theirs once this returns.
void FlowDoc::add(Edr_Obj g, const Edr_Style_Property *p) {
  Edr_StyleRule *rule = nullptr;
  EXPECT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, g, &rule), 0);
  if (rule == nullptr) {
    EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
  }
  int added = 0;
  EXPECT_EQ(Edr_StyleRule_addPropertyUnique(rule, p, &added), 0);
  EXPECT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, rule), 0);
}

// The value is stored as a 16-bit style code, so only codes up to 65535 pass through unchanged.
void FlowDoc::keyword(Edr_Obj g, int32_t property, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, property, (uint16_t)value);
  add(g, &p);
}

void FlowDoc::length(Edr_Obj g, int32_t property, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, property, value);
  add(g, &p);
}

// The lookup hands out a reference, which is given back at once. The returned handle is therefore
// borrowed and must not be released by the caller or used after the document is gone.
Edr_Obj FlowDoc::master(int32_t number, int kind) {
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_getMasterPageGroup(doc, number, kind, &g), 0);
  if (g != nullptr) Edr_Object_releaseReference(doc, g);
  return g;
}

void FlowDoc::number(Edr_Obj g, int32_t property, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, property, value);
  add(g, &p);
}

// For kind 1 the value is a percentage in 16.16, so one and a half lines is 150 * 65536 = 9830400.
// The property is filled in by hand because its value is a pointer to the line-height object. That
// object has no release of its own here; it goes with the property at the end.
void FlowDoc::lineSpec(Edr_Obj g, int32_t kind, int32_t value) {
  Edr_Style_LineHeight *lh = nullptr;
  ASSERT_EQ(Edr_Style_LineHeight_create(&lh, kind, value, 0), 0);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  p.type = Edr_StyleP_KeldaLineHeight;
  p.valueCode = Edr_StyleV__LineHeight;
  p.value.p = lh;
  add(g, &p);
  Edr_Style_destroyProperty(&p);
}

// The list is created at its final size and filled by index, in the order given. Nothing here
// sorts the stops, so pass them in the order the list should have. Flags keep only the low eight
// bits of the alignment kind.
void FlowDoc::tabStops(Edr_Obj g, std::initializer_list<std::pair<int32_t, int>> stops) {
  Edr_Style_Tabstops *list = nullptr;
  ASSERT_EQ(Edr_Style_Tabstops_create(&list, (int32_t)stops.size()), 0);
  int32_t i = 0;
  for (const auto &s : stops) {
    Edr_Style_Tabstop t = {};
    t.position = s.first;
    t.flags = (uint8_t)s.second;
    Edr_Style_Tabstops_fill(list, i++, &t);
  }
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyTabstops(&p, list);
  add(g, &p);
  Edr_Style_destroyProperty(&p);
}

void FlowDoc::type(int32_t docType) { doc->docType = docType; }

// The read lock is dropped before the result is returned, so a failed walk doesn't leave the
// document locked.
int FlowDoc_layout(Edr *doc, const Layout_RestartRequest *request) {
  Edr_readLockDocument(doc);
  int err = Layout_walkEdr(doc, request);
  Edr_readUnlockDocument(doc);
  return err;
}

// Objects are written in list order, not sorted by position, so the dump also shows a change in
// the order layout produced them.
std::string FlowDump_pages(Edr *doc) {
  std::string out;
  eachPage(doc, [&](Edr_Layout_Page *page) {
    Layout_Container *root = page->root;
    out += "page " + std::to_string(page->section) + "." + std::to_string(page->page) + " box " +
           pt(root->box.x0) + " " + pt(root->box.y0) + " " + pt(root->box.x1) + " " +
           pt(root->box.y1) + "\n";
    for (Layout_Container *c = root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      // The start value stands for no line yet, so the first text writes a line heading. It is
      // reset for each container, so text at the same height in two containers gets two headings.
      int32_t lineY = 0x7FFFFFFF;
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr;
           o = o->next) {
        if (o->kind == LayoutObject_Text) {
          Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
          if (o->dy != lineY) {
            lineY = o->dy;
            out += " line " + pt(lineY) + "\n";
          }
          const char *font = t->attrs != nullptr ? Font_getDefaultName(t->attrs->font) : nullptr;
          // Dividing the font size by 72 cancels the factor in pt, so a size of 786432 (12 in
          // 16.16) prints as 12.00. A run without attributes prints "-" for the font and 0.00 for
          // the size.
          out += "  text " + pt(o->dx) + " w " + pt(o->box.x1 - o->box.x0) + " \"" +
                 utf8(t->text, t->length) + "\" " + (font ? font : "-") + " " +
                 pt(t->attrs != nullptr ? t->attrs->fontSize / 72 : 0) + "\n";
        } else if (o->kind == LayoutObject_Box) {
          // An object's box is relative to its own offset, so dx and dy are added to get page
          // coordinates.
          out += "  box " + pt(o->box.x0 + o->dx) + " " + pt(o->box.y0 + o->dy) + " " +
                 pt(o->box.x1 + o->dx) + " " + pt(o->box.y1 + o->dy) + "\n";
        }
      }
    }
  });
  return out;
}

std::string FlowDump_text(Edr *doc) {
  std::string out;
  eachPage(doc, [&](Edr_Layout_Page *page) {
    int32_t lineY = 0x7FFFFFFF;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr;
           o = o->next) {
        if (o->kind != LayoutObject_Text) continue;
        Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
        // The separator goes before a run, never after it: a newline when the height changed,
        // otherwise a space. Runs "a" and "b" on one line and "c" below give "a b", then "c", then
        // the page mark. Here lineY lasts for the whole page, across its containers.
        if (lineY != 0x7FFFFFFF) out += o->dy != lineY ? "\n" : " ";
        lineY = o->dy;
        out += utf8(t->text, t->length);
      }
    }
    out += "\n--\n";
  });
  return out;
}

int FlowDraw_page(Kelda_Context *ctx, Edr *doc, int32_t index, const char *path) {
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPageContainer(&page, doc, index, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  const int dpi = 96;
  BoundingBox pb = page->root->box;
  // A bottom edge at the lowest 32-bit value means the page has no fixed height. Eleven inches
  // below zero are drawn instead, which makes 1056 rows at 96 dpi when the top is 0.
  int32_t bottom = pb.y0 == (int32_t)0x80000000 ? -11 * 65536 : pb.y0;
  int w = (int)(((int64_t)pb.x1 - pb.x0) * dpi / 65536), h = (int)((int64_t)(pb.y1 - bottom) * dpi / 65536);
  // Starts the rasteriser only if its slot shows that it isn't running. The same flag guards the
  // finalise below, so one that was already up stays up.
  int wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
  if (wasp) err = Wasp_initialise(ctx);
  Wasp_Screen *screen = nullptr;
  if (err == 0) err = Wasp_Screen_createAlphaAllocate(ctx, &screen, w, h, Pixel_Format_g8, dpi, 0);
  if (err == 0) {
    // Filled row by row through pixelAt, so no assumption is made about padding between rows. 255
    // is white in this one-byte grey format.
    for (int y = 0; y < h; y++) memset(Wasp_Bitmap_pixelAt(&screen->colour, 0, y), 255, (size_t)w);
    Unidisp_WaspContext dc = {};
    dc.screen = screen;
    Wasp_Figure paint = {};
    paint.colourKind = Wasp_FigureSource_Constant;
    paint.colour.constant.format = Pixel_Format_g8;
    paint.colour.constant.value = 0;
    paint.alphaKind = Wasp_FigureSource_Constant;
    paint.alpha.constant.format = 1;
    paint.alpha.constant.value = 255;
    Font_RenderParams params = {};
    params.target = &dc;
    params.paint = &paint;
    // Row r shows y = top - r, as the text renderer draws.
    auto px = [&](int32_t x, int32_t y, uint8_t v) {
      // Columns count from the left edge and rows from the top: a point half an inch right and one
      // inch down lands on column 48, row 96. A point exactly on the right or bottom edge falls
      // one past the last pixel and is dropped by the range check.
      int c = (int)(((int64_t)x - pb.x0) * dpi / 65536), r = (int)(((int64_t)pb.y1 - y) * dpi / 65536);
      if (c >= 0 && c < w && r >= 0 && r < h) *Wasp_Bitmap_pixelAt(&screen->colour, c, r) = v;
    };
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
        // Boxes, pictures and shapes as outlines.
        if ((o->kind == LayoutObject_Box || o->kind == LayoutObject_ImageUrl ||
             o->kind == LayoutObject_Path) &&
            !(o->flags1 & Layout_Flag1_Hidden)) {
          BoundingBox b = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
          // The step 65536 / 96 truncates to 682, just under one pixel, so the outline has no
          // gaps.
          for (int32_t x = b.x0; x <= b.x1; x += 65536 / dpi) {
            px(x, b.y0, 160);
            px(x, b.y1, 160);
          }
          for (int32_t y = b.y0; y <= b.y1; y += 65536 / dpi) {
            px(b.x0, y, 160);
            px(b.x1, y, 160);
          }
        } else if (o->kind == LayoutObject_Text && !(o->flags1 & Layout_Flag1_Hidden)) {
          Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
          if (t->attrs == nullptr || t->attrs->font == nullptr) continue;
          // Unit scale, with the run's offset measured from the left and bottom edges of the page,
          // unlike px, which counts rows from the top. On a page without fixed height, dy = -65536
          // becomes ten inches above the bottom.
          Wasp_Transform tr = {0x10000, 0, 0, 0x10000, o->dx - pb.x0, o->dy - bottom};
          Font_Decoration d;
          Layout_TextAttrs_decoration(t->attrs, &d);
          Font_renderText(t->attrs->font, t->attrs->fontSize, t->attrs->decoration & 0x7, &d,
                          t->text, t->length, t->attrs->letterSpacing, t->attrs->wordSpacing, &tr,
                          nullptr, &params);
        }
      }
    }
    err = rasterWritePng(&screen->colour, path);
  }
  Wasp_Screen_destroy(screen);
  if (wasp) Wasp_finalise(ctx);
  // Held until here because the drawing reads the text and attributes straight from the page.
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return err;
}
