// UI fonts and their shared entries, text objects (alignment, truncation,
// text from their own buffer), labels and buttons (auto-size, select
// events) and state buttons (check-box cycle, radio groups per container).
#include <gtest/gtest.h>

#include <string>

#include "libraries/display/tree/disptree.h"
#include "libraries/fonts/font.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/files/url.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/tests/widgets_fixture.h"

namespace {

// Collects the change kinds a font reports. The font hands its ownerData back as the first
// argument, so the static callback can find the right instance; both fields must be set before the
// first setter call.
struct Calls {
  std::vector<int> kinds;
  static void on(void *owner, UIControl_Font *, int kind) { ((Calls *)owner)->kinds.push_back(kind); }
};

// Drives one font through real and empty changes and compares the whole list of reports at the
// end, so a spurious report fails the test just as a missing one does.
TEST_F(WidgetsTest, FontSettersReportEachRealChangeOnce) {
  openWidgets();
  UIControl_Font *f = font("DejaVu Sans Mono", 12);
  Calls calls;
  f->ownerData = &calls;
  f->onChange = Calls::on;
  UIControl_Font_setSize(f, 12);                       // same: nothing
  UIControl_Font_setSize(f, 14);                       // 3
  UIControl_Font_setSize(f, 14);                       // nothing
  UIControl_Font_setName(f, "DejaVu", 6);              // a prefix of the stored name: nothing
  EXPECT_STREQ(f->name, "DejaVu Sans Mono");
  Font_Handle *h = nullptr;
  ASSERT_EQ(UIControl_Font_getFontHandle(f, ctx, &h), 0);
  // Closes only the handle given to the caller. The font still holds its own in f->handle, which
  // the longer name below then has to drop.
  Font_close(h);
  EXPECT_NE(f->handle, nullptr);
  UIControl_Font_setName(f, "DejaVu Sans Mono Bold", 21); // longer: changes, closes the handle
  EXPECT_EQ(f->handle, nullptr);
  // 70 characters are more than the name can hold: 63 are kept, and the change is still reported
  // as kind 0.
  std::string seventy(70, 'x');
  UIControl_Font_setName(f, seventy.c_str(), seventy.size());
  EXPECT_EQ(strlen(f->name), 63u);
  int32_t deco[3] = {1, 0, 0};
  UIControl_Font_setDecorations(f, deco);              // same: nothing
  deco[2] = 1;
  UIControl_Font_setDecorations(f, deco);              // 4
  // In order: 3 for the size going from 12 to 14, 0 for each of the two new names, 4 for the
  // changed decoration word. The calls that change nothing add no entry.
  EXPECT_EQ(calls.kinds, (std::vector<int>{3, 0, 0, 4}));
  String_Buffer b;
  String_Buffer_initialise(&b);
  UIControl_Font_getName(f, &b);
  EXPECT_EQ(std::string(b.string), seventy.substr(0, 63));
  String_Buffer_free(&b);
  UIControl_Object_destroy(&f->object);
}

// Two texts with equal fonts must end up on the same entry of the context's list, and an entry
// must leave the list once no text uses it. Counts are taken relative to the start, so fonts
// already listed do not matter.
TEST_F(WidgetsTest, EqualFontsShareOneEntryAndDifferentOnesDoNot) {
  openWidgets();
  Collection *list = (Collection *)uc->fontList;
  int before = Collection_getCount(list);
  UIControl_Text *a = text("a"), *b = text("b");
  UIControl_FontEntry *ea = nullptr, *eb = nullptr;
  UIControl_Text_getFont(a, &ea);
  UIControl_Text_getFont(b, &eb);
  ASSERT_EQ(ea, eb);
  // One entry reference for each of the two texts. The object's own reference count is kept
  // separately and need not match.
  EXPECT_EQ(ea->entryRefCount, 2);
  EXPECT_EQ(ea->font.object.refCount, 3);
  EXPECT_EQ(Collection_getCount(list), before + 1);

  // One decoration word apart: a second entry.
  UIControl_Font *other = font();
  // Only the third word differs from the {1, 0, 0} a new font starts with, so sharing must depend
  // on all the decoration words and not just on name and size.
  int32_t deco[3] = {1, 0, 1};
  UIControl_Font_setDecorations(other, deco);
  ASSERT_EQ(UIControl_Text_setFont(b, other), 0);
  UIControl_Text_getFont(b, &eb);
  EXPECT_NE(ea, eb);
  // Moving b to another font gives back its reference to the old entry; a still holds the
  // remaining one, so the old entry stays in the list next to the new one.
  EXPECT_EQ(ea->entryRefCount, 1);
  EXPECT_EQ(Collection_getCount(list), before + 2);
  UIControl_Object_destroy(&other->object);

  UIControl_Object_destroy(&a->object);
  UIControl_Object_destroy(&b->object);
  // With both texts gone, both entries have left the list, including the one made for the changed
  // decorations.
  EXPECT_EQ(Collection_getCount(list), before);

  // An entry starts with one entry reference. Releasing it gives 0, and from then on both release
  // and add answer -1 and leave the count at 0: an entry that has reached zero cannot be revived.
  UIControl_FontEntry *e = nullptr;
  ASSERT_EQ(UIControl_FontEntry_create(uc, &e), 0);
  EXPECT_EQ(UIControl_FontEntry_releaseEntryRef(e), 0);
  EXPECT_EQ(UIControl_FontEntry_releaseEntryRef(e), -1);
  EXPECT_EQ(UIControl_FontEntry_addEntryRef(e), -1);
  EXPECT_EQ(e->entryRefCount, 0);
  // Dropping the last entry reference does not free the object, which is why the count could still
  // be read above; the object reference has to be released separately.
  UIControl_Object_destroy(&e->font.object);
  EXPECT_EQ(UIControlContext_checkFontList(uc, nullptr, &e), 16);
  EXPECT_EQ(UIControl_Font_clone(uc, nullptr, nullptr), 16);
}

TEST_F(WidgetsTest, TheDefaultFontIsTimesAt24Pixels) {
  openWidgets();
  UIControl_Font *d = UIControlContext_getDefaultFontRef(uc);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "times");
  EXPECT_EQ(d->size, 24);
  EXPECT_EQ(d->attrs, 3u);
  // The getter hands out a reference that the caller must release.
  UIControl_Object_destroy(&d->object);
}

// A label whose text sits in the label's display tree.
struct Placed {
  UIControl_Label *label;
  UIControl_Text *text;
};

class TextBoxTest : public WidgetsTest {
protected:
  // Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions return without a value
  // and so do not compile in a function that returns one. The label is placed and sized before it
  // receives its text.
  Placed place(const char *s, int w, int h, int size = 20) {
    Placed p{};
    EXPECT_EQ(UIControl_Label_create(uc, &p.label), 0);
    put((UIControl_Control *)p.label, 10, 10, w, h);
    p.text = text(s, size);
    EXPECT_EQ(UIControl_Label_setText((UIControl_Control *)p.label, p.text), 0);
    return p;
  }
};

// Walks through the alignments 1 to 12 as a grid of four rows (top, middle, bottom, baseline) by
// three columns (left, centre, right) and compares the node's position with the edges of the box.
TEST_F(TextBoxTest, AlignmentsPutTheTextOnTheTwelvePointsOfTheBox) {
  openWidgets();
  Placed p = place("Ag", 200, 80);
  UIControl_Text *t = p.text;
  DispTree *tree = t->tree;
  BoundingBox b;
  ASSERT_EQ(DispTree_Object_getBounds(tree, t->node, &b), 0);
  // Without a descender the bottom and baseline rows would give the same position, and the test
  // could not tell them apart.
  ASSERT_LT(b.y0, 0);  // a descender below the baseline
  ASSERT_GT(b.y1, 0);
  // The origin is 0, 0 although the label sits at 10, 10, because the node's position is relative
  // to the label. Sizes are converted from pixels to tree units, and y grows upwards, so the top
  // edge is Y + H.
  int32_t X = 0, Y = 0;
  int32_t W = UIControl_Text_Internal_toTreeSize(uc, 200), H = UIControl_Text_Internal_toTreeSize(uc, 80);
  for (uint32_t a = 1; a <= 12; a++) {
    SCOPED_TRACE(a);
    ASSERT_EQ(UIControl_Text_setAlignment(t, a), 0);
    int32_t x, y;
    DispTree_Object_getPos(t->node, &x, &y);
    // For example, alignment 8 gives row 7 / 3 = 2 and column 7 % 3 = 1: bottom centre. Alignment
    // 12 gives row 3 and column 2: baseline, right.
    int row = (a - 1) / 3, col = (a - 1) % 3;
    // The centred cases allow a small difference because halving whole numbers rounds.
    if (row == 0)
      EXPECT_EQ(y + b.y1, Y + H);            // highest point on the top edge
    else if (row == 1)
      EXPECT_NEAR(y + (b.y0 + b.y1) / 2, Y + H / 2, 2);
    else if (row == 2)
      EXPECT_EQ(y + b.y0, Y);                // lowest point on the bottom edge
    else
      EXPECT_EQ(y, Y);                       // baseline on the bottom edge
    if (col == 0)
      EXPECT_EQ(x, X);
    else if (col == 2)
      EXPECT_EQ(x + (b.x1 - b.x0), X + W);
    else
      EXPECT_NEAR(x + (b.x1 - b.x0) / 2, X + W / 2, 1);
  }
  // Values outside 1 to 12 are refused with 8, and the alignment last set in the loop, 12, stays.
  EXPECT_EQ(UIControl_Text_setAlignment(t, 0), 8);
  EXPECT_EQ(UIControl_Text_setAlignment(t, 13), 8);
  EXPECT_EQ(UIControl_Text_getAlignment(t), 12u);
}

// The width of a node's drawn text: truncated texts are compared with
// candidate strings set on a probe node in the same font.
static int32_t widthOf(DispTree *tree, DispTree_Object *node) {
  BoundingBox b;
  DispTree_Object_getBounds(tree, node, &b);
  return b.x1 - b.x0;
}

TEST_F(TextBoxTest, TruncationKindsShortenTheNodeAndKeepTheStoredText) {
  openWidgets();
  const char *s = "Hello wonderful world";
  Placed p = place(s, 400, 40);
  UIControl_Text *t = p.text;
  DispTree *tree = t->tree;
  // Measured before any truncation, as the reference for the limit below.
  int32_t full = widthOf(tree, t->node);
  // A probe node measures candidate strings in the same font.
  UIControl_Text *probe = text("");
  // The probe joins the same tree and holder as the label's text; it needs a node of its own
  // before width() can measure with it.
  ASSERT_EQ(UIControl_Text_Internal_init(probe, nullptr, tree, t->holder), 0);
  auto width = [&](const char *u) {
    UIControl_Text_setText(probe, u, strlen(u));
    return widthOf(tree, probe->node);
  };
  // Half the full width, so the text is too long in all four cases, whether truncation is forced
  // or not.
  int32_t limit = full / 2;
  struct Case {
    uint32_t kind;
    int force;
  } cases[] = {{3, 0}, {2, 0}, {3, 1}, {2, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.force);
    ASSERT_EQ(UIControl_Text_Internal_truncateText(t, limit, c.kind, c.force, ctx), 0);
    int32_t got = widthOf(tree, t->node);
    EXPECT_LE(got, limit);
    // The lower bound catches a result that fits only because nearly all of the text was thrown
    // away.
    EXPECT_GT(got, limit / 2);
    // Truncation changes what the node draws, not the stored string, so each case starts again
    // from the full text.
    const char *stored = nullptr;
    UIControl_Text_getText(t, &stored);
    EXPECT_STREQ(stored, s);
  }
  // Exact forms on a short word: kind 3 keeps the longest head that fits.
  ASSERT_EQ(UIControl_Text_setText(t, "abcdefgh", 8), 0);
  // The bytes E2 80 A6 are the ellipsis in UTF-8. The limit is exactly the width of four letters
  // plus the ellipsis, so a fifth letter would not fit and a shorter head would come out narrower
  // than w.
  int32_t w = width("abcd\xE2\x80\xA6");
  ASSERT_EQ(UIControl_Text_Internal_truncateText(t, w, 3, 0, ctx), 0);
  EXPECT_EQ(widthOf(tree, t->node), w);
  // Forced on a text that fits: kind 3 head + ellipsis, kind 2 ellipsis + tail.
  int32_t all = width("abcdefgh");
  ASSERT_EQ(UIControl_Text_Internal_truncateText(t, all, 3, 1, ctx), 0);
  // The limit equals the full width, so only the force flag can bring in the ellipsis. Letters
  // must go to make room for it, but at least one has to remain, hence the two bounds.
  int32_t forced3 = widthOf(tree, t->node);
  EXPECT_LE(forced3, all);
  EXPECT_GT(forced3, width("\xE2\x80\xA6"));
  // A box narrower than the ellipsis leaves the full text.
  ASSERT_EQ(UIControl_Text_Internal_truncateText(t, width("\xE2\x80\xA6") - 1, 3, 0, ctx), 0);
  EXPECT_EQ(widthOf(tree, t->node), all);
  // Kind 3 set through the text, then back to 1: the full text at once.
  ASSERT_EQ(UIControl_Text_setTruncation(t, 3), 0);
  // Resizing the label lays the text out again, which is when the truncation kind set on the text
  // takes effect.
  UIControl_Control_setDimensions((UIControl_Control *)p.label, 60, 40);
  EXPECT_LT(widthOf(tree, t->node), all);
  ASSERT_EQ(UIControl_Text_setTruncation(t, 1), 0);
  EXPECT_EQ(widthOf(tree, t->node), all);
  EXPECT_EQ(UIControl_Text_setTruncation(t, 4), 8);
  // The probe was never given to the label, so the test releases it itself.
  UIControl_Object_destroy(&probe->object);
}

// A box without height hides the node instead of drawing outside it, and the next resize to a real
// height must show it again.
TEST_F(TextBoxTest, AZeroHeightBoxHidesTheNodeAndEmptyTextIsStoredEmpty) {
  openWidgets();
  Placed p = place("Hidden", 100, 0);
  EXPECT_FALSE(DispTree_Object_isVisible(p.text->node));
  UIControl_Control_setDimensions((UIControl_Control *)p.label, 100, 30);
  EXPECT_TRUE(DispTree_Object_isVisible(p.text->node));
  ASSERT_EQ(UIControl_Text_setText(p.text, "", 0), 0);
  const char *s = nullptr;
  UIControl_Text_getText(p.text, &s);
  EXPECT_STREQ(s, "");
}

// The source pointer lies inside the buffer that setText is about to overwrite. The pointer is
// fetched again after each call, since the old one may no longer be valid.
TEST_F(WidgetsTest, SetTextFromInsideItsOwnBufferCopiesBeforeGrowing) {
  openWidgets();
  UIControl_Text *t = text("abcdefgh");
  const char *s = nullptr;
  UIControl_Text_getText(t, &s);
  // A longer length than the tail holds: only the tail is taken.
  ASSERT_EQ(UIControl_Text_setText(t, s + 2, 40), 0);
  UIControl_Text_getText(t, &s);
  EXPECT_STREQ(s, "cdefgh");
  ASSERT_EQ(UIControl_Text_setText(t, s, 3), 0); // the buffer itself
  UIControl_Text_getText(t, &s);
  EXPECT_STREQ(s, "cde");
  UIControl_Object_destroy(&t->object);
}

TEST_F(WidgetsTest, AutoSizeFollowsTheTextAndIgnoresSetDimensions) {
  openWidgets();
  UIControl_Label *l = nullptr;
  ASSERT_EQ(UIControl_Label_create(uc, &l), 0);
  UIControl_Control *c = (UIControl_Control *)l;
  put(c, 5, 5, 40, 20);
  ASSERT_EQ(UIControl_Label_setText(c, text("Hi")), 0);
  // Turning auto-size on replaces the 40 by 20 box at once with the size of the text.
  ASSERT_EQ(UIControl_Label_setAutoSize(c, 1), 0);
  int32_t w1 = c->width, h1 = c->height;
  EXPECT_GT(w1, 0);
  EXPECT_GT(h1, 0);
  UIControl_Text *t = nullptr;
  UIControl_Label_getText(c, &t);
  // The change is made on the text object, not the label, so the new width shows that the text
  // passes it on to its owner.
  ASSERT_EQ(UIControl_Text_setText(t, "Hi there, longer", 16), 0);
  EXPECT_GT(c->width, w1);
  int32_t w2 = c->width;
  // While auto-size is on, the call succeeds but has no effect; callers cannot tell from the
  // return value that the size was ignored.
  EXPECT_EQ(UIControl_Control_setDimensions(c, 300, 100), 0);
  EXPECT_EQ(c->width, w2);
  // Switching auto-size off keeps the last measured size. Only the next setDimensions call changes
  // it.
  ASSERT_EQ(UIControl_Label_setAutoSize(c, 0), 0);
  EXPECT_EQ(c->width, w2);
  EXPECT_EQ(UIControl_Control_setDimensions(c, 300, 100), 0);
  EXPECT_EQ(c->width, 300);
  // The same text object again stays; another one replaces it.
  ASSERT_EQ(UIControl_Label_setText(c, t), 0);
  UIControl_Label_getText(c, &t);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(t->owner, c);
}

TEST_F(WidgetsTest, ButtonsTurnClicksAndTheSelectKeyIntoSelectEvents) {
  openWidgets();
  UIControl_Button *b = nullptr;
  ASSERT_EQ(UIControl_Button_create(uc, &b), 0);
  UIControl_Control *c = (UIControl_Control *)b;
  put(c, 20, 20, 80, 30);
  EventLog keys, selects;
  // The point 30, 30 lies inside the button, which covers 20 to 100 across and 20 to 50 down.
  UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, 30, 30, 0}};
  UIControl_UIEvent select = {UIControl_UIEvent_Key, 0, {0xFFFF05, 0, 0, 0}};
  // Without a select handler the click goes on to the interactive code.
  keys.listen(c, 1, (uint32_t)UIControl_Event_KeyDown | (uint32_t)UIControl_Event_Click, 0);
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &click, 2), 1);
  ASSERT_EQ(keys.events.size(), 1u);
  EXPECT_EQ(keys.events[0].type, (uint32_t)UIControl_Event_Click);
  selects.listen(c, 3, 0, 0x1);
  // Emptied so that the check below sees only what the second click produces.
  keys.events.clear();
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &click, 2), 1);
  EXPECT_EQ(selects.events.size(), 1u);
  EXPECT_TRUE(keys.events.empty()); // consumed by the select handler
  // Unlike a click, the select key reaches both listeners: the key handler does not keep the
  // select event from following.
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &select, 2), 1);
  ASSERT_EQ(keys.events.size(), 1u); // the key first, then the select event
  EXPECT_EQ(keys.events[0].type, (uint32_t)UIControl_Event_KeyDown);
  EXPECT_EQ(selects.events.size(), 2u);
  // A disabled button reports the click as not handled (0) and sends no select event.
  UIControl_Control_setEnabled(c, 0);
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &click, 2), 0);
  EXPECT_EQ(selects.events.size(), 2u);
}

TEST_F(WidgetsTest, CheckBoxesCycleAndRadioGroupsStayInTheirContainer) {
  openWidgets();
  UIControl_CheckBox *cb = nullptr;
  ASSERT_EQ(UIControl_CheckBox_create(uc, &cb), 0);
  UIControl_Control *box = (UIControl_Control *)cb;
  put(box, 10, 10, 120, 30);
  EventLog checks;
  checks.listen(box, 0x23, 0, 0x2);
  UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, 20, 20, 0}};
  // A new check box starts in state 3. Clicks take it to 2 and then to 1, and each event carries
  // the new state in d0.
  EXPECT_EQ(UIControl_CheckBox_getCheckState(box), 3);
  UIControl_Control_processUIEvent(box, &click, 2);
  EXPECT_EQ(UIControl_CheckBox_getCheckState(box), 2);
  UIControl_Control_processUIEvent(box, &click, 2);
  EXPECT_EQ(UIControl_CheckBox_getCheckState(box), 1);
  ASSERT_EQ(checks.events.size(), 2u);
  EXPECT_EQ(checks.events[0].d0, 2);
  EXPECT_EQ(checks.events[1].d0, 1);
  // A state without an image is stored and reported all the same; only
  // the three image states take an image.
  for (int bad : {0, 4, -1}) {
    EXPECT_EQ(UIControl_CheckBox_setCheckState(box, bad), 0);
    EXPECT_EQ(UIControl_CheckBox_getCheckState(box), bad);
    static const uint16_t name[] = {'x', '.', 'p', 'n', 'g', 0};
    Url *u = Url_create(name);
    // The state itself was accepted just above, but an image for it is refused with 8. The URL
    // still belongs to the test, which destroys it.
    EXPECT_EQ(UIControl_CheckBox_setUrl(box, bad, u), 8);
    Url_destroy(u);
  }
  // Two events from the clicks plus one for each of the three states 0, 4 and -1.
  EXPECT_EQ(checks.events.size(), 5u);
  ASSERT_EQ(UIControl_CheckBox_setCheckState(box, 1), 0);

  // Three radios in one panel, one in another.
  UIControl_Panel *a = panel(~0u, 0, 60, 300, 40), *bp = panel(~0u, 0, 120, 300, 40);
  UIControl_Container_add((UIControl_Control *)top, (UIControl_Control *)a);
  UIControl_Container_add((UIControl_Control *)top, (UIControl_Control *)bp);
  UIControl_Control *r[4];
  EventLog radios;
  for (int i = 0; i < 4; i++) {
    UIControl_RadioButton *rb = nullptr;
    ASSERT_EQ(UIControl_RadioButton_create(uc, &rb), 0);
    r[i] = (UIControl_Control *)rb;
    // The first three buttons sit side by side in one panel at x = 0, 70 and 140; the fourth goes
    // alone into the other panel, at x = 0.
    put(r[i], 70 * (i % 3), 0, 60, 30, (UIControl_Control *)(i < 3 ? a : bp));
    radios.listen(r[i], 0x43, 0, 0x2);
  }
  ASSERT_EQ(UIControl_RadioButton_setCheckState(r[0], 1), 0);
  // Checking r[3] must leave r[0] checked, since a group ends at its container. The log is emptied
  // afterwards so that only the clicks count.
  ASSERT_EQ(UIControl_RadioButton_setCheckState(r[3], 1), 0);
  radios.events.clear();
  // Reuses the check box's click. It is handed straight to r[1], so the point does not need to
  // match where that button sits.
  UIControl_Control_processUIEvent(r[1], &click, 2);
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[0]), 2);
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[1]), 1);
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[2]), 2);
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[3]), 1); // another container
  EXPECT_EQ(radios.events.size(), 2u);                      // r1 on, r0 off
  UIControl_Control_processUIEvent(r[1], &click, 2);        // checked stays checked
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[1]), 1);
  EXPECT_EQ(radios.events.size(), 2u);
  // A click cannot uncheck a radio button, but code can still set another state directly.
  EXPECT_EQ(UIControl_RadioButton_setCheckState(r[1], 3), 0);
  EXPECT_EQ(UIControl_RadioButton_getCheckState(r[1]), 3);
}

} // namespace
