// Charts built in code for the chart tests: a document with a string
// dictionary, chart objects made through the chart tree's own operations,
// and a workbook of one sheet whose cells the references read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace chartfix {

inline std::u16string u(const char *s) {
  std::u16string out;
  for (; *s; s++) out += (char16_t)(unsigned char)*s;
  return out;
}
inline const uint16_t *w(const std::u16string &s) { return (const uint16_t *)s.c_str(); }
inline std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

const Edr_Style_Color Black = {0, 0, 0, 255};
const Edr_Style_Color White = {255, 255, 255, 255};
const Edr_Style_Color Red = {200, 30, 30, 255};

// Builds chart trees in doc; every object it makes is released with it.
struct Builder {
  Edr *doc;
  std::vector<Edr_Obj> held;
  explicit Builder(Edr *d) : doc(d) {}
  ~Builder() {
    for (Edr_Obj o : held) Edr_Obj_releaseHandle(doc, o);
  }
  // A chart object of type under parent (EXPECTs success), claimed by the builder.
  Edr_Obj add(Edr_Obj parent, int type) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Chart_addObject(doc, parent, type, &g), 0) << "type " << type;
    if (g != nullptr) held.push_back(g);
    return g;
  }
  // Installs a new rule filled by fill as group's attribute style rule.
  template <typename F> void rule(Edr_Obj group, F fill) {
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    fill(r);
    ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, group, r), 0);
  }
  // A box object with a white fill and black stroke.
  void box(Edr_Obj group, Edr_Chart_Box b) {
    rule(group, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsBox(r, &b, &Black, &White, nullptr, nullptr), 0);
    });
  }
  // A chart of width x height in a chart container under parent (or
  // directly under parent without one).
  Edr_Obj chart(Edr_Obj parent, int32_t width, int32_t height, bool inContainer = true) {
    Edr_Chart_Box b = {0, 0, width, height};
    Edr_Obj container = parent;
    if (inContainer) {
      EXPECT_EQ(Edr_Chart_emitContainer(&container, doc, parent, &b, 0), 0);
      held.push_back(container);
    }
    Edr_Obj c = add(container, Edr_Chart_Object_Chart);
    rule(c, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectVisibility(r, 1), 0);
      EXPECT_EQ(Edr_Chart_configureObjectWidthAndHeight(r, &b), 0);
      EXPECT_EQ(Edr_Chart_configureObjectStrokeAndFill(r, &Black, &White, nullptr, nullptr), 0);
    });
    return c;
  }
  // A series of chart type with cached values, an optional name and an
  // optional values reference.
  Edr_Obj series(Edr_Obj chart, int type, std::vector<double> values, const char *name = nullptr,
                 const char *reference = nullptr) {
    Edr_Obj s = add(chart, Edr_Chart_Object_Series);
    EXPECT_EQ(Edr_Chart_appendObjectNumber(doc, s, Edr_StyleP_Content, type), 0);
    for (double v : values) EXPECT_EQ(Edr_Chart_appendObjectDouble(doc, s, Edr_StyleP_Content, v), 0);
    if (name != nullptr) {
      Edr_Obj n = add(s, Edr_Chart_Object_SeriesName);
      EXPECT_EQ(Edr_Chart_setSeriesName(doc, n, w(u(name))), 0);
    }
    if (reference != nullptr) this->reference(s, reference);
    return s;
  }
  Edr_Obj reference(Edr_Obj parent, const char *text) {
    Edr_Obj r = add(parent, Edr_Chart_Object_Reference);
    std::u16string t = u(text);
    EXPECT_EQ(Edr_Primitive_text(doc, r, Edr_InsertPosition_LastChild, nullptr, w(t), (int)t.size()), 0);
    return r;
  }
  // Category labels (text) under series, with an optional reference.
  Edr_Obj categories(Edr_Obj series, std::vector<const char *> labels, const char *reference = nullptr) {
    Edr_Obj c = add(series, Edr_Chart_Object_Category);
    if (reference != nullptr) this->reference(c, reference);
    for (const char *l : labels) EXPECT_EQ(Edr_Chart_appendObjectString(doc, c, Edr_StyleP_Content, w(u(l))), 0);
    return c;
  }
  // The type-specific object of a chart type with its flags.
  Edr_Obj typeSpecific(Edr_Obj chart, uint32_t flags, int gap = 150, int overlap = 0) {
    Edr_Obj t = add(chart, Edr_Chart_Object_TypeSpecific);
    EXPECT_EQ(Edr_Chart_appendObjectLength(doc, t, Edr_StyleP_Content, (int32_t)flags), 0);
    int kind = (int)(flags & 0xFF);
    if (kind >= 1 && kind <= 3) {
      EXPECT_EQ(Edr_Chart_appendObjectNumber(doc, t, Edr_StyleP_Content, gap), 0);
      EXPECT_EQ(Edr_Chart_appendObjectNumber(doc, t, Edr_StyleP_Content, overlap), 0);
    }
    return t;
  }
  // An axis with its flags word and the doubles that follow it.
  Edr_Obj axis(Edr_Obj chart, uint32_t flags, std::vector<double> values = {}) {
    Edr_Obj a = add(chart, Edr_Chart_Object_Axis);
    EXPECT_EQ(Edr_Chart_appendObjectLength(doc, a, Edr_StyleP_Content, (int32_t)flags), 0);
    for (double v : values) EXPECT_EQ(Edr_Chart_appendObjectDouble(doc, a, Edr_StyleP_Content, v), 0);
    return a;
  }
};

// A workbook of one worksheet named name, rows x columns, attached to doc
// (which owns the workbook; the caller destroys the table after the
// document).
struct Book {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *table = nullptr;
  Kelda_Context *ctx;
  Book(Kelda_Context *c, Edr *doc, const char *name, int rows, int columns) : ctx(c) {
    EXPECT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    CompactTable_TableSizes *sizes = CompactTable_createTableSizes(rows, columns, 7000);
    EXPECT_EQ(CompactTable_create(&sizes, &table), 0);
    EXPECT_EQ(CompactTable_Workbook_addTable(wb, table, w(u(name)), nullptr), 0);
    CompactTable_XF xf = {};
    for (int i = 0; i < 16; i++) {
      xf.font = (uint16_t)i;
      EXPECT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 0), 0);
    }
    wb->defaultXf = 15;
    EXPECT_EQ(CompactTable_Workbook_setFormatString(wb, 2, ustrdupchar("0.00")), 0);
    if (doc != nullptr) {
      EXPECT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    }
  }
  void number(int row, int column, double v, int format = 0) {
    CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_Double, row, column, nullptr);
    f->value.number = v;
    f->ifmt = (uint16_t)format;
    f->xf = 15;
    EXPECT_EQ(CompactTable_setCellFormat(ctx, table, f, 0, nullptr, 0), 0);
  }
  void text(int row, int column, const char *s) {
    CompactTable_CellFormat *f =
        CompactTable_createCellFormat(CompactTable_Value_String, row, column, w(u(s)));
    f->xf = 15;
    EXPECT_EQ(CompactTable_setCellFormat(ctx, table, f, 0, nullptr, 0), 0);
  }
};

} // namespace chartfix
