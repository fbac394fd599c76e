// A chart of a binary workbook through the flow layout: the corpus workbook
// read by its reader, laid out, and its chart's columns counted on the page
// (drawn to $KELDA_VIEW_PNG when set).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/streams/ole/ole.h"

namespace {

class XlsChartLayout : public FlowTest {};

} // namespace

// SimpleChart.xls: one series over 25 rows of which 15 hold values, drawn
// as 15 columns in the first colour of the workbook's chart palette, the
// legend's symbol in the same colour.
TEST_F(XlsChartLayout, CorpusChartDrawsAColumnPerValue) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/xls/SimpleChart.xls";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    // The locale's date codes that the sheet's dates use.
    Pal_Properties *saved = ctx->properties;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlschartlayout");
    ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
    // An engine-private URL reaches the corpus where it lies.
    std::u16string text;
    for (char ch : "file://root" + path) text += (char16_t)(unsigned char)ch;
    Url *url = Url_createPrivate((const uint16_t *)text.c_str());
    Ole_docFile *file = nullptr;
    ASSERT_EQ(Ole_docFile_open(url, &file, ctx), 0);
    Url_destroy(url);
    EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, file, doc, root), 0);
    Ole_docFile_close(&file);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "xls_simple_chart");
    const uint8_t *c = SSheet_Palette_getDefaultColour(16);
    int columns = 0, symbols = 0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t page, Edr_Layout_StaticObject *o) {
      if (page != 0 || o->kind != LayoutObject_Path) return;
      auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
      if (((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Stroke) return;
      if (part->fill.colour.r != c[0] || part->fill.colour.g != c[1] || part->fill.colour.b != c[2]) return;
      // The legend's symbol is square; the columns are taller than wide.
      int32_t w = o->box.x1 - o->box.x0, h = o->box.y1 - o->box.y0;
      if (h > w) columns++;
      else symbols++;
    });
    EXPECT_EQ(columns, 15);
    EXPECT_EQ(symbols, 1);
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = saved;
  });
}
