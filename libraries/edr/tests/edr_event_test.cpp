// Document events: coalescing, the references queued events hold, copies
// and destruction of every payload type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/event/event.h"

namespace {

struct Seen {
  int type;
  int kind;
  Edr *doc;       // the payload's document word
  bool docAlive;  // the weak reference still led to the document
};
std::vector<Seen> seen;

void recorder(Kelda_Context *, Event *e, void *, int *) {
  Seen s = {e->type, -1, nullptr, false};
  if (e->type == Event_Type_Information) {
    auto *p = (Edr_InfoEvent *)e->payload;
    // A document destroyed before its load completed reports that once
    // (the manager's business, tested there).
    if (p->kind == 16) return;
    s.kind = p->kind;
    s.doc = p->doc;
    Edr *strong = nullptr;
    Edr_WeakRef_getEdr(p->weak, &strong);
    s.docAlive = strong != nullptr;
    Edr_destroy(strong);
  } else if (e->type == Event_Type_Request) {
    auto *p = (Edr_RequestEvent *)e->payload;
    s.kind = p->kind;
    Edr *strong = nullptr;
    Edr_WeakRef_getEdr(p->weak, &strong);
    s.docAlive = strong != nullptr;
    Edr_destroy(strong);
  }
  seen.push_back(s);
}

// The main event system is polled, so events stay queued until drained.
class Events : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      for (int type : {Event_Type_Information, Event_Type_Request, Event_Type_Error})
        ASSERT_EQ(Event_registerHandler(ctx, ctx->events, type, recorder, nullptr), 0);
    });
    seen.clear();
  }
  void TearDown() override {
    run([this] {
      for (int type : {Event_Type_Information, Event_Type_Request, Event_Type_Error})
        Event_deregisterHandler(ctx->events, type, recorder, nullptr);
    });
    EdrTest::TearDown();
  }
  void drain() { Event_waitQueueEmpty(ctx->events); }
};

TEST_F(Events, InformationEventsCoalesceByKindAndDocument) {
  struct Case {
    int kind;
    bool sameDoc;
    int autoDisplay;
    size_t delivered;
  } cases[] = {
      {2, true, 1, 1},  {2, false, 1, 2}, {48, true, 0, 1},
      {1, true, 1, 1},  {1, true, 0, 2}, // a document that does not show itself while loading
      {9, true, 1, 2},
  };
  for (const Case &c : cases) {
    seen.clear();
    run([&] {
      Edr *a = nullptr, *b = nullptr;
      Edr_Obj ra = nullptr, rb = nullptr;
      ASSERT_EQ(Edr_create(ctx, &a, &ra), 0);
      ASSERT_EQ(Edr_create(ctx, &b, &rb), 0);
      a->autoDisplay = b->autoDisplay = c.autoDisplay;
      EXPECT_EQ(Edr_Event_dispatchInfoActual(ctx, c.kind, a, 0), 0);
      EXPECT_EQ(Edr_Event_dispatchInfoActual(ctx, c.kind, c.sameDoc ? a : b, 0), 0);
      drain();
      for (auto &s : seen) {
        if (s.kind == c.kind) {
          EXPECT_TRUE(s.docAlive);
        }
      }
      Edr_Obj_releaseHandle(a, ra);
      Edr_Obj_releaseHandle(b, rb);
      Edr_destroy(a);
      Edr_destroy(b);
    });
    // The destructions' own events follow; only this case's kind is counted.
    size_t delivered = 0;
    for (auto &s : seen) delivered += s.kind == c.kind;
    EXPECT_EQ(delivered, c.delivered) << "kind " << c.kind << " same " << c.sameDoc;
  }
}

TEST_F(Events, QueuedEventsDoNotKeepDocumentsAlive) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    EXPECT_EQ(Edr_Event_dispatchInfoActual(ctx, 39, doc, 0), 0);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc); // the queued event's weak reference keeps the husk
    drain();
  });
  // The title event finds the document gone; the destruction event follows.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, 39);
  EXPECT_FALSE(seen[0].docAlive);
  EXPECT_EQ(seen[1].kind, Edr_Info_DocumentDestroyed);
  EXPECT_FALSE(seen[1].docAlive);
}

TEST_F(Events, InputRequestsCoalesceAndOwnTheirTexts) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    for (int i = 0; i < 2; i++) {
      Edr_RequestEvent r = {};
      r.kind = Edr_Request_Input;
      r.text = Event_Mem_ustrdupchar(nullptr, "name");
      r.textCount = 1;
      r.text2 = Event_Mem_ustrdupchar(nullptr, "value");
      EXPECT_EQ(Edr_Event_dispatchRequest(ctx, &r, doc), 0);
    }
    // A kind that holds no reference carries no document either.
    Edr_RequestEvent other = {};
    other.kind = 7;
    EXPECT_EQ(Edr_Event_dispatchRequest(ctx, &other, doc), 0);
    Edr_RequestEvent focus = {};
    focus.kind = Edr_Request_Focus;
    EXPECT_EQ(Edr_Event_dispatchRequest(ctx, &focus, doc), 0);
    drain();
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, Edr_Request_Input);
  EXPECT_EQ(seen[1].kind, 7);
  EXPECT_FALSE(seen[1].docAlive);
  EXPECT_EQ(seen[2].kind, Edr_Request_Focus);
  EXPECT_TRUE(seen[2].docAlive);
}

// Copying then destroying each payload type keeps references balanced: the
// object's handle count and the document's weak count return to where they
// were, and the sanitizers see no double free.
TEST_F(Events, CopiesHoldAndReleaseTheirOwnReferences) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    uint32_t weakBefore = doc->weakRefCount;
    uint32_t refsBefore = refs(root);

    Edr_RequestEvent r = {};
    r.kind = Edr_Request_Object;
    r.obj = root;
    Edr_InfoEvent info = {1, doc, nullptr, 7};
    Edr_WeakRef_create(&info.weak, doc);
    Edr_RequestEvent *rp = (Edr_RequestEvent *)Event_Mem_calloc(nullptr, 1, sizeof r);
    *rp = r;
    Edr_WeakRef_create(&rp->weak, doc);
    ASSERT_EQ(Edr_Obj_claimHandle(doc, root, &rp->obj), 0);
    Edr_InfoEvent *ip = (Edr_InfoEvent *)Event_Mem_malloc(nullptr, sizeof info);
    *ip = info;

    // A key-up DOM event owning a block in its fifth word.
    Edr_DomEvent *dp = (Edr_DomEvent *)Event_Mem_calloc(nullptr, 1, sizeof(Edr_DomEvent));
    dp->word[1] = Edr_DomEvent_KeyUp;
    dp->word[3] = 0x10001;
    char *block = (char *)Event_Mem_malloc(nullptr, 40);
    for (int i = 0; i < 40; i++) block[i] = (char)i;
    dp->word[4] = (intptr_t)block;

    Event src[3] = {{Event_Type_Request, Edr_Event_destroy, Edr_Event_copy, nullptr, nullptr, rp},
                    {Event_Type_Information, Edr_Event_destroy, Edr_Event_copy, nullptr, nullptr, ip},
                    {Event_Type_Document, Edr_Event_destroy, Edr_Event_copy, nullptr, nullptr, dp}};
    Event dst[3];
    for (int i = 0; i < 3; i++) {
      dst[i] = src[i];
      ASSERT_EQ(Edr_Event_copy(&src[i], &dst[i]), 0) << i;
      ASSERT_NE(dst[i].payload, nullptr);
    }
    EXPECT_EQ(refs(root), refsBefore + 2);
    EXPECT_EQ(doc->weakRefCount, weakBefore + 4);
    auto *dcopy = (Edr_DomEvent *)dst[2].payload;
    EXPECT_NE(dcopy->word[4], (intptr_t)block);
    EXPECT_EQ(((char *)dcopy->word[4])[39], 39);
    for (int i = 0; i < 3; i++) {
      Edr_Event_destroy(&src[i], nullptr);
      Edr_Event_destroy(&dst[i], nullptr);
    }
    EXPECT_EQ(refs(root), refsBefore);
    EXPECT_EQ(doc->weakRefCount, weakBefore);
  });
}

TEST_F(Events, ObjectRequestOfAGoneDocumentGoesWithoutObject) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_RequestEvent *rp = (Edr_RequestEvent *)Event_Mem_calloc(nullptr, 1, sizeof(Edr_RequestEvent));
    rp->kind = Edr_Request_Object;
    Edr_WeakRef_create(&rp->weak, doc);
    ASSERT_EQ(Edr_Obj_claimHandle(doc, root, &rp->obj), 0);
    Event src = {Event_Type_Request, Edr_Event_destroy, Edr_Event_copy, nullptr, nullptr, rp};
    Edr_WeakRef keep = nullptr;
    Edr_WeakRef_create(&keep, doc);
    // The event keeps its claim: release it through the event first.
    Edr_Event_destroy(&src, nullptr);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    doc = nullptr;
    Edr_RequestEvent gone = {};
    gone.kind = Edr_Request_Object;
    gone.weak = keep;
    gone.obj = root; // no longer valid; must not be touched
    Edr_RequestEvent *gp = (Edr_RequestEvent *)Event_Mem_malloc(nullptr, sizeof gone);
    *gp = gone;
    Event e = {Event_Type_Request, Edr_Event_destroy, Edr_Event_copy, nullptr, nullptr, gp};
    Event copy = e;
    ASSERT_EQ(Edr_Event_copy(&e, &copy), 0);
    auto *cp = (Edr_RequestEvent *)copy.payload;
    EXPECT_EQ(cp->weak, nullptr);
    EXPECT_EQ(cp->obj, nullptr);
    Edr_Event_destroy(&copy, nullptr);
    gp->obj = nullptr;
    Edr_Event_destroy(&e, nullptr); // drops the last weak reference
  });
}

TEST_F(Events, EditedEventsComeOncePerChange) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    for (int flag : {1, 1, 2, 0, 0, 1}) ASSERT_EQ(Edr_setEditedFlag(doc, flag), 0);
    drain();
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    drain();
  });
  std::vector<int> kinds;
  for (auto &s : seen)
    if (s.kind == Edr_Info_Edited || s.kind == Edr_Info_NotEdited) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<int>{41, 42, 41}));
}

int savedWith = 0;
int saver(Kelda_Context *, Edr *, const Url *) { return ++savedWith == 1 ? 0 : 5; }

TEST_F(Events, TranslationClaimAndSaving) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    EXPECT_EQ(Edr_lockDaWorker(doc), 1);
    EXPECT_EQ(Edr_lockDaWorker(doc), 0);
    Edr_unlockDaWorker(doc);
    EXPECT_EQ(Edr_lockDaWorker(doc), 1);
    Edr_clearDaActive(doc);
    EXPECT_EQ(Edr_isSavable(doc), 0);
    EXPECT_EQ(Edr_saveAs(ctx, doc, nullptr), 0x611);
    ASSERT_EQ(Edr_setSaveAsCallback(doc, saver), 0);
    EXPECT_EQ(Edr_isSavable(doc), 1);
    EXPECT_EQ(Edr_saveAs(ctx, doc, nullptr), 0);
    EXPECT_EQ(Edr_saveAs(ctx, doc, nullptr), 5);
    EXPECT_EQ(Edr_isReadOnlyRecommended(nullptr), 0);
  });
}

} // namespace
