// The drawing information of a document: drawings, shape-id clusters,
// blips and the persisted drawing-group record.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Exercises the table a document keeps of its drawings, the clusters of 1024 shape ids handed out
// to them, and its blips. The fixture opens a document with a string dictionary and builds typed
// groups in its tree; a test then creates the drawing information once, registers drawings in it,
// and only after that can take shape ids. The tests read doc->drawingInfo directly and rely on
// entry 0 of the drawing and cluster arrays being a dummy, so that real entries start at 1. Groups
// come back as claimed handles, which each test releases itself.
class DrawingInfo : public EdrTest {
protected:
  // A new group of type name under parent, claimed.
  static Edr_Obj group(Edr *doc, Edr_Obj parent, const char *name) {
    // The checks in this helper are EXPECT and not ASSERT, because gtest's ASSERT macros return
    // without a value and so need a void function. After a failure the caller can therefore be
    // handed a null group.
    Edr_Obj g = nullptr;
    int32_t type = 0;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
    // The type is a number that the document's dictionary gives for the name, so the dictionary
    // has to be installed first. A null name leaves the group without a type.
    if (name != nullptr) {
      EXPECT_EQ(Edr_Dict_addCharString(doc, name, &type), 0);
      EXPECT_EQ(Edr_Obj_setGroupType(doc, g, type), 0);
    }
    return g;
  }
  static uint32_t newShape(Edr *doc, Edr_Obj drawing, int *err = nullptr) {
    Edr_Obj s = group(doc, drawing, "rect");
    // With a null drawing the call looks for the drawing above the shape, so the shape must
    // already sit in the tree under a registered one.
    int e = Edr_Drawing_assignShapeId(doc, nullptr, s);
    if (err != nullptr) *err = e;
    // Starts at 0, which is no real shape id: cluster 0 is the dummy, so the first id handed out
    // is 1024. A caller that compares the result with an expected id thus notices a failed
    // assignment too.
    uint32_t id = 0;
    Edr_Drawing_getShapeId(doc, s, &id);
    // This drops only the handle. The shape stays in the tree, where Edr_Drawing_findShape can
    // still reach it by its id.
    Edr_Obj_releaseHandle(doc, s);
    return id;
  }
  void withDrawingDoc(std::function<void(Edr *doc, Edr_Obj root)> body) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      // An ASSERT in a lambda leaves only that lambda, so a failure here skips the body instead of
      // running it without a dictionary.
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      body(doc, root);
    });
  }
};

TEST_F(DrawingInfo, CreationChecksItsArgumentsAndHappensOnce) {
  withDrawingDoc([&](Edr *doc, Edr_Obj) {
    unsigned char body[16] = {};
    EXPECT_EQ(Edr_DrawingInfo_create(nullptr, nullptr, 0), Error_BadArgument);
    // A null body is accepted only together with length 0. A body needs at least 16 bytes, the
    // four words before the cluster pairs, so 15 is refused below.
    EXPECT_EQ(Edr_DrawingInfo_create(doc, nullptr, 4), Error_BadArgument);
    EXPECT_EQ(Edr_DrawingInfo_create(doc, body, 15), Error_BadArgument);
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    // Without a persisted body both arrays hold just their dummy entry, hence counts of 1 and not
    // 0.
    EXPECT_EQ(doc->drawingInfo->drawingCount, 1u);
    EXPECT_EQ(doc->drawingInfo->clusterCount, 1u);
    EXPECT_EQ(doc->drawingInfo->geometry[2], 21600);
    // The information exists already, so even a body of acceptable length is refused, here with
    // code 6.
    EXPECT_EQ(Edr_DrawingInfo_create(doc, body, 16), 6);
  });
}

TEST_F(DrawingInfo, ShapeIdsComeInClustersOf1024PerDrawing) {
  withDrawingDoc([&](Edr *doc, Edr_Obj root) {
    // A shape placed directly under the root, outside any drawing, to reach the failures that come
    // before an id can be given.
    Edr_Obj loose = group(doc, root, "rect");
    EXPECT_EQ(Edr_Drawing_assignShapeId(doc, nullptr, loose), Error_NotFound) << "no drawing information";
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    EXPECT_EQ(Edr_Drawing_assignShapeId(doc, nullptr, loose), Error_NotFound) << "no drawing above it";
    Edr_Obj d1 = group(doc, root, "Drawing"), d2 = group(doc, root, "Drawing"), other = group(doc, root, "Slide");
    EXPECT_EQ(Edr_Drawing_registerDrawing(doc, other, 1, 0, 0), Error_BadArgument) << "not a drawing";
    // Naming the drawing explicitly gets past the search upwards, but d1 has no entry in the table
    // until it is registered below.
    EXPECT_EQ(Edr_Drawing_assignShapeId(doc, d1, loose), Error_NotFound) << "a drawing without its entry";
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, d1, 1, 0, 0), 0);
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, d2, 2, 0, 0), 0);
    // An id is the cluster index times 1024 plus the ids already used in that cluster. d1 opens
    // cluster 1 and gets 1024 and 1025; d2 cannot share it and opens cluster 2, starting at 2048.
    EXPECT_EQ(newShape(doc, d1), 1024u);
    EXPECT_EQ(newShape(doc, d1), 1025u);
    EXPECT_EQ(newShape(doc, d2), 2048u);
    // Two shapes exist already, so the loop adds 1022 and fills cluster 1 to exactly 1024. Cluster
    // 2 belongs to d2, so the next shape of d1 opens cluster 3: 3 * 1024 = 3072.
    for (int i = 2; i < 1024; i++) newShape(doc, d1);
    EXPECT_EQ(doc->drawingInfo->clusters[1].used, 1024u);
    EXPECT_EQ(newShape(doc, d1), 3072u) << "the 1,025th shape opens the next free cluster";
    // Three clusters in use plus the dummy.
    EXPECT_EQ(doc->drawingInfo->clusterCount, 4u);
    Edr_Obj found = nullptr;
    ASSERT_EQ(Edr_Drawing_findShape(doc, 2048, &found), 0);
    uint32_t id = 0;
    EXPECT_EQ(Edr_Drawing_getShapeId(doc, found, &id), 0);
    EXPECT_EQ(id, 2048u);
    EXPECT_EQ(Edr_Drawing_groupGetDrawing(doc, found), d2);
    int kind = -1;
    EXPECT_EQ(Edr_Object_isShape(doc, found, &kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(Edr_Object_isShape(doc, root, &kind), 0);
    EXPECT_EQ(kind, 0);
    Edr_Obj_releaseHandle(doc, found);
    // 2049 falls inside d2's cluster, but only one id of it is used; 5000 / 1024 gives cluster 4,
    // which does not exist.
    EXPECT_EQ(Edr_Drawing_findShape(doc, 2049, &found), Error_NotFound) << "not handed out yet";
    EXPECT_EQ(Edr_Drawing_findShape(doc, 5000, &found), Error_NotFound);
    for (Edr_Obj o : {loose, d1, d2, other}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(DrawingInfo, DrawingsTakeTheirSlotOrAreAppended) {
  withDrawingDoc([&](Edr *doc, Edr_Obj root) {
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    Edr_Obj a = group(doc, root, "Drawing"), b = group(doc, root, "Drawing"), c = group(doc, root, "Drawing");
    // Asking for slot 3 in a table that holds only the dummy grows it to four entries and leaves 1
    // and 2 empty, with a null group. The last two arguments are the shape count and the last id,
    // 3 * 1024 + 5 = 3077, read back further down.
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, a, 3, 5, 3077), 0);
    EXPECT_EQ(doc->drawingInfo->drawingCount, 4u);
    EXPECT_EQ(doc->drawingInfo->drawings[1].group, nullptr);
    // Slot 3 is taken by now, so b is appended as entry 4 and the entry of a is kept. Number 0,
    // the dummy's, is never given out either: c is appended as entry 5.
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, b, 3, 0, 0), 0);
    EXPECT_EQ(doc->drawingInfo->drawingCount, 5u);
    EXPECT_EQ(doc->drawingInfo->drawings[4].group, b);
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, c, 0, 0, 0), 0);
    EXPECT_EQ(doc->drawingInfo->drawings[5].group, c);
    EXPECT_EQ(Edr_Drawing_GetLastId(doc, a), 3077u);
    EXPECT_EQ(Edr_Drawing_GetNumShapes(doc, a), 5u);
    Edr_Drawing_updateLastId(doc, a, 4000);
    EXPECT_EQ(Edr_Drawing_GetLastId(doc, a), 4000u);
    // A group that is not a registered drawing reads as 0 and not as an error.
    EXPECT_EQ(Edr_Drawing_GetLastId(doc, root), 0u);
    for (Edr_Obj o : {a, b, c}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(DrawingInfo, TheDrawingGroupRecordGrowsByEightBytesPerNewCluster) {
  withDrawingDoc([&](Edr *doc, Edr_Obj root) {
    // spidMax 2049, cidcl 2 (one cluster: drawing 1, 1 id used), 1 shape, 1 drawing.
    uint32_t words[] = {2049, 2, 1, 1, 1, 1};
    uint32_t length = sizeof words;
    // Allocated with Pal_Mem_malloc because Edr_Drawing_updateDrawingGroup later gets the address
    // of both pointer and length and may put a larger block in its place. The test owns the block
    // throughout and frees whatever it ends up as.
    unsigned char *body = (unsigned char *)Pal_Mem_malloc(length);
    memcpy(body, words, length);
    ASSERT_EQ(Edr_DrawingInfo_create(doc, body, length), 0);
    Edr_Obj d1 = group(doc, root, "Drawing"), d2 = group(doc, root, "Drawing");
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, d1, 1, 1, 1024), 0);
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, d2, 2, 0, 0), 0);
    // The persisted cluster has one id used, so the next one is 1024 + 1.
    EXPECT_EQ(newShape(doc, d1), 1025u) << "the persisted cluster goes on";
    EXPECT_EQ(newShape(doc, d2), 2048u);
    // Cluster 1 has two ids used by now, and 1022 more fill it. The shape after that opens cluster
    // 3, since d2 holds cluster 2.
    for (int i = 0; i < 1022; i++) newShape(doc, d1);
    EXPECT_EQ(newShape(doc, d1), 3072u);
    ASSERT_EQ(Edr_Drawing_updateDrawingGroup(doc, &body, &length), 0);
    // Two clusters were added to the persisted one, at 8 bytes each: 24 + 16 = 40 bytes, or ten
    // words.
    ASSERT_EQ(length, sizeof words + 16);
    std::vector<uint32_t> got((uint32_t *)body, (uint32_t *)(body + length));
    // After the four leading words come pairs of drawing number and ids used: drawing 1 with 1024,
    // drawing 2 with 1, drawing 1 again with 1.
    EXPECT_EQ(got, (std::vector<uint32_t>{2049, 4, 1, 3, 1, 1024, 2, 1, 1, 1})) << "clusters 1024, 2048 and 3072";
    Pal_Mem_free(body);
    for (Edr_Obj o : {d1, d2}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(DrawingInfo, APersistedBodyIsReadOnlyAsFarAsItGoes) {
  withDrawingDoc([&](Edr *doc, Edr_Obj) {
    // The counts claim far more than the 24 bytes hold. After the 16 bytes of leading words there
    // is room for one pair, drawing 1 with 7 ids, so the dummy and one cluster result. The drawing
    // count has no data to bound it and stops at 4096.
    uint32_t words[] = {0, 0x7FFFFFFF, 0, 0xFFFFFFFF, 1, 7};
    ASSERT_EQ(Edr_DrawingInfo_create(doc, (const unsigned char *)words, sizeof words), 0);
    EXPECT_EQ(doc->drawingInfo->clusterCount, 2u);
    EXPECT_EQ(doc->drawingInfo->clusters[1].used, 7u);
    EXPECT_EQ(doc->drawingInfo->drawingCount, 4096u);
  });
}

TEST_F(DrawingInfo, BlipsAreKeptByIndexAndHandedOutAsTheyAre) {
  withDrawingDoc([&](Edr *doc, Edr_Obj) {
    EXPECT_EQ(Edr_Drawing_addBlipMetaFile(doc, 0, nullptr, 0), Error_MissingArgument);
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    const unsigned char wmf[] = {1, 2, 3};
    // Blips are stored by index, so filling slot 2 first makes the count 3.
    ASSERT_EQ(Edr_Drawing_addBlipMetaFile(doc, 2, wmf, 3), 0);
    EXPECT_EQ(Edr_Drawing_getBlipCount(doc), 3u);
    // A deliberately invalid pointer that is never followed: it shows that the getter writes null
    // for a slot that has no image and does not leave the variable alone.
    Image_Handle *image = (Image_Handle *)1;
    unsigned char *data = nullptr;
    uint32_t size = 0;
    Edr_Drawing_getBlip(doc, 2, &image, &data, &size);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
    EXPECT_NE(data, wmf) << "a private copy";
    // Index 3 is one past the end. The getter reports this through null data and size 0, so
    // callers have to test the data.
    Edr_Drawing_getBlip(doc, 3, &image, &data, &size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Edr_Drawing_addBlipImage(doc, 0, nullptr), Error_MissingArgument);
    // Null data on a used slot empties it. The pointer obtained above must not be used after this,
    // since the getter hands out the stored block itself.
    ASSERT_EQ(Edr_Drawing_addBlipMetaFile(doc, 2, nullptr, 0), 0);
    Edr_Drawing_getBlip(doc, 2, nullptr, &data, &size);
    EXPECT_EQ(data, nullptr) << "the copy was dropped";
  });
}

TEST_F(DrawingInfo, ADuplicatedDrawingGetsItsOwnEntryAndCluster) {
  withDrawingDoc([&](Edr *doc, Edr_Obj root) {
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    Edr_Obj d1 = group(doc, root, "Drawing"), copy = group(doc, root, "Drawing");
    EXPECT_EQ(Edr_Drawing_duplicateDrawingInfo(doc, d1, copy), Error_BadArgument) << "no entry";
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, d1, 1, 0, 0), 0);
    // d1 has no shapes yet, so there are no ids to carry over. The last id is then the bare
    // cluster base, 1024 + 0.
    EXPECT_EQ(Edr_Drawing_duplicateDrawingInfo(doc, d1, copy), 0) << "only the dummy cluster: 0 ids";
    EXPECT_EQ(doc->drawingInfo->drawings[2].group, copy);
    EXPECT_EQ(doc->drawingInfo->drawings[2].lastShapeId, 1024u);
    newShape(doc, d1);
    newShape(doc, d1);
    Edr_Obj copy2 = group(doc, root, "Drawing");
    // The new entry goes in directly behind its source, at index 2, and pushes the earlier copy
    // from 2 to 3. An index into the table is therefore not stable across a duplication.
    ASSERT_EQ(Edr_Drawing_duplicateDrawingInfo(doc, d1, copy2), 0);
    const Edr_DrawingInfo *info = doc->drawingInfo;
    EXPECT_EQ(info->drawings[2].group, copy2);
    EXPECT_EQ(info->drawings[3].group, copy);
    EXPECT_EQ(info->clusters[info->clusterCount - 1].drawing, 2u);
    EXPECT_EQ(info->clusters[info->clusterCount - 1].used, 2u);
    // The base of the new cluster plus the two ids carried over from d1: 2048 + 2 = 2050.
    EXPECT_EQ(info->drawings[2].lastShapeId, 2048u + 2);
    for (Edr_Obj o : {d1, copy, copy2}) Edr_Obj_releaseHandle(doc, o);
  });
}

std::vector<uint16_t> wide(const char *s) {
  // Widens byte by byte, which is right for the ASCII names used here. The terminating zero is
  // added because the property call takes bare pointers without a length.
  std::vector<uint16_t> w(s, s + strlen(s));
  w.push_back(0);
  return w;
}

TEST_F(DrawingInfo, PlaceholdersInheritFromTheirLayoutThenTheirMaster) {
  withDrawingDoc([&](Edr *doc, Edr_Obj root) {
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    auto attr = [&](Edr_Obj g, const char *name, const char *value) {
      // The two temporary vectors live until the end of this full expression, so their data stays
      // valid during the call.
      ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, wide(name).data(), wide(value).data()), 0);
    };
    auto styles = [&](Edr_Obj g, const char *name) {
      int32_t id = 0;
      ASSERT_EQ(Edr_Dict_addCharString(doc, name, &id), 0);
      // The style list ends with a zero, and the count of 2 includes it.
      int32_t ids[] = {id, 0};
      ASSERT_EQ(Edr_Obj_setGroupStyles(doc, g, ids, 2), 0);
    };
    std::vector<Edr_Obj> held;
    auto make = [&](Edr_Obj parent, const char *type) {
      Edr_Obj g = group(doc, parent, type);
      held.push_back(g);
      return g;
    };
    // Master 1: a slide master with a title and a body placeholder.
    Edr_Obj page1 = nullptr, page2 = nullptr;
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 2, &page1), 0);
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 2, 2, &page2), 0);
    Edr_Obj master = make(page1, "Slide");
    attr(master, "part", "/ppt/slideMasters/slideMaster1.xml");
    Edr_Obj masterTitle = make(make(master, "Drawing"), "rect");
    attr(masterTitle, "PlaceholderType", "title");
    // Master 2: a layout with only a body, leading to master 1.
    Edr_Obj layout = make(page2, "Slide");
    attr(layout, "part", "/ppt/slideLayouts/slideLayout2.xml");
    Edr_Obj layoutDrawing = make(layout, "Drawing");
    // The style name MasterID-1 on the drawing is the link to master page 1. The slide's drawing
    // below points to page 2 in the same way, which gives the chain slide, layout, master.
    styles(layoutDrawing, "MasterID-1");
    Edr_Obj layoutBody = make(layoutDrawing, "rect");
    attr(layoutBody, "PlaceholderType", "body");
    // The slide.
    Edr_Obj slideDrawing = make(make(root, "Slide"), "Drawing");
    styles(slideDrawing, "MasterID-2");
    struct Case {
      const char *type;
      // subTitle matches the body placeholder of the layout, so the search ends there. ctrTitle
      // finds no title in the layout and goes on to the master's. pic matches neither, which still
      // counts as success, with a null parent.
      Edr_Obj expected;
    } cases[] = {{"subTitle", layoutBody}, {"ctrTitle", masterTitle}, {"pic", nullptr}};
    for (const Case &c : cases) {
      Edr_Obj shape = make(slideDrawing, "rect");
      attr(shape, "PlaceholderType", c.type);
      Edr_Obj parent = nullptr;
      EXPECT_EQ(Edr_Drawing_parentPlaceholder(doc, shape, &parent), 0) << c.type;
      EXPECT_EQ(parent, c.expected) << c.type;
      // The parent comes back as a claimed handle of its own, apart from the one kept in held for
      // the same group.
      Edr_Obj_releaseHandle(doc, parent);
    }
    for (Edr_Obj o : held) Edr_Obj_releaseHandle(doc, o);
    Edr_Obj_releaseHandle(doc, page1);
    Edr_Obj_releaseHandle(doc, page2);
  });
}

} // namespace
