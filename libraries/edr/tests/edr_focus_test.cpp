// Focus lookup and tab order, object activation and update requests, script
// event handlers, recalculation and the display-list decision.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/events/edr_handler.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

struct Seen {
  int type;
  intptr_t kind; // request kind, or DOM event type
  Edr_Obj obj;   // request object, or DOM target
  intptr_t word3;
};
std::vector<Seen> seen;

void recorder(Kelda_Context *, Event *e, void *, int *) {
  if (e->type == Event_Type_Request) {
    auto *p = (Edr_RequestEvent *)e->payload;
    seen.push_back({e->type, p->kind, p->obj, 0});
    // The focus handler owns the claim the request carries.
    Edr *doc = nullptr;
    Edr_WeakRef_getEdr(p->weak, &doc);
    if (doc != nullptr && p->obj != nullptr) Edr_Obj_releaseHandle(doc, p->obj);
    Edr_destroy(doc);
  } else {
    auto *p = (Edr_DomEvent *)e->payload;
    seen.push_back({e->type, p->word[1], (Edr_Obj)p->word[16], p->word[3]});
  }
}

std::u16string u16(const char *s) { return std::u16string(s, s + strlen(s)); }

const uint16_t *U(const std::u16string &s) { return (const uint16_t *)s.c_str(); }

std::u16string take(uint16_t *s) {
  std::u16string r = s == nullptr ? u"<null>" : std::u16string((const char16_t *)s);
  Pal_Mem_free(s);
  return r;
}

enum { OnClick = 20, OnMouseOver = 16 };

class Focus : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] {
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
      for (int type : {Event_Type_Request, Event_Type_Document})
        ASSERT_EQ(Event_registerHandler(ctx, ctx->events, type, recorder, nullptr), 0);
    });
    seen.clear();
  }
  void TearDown() override {
    run([this] {
      for (int type : {Event_Type_Request, Event_Type_Document})
        Event_deregisterHandler(ctx->events, type, recorder, nullptr);
    });
    EdrTest::TearDown();
  }
  void drain() { drainDocumentEvents(ctx, recorder); }
  static void handler(Edr *doc, Edr_Obj g, int type, const char *text, intptr_t dynamicKey = 0,
                      intptr_t listener = 0, int expect = 0) {
    std::u16string t = u16(text);
    EXPECT_EQ(Edr_Obj_setEventHandler(doc, g, type, 0, 1, U(t), (int)t.size(), dynamicKey, listener), expect);
  }
  static Edr_Obj image(Edr *doc, Edr_Obj parent) {
    Edr_Obj obj = nullptr, out = nullptr;
    EXPECT_EQ(Edr_Object_createObject(doc, &obj, Edr_ObjectType_Image, sizeof(Edr_ImageData)), 0);
    memset(Edr_getImageUrlData(obj), 0, sizeof(Edr_ImageData));
    EXPECT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_insertObjectInternal(doc, parent, Edr_InsertPosition_LastChild, obj, nullptr, 1, &out), 0);
    Edr_writeUnlockDocument(doc);
    return out;
  }
  static Edr_Obj text(Edr *doc, Edr_Obj parent) {
    Edr_Obj out = nullptr;
    EXPECT_EQ(Edr_Primitive_text(doc, parent, 2, &out, (const uint16_t *)u"x", 1), 0);
    return out;
  }
};

TEST_F(Focus, HandlerChainsReplaceMarkupRefuseDuplicatesAndList) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 5);
    handler(doc, g, OnClick, "first()");
    handler(doc, g, OnClick, "second()"); // markup handler replaced
    handler(doc, g, OnMouseOver, "say(\"hi\")", 7, 3);
    handler(doc, g, OnMouseOver, "again()", 7, 3, Error_Edr_HandlerExists);
    handler(doc, g, 30, "x", 0, 0, Error_Edr_BadHandler);
    EXPECT_EQ(Edr_Obj_setEventHandler(doc, g, OnClick, 0, 2, nullptr, 0, 0, 0), Error_Edr_BadHandler);
    EXPECT_EQ(Edr_Obj_setEventHandler(nullptr, g, OnClick, 0, 1, nullptr, 0, 0, 0), Error_Edr_NoDocument);
    // A text object takes no handlers and reports nothing wrong.
    Edr_Obj t = text(doc, g);
    EXPECT_EQ(Edr_Obj_setEventHandler(doc, t, OnClick, 0, 1, nullptr, 0, 0, 0), 0);

    EXPECT_EQ(take(Edr_Obj_EventHandlers_toString(doc, g)), u" onclick=\"second()\" onmouseover='say(\"hi\")'");
    int phase = -1, found = 0;
    uint16_t *got = nullptr;
    intptr_t key = 0;
    EXPECT_EQ(Edr_Obj_getEventHandler(doc, g, OnMouseOver, &phase, &found, &got, &key, 3), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(key, 7);
    EXPECT_EQ(take(got), u"say(\"hi\")");
    EXPECT_EQ(Edr_Obj_getEventHandler(doc, g, OnMouseOver, &phase, &found, &got, &key, 4), 0);
    EXPECT_EQ(Edr_Obj_isDynamicEventHandler(doc, g, 7), 1);

    Edr_Obj_clearDynamicEventHandlers(doc, g);
    EXPECT_EQ(Edr_Obj_isDynamicEventHandler(doc, g, 7), 0);
    EXPECT_EQ(take(Edr_Obj_EventHandlers_toString(doc, g)), u" onclick=\"second()\"");
    EXPECT_NE(doc->freeHandlers, nullptr); // freed with the document
    EXPECT_EQ(take(Edr_Obj_EventHandlers_toString(doc, root)), u"");
    Edr_Obj_releaseHandle(doc, t);
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(Focus, EventTypeNamesMatchWithoutCase) {
  EXPECT_EQ(CDE_getEventType((const uint16_t *)u"OnClick", 7), 20);
  EXPECT_EQ(CDE_getEventType((const uint16_t *)u"onclickx", 7), 20);
  EXPECT_EQ(CDE_getEventType((const uint16_t *)u"onclic", 6), 30);
  EXPECT_STREQ(CDE_getEventName(29), "onhardfocusls");
  EXPECT_EQ(CDE_getEventName(30), nullptr);
  int p[2];
  CDE_getEventTypeProperties(1, p);
  EXPECT_EQ(p[0] * 10 + p[1], 0);
  CDE_getEventTypeProperties(6, p);
  EXPECT_EQ(p[0] * 10 + p[1], 11);
}

TEST_F(Focus, FocusableGroupFollowsTheNavigationMode) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setDocType(doc, 302), 0);
    Edr_Obj link = group(doc, root, 5);
    Edr_Obj inner = group(doc, link, 6);
    Edr_Obj words = text(doc, inner);
    Edr_Obj pictureGroup = group(doc, root, 7);
    Edr_Obj pic = image(doc, pictureGroup);
    Edr_Obj caption = text(doc, pictureGroup);
    handler(doc, link, OnClick, "go()");

    Cde_setNavigationMode(ctx, 0);
    EXPECT_EQ(Edr_findFocusableGroup(doc, words), link);
    EXPECT_EQ(Edr_findFocusableGroup(doc, caption), nullptr);
    EXPECT_EQ(Edr_isFocusableObject(doc, link), 1);
    EXPECT_EQ(Edr_isFocusableObject(doc, inner), 0);
    EXPECT_EQ(Edr_isFocusableObject(doc, words), 1);
    Edr_Obj claimed = nullptr;
    uint32_t before = refs(link);
    EXPECT_EQ(Edr_Obj_findFocusableGroup(doc, words, &claimed), 0);
    EXPECT_EQ(claimed, link);
    EXPECT_EQ(refs(link), before + 1);
    Edr_Obj_releaseHandle(doc, claimed);

    Cde_setNavigationMode(ctx, 1); // images
    EXPECT_EQ(Edr_findFocusableGroup(doc, caption), pictureGroup);
    EXPECT_EQ(Edr_findFocusableGroup(doc, words), nullptr);
    EXPECT_EQ(Edr_isFocusableObject(doc, pictureGroup), 1);
    Cde_setNavigationMode(ctx, 2);
    EXPECT_EQ(Edr_findFocusableGroup(doc, words), nullptr);
    Cde_setNavigationMode(ctx, 0);
    for (Edr_Obj o : {link, inner, words, pictureGroup, pic, caption}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Focus, WeakFocusabilityYieldsToFocusableDescendants) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setDocType(doc, 302), 0);
    Edr_Obj hover = group(doc, root, 5);
    handler(doc, hover, OnMouseOver, "h()");
    EXPECT_EQ(Edr_Focus_mayReceiveFocus(doc, hover), 1);
    Edr_Obj button = group(doc, hover, 16); // type 16 always takes the focus
    EXPECT_EQ(Edr_Focus_mayReceiveFocus(doc, hover), 0);
    EXPECT_EQ(Edr_Focus_mayReceiveFocus(doc, button), 1);
    EXPECT_EQ(Edr_Focus_mayReceiveFocus(doc, root), 0);
    Edr_Obj never = group(doc, root, 24);
    handler(doc, never, OnClick, "c()");
    EXPECT_EQ(Edr_Focus_mayReceiveFocus(doc, never), 0);
    for (Edr_Obj o : {hover, button, never}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Focus, TabOrderWrapsWithinATabIndexAndStopsAtTheHighest) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setDocType(doc, 302), 0);
    Edr_Obj a = group(doc, root, 5), b = group(doc, root, 5), c = group(doc, root, 5);
    for (Edr_Obj g : {a, b, c}) handler(doc, g, OnClick, "x()");
    Edr_Obj plain = group(doc, root, 5);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_Focus_setTabIndex(doc, b, 1), 0);
    EXPECT_EQ(Edr_Focus_setTabIndex(doc, c, 40000), 0);
    Edr_writeUnlockDocument(doc);
    EXPECT_EQ(Edr_Focus_getTabIndex(c), 0);

    EXPECT_EQ(Edr_Focus_tabForward(doc, c), 0); // wraps to a, same index
    EXPECT_EQ(Edr_Focus_tabForward(doc, a), 0); // c, same index
    EXPECT_EQ(Edr_Focus_tabForward(doc, b), Error_Edr_OutOfRange);
    EXPECT_EQ(Edr_Focus_tabBack(doc, a), 0);     // c, wrapping backwards
    EXPECT_EQ(Edr_Focus_tabBack(doc, b), 0);     // a: the first lower index met going back
    EXPECT_EQ(Edr_Focus_tabForward(doc, plain), Error_Edr_OutOfRange);
    EXPECT_EQ(Edr_Focus_blur(doc), 0);
    drain();
    ASSERT_EQ(seen.size(), 5u);
    Edr_Obj expected[] = {a, c, c, a, nullptr};
    for (size_t i = 0; i < 5; i++) {
      EXPECT_EQ(seen[i].kind, i < 4 ? Edr_Request_Focus : Edr_Request_Blur) << i;
      EXPECT_EQ(seen[i].obj, expected[i]) << i;
    }
    EXPECT_EQ(refs(c), 1u); // each request's claim was given back by its handler
    for (Edr_Obj o : {a, b, c, plain}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Focus, UpdateRequestsWithoutTargetAreSentOnce) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 5);
    const intptr_t noTarget[3] = {0, 1, 0};
    const intptr_t target[3] = {4, 1, 0};
    EXPECT_EQ(Edr_Obj_update(doc, g, noTarget), 0);
    EXPECT_EQ(Edr_Obj_update(doc, g, noTarget), 0); // still pending: nothing sent
    EXPECT_EQ(Edr_Obj_updateLayout(doc, g, target), 0);
    EXPECT_EQ(Edr_Obj_update(doc, g, target), 0);
    drain();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, 26);
    EXPECT_EQ(seen[0].word3, 0);
    EXPECT_EQ(seen[2].word3, 4);
    EXPECT_EQ(seen[2].obj, g);
    // Each event held a reference on its target, which its handling gave back.
    EXPECT_EQ(refs(g), 1u);
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(Focus, ActivatingAFinalisedObjectSendsNothing) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 5);
    intptr_t event[Edr_ObjEvent_Words] = {2, OnClick};
    g->flags |= Edr_Flag_Finalised;
    EXPECT_EQ(Edr_Obj_activate(doc, g, event), Error_Edr_DeadHandle);
    g->flags &= ~(uint32_t)Edr_Flag_Finalised;
    event[2] = 1; // the caller already holds the reference
    EXPECT_EQ(Edr_Obj_activate(doc, g, event), 0);
    EXPECT_EQ(refs(g), 1u);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, OnClick);
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(Focus, DocumentActivationGoesToTheContentObject) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    intptr_t event[Edr_ObjEvent_Words] = {2, OnClick};
    EXPECT_EQ(Edr_activate(doc, event), Error_Edr_DeadHandle) << "no content yet";
    // root > section > html > {head, body}: the body is the content object.
    Edr_Obj section = group(doc, root, 5), html = group(doc, section, 5);
    Edr_Obj head = group(doc, html, 5), body = group(doc, html, 5);
    Edr_Obj content = Edr_getContentObject(doc);
    ASSERT_EQ(content, body);
    uint32_t before = refs(content);
    EXPECT_EQ(Edr_activate(doc, event), 0);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, OnClick);
    EXPECT_EQ(seen[0].obj, content);
    EXPECT_EQ(refs(content), before) << "the handle and the event's reference were given back";
    Edr_Obj_releaseHandle(doc, content);
    EXPECT_EQ(Edr_activate(doc, nullptr), Error_MissingArgument);
    for (Edr_Obj g : {section, html, head, body}) Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(Focus, RecalculationWalksOnlyWhenAskedAndStopsAtAFailure) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj table = nullptr;
    // A table without its record fails its rebuild.
    ASSERT_EQ(Edr_Primitive_compactTable(doc, root, 2, &table, nullptr), 0);
    EXPECT_EQ(Edr_recalculate(doc), 0);
    Edr_recalculateNeeded(doc);
    EXPECT_EQ(Edr_recalculate(doc), Error_MissingArgument);
    EXPECT_EQ(doc->recalculate, 1);
    Edr_Obj_releaseHandle(doc, table);
  });
}

TEST_F(Focus, DisplayListIsNeededForShownDocumentsOnly) {
  struct Case {
    int isRoot, thumb, nested, temporary, expect;
  } cases[] = {
      {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}, {0, 0, 1, 1, 0},
  };
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      doc->isRoot = c.isRoot;
      doc->forThumbnail = c.thumb;
      doc->parentView = c.nested ? root : nullptr;
      doc->temporary = c.temporary;
      EXPECT_EQ(Edr_requiresDisplayList(doc), c.expect) << c.isRoot << c.thumb << c.nested << c.temporary;
      doc->isRoot = 0;
      doc->parentView = nullptr;
      EXPECT_EQ(Edr_isCompliantLayout(doc), 1);
      EXPECT_EQ(Edr_Internal_getOnDemandLoading(doc), 0);
    });
  }
}

// A press and a release on the same group make a click and an activation;
// a second click within 500 ms of the first also a double click, one 501 ms
// later starts counting again; a release elsewhere makes nothing.
TEST_F(Focus, PressesAndReleasesMakeClicksAndDoubleClicks) {
  deterministicClock(true);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 5), b = group(doc, root, 5);
    struct Step {
      int type;
      Edr_Obj target;
      uint32_t time;
      std::vector<intptr_t> sent;
    } steps[] = {
        {15, a, 1000, {}}, {18, a, 1100, {20, 24}},     // a click
        {15, a, 1200, {}}, {18, a, 1600, {20, 24, 21}}, // 500 ms later: double
        {15, a, 2000, {}}, {18, a, 2101, {20, 24}},     // 501 ms: counting again
        {15, a, 2200, {}}, {18, b, 2300, {}},           // released elsewhere
        {18, a, 2400, {}},                              // the press was forgotten
    };
    for (const Step &st : steps) {
      seen.clear();
      core->clockBase = st.time;
      Edr_DomEvent e = {};
      e.word[0] = 2;
      e.word[1] = st.type;
      e.word[16] = (intptr_t)st.target;
      CDE_handleDocumentEvent(ctx, &e, doc);
      drain();
      std::vector<intptr_t> sent;
      for (const Seen &x : seen) {
        sent.push_back(x.kind);
        EXPECT_EQ(x.obj, st.target);
        Edr_Obj_releaseHandle(doc, x.obj); // the claim the derived event carries
      }
      EXPECT_EQ(sent, st.sent) << "at " << st.time;
    }
    Edr_Obj_releaseHandle(doc, a);
    Edr_Obj_releaseHandle(doc, b);
  });
}

} // namespace
