// String maps and tagged values: replacement, sharing of nested maps and
// arrays, iteration, and the Any helpers. Ownership is checked by the
// sanitizers: every map and array here must be freed exactly once.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/stringmap.h"
#include "libraries/strings/tests/balance.h"

class StringMapTest : public BalancedTest {};
class AnyTest : public BalancedTest {};

namespace {

// Each string is copied into Pal_Mem memory because the elements are handed to Any_clear, which
// releases what value.pointer refers to; a literal could not be released that way. The caller gets
// the array with one reference.
ArrayListStruct *anyArray(std::initializer_list<const char *> strings) {
  ArrayListStruct *a = nullptr;
  EXPECT_EQ(ArrayListStruct_create(2, 2, sizeof(Any), Any_clear, &a), 0);
  for (const char *s : strings) {
    void *slot;
    ArrayListStruct_allocate(a, &slot);
    Any *v = (Any *)slot;
    memset(v, 0, sizeof *v);
    v->kind = Any_Kind_Utf8;
    v->value.pointer = Pal_Mem_malloc(strlen(s) + 1);
    strcpy((char *)v->value.pointer, s);
  }
  return a;
}

// Reduces a map to key and kind in sorted order, so a comparison does not depend on the order in
// which the table yields its entries. After the last entry StringMap_next must null both fields,
// and since e starts uninitialised this is checked for an empty map too.
std::map<std::string, uint32_t> entries(StringMap *m) {
  std::map<std::string, uint32_t> r;
  StringMap_Entry e;
  // The walk's position is kept in the map, as e carries nothing into the first call. Two walks of
  // one map therefore cannot be interleaved.
  StringMap_first(m);
  while (StringMap_next(m, &e)) r[e.key] = e.value->kind;
  EXPECT_EQ(e.key, nullptr);
  EXPECT_EQ(e.value, nullptr);
  return r;
}

} // namespace

TEST_F(StringMapTest, PutReplacesAndRemoves) {
  StringMap *m = StringMap_create();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->table->bucketCount, 17u);
  EXPECT_EQ(StringMap_put(m, "a", "one"), 0);
  EXPECT_EQ(StringMap_put(m, "a", "two"), 0);
  EXPECT_EQ(StringMap_size(m), 1);
  EXPECT_STREQ((char *)StringMap_get(m, "a"), "two");
  EXPECT_EQ(StringMap_exists(m, "a"), 1);
  EXPECT_EQ(StringMap_exists(m, "b"), 0);
  EXPECT_EQ(StringMap_get(m, "b"), nullptr);
  // A key borrowed from the map itself may be used to replace its entry.
  StringMap_Entry e;
  StringMap_first(m);
  StringMap_next(m, &e);
  EXPECT_EQ(StringMap_put(m, e.key, "three"), 0);
  EXPECT_STREQ((char *)StringMap_get(m, "a"), "three");
  StringMap_remove(m, "a");
  EXPECT_EQ(StringMap_size(m), 0);
  // Success is 0, so a null map is reported as an error and not ignored.
  EXPECT_EQ(StringMap_put(nullptr, "a", "x"), 16);
  StringMap_destroy(&m);
  EXPECT_EQ(m, nullptr);
  // The handle is already null here; a second destroy must accept that.
  StringMap_destroy(&m);
}

TEST_F(StringMapTest, NestedMapSharedByTwoParents) {
  StringMap *child = StringMap_create();
  StringMap_put(child, "x", "1");
  StringMap *p1 = StringMap_create(), *p2 = StringMap_create();
  ASSERT_EQ(StringMap_putMap(p1, "c", child), 0);
  ASSERT_EQ(StringMap_putMap(p2, "c", child), 0);
  ASSERT_EQ(StringMap_putMap(p2, "c", child), 0); // replacing with itself keeps it alive
  EXPECT_EQ(StringMap_getMap(p1, "c"), child);
  // For a nested map the plain getter returns the child pointer itself, not a string.
  EXPECT_EQ(StringMap_get(p2, "c"), (void *)child);
  // Destroying nulls the handle it is given, so a second variable is used and child stays usable
  // for the count below.
  StringMap *mine = child;
  StringMap_destroy(&mine); // the creator's reference
  EXPECT_EQ(mine, nullptr);
  // One reference from creation and one for each parent make 3, less the creator's is 2. The
  // repeated put under "c" must leave the count as it was.
  EXPECT_EQ(child->referenceCount, 2);
  StringMap_destroy(&p1);
  EXPECT_STREQ((char *)StringMap_get(StringMap_getMap(p2, "c"), "x"), "1");
  StringMap_destroy(&p2); // frees the child too (sanitizers check)
}

TEST_F(StringMapTest, DestroyWithTwoReferencesNullsOnlyTheHandle) {
  StringMap *m = StringMap_create();
  StringMap_addReference(m);
  StringMap *h = m;
  StringMap_destroy(&h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(StringMap_size(m), 0); // still alive
  StringMap_destroy(&m);
}

TEST_F(StringMapTest, ArraysAndPutAll) {
  StringMap *src = StringMap_create();
  ArrayListStruct *arr = anyArray({"p", "q"});
  ASSERT_EQ(StringMap_putArray(src, "list", arr), 0); // the map takes our reference
  StringMap *inner = StringMap_create();
  StringMap_putMap(src, "map", inner);
  // putMap adds a reference of its own, so the creator still has to drop this one. putArray took
  // over the caller's reference, which is why arr is not destroyed in this test.
  StringMap_destroy(&inner);
  StringMap_put(src, "s", "text");
  Any *scalar = (Any *)Pal_Mem_calloc(1, sizeof(Any));
  // Kind 5 is 8 bytes wide, as SizesAndLengths shows, so the 64-bit value is stored whole.
  scalar->kind = 5;
  Any_setValue(scalar, 0x1122334455667788LL);
  // A scalar goes in through the table directly (no put function for it).
  char *key = (char *)Pal_Mem_malloc(2);
  strcpy(key, "n");
  // The table takes over both key and scalar, so both come from Pal_Mem and neither is freed here.
  Hashtable_insert(src->table, key, scalar);

  StringMap *dst = StringMap_create();
  StringMap_put(dst, "s", "old");
  ASSERT_EQ(StringMap_putAll(dst, src), 0);
  // The "s" of dst is replaced and the other three entries are added, which leaves four.
  EXPECT_EQ(entries(dst), (std::map<std::string, uint32_t>{
                              {"list", Any_Kind_ArrayListStruct}, {"map", Any_Kind_StringMap},
                              {"s", Any_Kind_Utf8}, {"n", 5}}));
  EXPECT_NE(StringMap_get(dst, "s"), StringMap_get(src, "s")); // string duplicated
  EXPECT_STREQ((char *)StringMap_get(dst, "s"), "text");
  EXPECT_EQ(StringMap_getArray(dst, "list"), arr); // array shared
  // A value of another kind is no container: a reply may hold a string
  // where a reader expects a map or an array.
  EXPECT_NE(StringMap_getMap(dst, "map"), nullptr);
  EXPECT_EQ(StringMap_getMap(dst, "s"), nullptr);
  EXPECT_EQ(StringMap_getMap(dst, "list"), nullptr);
  EXPECT_EQ(StringMap_getArray(dst, "map"), nullptr);
  EXPECT_EQ(StringMap_getArray(dst, "n"), nullptr);
  // One reference for src and one for dst.
  EXPECT_EQ(arr->referenceCount, 2);
  int64_t n = 0;
  StringMap_Entry e;
  StringMap_first(dst);
  while (StringMap_next(dst, &e))
    if (strcmp(e.key, "n") == 0) Any_getValue(e.value, &n);
  EXPECT_EQ(n, 0x1122334455667788LL);
  EXPECT_EQ(StringMap_putAll(dst, nullptr), 0);

  StringMap_destroy(&src);
  EXPECT_EQ(arr->referenceCount, 1); // alive until both maps are gone
  void *first;
  ArrayListStruct_getPtr(arr, 0, &first);
  EXPECT_STREQ((char *)((Any *)first)->value.pointer, "p");
  StringMap_destroy(&dst);
}

TEST_F(StringMapTest, GetAsArray) {
  StringMap *m = StringMap_create();
  ArrayListStruct *a = nullptr;
  // An empty map still yields an array, of size 0, and it has to be destroyed before a is used
  // again.
  ASSERT_EQ(StringMap_getAsArray(m, &a), 0);
  EXPECT_EQ(ArrayListStruct_size(a), 0);
  ArrayListStruct_destroy(&a);
  StringMap_put(m, "k1", "v1");
  StringMap_put(m, "k2", "v2");
  ASSERT_EQ(StringMap_getAsArray(m, &a), 0);
  ASSERT_EQ(ArrayListStruct_size(a), 2);
  std::map<std::string, std::string> got;
  for (int i = 0; i < 2; i++) {
    void *p;
    ArrayListStruct_getPtr(a, i, &p);
    StringMap_Entry *e = (StringMap_Entry *)p;
    // The elements are StringMap_Entry structs whose pointers lead into the map, so the strings
    // must be read while the map lives.
    got[e->key] = (const char *)e->value->value.pointer;
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}}));
  ArrayListStruct_destroy(&a); // borrowed entries: the map still owns them
  EXPECT_EQ(StringMap_size(m), 2);
  StringMap_destroy(&m);
}

TEST_F(AnyTest, SizesAndLengths) {
  static const struct {
    uint32_t kind;
    int size;
  } sizes[] = {{1, 1},  {2, 1},  {4, 2},  {7, 2},   {3, 4},   {6, 4},       {9, 4},      {5, 8},
               {8, 8},  {11, 16}, {12, 16}, {13, 16}, {0x1003, 4}, {0, 0}, {14, 0},
               {10, (int)sizeof(void *)}, {128, (int)sizeof(void *)}, {0x10000, 0}, {65538, 0}};
  // 0x1003 has the size of kind 3, but 65538, which is 0x10002, must not be taken for kind 2: it
  // gives 0.
  for (const auto &c : sizes) EXPECT_EQ(Any_sizeof(c.kind), c.size) << c.kind;

  uint16_t three[] = {'a', 'b', 'c', 0};
  Any v{};
  v.kind = Any_Kind_Utf16;
  v.value.pointer = three;
  // Lengths are in bytes and include the terminator: three letters and a zero unit make 4 units,
  // or 8 bytes.
  EXPECT_EQ(Any_length(&v), 8);
  v.kind = Any_Kind_Utf8;
  v.value.pointer = (void *)"abcd";
  EXPECT_EQ(Any_length(&v), 5);
  v.value.pointer = nullptr;
  EXPECT_EQ(Any_length(&v), 0);
  v.kind = Any_Kind_CallerData;
  EXPECT_EQ(Any_length(&v), 0);
  v.kind = 3;
  // A fixed-size kind answers from the kind alone, so the null pointer left in the value does not
  // matter.
  EXPECT_EQ(Any_length(&v), 4);
  EXPECT_EQ(Any_length(nullptr), 0);
  EXPECT_EQ(Any_strlenUtf8(nullptr), 0);
  EXPECT_EQ(Any_strlenUtf16(three), 8);
}

TEST_F(AnyTest, ValuesAndCopies) {
  Any v{};
  v.kind = 8;
  // The Any functions return 1 for success and 0 for refusal, the reverse of the StringMap status
  // codes.
  EXPECT_EQ(Any_setValue(&v, -5), 1);
  int64_t out = 0;
  EXPECT_EQ(Any_getValue(&v, &out), 1);
  EXPECT_EQ(out, -5);
  // A number lives inside the Any, so its address is that of the value area; for a container kind
  // the stored pointer is returned, here null.
  EXPECT_EQ(Any_getPtr(&v), (void *)v.value.bytes);
  EXPECT_EQ(Any_getValue(&v, nullptr), 0);
  Any c{};
  c.kind = Any_Kind_StringMap;
  EXPECT_EQ(Any_getPtr(&c), nullptr);
  EXPECT_EQ(Any_setValue(&c, 1), 0);
  EXPECT_EQ(Any_copyTo(&c, "x", 1), 0);

  unsigned char sixteen[16];
  for (int i = 0; i < 16; i++) sixteen[i] = (unsigned char)i;
  v.kind = 11;
  EXPECT_EQ(Any_copyTo(&v, sixteen, 16), 1);
  unsigned char back[16] = {};
  EXPECT_EQ(Any_copyFrom(back, &v, 16), 1);
  EXPECT_EQ(memcmp(back, sixteen, 16), 0);
  EXPECT_EQ(Any_copyTo(&v, sixteen, 17), 0); // would overrun the value area
  EXPECT_EQ(Any_copyTo(nullptr, sixteen, 0), 1);

  char target[8] = {};
  v.kind = Any_Kind_CallerData;
  v.value.pointer = target;
  // With this kind the bytes go through the pointer into the caller's buffer, not into the Any.
  // The 4 covers the terminator.
  EXPECT_EQ(Any_copyTo(&v, "hey", 4), 1);
  EXPECT_STREQ(target, "hey");

  Any arr[2] = {v, c};
  Any *copy = Any_copy(arr, 2);
  ASSERT_NE(copy, nullptr);
  // The copy is flat: pointers inside it still refer to the originals, so freeing the block is
  // enough.
  EXPECT_EQ(memcmp(copy, arr, sizeof arr), 0);
  Pal_Mem_free(copy);
  EXPECT_EQ(Any_copy(arr, 0), nullptr);
  EXPECT_EQ(Any_copy(nullptr, 2), nullptr);

  Any *owned = (Any *)Pal_Mem_calloc(1, sizeof(Any));
  owned->kind = Any_Kind_Utf8;
  owned->value.pointer = Pal_Mem_malloc(3);
  Any_clear(owned);
  EXPECT_EQ(owned->value.pointer, nullptr);
  // Any_clear released the string and left the struct, with a null pointer; Any_destroy then frees
  // the struct without releasing the string twice.
  Any_destroy(owned);
}

// Every allocation of building, merging and listing a small tree fails in
// turn: each run must report the failure and leave no engine memory behind.
TEST_F(StringMapTest, SurvivesEveryAllocationFailure) {
  auto workload = [](void *) -> int {
    // Starts as a failure so that a failed create, which returns no status, is still reported. The
    // handles are all declared before the first goto because C++ forbids jumping past an
    // initialisation.
    int r = 1;
    StringMap *a = StringMap_create(), *b = StringMap_create(), *child = StringMap_create();
    ArrayListStruct *arr = nullptr, *listed = nullptr;
    if (a == nullptr || b == nullptr || child == nullptr) goto done;
    if ((r = StringMap_put(child, "x", "1")) != 0) goto done;
    if ((r = ArrayListStruct_create(1, 1, sizeof(Any), Any_clear, &arr)) != 0) goto done;
    // On failure the reference stays with the caller and is dropped at done; on success arr is
    // nulled so that it is not dropped twice.
    if ((r = StringMap_putArray(a, "arr", arr)) != 0) goto done;
    arr = nullptr; // the map's now
    if ((r = StringMap_putMap(a, "child", child)) != 0) goto done;
    if ((r = StringMap_put(a, "s", "text")) != 0) goto done;
    if ((r = StringMap_put(b, "s", "old")) != 0) goto done;
    if ((r = StringMap_putAll(b, a)) != 0) goto done;
    if ((r = StringMap_getAsArray(b, &listed)) != 0) goto done;
    // The merged map holds "arr", "child" and a single "s", hence 3.
    r = ArrayListStruct_size(listed) == 3 ? 0 : 99;
  done:
    ArrayListStruct_destroy(&listed);
    ArrayListStruct_destroy(&arr);
    StringMap_destroy(&child);
    StringMap_destroy(&a);
    StringMap_destroy(&b);
    return r;
  };
  // The floor keeps a workload that hardly allocates from passing unnoticed.
  EXPECT_GT(expectSurvivesEveryFailure(workload), 10u);
}
