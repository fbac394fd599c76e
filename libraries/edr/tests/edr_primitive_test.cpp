#include <gtest/gtest.h>

#include <vector>

#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style.h"

namespace {

TEST_F(EdrTest, TextIsNormalisedAndFedToTheLanguageSet) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    static const uint16_t in[] = {'a', '\r', '\n', 'b', '\r', 'c', 0};
    Edr_Obj t = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &t, in, 7), 0);
    Edr_Text *text = Edr_getTextData(t);
    EXPECT_EQ(text->chars, text->storage);
    ASSERT_EQ(text->length, 6);
    EXPECT_EQ(std::vector<uint16_t>(text->chars, text->chars + 7),
              (std::vector<uint16_t>{'a', '\n', 'b', '\n', 'c', 0xFFFD, 0}));
    // Basic Latin (bit 0) and Specials (bit 69), nothing else.
    EXPECT_EQ(doc->fontLanguages->words[0], 1u);
    EXPECT_EQ(doc->fontLanguages->words[1], 0u);
    EXPECT_EQ(doc->fontLanguages->words[2], 1u << 5);
    Edr_Obj e = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &e, nullptr, 0), 0);
    EXPECT_EQ(Edr_getTextData(e)->length, 0);
    EXPECT_EQ(Edr_Primitive_text(doc, root, 2, nullptr, in, -1), Error_BadArgument);
    EXPECT_EQ(shape(root), "0(t t)");
    Edr_Obj_releaseHandle(doc, t);
    Edr_Obj_releaseHandle(doc, e);
  });
}

TEST_F(EdrTest, PathsArePackedIntoTheirObjectAndTakenOver) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    Wasp_Path *empty = nullptr;
    ASSERT_EQ(Wasp_Path_create(&empty, 0x10000), 0);
    Edr_Obj none = nullptr;
    EXPECT_EQ(Edr_Primitive_path(doc, root, 2, &none, empty), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(shape(root), "0") << "an empty path makes nothing";
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before) << "and is freed";

    Wasp_Path *coarse = nullptr;
    ASSERT_EQ(Wasp_Path_create(&coarse, 0x8000), 0);
    ASSERT_EQ(Wasp_Path_moveTo(coarse, 0, 0), 0);
    EXPECT_EQ(Edr_Primitive_path(doc, root, 2, nullptr, coarse), Error_Edr_BadResolution);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);

    Wasp_Path *p = nullptr;
    ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
    ASSERT_EQ(Wasp_Path_moveTo(p, 10, 20), 0);
    ASSERT_EQ(Wasp_Path_lineTo(p, 30, 40), 0);
    ASSERT_EQ(Wasp_Path_lineTo(p, 50, 20), 0);
    std::vector<int32_t> words(Wasp_Path_getInternalData(p),
                               Wasp_Path_getInternalData(p) + Wasp_Path_getInternalDataSize(p));
    Edr_Obj obj = nullptr;
    ASSERT_EQ(Edr_Primitive_path(doc, root, 2, &obj, p), 0);
    EXPECT_EQ(shape(root), "0(p)");
    const Wasp_Path *packed = (const Wasp_Path *)Edr_getPathData(obj);
    EXPECT_EQ(packed->resolution, 0x10000);
    EXPECT_GE(Wasp_Path_getInternalDataSize(packed), words.size());
    EXPECT_EQ(std::vector<int32_t>(Wasp_Path_getInternalData(packed),
                                   Wasp_Path_getInternalData(packed) + words.size()),
              words);
    EXPECT_GE((const char *)Wasp_Path_getInternalData(packed), (const char *)packed)
        << "the packed words lie inside the object";
    Edr_Obj_releaseHandle(doc, obj);
  });
}

TEST_F(EdrTest, ConstructorsWithPositionZeroLeaveTheObjectUnattached) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
    Edr_Obj s = nullptr;
    ASSERT_EQ(Edr_Primitive_style(doc, nullptr, 0, &s, &p), 0);
    EXPECT_EQ(Edr_Style_getPropertyValue(Edr_getStyleData(s)), Edr_StyleV_Block);
    static const char bytes[] = "abc";
    ASSERT_EQ(Edr_Primitive_compactText(doc, root, 0, nullptr, bytes, 3), 0);
    EXPECT_EQ(shape(root), "0");
    EXPECT_EQ(unattached(doc), "C s");
    EXPECT_EQ(Edr_getCompactTextData(doc->unattached)->length, 3);
    EXPECT_EQ(refs(doc->unattached), 0u) << "no handle was asked for";
    Edr_Obj_releaseHandle(doc, s);
  });
}

TEST_F(EdrTest, CompactPathBlocksCountTheirSharesAndGoWithTheLastSharer) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    static const int32_t words[] = {1, 2, 3, 4, 5};
    size_t before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(Edr_Primitive_compactPath(doc, root, 2, nullptr, words, 5), 0);
    Edr_Obj first = Edr_getGroupData(root)->first;
    Edr_CompactPathBlock *block = *Edr_getCompactPathData(first);
    EXPECT_EQ(block->shares, 1);
    Edr_Obj a = nullptr, b = nullptr;
    ASSERT_EQ(Edr_Primitive_compactPathReuse(doc, root, 2, &a, first), 0);
    ASSERT_EQ(Edr_Primitive_compactPathReuse(doc, root, 2, &b, first), 0);
    EXPECT_EQ(block->shares, 5);
    EXPECT_EQ(*Edr_getCompactPathData(b), block);
    EXPECT_EQ(Edr_Primitive_compactPathMatches(words, 5, b), 0);
    EXPECT_EQ(Edr_Primitive_compactPathMatches(words, 4, b), 1);
    static const int32_t other[] = {1, 2, 3, 4, 6};
    EXPECT_EQ(Edr_Primitive_compactPathMatches(other, 5, b), 1);
    EXPECT_EQ(Edr_Primitive_compactPathReuse(doc, root, 2, nullptr, root), Error_BadArgument);

    // The object that made the block goes first; its sharers still read it.
    Edr_Object_claimReference(doc, first);
    ASSERT_EQ(Edr_Obj_destroy(doc, first), 0);
    purge(doc);
    EXPECT_EQ(Edr_Primitive_compactPathMatches(words, 5, a), 0);
    for (Edr_Obj o : {a, b}) ASSERT_EQ(Edr_Obj_destroy(doc, o), 0);
    purge(doc);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

// A 2 x 2 sheet table, or null out of memory.
CompactTable *smallTable() {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(2, 2, 7000);
  CompactTable *table = nullptr;
  if (sizes != nullptr) CompactTable_create(&sizes, &table);
  return table;
}

TEST_F(EdrTest, ACompactTableIsOwnedByItsObjectAlsoWhenInsertionFails) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    CompactTable *table = smallTable();
    ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 3, nullptr, table), Error_BadArgument);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    table = smallTable();
    Edr_Obj t = nullptr;
    ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 2, &t, table), 0);
    EXPECT_EQ(*Edr_getCompactTableData(t), table);
    ASSERT_EQ(Edr_Obj_destroy(doc, t), 0);
    purge(doc);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

// Every constructor in turn, each inserted as the root's last child with a
// handle. A failure must leave exactly the earlier objects in the tree; the
// run then takes them out again, as does a clean run.
Edr *workDoc;

int everyConstructor(void *) {
  Edr *doc = workDoc;
  Edr_Obj root = Edr_getRootGroup(doc);
  std::vector<Edr_Obj> made;
  static const uint16_t text[] = {'h', 'i', '\r'};
  static const int32_t words[] = {7, 8, 9};
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  uint16_t *s = (uint16_t *)Pal_Mem_malloc(4 * sizeof(uint16_t));
  if (s == nullptr) return Error_OutOfMemory;
  s[0] = 'x';
  s[1] = 0;
  Edr_Style_setPropertyString(&p, 119, s, 1);
  int err = 0;
  for (int step = 0; err == 0 && step < 8; step++) {
    Edr_Obj out = nullptr;
    switch (step) {
    case 0: err = Edr_Primitive_group(doc, root, 2, 5, &out); break;
    case 1: err = Edr_Primitive_text(doc, root, 2, &out, text, 3); break;
    case 2: err = Edr_Primitive_style(doc, root, 2, &out, &p); break;
    case 3: err = Edr_Primitive_compactText(doc, root, 2, &out, "abc", 3); break;
    case 4: err = Edr_Primitive_compactPath(doc, root, 2, &out, words, 3); break;
    case 5: err = Edr_Primitive_compactPathReuse(doc, root, 2, &out, made[4]); break;
    case 6: {
      CompactTable *table = smallTable();
      err = table == nullptr ? Error_OutOfMemory : Edr_Primitive_compactTable(doc, root, 2, &out, table);
      break;
    }
    case 7: {
      Wasp_Path *path = nullptr;
      err = Wasp_Path_create(&path, 0x10000);
      if (err == 0) err = Wasp_Path_moveTo(path, 1, 2);
      if (err == 0) err = Wasp_Path_lineTo(path, 3, 4);
      if (err != 0) {
        Wasp_Path_destroy(path);
        break;
      }
      err = Edr_Primitive_path(doc, root, 2, &out, path);
      break;
    }
    }
    if (err == 0) made.push_back(out);
    EXPECT_EQ(err != 0, out == nullptr);
    EXPECT_EQ(Edr_Obj_countChildren(doc, root), (int)made.size()) << "after constructor " << step;
    EXPECT_EQ(Edr_hasUnattachedObjects(doc), 0);
  }
  Edr_Style_destroyProperty(&p);
  for (Edr_Obj o : made) EXPECT_EQ(Edr_Obj_destroy(doc, o), 0);
  purge(doc);
  return err;
}

TEST_F(EdrTest, EveryConstructorSurvivesEveryAllocationFailure) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    workDoc = doc;
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(everyConstructor, nullptr, 0, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    EXPECT_GE(report.allocations, 9u);
  });
}

Kelda_Context *workCtx;

int createAndRelease(void *) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int err = Edr_create(workCtx, &doc, &root);
  EXPECT_EQ(err != 0, doc == nullptr);
  EXPECT_EQ(err != 0, root == nullptr);
  if (err != 0) return err;
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return 0;
}

TEST_F(EdrTest, CreationSurvivesEveryAllocationFailure) {
  workCtx = ctx;
  withDoc([](Edr *&, Edr_Obj) {});
  run([] {
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(createAndRelease, nullptr, 0, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    EXPECT_GE(report.allocations, 8u);
  });
}

} // namespace
