// Element handles: creation through the element factory and its failures,
// references, the element caches of bitmaps, borders and meshes (a handle
// stays in cache mode once it has one), and the mesh arrays' byte counts.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/graphics/ue2_mesh.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

// Takes bitmap, border and mesh handles through creation, use and destruction inside the fixture's
// run(), against elements that record what reaches them. A create call goes from the application
// to the control manager's factory, and the handle it returns holds one reference to the new
// element. Without a cache the calls go on to that element; with one attached, the setters covered
// here write to the cache and leave the element as it was. Some elements also note their calls as
// text, and take() fetches those lines after run() so that a test can compare them in order.
typedef std::vector<std::string> Lines;

class UE2ElementsTest : public UE2Test {};

TEST_F(UE2ElementsTest, CreationThroughTheFactory) {
  run([&] {
    // A marker that is neither null nor a real handle, which makes it visible whether a failed
    // create wrote to its out-parameter.
    UE2Bitmap *sentinel = (UE2Bitmap *)0x1, *b = sentinel;
    EXPECT_EQ(number(UE2Bitmap_create(nullptr, "x", &b)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Border_create(app, "x", nullptr)), UE2Error_BadArgument);
    // A factory that makes nothing.
    IControlMgr_Methods *m = (IControlMgr_Methods *)controlManager->methodTable;
    // This changes the control manager's own method table, so every later create through it would
    // fail too; the real function has to be back before the next successful call.
    m->create = [](IUnknownBaseClass *, InterfaceID, void *) -> IUnknownBaseClass * { return nullptr; };
    b = sentinel;
    EXPECT_EQ(number(UE2Bitmap_create(app, "x", &b)), UE2Error_FactoryFailed);
    EXPECT_EQ(b, nullptr); // cleared first, so no stale handle survives a failure
    m->create = cmCreateElement;
    EXPECT_EQ(number(UE2Bitmap_create(app, "photo.png", &b)), 0);
    ASSERT_NE(b, sentinel);
    EXPECT_EQ(b->elementInterface->refCount, 1); // the handle's only
    EXPECT_EQ(b->refCount, 1);
    // A second handle for the element; the count drops only.
    UE2Bitmap *again = UE2Bitmap_fromInterface(app, b->elementInterface);
    // Wrapping an element in a second handle takes a reference of its own: the element goes from 1
    // to 2, while b's own count stays 1.
    EXPECT_EQ(b->elementInterface->refCount, 2);
    // Raised by hand to stand for a second owner of the handle, which makes two destroy calls
    // necessary.
    b->refCount++;
    // Takes the handle's count from 2 to 1. The handle stays usable and keeps its element
    // reference, so the element's count is still 2.
    UE2Bitmap_destroy(b);
    EXPECT_EQ(b->refCount, 1);
    EXPECT_EQ(again->elementInterface->refCount, 2);
    // The last owner leaves: the handle goes and gives back its one reference, and the element
    // drops from 2 to 1. From here b must not be touched, so the count is read through again.
    UE2Bitmap_destroy(b);
    EXPECT_EQ(again->elementInterface->refCount, 1);
    UE2Bitmap_destroy(again);
    // Null is accepted by destroy and by both conversions, so callers need no check of their own.
    UE2Bitmap_destroy(nullptr);
    EXPECT_EQ(UE2Bitmap_fromInterface(nullptr, nullptr), nullptr);
    EXPECT_EQ(UE2Bitmap_getInterface(nullptr), nullptr);
  });
}

TEST_F(UE2ElementsTest, WithoutAControlManagerNothingIsMade) {
  run([&] {
    // A client whose component cache has no control manager.
    UE2ComponentManager *cache = client->componentCache;
    // Both pointers are saved before they are cleared, because the client belongs to the fixture
    // and not to this test body.
    IUnknownBaseClass *manager = cache->components[1];
    IComponentMgrClass *components = cache->componentManager;
    cache->components[1] = nullptr;
    // The component manager goes as well as the slot, so neither of them can supply a control
    // manager.
    cache->componentManager = nullptr;
    UE2Bitmap *sentinel = (UE2Bitmap *)0x1, *b = sentinel;
    EXPECT_EQ(number(UE2Bitmap_create(app, "x", &b)), UE2Error_NoComponent);
    EXPECT_EQ(b, nullptr);
    // The marker can be reused since a bitmap handle pointer converts to a border handle pointer.
    UE2Border *border = sentinel;
    EXPECT_EQ(number(UE2Border_create(app, "x", &border)), UE2Error_NoComponent);
    EXPECT_EQ(border, nullptr);
    // Restored by hand on the way out; whatever uses this client next needs both pointers again.
    cache->components[1] = manager;
    cache->componentManager = components;
  });
}

TEST_F(UE2ElementsTest, BitmapCalls) {
  run([&] {
    UE2Bitmap *b = nullptr, *pixels = nullptr;
    ASSERT_EQ(number(UE2Bitmap_create(app, "photo.png", &b)), 0);
    ASSERT_EQ(number(UE2Bitmap_create(app, nullptr, &pixels)), 0);
    char *path = nullptr;
    EXPECT_EQ(number(UE2Bitmap_getPath(b, &path)), 0);
    EXPECT_STREQ(path, "photo.png");
    // The path is a string owned by the caller and has to be freed after each successful getPath.
    UE2Mem_free(path);
    // A bitmap made from pixels has no path: out of memory, out null.
    uint8_t px[16] = {};
    EXPECT_EQ(number(UE2Bitmap_setPixels(pixels, 2, 2, px)), 0);
    // Set to a non-null value so that the null read after the failure is known to come from the
    // call.
    path = (char *)0x1;
    EXPECT_EQ(number(UE2Bitmap_getPath(pixels, &path)), UE2Error_NoMemory);
    EXPECT_EQ(path, nullptr);
    int32_t w = 0, h = 0, padding = 0, share = 0, orientation = 0, picture = 0;
    EXPECT_EQ(number(UE2Bitmap_getDimensions(pixels, &w, &h)), 0);
    // Width and height are packed as decimal digits: 2 * 10 + 2 = 22.
    EXPECT_EQ(w * 10 + h, 22);
    EXPECT_EQ(number(UE2Bitmap_getDimensions(pixels, &w, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Bitmap_setPadding(b, 4)), 0);
    EXPECT_EQ(number(UE2Bitmap_getPadding(b, &padding)), 0);
    EXPECT_EQ(padding, 4);
    EXPECT_EQ(number(UE2Bitmap_getPadding(b, nullptr)), UE2Error_BadArgument);
    // The scale has no getter here; its effect is checked through the line the element notes,
    // compared after run().
    EXPECT_EQ(number(UE2Bitmap_setScaleDimensions(b, 8, 9)), 0);
    EXPECT_EQ(number(UE2Bitmap_getShareSource(b, &share)), 0);
    EXPECT_EQ(share, 1);
    EXPECT_EQ(number(UE2Bitmap_setOrientation(b, 3)), 0);
    EXPECT_EQ(number(UE2Bitmap_getOrientation(b, &orientation, &picture)), 0);
    // 3 * 1000 + 90: the orientation that was set, and 90 as the element's separate picture
    // orientation.
    EXPECT_EQ(orientation * 1000 + picture, 3090);
    EXPECT_EQ(number(UE2Bitmap_getOrientation(b, &orientation, nullptr)), UE2Error_BadArgument);
    // An invalid handle leaves 1 in the share source.
    UE2Bitmap broken = *b;
    // broken is a plain struct copy that shares b's pointers without holding references, so it
    // must not be destroyed; only b is.
    broken.elementInterface = nullptr;
    share = 7;
    EXPECT_EQ(number(UE2Bitmap_getShareSource(&broken, &share)), UE2Error_InvalidHandle);
    EXPECT_EQ(share, 1);
    // Status: only the error pointer given; no failure gives a null error.
    UE2Error *failure = (UE2Error *)0x1;
    EXPECT_EQ(number(UE2Bitmap_getStatus(b, nullptr, &failure)), 0);
    EXPECT_EQ(failure, nullptr);
    // The failure is planted in the recording element. getStatus then has to return the status
    // word as it is and turn the code 0x33 into an error object.
    RB((IPBitmapClass *)b->elementInterface)->status = 0x10;
    RB((IPBitmapClass *)b->elementInterface)->failedCode = 0x33;
    uint32_t status = 0;
    EXPECT_EQ(number(UE2Bitmap_getStatus(b, &status, &failure)), 0);
    EXPECT_EQ(status, 0x10u);
    EXPECT_EQ(number(failure), 0x33);
    // Either output may be left out: the first call passed no status pointer, this one no error
    // pointer.
    EXPECT_EQ(number(UE2Bitmap_getStatus(b, &status, nullptr)), 0);
    UE2Bitmap_destroy(b);
    UE2Bitmap_destroy(pixels);
  });
  // Exactly one line: none of the other bitmap calls above, refused ones included, may add to the
  // notes.
  EXPECT_EQ(take(), (Lines{"scale 8x9"}));
}

// Once a handle has a cache, path, share source and orientation stay in
// it: the element does not change, and a null path is a pending removal.
TEST_F(UE2ElementsTest, ABitmapHandleStaysInCacheMode) {
  run([&] {
    UE2Bitmap *b = nullptr;
    // The element gets a path before the cache is attached, so a setter that wrongly reached it
    // would replace old.png.
    ASSERT_EQ(number(UE2Bitmap_create(app, "old.png", &b)), 0);
    ASSERT_EQ(number(UE2Bitmap_createCache(app, (UE2BitmapCache **)&b->elementCache)), 0);
    EXPECT_EQ(number(UE2Bitmap_setPath(b, "new.png")), 0);
    EXPECT_EQ(number(UE2Bitmap_setShareSource(b, 0)), 0);
    EXPECT_EQ(number(UE2Bitmap_setOrientation(b, 2)), 0);
    // The getters would answer from the cache, so the element is inspected directly.
    RecBitmap *e = RB((IPBitmapClass *)b->elementInterface);
    EXPECT_STREQ(e->path, "old.png");
    EXPECT_EQ(e->share, 1);
    EXPECT_EQ(e->orientation, 0);
    char *path = nullptr;
    int32_t share = 5, orientation = 5, picture = 5;
    EXPECT_EQ(number(UE2Bitmap_getPath(b, &path)), 0);
    EXPECT_STREQ(path, "new.png");
    UE2Mem_free(path);
    EXPECT_EQ(number(UE2Bitmap_getShareSource(b, &share)), 0);
    EXPECT_EQ(share, 0);
    EXPECT_EQ(number(UE2Bitmap_getOrientation(b, &orientation, &picture)), 0);
    EXPECT_EQ(orientation, 2);
    // With a pending orientation the picture value is 0, not the 90 that an uncached handle gives
    // after its orientation is set.
    EXPECT_EQ(picture, 0);
    // A copy carries path and bits.
    UE2BitmapCache *copy = nullptr;
    ASSERT_EQ(number(UE2Bitmap_createCache(app, &copy)), 0);
    UE2Bitmap_copyCache((UE2BitmapCache *)b->elementCache, copy);
    EXPECT_STREQ(copy->path, "new.png");
    // 0x601 is 0x400 + 0x200 + 0x1, one bit for each of the three setters called above.
    EXPECT_EQ(copy->dirtyFlags, 0x601u);
    UE2Bitmap_destroyCache(copy);
    EXPECT_EQ(number(UE2Bitmap_setPath(b, nullptr)), 0);
    path = (char *)0x1;
    // The element still has old.png, but the getter does not fall back to it: the pending removal
    // counts as having no path.
    EXPECT_EQ(number(UE2Bitmap_getPath(b, &path)), UE2Error_NoMemory);
    EXPECT_EQ(path, nullptr);
    UE2Bitmap_destroy(b);
  });
}

TEST_F(UE2ElementsTest, BorderCalls) {
  run([&] {
    UE2Border *b = nullptr;
    ASSERT_EQ(number(UE2Border_create(app, nullptr, &b)), 0);
    // Only the low byte is kept: 0x180 is 384, and 384 - 256 = 128, which is 0x80.
    EXPECT_EQ(number(UE2Border_setAlpha(b, 0x180)), 0);
    uint8_t alpha = 0;
    EXPECT_EQ(number(UE2Border_getAlpha(b, &alpha)), 0);
    EXPECT_EQ(alpha, 0x80);
    EXPECT_EQ(number(UE2Border_setColour(b, 0x123456)), 0);
    uint32_t colour = 0;
    EXPECT_EQ(number(UE2Border_getColour(b, &colour)), 0);
    EXPECT_EQ(colour, 0x123456u);
    // Invalid handles: the presets stay.
    UE2Border broken = *b;
    // A handle without its application is as invalid as one without its element.
    broken.application = nullptr;
    int32_t thickness = 9;
    alpha = 1;
    EXPECT_EQ(number(UE2Border_getAlpha(&broken, &alpha)), UE2Error_InvalidHandle);
    // A border's alpha preset is 127, not the 255 that backgrounds and text parameters use.
    EXPECT_EQ(alpha, 127);
    EXPECT_EQ(number(UE2Border_getThickness(&broken, &thickness)), UE2Error_InvalidHandle);
    EXPECT_EQ(thickness, 0);
    EXPECT_EQ(number(UE2Border_getThickness(b, nullptr)), UE2Error_BadArgument);
    // Cached: the element keeps its thickness, the handle answers 3; a
    // cached alpha keeps its low byte.
    ASSERT_EQ(number(UE2Border_createCache(app, (UE2BorderCache **)&b->elementCache)), 0);
    EXPECT_EQ(number(UE2Border_setThickness(b, 3)), 0);
    EXPECT_EQ(number(UE2Border_setAlpha(b, 0x1FF)), 0);
    // The thickness is still the element's initial 0; the 3 exists only in the cache.
    EXPECT_EQ(((IBorderClass *)b->elementInterface)->thickness, 0);
    EXPECT_EQ(number(UE2Border_getThickness(b, &thickness)), 0);
    EXPECT_EQ(thickness, 3);
    EXPECT_EQ(number(UE2Border_getColour(b, &colour)), 0); // not pending: the element's
    EXPECT_EQ(colour, 0x123456u);
    UE2BorderCache copy = {};
    UE2BorderCache source = {0x5, 9, 0xABCDEF, 4};
    UE2Border_copyCache(&source, &copy);
    EXPECT_EQ(copy.dirtyFlags, 0x5u);
    EXPECT_EQ(copy.colour, 0xABCDEFu);
    EXPECT_EQ(copy.thickness, 4);
    // 0x1FF narrows to 0xFF in the cache as well, so cached and direct alpha follow the same rule.
    EXPECT_EQ(((UE2BorderCache *)b->elementCache)->alpha, 0xFF);
    UE2Border_destroy(b);
  });
}

TEST_F(UE2ElementsTest, MeshScalarsAndTheirCache) {
  run([&] {
    UE2Mesh *m = nullptr;
    ASSERT_EQ(number(UE2Mesh_create(app, nullptr, &m)), 0);
    int32_t n = 0;
    // Set before a cache exists, so the 5 reaches the element and can later be told from the
    // cached 12.
    EXPECT_EQ(number(UE2Mesh_setNumVertices(m, 5)), 0);
    EXPECT_EQ(number(UE2Mesh_getNumVertices(m, &n)), 0);
    EXPECT_EQ(n, 5);
    char *path = (char *)0x1;
    EXPECT_EQ(number(UE2Mesh_getTexturePath(m, &path)), UE2Error_NoMemory); // none
    EXPECT_EQ(path, nullptr);
    UE2Mesh broken = *m;
    // The client context is also required for a valid handle; clearing it alone is enough for a
    // refusal.
    broken.clientContext = nullptr;
    int32_t source = 0;
    EXPECT_EQ(number(UE2Mesh_getTextureSource(&broken, &source)), UE2Error_InvalidHandle);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(number(UE2Mesh_getTextureSource(m, &source)), 0);
    // A new mesh answers 2, while a bad handle leaves the preset 1, so the two cases cannot be
    // confused.
    EXPECT_EQ(source, 2);
    // With a cache: recorded, answered from it, the element untouched.
    ASSERT_EQ(number(UE2Mesh_createCache(app, (UE2MeshCache **)&m->elementCache)), 0);
    EXPECT_EQ(number(UE2Mesh_setNumVertices(m, 12)), 0);
    EXPECT_EQ(number(UE2Mesh_setTexturePath(m, "skin.png")), 0);
    EXPECT_EQ(number(UE2Mesh_getNumVertices(m, &n)), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(RM((IMeshClass *)m->elementInterface)->vertices, 5);
    EXPECT_EQ(number(UE2Mesh_getTexturePath(m, &path)), 0);
    EXPECT_STREQ(path, "skin.png");
    UE2Mem_free(path);
    // The destination is filled with 0xFF and 7 to separate what copyCache writes from what it
    // leaves: the vertex count becomes 12, while the render style and the flags keep their old
    // values. The flags of a copy therefore do not say which counts were pending in the source.
    UE2MeshCache copy = {0xFF, 0, 0, 7, 7, nullptr, 7};
    UE2Mesh_copyCache((UE2MeshCache *)m->elementCache, &copy);
    EXPECT_EQ(copy.numVertices, 12);
    EXPECT_EQ(copy.dirtyFlags, 0xFFu); // only the counts travel
    EXPECT_EQ(copy.renderStyle, 7);
    UE2Mesh_destroy(m);
  });
}

// Arrays pass their byte counts, computed in 64 bits: a count whose bytes
// do not fit, or a negative one, is refused before the element is asked.
TEST_F(UE2ElementsTest, MeshArraysPassByteCounts) {
  run([&] {
    UE2Mesh *m = nullptr;
    ASSERT_EQ(number(UE2Mesh_create(app, nullptr, &m)), 0);
    char buffer[64] = {};
    // A vertex takes 16 bytes, so 3 of them are passed as 48; the six indices that follow take 4
    // bytes each and are passed as 24.
    EXPECT_EQ(number(UE2Mesh_setVertices(m, 3, buffer)), 0);
    EXPECT_EQ(number(UE2Mesh_setTriangleIndices(m, 6, buffer)), 0);
    EXPECT_EQ(number(UE2Mesh_getTriangleTextureCoordinates(m, 2, buffer)), 0);
    // These counts would slip through 32-bit arithmetic: (1 << 28) * 16 is 2 to the power 32,
    // which wraps to 0, and INT32_MIN * 16 wraps to 0 too. A byte count of 0 would look valid to
    // the element.
    for (int32_t bad : {-1, INT32_MIN, 1 << 28, 0x7FFFFFFF}) {
      EXPECT_EQ(number(UE2Mesh_setVertices(m, bad, buffer)), UE2Error_BadArgument) << bad;
      EXPECT_EQ(number(UE2Mesh_getVertices(m, bad, buffer)), UE2Error_BadArgument) << bad;
    }
    EXPECT_EQ(number(UE2Mesh_setTriangleFaceColours(m, -4, buffer)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Mesh_setTriangleFaceColours(m, 0x20000000, buffer)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Mesh_getVertices(m, 3, nullptr)), UE2Error_BadArgument);
    UE2Mesh_Point p = {1, 2, 3, 4}, minimum = {}, maximum = {};
    // Only x, y and z reach the element, as the noted line "1,2,3" shows; the w of 4 is not passed
    // on.
    EXPECT_EQ(number(UE2Mesh_setVertexByIndex(m, 1, &p)), 0);
    EXPECT_EQ(number(UE2Mesh_getVertexByIndex(m, 5, &p)), 0);
    EXPECT_EQ(p.x * 100 + p.y * 10 + p.z, 567);
    // w was 4 before the call, so the getter clears it and does not leave the caller's old value.
    EXPECT_EQ(p.w, 0);
    EXPECT_EQ(number(UE2Mesh_setVertexByIndex(m, 1, nullptr)), UE2Error_BadArgument);
    // The eight values are numbered by position: the first four, 0 to 3, are the minimum point and
    // the last four, 4 to 7, the maximum. So maximum.x is 4, maximum.w is 7 and minimum.z is 2.
    for (int i = 0; i < 8; i++) RM((IMeshClass *)m->elementInterface)->bounds[i] = i;
    // One of the two points may be null if the caller does not want it; only a call that asks for
    // neither is refused.
    EXPECT_EQ(number(UE2Mesh_getBounds(m, nullptr, &maximum)), 0);
    EXPECT_EQ(maximum.x, 4);
    EXPECT_EQ(maximum.w, 7);
    EXPECT_EQ(number(UE2Mesh_getBounds(m, &minimum, nullptr)), 0);
    EXPECT_EQ(minimum.z, 2);
    EXPECT_EQ(number(UE2Mesh_getBounds(m, nullptr, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Mesh_applyPlanarMappedTextureCoordinates(m)), 0);
    EXPECT_EQ(number(UE2Mesh_setSnapshotTexture(m)), 0);
    // A null mesh is reported here as a bad argument, not as an invalid handle.
    EXPECT_EQ(number(UE2Mesh_setSnapshotTexture(nullptr)), UE2Error_BadArgument);
    UE2Mesh_destroy(m);
  });
  // The refused calls leave no line, which shows that they stopped before the element. Each
  // accepted getBounds fetches all eight values, 8 * 4 = 32 bytes, even when only one point is
  // wanted.
  EXPECT_EQ(take(), (Lines{"mesh slot 9 48", "mesh slot 11 24", "mesh slot 18 8", "mesh vertex 1 1,2,3",
                           "mesh bounds 32", "mesh bounds 32", "mesh planar", "mesh snapshot"}));
}

} // namespace
