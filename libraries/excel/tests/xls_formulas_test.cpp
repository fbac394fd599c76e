// A sheet's FORMULA records turned into its formula list: the record after
// each one decides whether it starts a shared formula or an array, and
// what cannot be kept leaves the cell's cached value and a record without
// tokens. Every record is marked as the file's.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/excel/xls_formulas.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

// A FORMULA body at (row, column) with the option bits and tokens.
Bytes formula(uint32_t row, uint32_t column, uint32_t options, const Bytes &tokens) {
  Bytes b;
  put16(b, row);
  put16(b, column);
  put16(b, 15);
  for (int i = 0; i < 8; i++) b.push_back(0);
  put16(b, options);
  for (int i = 0; i < 4; i++) b.push_back(0);
  put16(b, (uint32_t)tokens.size());
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

Bytes exp(uint32_t row, uint32_t column) {
  Bytes b = {0x01};
  put16(b, row);
  put16(b, column);
  return b;
}

// SHRFMLA or ARRAY: the range, the bytes up to the token length, the tokens.
Bytes ranged(uint32_t firstRow, uint32_t lastRow, uint8_t firstColumn, uint8_t lastColumn, size_t gap,
             const Bytes &tokens, uint32_t claimed) {
  Bytes b;
  put16(b, firstRow);
  put16(b, lastRow);
  b.push_back(firstColumn);
  b.push_back(lastColumn);
  for (size_t i = 0; i < gap; i++) b.push_back(0);
  put16(b, claimed);
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

struct Sheet {
  Excel_SheetFormulas f = {};
  ~Sheet() { Excel_SheetFormulas_finalise(&f); }
  void add(const Bytes &body, uint16_t nextType = 0x0203, const Bytes &next = {}) {
    ASSERT_EQ(Excel_SheetFormulas_hold(&f, body.data(), (uint32_t)body.size()), 0);
    ASSERT_EQ(Excel_SheetFormulas_settle(&f, nextType, next.data(), (uint32_t)next.size()), 0);
  }
  const CompactTable_Formula *at(int32_t row, int32_t column) const {
    for (int i = 0; f.list != nullptr && i < ArrayListPtr_size(f.list); i++) {
      void *p = nullptr;
      ArrayListPtr_get(f.list, i, &p);
      auto *g = (const CompactTable_Formula *)p;
      if (g->row == row && g->column == column) return g;
    }
    return nullptr;
  }
};

// The row and column word of the first token, a one-cell reference.
void expectRef(const CompactTable_Formula *f, uint8_t token, uint32_t row, uint32_t word) {
  ASSERT_NE(f, nullptr);
  const auto *b = (const uint8_t *)f->bytecode;
  ASSERT_GE(f->tokenLength, 6);
  EXPECT_EQ(b[0], token);
  EXPECT_EQ(SSheet_read24(b + 1), row);
  EXPECT_EQ(SSheet_read16(b + 4), word);
}

TEST(XlsFormulas, SharedFormulasAnchorAtTheMasterAndShiftInEachCell) {
  Sheet s;
  // C6 = B5 (one row up, one column left, as offsets) shared over C6:D8.
  Bytes tokens = {0x4C, 0xFF, 0xFF, 0xFF, 0xC0}; // tRefN, value class
  s.add(formula(5, 2, 0x0008, exp(5, 2)), 0x04BC, ranged(5, 7, 2, 3, 2, tokens, 5));
  s.add(formula(7, 3, 0x0008, exp(5, 2)));
  expectRef(s.at(5, 2), 0x44, 4, 0xC001);
  EXPECT_EQ(s.at(5, 2)->kind, CompactTable_Formula_SharedMaster);
  expectRef(s.at(7, 3), 0x44, 6, 0xC002);
  EXPECT_EQ(s.at(7, 3)->kind, CompactTable_Formula_Shared);
  EXPECT_EQ(s.at(7, 3)->sharedIndex, s.at(5, 2)->sharedIndex);
  EXPECT_EQ(s.f.dropped, 0u);
  EXPECT_TRUE(s.at(5, 2)->flags & CompactTable_Formula_FromSource);
  EXPECT_TRUE(s.at(7, 3)->flags & CompactTable_Formula_FromSource);
}

TEST(XlsFormulas, ArraysKeepTheirAnchorAndRange) {
  Sheet s;
  Bytes one = {0x1E, 0x01, 0x00}; // tInt 1
  s.add(formula(0, 0, 0, exp(0, 0)), 0x0221, ranged(0, 1, 0, 1, 6, one, 3));
  s.add(formula(0, 1, 0, exp(0, 0))); // a cell inside the array
  const CompactTable_Formula *anchor = s.at(0, 0);
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->kind, CompactTable_Formula_Array);
  auto *range = (const CompactTable_CellAddress *)anchor->range;
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range[1].row, 1);
  EXPECT_EQ(range[1].column, 1);
  ASSERT_NE(s.at(0, 1), nullptr);
  EXPECT_EQ(s.at(0, 1)->tokenLength, 0);
}

// Damaged or unsupported formulas leave the value alone.
TEST(XlsFormulas, WhatCannotBeKeptIsDropped) {
  struct Case {
    const char *name;
    Bytes body;
    uint16_t nextType;
    Bytes next;
  };
  Bytes ref = {0x44, 0x00, 0x00, 0x00, 0xC0};
  const Case cases[] = {
      {"no master", formula(3, 3, 0x0008, exp(1, 1)), 0x0203, {}},
      {"SHRFMLA claims more tokens than it has", formula(1, 1, 0x0008, exp(1, 1)), 0x04BC,
       ranged(1, 2, 1, 1, 2, ref, 200)},
      {"short SHRFMLA", formula(1, 1, 0x0008, exp(1, 1)), 0x04BC, Bytes{1, 2, 3}},
      {"ARRAY claims more tokens than it has", formula(0, 0, 0, exp(0, 0)), 0x0221, ranged(0, 1, 0, 1, 6, ref, 99)},
      {"data table", formula(0, 0, 0, Bytes{0x02, 0, 0, 0, 0}), 0x0236, Bytes(16, 0)},
      {"token length beyond the body", [&] {
         Bytes b = formula(0, 0, 0, ref);
         b[20] = 40;
         return b;
       }(), 0x0203, {}},
      {"unknown token", formula(0, 0, 0, Bytes{0xFF, 0xFF}), 0x0203, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    s.add(c.body, c.nextType, c.next);
    ASSERT_NE(s.f.list, nullptr);
    ASSERT_EQ(ArrayListPtr_size(s.f.list), 1);
    void *p = nullptr;
    ArrayListPtr_get(s.f.list, 0, &p);
    auto *f = (const CompactTable_Formula *)p;
    EXPECT_EQ(f->tokenLength, 0);
    EXPECT_EQ(f->bytecode, nullptr);
    EXPECT_EQ(f->flags, CompactTable_Formula_FromSource);
    EXPECT_EQ(s.f.dropped, 1u);
  }
}

} // namespace
