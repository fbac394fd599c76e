// Node trails: from handles, back to handles, and as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_nodetrail.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

// Converts node trails between object handles, text and copies, and checks that each direction
// gives back what went in. A trail is an int32_t array ended by -1: its first entry is 0 for the
// root, and each later entry is a child index one level down. When a trail crosses a view, the
// nested document's own trail, again starting with 0 for its root, follows the view's entry. This
// helper drops the terminator so that trails compare as vectors, and must not be given a null
// trail.
std::vector<int32_t> entries(const int32_t *t) {
  std::vector<int32_t> v;
  for (int i = 0; t[i] != -1; i++) v.push_back(t[i]);
  return v;
}

TEST(NodeTrailText, Parsing) {
  // The text must be whole numbers separated by single commas: a trailing or doubled comma, a
  // space, a letter or a value too large for 32 bits is refused. Empty text is a valid trail with
  // no entries. Negative numbers such as -2 pass, since parsing does not check whether an index
  // could exist.
  struct Case {
    const char *text;
    int err;
    std::vector<int32_t> trail;
  } cases[] = {
      {"0,3,1", 0, {0, 3, 1}}, {"0", 0, {0}},     {"", 0, {}},       {"0,3,", 2, {}},
      {"0,x", 2, {}},          {"a", 2, {}},      {"0,,1", 2, {}},   {"0,99999999999", 2, {}},
      {"0,-2", 0, {0, -2}},    {"0, 1", 2, {}},
  };
  // The first argument must not be null, but parsing and printing accept any address for it. The
  // last check passes nullptr and gets Error_MissingArgument.
  int any = 0;
  for (const Case &c : cases) {
    // Starts as a bad non-null pointer, so the null check after a failed parse shows that the
    // function cleared it.
    int32_t *t = (int32_t *)1;
    EXPECT_EQ(Edr_NodeTrail_createFromString(&any, c.text, &t), c.err) << c.text;
    if (c.err == 0) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(entries(t), c.trail) << c.text;
      char *back = nullptr;
      ASSERT_EQ(Edr_NodeTrail_toString(&any, t, &back), 0);
      EXPECT_EQ(std::string(back), c.text);
      // The text belongs to the caller and is freed separately from the trail.
      Pal_Mem_free(back);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    Edr_NodeTrail_destroy(t);
  }
  int32_t *t = nullptr;
  EXPECT_EQ(Edr_NodeTrail_createFromString(nullptr, "0", &t), Error_MissingArgument);
}

class NodeTrail : public EdrTest {};

TEST_F(NodeTrail, RoundTripsThroughHandles) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj kids[3] = {};
    for (auto &k : kids) ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &k), 0);
    Edr_Obj grand = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, kids[2], Edr_InsertPosition_LastChild, 0, &grand), 0);
    int32_t *t = nullptr;
    Edr *from = nullptr;
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, kids[2], &t, &from, 1), 0);
    // 0 is the root and 2 its third child. The grandchild below adds one more 0.
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(from, doc);
    Edr_NodeTrail_destroy(t);
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, grand, &t, &from, 1), 0);
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 2, 0}));
    Edr_Obj found = nullptr;
    Edr *in = nullptr;
    uint32_t before = refs(grand);
    ASSERT_EQ(Edr_NodeTrail_getHandle(doc, t, &found, &in), 0);
    EXPECT_EQ(found, grand);
    EXPECT_EQ(in, doc);
    // The lookup returns a claimed handle, so the count rises by one and the caller has to release
    // it.
    EXPECT_EQ(refs(grand), before + 1);
    Edr_Obj_releaseHandle(doc, found);
    int32_t *copy = Edr_NodeTrail_copy(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(entries(copy), entries(t));
    Edr_NodeTrail_destroy(copy);
    Edr_NodeTrail_destroy(t);
    // The empty trail leads to the root; indexes past the children fail.
    const int32_t empty[] = {-1}, past[] = {0, 3, -1}, below[] = {0, 0, 0, -1};
    ASSERT_EQ(Edr_NodeTrail_getHandle(doc, empty, &found, &in), 0);
    EXPECT_EQ(found, root);
    Edr_Obj_releaseHandle(doc, found);
    // The root has children 0 to 2, so index 3 is past the end. The other trail goes below the
    // first child, which has no children. Both give the same error.
    EXPECT_EQ(Edr_NodeTrail_getHandle(doc, past, &found, &in), 0x60B);
    EXPECT_EQ(Edr_NodeTrail_getHandle(doc, below, &found, &in), 0x60B);
    // An unattached object has no trail.
    Edr_Obj loose = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 0, &loose), 0);
    EXPECT_EQ(Edr_NodeTrail_createFromHandle(doc, loose, &t, &from, 1), 0x60B);
    // The pointer still held the address of a freed trail, so it has to be cleared on failure.
    EXPECT_EQ(t, nullptr);
    for (auto k : kids) Edr_Obj_releaseHandle(doc, k);
    Edr_Obj_releaseHandle(doc, grand);
    Edr_Obj_releaseHandle(doc, loose);
  });
}

TEST_F(NodeTrail, SixtyFourLevelsCannotBeMade) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj parent = root;
    std::vector<Edr_Obj> made;
    // Each group goes inside the one before, so made[i] lies i + 1 levels below the root and its
    // trail has i + 2 entries.
    for (int i = 0; i < 63; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
      made.push_back(g);
      parent = g;
    }
    int32_t *t = nullptr;
    Edr *from = nullptr;
    // 62 levels below the root: 63 entries.
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(doc, made[61], &t, &from, 0), 0);
    EXPECT_EQ(entries(t).size(), 63u);
    Edr_NodeTrail_destroy(t);
    // One level deeper would need 64 entries, one more than allowed. The group itself was created
    // without trouble; only its trail is refused.
    EXPECT_EQ(Edr_NodeTrail_createFromHandle(doc, made[62], &t, &from, 0), 0x60F);
    for (auto g : made) Edr_Obj_releaseHandle(doc, g);
  });
}

// A frame: a view object under the root's second child shows a nested
// document whose root has two children.
TEST_F(NodeTrail, TrailsCrossViewsIntoNestedDocuments) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj frame = nullptr, spacer = nullptr;
    // The spacer takes index 0 so that the frame gets index 1, which makes its step in the trail
    // differ from the zeros around it.
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &spacer), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &frame), 0);
    Edr *nested = nullptr;
    Edr_Obj nestedRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &nested, &nestedRoot), 0);
    Edr_Obj inner[2] = {};
    for (auto &k : inner) ASSERT_EQ(Edr_Primitive_group(nested, nestedRoot, Edr_InsertPosition_LastChild, 0, &k), 0);

    Edr_Obj view = nullptr, viewHandle = nullptr;
    ASSERT_EQ(Edr_Object_createObject(doc, &view, Edr_ObjectType_View, sizeof(Edr_View)), 0);
    *Edr_getViewData(view) = Edr_View{};
    Edr_getViewData(view)->document = nested; // the view takes the reference
    // The internal insert is made with the document's write lock held, and the lock is dropped
    // straight after it.
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    ASSERT_EQ(Edr_insertObjectInternal(doc, frame, Edr_InsertPosition_LastChild, view, nullptr, 1, &viewHandle), 0);
    Edr_writeUnlockDocument(doc);
    // These links lead upwards from the nested document. The crossing trail needs them to get from
    // the nested root to the view and on into the outer document.
    nested->parent = doc;
    nested->parentView = view;

    int32_t *t = nullptr;
    Edr *from = nullptr;
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(nested, inner[1], &t, &from, 1), 0);
    // Read from the left: outer root 0, frame 1, view 0, nested root 0, second child 1.
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 1, 0, 0, 1}));
    EXPECT_EQ(from, doc);
    uint32_t viewRefs = refs(view);
    Edr_Obj found = nullptr;
    Edr *foundDoc = nullptr;
    ASSERT_EQ(Edr_NodeTrail_getHandle(doc, t, &found, &foundDoc), 0);
    EXPECT_EQ(found, inner[1]);
    EXPECT_EQ(foundDoc, nested);
    // The lookup passes through the view without keeping a claim on it; only the object found is
    // claimed.
    EXPECT_EQ(refs(view), viewRefs);
    // The object lives in the nested document, so it is released there and not in the document
    // where the search began.
    Edr_Obj_releaseHandle(nested, found);
    Edr_NodeTrail_destroy(t);

    // Without crossing, the trail stays in the nested document.
    ASSERT_EQ(Edr_NodeTrail_createFromHandle(nested, inner[1], &t, &from, 0), 0);
    EXPECT_EQ(entries(t), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(from, nested);
    Edr_NodeTrail_destroy(t);

    // A trail entering a view must name the nested root.
    int32_t bad[] = {0, 1, 0, 1, -1};
    // The fourth entry is 1, but a document has a single root, so only 0 can follow a view.
    EXPECT_EQ(Edr_NodeTrail_getHandle(doc, bad, &found, &foundDoc), Error_Edr_OutOfRange);

    // The nested document is not destroyed here because its reference went to the view. Its
    // handles are released first, while the view still keeps it alive.
    for (Edr_Obj k : inner) Edr_Obj_releaseHandle(nested, k);
    Edr_Obj_releaseHandle(nested, nestedRoot);
    Edr_Obj_releaseHandle(doc, viewHandle);
    Edr_Obj_releaseHandle(doc, frame);
    Edr_Obj_releaseHandle(doc, spacer);
  });
}

} // namespace
