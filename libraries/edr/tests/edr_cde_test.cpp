// The document engine's state: settings that follow the property store while
// the state lives, a shut-down that waits for documents still being
// released on workers, and anchor boxes.
#include <gtest/gtest.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

TEST_F(EdrTest, SettingsFollowThePropertyStoreUntilShutDown) {
  run([&] {
    Cde_finalise(ctx);
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    static const uint16_t name[] = {'c', 'd', 'e', 0};
    Pal_Properties *store = Pal_Properties_initialise(ctx, name);
    ASSERT_NE(store, nullptr);
    ctx->properties = store;
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 5, 0);
    ASSERT_EQ(Cde_initialise(ctx, nullptr, 0), 0);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 5);
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 12, 0);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 12);
    Cde_finalise(ctx);
    EXPECT_EQ(Cde_getThumbResolution(ctx), 8); // no state: the default
    Pal_Properties_setInt(ctx, store, "Quarel_thumbRes", 3, 0); // nothing bound any more
    ctx->properties = nullptr;
    Pal_Properties_finalise(ctx, store);
    Pal_Properties_finaliseCbHandlers(ctx);
  });
}

TEST_F(EdrTest, ShutDownWaitsForADocumentReleasedOnAWorker) {
  startWorkers();
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Edr_Obj_releaseHandle(doc, root);
    Edr_WeakRef weak = nullptr;
    Edr_WeakRef_create(&weak, doc);
    Edr_createReference(doc);
    Edr_destroyOnWorker(doc); // not the last: released at once
    EXPECT_EQ(doc->refCount, 1u);
    Edr_destroyOnWorker(doc); // the last: a job releases it
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.pendingDestroy, 1);
    EXPECT_EQ(weak->refCount, 1u); // the job has not run yet
    Cde_finalise(ctx);
    EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
    EXPECT_EQ(weak->refCount, 0u); // destroyed before shut-down went on
    Edr_WeakRef_destroy(weak);
  });
}

} // namespace

namespace {

int agentBox(void *, const uint16_t *, int32_t box[4]) {
  box[0] = 10;
  box[1] = -20;
  box[2] = 30;
  box[3] = -4;
  return 0;
}
int agentFails(void *, const uint16_t *, int32_t *) { return 77; }

// Paged documents name pages "page-N" and let their agent give the box;
// every other name, and every other document, goes to the document's own
// anchors (none here: a zero box and no page).
TEST_F(EdrTest, AnchorBoxesOfPagesAndOfNames) {
  DocumentAgent agent = {};
  agent.getBoundingBoxFromAnchor = agentBox;
  struct Case {
    int32_t type;
    const char16_t *name;
    int32_t page;
    bool agentBox;
  } cases[] = {
      {304, u"page-3", 2, true},    {301, u"page-1", 0, true},   {309, u"page-12", 11, true},
      {304, u"page-0", -1, false},  {304, u"page-", -1, false},  {304, u"page-3x", -1, false},
      {304, u"page-99999999999", -1, false}, {304, u"intro", -1, false},
      {302, u"page-3", -1, false}, // a spreadsheet: always the document's anchors
  };
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_setMatchedAgent(doc, &agent);
    for (const Case &c : cases) {
      SCOPED_TRACE((int)c.type);
      ASSERT_EQ(Edr_setDocType(doc, c.type), 0);
      int32_t box[4] = {1, 1, 1, 1}, page = 5;
      EXPECT_EQ(Cde_getAnchorBboxAndPage(doc, (const uint16_t *)c.name, box, &page), 0);
      EXPECT_EQ(page, c.page);
      int32_t want[4] = {0, 0, 0, 0};
      if (c.agentBox) {
        int32_t given[4];
        agentBox(nullptr, nullptr, given);
        for (int i = 0; i < 4; i++) want[i] = given[i];
      }
      for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], want[i]) << i;
    }
    agent.getBoundingBoxFromAnchor = agentFails;
    ASSERT_EQ(Edr_setDocType(doc, 304), 0);
    int32_t box[4], page;
    EXPECT_EQ(Cde_getAnchorBboxAndPage(doc, (const uint16_t *)u"page-2", box, &page), 77);
    EXPECT_EQ(Cde_getAnchorBboxAndPage(nullptr, (const uint16_t *)u"x", box, &page), Error_MissingArgument);
    EXPECT_EQ(page, -1);
    EXPECT_EQ(Cde_getAnchorBboxAndPage(doc, nullptr, box, &page), Error_MissingArgument);
    Edr_setMatchedAgent(doc, nullptr);
  });
}

} // namespace
