// The text-bearing handles' property caches over recording controls: the
// flush order (background, border, font, text parameters, class update,
// then accelerator key, focus index and drag support), what a failing step
// leaves, the tag lists, and the text and element members in and out of a
// batch.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/text/ue2_text_control.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

// An expected log: note() adds one line for a call on a control, and the tests compare what take()
// returns with such a list, so the order, number and arguments of the calls all count.
typedef std::vector<std::string> Lines;

// A recording text control: the recording control's slots, then the
// button's (or the label's) and the check box's.
struct RecText {
  // Has to stay first: RT() and rt() cast a control's own address to RecText.
  Rec rec;
  // Holds 127 characters and the terminator; rtSetText cuts a longer text.
  char text[128];
  int32_t autoSize, state, alignment;
  // Tests set it as a mask while rtFail takes the bit's index: 1 fails updateFont, 2
  // updateTextParams, 4 update or updateCheckBox.
  int32_t failText; // bit 0 updateFont, bit 1 updateTextParams, bit 2 update
  // The control's own reference, like font's: the getters add one for the caller and rtDestructor
  // releases this one.
  ITextParamsClass *params;
  IPFontClass *font;
};
RecText *RT(IControlObj *o) { return (RecText *)o; }

// Callers note their line before they ask for the failure, so a failed step still shows in the
// log. With failText 4, bit 2 gives (4 >> 2) & 1 = 1 and error 0x66, while bits 0 and 1 give no
// error.
IErrorClass *rtFail(IControlObj *o, int bit) {
  return (RT(o)->failText >> bit) & 1 ? IError_createError(o->base.context, 0x66) : nullptr;
}
IErrorClass *rtSetText(IControlObj *o, const char *t) {
  note(std::string("setText ") + (t ? t : "null"));
  snprintf(RT(o)->text, sizeof RT(o)->text, "%s", t ? t : "");
  return nullptr;
}
// The result is a fresh copy that the caller has to free.
char *rtGetText(IControlObj *o) {
  note("getText");
  return Ustring_strdup(RT(o)->text);
}
// Null is refused with error 8 and leaves no line in the log, as in rtSetFont; the tests see the 8
// come back through the handle's setter.
IErrorClass *rtSetTextParams(IControlObj *o, ITextParamsClass *p) {
  if (p == nullptr) return IError_createError(o->base.context, 8);
  note("setTextParams " + S(p->colour) + " " + S(p->alignment));
  return nullptr;
}
// A control may have no element: null is then returned without a reference. Otherwise the caller
// owns the reference added here and must release it.
ITextParamsClass *rtGetTextParams(IControlObj *o) {
  if (RT(o)->params == nullptr) return nullptr;
  IUnknown_addRef(RT(o)->params);
  return RT(o)->params;
}
IErrorClass *rtSetFont(IControlObj *o, IPFontClass *f) {
  if (f == nullptr) return IError_createError(o->base.context, 8);
  note("setFont " + S(f->size) + " " + f->name);
  return nullptr;
}
IPFontClass *rtGetFont(IControlObj *o) {
  if (RT(o)->font == nullptr) return nullptr;
  IUnknown_addRef(RT(o)->font);
  return RT(o)->font;
}
// The comma expression notes the call, stores the value and yields the null that means success.
IErrorClass *rtSetAutoSize(IControlObj *o, int32_t v) { return note("setAutoSize " + S(v)), RT(o)->autoSize = v, nullptr; }
int32_t rtGetAutoSize(IControlObj *o) { return note("getAutoSize"), RT(o)->autoSize; }
// Lists the set bits among the first 61 of a mask of 32-bit words, each with a leading space: bit
// 33 is bit 1 of mask[1]. An empty mask gives an empty string, so the log then reads "update
// numbers text=".
std::string dirtyNumbers(const uint32_t *mask) {
  std::string s;
  for (int n = 0; n < 61; n++)
    if (mask[n / 32] & (1u << (n % 32))) s += " " + S(n);
  return s;
}
// Notes which numbers are marked in the mask but not their values, so the log can't show a wrong
// position, only a missing or extra mark. A null text prints as "null" and differs from an empty
// one, which prints nothing.
IErrorClass *rtUpdate(IControlObj *o, const int32_t *, const uint32_t *mask, int32_t, int32_t, int32_t, int32_t,
                      intptr_t, const char *text, int32_t autoSize, uint32_t flags) {
  note("update numbers" + dirtyNumbers(mask) + " text=" + (text ? text : "null") + " auto=" + S(autoSize) +
       " flags=" + S(flags));
  return rtFail(o, 2);
}
// Values are noted whether or not their flag is set; the flags tell which of them the caller
// means.
IErrorClass *rtUpdateTextParams(IControlObj *o, uint32_t colour, int32_t alpha, int32_t alignment, int32_t truncation,
                                uint32_t flags) {
  note("updateTextParams " + S(colour) + " " + S(alpha) + " " + S(alignment) + " " + S(truncation) +
       " flags=" + S(flags));
  return rtFail(o, 1);
}
IErrorClass *rtUpdateFont(IControlObj *o, int32_t size, const char *name, int32_t style, int32_t weight, int32_t mode,
                          uint32_t flags) {
  note("updateFont " + S(size) + " " + (name ? name : "null") + " " + S(style) + " " + S(weight) + " " + S(mode) +
       " flags=" + S(flags));
  return rtFail(o, 0);
}
int32_t rtAscender(IControlObj *) { return 17; }
// The check box's counterpart of rtUpdate: it carries alignment and state in place of auto size,
// and shares failure bit 2 with it.
IErrorClass *rtUpdateCheckBox(IControlObj *o, const int32_t *, const uint32_t *mask, int32_t, int32_t, int32_t,
                              int32_t, intptr_t, const char *text, int32_t alignment, int32_t state, uint32_t flags) {
  note("updateCheckBox numbers" + dirtyNumbers(mask) + " text=" + (text ? text : "null") + " alignment=" +
       S(alignment) + " state=" + S(state) + " flags=" + S(flags));
  return rtFail(o, 2);
}

// Serves buttons and check boxes alike, since the check box's table begins with the button's.
// recFill goes first, so that the text slots set here replace whatever it put there. The last
// assignment lies beyond the button's part, so the table needs the check box's slot count even for
// a button.
void fillButtonLike(void *table) {
  recFill(table);
  IControlCheckBox_Methods *t = (IControlCheckBox_Methods *)table;
  IControlButton_Methods *b = &t->button;
  b->setText = rtSetText;
  b->getText = rtGetText;
  b->setTextParams = rtSetTextParams;
  b->getTextParams = rtGetTextParams;
  b->setFont = rtSetFont;
  b->getFont = rtGetFont;
  b->setAutoSize = rtSetAutoSize;
  b->getAutoSize = rtGetAutoSize;
  b->update = rtUpdate;
  b->updateTextParams = rtUpdateTextParams;
  b->updateFont = rtUpdateFont;
  b->getAscenderHeight = rtAscender;
  t->updateCheckBox = rtUpdateCheckBox;
}
// The same functions in the label's own table layout; there is no check box slot to fill.
void fillLabelLike(void *table) {
  recFill(table);
  IControlLabel_Methods *l = (IControlLabel_Methods *)table;
  l->setText = rtSetText;
  l->getText = rtGetText;
  l->setTextParams = rtSetTextParams;
  l->getTextParams = rtGetTextParams;
  l->setFont = rtSetFont;
  l->getFont = rtGetFont;
  l->setAutoSize = rtSetAutoSize;
  l->getAutoSize = rtGetAutoSize;
  l->update = rtUpdate;
  l->updateTextParams = rtUpdateTextParams;
  l->updateFont = rtUpdateFont;
  l->getAscenderHeight = rtAscender;
}
// Drops the two elements while the object still exists, then leaves the rest to recDestructor. The
// font can be null here, as ElementsInAndOutOfABatch clears it.
void rtDestructor(IUnknownBaseClass *o) {
  IUnknown_release(RT((IControlObj *)o)->params);
  IUnknown_release(RT((IControlObj *)o)->font);
  recDestructor(o);
}

// Stands in for the manager's createControl. Only the label ID gets the label's table; any other
// ID gets the check box's, which also fits a button. The slot count and the fill function must be
// chosen together, or the fill would write slots the table doesn't have.
IUnknownBaseClass *createTextControl(IUnknownBaseClass *self, CtrlRunTimeContext *, InterfaceID id, int32_t controlId,
                                     const char *, int32_t, int32_t) {
  bool isLabel = id == UE2Control_LabelID;
  RecText *r = (RecText *)IUnknownBaseClass_new(self->context, sizeof(RecText), RecClassId,
                                                isLabel ? IControlLabel_SlotCount : IControlCheckBox_SlotCount,
                                                isLabel ? fillLabelLike : fillButtonLike, rtDestructor);
  if (r == nullptr) return nullptr;
  r->rec.reported = id;
  r->rec.controlId = controlId;
  // Both start as fresh elements with the reference owned by the control, so getFont and
  // getTextParams have something to return from the start.
  r->params = ITextParamsClass_new(self->context);
  r->font = IPFontClass_new(self->context);
  return &r->rec.base.base;
}

class UE2TextCacheTest : public UE2Test {
protected:
  // The base SetUp must run first, as it provides the controlManager whose slot is replaced here.
  // Controls made afterwards are RecText objects, which rt() relies on.
  void SetUp() override {
    UE2Test::SetUp();
    ((IControlMgr_Methods *)controlManager->methodTable)->createControl = createTextControl;
  }
  static RecText *rt(UE2Control *h) { return (RecText *)h->controlInterface; }
};

// The kind goes in beside the handle because the UE2TextControl functions are shared by the three
// classes; it must match the control the handle was made for.
const UE2TextControlKind *B = &UE2Button_textKind;
const UE2TextControlKind *L = &UE2Label_textKind;
const UE2TextControlKind *C = &UE2CheckBox_textKind;

// Passes tag and value pairs on as a va_list. The list must end with a tag of 0, and each value
// needs the type its tag expects, as the compiler can't check either.
UE2Error *textList(UE2Control *h, const UE2TextControlKind *k, ...) {
  va_list tags;
  va_start(tags, k);
  UE2Error *e = UE2TextControl_setTextProperties(h, k, &tags);
  va_end(tags);
  return e;
}
UE2Error *fontList(UE2Control *h, const UE2TextControlKind *k, ...) {
  va_list tags;
  va_start(tags, k);
  UE2Error *e = UE2TextControl_setFontProperties(h, k, &tags);
  va_end(tags);
  return e;
}

TEST_F(UE2TextCacheTest, TheFlushRunsInItsOrderInOnePass) {
  UE2Control *h = make(UE2Control_ButtonID);
  // Empties the log of what creating the control noted, so that only the batch's calls are
  // compared.
  take();
  run([&] {
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0); // nothing open: nothing done
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, B)), 0);
    UE2PropertyCache *first = h->propertyCache;
    EXPECT_EQ(number(UE2TextControl_beginPropertyCache(h, B)), 0); // no nesting
    EXPECT_EQ(h->propertyCache, first);
    EXPECT_EQ(number(UE2Control_setPosition(h, 10, 20)), 0);
    int32_t x = 0, y = 0, visible = 9;
    EXPECT_EQ(number(UE2Control_getPosition(h, &x, &y)), 0);
    EXPECT_EQ(x * 100 + y, 1020);
    EXPECT_EQ(number(UE2Control_getVisible(h, &visible)), 0); // not set in the batch: the control's
    // The second text replaces the first in the cache, so the flush sends one update with "second"
    // only.
    EXPECT_EQ(number(UE2TextControl_setText(h, B, "first")), 0);
    EXPECT_EQ(number(UE2TextControl_setText(h, B, "second")), 0);
    char *text = nullptr;
    EXPECT_EQ(number(UE2TextControl_getText(h, B, &text)), 0);
    EXPECT_STREQ(text, "second");
    Pal_Mem_free(text);
    // The setter passed here does nothing and the getter below returns -1. Reading back 1
    // therefore proves that both calls used the cache and neither function.
    EXPECT_EQ(number(UE2TextControl_setCached(h, offsetof(UE2ButtonPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                              1, [](UE2Control *, int32_t) -> IErrorClass * { return nullptr; })),
              0);
    int32_t autoSize = 0;
    EXPECT_EQ(number(UE2TextControl_getCached(h, offsetof(UE2ButtonPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                              &autoSize, [](UE2Control *) { return -1; })),
              0);
    EXPECT_EQ(autoSize, 1);
    EXPECT_EQ(number(fontList(h, B, 2, 14, 1, "DejaVu Sans", 0)), 0);
    EXPECT_EQ(number(textList(h, B, 1, 0xFF0000, 3, 4, 0)), 0);
    EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 1, 0x00FF00, 0)), 0);
    EXPECT_EQ(number(UE2Control_setFocusIndex(h, 3)), 0);
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0);
    EXPECT_EQ(h->propertyCache, nullptr);
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0);
  });
  // Setting order doesn't matter: text was set first, yet it goes out after background, font and
  // text parameters. Values not set appear as 0, and the flags name the set ones: size and name
  // give 1 + 2 = 3, colour and alignment 1 + 4 = 5. Numbers 0 and 1 come from setPosition. The
  // focus index has its own call after the update.
  EXPECT_EQ(take(), (Lines{"updateBackground style=0 path=null imageAlpha=0 colour=65280 colourAlpha=0 tile=0x0 auto=0 "
                           "share=0 orientation=0 margins=0,0,0,0 flags=8",
                           "updateFont 14 DejaVu Sans 0 0 0 flags=3", "updateTextParams 16711680 0 4 0 flags=5",
                           "update numbers 0 1 text=second auto=1 flags=416", "setFocusIndex 3"}));
  run([&] { UE2Control_destroy(h); });
}

// A failing font update leaves the cache open; the next end resumes from
// the font without sending the background (or its image) again.
TEST_F(UE2TextCacheTest, AFailedElementStepResumesThere) {
  UE2Control *h = make(UE2Control_LabelID);
  take();
  run([&] {
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, L)), 0);
    EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 3, "a.png", 0)), 0);
    EXPECT_EQ(number(UE2Control_setBorderProperties(h, 3, 2, 0)), 0);
    EXPECT_EQ(number(fontList(h, L, 4, 6, 0)), 0);
    EXPECT_EQ(number(UE2TextControl_setText(h, L, nullptr)), 0); // recorded as empty
    // Bit 0 fails updateFont, the step after background and border.
    rt(h)->failText = 1;
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, L)), 0x66);
    // The cache has to survive, or the second end would find nothing open, return 0 and lose the
    // font and the text.
    ASSERT_NE(h->propertyCache, nullptr);
    rt(h)->failText = 0;
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, L)), 0);
    EXPECT_EQ(h->propertyCache, nullptr);
  });
  // The font line appears twice, once for the failed try and once for the retry, while background
  // and border appear once. The null text shows as "text=" with flag 128, so it counts as set.
  EXPECT_EQ(take(), (Lines{"updateBackground style=0 path=a.png imageAlpha=0 colour=0 colourAlpha=0 tile=0x0 auto=0 "
                           "share=0 orientation=0 margins=0,0,0,0 flags=1",
                           "updateBorder 0 0 2 flags=4", "updateFont 0 null 0 6 0 flags=8",
                           "updateFont 0 null 0 6 0 flags=8", "update numbers text= auto=0 flags=128"}));
  run([&] { UE2Control_destroy(h); });
}

// A failing class update closes the cache all the same, and what would
// follow it is not applied.
TEST_F(UE2TextCacheTest, AFailedUpdateClosesTheCache) {
  UE2Control *h = make(UE2Control_ButtonID);
  take();
  run([&] {
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, B)), 0);
    EXPECT_EQ(number(UE2Control_setAcceleratorKey(h, 65)), 0);
    // Bit 2 fails the class update, the last step before the accelerator key would be set.
    rt(h)->failText = 4;
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0x66);
    EXPECT_EQ(h->propertyCache, nullptr);
    UE2Control_destroy(h);
  });
  // Flag 16 shows that the key was pending, but no accelerator call follows. The text is null
  // because none was set, unlike the empty text of a batch that set null.
  EXPECT_EQ(take(), (Lines{"update numbers text=null auto=0 flags=16"}));
}

TEST_F(UE2TextCacheTest, TagListsWithoutACache) {
  UE2Control *h = make(UE2Control_ButtonID);
  take();
  run([&] {
    EXPECT_EQ(number(textList(h, B, 2, 128, 0)), 0);
    EXPECT_EQ(number(fontList(h, B, 2, 14, 4, 6, 0)), 0);
    // Tag 2 is valid but tag 6 is not, and the log has no line for this list: one bad tag keeps
    // the whole list from being applied.
    EXPECT_EQ(number(textList(h, B, 2, 1, 6, 1, 0)), UE2Error_BadArgument);
    EXPECT_EQ(number(fontList(h, B, 6, 1, 0)), UE2Error_BadArgument);
    UE2Control_destroy(h);
  });
  // Each good list goes out at once as a single update. Only alpha is flagged (2), so the 5 and 1
  // beside it are unflagged filler; size and weight give 1 + 8 = 9.
  EXPECT_EQ(take(), (Lines{"updateTextParams 0 128 5 1 flags=2", "updateFont 14 null 0 6 0 flags=9"}));
}

TEST_F(UE2TextCacheTest, TheCheckBoxBatchCarriesAlignmentAndState) {
  UE2Control *h = make(UE2Control_CheckBoxID);
  take();
  run([&] {
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, C)), 0);
    // Reports success without a note. Were it called in place of the cache, the value would be
    // missing from the expected updateCheckBox line.
    auto never = [](UE2Control *, int32_t) -> IErrorClass * { return nullptr; };
    EXPECT_EQ(number(UE2TextControl_setCached(h, offsetof(UE2CheckBoxPropertyCache, checkState),
                                              UE2PropertyCache_CheckState, 1, never)),
              0);
    EXPECT_EQ(number(UE2TextControl_setCached(h, offsetof(UE2CheckBoxPropertyCache, checkAlignment),
                                              UE2PropertyCache_CheckAlignment, 6, never)),
              0);
    EXPECT_EQ(number(UE2TextControl_setText(h, C, "Tick")), 0);
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, C)), 0);
    UE2Control_destroy(h);
  });
  // One call carries all three values: 1664 is 128 for the text plus 512 and 1024 for alignment
  // and state.
  EXPECT_EQ(take(), (Lines{"updateCheckBox numbers text=Tick alignment=6 state=1 flags=1664"}));
}

// Elements in and out of a batch: an element with pending values lends
// them to the batch; one without applies at once; a null one changes
// nothing in a batch and is refused by the control outside one.
TEST_F(UE2TextCacheTest, ElementsInAndOutOfABatch) {
  UE2Control *h = make(UE2Control_ButtonID);
  take();
  run([&] {
    UE2Font *font = nullptr;
    UE2TextParams *params = nullptr;
    // Taken before the batch opens, so this handle has no pending values of its own, unlike params
    // below.
    EXPECT_EQ(number(UE2TextControl_getFont(h, B, &font)), 0);
    EXPECT_EQ(number(UE2TextControl_setFont(h, B, nullptr)), 8);
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, B)), 0);
    EXPECT_EQ(number(UE2TextControl_setFont(h, B, nullptr)), 0);
    EXPECT_EQ(number(UE2Font_setSize(font, 30)), 0); // no cache yet: the element changes
    // The log shows setFont rather than updateFont, and ahead of the flush, which proves that the
    // batch was bypassed. The name after 30 is empty, as only the size was set.
    EXPECT_EQ(number(UE2TextControl_setFont(h, B, font)), 0); // applied at once
    // Read back in the batch: the element carries the pending values.
    EXPECT_EQ(number(UE2TextControl_getTextParams(h, B, &params)), 0);
    // The setColour below needs this cache: without it the colour would change the element itself
    // and never become a pending value.
    ASSERT_NE(params->elementCache, nullptr);
    EXPECT_EQ(number(UE2TextParams_setColour(params, 0x123)), 0);
    EXPECT_EQ(number(UE2TextControl_setTextParams(h, B, params)), 0); // into the batch
    uint32_t colour = 0;
    // A second handle, so that the colour read is the batch's and not just what params still
    // holds.
    UE2TextParams *again = nullptr;
    EXPECT_EQ(number(UE2TextControl_getTextParams(h, B, &again)), 0);
    EXPECT_EQ(number(UE2TextParams_getColour(again, &colour)), 0);
    EXPECT_EQ(colour, 0x123u);
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0);
    UE2TextParams_destroy(again);
    UE2TextParams_destroy(params);
    UE2Font_destroy(font);
    // A control without a font gives UE2Error_BadArgument and no handle.
    IUnknown_release(rt(h)->font);
    // Cleared after the release, or rtDestructor would release the same font again.
    rt(h)->font = nullptr;
    // A non-null preset, so that the null found afterwards must have been written by the failing
    // getter.
    UE2Font *none = (UE2Font *)0x1;
    EXPECT_EQ(number(UE2TextControl_getFont(h, B, &none)), UE2Error_BadArgument);
    EXPECT_EQ(none, nullptr);
    UE2Control_destroy(h);
  });
  // 0x123 is 291. The class update runs even with nothing for it to carry, hence flags=0.
  EXPECT_EQ(take(), (Lines{"setFont 30 ", "updateTextParams 291 0 0 0 flags=1", "update numbers text=null auto=0 flags=0"}));
}

// Text from a resource reaches the control at once, also in a batch, and
// text set in the batch overwrites it at the flush.
TEST_F(UE2TextCacheTest, TextFromAResourceIsNeverCached) {
  UE2Control *h = make(UE2Control_ButtonID);
  // Either outcome is accepted, since it depends on whether resource 1 can be found; the checks at
  // the end branch on it.
  int resourceResult = -1;
  take();
  run([&] {
    ASSERT_EQ(number(UE2TextControl_beginPropertyCache(h, B)), 0);
    resourceResult = number(UE2TextControl_setTextFromResourceId(h, 1));
    EXPECT_EQ(number(UE2TextControl_setText(h, B, "batch")), 0);
    EXPECT_EQ(number(UE2TextControl_endPropertyCache(h, B)), 0);
    UE2Control_destroy(h);
  });
  Lines log = take();
  // Must stop the test here, as back() and front() need a non-empty log.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "update numbers text=batch auto=0 flags=128");
  // Found or not, the lookup went straight to the control: a found string
  // was set before the flush, a missing one left the text alone.
  if (resourceResult == 0) EXPECT_EQ(log.front().rfind("setText ", 0), 0u);
  else EXPECT_EQ(log.size(), 1u);
}

} // namespace
