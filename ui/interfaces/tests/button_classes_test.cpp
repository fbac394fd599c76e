// Buttons, labels, check boxes and radio buttons made through the control
// manager: defaults after initialisation, text round trips, batch update
// order, query rules, events to a client, check states, the alignment map
// and whole-URL image paths.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/text/text.h"
#include "ui/component/event_classes.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/tests/manager_fixture.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

// Checks buttons, labels, check boxes and radio buttons by calling them through their method
// tables and comparing error numbers, strings and states. Controls come from the fixture's make,
// and the casts below choose the table layout without checking the object's class. The two model
// tests write model files to a temporary folder, load them and undo the set-up in reverse:
// controls first, then contexts and models, then fonts. Events are observed through client objects
// whose handlers append to the shared calls list.
class ButtonClasses : public ManagerTest {
protected:
  // The cast is unchecked. The model test also uses it on a label to read auto-size, so it relies
  // on that slot lying at the same place in both tables.
  static const IControlButton_Methods *BM(IControlBaseClass *o) {
    return (const IControlButton_Methods *)o->base.methodTable;
  }
  static const IControlLabel_Methods *LM(IControlBaseClass *o) {
    return (const IControlLabel_Methods *)o->base.methodTable;
  }
  // Serves radio buttons as well as check boxes. The button's slots are reached through the
  // table's button member.
  static const IControlCheckBox_Methods *CM(IControlBaseClass *o) {
    return (const IControlCheckBox_Methods *)o->base.methodTable;
  }
  // Takes over the string: it is copied and then freed, so a getter's answer may be passed here
  // only once. Null becomes "(null)", which keeps it distinct from an empty text in the
  // comparisons.
  static std::string text(char *s) {
    std::string out = s != nullptr ? s : "(null)";
    Pal_Mem_free(s);
    return out;
  }
};

// Client event objects whose slot 11 records its calls: onSelect of a
// button, onCheckStateChanged of a check box (-1 stands for a select).
std::vector<intptr_t> calls;
uintptr_t onSelect(IControlEventClass *) {
  calls.push_back(-1);
  return 0;
}
uintptr_t onState(IControlEventClass *, int32_t state) {
  calls.push_back(state);
  return 0;
}
// The base methods go in first, then the handler goes into slot 11. That is the last of the 12
// slots a Client asks for, so a smaller count there would put this write outside the table.
void fillSelect(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IControlEvent_PlainFn *)table)[11] = onSelect;
}
void fillState(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IControlEvent_StateFn *)table)[11] = onState;
}
// Holds one reference to an event object and gives it up at the end of the scope. Making a Client
// also empties calls, so a test has to make all its clients before it sends the first event.
struct Client {
  IUnknownBaseClass *object = nullptr;
  Client(Kelda_Context *ctx, InterfaceID id, IUnknown_FillFn fill) {
    object = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), id, 12, fill, nullptr);
    calls.clear();
  }
  ~Client() { IUnknown_release(object); }
};

TEST_F(ButtonClasses, InitialisationGivesTheTextItsDefaults) {
  IControlBaseClass *b = make(IControlButtonClass_ID, 3);
  IControlBaseClass *l = make(IControlLabelClass_ID, 4);
  ASSERT_TRUE(b && l);
  EXPECT_EQ(b->base.methodCount, 89);
  EXPECT_EQ(l->base.methodCount, 85);
  EXPECT_EQ(b->data.uiModelType, 6);
  EXPECT_EQ(l->data.uiModelType, 16);
  for (IControlBaseClass *c : {b, l}) {
    UIControl_Text *t = nullptr;
    UIControl_Button_getText(GetControlImpl(c), &t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UIControl_Text_getColour(t), 0xFFFFFFu);
    EXPECT_EQ(UIControl_Text_getAlpha(t), 255);
    EXPECT_EQ(UIControl_Text_getAlignment(t), 5u);
    EXPECT_EQ(UIControl_Text_getTruncation(t), 1u);
    UIControl_FontEntry *font = nullptr;
    UIControl_Text_getFont(t, &font);
    // The size and attributes are compared only if the text has a font, because the entry may be
    // null here.
    if (font != nullptr) {
      EXPECT_EQ(UIControl_Font_getSize(&font->font), 24);
      EXPECT_EQ(UIControl_Font_getAttrs(&font->font), 3u);
    }
  }
  // A null text leaves an empty one, never null.
  EXPECT_EQ(number(BM(b)->setText(b, nullptr)), 0);
  EXPECT_EQ(text(BM(b)->getText(b)), "");
  EXPECT_EQ(number(LM(l)->setText(l, "Name")), 0);
  EXPECT_EQ(text(LM(l)->getText(l)), "Name");
  // Rollover and select are accepted and not kept.
  EXPECT_EQ(number(BM(b)->setRollover(b, 1)), 0);
  EXPECT_EQ(BM(b)->getRollover(b), 0);
  EXPECT_EQ(number(BM(b)->setSelect(b, 1)), 0);
  EXPECT_EQ(BM(b)->getSelect(b), 0);
}

TEST_F(ButtonClasses, QueriesFollowEachClass) {
  IControlBaseClass *b = make(IControlButtonClass_ID), *l = make(IControlLabelClass_ID);
  IControlBaseClass *c = make(IControlCheckBoxClass_ID), *r = make(IControlRadioButtonClass_ID);
  // Sharing slots does not mean answering the same ids. The button answers 0x1060001 but the check
  // box refuses it, and the radio button refuses the check box's 0x1060005.
  struct { IControlBaseClass *o; InterfaceID id; bool answers; } rows[] = {
      {b, 0x1060008, true},  {b, 0x1060001, true}, {l, 0x1060008, false}, {l, 0x1060009, true},
      {c, 0x1060001, false}, {c, 0x1060008, false}, {c, 0x1060005, true}, {r, 0x1060012, true},
      {r, 0x1060005, false}, {b, 0x1060000, true},
  };
  for (auto &row : rows) {
    IUnknownBaseClass *q = IUnknown_queryInterface(row.o, row.id);
    EXPECT_EQ(q != nullptr, row.answers) << std::hex << row.o->base.interfaceId << " " << row.id;
    // A successful query hands over a reference that must be given back. Refused rows pass null
    // here, which the release has to accept.
    IUnknown_release(q);
  }
  // The check box still has the button's slots.
  EXPECT_EQ(number(CM(c)->button.setText(c, "Tick")), 0);
  EXPECT_EQ(text(CM(c)->button.getText(c)), "Tick");
}

TEST_F(ButtonClasses, BatchUpdatesKeepTheirOrder) {
  IControlBaseClass *b = make(IControlButtonClass_ID);
  uint32_t none[2] = {0, 0};
  // The last argument selects what is applied: 0x180 is 0x80 and 0x100 together, and both the text
  // and the auto-size take effect.
  EXPECT_EQ(number(BM(b)->update(b, nullptr, none, 0, 0, 0, 0, 0, "Go", 1, 0x180)), 0);
  EXPECT_EQ(text(BM(b)->getText(b)), "Go");
  EXPECT_EQ(BM(b)->getAutoSize(b), 1);
  // Flags 0 still read and write the parameters back unchanged.
  EXPECT_EQ(number(BM(b)->updateTextParams(b, 0x123456, 9, 40, 3, 0)), 0);
  // Each answer carries a reference that the test releases. The parameters are fetched again after
  // every update, so the checks see what the control holds now.
  ITextParamsClass *p = BM(b)->getTextParams(b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->colour, 0xFFFFFFu);
  IUnknown_release(p);
  // A refused alignment writes nothing back.
  EXPECT_EQ(number(BM(b)->updateTextParams(b, 0x123456, 9, 40, 3, 0xF)), 8);
  // The colour 0x123456 travelled in the same call as the refused alignment 40, yet the old
  // 0xFFFFFF is still there. One bad parameter therefore drops the whole update.
  p = BM(b)->getTextParams(b);
  EXPECT_EQ(p->colour, 0xFFFFFFu);
  IUnknown_release(p);
  // The same call with 4 in place of 40 succeeds, which shows that the alignment alone caused the
  // refusal.
  EXPECT_EQ(number(BM(b)->updateTextParams(b, 0x123456, 9, 4, 3, 0xF)), 0);
  p = BM(b)->getTextParams(b);
  EXPECT_EQ(p->colour, 0x123456u);
  EXPECT_EQ(p->alignment, 4);
  IUnknown_release(p);
  // The check box's update: alignment before state; auto-size forced off.
  IControlBaseClass *c = make(IControlCheckBoxClass_ID);
  // 0x780 adds 0x200 and 0x400 to the button's 0x180.
  EXPECT_EQ(number(CM(c)->updateCheckBox(c, nullptr, none, 0, 0, 0, 0, 0, "Box", 7, 1, 0x780)), 0);
  EXPECT_EQ(CM(c)->getCheckAlignment(c), 7);
  EXPECT_EQ(CM(c)->getState(c), 1);
  EXPECT_EQ(CM(c)->button.getAutoSize(c), 0);
}

// The model writes "autosize" as a boolean; buttons and labels take it
// both ways, styled from a model the manager loads (through the file
// services the fonts start).
TEST_F(ButtonClasses, ModelAutoSizeIsABoolean) {
  WidgetFonts fonts;
  ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/button-model-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  {
    FILE *f = fopen((dir + "/system.model").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("#metadata {\n name: system;\n}\n"
          "button.grow {\n autosize: true;\n}\nbutton.fixed {\n autosize: false;\n}\n"
          "label.grow {\n autosize: true;\n}\nlabel.fixed {\n autosize: false;\n}\n",
          f);
    fclose(f);
  }
  // A model manager may already exist. It is started only when the slot is empty, and the flag
  // makes sure that only a manager started here is finalised at the end.
  bool ownModels = UiModel_slot(ctx)->uiModelMan == nullptr;
  if (ownModels) ASSERT_EQ(UiModelMan_initialise(ctx), 0);
  ASSERT_EQ(UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, dir.c_str()), 0);
  IControlBaseClass *b = make(IControlButtonClass_ID), *l = make(IControlLabelClass_ID);
  ASSERT_TRUE(b && l);
  for (IControlBaseClass *o : {b, l}) {
    const IControlBase_Methods *m = IControlBase_methods(o);
    // Starting from -1 makes the check for 0 fail if the getter writes nothing.
    int was = -1;
    UIControl_Label_getAutoSize(GetControlImpl(o), &was);
    EXPECT_EQ(was, 0);
    EXPECT_EQ(number(m->applyStyle(o, "grow")), 0);
    EXPECT_EQ(BM(o)->getAutoSize(o), 1) << std::hex << o->base.interfaceId;
    // Applied after "grow", so false has to overwrite a 1. From the initial 0, a boolean that was
    // ignored would go unnoticed.
    EXPECT_EQ(number(m->applyStyle(o, "fixed")), 0);
    EXPECT_EQ(BM(o)->getAutoSize(o), 0) << std::hex << o->base.interfaceId;
  }
  // Releases the newest control first; with two controls the index runs 1, 0 and stops without
  // wrapping. The styled controls go before the model manager does, and clearing the list leaves
  // no released pointers in it.
  for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
  made.clear();
  if (ownModels) UiModelMan_finalise(ctx);
  fonts.stop();
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

// An application's own model gives a button a trigger set: its "onSelect"
// set applies when the button is selected.
TEST_F(ButtonClasses, AnApplicationModelsTriggerSetsApply) {
  WidgetFonts fonts;
  ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
  char pattern[] = "/tmp/button-app-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  {
    FILE *f = fopen((dir + "/system.model").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("#metadata {\n name: system;\n}\n", f);
    fclose(f);
    // Apart from the system model's folder, which is loaded whole.
    ASSERT_EQ(mkdir((dir + "/app").c_str(), 0700), 0);
    f = fopen((dir + "/app/app.model").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("#metadata {\n name: app;\n}\nbutton.go {\n text: \"Go\";\n}\n"
          "button.go:onSelect {\n text: \"Done\";\n}\n",
          f);
    fclose(f);
  }
  bool ownModels = UiModel_slot(ctx)->uiModelMan == nullptr;
  if (ownModels) ASSERT_EQ(UiModelMan_initialise(ctx), 0);
  ASSERT_EQ(UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, dir.c_str()), 0);
  // "file:///" names the engine's folder: here the test's.
  const char *was = getenv("KELDA_DIRECTORY");
  // Copied because the setenv below may invalidate the string that getenv returned. Afterwards the
  // pointer is only tested for null.
  std::string before = was != nullptr ? was : "";
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  std::string address = "file:///app/app.model";
  // The loader takes 16-bit characters ending in zero. Widening each char is enough because the
  // address is plain ASCII.
  std::vector<uint16_t> wide(address.begin(), address.end());
  wide.push_back(0);
  int loaded = UiModelMan_loadModel(UiModel_slot(ctx)->uiModelMan, 0x55, wide.data());
  // The environment is put back before the result is asserted, so a failed load does not leave
  // later tests with the temporary folder.
  if (was != nullptr) setenv("KELDA_DIRECTORY", before.c_str(), 1);
  else unsetenv("KELDA_DIRECTORY");
  ASSERT_EQ(loaded, 0);
  CtrlRunTimeContext *rtc = nullptr;
  // The number 0x55 ties this context to the model loaded under it, and the same number finalises
  // that model below.
  ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 0x55, &rtc), 0);
  // Created directly so that the style name "go" can be passed, which selects the model's
  // button.go rule. The test releases this control itself.
  IControlBaseClass *b = (IControlBaseClass *)IControlMgrClass_createControl(&m->base, rtc, IControlButtonClass_ID,
                                                                            0, "go", 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(text(BM(b)->getText(b)), "Go");
  // The client test sends this same event, where it is heard as one select.
  UIControl_UIEvent click = {2, 2, {1, 5, 5, 0}};
  UIControl_Control_processUIEvent(GetControlImpl(b), &click, 0);
  EXPECT_EQ(text(BM(b)->getText(b)), "Done");
  IUnknown_release(b);
  CtrlRunTimeContext_finalise(rtc);
  UiModelMan_finaliseModel(UiModel_slot(ctx)->uiModelMan, 0x55);
  if (ownModels) UiModelMan_finalise(ctx);
  fonts.stop();
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

TEST_F(ButtonClasses, CheckStatesAlignmentsAndImagePaths) {
  CtrlRunTimeContext *rtc = nullptr;
  ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 0, &rtc), 0);
  ASSERT_EQ(CtrlRunTimeContext_setPath(rtc, "file:///apps/demo/"), 0);
  IControlBaseClass *c = make(IControlCheckBoxClass_ID, 0, 0, 0, rtc);
  IControlBaseClass *r = make(IControlRadioButtonClass_ID, 0, 0, 0, rtc);
  EXPECT_EQ(CM(c)->getState(c), 3);
  EXPECT_EQ(CM(r)->getState(r), 2);
  EXPECT_EQ(IControlCheckBoxClass_getState(nullptr), 3);
  for (IControlBaseClass *o : {c, r}) {
    EXPECT_EQ(number(CM(o)->setState(o, 1)), 0);
    EXPECT_EQ(CM(o)->getState(o), 1);
    // Setting the state it already has is still a success.
    EXPECT_EQ(number(CM(o)->setState(o, 1)), 0);
  }
  // Model values count from 0 and the control's from 1, so 0 gives 1 and 8 gives 9. The values 9
  // and -1 lie outside and fall back to 5, the number that the valid 4 also gives.
  struct { int32_t value, alignment; } alignments[] = {{0, 1}, {8, 9}, {9, 5}, {-1, 5}, {4, 5}};
  for (auto &a : alignments) {
    UiModel_Value v{};
    UiModel_Value_fromInt(a.value, &v);
    handleCheckBoxProperty(nullptr, 2, &v, c);
    EXPECT_EQ(CM(c)->getCheckAlignment(c), a.alignment) << a.value;
  }
  // Null is the answer both for index 4 and for index 1, whose path has not been set yet.
  EXPECT_EQ(CM(c)->getImagePath(c, 4), nullptr);
  EXPECT_EQ(CM(c)->getImagePath(c, 1), nullptr);
  // The picture itself cannot load here (no file services): the URL stays.
  IUnknown_release(CM(c)->setImagePath(c, 1, "res://app/tick.png"));
  EXPECT_EQ(text(CM(c)->getImagePath(c, 1)), "res:///apps/demo/tick.png");
  // A name that does not resolve keeps the previous one.
  EXPECT_EQ(number(CM(c)->setImagePath(c, 1, "")), 8);
  EXPECT_EQ(text(CM(c)->getImagePath(c, 1)), "res:///apps/demo/tick.png");
  // "indeterminateimage" is the check box's only.
  UiModel_Value path{};
  // The length 17 counts the characters of the path without its ending zero.
  ASSERT_EQ(UiModel_Value_createString("res://app/mid.png", 17, &path), 0);
  handleRadioButtonProperty(nullptr, 51, &path, r);
  EXPECT_EQ(CM(r)->getImagePath(r, 3), nullptr);
  handleCheckBoxProperty(nullptr, 51, &path, c);
  EXPECT_EQ(text(CM(c)->getImagePath(c, 3)), "res:///apps/demo/mid.png");
  // Both handlers were lent the same value, so it is cleared once, after the second has read it.
  // The check box's path was read back as a string of its own.
  UiModel_Value_clear(&path);
  // The controls were made with this context, so they are released before it is finalised.
  for (size_t i = made.size(); i-- > 0;) IUnknown_release(made[i]);
  made.clear();
  CtrlRunTimeContext_finalise(rtc);
}

TEST_F(ButtonClasses, ClientsHearSelectAndCheckStateWhileEnabled) {
  IControlBaseClass *b = make(IControlButtonClass_ID);
  IControlBaseClass *c = make(IControlCheckBoxClass_ID);
  Client buttonClient(ctx, 0x1050001, fillSelect), boxClient(ctx, 0x1050003, fillState);
  ASSERT_TRUE(buttonClient.object && boxClient.object);
  EXPECT_EQ(number(IControlBase_methods(b)->registerEventHandler(b, 0, 0, 0x1, buttonClient.object)), 0);
  EXPECT_EQ(number(IControlBase_methods(c)->registerEventHandler(c, 0, 0, 0x2, boxClient.object)), 0);
  UIControl_UIEvent click = {2, 2, {1, 5, 5, 0}};
  UIControl_Control_processUIEvent(GetControlImpl(b), &click, 0);
  // Asserted rather than expected, because the next line indexes the list.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], -1);
  // The check box: the state change reaches onCheckStateChanged with 1.
  EXPECT_EQ(number(CM(c)->setState(c, 1)), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], 1);
  // A disabled button tells nobody.
  IUnknown_release(IControlBase_methods(b)->setEnabled(b, 0));
  UIControl_Control_processUIEvent(GetControlImpl(b), &click, 0);
  EXPECT_EQ(calls.size(), 2u);
  // Both clients are deregistered while they are still alive; their destructors drop the test's
  // references when this body ends.
  IUnknown_release(IControlBase_methods(b)->deregisterEventHandler(b, 0, 0x7FFFFF, 0xFFFFFFFF, buttonClient.object));
  IUnknown_release(IControlBase_methods(c)->deregisterEventHandler(c, 0, 0x7FFFFF, 0xFFFFFFFF, boxClient.object));
}

} // namespace
