// Labels, buttons and state buttons (see label.h).
#include "ui/controls/text/label.h"

#include "libraries/display/tree/disptree.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/text/text.h"

// Labels lay out one text object inside a control, buttons add select events, and state buttons
// add a stored state with a picture beside the text. Behaviour is stacked through the vtable: a
// create function runs its parent type's create, then overwrites the slots it changes, so shared
// code reaches layout and toggling through T(c). An input event is mapped to an action, may toggle
// the state, fires events and then goes on to the interactive base. Changes in the text or picture
// come back through callbacks that repeat the layout and request a redraw. The cast helpers check
// no types, so callers must pass the right kind of control.
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
static UIControl_Label *L(UIControl_Control *c) { return (UIControl_Label *)c; }

static const char *labelGetType(UIControl_Object *) { return "label"; }
static const char *buttonGetType(UIControl_Object *) { return "button"; }

// Runs when a child object goes away by some other route than setText. Forgetting the pointer here
// keeps later layout calls from using a destroyed text.
static void notifyChildDestroy(UIControl_Object *o, UIControl_Object *child) {
  UIControl_Control_Internal_notifyChildDestroy(o, child);
  UIControl_Label *l = (UIControl_Label *)o;
  if (child && child == (UIControl_Object *)l->text)
    l->text = nullptr;
}

// Callback that setTextEntry installs on the text. Kinds 0 to 3 repeat the layout first, which for
// an auto-sized label also changes the control's size; other kinds just redraw. The callback
// returns nothing, so a layout error can only be passed to Error_signalOomIfOom.
static void onTextChange(UIControl_Control *c, UIControl_Text *, int kind) {
  if (kind >= 0 && kind <= 3 && T(c)->label.repositionText)
    Error_signalOomIfOom(T(c)->label.repositionText(c));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
}

// Default setText slot, reached from UIControl_Label_setText after the old text is gone and the
// parent is set. Setting the text that is already attached to this control returns early, so its
// display node is not rebuilt.
static int setTextEntry(UIControl_Control *c, UIControl_Text *text) {
  UIControl_Label *l = L(c);
  if (l->text == text && text && text->owner == c)
    return 0;
  // The pointer and the owner are stored before the init call because init may set the string
  // again, which reports a change back to onTextChange; that layout needs l->text to be in place.
  l->text = text;
  if (!text)
    return 0;
  UIControl_Text_setOwner(text, c, onTextChange);
  return UIControl_Text_Internal_init(text, nullptr, c->tree, c->root);
}

// Default layout: the text gets the control's whole area, from 0,0 to width and height. With
// autoSize on, the control first takes the measured size of the text, so a text without a string
// gives 0 by 0.
static int repositionText(UIControl_Control *c) {
  UIControl_Label *l = L(c);
  if (!l->text)
    return 0;
  if (l->autoSize) {
    int32_t w = 0, h = 0;
    UIControl_Text_Internal_getBounds(l->text, &w, &h);
    // The size has to be updated before the text is placed, since the next call reads c->width and
    // c->height. The derived values follow after placement.
    UIControl_Control_Internal_updateDimensions(c, w, h);
  }
  int err = UIControl_Text_reposition(l->text, 0, 0, c->width, c->height);
  if (l->autoSize)
    UIControl_Control_Internal_updateDerived(c, UIControl_Change_Size | UIControl_Change_ClientArea);
  return err;
}

// While autoSize is on the text decides the size, so a requested size is ignored and still
// reported as success. Otherwise the new size is stored first, then the text is laid out in it.
static int setDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  if (L(c)->autoSize)
    return 0;
  UIControl_Control_Internal_updateDimensions(c, width, height);
  int err = T(c)->label.repositionText ? T(c)->label.repositionText(c) : 0;
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Size | UIControl_Change_ClientArea);
  return err;
}

// The base create runs first because it fills the same vtable; the slots set afterwards replace
// its entries. Types built on the label rely on this order in the same way.
void UIControl_Label_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Interactive_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = labelGetType;
  t->notifyChildDestroy = notifyChildDestroy;
  t->control.setDimensions = setDimensions;
  t->label.setText = setTextEntry;
  t->label.repositionText = repositionText;
}

void UIControl_Button_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Label_Internal_create(context, c);
  T(c)->getType = buttonGetType;
  T(c)->control.processUIEvent = UIControl_Button_processUIEvent;
}

// l->text is cleared before the text is destroyed, so notifyChildDestroy finds no match if it is
// called on the way. The text is also detached from its parent first, and the interactive base is
// torn down last.
void UIControl_Label_Internal_destroy(UIControl_Object *o) {
  UIControl_Label *l = (UIControl_Label *)o;
  UIControl_Text *text = l->text;
  l->text = nullptr;
  if (text) {
    UIControl_Object_setParent(&text->object, nullptr);
    UIControl_Object_destroy(&text->object);
  }
  UIControl_Interactive_Internal_destroy(o);
}
void UIControl_Button_Internal_destroy(UIControl_Object *o) { UIControl_Label_Internal_destroy(o); }

// The make call receives the struct size together with the create and destroy functions of this
// exact type. The result goes through a local that starts as null and is stored in out on failure
// too.
int UIControl_Label_create(UIControlContext *context, UIControl_Label **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Label), UIControl_Type_Label,
                                            UIControl_Vtable_Entries, UIControl_Label_Internal_create,
                                            UIControl_Label_Internal_destroy, &c);
  *out = (UIControl_Label *)c;
  return err;
}
int UIControl_Button_create(UIControlContext *context, UIControl_Button **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Button), UIControl_Type_Button,
                                            UIControl_Vtable_Entries, UIControl_Button_Internal_create,
                                            UIControl_Button_Internal_destroy, &c);
  *out = (UIControl_Button *)c;
  return err;
}

// Replaces the text, destroying a different earlier one; a null text just leaves the label empty.
// Passing the current text again skips the destroy step, so the object survives. Returns 8 for a
// null control.
int UIControl_Label_setText(UIControl_Control *c, UIControl_Text *text) {
  if (!c)
    return 8;
  UIControl_Label *l = L(c);
  if (l->text && l->text != text) {
    UIControl_Text *old = l->text;
    // Cleared before the destroy so that nothing called during it can reach the old text through
    // the label.
    l->text = nullptr;
    UIControl_Object_setParent(&old->object, nullptr);
    UIControl_Object_destroy(&old->object);
  }
  if (text)
    UIControl_Object_setParent(&text->object, &c->object);
  return T(c)->label.setText(c, text);
}
int UIControl_Button_setText(UIControl_Control *c, UIControl_Text *text) {
  return UIControl_Label_setText(c, text);
}
// Hands out the label's own pointer, or null. It stops being valid once another text is set or the
// label is destroyed.
void UIControl_Label_getText(UIControl_Control *c, UIControl_Text **out) {
  *out = c ? L(c)->text : nullptr;
}
void UIControl_Button_getText(UIControl_Control *c, UIControl_Text **out) {
  UIControl_Label_getText(c, out);
}

// Takes effect at once through the layout slot. Switching it on shrinks or grows a plain label or
// button to its text; switching it off keeps the current size and places the text in it. State
// buttons install a layout that does not read the flag, so their size stays as it was.
int UIControl_Label_setAutoSize(UIControl_Control *c, int flag) {
  if (!c)
    return 8;
  L(c)->autoSize = flag;
  return T(c)->label.repositionText ? T(c)->label.repositionText(c) : 0;
}
int UIControl_Button_setAutoSize(UIControl_Control *c, int flag) {
  return UIControl_Label_setAutoSize(c, flag);
}
void UIControl_Label_getAutoSize(UIControl_Control *c, int *out) { *out = c ? L(c)->autoSize : 0; }
void UIControl_Button_getAutoSize(UIControl_Control *c, int *out) {
  UIControl_Label_getAutoSize(c, out);
}
int UIControl_Label_getAscenderHeight(UIControl_Control *c, int32_t *out) {
  *out = 0;
  return c && L(c)->text ? UIControl_Text_getAscenderHeight(L(c)->text, out) : 0;
}
int UIControl_Button_getAscenderHeight(UIControl_Control *c, int32_t *out) {
  return UIControl_Label_getAscenderHeight(c, out);
}

/* ---- button events ----------------------------------------------------------------------- */

static int isSelectKey(const UIControl_UIEvent *e) {
  return e->kind == UIControl_UIEvent_Key && e->type == 0 && e->data[0] == 0xFFFF05 &&
         e->data[1] == 0;
}

// The base mapping fills the action first, and the select key then replaces it completely.
// Starting from an empty action matters: fields left from the key mapping would otherwise travel
// along with the select code.
void UIControl_Button_Internal_mapUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                          UIControl_Action *a) {
  UIControl_Interactive_Internal_mapUIEvent(c, e, a);
  if (isSelectKey(e)) {
    *a = UIControl_Action{};
    a->code = UIControl_Button_SelectAction;
  }
}

// Phase 1 is a gate: a disabled button answers 1, which makes UIControl_Button_processUIEvent stop
// before the interactive base sees the event. Other phases may fire the select event, and the
// result of firing is passed up with the same meaning, nonzero ending the processing.
int UIControl_Button_Internal_processAction(UIControl_Control *c, const UIControl_Action *a,
                                            int phase) {
  if (phase == 1)
    return (c->flags & UIControl_Flag_Enabled) ? 0 : 1;
  // Both pointer types 0x20 and 0x40 select here, while stateProcessUIEvent toggles on 0x20 alone.
  // An action of type 0x40 on a check box therefore fires a select event without changing its
  // state.
  int select = a->code == UIControl_Button_SelectAction ||
               (a->code == 256 && (a->type == 0x20 || a->type == 0x40) && a->sub == 0);
  // Without bit 0x1 in the mask nobody has asked for select events, so 0 is returned and the base
  // handles the input as usual.
  if (!select || !(c->eventSubMask & 0x1))
    return 0;
  return (int)UIControl_Control_Internal_fire(c, UIControl_Button_SelectClass, 0, 0x1, 0, 0, 0, 0);
}

// Offers the event in up to three steps: the select key as a plain key, then the button's own
// action, then the interactive base. A nonzero answer from the second step skips the third; the
// answer to the first is not used.
int UIControl_Button_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  if (isSelectKey(e)) {
    // Key handlers see the select key as an ordinary key first.
    UIControl_Action key;
    UIControl_Interactive_Internal_mapUIEvent(c, e, &key);
    UIControl_Interactive_Internal_processAction(c, &key, phase);
  }
  UIControl_Action a;
  UIControl_Button_Internal_mapUIEvent(c, e, &a);
  int r = UIControl_Button_Internal_processAction(c, &a, phase);
  if (r)
    return r;
  return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
}

/* ---- state buttons ----------------------------------------------------------------------- */

static UIControl_StateButton *S(UIControl_Control *c) { return (UIControl_StateButton *)c; }
static const char *stateGetType(UIControl_Object *) { return "statebutton"; }
static const char *checkGetType(UIControl_Object *) { return "checkbox"; }
static const char *radioGetType(UIControl_Object *) { return "radiobutton"; }
static int answerYes(UIControl_Control *) { return 1; }
static int toggleNothing(UIControl_Control *) { return 0; }

// Gives the text the part of the control that the picture leaves free. In a 100 by 20 control with
// a 16 by 16 picture, alignment 4 gives x 16 and width 84, alignment 6 gives x 0 and width 84, and
// alignment 8 gives y 16 and height 4. Alignment 5 leaves the full area, so text and picture
// overlap. A picture larger than the control makes the remaining size negative, and
// UIControl_Text_reposition then hides the text.
static int stateRepositionText(UIControl_Control *c) {
  UIControl_StateButton *s = S(c);
  int32_t w = c->width, h = c->height, sw = 0, sh = 0;
  if (s->imageShape)
    UIControl_Shape_getDimensions(s->imageShape, &sw, &sh);
  int32_t x = 0, y = 0, bw = w, bh = h;
  switch (s->imageAlignment) {
  case 2:
    bh = h - sh;
    break;
  case 8:
    y = sh;
    bh = h - sh;
    break;
  case 3: case 6: case 9:
    bw = w - sw;
    break;
  case 1: case 4: case 7:
    x = sw;
    bw = w - sw;
    break;
  default:
    break;
  }
  if (!L(c)->text)
    return 0;
  return UIControl_Text_reposition(L(c)->text, x, y, bw, bh);
}

// Full layout of a state button: text through the vtable slot, then the picture, then a redraw
// request. The return value is the text's error; a failure to move the picture is signalled
// separately.
static int reposition(UIControl_Control *c) {
  UIControl_StateButton *s = S(c);
  int err = T(c)->label.repositionText(c);
  if (s->imageShape) {
    int32_t w = c->width, h = c->height, sw = 0, sh = 0;
    UIControl_Shape_getDimensions(s->imageShape, &sw, &sh);
    uint32_t a = s->imageAlignment;
    // Alignments are laid out like a phone keypad turned over: 1 to 3 sit at the bottom, 7 to 9 at
    // the top, the rest in the middle. For a 100 by 20 control and a 16 by 16 picture, 4 gives x
    // 0, y 2 and 3 gives x 84, y 4.
    int32_t y = (a >= 1 && a <= 3) ? h - sh : (a >= 7 && a <= 9) ? 0 : h / 2 - sh / 2;
    int32_t x = (a == 3 || a == 6 || a == 9) ? w - sw : (a == 1 || a == 4 || a == 7) ? 0 : w / 2 - sw / 2;
    Error_signalOomIfOom(UIControl_Shape_setPosition(s->imageShape, x, y));
  }
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

// Uses the base control's sizing in place of the label's, so autoSize does not block a new size.
// The layout runs afterwards because both text and picture positions depend on it.
static int stateSetDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  int err = UIControl_Control_Internal_setDimensions(c, width, height);
  if (err)
    return err;
  return reposition(c);
}

// Callback of the state picture. Kind 1 needs a new layout, which ends in a redraw request of its
// own; other kinds keep the positions and just ask for the redraw.
static void onShapeChange(UIControl_Control *c, UIControl_Shape *, int kind) {
  if (kind == 1)
    Error_signalOomIfOom(reposition(c));
  else
    UIControl_Control_Internal_unidispUpdateClientArea(c); // the picture changed in place
}

// The control's own background shape: the default handling first; a
// rebuilt node places the picture and the text again.
static void onControlShapeChange(UIControl_Control *c, UIControl_Shape *shape, int kind) {
  UIControl_Control_Internal_onShapeChange(c, shape, kind);
  if (kind == 1)
    Error_signalOomIfOom(reposition(c));
}

static int stateSetShape(UIControl_Control *c, UIControl_Object *shape) {
  int err = UIControl_Control_Internal_setShape(c, shape);
  if (err)
    return err;
  // Set after the base call so that this callback is the one left on the shape. It calls the base
  // handler itself, so the default handling is kept. The shape may be absent, for instance when it
  // was removed.
  if (c->shape)
    c->shape->onChange = onControlShapeChange;
  return 0;
}

// Toggles before the button code runs, so the check-state event comes ahead of the select event
// and a select handler already reads the new state. In phase 1 nothing is toggled, and a disabled
// control answers 1 at once.
static int stateProcessUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  UIControl_Button_Internal_mapUIEvent(c, e, &a);
  if (phase == 1) {
    if (!(c->flags & UIControl_Flag_Enabled))
      return 1;
  } else if (a.code == UIControl_Button_SelectAction ||
             (a.code == 256 && a.type == 0x20 && a.sub == 0)) {
    Error_signalOomIfOom(T(c)->label.toggle(c));
  }
  return UIControl_Button_processUIEvent(c, e, phase);
}

// The toggle slot gets a version that does nothing, so stateProcessUIEvent can call it without a
// null test; check box and radio button replace it. Alignment 4 puts the picture at the left,
// centred vertically, with the text to its right.
void UIControl_StateButton_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Button_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = stateGetType;
  t->control.setDimensions = stateSetDimensions;
  t->control.setShape = stateSetShape;
  t->control.processUIEvent = stateProcessUIEvent;
  t->label.repositionText = stateRepositionText;
  t->label.toggle = toggleNothing;
  S(c)->imageAlignment = 4;
}

// Releases the picture, then leaves the text and the rest to the button's destroy. The picture is
// detached from its parent before it is destroyed.
void UIControl_StateButton_Internal_destroy(UIControl_Object *o) {
  UIControl_StateButton *s = (UIControl_StateButton *)o;
  if (s->imageShape) {
    UIControl_Object_setParent(&s->imageShape->object, nullptr);
    UIControl_Object_destroy(&s->imageShape->object);
  }
  s->imageShape = nullptr;
  UIControl_Button_Internal_destroy(o);
}

// Creates the picture on first use and returns the same one afterwards. Until this has been called
// the control has no image shape, and updateShapeBitmap does nothing.
int UIControl_StateButton_getShape(UIControl_Control *c, UIControl_Shape **out) {
  *out = nullptr;
  if (!c)
    return 8;
  UIControl_StateButton *s = S(c);
  if (!s->imageShape) {
    UIControl_Shape *shape = nullptr;
    int err = UIControl_Shape_create(c->context, &shape);
    if (err)
      return err;
    Error_signalOomIfOom(UIControl_Shape_setBackgroundTile(shape, 0));
    Error_signalOomIfOom(UIControl_Shape_setBackgroundOpacity(shape, 255));
    // Zero alpha makes the background colour invisible, so around and behind the picture the
    // control shows through.
    Error_signalOomIfOom(UIControl_Shape_setBgColourAlpha(shape, 0));
    // Parent, owner and callback are in place before init, so a change reported from there finds
    // its control. imageShape is still null at that point, and reposition copes with that by
    // placing just the text.
    UIControl_Object_setParent(&shape->object, &c->object);
    shape->owner = c;
    shape->onChange = onShapeChange;
    err = UIControl_Shape_Internal_init(shape, c->context, c->tree, c->root);
    // The half-made shape is destroyed and imageShape stays null, so a later call starts again
    // from the beginning.
    if (err) {
      UIControl_Object_destroy(&shape->object);
      return err;
    }
    s->imageShape = shape;
    Error_signalOomIfOom(reposition(c));
  }
  *out = s->imageShape;
  return 0;
}

// The value is stored without a range check; one outside 1 to 9 is laid out like 5, with the
// picture centred and the text over the full area.
int UIControl_StateButton_setShapeAlignment(UIControl_Control *c, uint32_t alignment) {
  if (!c)
    return 8;
  if (S(c)->imageAlignment == alignment)
    return 0;
  S(c)->imageAlignment = alignment;
  return reposition(c);
}
uint32_t UIControl_StateButton_getShapeAlignment(UIControl_Control *c) {
  return c ? S(c)->imageAlignment : 0;
}

// Swaps the picture for the one at url and sizes the shape to it. Having no image shape or no url
// counts as success. The old background goes first, so a failure later on leaves the shape without
// a picture.
int UIControl_StateButton_Internal_updateShapeBitmap(UIControl_Control *c, const Url *url) {
  if (!c || !S(c)->imageShape || !url)
    return 0;
  UIControl_Shape *shape = S(c)->imageShape;
  UIControl_Shape_removeBackground(shape);
  UIControl_Bitmap *b = nullptr;
  int err = UIControl_Bitmap_create(c->context, &b);
  if (err)
    return err;
  UIControl_Bitmap_init(b, c->context->engine);
  // The bitmap is given a copy, so the url in the control's own table stays with the control. A
  // failed copy becomes error 1, out of memory.
  Url *copy = Url_copy(url);
  err = copy ? UIControl_Bitmap_setUrl(b, copy) : 1;
  if (!err)
    err = UIControl_Shape_addBackground(shape, b);
  if (!err) {
    // The layout reads the shape's dimensions, so they must follow the bitmap; otherwise text and
    // picture would be placed for the previous image.
    int32_t w = 0, h = 0;
    UIControl_Bitmap_getDimensions(b, &w, &h, nullptr, nullptr);
    err = UIControl_Shape_setDimensions(shape, w, h);
  }
  // Reached on success and on failure alike, this gives up the hold that creating the bitmap gave
  // this function.
  UIControl_Object_destroy((UIControl_Object *)b);
  return err;
}

/* ---- check boxes and radio buttons -------------------------------------------------------- */

static UIControl_CheckBox *CB(UIControl_Control *c) { return (UIControl_CheckBox *)c; }
static UIControl_RadioButton *RB(UIControl_Control *c) { return (UIControl_RadioButton *)c; }

// Any state is stored and reported; only states 1..images have an image,
// and another keeps the image shown.
static int setState(UIControl_Control *c, int32_t *field, Url **urls, int images, int32_t state, uint32_t cls) {
  // Setting the current state again fires no event. The new value is stored before the image and
  // the event are handled, so a handler that reads the state sees it.
  if (*field == state)
    return 0;
  *field = state;
  int err = 0;
  // States count from 1 and the table from 0: state 3 of a check box uses urls[2]. The range test
  // comes first, so the table is not read for a state such as 7.
  if (state >= 1 && state <= images && urls[state - 1]) {
    err = UIControl_StateButton_Internal_updateShapeBitmap(c, urls[state - 1]);
    if (!err)
      UIControl_Control_Internal_unidispUpdateClientArea(c);
  }
  // Fired even when loading the image failed, because the state itself has changed. The image
  // error is still returned.
  if (c->eventSubMask & UIControl_StateButton_EventSub)
    UIControl_Control_Internal_fire(c, cls, 0, UIControl_StateButton_EventSub, state, 0, 0, 0);
  return err;
}

int UIControl_CheckBox_setCheckState(UIControl_Control *c, int32_t state) {
  if (!c)
    return 8;
  return setState(c, &CB(c)->checkState, CB(c)->urls, 3, state, UIControl_CheckBox_EventClass);
}
int32_t UIControl_CheckBox_getCheckState(UIControl_Control *c) { return c ? CB(c)->checkState : 0; }

int UIControl_RadioButton_setCheckState(UIControl_Control *c, int32_t state) {
  if (!c)
    return 8;
  return setState(c, &RB(c)->checkState, RB(c)->urls, 2, state, UIControl_RadioButton_EventClass);
}
int32_t UIControl_RadioButton_getCheckState(UIControl_Control *c) { return c ? RB(c)->checkState : 0; }

// Stores a copy of url for one state and reloads the picture if that state is showing. The caller
// must have checked the range, since state - 1 is used directly as the index. An equivalent url
// returns early and avoids a reload.
static int setUrl(UIControl_Control *c, Url **urls, int32_t current, int32_t state, const Url *url) {
  Url **slot = &urls[state - 1];
  if (*slot && Url_cmpEquivalent(*slot, url))
    return 0;
  // The copy is made before the old url is destroyed, so running out of memory leaves the previous
  // entry intact.
  Url *copy = Url_copy(url);
  if (!copy)
    return 1;
  Url_destroy(*slot);
  *slot = copy;
  if (state != current)
    return 0;
  int err = UIControl_StateButton_Internal_updateShapeBitmap(c, copy);
  if (!err)
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

int UIControl_CheckBox_setUrl(UIControl_Control *c, int32_t state, const Url *url) {
  if (!c || !url || state < 1 || state > 3)
    return 8;
  return setUrl(c, CB(c)->urls, CB(c)->checkState, state, url);
}
// Returns the control's own entry, or null for an unset or unknown state. The pointer lasts until
// that entry is replaced or the control is destroyed.
void UIControl_CheckBox_getUrl(UIControl_Control *c, int32_t state, const Url **out) {
  *out = c && state >= 1 && state <= 3 ? CB(c)->urls[state - 1] : nullptr;
}
int UIControl_RadioButton_setUrl(UIControl_Control *c, int32_t state, const Url *url) {
  if (!c || !url || state < 1 || state > 2)
    return 8;
  return setUrl(c, RB(c)->urls, RB(c)->checkState, state, url);
}
void UIControl_RadioButton_getUrl(UIControl_Control *c, int32_t state, const Url **out) {
  *out = c && state >= 1 && state <= 2 ? RB(c)->urls[state - 1] : nullptr;
}

static int checkToggle(UIControl_Control *c) {
  // An indeterminate box goes to unchecked first: starting at 3, successive toggles give 2, 1, 2,
  // 1.
  return UIControl_CheckBox_setCheckState(c, CB(c)->checkState == 2 ? 1 : 2);
}

// Checks an unchecked radio button; in another state it does nothing, so activating a checked one
// does not clear it. The exclusive choice is made here: UIControl_RadioButton_setCheckState by
// itself leaves the siblings alone.
static int radioToggle(UIControl_Control *c) {
  if (RB(c)->checkState != 2)
    return 0;
  // This button's event fires before those of its siblings, so for a moment a handler can see two
  // checked buttons.
  int err = UIControl_RadioButton_setCheckState(c, 1);
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (!parent || !UIControl_Control_isContainer(parent))
    return err;
  int n = UIControl_Container_getCount(parent);
  for (int i = 0; i < n; i++) {
    UIControl_Control *sib = UIControl_Container_get(parent, i);
    // The isRadioButton test must come before the state is read, because that read casts the
    // sibling to a radio button.
    if (sib && sib != c && T(sib)->control.isRadioButton(sib) &&
        UIControl_RadioButton_getCheckState(sib) == 1)
      Error_signalOomIfOom(UIControl_RadioButton_setCheckState(sib, 2));
  }
  return err;
}

void UIControl_CheckBox_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_StateButton_Internal_create(context, c);
  T(c)->getType = checkGetType;
  T(c)->label.toggle = checkToggle;
  // Written directly, not through setState, so creation fires no event and looks up no image.
  CB(c)->checkState = 3;
}

void UIControl_RadioButton_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_StateButton_Internal_create(context, c);
  T(c)->getType = radioGetType;
  T(c)->label.toggle = radioToggle;
  T(c)->control.isRadioButton = answerYes;
  RB(c)->checkState = 2;
}

// The urls belong to the check box and are released before the parent types tear down the picture
// and the text.
void UIControl_CheckBox_Internal_destroy(UIControl_Object *o) {
  UIControl_CheckBox *b = (UIControl_CheckBox *)o;
  for (Url *&u : b->urls) {
    Url_destroy(u);
    u = nullptr;
  }
  UIControl_StateButton_Internal_destroy(o);
}

void UIControl_RadioButton_Internal_destroy(UIControl_Object *o) {
  UIControl_RadioButton *b = (UIControl_RadioButton *)o;
  for (Url *&u : b->urls) {
    Url_destroy(u);
    u = nullptr;
  }
  UIControl_StateButton_Internal_destroy(o);
}

int UIControl_CheckBox_create(UIControlContext *context, UIControl_CheckBox **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_CheckBox), UIControl_Type_CheckBox,
                                            UIControl_Vtable_Entries, UIControl_CheckBox_Internal_create,
                                            UIControl_CheckBox_Internal_destroy, &c);
  *out = (UIControl_CheckBox *)c;
  return err;
}
int UIControl_RadioButton_create(UIControlContext *context, UIControl_RadioButton **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_RadioButton), UIControl_Type_RadioButton,
                                            UIControl_Vtable_Entries, UIControl_RadioButton_Internal_create,
                                            UIControl_RadioButton_Internal_destroy, &c);
  *out = (UIControl_RadioButton *)c;
  return err;
}
