// The update queue (image loads, frame changes, widget changes) and image
// objects keeping the document's counts balanced.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/edr/events/edr_progress.h"
#include "libraries/core/version.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/event/event.h"

namespace {

std::vector<intptr_t> widgetCalls;
Edr *widgetDoc;

int widget(Edr_Obj obj, intptr_t a, intptr_t, intptr_t) {
  widgetCalls.push_back(a);
  // A change queued while the queue is being applied waits for the next walk.
  if (a == 1) {
    EXPECT_EQ(Edr_UpdateQ_widgetModified(widgetDoc, widget, obj, 2, 0, 0), 0);
  }
  return 0;
}

struct Load {
  Edr *target;
  Url *url;
  int calls;
} load;

int frameLoad(Kelda_Context *, Edr *target, Edr_Obj, Url *url, Kelda_AgentLoadData *data, int) {
  load.calls++;
  load.target = target;
  Url_destroy(load.url);
  load.url = url;
  Kelda_AgentLoadData_destroy(&data);
  return 0;
}

// With the image system (no decoders) and a polled event system, so that
// images can be made and progress reports be queued.
class UpdateQ : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0);
    });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EdrTest::TearDown();
  }
  // An image object of doc, not in the tree, in state 0.
  static Edr_Obj image(Edr *doc) {
    Edr_Obj obj = nullptr;
    EXPECT_EQ(Edr_Object_createObject(doc, &obj, Edr_ObjectType_Image, sizeof(Edr_ImageData)), 0);
    memset(Edr_getImageUrlData(obj), 0, sizeof(Edr_ImageData));
    Edr_getImageUrlData(obj)->document = doc;
    return obj;
  }
  static Edr_Obj inserted(Edr *doc, Edr_Obj parent, uint32_t flags) {
    Edr_Obj obj = image(doc);
    Edr_getImageUrlData(obj)->imageFlags = flags;
    Edr_Obj out = nullptr;
    EXPECT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_insertObjectInternal(doc, parent, Edr_InsertPosition_LastChild, obj, nullptr, 1, &out), 0);
    Edr_writeUnlockDocument(doc);
    return out;
  }
};

TEST_F(UpdateQ, ImageStatesKeepActivitiesAnimationsAndProgressBalanced) {
  struct Case {
    std::vector<int> states;
    int activities, animations, done, total;
  } cases[] = {
      {{4}, 1, 0, 0, 1},       {{4, 1}, 0, 0, 1, 1},    {{4, 2}, 0, 1, 1, 1},    {{4, 2, 1}, 0, 0, 1, 1},
      {{4, 0}, 0, 0, 0, 0},    {{1, 0}, 0, 0, 0, 0},    {{4, 2, 0}, 0, 0, 1, 1}, {{4, 4, 3, 5}, 1, 0, 0, 1},
      {{1, 4, 1}, 0, 0, 1, 1}, {{2, 1}, 0, 0, 0, 0},
  };
  withDoc([&](Edr *&doc, Edr_Obj) {
    Progress *progress = nullptr;
    ASSERT_EQ(Progress_create(ctx, &progress), 0);
    Edr_setProgress(doc, progress);
    Progress_destroy(progress);
    for (const Case &c : cases) {
      Progress_reset(progress);
      int32_t activities = doc->activityCount;
      Edr_Obj obj = image(doc);
      for (int s : c.states) Edr_ImageUrl_status(obj, s);
      int32_t done = 0, total = 0;
      Progress_get(progress, 1, &done, &total);
      EXPECT_EQ(doc->activityCount - activities, c.activities) << c.states.size();
      EXPECT_EQ(doc->animationCount, c.animations) << c.states.size();
      EXPECT_EQ(done, c.done);
      EXPECT_EQ(total, c.total);
      // Whatever is left counted goes when the object does.
      Edr_destroyObject(doc, obj);
      EXPECT_EQ(doc->activityCount, activities);
      while (doc->animationCount > 0) Edr_DocManager_animationCompleted(doc);
    }
  });
}

TEST_F(UpdateQ, UrlImagesStartIdleOrLoadAndBalanceWhenDecodingEnds) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///nowhere/picture.png");
    int32_t activities = doc->activityCount;
    Edr_Obj idle = nullptr, loading = nullptr;
    EXPECT_EQ(Edr_Primitive_imageUrl(doc, root, 2, &idle, url, 96, 0, 0, 0, 0, 517), 0);
    EXPECT_EQ(Edr_ImageUrl_getStatus(idle), Edr_Image_Idle);
    EXPECT_EQ(doc->activityCount, activities);
    EXPECT_EQ(Edr_Obj_getType(doc, idle), Edr_ObjectType_Image);
    EXPECT_EQ(idle->flags & Edr_Flag_Dom, 0u);
    // No image system here: the load fails and its activity ends with it.
    EXPECT_EQ(Edr_Primitive_imageUrl(doc, root, 2, &loading, url, 96, 0, 0, 0, 0, 0), 0);
    // No decoder knows it: decoding ends at once, and so does the activity.
    EXPECT_EQ(Edr_ImageUrl_getStatus(loading), Edr_Image_Idle);
    EXPECT_EQ(doc->activityCount, activities);
    EXPECT_NE(Edr_getImageUrlData(loading)->image, nullptr);
    // A text object is not an image whose source can be replaced.
    const uint16_t t[] = {'t'};
    Edr_Obj text = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &text, t, 1), 0);
    Edr_Obj target = text;
    EXPECT_EQ(Edr_Obj_setImageUrlAttrs(doc, root, &target, url, 0, 0, 0), 0x606);
    EXPECT_EQ(target, text);
    Url *copy = nullptr;
    uint32_t flags = 0;
    int loaded = 0;
    EXPECT_EQ(Edr_Obj_getImageUrlAttrs(doc, nullptr, idle, &copy, nullptr, nullptr, nullptr, nullptr, &flags, &loaded), 0);
    EXPECT_TRUE(Url_cmpEquivalent(copy, url));
    EXPECT_EQ(flags, 517u);
    EXPECT_EQ(loaded, 1);
    Url_destroy(copy);
    Url_destroy(url);
    // The size callback marks a change only when the size changes.
    int32_t w = 0, h = 0;
    EXPECT_EQ(Edr_Obj_getImageUrlNaturalSize(doc, idle, &w, &h), 0);
    idle->flags &= ~(uint32_t)Edr_Flag_Changed;
    Edr_ImageUrl_resize(idle, w, h, 96);
    EXPECT_EQ(idle->flags & Edr_Flag_Changed, 0u);
    Edr_ImageUrl_resize(idle, 30, 20, 96);
    EXPECT_NE(idle->flags & Edr_Flag_Changed, 0u);
    EXPECT_EQ(Edr_Obj_getImageUrlNaturalSize(doc, idle, &w, &h), 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    Edr_Obj_releaseHandle(doc, idle);
    Edr_Obj_releaseHandle(doc, loading);
    Edr_Obj_releaseHandle(doc, text);
  });
}

TEST_F(UpdateQ, EntriesQueuedDuringAWalkWaitForTheNext) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    widgetDoc = doc;
    widgetCalls.clear();
    EXPECT_EQ(Edr_UpdateQ_widgetModified(doc, widget, root, 1, 0, 0), 0);
    Edr_UpdateQ_apply(doc);
    EXPECT_EQ(widgetCalls, std::vector<intptr_t>{1});
    Edr_UpdateQ_apply(doc);
    EXPECT_EQ(widgetCalls, (std::vector<intptr_t>{1, 2}));
    Edr_UpdateQ_apply(doc);
    EXPECT_EQ(widgetCalls.size(), 2u);
  });
}

// A document whose queue is gone takes no widget entries.
TEST_F(UpdateQ, AWidgetChangeWithoutAQueueIsDropped) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    widgetDoc = doc;
    widgetCalls.clear();
    Edr_UpdateQ_destroy(doc);
    ASSERT_EQ(doc->updateQueue, nullptr);
    EXPECT_EQ(Edr_UpdateQ_widgetModified(doc, widget, root, 1, 0, 0), 0);
    EXPECT_EQ(refs(root), 1u); // the handle alone: no entry holds it
    Edr_UpdateQ_apply(doc);
    EXPECT_TRUE(widgetCalls.empty());
  });
}

TEST_F(UpdateQ, CancelledImagesGoIdleAndDeferredOnesWait) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj queued = inserted(doc, root, 0);
    Edr_Obj deferred = inserted(doc, root, Edr_Image_Deferred);
    Edr_getImageUrlData(queued)->status = 0;
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    Edr_ImageUrl_status(queued, Edr_Image_Loading);
    Edr_ImageUrl_status(deferred, Edr_Image_Loading);
    EXPECT_EQ(Edr_UpdateQ_image(doc, queued, 1), 0); // queued for the manager
    EXPECT_EQ(Edr_UpdateQ_image(doc, deferred, 1), 0);
    Edr_writeUnlockDocument(doc);
    EXPECT_EQ(Edr_ImageUrl_getStatus(queued), Edr_Image_None);
    EXPECT_EQ(Edr_ImageUrl_getStatus(deferred), Edr_Image_None); // waits for layout, not counted
    EXPECT_EQ(refs(queued), 2u); // the entry holds it
    Edr_UpdateQ_cancel(doc, 2);
    Edr_UpdateQ_apply(doc);
    EXPECT_EQ(Edr_ImageUrl_getStatus(queued), Edr_Image_Idle);
    EXPECT_EQ(Edr_getImageUrlData(queued)->image, nullptr);
    EXPECT_EQ(refs(queued), 1u);
    // Frozen: image loads are refused, widget changes dropped.
    Edr_UpdateQ_freeze(doc);
    Edr_writeLockDocumentNonInterruptible(doc);
    EXPECT_EQ(Edr_UpdateQ_image(doc, queued, 1), Edr_Error_QueueFrozen);
    Edr_writeUnlockDocument(doc);
    EXPECT_EQ(refs(queued), 1u);
    EXPECT_EQ(Edr_UpdateQ_widgetModified(doc, widget, root, 9, 0, 0), 0);
    Edr_Obj_releaseHandle(doc, queued);
    Edr_Obj_releaseHandle(doc, deferred);
  });
}

TEST_F(UpdateQ, FrameChangesSwitchTheViewOrRefuseTheirOwnDocumentsUrl) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *own = Url_createFromUtf8("file:///docs/page.html");
    ASSERT_EQ(Edr_setSourceUrl(doc, own), 0);
    Edr *shown = nullptr, *next = nullptr;
    Edr_Obj shownRoot = nullptr, nextRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &shown, &shownRoot), 0);
    ASSERT_EQ(Edr_create(ctx, &next, &nextRoot), 0);
    Edr_Obj frame = group(doc, root, 3);
    const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    Edr_Obj view = nullptr;
    ASSERT_EQ(Edr_Primitive_view(doc, frame, 2, &view, shown, identity, 0, 0), 0);
    EXPECT_EQ(shown->parent, doc);
    EXPECT_EQ(shown->nestedDepth, 1);

    // Its own document's URL: refused, URL and load data consumed.
    EXPECT_EQ(Edr_UpdateQ_frameChange(doc, frame, next, nullptr, Url_copy(own), Kelda_AgentLoadData_create(), frameLoad),
              Edr_Error_FrameRecursion);

    load = Load{};
    Url *other = Url_createFromUtf8("file:///docs/other.html");
    EXPECT_EQ(Edr_UpdateQ_frameChange(doc, frame, next, nextRoot, other, nullptr, frameLoad), 0);
    Edr_UpdateQ_apply(doc); // the manager's turn
    EXPECT_EQ(load.calls, 1);
    EXPECT_EQ(load.target, next);
    EXPECT_EQ(Edr_getViewData(view)->document, next);
    EXPECT_EQ(next->parent, doc);
    Url_destroy(load.url);

    // A cancelled change counts an activity on the target, which its error
    // event would end, and loads nothing.
    int32_t activities = next->activityCount;
    load = Load{};
    EXPECT_EQ(Edr_UpdateQ_frameChange(doc, frame, next, nullptr, Url_createFromUtf8("file:///x"), nullptr, frameLoad), 0);
    Edr_UpdateQ_cancel(doc, 1);
    Edr_UpdateQ_apply(doc);
    EXPECT_EQ(load.calls, 0);
    EXPECT_EQ(next->activityCount, activities + 1);

    Edr_Obj_releaseHandle(doc, view);
    Edr_Obj_releaseHandle(doc, frame);
    Edr_Obj_releaseHandle(shown, shownRoot);
    Edr_Obj_releaseHandle(next, nextRoot);
    Edr_destroy(shown);
    Edr_destroy(next);
    Url_destroy(own);
  });
}

} // namespace
