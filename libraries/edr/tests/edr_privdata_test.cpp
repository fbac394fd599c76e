#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

std::vector<std::string> events;

void destroyA(void *data, Edr_Obj, uint32_t) { events.push_back(std::string("A:") + (const char *)data); }
void destroyB(void *data, Edr_Obj, uint32_t) { events.push_back(std::string("B:") + (const char *)data); }
int copyA(void *data, void **out, Edr *, Edr_Obj) {
  *out = data;
  return 0;
}
char *dumpA(void *data) {
  char *s = (char *)Pal_Mem_malloc(strlen((const char *)data) + 1);
  strcpy(s, (const char *)data);
  return s;
}

TEST_F(EdrTest, PrivateDataReplacesReusesSlotsAndSharesCallbackSets) {
  events.clear();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 1), b = group(doc, root, 2);
    static char one[] = "1", two[] = "2", three[] = "3";
    ASSERT_EQ(Edr_Obj_setPrivData(doc, a, one, copyA, dumpA, destroyA), 0);
    ASSERT_EQ(Edr_Obj_setPrivData(doc, a, two, copyA, dumpA, destroyA), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"A:1"})) << "the old data is destroyed first";
    ASSERT_EQ(Edr_Obj_setPrivData(doc, b, three, copyA, dumpA, destroyA), 0);
    EXPECT_EQ(a->privIndex, 0) << "the freed slot is reused";
    EXPECT_EQ(b->privIndex, 1);
    void *data = nullptr;
    Edr_Obj_getPrivData(doc, b, &data);
    EXPECT_EQ(data, three);
    char *text = Edr_Obj_getPrivDataDump(doc, b);
    EXPECT_STREQ(text, "3");
    Pal_Mem_free(text);
    // Seventeen distinct sets grow the set table; every object keeps its own.
    std::vector<Edr_Obj> more;
    for (int i = 0; i < 17; i++) {
      Edr_Obj g = group(doc, root, 10 + i);
      ASSERT_EQ(Edr_Obj_setPrivData(doc, g, one, copyA, (Edr_PrivData_DumpFn)(uintptr_t)(0x1000 + i),
                                    destroyB),
                0);
      more.push_back(g);
    }
    for (int i = 0; i < 17; i++) {
      Edr_PrivData_DumpFn dump = nullptr;
      Edr_PrivData_DestroyFn destroy = nullptr;
      Edr_Obj_getPrivDataCallbacks(doc, more[i], nullptr, &dump, &destroy);
      EXPECT_EQ((uintptr_t)dump, (uintptr_t)(0x1000 + i));
      EXPECT_EQ(destroy, destroyB);
      Edr_Obj_setPrivData(doc, more[i], nullptr, nullptr, nullptr, nullptr); // only removes
      EXPECT_EQ(more[i]->flags & Edr_Flag_HasPrivData, 0u);
      Edr_Obj_releaseHandle(doc, more[i]);
    }
    EXPECT_EQ(events.size(), 18u);
    events.clear();
    Edr_Obj_releaseHandle(doc, a);
    Edr_Obj_releaseHandle(doc, b);
  });
  // The document's destruction frees what is left.
  EXPECT_EQ(events, (std::vector<std::string>{"A:2", "A:3"}));
}

TEST_F(EdrTest, CloningPrivateDataCopiesOrWarnsAndAttachesNothing) {
  events.clear();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 1), b = group(doc, root, 2), c = group(doc, root, 3), d = group(doc, root, 4);
    static char x[] = "x", y[] = "y";
    ASSERT_EQ(Edr_Obj_setPrivData(doc, a, x, copyA, nullptr, destroyA), 0);
    ASSERT_EQ(Edr_Obj_setPrivData(doc, c, y, nullptr, nullptr, destroyB), 0);
    EXPECT_EQ(Edr_Obj_clonePrivData(doc, a, doc, b), 0);
    void *data = nullptr;
    Edr_Obj_getPrivData(doc, b, &data);
    EXPECT_EQ(data, x);
    EXPECT_EQ(Edr_Obj_clonePrivData(doc, c, doc, d), 0);
    Edr_Obj_getPrivData(doc, d, &data);
    EXPECT_EQ(data, nullptr) << "no copy function: the clone has no data";
    EXPECT_EQ(Edr_Obj_getPrivDataDump(doc, a), nullptr);
    Edr_Obj_clearPrivData(doc, c);
    EXPECT_EQ(events, (std::vector<std::string>{"B:y"}));
    int seen = 0;
    EXPECT_EQ(Edr_iteratePrivData(doc, [](Edr *, Edr_Obj, void *, void *n) { return ++*(int *)n, 0; }, &seen), 0);
    EXPECT_EQ(seen, 2);
    for (Edr_Obj o : {a, b, c, d}) Edr_Obj_releaseHandle(doc, o);
  });
}

// A replacement that finds no memory (here for a new set of callbacks)
// fails and leaves the old record attached and alive; once memory is
// there, it takes the record's place.
TEST_F(EdrTest, AReplacementThatFailsKeepsTheOldRecord) {
  events.clear();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    static char old[] = "old", fresh[] = "new";
    Edr_Obj a = group(doc, root, 1);
    ASSERT_EQ(Edr_Obj_setPrivData(doc, a, old, copyA, nullptr, destroyA), 0);
    // The set table is full at sixteen sets: one more needs memory.
    std::vector<Edr_Obj> filler;
    for (int i = 0; i < 15; i++) {
      filler.push_back(group(doc, root, 3));
      ASSERT_EQ(Edr_Obj_setPrivData(doc, filler.back(), fresh, nullptr, (Edr_PrivData_DumpFn)(uintptr_t)(0x100 + i),
                                    nullptr),
                0);
    }
    Pal_Mem_Test_failAllocation(1, 0);
    EXPECT_EQ(Edr_Obj_setPrivData(doc, a, fresh, copyA, nullptr, destroyB), Error_OutOfMemory);
    Pal_Mem_Test_disarm();
    void *data = nullptr;
    Edr_Obj_getPrivData(doc, a, &data);
    EXPECT_EQ(data, old);
    Edr_PrivData_DestroyFn destroy = nullptr;
    Edr_Obj_getPrivDataCallbacks(doc, a, nullptr, nullptr, &destroy);
    EXPECT_EQ(destroy, destroyA);
    EXPECT_EQ(events, std::vector<std::string>{}) << "the old record is not destroyed";
    ASSERT_EQ(Edr_Obj_setPrivData(doc, a, fresh, copyA, nullptr, destroyB), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"A:old"}));
    Edr_Obj_getPrivData(doc, a, &data);
    EXPECT_EQ(data, fresh);
    for (Edr_Obj o : filler) Edr_Obj_releaseHandle(doc, o);
    Edr_Obj_releaseHandle(doc, a);
  });
}

// A record on every cell of a long table: slots past the first few
// hundred keep their data and callbacks, a freed slot among them is
// reused, and the walk sees each object once, in slot order.
TEST_F(EdrTest, PrivateDataOfManyObjectsKeepsEachObjectsDataAcrossTheTable) {
  events.clear();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    static char one[] = "1", two[] = "2";
    std::vector<Edr_Obj> objects;
    for (int i = 0; i < 1300; i++) {
      Edr_Obj g = group(doc, root, 1);
      ASSERT_EQ(Edr_Obj_setPrivData(doc, g, i % 2 ? one : two, copyA, i % 2 ? dumpA : nullptr,
                                    i % 2 ? destroyA : destroyB),
                0);
      objects.push_back(g);
    }
    for (int i = 0; i < 1300; i++) {
      void *data = nullptr;
      Edr_Obj_getPrivData(doc, objects[i], &data);
      ASSERT_EQ(data, i % 2 ? one : two) << i;
      Edr_PrivData_DestroyFn destroy = nullptr;
      Edr_PrivData_DumpFn dump = nullptr;
      Edr_Obj_getPrivDataCallbacks(doc, objects[i], nullptr, &dump, &destroy);
      ASSERT_EQ(destroy, i % 2 ? destroyA : destroyB) << i;
      ASSERT_EQ(dump, i % 2 ? dumpA : nullptr) << i;
    }
    Edr_Obj_clearPrivData(doc, objects[700]);
    EXPECT_EQ(events, (std::vector<std::string>{"B:2"}));
    Edr_Obj extra = group(doc, root, 2);
    ASSERT_EQ(Edr_Obj_setPrivData(doc, extra, one, copyA, nullptr, destroyA), 0);
    EXPECT_EQ(extra->privIndex, 700) << "the freed slot is taken again";
    struct Walk {
      std::vector<Edr_Obj> seen;
    } walk;
    EXPECT_EQ(Edr_iteratePrivData(doc, [](Edr *, Edr_Obj o, void *, void *w) {
      ((Walk *)w)->seen.push_back(o);
      return 0;
    }, &walk), 0);
    ASSERT_EQ(walk.seen.size(), 1300u);
    EXPECT_EQ(walk.seen[700], extra);
    EXPECT_EQ(walk.seen[1299], objects[1299]);
    char *text = Edr_Obj_getPrivDataDump(doc, objects[1299]);
    EXPECT_STREQ(text, "1");
    Pal_Mem_free(text);
    events.clear();
    for (Edr_Obj o : objects) Edr_Obj_releaseHandle(doc, o);
    Edr_Obj_releaseHandle(doc, extra);
  });
  EXPECT_EQ(events.size(), 1300u) << "each record is destroyed once, with its own callback";
}

TEST_F(EdrTest, HandleArraysOwnOneReferencePerItem) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g[4];
    for (int i = 0; i < 4; i++) g[i] = group(doc, root, i);
    Edr_HandleArray array;
    Edr_HandleArray_initialise(&array);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Edr_HandleArray_addItem(doc, &array, g[i]), 0);
    ASSERT_EQ(Edr_HandleArray_addItemAtPos(doc, &array, g[3], 1), 0);
    EXPECT_EQ(refs(g[0]), 2u);
    EXPECT_EQ(Edr_HandleArray_removeItem(doc, &array, array.count), nullptr);
    EXPECT_EQ(array.count, 4);
    EXPECT_EQ(Edr_HandleArray_isIn(&array, g[3]), 1);
    Edr_HandleArray_bringToPos(&array, g[3], 99);
    EXPECT_EQ(array.items[3], g[3]);
    EXPECT_EQ(array.items[1], g[2]);
    Edr_HandleArray_reverse(&array);
    EXPECT_EQ(array.items[0], g[3]);
    Edr_HandleArray_reverse(nullptr);

    Edr_HandleArray copy;
    ASSERT_EQ(Edr_HandleArray_copy(doc, &array, &copy), 0);
    EXPECT_EQ(copy.count, 4);
    EXPECT_EQ(copy.capacity, 4);
    EXPECT_EQ(refs(g[1]), 3u);
    Edr_HandleArray_finalise(doc, &copy);
    // A claim that fails part way leaves nothing claimed.
    g[2]->flags |= Edr_Flag_Finalised;
    EXPECT_EQ(Edr_HandleArray_copy(doc, &array, &copy), Error_Edr_Finalised);
    g[2]->flags &= ~(uint32_t)Edr_Flag_Finalised;
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.items, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(refs(g[i]), 2u);

    Edr_Obj popped = Edr_HandleArray_popItem(doc, &array);
    EXPECT_EQ(refs(popped), 2u) << "the caller takes the reference over";
    Edr_Obj_releaseHandle(doc, popped);
    Edr_HandleArray_finalise(doc, &array);
    for (int i = 0; i < 4; i++) EXPECT_EQ(refs(g[i]), 1u);
    for (Edr_Obj o : g) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(EdrTest, TheDictionaryInternsOnceAcrossWidthsAndCase) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    int32_t id = 5;
    EXPECT_EQ(Edr_Dict_addCharString(doc, "p", &id), Error_OutOfMemory) << "no dictionary yet";
    EXPECT_EQ(id, 5);
    EXPECT_EQ(Edr_Dict_findCharString(doc, "p", &id), 0);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create("p\0table\0")), 0);
    EXPECT_EQ(Edr_Dict_findCharString(doc, "table", &id), 0);
    EXPECT_EQ(id, 2);
    static const uint16_t block[] = {'B', 'l', 'o', 'c', 'k', 0};
    int32_t wide = 0, narrow = 0, lower = 0;
    ASSERT_EQ(Edr_Dict_addString(doc, block, &wide), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "Block", &narrow), 0);
    ASSERT_EQ(Edr_Dict_addCharStringLen(doc, "blocks", 5, &lower), 0);
    EXPECT_EQ(wide, 3);
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(lower, wide);
    ASSERT_EQ(Edr_Dict_addStringLen(doc, block, 0, &id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Edr_Dict_findStringLen(doc, block, 0, &id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Edr_Dict_findCharString(doc, "never", &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Edr_Dict_findCharString(doc, "never", &id), 0);
    EXPECT_EQ(id, 0) << "a lookup adds nothing";
    char *text = (char *)1;
    EXPECT_EQ(Edr_Dict_getCharString(doc, 0, &text), 0);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(Edr_Dict_getCharString(doc, wide, &text), 0);
    EXPECT_STREQ(text, "Block");
    Pal_Mem_free(text);
    uint16_t *w = nullptr;
    ASSERT_EQ(Edr_Dict_getString(doc, 2, &w), 0);
    EXPECT_EQ(w[0], 't');
    Pal_Mem_free(w);
  });
}

} // namespace
