// Text fields made through the control manager: queries and defaults, an
// object without its control, the batch update's order, text parameters
// applied in full around a refused alignment, fonts (also on a field with
// no font object), the "textfield" properties, editing events to a client
// and the model's editing triggers while enabled.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/event_classes.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield.h"
#include "ui/interfaces/ctrl_textfield.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/interfaces/tests/manager_fixture.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

// Laying text out needs the font engine (the DejaVu and Liberation fonts).
class TextFieldClass : public ManagerTest {
protected:
  // The base class goes first because the fonts are started with its context. If the start fails,
  // the test body is skipped but TearDown still runs.
  void SetUp() override {
    ManagerTest::SetUp();
    ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
  }
  // The controls are released before the fonts stop, since text fields use them, and newest first.
  // The list is then emptied so that ManagerTest::TearDown finds no pointers to controls already
  // released.
  void TearDown() override {
    for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
    made.clear();
    fonts.stop();
    ManagerTest::TearDown();
  }
  WidgetFonts fonts;
  static const IControlTextField_Methods *TM(IControlBaseClass *o) {
    return (const IControlTextField_Methods *)o->base.methodTable;
  }
  // Takes ownership of the string: copies it and frees it with Pal_Mem_free. A null becomes
  // "(null)", so it can't be taken for an empty text.
  static std::string text(char *s) {
    std::string out = s != nullptr ? s : "(null)";
    Pal_Mem_free(s);
    return out;
  }
  // Starts from 99, a position none of the tests expects, so a call that succeeds without writing
  // the position is noticed.
  static uint32_t caret(IControlBaseClass *o) {
    uint32_t at = 99;
    EXPECT_EQ(number(TM(o)->getCursorPosition(o, &at)), 0);
    return at;
  }
};

TEST_F(TextFieldClass, QueriesAndDefaults) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->base.methodCount, 104);
  EXPECT_EQ(f->data.uiModelType, 48);
  // The field answers its own id and the base ids, but not 0x1060008 or 0x1060009.
  struct { InterfaceID id; bool answers; } rows[] = {
      {0, true}, {0x1060000, true}, {0x1060018, true}, {0x1060008, false}, {0x1060009, false}};
  for (auto &row : rows) {
    IUnknownBaseClass *q = IUnknown_queryInterface(f, row.id);
    EXPECT_EQ(q != nullptr, row.answers) << std::hex << row.id;
    IUnknown_release(q);
  }
  EXPECT_EQ(text(TM(f)->getText(f)), "");
  int32_t lines = -1;
  EXPECT_EQ(number(TM(f)->getLineCount(f, &lines)), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(TM(f)->getMultiline(f), 1);
  EXPECT_EQ(TM(f)->getWrapping(f), 0);
  EXPECT_EQ(TM(f)->getEditMode(f), 2);
  // Inline entry is not enabled here: mode 1 is kept as the modal mode.
  EXPECT_EQ(number(TM(f)->setEditMode(f, 1)), 0);
  EXPECT_EQ(TM(f)->getEditMode(f), 2);
  IPFontClass *font = TM(f)->getFont(f);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 24);
  EXPECT_STREQ(font->name, "times");
  // getFont hands out a reference, which the caller has to release.
  IUnknown_release(font);
  // Null text changes nothing; inserting goes to the caret.
  EXPECT_EQ(number(TM(f)->setText(f, "held")), 0);
  EXPECT_EQ(number(TM(f)->setText(f, nullptr)), 0);
  EXPECT_EQ(number(TM(f)->insertText(f, nullptr)), 0);
  EXPECT_EQ(number(TM(f)->setCursorPosition(f, 2)), 0);
  EXPECT_EQ(number(TM(f)->insertText(f, "é-")), 0);
  EXPECT_EQ(text(TM(f)->getText(f)), "heé-ld");
  // The caret counts characters, not UTF-8 bytes: from 2 it moves by two for "é-", although that
  // text is three bytes long.
  EXPECT_EQ(caret(f), 4u);
  // A position past the end is not an error; it is cut to the text's length, here 6 characters.
  EXPECT_EQ(number(TM(f)->setCursorPosition(f, 400)), 0);
  EXPECT_EQ(caret(f), 6u);
}

TEST_F(TextFieldClass, AnObjectWithoutItsControlAnswersDefaults) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID);
  ASSERT_NE(f, nullptr);
  // Kept so that the field can be given its control back after the loop.
  UIControl_Control *saved = f->data.implementation;
  // The first pass uses a null object, the second a real object whose control pointer is cleared;
  // both must give the same answers.
  for (IControlBaseClass *o : {(IControlBaseClass *)nullptr, f}) {
    if (o == f) f->data.implementation = nullptr;
    EXPECT_EQ(IControlTextFieldClass_getMultiline(o), 1);
    // This fallback differs from a live field, which starts in edit mode 2.
    EXPECT_EQ(IControlTextFieldClass_getEditMode(o), 1);
    EXPECT_EQ(IControlTextFieldClass_getWrapping(o), 0);
    EXPECT_EQ(IControlTextFieldClass_getPasswordMode(o), 0);
    EXPECT_EQ(IControlTextFieldClass_getTapCaretMode(o), 0);
    EXPECT_EQ(IControlTextFieldClass_getAutoScrollMode(o), 0);
    EXPECT_EQ(IControlTextFieldClass_getUnboundedControlHeight(o), 0);
    EXPECT_EQ(IControlTextFieldClass_getText(o), nullptr);
    EXPECT_EQ(IControlTextFieldClass_getFont(o), nullptr);
    EXPECT_EQ(IControlTextFieldClass_getTextParams(o), nullptr);
    uint32_t at = 0;
    EXPECT_EQ(number(IControlTextFieldClass_getCursorPosition(o, &at)), 8);
    EXPECT_EQ(number(IControlTextFieldClass_setText(o, "x")), 8);
    EXPECT_EQ(number(IControlTextFieldClass_setEditMode(o, 0)), 8);
    IControlTextFieldClass_setPasswordMode(o, 1); // nothing to do, no crash
  }
  // Must come before the fixture releases the field, or the release would no longer find the
  // control. It also means that the two refusals below are due to the null argument alone.
  f->data.implementation = saved;
  // A null element is refused.
  EXPECT_EQ(number(TM(f)->setFont(f, nullptr)), 8);
  EXPECT_EQ(number(TM(f)->setTextParams(f, nullptr)), 8);
}

TEST_F(TextFieldClass, BatchUpdateSetsTheTextBeforeTheCaret) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID);
  uint32_t none[2] = {0, 0};
  // Text alone puts the caret at its end.
  EXPECT_EQ(number(TM(f)->update(f, nullptr, none, 0, 0, 0, 0, 0, "abc", 0, 0, 0, 0, 0, 0, 0x80)), 0);
  EXPECT_EQ(caret(f), 3u);
  // Text, multi-line off, wrapping on, caret 1 and edit mode 0 together.
  EXPECT_EQ(number(TM(f)->update(f, nullptr, none, 0, 0, 0, 0, 0, "wxyz", 0, 1, 1, 0, 0, 0, 0x2780)), 0);
  EXPECT_EQ(text(TM(f)->getText(f)), "wxyz");
  // Setting the text moves the caret to its end, so a caret applied first would have ended at 4.
  // The 1 shows that the text comes first.
  EXPECT_EQ(caret(f), 1u);
  EXPECT_EQ(TM(f)->getMultiline(f), 0);
  EXPECT_EQ(TM(f)->getWrapping(f), 1);
  EXPECT_EQ(TM(f)->getEditMode(f), 0);
  // Bit 0x1000 means nothing; no flags change nothing.
  EXPECT_EQ(number(TM(f)->update(f, nullptr, none, 0, 0, 0, 0, 0, "zz", 1, 0, 3, 0, 0, 2, 0x1000)), 0);
  EXPECT_EQ(text(TM(f)->getText(f)), "wxyz");
  // A null object is refused even when no flag asks for a change.
  EXPECT_EQ(number(IControlTextFieldClass_update(nullptr, nullptr, none, 0, 0, 0, 0, 0, "", 0, 0, 0, 0, 0, 0, 0)),
            8);
}

TEST_F(TextFieldClass, TextParametersApplyAllFourAroundARefusal) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID);
  UIControl_Control *c = GetControlImpl(f);
  // The rows build on each other, as alignment and truncation are not reset in between. Row 2:
  // alignment 13 is refused and 4 stays, yet truncation 2 is applied. Row 3: alignment 5 is
  // applied and truncation 0 refused, so 2 stays. Row 4: both are refused, leaving 5 and 2. One
  // refusal is enough for the call to return 8.
  struct { int32_t alignment, truncation; int code; uint32_t wantAlignment, wantTruncation; } rows[] = {
      {4, 3, 0, 4, 3}, {13, 2, 8, 4, 2}, {5, 0, 8, 5, 2}, {0, 9, 8, 5, 2}};
  for (auto &row : rows) {
    ITextParamsClass *p = TM(f)->getTextParams(f);
    ASSERT_NE(p, nullptr);
    IUnknown_release(ITextParamsClass_setColour(p, 0x102030));
    IUnknown_release(ITextParamsClass_setAlpha(p, 77));
    p->alignment = row.alignment; // values the element itself might refuse
    p->truncation = row.truncation;
    EXPECT_EQ(number(TM(f)->setTextParams(f, p)), row.code) << row.alignment << " " << row.truncation;
    IUnknown_release(p);
    EXPECT_EQ(UIControl_TextField_getColour(c), 0x102030u);
    EXPECT_EQ(UIControl_TextField_getAlpha(c), 77);
    EXPECT_EQ(UIControl_TextField_getAlignment(c), row.wantAlignment);
    EXPECT_EQ(UIControl_TextField_getTruncation(c), row.wantTruncation);
    // Colour and alpha are put back so that the next row has to write them again to pass, even
    // when its alignment is refused.
    UIControl_TextField_setColour(c, 0);
    UIControl_TextField_setAlpha(c, 255);
  }
  // The batch form writes only the flagged values.
  EXPECT_EQ(number(TM(f)->updateTextParams(f, 0xABCDEF, 9, 6, 1, 0x5)), 0);
  EXPECT_EQ(UIControl_TextField_getColour(c), 0xABCDEFu);
  EXPECT_EQ(UIControl_TextField_getAlpha(c), 255);
  EXPECT_EQ(UIControl_TextField_getAlignment(c), 6u);
}

TEST_F(TextFieldClass, FontsAndAFieldWithoutFont) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID);
  // 0x9 holds two flags, so only size 40 and weight 6 are taken over.
  EXPECT_EQ(number(TM(f)->updateFont(f, 40, "DejaVu Sans", 0, 6, 0, 0x9)), 0);
  IPFontClass *font = TM(f)->getFont(f);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 40);
  EXPECT_STREQ(font->name, "times"); // the name was not flagged
  EXPECT_EQ(IPFontClass_getWeight(font), 6);
  // Without a font object: setFont succeeds and changes nothing, the batch
  // form has nothing to read.
  UIControl_TextField *impl = (UIControl_TextField *)GetControlImpl(f);
  // The field's font object is set aside here and put back at the end, so that the field has it
  // again when it is released.
  UIControl_Font *own = impl->font;
  impl->font = nullptr;
  EXPECT_EQ(TM(f)->getFont(f), nullptr);
  EXPECT_EQ(number(TM(f)->setFont(f, font)), 0);
  EXPECT_EQ(impl->font, nullptr);
  // The batch form changes single values of the present font, so without one it fails with 8,
  // where setFont above reports success.
  EXPECT_EQ(number(TM(f)->updateFont(f, 30, nullptr, 0, 0, 0, 0x1)), 8);
  impl->font = own;
  IUnknown_release(font);
}

TEST_F(TextFieldClass, ModelPropertiesGoToTheField) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID);
  UiModel_Value v{};
  UiModel_Value_fromInt(0, &v);
  // The handler is called directly with property numbers, so no model has to be loaded. Both calls
  // share the value 0, which is then replaced by 1 for the wrapping.
  handleTextfieldProperty(nullptr, 56, &v, f); // "multiline"
  handleTextfieldProperty(nullptr, 28, &v, f); // "editmode"
  UiModel_Value_fromInt(1, &v);
  handleTextfieldProperty(nullptr, 101, &v, f); // "wrapping"
  UiModel_Value s{};
  ASSERT_EQ(UiModel_Value_createString("Typed", 5, &s), 0);
  handleTextfieldProperty(nullptr, 89, &s, f); // "text"
  // The value is cleared before the text is read back, so the field must hold its own copy of
  // "Typed".
  UiModel_Value_clear(&s);
  EXPECT_EQ(TM(f)->getMultiline(f), 0);
  EXPECT_EQ(TM(f)->getEditMode(f), 0);
  EXPECT_EQ(TM(f)->getWrapping(f), 1);
  EXPECT_EQ(text(TM(f)->getText(f)), "Typed");
  // Without a control the handler returns 0 and does nothing.
  EXPECT_EQ(handleTextfieldProperty(nullptr, 89, &v, nullptr), 0);
}

// A client whose slots 11 and 12 record editing start (1) and finish (2).
std::vector<int> edits;
// The handlers record into a vector outside the class, as they get nothing but the event object. A
// test must clear it before it counts.
uintptr_t onStart(IControlEventClass *) {
  edits.push_back(1);
  return 0;
}
uintptr_t onFinish(IControlEventClass *) {
  edits.push_back(2);
  return 0;
}
// The base methods go in first, then the two editing slots. The client is created with 13 slots,
// so 12 is the last valid index.
void fillEditing(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IControlEvent_PlainFn *)table)[11] = onStart;
  ((IControlEvent_PlainFn *)table)[12] = onFinish;
}

TEST_F(TextFieldClass, EditingEventsReachAClientWhileEnabled) {
  IControlBaseClass *f = make(IControlTextFieldClass_ID, 5, 0, 0);
  IUnknown_release(IControlBase_methods(f)->setDimensions(f, 150, 40));
  UIControl_TextField *impl = (UIControl_TextField *)GetControlImpl(f);
  impl->inlineTextEntry = 1; // as with "Quarel_inlineTextEntry" 1
  // With inline entry on, mode 1 takes effect at once; without it the field would go on reporting
  // 2.
  EXPECT_EQ(number(TM(f)->setEditMode(f, 1)), 0);
  EXPECT_EQ(TM(f)->getEditMode(f), 1);
  IUnknownBaseClass *client = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x105000F, 13, fillEditing, nullptr);
  ASSERT_NE(client, nullptr);
  edits.clear();
  // The mask 0x3 covers the start event 0x1 and the finish event 0x2.
  EXPECT_EQ(number(IControlBase_methods(f)->registerEventHandler(f, 0, 0, 0x3, client)), 0);
  UIControl_UIEvent beginKey = {UIControl_UIEvent_Key, 0, {0xFFFF05, 0, 0, 0}};
  // The field gets the focus first, then the key event that starts the edit.
  UIControl_Control_setFocus(GetControlImpl(f), 1, 0);
  UIControl_Control_processUIEvent(GetControlImpl(f), &beginKey, 2);
  ASSERT_EQ(edits, std::vector<int>({1}));
  // Losing the focus ends the edit.
  UIControl_Control_setFocus(GetControlImpl(f), 0, 0);
  EXPECT_EQ(edits, std::vector<int>({1, 2}));
  // Disabled: the field's own events reach nobody.
  IUnknown_release(IControlBase_methods(f)->setEnabled(f, 0));
  UIControl_Control_Internal_fire(GetControlImpl(f), 0x11, 0, 0x1, 0, 0, 0, 0);
  UIControl_Control_Internal_fire(GetControlImpl(f), 0x11, 0, 0x2, 0, 0, 0, 0);
  EXPECT_EQ(edits.size(), 2u);
  IUnknown_release(IControlBase_methods(f)->setEnabled(f, 1));
  // The same finish event that was dropped above now arrives, so it was the disabled state that
  // held it back.
  UIControl_Control_Internal_fire(GetControlImpl(f), 0x11, 0, 0x2, 0, 0, 0, 0);
  EXPECT_EQ(edits, std::vector<int>({1, 2, 2}));
  // The field gives up the client before the test releases its own reference.
  IUnknown_release(IControlBase_methods(f)->deregisterEventHandler(f, 0, 0x7FFFFF, 0xFFFFFFFF, client));
  IUnknown_release(client);
}

} // namespace

// The model's "onEditingStart" and "onEditingFinish" sets apply when the
// field reports those events, and not while it is disabled.
TEST_F(TextFieldClass, ModelTriggersApplyTheirSets) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/textfield-model-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  {
    FILE *f = fopen((dir + "/system.model").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The start set changes only the text, while the finish set also changes wrapping, multi-line
    // and edit mode. That difference lets the checks below tell which set was applied.
    fputs("#metadata {\n name: system;\n}\n"
          "textfield:onEditingStart {\n text: started;\n}\n"
          "textfield:onEditingFinish {\n text: finished;\n wrapping: true;\n multiline: false;\n"
          " editmode: readonly;\n}\n",
          f);
    fclose(f);
  }
  // A model manager that already exists is used as it is; only one started here is shut down again
  // at the end.
  bool ownModels = UiModel_slot(ctx)->uiModelMan == nullptr;
  if (ownModels) ASSERT_EQ(UiModelMan_initialise(ctx), 0);
  ASSERT_EQ(UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, dir.c_str()), 0);
  CtrlRunTimeContext *rtc = nullptr;
  ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 0, &rtc), 0);
  // The field is made with the run-time context so that the model's sets can be found for it.
  IControlBaseClass *f = make(IControlTextFieldClass_ID, 5, 0, 0, rtc);
  ASSERT_NE(f, nullptr);
  UIControl_Control *c = GetControlImpl(f);
  EXPECT_EQ(number(TM(f)->setText(f, "x")), 0);
  IUnknown_release(IControlBase_methods(f)->setEnabled(f, 0));
  UIControl_Control_Internal_fire(c, 0x11, 0, 0x1, 0, 0, 0, 0);
  // The text is still "x": a disabled field applies no set.
  EXPECT_EQ(text(TM(f)->getText(f)), "x");
  IUnknown_release(IControlBase_methods(f)->setEnabled(f, 1));
  UIControl_Control_Internal_fire(c, 0x11, 0, 0x1, 0, 0, 0, 0);
  EXPECT_EQ(text(TM(f)->getText(f)), "started");
  // Still off, since only the finish set names wrapping.
  EXPECT_EQ(TM(f)->getWrapping(f), 0);
  UIControl_Control_Internal_fire(c, 0x11, 0, 0x2, 0, 0, 0, 0);
  EXPECT_EQ(text(TM(f)->getText(f)), "finished");
  // Flags and the edit mode as the model writes them: booleans, keywords.
  EXPECT_EQ(TM(f)->getWrapping(f), 1);
  EXPECT_EQ(TM(f)->getMultiline(f), 0);
  // The keyword "readonly" arrives as edit mode 0, the field having started in mode 2.
  EXPECT_EQ(TM(f)->getEditMode(f), 0);
  // The controls go before the run-time context they were made with, and that goes before the
  // model manager. Emptying the list leaves nothing for TearDown to release a second time.
  for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
  made.clear();
  CtrlRunTimeContext_finalise(rtc);
  if (ownModels) UiModelMan_finalise(ctx);
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}
