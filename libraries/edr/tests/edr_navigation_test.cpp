// Views and nested documents, DOM references and link targets, link
// transitions from clicks, and the insecure-content question.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/dispatcher/dispatcher.h"
#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Builds small documents with views, frames and links, then checks how target names resolve and
// which navigations come out. Two handlers, registered for the length of a test, turn events into
// plain data: one appends each transition to a global list, the other answers insecure-content
// questions from a global setting and counts them. SetUp resets those globals. A transition is
// queued rather than delivered at once, so a test calls drain() before it looks at the list.
// Documents made with make() are remembered and torn down together by release(), which the test
// calls inside run() once it has finished with them.
struct Transition {
  std::string url;
  std::string referer;
  int kind;
  Edr_Obj object;
  int flags;
  Edr_WeakRef from;
};
std::vector<Transition> transitions;
int asks = 0;
int answer = 1;

// Flattens the event into values that stay readable after dispatch. The object pointer is stored
// without taking a claim on it, so tests may compare it but should not follow it.
void transitionRecorder(Kelda_Context *, Event *e, void *, int *) {
  auto *t = (Edr_TransitionEvent *)e->payload;
  char *u = Url_toUtf8String(t->target, Url_All);
  const char *r = Url_getReferer(t->target);
  // A null URL or referer is stored as an empty string, so an expected "" means that there was
  // none. The strings are copied here, before the URL text is freed.
  transitions.push_back({u == nullptr ? "" : u, r == nullptr ? "" : r, t->ref->kind, t->ref->object, t->flags,
                         t->weak});
  Pal_Mem_free(u);
}

// Reacts only to confirmation records of kind 2. For any other record, or none, the answer is left
// as it was and the count does not move, so asks counts insecure-content questions alone.
void confirmer(Kelda_Context *, Event *e, void *, int *) {
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  Edr_ConfirmRecord *r = (Edr_ConfirmRecord *)c->word[0];
  if (r != nullptr && r->kind == 2) {
    asks++;
    *c->answer = answer;
  }
}

// Widens byte by byte, which gives correct UTF-16 only for ASCII text.
std::u16string u16(const char *s) { return std::u16string(s, s + strlen(s)); }
// Borrows the string's buffer. A temporary such as U(u"x") lasts only to the end of the full
// expression, so the result must not be kept beyond the call it is passed to.
const uint16_t *U(const std::u16string &s) { return (const uint16_t *)s.c_str(); }

// The document does not take over the URL passed to it, so it is destroyed here. A failed ASSERT
// returns from this helper only, and the calling test carries on.
void setSource(Edr *doc, const char *url) {
  Url *u = Url_createFromUtf8(url);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Edr_setSourceUrl(doc, u), 0);
  Url_destroy(u);
}

// A transform in 16.16 fixed point, where 0x10000 is 1.0: unit scale on both axes, no skew and no
// offset.
const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};

// Fixture that owns the documents and frame handles a test makes through make() and frame(). Code
// that touches documents runs inside run(), and so do the calls that register handlers.
class Navigation : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    // Events have to be started before the handlers are registered on ctx->events below.
    startEvents();
    run([this] {
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Transition, transitionRecorder, nullptr), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirmer, nullptr), 0);
    });
    transitions.clear();
    asks = 0;
    answer = 1;
  }
  // Undoes SetUp in reverse: the handlers go while the event system still exists, then the base
  // fixture shuts down. A handler is removed by the same type, function and null data it was
  // registered with.
  void TearDown() override {
    run([this] {
      Event_deregisterHandler(ctx->events, Event_Type_Transition, transitionRecorder, nullptr);
      Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirmer, nullptr);
    });
    EdrTest::TearDown();
  }
  void drain() { drainDocumentEvents(ctx); }

  // A document with a string dictionary, its root handle kept in roots.
  Edr *make(const char *source = nullptr) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    EXPECT_EQ(Edr_create(ctx, &doc, &root), 0);
    // No pointer to the dictionary is kept here, so from this call on it is the document's to
    // manage.
    EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    if (source != nullptr) setSource(doc, source);
    roots.push_back({doc, root});
    return doc;
  }
  // A frame group (type 48, named name) in parent's root showing child.
  Edr_Obj frame(Edr *parent, Edr *child, const char *name) {
    Edr_Obj f = nullptr, v = nullptr;
    EXPECT_EQ(Edr_Primitive_group(parent, Edr_getRootGroup(parent), 2, Edr_GroupType_Frame, &f), 0);
    std::u16string n = u16(name);
    EXPECT_EQ(Edr_Obj_setGroupNameString(parent, f, U(n), n.size()), 0);
    if (child != nullptr) {
      EXPECT_EQ(Edr_Primitive_view(parent, f, 2, &v, child, identity, 0, 0), 0);
    }
    // The view stays in the tree under the frame, so its handle is not needed after this.
    Edr_Obj_releaseHandle(parent, v);
    // The frame's handle is kept so that the returned object stays valid until release(). Callers
    // must not release it themselves.
    handles.push_back({parent, f});
    return f;
  }
  // Object handles go first because releasing one needs its document alive. The reverse walk over
  // roots relies on tests making a parent before its children: with top made first and inner
  // second, inner is destroyed first.
  void release() {
    for (auto &h : handles) Edr_Obj_releaseHandle(h.first, h.second);
    handles.clear();
    // Nested documents first: their parents' views hold them.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      Edr_Obj_releaseHandle(it->first, it->second);
      Edr_destroy(it->first);
    }
    roots.clear();
  }
  // Each pair holds a document and a claimed object in it: roots has one entry for every make(),
  // handles one for every frame().
  std::vector<std::pair<Edr *, Edr_Obj>> roots, handles;
};

/* ---- views ---- */

TEST_F(Navigation, ViewsNestEightDeepAndNoFurther) {
  run([&] {
    std::vector<Edr *> docs = {make()};
    // The first document is at depth 0 and the loop adds depths 1 to 7, which makes eight
    // documents in all.
    for (int depth = 1; depth <= 7; depth++) {
      Edr *child = make();
      Edr_Obj v = nullptr;
      ASSERT_EQ(Edr_Primitive_view(docs.back(), Edr_getRootGroup(docs.back()), 2, &v, child, identity, 0, 0), 0);
      Edr_Obj_releaseHandle(docs.back(), v);
      // Starts at -1, which is no valid depth, so a getter that wrote nothing would fail the
      // check.
      int32_t d = -1;
      Edr_getNestedDepth(child, &d);
      EXPECT_EQ(d, depth);
      EXPECT_EQ(child->parent, docs.back());
      docs.push_back(child);
    }
    Edr_Obj v = nullptr;
    // A view placed in the document at depth 7 is refused even though it shows no document: the
    // limit applies to where the view goes, not to what it would hold.
    EXPECT_EQ(Edr_Primitive_view(docs.back(), Edr_getRootGroup(docs.back()), 2, &v, nullptr, identity, 0, 0),
              Error_Edr_NestedTooDeep);
    EXPECT_EQ(v, nullptr);
    // The refused view must leave nothing behind in the group.
    EXPECT_EQ(Edr_getFirstObjectInGroup(Edr_getRootGroup(docs.back())), nullptr);
    // A view of nothing holds no document and an empty source.
    ASSERT_EQ(Edr_Primitive_view(docs[0], Edr_getRootGroup(docs[0]), 2, &v, nullptr, identity, 3, 4), 0);
    EXPECT_EQ(Edr_getViewData(v)->document, nullptr);
    EXPECT_EQ(Edr_getViewData(v)->sourceUrl, nullptr);
    // The last two arguments are section and page, so 3, 4 gives page 4. The view is accepted here
    // because docs[0] is at depth 0.
    EXPECT_EQ(Edr_getViewData(v)->page, 4);
    Edr_Obj_releaseHandle(docs[0], v);
    release();
  });
}

TEST_F(Navigation, ChangingAViewKeepsTheOldDocumentWhileAnotherHoldsIt) {
  run([&] {
    Edr *a = make(), *b = make("http://example.com/b"), *c = make();
    Edr_Obj v = nullptr;
    ASSERT_EQ(Edr_Primitive_view(a, Edr_getRootGroup(a), 2, &v, b, identity, 0, 0), 0);
    ASSERT_NE(Edr_getViewData(v)->sourceUrl, nullptr);
    // The view takes its source URL from the document it is given.
    EXPECT_EQ(std::u16string((const char16_t *)Edr_getViewData(v)->sourceUrl), u"http://example.com/b");
    const int32_t section = 2;
    // The section is passed by pointer and the page by value. The view object stays the same; only
    // what it shows changes, and c becomes nested in a just as b was.
    ASSERT_EQ(Edr_Obj_changeView(ctx, a, v, c, &section, 5), 0);
    EXPECT_EQ(Edr_getViewData(v)->document, c);
    EXPECT_EQ(Edr_getViewData(v)->section, 2);
    EXPECT_EQ(Edr_getViewData(v)->page, 5);
    EXPECT_EQ(c->parent, a);
    EXPECT_EQ(c->nestedDepth, 1);
    // b lost the view's reference but its creator's keeps it alive.
    EXPECT_FALSE(b->dying);
    // The count was 2 while the view showed b, one for make() and one for the view, and falls to 1
    // when the view moves to c.
    EXPECT_EQ(b->refCount, 1u);
    Edr_Obj_releaseHandle(a, v);
    release();
  });
}

TEST_F(Navigation, FramesGetABorderAndAnEmptyDocumentLoadingIntoThem) {
  run([&] {
    Edr *a = make("http://example.com/page");
    Edr_Obj f = nullptr, t = nullptr;
    ASSERT_EQ(Edr_Primitive_group(a, Edr_getRootGroup(a), 2, Edr_GroupType_Frame, &f), 0);
    // The text goes in before the view is made, which is why the view is expected later as the
    // second child.
    ASSERT_EQ(Edr_Primitive_text(a, f, 2, &t, U(u"x"), 1), 0);
    // The rule already sets the top width: it is kept.
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_BorderTopWidth, 5);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    // The group takes the rule over, so the test does not destroy it. The variable is reused below
    // for the rule read back, which is the caller's and is destroyed after the checks.
    ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(a, f, rule), 0);
    int framesBefore = a->framesRefCount;

    ASSERT_EQ(Edr_Primitive_htmlView(a, f), 0);

    ASSERT_EQ(Edr_Obj_getGroupAttrStyleRule(a, f, &rule), 0);
    ASSERT_NE(rule, nullptr);
    int count = 0;
    Edr_StyleRule_foreachProperty(
        rule, [](Edr_Style_Property *, int, void *d, int *) { ++*(int *)d; return 0; }, &count);
    // Four sides with width, style and colour each make 12 properties. One was there already, so
    // 11 were added.
    EXPECT_EQ(count, 12);
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderTopWidth)->value.i, 5);
    // The sides that had no width get 0, while the top keeps its 5.
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderRightWidth)->value.i, 0);
    EXPECT_EQ(Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_BorderLeftStyle), Edr_StyleV_Solid);
    const uint8_t *top = Edr_Style_getPropertyColor(Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderTopColor));
    const uint8_t *bottom = Edr_Style_getPropertyColor(Edr_StyleRule_getProperty(rule, Edr_StyleP_BorderBottomColor));
    EXPECT_EQ(top[0], 0x80);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(bottom[2], 0xA0);
    Edr_StyleRule_destroy(rule);

    // The view is the frame's second child; its document is temporary,
    // nested in a, and "about:blank" is on its way into the frame.
    Edr_Obj v = Edr_Internal_getViewFromFrame(a, f);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Edr_getNextObjectInGroup(t), v);
    // Only a frame has a view to return. A text object, or no document and object at all, gives
    // null rather than a failure.
    EXPECT_EQ(Edr_Internal_getViewFromFrame(a, t), nullptr);
    EXPECT_EQ(Edr_Internal_getViewFromFrame(nullptr, nullptr), nullptr);
    Edr *nested = Edr_getViewData(v)->document;
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->temporary, 1);
    EXPECT_EQ(nested->parent, a);
    EXPECT_EQ(nested->refCount, 1u) << "only the view holds it";
    // Starting the load counts one more frame against the containing document.
    EXPECT_EQ(a->framesRefCount, framesBefore + 1);
    drain();
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].url, "about:blank");
    EXPECT_EQ(transitions[0].flags, Cde_Transition_Frame);
    EXPECT_EQ(transitions[0].kind, Edr_DomRef_Place);
    // The reference names the frame object in the outer document, not the temporary document shown
    // inside it.
    EXPECT_EQ(transitions[0].object, f);
    // The outer page has an http address, yet no referer is sent along with "about:blank".
    EXPECT_EQ(transitions[0].referer, "");
    Edr_Obj_releaseHandle(a, t);
    Edr_Obj_releaseHandle(a, f);
    release();
  });
}

TEST_F(Navigation, AFrameWhoseLoadCannotStartSaysSo) {
  run([&] {
    // A secure top document that refused insecure content: "about:blank"
    // may not load into its frame.
    Edr *a = make("https://example.com/page");
    // Storing the refusal up front means that the handler is not consulted, which the zero count
    // of questions confirms below.
    ASSERT_EQ(Edr_setAllowInsecure(a, Cde_Insecure_Refused), 0);
    Edr_Obj f = nullptr;
    ASSERT_EQ(Edr_Primitive_group(a, Edr_getRootGroup(a), 2, Edr_GroupType_Frame, &f), 0);
    int framesBefore = a->framesRefCount;
    EXPECT_EQ(Edr_Primitive_htmlView(a, f), Error_Edr_LoadNotStarted);
    // A load that fails to start must leave the frame count where it was. The view itself is still
    // created, so the frame is not left without one.
    EXPECT_EQ(a->framesRefCount, framesBefore);
    EXPECT_NE(Edr_Internal_getViewFromFrame(a, f), nullptr);
    drain();
    EXPECT_TRUE(transitions.empty());
    EXPECT_EQ(asks, 0);
    Edr_Obj_releaseHandle(a, f);
    release();
  });
}

TEST_F(Navigation, CreatingAViewStylesItsGroupToFillItsContainer) {
  run([&] {
    Edr *a = make(), *b = make();
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 8, &sheet), 0);
    // The sheet is added to the document before the view is created, since the check below is for
    // a style name on the view's group.
    ASSERT_EQ(Edr_addStyleSheetOnly(a, sheet), 0);
    Edr_Obj v = nullptr;
    ASSERT_EQ(Kelda_createView(ctx, a, Edr_getRootGroup(a), &v, b, 0, 0, 0x10000, 0, 0), 0);
    ASSERT_NE(v, nullptr);
    // The view is not put straight into the group passed in: a new group is made between them, and
    // that group carries the style.
    Edr_Obj group = Edr_getParentObject(v);
    ASSERT_NE(group, Edr_getRootGroup(a));
    int32_t namesOne[2];
    const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(group), namesOne);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names[0], 2);
    EXPECT_EQ(Edr_getViewData(v)->document, b);
    Edr_Obj_releaseHandle(a, v);
    release();
  });
}

/* ---- targets ---- */

TEST_F(Navigation, TargetNamesResolveWithinTheirOwnFamilyOnly) {
  run([&] {
    Edr *top = make("http://example.com/"), *inner = make(), *stranger = make();
    // The frame belongs to top and shows inner, so these two documents form one family. The
    // stranger's pair forms another.
    Edr_Obj main = frame(top, inner, "main");
    // A frame of the same name in a document of another family.
    Edr *strangerChild = make();
    frame(stranger, strangerChild, "main");
    // Reserved names and frame names ignore case. From inner, "_self" is the frame showing it,
    // while "_parent" and "_top" both reach top, which sits in no frame, and so give a new root.
    // From top itself "_self" is a new root for the same reason. A name that matches nothing gives
    // an invalid reference, not an error return.
    struct Case {
      Edr *from;
      const char *target;
      int kind;
      Edr_Obj object;
    } cases[] = {
        {top, "_self", Edr_DomRef_NewRoot, nullptr},
        {top, "_Self", Edr_DomRef_NewRoot, nullptr},
        {inner, "_SELF", Edr_DomRef_Place, main},
        {inner, "_BLANK", Edr_DomRef_NewRoot, nullptr},
        {inner, "_parent", Edr_DomRef_NewRoot, nullptr},
        {inner, "_top", Edr_DomRef_NewRoot, nullptr},
        {inner, "main", Edr_DomRef_Place, main},
        {top, "MAIN", Edr_DomRef_Place, main},
        {top, "nowhere", Edr_DomRef_Invalid, nullptr},
    };
    for (const Case &c : cases) {
      std::u16string t = u16(c.target);
      Edr_DomRef ref;
      EXPECT_EQ(Edr_Dom_getDomRefFromTarget(ctx, c.from, U(t), &ref), 0) << c.target;
      EXPECT_EQ(ref.kind, c.kind) << c.target;
      EXPECT_EQ(ref.object, c.object) << c.target;
      if (c.kind == Edr_DomRef_Place) {
        // The reference holds the document that contains the frame, here top, even when the lookup
        // started from inner.
        EXPECT_TRUE(Edr_WeakRef_compareEdr(ref.doc, top)) << c.target;
      }
      // The reference holds a claim on its object, so it is destroyed on each pass before the next
      // lookup fills a new one.
      Edr_destroyDomRef(&ref);
    }
    // From the stranger's child, "main" is the stranger's own frame.
    std::u16string t = u16("main");
    Edr_DomRef ref;
    ASSERT_EQ(Edr_Dom_getDomRefFromTarget(ctx, strangerChild, U(t), &ref), 0);
    EXPECT_TRUE(Edr_WeakRef_compareEdr(ref.doc, stranger));
    Edr_destroyDomRef(&ref);

    // A base target of "_blank" opens untargeted links in their own frame;
    // a link naming an unknown frame opens a new top-level document.
    Edr_Obj link = nullptr, named = nullptr;
    ASSERT_EQ(Edr_Primitive_group(inner, Edr_getRootGroup(inner), 2, 0, &link), 0);
    ASSERT_EQ(Edr_Primitive_group(inner, Edr_getRootGroup(inner), 2, 0, &named), 0);
    std::u16string blank = u16("_blank"), unknown = u16("elsewhere");
    // Only the link without its own target falls back to the base target. As a base, "_blank"
    // gives the frame "main", although the same word looked up directly in the table above gives a
    // new root.
    ASSERT_EQ(Edr_setBaseTarget(inner, U(blank), (int)blank.size()), 0);
    ASSERT_EQ(Edr_Obj_setGroupTarget(inner, named, U(unknown), unknown.size()), 0);
    ASSERT_EQ(Edr_Dom_getTransitionDomRef(ctx, inner, link, &ref), 0);
    EXPECT_EQ(ref.kind, Edr_DomRef_Place);
    EXPECT_EQ(ref.object, main);
    Edr_destroyDomRef(&ref);
    Edr_Obj_releaseHandle(inner, link);
    ASSERT_EQ(Edr_Dom_getTransitionDomRef(ctx, inner, named, &ref), 0);
    // Looking up an unknown name directly gives an invalid reference; for a link it is turned into
    // a new root so that the link still leads somewhere.
    EXPECT_EQ(ref.kind, Edr_DomRef_NewRoot);
    Edr_Obj_releaseHandle(inner, named);
    release();
  });
}

TEST_F(Navigation, ReferencesCopyAndOutliveTheirDocument) {
  run([&] {
    // This document is created by hand, not with make(), because the test destroys it halfway
    // through and release() would destroy it again.
    Edr *doc = nullptr;
    Edr_Obj root = nullptr, g = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, 2, 0, &g), 0);
    Edr_DomRef a, b;
    Edr_setDomRef(&a, doc, g); // takes g's claim over
    ASSERT_EQ(Edr_copyDomRef(&a, &b), 0);
    EXPECT_TRUE(Edr_areDomRefsEqual(&a, &b));
    EXPECT_EQ(refs(g), 2u);
    Edr *d = nullptr;
    Edr_Obj o = nullptr;
    // Hands back a claim on the object and one on the document, so both have to be given up.
    // Edr_destroy(d) drops only that claim, and the document lives on.
    ASSERT_EQ(Edr_Dom_getDocHandle(&b, &d, &o), 0);
    EXPECT_EQ(d, doc);
    EXPECT_EQ(o, g);
    Edr_Obj_releaseHandle(d, o);
    Edr_destroy(d);
    Edr_destroyDomRef(&b);
    // The object's count goes 2 after the copy, 3 with the handle, 2 once it is released and 1
    // when b is destroyed.
    EXPECT_EQ(refs(g), 1u);
    Edr_Obj_releaseHandle(doc, root);
    // The reference a still exists here but does not keep the document alive, so this ends it.
    Edr_destroy(doc);
    // The document is gone: copies are invalid, handles refused.
    EXPECT_EQ(Edr_Dom_getDocHandle(&a, &d, &o), Error_Edr_DeadHandle);
    // On failure the document pointer is cleared, so the value from the earlier call does not
    // linger.
    EXPECT_EQ(d, nullptr);
    ASSERT_EQ(Edr_copyDomRef(&a, &b), 0);
    EXPECT_EQ(b.kind, Edr_DomRef_Invalid);
    // A reference may be destroyed after its document has gone.
    Edr_destroyDomRef(&a);
    EXPECT_TRUE(Edr_areDomRefsEqual(Edr_getDomRef(0), &b));
    EXPECT_FALSE(Edr_areDomRefsEqual(Edr_getDomRef(1), &b));
  });
}

/* ---- clicks and transitions ---- */

TEST_F(Navigation, AClickFollowsItsLinkAndAPreventedClickDoesNot) {
  run([&] {
    Edr *doc = make("http://example.com/dir/page.html");
    Edr_Obj link = nullptr, text = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, Edr_getRootGroup(doc), 2, 0, &link), 0);
    // A relative address, resolved against the document's source: "next.html#part" from
    // /dir/page.html becomes /dir/next.html#part. The group does not take the URL over, so it is
    // destroyed after the call.
    Url *u = Url_createFromUtf8("next.html#part");
    ASSERT_EQ(Edr_Obj_setHyperlink(doc, link, u, 0), 0);
    Url_destroy(u);
    ASSERT_EQ(Edr_Primitive_text(doc, link, 2, &text, U(u"go"), 2), 0);
    const Point at = {10, 10};
    // The events are sent to the text, not to the group carrying the hyperlink, so the link has to
    // be found from the text's parent. Down and up on the same object make the click.
    ASSERT_EQ(CDE_Event_sendMouseEvent(doc, text, Cde_Event_MouseDown, &at, &at), 0);
    ASSERT_EQ(CDE_Event_sendMouseEvent(doc, text, Cde_Event_MouseUp, &at, &at), 0);
    drain();
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].url, "http://example.com/dir/next.html#part");
    EXPECT_EQ(transitions[0].kind, Edr_DomRef_NewRoot);
    EXPECT_EQ(transitions[0].flags, Cde_Transition_Link);
    EXPECT_EQ(transitions[0].referer, "http://example.com/dir/page.html");
    EXPECT_TRUE(Edr_WeakRef_compareEdr(transitions[0].from, doc));

    // A click whose default was prevented goes nowhere.
    transitions.clear();
    // An event built by hand: word 0 is the event's class, word 1 the event, word 15 the prevented
    // mark and word 16 the target object.
    Edr_DomEvent click = {};
    click.word[0] = Cde_Event_UserInput;
    click.word[1] = Cde_Event_Click;
    click.word[16] = (intptr_t)text;
    CDE_preventDefault(&click);
    EXPECT_EQ(click.word[15], 1);
    CDE_handleDocumentEvent(ctx, &click, doc);
    drain();
    EXPECT_TRUE(transitions.empty());
    // The same event with only the mark cleared now follows the link, which shows that the mark
    // alone had stopped it.
    click.word[15] = 0;
    CDE_handleDocumentEvent(ctx, &click, doc);
    drain();
    EXPECT_EQ(transitions.size(), 1u);

    // An onload cannot be cancelled; even marked prevented it still
    // completes the document's activity.
    Edr_DocManager_activityStarted(doc);
    int32_t before = doc->activityCount;
    Edr_DomEvent load = {};
    load.word[0] = Cde_Event_Load;
    CDE_preventDefault(&load);
    EXPECT_EQ(load.word[15], 0);
    // The mark is forced on by hand because CDE_preventDefault leaves it at 0 for a load event.
    load.word[15] = 1;
    load.word[16] = (intptr_t)Edr_getRootGroup(doc);
    CDE_handleDocumentEvent(ctx, &load, doc);
    EXPECT_EQ(doc->activityCount, before - 1);
    Edr_Obj_releaseHandle(doc, text);
    Edr_Obj_releaseHandle(doc, link);
    release();
  });
}

TEST_F(Navigation, TransitionsRefuseScriptsAndKeepSecurePagesFromNamingThemselves) {
  run([&] {
    Edr *doc = make("https://example.com/secure");
    // CDE_transition takes over the URL it is given, also when it refuses it, so the calls here
    // create theirs in place and never free them. Having no URL is reported as a failure.
    EXPECT_EQ(CDE_transition(ctx, doc, nullptr, nullptr, 1, nullptr), Cde_Transition_Failed);
    EXPECT_EQ(CDE_transition(ctx, doc, Url_createFromUtf8("javascript:alert(1)"), nullptr, 1, nullptr),
              Cde_Transition_Script);
    EXPECT_EQ(CDE_transition(ctx, doc, Url_createFromUtf8("http://example.org/plain"), nullptr, 1, nullptr),
              Cde_Transition_Dispatched);
    drain();
    // Three calls were made, but only the dispatched one produces an event.
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].url, "http://example.org/plain");
    EXPECT_EQ(transitions[0].referer, "") << "a secure page never names itself to an insecure one";
    EXPECT_EQ(asks, 0) << "a top document's own navigation is not questioned";
    release();
  });
}

TEST_F(Navigation, InsecureContentIsAskedOnceAndTheAnswerKept) {
  run([&] {
    Edr *top = make("https://example.com/"), *inner = make();
    frame(top, inner, "f");
    Url *plain = Url_createFromUtf8("http://example.com/plain");
    Url *secure = Url_createFromUtf8("https://example.com/other");
    // A secure address needs no permission, so the handler is not called.
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, secure, 0), 1);
    EXPECT_EQ(asks, 0);
    answer = 0;
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, plain, 0), 0);
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, plain, 0), 0);
    EXPECT_EQ(asks, 1) << "a refusal is remembered";
    answer = 1;
    // The last argument decides what a remembered refusal means. With 0 it stands and no question
    // is put; with 1 the question is put again, which takes the count from 1 to 2. A remembered
    // allowance stands even with 1.
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, plain, 1), 1);
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, plain, 1), 1);
    EXPECT_EQ(asks, 2) << "an allowance is remembered";
    // A link in the frame goes through the same question.
    EXPECT_EQ(CDE_transition(ctx, inner, Url_copy(plain), nullptr, 1, nullptr), Cde_Transition_Dispatched);
    drain();
    EXPECT_EQ(transitions.size(), 1u);
    Url_destroy(plain);
    Url_destroy(secure);
    release();
  });
}

// A question about insecure content that no one answers (no one asks the
// user) refuses the content.
TEST_F(Navigation, InsecureContentNoOneAllowsIsRefused) {
  run([&] {
    // With the handler gone nothing writes an answer, so the result is the default.
    Event_deregisterHandler(ctx->events, Event_Type_Confirmation, confirmer, nullptr);
    Edr *top = make("https://example.com/");
    Url *plain = Url_createFromUtf8("http://example.com/plain");
    EXPECT_EQ(CDE_checkAllowUnsecuredObj(ctx, top, plain, 0), 0);
    EXPECT_EQ(Edr_getAllowInsecure(top), Cde_Insecure_Refused);
    Url_destroy(plain);
    release();
    // Put back so that TearDown finds the handler it is going to remove.
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, confirmer, nullptr), 0);
  });
}

} // namespace
