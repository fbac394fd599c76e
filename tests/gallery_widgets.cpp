// The UI gallery's "widgets" screen: the everyday controls made by the
// control implementations, drawn by a display manager into a 5-6-5 picture
// of the host's screen and copied into it. A title and labels in DejaVu
// Sans, two buttons, a check box, a radio group, a slider, a scrollbar kept
// in step with a list, two text fields (one edited by the host's keys, one
// answered by a modal text request, preset by the screen) and a grid.
//
// A test-only routing stands in for the control manager (as on the "panels"
// screen): a touch down presses the control under it (a draggable one
// starts a drag), moves drag, touch up releases and, when the touch did not
// travel, clicks. Keys go to the focused control; cursor keys become the
// controls' 0xFFFF01-0xFFFF04.
//
// Trace lines ("Gallery: widgets " and): "select <button> <presses>",
// "check <state>", "radio <name> <state>", "value <slider> <value> <kind>",
// "list <index> <state> <kind>", "grid select <index>", "highlight
// <index>", "edit begin|end <field>", "text <field> <text>".
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/user_request.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/text/font.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/text/label.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/panels/slider.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield.h"
#include "tests/gallery_screen.h"

void Gallery_drawWidgets(FileViewer_Runtime *rt);
bool Gallery_widgetsBusy();

namespace {

const InterfaceID GalleryWidgetsID = 0x7E570004;

// The name pointer is stored, not copied, so it must outlive the scene; the callers here pass
// string literals.
struct Named {
  const char *name;
  UIControl_Control *control;
};

// One instance serves the whole screen, from setUp to tearDown. The display, controls and pixels
// are rebuilt when the screen size changes, while the sinks and saved handlers stay. A null uc
// means that no scene is built, and both the event handlers and Gallery_widgetsBusy test for that.
struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  UIControl_Control *top = nullptr;
  // Kept in creation order with a parent always before its children, which is what lets
  // destroyScene walk it backwards.
  std::vector<Named> named;
  UIControl_Control *holder = nullptr; // has the pointer
  // Where the touch went down, kept so that touch up can measure how far it travelled.
  int downX = 0, downY = 0;
  bool dragging = false;
  // Indexed by the number each button gets as its user value. The counts are not reset by
  // destroyScene, so they carry on after a rebuild.
  int presses[2] = {0, 0};
  UIControl_Control *check = nullptr, *slider = nullptr, *sliderValue = nullptr;
  UIControl_Control *list = nullptr, *scrollbar = nullptr, *grid = nullptr;
  UIControl_Control *field = nullptr, *modal = nullptr;
  IUIEventHandlerClass *pointerSink = nullptr, *keySink = nullptr;
  // The handlers that were in place before this screen's sinks; onPointer and onKey pass each
  // event to them first.
  IUIEventHandlerClass *previousPointer = nullptr, *previousKey = nullptr;
  IUnknownBaseClass *component = nullptr;
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }
void trace(const std::string &s) { say(("Gallery: widgets " + s + "\n").c_str()); }

// Finds the name by comparing pointers, so null or a control that did not go through place gives
// "?".
const char *nameOf(UIControl_Control *c) {
  for (const Named &n : scene->named)
    if (n.control == c)
      return n.name;
  return "?";
}

/* ---- the display's host side ---- */

void *hostLock(void *) { return scene->pixels.data(); }
// Nothing to undo, because hostLock only hands out the vector's own storage.
void hostUnlock(void *, UnidispDisplay *) {}
// The changed rectangle is ignored, since present hands over the whole picture every time.
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// Commits the pending updates before copying; in the other order the host would be shown the
// previous picture.
void present() {
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

/* ---- building ---- */

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// Returns null if the font cannot be made. Otherwise the caller must destroy the result once it
// has handed it on, as textOf and textField do.
UIControl_Font *fontOf(const char *name, int size) {
  UIControl_Font *f = nullptr;
  if (UIControl_Font_create(scene->uc, &f) != 0)
    return nullptr;
  UIControl_Font_setName(f, name, strlen(name));
  UIControl_Font_setSize(f, (uint16_t)size);
  return f;
}

UIControl_Text *textOf(const char *s, int size, uint32_t colour, uint32_t alignment) {
  UIControl_Text *t = nullptr;
  if (UIControl_Text_create(scene->uc, &t) != 0)
    return nullptr;
  UIControl_Font *f = fontOf("DejaVu Sans", size);
  UIControl_Text_setFont(t, f);
  // Ends this function's own hold on the font, so it has to come after setFont. The null test
  // covers a font that could not be made.
  UIControl_Object_destroy(f ? &f->object : nullptr);
  UIControl_Text_setColour(t, colour);
  UIControl_Text_setAlignment(t, alignment);
  UIControl_Text_setText(t, s, strlen(s));
  return t;
}

// Initialises c, gives it a background (unless colour is ~0), places it
// and adds it to parent.
UIControl_Control *place(UIControl_Control *c, UIControl_Control *parent, const char *name,
                         uint32_t colour, int x, int y, int w, int h) {
  if (c == nullptr)
    return nullptr;
  // On failure c is destroyed here and null is returned, so a caller must go on with the returned
  // pointer and not with the one it passed in.
  if (UIControl_Control_init(c, scene->uc) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
  if (colour != ~0u) {
    UIControl_Shape *s = nullptr;
    if (UIControl_Control_getShape(c, 1, &s) == 0)
      UIControl_Shape_setBgColour(s, colour);
  }
  UIControl_Control_setDimensions(c, w, h);
  UIControl_Control_setPosition(c, x, y);
  // A null parent is used for the root panel only. A control that cannot be added is destroyed at
  // once, as nothing else would hold it.
  if (parent != nullptr && UIControl_Container_add(parent, c) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  // Reached only by controls that were initialised and added, so destroyScene never meets one that
  // was already destroyed above.
  scene->named.push_back({name, c});
  return c;
}

UIControl_Control *label(UIControl_Control *parent, const char *name, const char *s, int size,
                         uint32_t colour, uint32_t bg, int x, int y, int w, int h,
                         uint32_t alignment = 4) {
  UIControl_Label *l = nullptr;
  if (UIControl_Label_create(scene->uc, &l) != 0)
    return nullptr;
  UIControl_Control *c = place((UIControl_Control *)l, parent, name, bg, x, y, w, h);
  // The text is made only after the label has been placed, so a failed placement leaves no text
  // behind.
  if (c != nullptr)
    UIControl_Label_setText(c, textOf(s, size, colour, alignment));
  return c;
}

// Makes a bare interactive control straight from the base create and destroy functions. It serves
// for the parts of the slider and scrollbar and for the grid's cells, which need only a colour and
// a touch response.
UIControl_Control *leaf(UIControl_Control *parent, const char *name, uint32_t colour, int x, int y,
                        int w, int h) {
  UIControl_Control *c = nullptr;
  if (UIControl_Control_Internal_make(scene->uc, sizeof(UIControl_Interactive), 0, 40,
                                      UIControl_Interactive_Internal_create,
                                      UIControl_Interactive_Internal_destroy, &c) != 0)
    return nullptr;
  return place(c, parent, name, colour, x, y, w, h);
}

// Registers a single event target. The user pointer comes back as the first argument of fn, which
// is how onSelect learns which button was pressed.
void listen(UIControl_Control *c, uint32_t cls, uint32_t type, uint32_t sub,
            UIControl_EventHandler fn, void *user = nullptr) {
  UIControl_EventTarget t = {user, cls, type, sub, fn};
  UIControl_Control_setEventTarget(c, &t, 1);
}

uint32_t onSelect(void *user, UIControl_Control *c, const UIControl_Event *) {
  // Undoes the cast made in build: the pointer holds the button's index, 0 or 1, and is never
  // dereferenced.
  int i = (int)(intptr_t)user;
  scene->presses[i]++;
  trace(std::string("select ") + nameOf(c) + " " + std::to_string(scene->presses[i]));
  UIControl_Shape *s = nullptr;
  // The colour follows the parity of the count: press 1 turns the button green, press 2 turns it
  // back to the blue it was built with.
  if (UIControl_Control_getShape(c, 0, &s) == 0 && s != nullptr)
    UIControl_Shape_setBgColour(s, scene->presses[i] % 2 ? 0x2E7D32 : 0x1565C0);
  return 1;
}

// Indexed by the check box's state. Build paints the box with entry 3 before any event has
// arrived.
const uint32_t StateColour[4] = {0, 0x2E7D32, 0x9E9E9E, 0xF9A825};

uint32_t onCheck(void *, UIControl_Control *c, const UIControl_Event *e) {
  int state = (int)e->data[0];
  trace("check " + std::to_string(state));
  UIControl_Shape *s = nullptr;
  // The mask keeps the index inside the four entries, so a state of 5 would use entry 1. The trace
  // line above shows the state unmasked.
  if (UIControl_StateButton_getShape(c, &s) == 0 && s != nullptr)
    UIControl_Shape_setBgColour(s, StateColour[state & 3]);
  return 1;
}

// Recolours only the button that the event names. Each radio button is registered separately, so
// another button's colour changes only when it gets an event of its own.
uint32_t onRadio(void *, UIControl_Control *c, const UIControl_Event *e) {
  int state = (int)e->data[0];
  trace(std::string("radio ") + nameOf(c) + " " + std::to_string(state));
  UIControl_Shape *s = nullptr;
  if (UIControl_StateButton_getShape(c, &s) == 0 && s != nullptr)
    UIControl_Shape_setBgColour(s, state == 1 ? 0xC62828 : 0x9E9E9E);
  return 1;
}

uint32_t onValue(void *, UIControl_Control *c, const UIControl_Event *e) {
  int value = (int)e->data[0], kind = (int)e->data[1];
  trace(std::string("value ") + nameOf(c) + " " + std::to_string(value) + " " + std::to_string(kind));
  // Other controls may share this handler, so the label follows the slider alone. The null test is
  // needed because build registers the handler before it makes the label, and making the label can
  // fail.
  if (c == scene->slider && scene->sliderValue != nullptr) {
    UIControl_Text *t = nullptr;
    UIControl_Label_getText(scene->sliderValue, &t);
    std::string s = std::to_string(value);
    UIControl_Text_setText(t, s.c_str(), s.size());
  }
  return 1;
}

uint32_t onList(void *, UIControl_Control *c, const UIControl_Event *e) {
  int index = (int)e->data[0], state = (int)e->data[1], kind = (int)e->data[2];
  trace("list " + std::to_string(index) + " " + std::to_string(state) + " " + std::to_string(kind));
  UIControl_Control *child = UIControl_Container_get(c, index);
  UIControl_Shape *s = nullptr;
  // Only events of kind 0 change the row's colour; others are just traced. A state of 0 restores
  // 0xFAFAFA, the background build gave the row, so the two places must agree.
  if (kind == 0 && child != nullptr && UIControl_Control_getShape(child, 0, &s) == 0 && s != nullptr)
    UIControl_Shape_setBgColour(s, state ? 0xFFB300 : 0xFAFAFA);
  return 1;
}

// One registration covers both events, told apart by sub. A selected cell is painted white and
// stays so until the scene is rebuilt, while a highlight is only traced.
uint32_t onGrid(void *, UIControl_Control *c, const UIControl_Event *e) {
  if (e->sub == UIControl_Grid_Select) {
    trace("grid select " + std::to_string((int)e->data[0]));
    UIControl_Control *child = UIControl_Container_get(c, (int)e->data[0]);
    UIControl_Shape *s = nullptr;
    if (child != nullptr && UIControl_Control_getShape(child, 0, &s) == 0 && s != nullptr)
      UIControl_Shape_setBgColour(s, 0xFFFFFF);
  } else if (e->sub == UIControl_Grid_Highlight) {
    trace("highlight " + std::to_string((int)e->data[0]));
  }
  return 1;
}

// The end of an edit gives two trace lines, first "edit end" and then the text, so a reader of the
// log sees the final content after the edit has closed. Any event other than EditBegin is traced
// as an end.
uint32_t onEdit(void *, UIControl_Control *c, const UIControl_Event *e) {
  const char *text = "";
  UIControl_TextField_getText(c, &text);
  trace(std::string("edit ") + (e->sub == UIControl_TextField_EditBegin ? "begin " : "end ") +
        nameOf(c));
  if (e->sub == UIControl_TextField_EditEnd)
    trace(std::string("text ") + nameOf(c) + " " + text);
  return 0;
}

// Mode 1 is used for the field edited in place by the host's keys, mode 2 for the one that asks
// through a modal request. The listener is added last, after the initial text is set.
UIControl_Control *textField(UIControl_Control *parent, const char *name, const char *s, int x, int y,
                             int w, int h, int mode) {
  UIControl_TextField *f = nullptr;
  if (UIControl_TextField_create(scene->uc, &f) != 0)
    return nullptr;
  UIControl_Control *c = place((UIControl_Control *)f, parent, name, 0xFFFFFF, x, y, w, h);
  if (c == nullptr)
    return nullptr;
  UIControl_Font *font = fontOf("DejaVu Sans", 22);
  UIControl_TextField_setFont(c, font);
  UIControl_Object_destroy(font ? &font->object : nullptr);
  UIControl_TextField_setColour(c, 0x101010);
  UIControl_TextField_setMargins(c, 6, 6, 4, 4);
  UIControl_TextField_setAlignment(c, 4);
  UIControl_TextField_setMultiline(c, 0);
  UIControl_TextField_setAutoScrollMode(c, 1);
  if (mode == 1)
    f->inlineTextEntry = 1; // the screen plays the host's keyboard
  UIControl_TextField_setEditMode(c, mode);
  UIControl_TextField_setText(c, s, strlen(s));
  listen(c, 0x11, 0, 0x3, onEdit);
  return c;
}

// Only the root panel is essential: if it fails, build returns before scene->top is assigned. Any
// other control that cannot be made is left out and the rest of the screen is still built.
void build() {
  int W = scene->width, H = scene->height;
  UIControl_Panel *p = nullptr;
  if (UIControl_Panel_create(scene->uc, &p) != 0)
    return;
  UIControl_Control *top = place((UIControl_Control *)p, nullptr, "root", 0x263238, 0, 0, W, H);
  if (top == nullptr)
    return;
  scene->top = top;
  UIControl_Panel_setRoot((UIControl_Panel *)top);
  UIControl_Panel_setFocusMode((UIControl_Panel *)top, UIControl_FocusRule_Sequence);

  // Left column: title, buttons, check box, radio group, slider, fields.
  label(top, "title", "Widgets", 44, 0xFFFFFF, 0x263238, 16, 8, W / 2 - 32, 56, 4);
  UIControl_Button *b = nullptr;
  const char *buttonNames[2] = {"ok", "cancel"};
  const char *buttonTexts[2] = {"OK", "Cancel"};
  for (int i = 0; i < 2; i++) {
    if (UIControl_Button_create(scene->uc, &b) != 0)
      continue;
    // The buttons start at x = 16 and x = 176. With a width of 144 the first ends at 160, which
    // leaves a gap of 16.
    UIControl_Control *c = place((UIControl_Control *)b, top, buttonNames[i], 0x1565C0, 16 + i * 160, 76, 144, 48);
    if (c != nullptr) {
      UIControl_Button_setText(c, textOf(buttonTexts[i], 26, 0xFFFFFF, 5));
      listen(c, 3, 0, 0x1, onSelect, (void *)(intptr_t)i);
    }
  }
  UIControl_CheckBox *cb = nullptr;
  if (UIControl_CheckBox_create(scene->uc, &cb) == 0) {
    UIControl_Control *c = place((UIControl_Control *)cb, top, "check", 0x37474F, 16, 136, 304, 44);
    if (c != nullptr) {
      UIControl_Button_setText(c, textOf("Check", 26, 0xFFFFFF, 4));
      UIControl_Shape *s = nullptr;
      if (UIControl_StateButton_getShape(c, &s) == 0) {
        UIControl_Shape_setBgColourAlpha(s, 255);
        UIControl_Shape_setBgColour(s, StateColour[3]);
        UIControl_Shape_setDimensions(s, 36, 36);
        UIControl_StateButton_setShapeAlignment(c, 5);
        UIControl_StateButton_setShapeAlignment(c, 4);
      }
      listen(c, 0x23, 0, 0x2, onCheck);
      scene->check = c;
    }
  }
  // The radio buttons get a panel of their own as their common parent. Their positions are
  // relative to it: x = 4, 104 and 204, so the last ends at 300, inside the panel's 304.
  UIControl_Panel *rg = nullptr;
  if (UIControl_Panel_create(scene->uc, &rg) == 0) {
    UIControl_Control *group = place((UIControl_Control *)rg, top, "radios", 0x37474F, 16, 188, 304, 44);
    const char *names[3] = {"one", "two", "three"};
    const char *texts[3] = {"A", "B", "C"};
    // Testing group in the condition skips all three buttons when the panel could not be placed.
    for (int i = 0; group != nullptr && i < 3; i++) {
      UIControl_RadioButton *rb = nullptr;
      if (UIControl_RadioButton_create(scene->uc, &rb) != 0)
        continue;
      UIControl_Control *c = place((UIControl_Control *)rb, group, names[i], 0x37474F, 4 + i * 100, 4, 96, 36);
      if (c == nullptr)
        continue;
      UIControl_Button_setText(c, textOf(texts[i], 26, 0xFFFFFF, 4));
      UIControl_Shape *s = nullptr;
      if (UIControl_StateButton_getShape(c, &s) == 0) {
        UIControl_Shape_setBgColourAlpha(s, 255);
        UIControl_Shape_setBgColour(s, i == 0 ? 0xC62828 : 0x9E9E9E);
        UIControl_Shape_setDimensions(s, 30, 30);
        UIControl_StateButton_setShapeAlignment(c, 5);
        UIControl_StateButton_setShapeAlignment(c, 4);
      }
      // Checked before onRadio is registered, so the handler has no part in this first state. The
      // red that goes with it is set directly above.
      if (i == 0)
        UIControl_RadioButton_setCheckState(c, 1);
      listen(c, 0x43, 0, 0x2, onRadio);
    }
  }
  UIControl_Slider *sl = nullptr;
  if (UIControl_Slider_create(scene->uc, &sl) == 0) {
    UIControl_Control *c = place((UIControl_Control *)sl, top, "slider", 0x263238, 16, 244, 240, 40);
    if (c != nullptr) {
      // The 8 pixel track sits at y = 16 in a slider 40 high, leaving 16 above and below it. The
      // thumb takes the full height.
      leaf(c, "track", 0x546E7A, 0, 16, 240, 8);
      UIControl_Control *thumb = leaf(c, "thumb", 0xFFCA28, 0, 0, 24, 40);
      // Without drag support onPointer would see the thumb as an ordinary control and never start
      // a drag on it.
      if (thumb != nullptr)
        UIControl_Interactive_setDragSupport(thumb, UIControl_Drag_Self);
      // The range comes before the value, so that 30 is set against 0 to 100. The listener is
      // added afterwards, which is why the label below is given its "30" by hand; change both
      // together.
      UIControl_SliderBase_setStep(c, 10);
      UIControl_SliderBase_setMin(c, 0);
      UIControl_SliderBase_setMax(c, 100);
      UIControl_SliderBase_setValue(c, 30);
      listen(c, 0x85, 0, 0x40000, onValue);
      scene->slider = c;
    }
    scene->sliderValue = label(top, "slidervalue", "30", 26, 0xFFFFFF, 0x263238, 264, 244, 56, 40, 4);
  }
  scene->field = textField(top, "field", "Type here", 16, 296, 304, 44, 1);
  scene->modal = textField(top, "modal", "Tap to ask", 16, 352, 304, 44, 2);

  // Right half: a list with a scrollbar, and a grid.
  int lx = W / 2, lw = W / 2 - 72;
  // With W = 800, lx is 400 and lw is 328. The scrollbar then starts at 400 + 328 + 8 = 736 and
  // ends at 760, 40 short of the right edge.
  UIControl_List *li = nullptr;
  if (UIControl_List_create(scene->uc, &li) == 0) {
    UIControl_Control *c = place((UIControl_Control *)li, top, "list", 0xECEFF1, lx, 16, lw, 200);
    if (c != nullptr) {
      // Eight rows of 40 make 320, but the list is 200 high, so five rows fit and the rest must be
      // scrolled to.
      UIControl_List_setCellSize(c, 40);
      const char *rows[8] = {"Apple", "Banana", "Cherry", "Damson", "Elder", "Fig", "Grape", "Hazel"};
      for (int i = 0; i < 8; i++)
        label(c, rows[i], rows[i], 24, 0x101010, 0xFAFAFA, 0, 0, lw, 40, 4);
      // Every row was added at 0, 0, so the list has to lay them out once all are in.
      UIControl_List_update(c);
      UIControl_List_setSelectionMode(c, 1);
      listen(c, 5, 0, UIControl_List_Event, onList);
      scene->list = c;
      // Made inside the list's branch because it is of use only with a list to attach to.
      UIControl_Scrollbar *sb = nullptr;
      if (UIControl_Scrollbar_create(scene->uc, &sb) == 0) {
        UIControl_Control *s = place((UIControl_Control *)sb, top, "scrollbar", 0x263238, lx + lw + 8, 16, 24, 200);
        if (s != nullptr) {
          leaf(s, "bar", 0x546E7A, 8, 0, 8, 200);
          leaf(s, "barthumb", 0xFFCA28, 0, 0, 24, 40);
          // Attached after its bar and thumb exist. The list was last laid out before it had a
          // scrollbar, so the layout is run again straight after.
          UIControl_Panel_Grid_attachSlider(c, s);
          UIControl_Panel_Grid_Internal_onLayout(c);
          scene->scrollbar = s;
        }
      }
    }
  }
  UIControl_Panel_Grid *g = nullptr;
  if (UIControl_Panel_Grid_create(scene->uc, &g) == 0) {
    // Three columns of 80 fill the width of 240, while the height of 160 shows two of the three
    // rows. Cells of 72 in steps of 80 leave gaps of 8.
    int gw = 3 * 80;
    UIControl_Control *c = place((UIControl_Control *)g, top, "grid", 0x37474F, lx, 232, gw, 160);
    if (c != nullptr) {
      UIControl_Panel_Grid_setType(c, 1);
      UIControl_Panel_Grid_setCellSize(c, 80, 80);
      UIControl_Panel_Grid_setColumnCount(c, 3);
      UIControl_Panel_Grid_setRowCount(c, 3);
      const uint32_t colours[9] = {0xE53935, 0x8E24AA, 0x3949AB, 0x039BE5, 0x00897B,
                                   0x7CB342, 0xFDD835, 0xFB8C00, 0x6D4C41};
      static const char *cells[9] = {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"};
      for (int i = 0; i < 9; i++)
        leaf(c, cells[i], colours[i], 0, 0, 72, 72);
      listen(c, 5, 0, UIControl_Grid_Select | UIControl_Grid_Highlight, onGrid);
      scene->grid = c;
    }
  }
  // The modal field's request is answered by this preset.
  Quarel_Context *core = scene->ctx->core;
  if (core != nullptr)
    CommonUserRequest_setNextString(core, "Preset answer");
  // Shown last, when the whole tree is in place.
  UIControl_Panel_show((UIControl_Panel *)top, 1);
}

void destroyScene() {
  // Children go with their parents' destruction order: destroy leaves first.
  for (size_t i = scene->named.size(); i-- > 0;)
    UIControl_Object_destroy(&scene->named[i].control->object);
  // The pointers are dead after the loop, and a rebuild appends to the same vector.
  scene->named.clear();
  // The context goes after the controls created on it and before the client it was initialised
  // with.
  UIControlContext_finalise(scene->uc);
  scene->uc = nullptr;
  // The root can be null if buildScene stopped early. The display is detached first, and the
  // detached display is the one destroyed.
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  scene->width = W;
  scene->height = H;
  // Sized before the display exists, since hostLock hands out this storage. Widening W first makes
  // the product a size_t, so it is not computed as an int.
  scene->pixels.assign((size_t)W * H, 0);
  // The steps depend on each other, and the first failure skips the rest: the root is made from
  // the constructor, then the display is attached to it. Note that displayAttach reports success
  // with 1, the others with 0.
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                            scene, 0, &scene->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &scene->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, scene->constructor, &scene->root) != 0 ||
      UnidispManager_displayAttach(scene->root, scene->display) != 1)
    return false;
  UIControlContext_Features features = {};
  UIControl_Layout_fillFeatures(&features);
  features.dispEngInitialise = makeDispEng;
  features.fontInitialise = UIControlContext_fontInitialise;
  features.fontFinalise = UIControlContext_fontFinalise;
  // Needs the root client from above, and must succeed before build, as every control is created
  // on this context.
  if (UIControlContext_initialise(ctx, scene->root, &features, 0, &scene->uc) != 0)
    return false;
  build();
  return scene->top != nullptr;
}

/* ---- routing ---- */

UIControl_Control *controlAt(int x, int y, const UIControl_UIEvent *event) {
  UIControlContext *uc = scene->uc;
  // The context sees the event only while the search runs. The event is a local of the caller, so
  // the pointer is cleared again before returning.
  uc->hitTestEvent = event;
  uc->opaqueHit = 0;
  uc->claimedClient = nullptr;
  UnidispHitData *hits = nullptr;
  UIControl_Control *found = nullptr;
  // The first hit is taken as the target. The control is read out before the hit data is
  // destroyed, and stays null where nothing was hit.
  if (UnidispManager_findAt(scene->root, x, y, &hits) == 0 && UnidispHitData_getCount(hits) > 0)
    found = UIControl_Control_unidispGetControl(UnidispHitData_getClient(hits, 0));
  UnidispHitData_destroy(hits);
  uc->hitTestEvent = nullptr;
  return found;
}

// Phase 2 from the target up until a control handles the event.
int deliver(UIControl_Control *c, const UIControl_UIEvent *e) {
  // Stops at the first control that handles the event, so its parents do not see it. A press on
  // the slider's track is offered to the track, then the slider, then the root.
  for (; c != nullptr; c = UIControl_Control_getParentControl(c))
    if (UIControl_Control_processUIEvent(c, e, 2))
      return 1;
  return 0;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  // The earlier handler gets the event first, even when no scene is built. Comparing it with sink
  // prevents this handler from calling itself without end.
  if (scene != nullptr && scene->previousPointer != nullptr && scene->previousPointer != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)scene->previousPointer->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr)
      consumed = m->processUIEvent(scene->previousPointer, e);
  }
  // Without a scene the earlier handler's answer is passed on; with one, the event counts as
  // consumed wherever it landed.
  if (scene == nullptr || scene->uc == nullptr)
    return consumed;
  int x = e->words[0], y = e->words[1], phase = e->words[2];
  // Phase 0 is touch down and 1 is a move; any other phase is treated as touch up.
  if (phase == 0) {
    UIControl_UIEvent press = {UIControl_UIEvent_Pointer, 0, {1, x, y, 0}};
    UIControl_Control *c = controlAt(x, y, &press);
    scene->holder = c;
    scene->downX = x;
    scene->downY = y;
    scene->dragging = false;
    if (c != nullptr) {
      trace(std::string("tap ") + nameOf(c));
      // Focus moves before the press is delivered, so the control already has it while handling
      // the press, and later keys go there.
      UIControlContext_setFocus(scene->uc, c);
      deliver(c, &press);
      if (UIControl_Interactive_isDraggable(c)) {
        UIControl_UIEvent start = {UIControl_UIEvent_Pointer, 6, {1, x, y, 0}};
        // A drag begins only if the control accepts the start event; otherwise the touch goes on
        // as a plain press. It is sent to this control alone, not up through its parents.
        if (UIControl_Control_processUIEvent(c, &start, 0)) {
          UIControlContext_setDragControl(scene->uc, c);
          scene->dragging = true;
        }
      }
    }
  } else if (scene->holder != nullptr) {
    // Until touch up, events go to the control that took the press, even when the pointer has left
    // it.
    UIControl_Control *c = scene->holder;
    if (phase == 1) {
      UIControl_UIEvent move = {UIControl_UIEvent_Pointer, scene->dragging ? 5 : 4, {1, x, y, 0}};
      UIControl_Control_processUIEvent(c, &move, 0);
    } else {
      UIControl_UIEvent up = {UIControl_UIEvent_Pointer, 1, {1, x, y, 0}};
      if (scene->dragging)
        UIControl_Control_processUIEvent(c, &up, 0);
      else
        deliver(c, &up);
      int dx = x - scene->downX, dy = y - scene->downY;
      // Squares are compared, so a click needs less than 10 pixels of travel: 6 across and 7 down
      // gives 85 and clicks, 6 and 8 gives 100 and does not. A drag never clicks, however short.
      if (!scene->dragging && dx * dx + dy * dy < 100) {
        UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, x, y, 0}};
        deliver(c, &click);
      }
      // Done for every touch up, so no drag control or holder is carried into the next touch.
      UIControlContext_setDragControl(scene->uc, nullptr);
      scene->holder = nullptr;
      scene->dragging = false;
    }
  }
  present();
  return 1;
}

int onKey(IUIEventHandlerClass *sink, const UIEvent *e) {
  int consumed = 0;
  if (scene != nullptr && scene->previousKey != nullptr && scene->previousKey != sink) {
    const IUIEventHandler_Methods *m =
        (const IUIEventHandler_Methods *)scene->previousKey->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr)
      consumed = m->processUIEvent(scene->previousKey, e);
  }
  // Key events whose second word is 0 go no further than the earlier handler.
  if (scene == nullptr || scene->uc == nullptr || e->words[1] == 0)
    return consumed;
  int32_t key = UIControl_keyFromUIKey(e->words[0]);
  UIControl_Control *f = UIControlContext_getFocus(scene->uc);
  if (f != nullptr) {
    UIControl_UIEvent ev = {UIControl_UIEvent_Key, 0, {key, 0, 0, 0}};
    deliver(f, &ev);
    // The inline field is traced after every key, once the key has been delivered, so the line
    // shows its effect.
    if (f == scene->field) {
      const char *text = "";
      UIControl_TextField_getText(f, &text);
      trace(std::string("text field ") + text);
    }
    // Gives back the reference that getFocus returned. The control itself lives on, as
    // destroyScene still destroys it through its entry in named.
    UIControl_Object_destroy(&f->object);
  }
  present();
  return 1;
}

/* ---- the component that takes the screen down ---- */

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr)
    return;
  // Comes first because it works through the global scene, which is deleted below.
  destroyScene();
  if (scene->pointerSink != nullptr)
    IUnknownBaseClass_release(&scene->pointerSink->sink.base);
  if (scene->keySink != nullptr)
    IUnknownBaseClass_release(&scene->keySink->sink.base);
  delete scene;
  // Lets the event handlers see that the screen is gone, and lets a later draw set it up afresh.
  scene = nullptr;
}

bool setUp(FileViewer_Runtime *rt) {
  scene = new Scene;
  scene->rt = rt;
  scene->ctx = rt->ctx;
  // Read before the sinks are made, so that the saved handlers are the earlier ones and not this
  // screen's own.
  scene->previousPointer = rt->uiEvents->pointerHandler;
  scene->previousKey = rt->uiEvents->keyHandler;
  scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
  scene->keySink = GalleryScreen_sink(rt, UIEvent_Key, onKey);
  scene->component = GalleryScreen_registerComponent(rt, GalleryWidgetsID, tearDown);
  if (scene->component == nullptr) return false;
  return true;
}

} // namespace

// Nothing on the screen moves by itself: busy only until its scene is built.
bool Gallery_widgetsBusy() { return scene == nullptr || scene->uc == nullptr; }

void Gallery_drawWidgets(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  // Held over set-up, rebuild and copying alike. Keep to the single exit below, or the lock would
  // stay taken.
  Comp_lock(ctx);
  if (scene == nullptr && !setUp(rt))
    say("Gallery: widgets set-up failed\n");
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    // The scene is built on the first draw and again when either dimension changes, for example
    // from 800 by 480 to 480 by 800. Otherwise the existing one is simply presented again.
    if (scene->uc == nullptr || W != scene->width || H != scene->height) {
      if (scene->uc != nullptr)
        destroyScene();
      if (!buildScene(W, H))
        say("Gallery: widgets scene failed\n");
    }
    // Tested again because buildScene can fail before it has a context.
    if (scene->uc != nullptr)
      present();
  }
  Comp_unlock(ctx);
}
