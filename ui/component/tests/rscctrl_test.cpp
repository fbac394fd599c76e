// The resource control reader: definitions by id, controls built through a
// recording control manager in the order of their calls, design units and
// the parent stack.
#include "ui/component/rscctrl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "libraries/core/screen_db.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/control_calls.h"
#include "ui/component/resource.h"
#include "ui/model/tests/model_fixture.h"

namespace {

// The recorders are plain functions called through a method table and get no test object, so they
// reach the log through this pointer. SetUp points it at the fixture's own vector; calling a
// recorder before that would dereference null.
std::vector<std::string> *calls;
std::vector<IUnknownBaseClass *> children; // held by the recording containers

void note(const std::string &s) { calls->push_back(s); }

// A recording control: each slot the reader calls writes one line.
struct Control {
  // Must stay the first member: the recorders get a pointer to base and cast it back to Control.
  IUnknownBaseClass base;
  std::string *name;
  // Indexed by slot number, with one string per slot of the table. A slot without a class-specific
  // name holds an empty string.
  std::vector<std::string> *slotNames;
  // Starts out zeroed, so a slot that makeControl does not fill stays null.
  void *table[IControlBase_SlotCount];
};

std::string nameOf(IUnknownBaseClass *o) { return *((Control *)o)->name; }

int addRef(IUnknownBaseClass *o) { return ++o->refCount; }
// The last release deletes both strings' storage and the control. Anything that still has to be
// named in the log must therefore hold a reference at that moment.
int release(IUnknownBaseClass *o) {
  int n = --o->refCount;
  if (n == 0) {
    delete ((Control *)o)->name;
    delete ((Control *)o)->slotNames;
    delete (Control *)o;
  }
  return n;
}

// The null result stands for success, here and in the other recorders, so the reader carries on
// with its next call.
IErrorClass *pair(IUnknownBaseClass *o, const char *what, int32_t a, int32_t b) {
  note(nameOf(o) + " " + what + " " + std::to_string(a) + "," + std::to_string(b));
  return nullptr;
}
IErrorClass *setProperty(IUnknownBaseClass *o, int32_t a, int32_t b) { return pair(o, "property", a, b); }
IErrorClass *setPosition(IUnknownBaseClass *o, int32_t a, int32_t b) { return pair(o, "position", a, b); }
IErrorClass *setDimensions(IUnknownBaseClass *o, int32_t a, int32_t b) { return pair(o, "size", a, b); }
IErrorClass *setScale(IUnknownBaseClass *o, int32_t a, int32_t b) { return pair(o, "scale", a, b); }
IErrorClass *setOrigin(IUnknownBaseClass *o, int32_t a, int32_t b) { return pair(o, "origin", a, b); }
IErrorClass *one(IUnknownBaseClass *o, const char *what, int32_t v) {
  note(nameOf(o) + " " + what + " " + std::to_string(v));
  return nullptr;
}
IErrorClass *setEnabled(IUnknownBaseClass *o, int32_t v) { return one(o, "enabled", v); }
IErrorClass *setVisible(IUnknownBaseClass *o, int32_t v) { return one(o, "visible", v); }
IErrorClass *setAlpha(IUnknownBaseClass *o, int32_t v) { return one(o, "alpha", v); }
IErrorClass *setAutoSize(IUnknownBaseClass *o, int32_t v) { return one(o, "autosize", v); }
// Writes down just whether an element was given. " no border" is thus a call with null, which
// differs from no call at all.
IErrorClass *setBorder(IUnknownBaseClass *o, IUnknownBaseClass *e) {
  note(nameOf(o) + (e == nullptr ? " no border" : " border"));
  return nullptr;
}
IErrorClass *setBackground(IUnknownBaseClass *o, IUnknownBaseClass *e) {
  note(nameOf(o) + (e == nullptr ? " no background" : " background"));
  return nullptr;
}
IErrorClass *setText(IUnknownBaseClass *o, const char *text) {
  note(nameOf(o) + " text " + text);
  return nullptr;
}
// Takes a reference of its own for the child, as a container would, and parks it in children until
// TearDown. The log line names the child by the id from its definition, which is how the tests
// check who the parent is.
IErrorClass *addControl(IUnknownBaseClass *o, IUnknownBaseClass *child) {
  note(nameOf(o) + " add " + nameOf(child));
  addRef(child);
  children.push_back(child);
  return nullptr;
}
IErrorClass *update(IUnknownBaseClass *o) {
  note(nameOf(o) + " update");
  return nullptr;
}

// Recorders for the other slots: each control keeps a name per slot.
std::string slotName(IUnknownBaseClass *o, int slot);
// A function in a method table is not told which slot it was called through, so the slot number is
// a template argument. The name is looked up per object, because one number serves different
// classes: 81 is "cursor" on a text field and "caching" on a container.
template <int Slot> IErrorClass *rec1(IUnknownBaseClass *o, int32_t a) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + std::to_string(a));
  return nullptr;
}
template <int Slot> IErrorClass *rec2(IUnknownBaseClass *o, int32_t a, int32_t b) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + std::to_string(a) + "," + std::to_string(b));
  return nullptr;
}
template <int Slot> IErrorClass *rec3(IUnknownBaseClass *o, int32_t a, int32_t b, int32_t c) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + std::to_string(a) + "," + std::to_string(b) + "," +
       std::to_string(c));
  return nullptr;
}
template <int Slot> IErrorClass *rec4(IUnknownBaseClass *o, int32_t a, int32_t b, int32_t c, int32_t d) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + std::to_string(a) + "," + std::to_string(b) + "," +
       std::to_string(c) + "," + std::to_string(d));
  return nullptr;
}
template <int Slot> IErrorClass *recText(IUnknownBaseClass *o, const char *text) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + text);
  return nullptr;
}
// Reads the element's name during the call, so the element must still be alive when it is handed
// over.
template <int Slot> IErrorClass *recObject(IUnknownBaseClass *o, IUnknownBaseClass *e) {
  note(nameOf(o) + " " + slotName(o, Slot) + " " + (e != nullptr ? nameOf(e) : "none"));
  return nullptr;
}
// The line lists the arguments in the order of the signature. In
// "2,pics/a.png,128,65280,64,0,0,0,0,0,0,1,1,0,31" these are style 2, the image, alpha 128, colour
// 65280, tint 64, nine values from a to i, and flags 31. A null image is written as "-".
IErrorClass *updateBackground(IUnknownBaseClass *o, int32_t style, const char *image, int32_t alpha,
                              int32_t colour, int32_t tint, int32_t a, int32_t b, int32_t c, int32_t d,
                              int32_t e, int32_t f, int32_t g, int32_t h, int32_t i, int32_t flags) {
  std::string rest;
  for (int32_t v : {a, b, c, d, e, f, g, h, i, flags}) rest += "," + std::to_string(v);
  note(nameOf(o) + " updateBackground " + std::to_string(style) + "," + (image != nullptr ? image : "-") +
       "," + std::to_string(alpha) + "," + std::to_string(colour) + "," + std::to_string(tint) + rest);
  return nullptr;
}

const char *kindName(InterfaceID id) {
  switch (id) {
  case 0x1060001: return "button";
  case 0x1060009: return "label";
  case 0x1060011: return "panel";
  case 0x1060019: return "window";
  case 0x1060017: return "slider";
  case 0x1060005: return "checkbox";
  case 0x1060012: return "radio";
  case 0x1060018: return "textfield";
  case 0x106000F: return "grid";
  case 0x1060007: return "image";
  case 0x1060010: return "mathpath";
  default: return "control";
  }
}

// One row of a class's method table. fn has lost its type, so the function must match the
// signature the reader uses for that slot.
struct Named {
  int slot;
  const char *name;
  void *fn;
};

// The recorded slots of each class beyond those every control has.
std::vector<Named> classSlots(InterfaceID id);

// Serves for controls and for elements such as fonts alike; the id decides which extra slots are
// filled. The new object has one reference, which belongs to the caller.
Control *makeControl(const std::string &name, InterfaceID id) {
  Control *c = new Control{};
  c->slotNames = new std::vector<std::string>(IControlBase_SlotCount);
  c->name = new std::string(name);
  IUnknown_Methods *m = (IUnknown_Methods *)c->table;
  m->addRef = addRef;
  m->release = release;
  c->table[IControlBase_Slot_setProperty] = (void *)setProperty;
  c->table[IControlBase_Slot_setPosition] = (void *)setPosition;
  c->table[IControlBase_Slot_setDimensions] = (void *)setDimensions;
  c->table[IControlBase_Slot_setVisible] = (void *)setVisible;
  c->table[IControlBase_Slot_setEnabled] = (void *)setEnabled;
  c->table[IControlBase_Slot_setScale] = (void *)setScale;
  c->table[IControlBase_Slot_setOrigin] = (void *)setOrigin;
  c->table[IControlBase_Slot_setBorder] = (void *)setBorder;
  c->table[IControlBase_Slot_setBackground] = (void *)setBackground;
  c->table[IControlBase_Slot_setAlpha] = (void *)setAlpha;
  c->table[IControlBase_Slot_setText] = (void *)setText;
  // These ids are the containers. They alone get addControl and update; a label or a button has no
  // slot for taking a child.
  bool container = id == 0x1060011 || id == 0x1060019 || id == 0x1060017 || id == 0x106000F || id == 0x1060010;
  c->table[container ? IControlPanel_Slot_addControl : IControlBase_Slot_setText] =
      container ? (void *)addControl : (void *)setText;
  if (id == 0x1060009) c->table[IControlLabel_Slot_setAutoSize] = (void *)setAutoSize;
  if (container) c->table[IControlPanel_Slot_update] = (void *)update;
  // Runs after the common slots, so a class entry wins where it names a slot already filled. Slot
  // numbers must stay below IControlBase_SlotCount, the size of both table and slotNames.
  for (const Named &n : classSlots(id)) {
    c->table[n.slot] = n.fn;
    (*c->slotNames)[n.slot] = n.name;
  }
  c->base.methodTable = m;
  c->base.methodCount = IControlBase_SlotCount;
  // This is the caller's reference. build drops the one on the root, and an added child has a
  // second one from addControl.
  c->base.refCount = 1;
  c->base.interfaceId = id;
  return c;
}

// Plain indexing without a bounds check: the slot must be below IControlBase_SlotCount.
std::string slotName(IUnknownBaseClass *o, int slot) { return (*((Control *)o)->slotNames)[slot]; }

// Elements handed out by getters: new recording objects.
IErrorClass *getBackground(IUnknownBaseClass *, IUnknownBaseClass **out) {
  *out = &makeControl("background", 0x1070000)->base;
  return nullptr;
}
// Hands the element over as the return value, unlike getBackground, which uses an out parameter
// and returns an error. In both cases a new object with one reference goes to the caller.
IUnknownBaseClass *getImage(IUnknownBaseClass *) { return &makeControl("bitmap", 0x1070001)->base; }
// The 120 by 30 of the bitmap are the sizes that SizesFromTheBackground expects on the label.
IErrorClass *getDimensions(IUnknownBaseClass *, int32_t *w, int32_t *h) {
  *w = 120;
  *h = 30;
  return nullptr;
}
// Named "font", while an element from the manager is named "defaultfont". The log can thus tell a
// control's own font from the resource's.
IUnknownBaseClass *getFont(IUnknownBaseClass *) { return &makeControl("font", 0x1070003)->base; }
IUnknownBaseClass *getTextParams(IUnknownBaseClass *) { return &makeControl("textparams", 0x1070005)->base; }

// Collects the rows by testing the id against one group after another, so a class may gather rows
// from several: a text field has those of every control, those of the text controls and its own. A
// number may come back with another meaning in a different class, such as 75, which is
// setTextParams on text controls and thumbnail on an image.
std::vector<Named> classSlots(InterfaceID id) {
  std::vector<Named> out;
  auto add = [&](std::initializer_list<Named> list) { out.insert(out.end(), list); };
  bool text = id == 0x1060001 || id == 0x1060005 || id == 0x1060009 || id == 0x1060012 || id == 0x1060018;
  // The same five ids as in makeControl. The two lists have to change together, or a class would
  // get addControl without the container rows below, or the other way round.
  bool container = id == 0x1060011 || id == 0x1060019 || id == 0x106000F || id == 0x1060010 || id == 0x1060017;
  // The upper half of the id tells controls from elements: 0x1060009 shifted by 16 is 0x106, and
  // 0x1070003 is 0x107. Elements thus skip these rows.
  if ((id >> 16) == 0x106)
    add({{25, "rotation", (void *)rec1<25>},
         {34, "getBackground", (void *)getBackground},
         {44, "accelerator", (void *)rec1<44>},
         {46, "focusIndex", (void *)rec1<46>},
         {55, "constraint", (void *)rec2<55>},
         {56, "percentConstraint", (void *)rec2<56>},
         {57, "removeConstraints", (void *)rec1<57>},
         {62, "updateBackground", (void *)updateBackground},
         {63, "updateBorder", (void *)rec4<63>},
         {65, "interaction", (void *)rec1<65>},
         {67, "drag", (void *)rec1<67>}});
  if (text)
    add({{75, "setTextParams", (void *)recObject<75>},
         {76, "getTextParams", (void *)getTextParams},
         {77, "setFont", (void *)recObject<77>},
         {78, "getFont", (void *)getFont}});
  if (id == 0x1060005 || id == 0x1060012)
    add({{89, "checkAlignment", (void *)rec1<89>}, {91, "state", (void *)rec1<91>}});
  if (id == 0x1060018)
    add({{81, "cursor", (void *)rec1<81>},
         {83, "line", (void *)rec1<83>},
         {86, "margins", (void *)rec4<86>},
         {88, "wrapping", (void *)rec1<88>},
         {90, "multiline", (void *)rec1<90>},
         {92, "editMode", (void *)rec1<92>},
         {94, "password", (void *)rec1<94>}});
  if (container) add({{81, "caching", (void *)rec1<81>}, {96, "focusMode", (void *)rec1<96>}});
  if (id == 0x106000F)
    add({{107, "highlight", (void *)rec1<107>},
         {111, "inertia", (void *)rec2<111>},
         {113, "columns", (void *)rec1<113>},
         {115, "rows", (void *)rec1<115>},
         {117, "type", (void *)rec1<117>},
         {119, "cellSize", (void *)rec2<119>},
         {125, "cellSeparation", (void *)rec2<125>},
         {131, "dragMargins", (void *)rec4<131>}});
  if (id == 0x1060007)
    add({{75, "thumbnail", (void *)rec1<75>},
         {77, "decodeMode", (void *)rec1<77>},
         {81, "subsample", (void *)rec3<81>}});
  if (id == 0x1060010)
    add({{108, "type", (void *)rec1<108>}, {113, "range", (void *)rec2<113>}, {115, "depth", (void *)rec2<115>}});
  if (id == 0x1060017)
    add({{104, "min", (void *)rec1<104>},
         {106, "max", (void *)rec1<106>},
         {108, "value", (void *)rec1<108>},
         {110, "step", (void *)rec1<110>},
         {115, "point", (void *)rec2<115>},
         {120, "snap", (void *)rec1<120>}});
  // From here on come the elements: the background from getBackground, the bitmap from getImage,
  // then the font and the text parameters.
  if (id == 0x1070000)
    add({{5, "tile", (void *)rec2<5>},
         {8, "getImage", (void *)getImage},
         {16, "autoResize", (void *)rec1<16>},
         {18, "share", (void *)rec1<18>},
         {20, "orientation", (void *)rec1<20>},
         {22, "patch", (void *)rec4<22>}});
  if (id == 0x1070001) add({{11, "getDimensions", (void *)getDimensions}});
  if (id == 0x1070003)
    add({{4, "name", (void *)recText<4>},
         {6, "size", (void *)rec1<6>},
         {8, "style", (void *)rec1<8>},
         {10, "weight", (void *)rec1<10>}});
  if (id == 0x1070005)
    add({{4, "colour", (void *)rec1<4>},
         {6, "alpha", (void *)rec1<6>},
         {8, "alignment", (void *)rec1<8>},
         {10, "truncation", (void *)rec1<10>}});
  return out;
}

// Logs the id in decimal: a font, 0x1070003, reads as "element 17235971". The same id goes on to
// makeControl, so the element gets the font slots.
IUnknownBaseClass *createElement(IUnknownBaseClass *, InterfaceID id, void *) {
  note("element " + std::to_string(id));
  return &makeControl("defaultfont", id)->base;
}

// The name is the kind followed by the id from the definition, "button2" for id 2. A definition
// without an id arrives as -1, which gives "label-1". The position is part of this call as well as
// of a later setPosition.
IUnknownBaseClass *createControl(IUnknownBaseClass *, CtrlRunTimeContext *, InterfaceID id,
                                 int32_t argument, const char *style, int32_t x, int32_t y) {
  std::string name = std::string(kindName(id)) + std::to_string(argument);
  note("create " + name + " " + (style != nullptr ? style : "-") + " " + std::to_string(x) + "," +
       std::to_string(y));
  return &makeControl(name, id)->base;
}

// The table starts zeroed and has room for 16 slots, the number SetUp puts in methodCount. The
// fixture fills two of them.
struct Manager {
  IUnknownBaseClass base;
  void *table[16];
};

class RscctrlTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Has to come before anything that could reach a recorder. Each test has its own fixture
    // object, so the pointer is set anew every time.
    calls = &seen;
    manager.base.methodTable = (IUnknown_Methods *)manager.table;
    manager.base.methodCount = 16;
    manager.base.refCount = 1;
    manager.table[IControlMgr_Slot_createControl] = (void *)createControl;
    manager.table[IControlMgr_Slot_createElement] = (void *)createElement;
    ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    Kelda_Screen *s = nullptr;
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &s), 0);
    // The conversions expected in the tests rest on these numbers: an input area of 200 by 400,
    // and 160 dots per inch for millimetres.
    s->width = 200;
    s->height = 400;
    s->resolution = 160;
    ASSERT_EQ(Screen_add(ctx, s), 0);
  }
  void TearDown() override {
    // Drops the references that addControl took. A recording container does not point to its
    // children, so the order of release does not matter. The vector is global and must be emptied,
    // or the next test would release freed controls.
    for (IUnknownBaseClass *c : children) release(c);
    children.clear();
    ScreenDB_finalise(ctx);
    ModelTest::TearDown();
  }
  // Builds control id of text; the root's name, or "" when none.
  std::string build(const std::string &text, int32_t id, Rscctrl_StringFn lookup = nullptr) {
    Rscctrl r;
    EXPECT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, lookup, nullptr, text.c_str()));
    IUnknownBaseClass *root = nullptr;
    // The result and the root have to agree: success comes with a root, failure leaves it null.
    // The check below holds for every build in these tests.
    int ok = Rscctrl_loadControl(&r, id, &root, 0);
    // Finalising before the root is used shows that the root does not depend on the reader; its
    // reference belongs to the caller, who drops it below.
    Rscctrl_finalise(&r);
    std::string name = root != nullptr ? nameOf(root) : "";
    EXPECT_EQ(ok != 0, root != nullptr);
    if (root != nullptr) release(root);
    return name;
  }
  // The swap leaves seen empty, so the next take returns just the calls made since this one.
  // Builds without a take in between add up in one log.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(seen);
    return out;
  }
  std::vector<std::string> seen;
  Manager manager = {};
};

// Two top-level entities: a window with two children, and a label. A line is a keyword, then
// key=value pairs after semicolons, then the main value after a colon: "property;type=7:42" sets
// property 7 to 42.
const char Dialog[] =
    "BEGIN;id=1;position=10,20;size=100,50:window\n"
    "display;enabled=1:1\n"
    "BEGIN;id=2;style=ok:button\n"
    "button:OK\n"
    "END:button\n"
    "BEGIN;id=3;position=5,5:label\n"
    "label;autosize=1:Name\n"
    "property;type=7:42\n"
    "END:label\n"
    "END:window\n"
    "BEGIN;id=4:label\n"
    "label:Other\n"
    "END:label\n";

TEST_F(RscctrlTest, AControlTreeIsBuiltInTheOrderOfItsCalls) {
  EXPECT_EQ(build(Dialog, 1), "window1");
  // A child is created and given its settings before it is added, and the window is updated after
  // its last child. Position and size calls appear where the definition has the key: the button
  // has neither, so it is created at 0,0 and goes straight to its scale. The button also gets no
  // "no background" and "no border" calls, unlike the window and the label.
  std::vector<std::string> want = {
      "create window1 - 10,20", "window1 no background", "window1 position 10,20", "window1 scale 100,100",
      "window1 size 100,50", "window1 no border", "window1 enabled 1", "window1 visible 1",
      "create button2 ok 0,0", "button2 scale 100,100", "button2 text OK", "window1 add button2",
      "create label3 - 5,5", "label3 no background", "label3 position 5,5", "label3 scale 100,100",
      "label3 no border", "label3 property 7,42", "label3 autosize 1", "label3 text Name",
      "window1 add label3", "window1 update"};
  EXPECT_EQ(take(), want);
  // Another id; id 0 or less takes the first.
  EXPECT_EQ(build(Dialog, 4), "label4");
  // Without an exact id, building takes the first entity, while loadDefinition in the next test
  // ends up with the last.
  EXPECT_EQ(build(Dialog, 0), "window1");
  EXPECT_EQ(build(Dialog, 9), "");
}

TEST_F(RscctrlTest, DefinitionsAreSelectedById) {
  Rscctrl r;
  ASSERT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, nullptr, nullptr, Dialog));
  char *text = nullptr;
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, 1, &text, 0));
  // The definition runs from its BEGIN up to the byte before the next top-level BEGIN, so it
  // includes the nested children and the last line feed. The caller frees the copy.
  EXPECT_EQ(std::string(text), std::string(Dialog, strstr(Dialog, "BEGIN;id=4") - Dialog));
  Pal_Mem_free(text);
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, 4, &text, 0));
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  // Ids of 0 or less take every top-level entity in turn: the last.
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, -1, &text, 0));
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  EXPECT_FALSE(Rscctrl_loadDefinition(&r, 7, &text, 0));
  // A failed call sets the pointer to null, so the text freed just above is not left in it.
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(take().empty()); // definitions build nothing
  Rscctrl_finalise(&r);
}

TEST_F(RscctrlTest, DesignUnitsScaleToTheDevice) {
  // Design screen 100 by 800 against the input area 200 by 400: -50 across
  // is 25, -50 down 100; in millimetres at 160 dpi, -10 is 62 both ways.
  const struct {
    const char *text;
    const char *position;
  } cases[] = {
      {"BEGIN:resource\nscreen:100,800\nBEGIN;position=-50,-50:label\nEND:label\nEND:resource\n",
       "label-1 position 25,100"},
      {"BEGIN:resource\nscreen:200,400\nunits:mm\nBEGIN;position=-10,-10:label\nEND:label\nEND:resource\n",
       "label-1 position 62,62"},
      // The most negative number is refused (the position stays 0, 0);
      // huge ones are clamped.
      {"BEGIN;position=-2147483648,-5:label\nEND:label\n", "label-1 position 0,0"},
      {"BEGIN;position=-2147483647,-2147483647:label\nEND:label\n", "label-1 position 1073741823,1073741823"},
  };
  // A negative number is in design units and is multiplied by the design size over the input size:
  // 50 × 100 / 200 = 25 across, 50 × 800 / 400 = 100 down. In millimetres, 10 × 160 / 25.4 is
  // 62.99, cut to 62. The clamp at 1073741823 is half the largest 32-bit number, and one refused
  // number voids the pair, so the -5 is dropped too.
  for (auto c : cases) {
    EXPECT_EQ(build(c.text, 0), "label-1") << c.text;
    std::vector<std::string> got = take();
    // On a failure the message shows the third call, which is where the position stands after
    // "create" and "no background".
    EXPECT_NE(std::find(got.begin(), got.end(), c.position), got.end()) << c.text << (got.size() > 2 ? got[2] : "");
  }
}

TEST_F(RscctrlTest, AspectCorrectionNeedsUsableSizes) {
  // -100 converts to 50 across and 100 down: half the scale across and
  // twice the width.
  EXPECT_EQ(build("BEGIN:resource\nscreen:100,400\nBEGIN;size=40,10;adjust=1:label\nEND:label\nEND:resource\n", 0),
            "label-1");
  std::vector<std::string> got = take();
  // 100 × 100 / 200 = 50 across and 100 × 400 / 400 = 100 down, so the horizontal scale becomes
  // 50.
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 scale 50,100"), got.end());
  // The width makes up for the halved scale: 40 × 100 / 50 = 80. The height stays at 10.
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 size 80,10"), got.end());
  // -100 across converts to 0: no correction (and no division by it).
  EXPECT_EQ(build("BEGIN:resource\nscreen:1,400\nBEGIN;size=40,10;adjust=3:label\nEND:label\nEND:resource\n", 0),
            "label-1");
  got = take();
  // 100 × 1 / 200 is 0 in whole numbers. The scale then keeps its 100 on both axes, although
  // adjust is 3 here.
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 scale 100,100"), got.end());
}

TEST_F(RscctrlTest, IndexesAndLengthsAreCheckedBeforeUse) {
  // Property numbers outside 0..127 are left out; a style name keeps 79
  // characters.
  std::string style(100, 's');
  // 128 and -1 lie just outside the range, 127 is its top, and 99999999999 does not fit in 32
  // bits. A refused property costs only itself: the label is still built.
  std::string text = "BEGIN;style=" + style + ":label\nproperty;type=128:5\nproperty;type=-1:6\n"
                     "property;type=127:7\nproperty;type=99999999999:8\nEND:label\n";
  EXPECT_EQ(build(text, 0), "label-1");
  std::vector<std::string> got = take();
  // got[0] is the create call, as nothing is logged before it for a text without a resource
  // entity.
  EXPECT_EQ(got[0], "create label-1 " + std::string(79, 's') + " 0,0");
  std::vector<std::string> properties;
  for (const std::string &line : got)
    if (line.find(" property ") != std::string::npos) properties.push_back(line);
  EXPECT_EQ(properties, (std::vector<std::string>{"label-1 property 127,7"}));
}

TEST_F(RscctrlTest, FilesOverTheCapAreNotRead) {
  // One byte over the cap, the smallest file that must fail.
  write("big.rsc", std::string(Rscctrl_MaxBuffer + 1, ' '));
  write("small.rsc", Dialog);
  Rscctrl r;
  ASSERT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(Rscctrl_buffer(&r, "file:///big.rsc"));
  EXPECT_EQ(r.text, nullptr);
  // The same reader takes a good file after a refused one, so a failure leaves it usable.
  EXPECT_TRUE(Rscctrl_buffer(&r, "file:///small.rsc"));
  EXPECT_STREQ(r.text, Dialog);
  // The length of the location is checked as well: 300 characters are refused.
  EXPECT_FALSE(Rscctrl_buffer(&r, std::string(300, 'a').c_str()));
  Rscctrl_finalise(&r);
}

TEST_F(RscctrlTest, ChildlessContainersCloseByThePushedEntries) {
  // A container with no children followed by a sibling, and a leaf
  // followed by a container: each child lands in the right parent.
  const char *text =
      "BEGIN;id=1:panel\n"
      "BEGIN;id=2:panel\n"
      "END:panel\n"
      "BEGIN;id=3:button\n"
      "END:button\n"
      "BEGIN;id=4:panel\n"
      "BEGIN;id=5:button\n"
      "END:button\n"
      "END:panel\n"
      "BEGIN;id=6:button\n"
      "END:button\n"
      "END:panel\n";
  EXPECT_EQ(build(text, 1), "panel1");
  std::vector<std::string> adds;
  for (const std::string &line : take())
    if (line.find(" add ") != std::string::npos || line.find(" update") != std::string::npos)
      adds.push_back(line);
  // A container is added to its parent before its own children come, and its update follows its
  // END: panel4 is added, then takes button5, then updates. panel2 has no children and is updated
  // all the same, right after it was added.
  EXPECT_EQ(adds, (std::vector<std::string>{"panel1 add panel2", "panel2 update", "panel1 add button3",
                                            "panel1 add panel4", "panel4 add button5", "panel4 update",
                                            "panel1 add button6", "panel1 update"}));
  // A control nested in a label is not kept: the label is no container.
  EXPECT_EQ(build("BEGIN;id=1:label\nBEGIN;id=2:button\nEND:button\nEND:label\n", 1), "label1");
}

TEST_F(RscctrlTest, ResourceSetsHandOutDefinitionsAndControls) {
  // The file lies directly in the resource path without a locale folder, unlike the string tables.
  write("res/dialogs.rsc", Dialog);
  Resource *res = Resource_create(ctx);
  ASSERT_EQ(Resource_setPath(res, "file:///res"), 0);
  char *text = nullptr;
  EXPECT_EQ(Resource_getDefinition(res, &manager.base, nullptr, "dialogs.rsc", 4, &text), 0);
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  // 17 is for a file that is not there; 19, at the end of the test, is for a text that was read
  // but has no entity.
  EXPECT_EQ(Resource_getDefinition(res, &manager.base, nullptr, "missing.rsc", 4, &text), 17);
  IUnknownBaseClass *control = nullptr;
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "dialogs.rsc", 4, &control), 0);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(nameOf(control), "label4");
  // The control comes with one reference for the caller. Being a root, it is in no container, so
  // TearDown would not release it.
  release(control);
  // A negative index: the name is the definition text itself.
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "BEGIN;id=8:button\nEND:button\n", -1, &control), 0);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(nameOf(control), "button8");
  release(control);
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "no entities\n", -1, &control), 19);
  Resource_finalise(res);
  Pal_Mem_free(res);
}

// The calls after the frame: from the first call past "scale" (every
// control without adjust gets its 100 % scale) up to the end.
std::vector<std::string> afterFrame(const std::vector<std::string> &calls) {
  std::vector<std::string> out;
  bool on = false;
  for (const std::string &c : calls) {
    // Tested before the flag is set, so the scale call itself is left out. Without such a call the
    // result is empty. A size call comes after the scale and would be included; the definitions
    // used with this have no size.
    if (on) out.push_back(c);
    if (c.find(" scale 100,100") != std::string::npos) on = true;
  }
  return out;
}

// Each kind's record: its values reach the control's own slots in the
// order of the build.
TEST_F(RscctrlTest, EachKindGetsItsSettings) {
  const struct {
    const char *text;
    // The expected calls after the scale. In the grid case properties 4 and 5 are the ratio of
    // input area to design screen, times 65536: 200 / 100 gives 131072 and 400 / 400 gives 65536.
    // The radio button has no state key, and so no state call.
    std::vector<std::string> calls;
  } cases[] = {
      {"BEGIN;id=1:checkbox\ncheckbox;state=1;alignment=2:Tick\nEND:checkbox\n",
       {"checkbox1 no border", "checkbox1 text Tick", "checkbox1 state 1", "checkbox1 checkAlignment 2"}},
      {"BEGIN;id=1:radiobutton\nradiobutton;alignment=3:One\nEND:radiobutton\n",
       {"radio1 no border", "radio1 text One", "radio1 checkAlignment 3"}},
      {"BEGIN;id=1:textfield\ntextfield;line=2;cursor=4;multiline=1;wrapping=1;editmode=3;"
       "margins=1,2,3,4;password=1:Hello\nEND:textfield\n",
       {"textfield1 no border", "textfield1 line 2", "textfield1 cursor 4", "textfield1 multiline 1",
        "textfield1 wrapping 1", "textfield1 editMode 3", "textfield1 margins 1,2,3,4", "textfield1 password 1",
        "textfield1 text Hello"}},
      // "order" 3,4: three rows and four columns; the cell size converted
      // (design 100 wide on an input area 200 wide: -50 across is 25).
      {"BEGIN:resource\nscreen:100,400\nBEGIN;id=1:grid\ngrid;order=3,4;highlight=2;inertia=100,8;"
       "margins=1,2,3,4;cellsize=-50,-50;cellseparation=5,6:7\nEND:grid\nEND:resource\n",
       {"grid1 no border", "grid1 type 7", "grid1 rows 3", "grid1 columns 4", "grid1 highlight 2",
        "grid1 inertia 100,8", "grid1 dragMargins 1,2,3,4", "grid1 cellSize 25,50", "grid1 cellSeparation 5,6",
        // The root scaled from the design screen to the input area.
        "grid1 property 4,131072", "grid1 property 5,65536", "grid1 update"}},
      {"BEGIN;id=1:image\nimage;subsample=1,2,3;thumbnail=1:2\nEND:image\n",
       {"image1 no border", "image1 decodeMode 2", "image1 subsample 1,2,3", "image1 thumbnail 1"}},
      {"BEGIN;id=1:mathpath\nmathpath;range=-2,2;depth=32768,16384:6\nEND:mathpath\n",
       {"mathpath1 no border", "mathpath1 type 6", "mathpath1 range -2,2", "mathpath1 depth 32768,16384",
        "mathpath1 update"}},
      // Two points, each added before the value; defaults where nothing
      // is given are not sent.
      {"BEGIN;id=1:slider\nslider;range=10,20;step=2;snap=1;point=1,5;point=2,6:15\nEND:slider\n",
       {"slider1 no border", "slider1 min 10", "slider1 max 20", "slider1 step 2", "slider1 snap 1",
        "slider1 point 1,5", "slider1 point 2,6", "slider1 value 15", "slider1 update"}},
  };
  for (const auto &c : cases) {
    EXPECT_NE(build(c.text, 0), "") << c.text;
    // Compares the complete rest of the log, so an additional call or a changed order fails too.
    EXPECT_EQ(afterFrame(take()), c.calls) << c.text;
  }
}

// Every section on one label, in the order of the build: background with
// its element, frame, border, constraints (a fifth is ignored), display,
// font, interaction, properties, text parameters, transform, text.
TEST_F(RscctrlTest, SectionsAreAppliedInTheirOrder) {
  // Keys and main values end up in different calls. In "display;enabled=0:1" the key disables the
  // label and the main value keeps it visible; in "interact" the main value 3 is the focus index.
  // accelerator=0 and drag=0 are sent because their keys are present, even though the values are
  // 0.
  const char *text =
      "BEGIN;id=1;position=5,6;size=40,20:label\n"
      "background;alpha=128;tint=64;style=2;shared=1;orientation=3;tile=8,9;patchlr=1,2;patchtb=3,4:"
      "pics/a.png,0x00FF00\n"
      "border;thickness=2;alpha=99:0xFF0000\n"
      "constraint;mode=0;value=10:1\nconstraint;mode=1;value=50:2\nconstraint;mode=7:3\n"
      "constraint;mode=0;value=1:4\nconstraint;mode=0;value=1:5\n"
      "display;enabled=0:1\n"
      "font;name=Serif;style=256;weight=5:12\n"
      "interact;accelerator=0;style=2;drag=0:3\n"
      "property;type=9:77\n"
      "textparams;alpha=200;alignment=6;truncation=2:0x123456\n"
      "transform;origin=4,5;rotation=-90:150\n"
      "label:Hi\n"
      "END:label\n";
  EXPECT_EQ(build(text, 1), "label1");
  // The background element gets its own settings first and is then handed to the label. The mode
  // of a constraint picks the call: 0 sends the plain value, 1 a percentage, and 7 removes, with
  // the main value as its argument. The transform's 150 goes to both axes after the frame has
  // already sent 100, so the later call decides.
  std::vector<std::string> want = {
      "create label1 - 5,6",
      "label1 updateBackground 2,pics/a.png,128,65280,64,0,0,0,0,0,0,1,1,0,31",
      "background share 1", "background autoResize 0", "background orientation 3", "background tile 8,9",
      "background patch 1,2,4,3", "label1 background",
      "label1 position 5,6", "label1 scale 100,100", "label1 size 40,20",
      "label1 updateBorder 16711680,99,2,7",
      "label1 constraint 1,10", "label1 percentConstraint 2,50", "label1 removeConstraints 3",
      "label1 constraint 4,1",
      "label1 enabled 0", "label1 visible 1",
      "font name Serif", "font style 256", "font weight 5", "font size 12", "label1 setFont font",
      "label1 focusIndex 3", "label1 accelerator 0", "label1 interaction 2", "label1 drag 0",
      "label1 property 9,77",
      "textparams colour 1193046", "textparams alpha 200", "textparams alignment 6", "textparams truncation 2",
      "label1 setTextParams textparams",
      "label1 scale 150,150", "label1 origin 4,5", "label1 rotation -90",
      "label1 text Hi"};
  // Colours are written in hexadecimal in the definition and in decimal in the log: 0x00FF00 is
  // 65280, 0xFF0000 is 16711680 and 0x123456 is 1193046.
  EXPECT_EQ(take(), want);
}

// A resource's font replaces the one before it and goes to every text
// control without a font section; a control with one gets its own.
TEST_F(RscctrlTest, TheResourceFontIsTheDefault) {
  const char *text =
      "BEGIN:resource\n"
      "screen:200,800\n"
      "font;name=First:9\n"
      "font;name=Sans;style=512;weight=7:-20\n"
      "BEGIN;id=1:panel\n"
      "BEGIN;id=2:label\nlabel:A\nEND:label\n"
      "BEGIN;id=3:button\nfont:14\nbutton:B\nEND:button\n"
      "END:panel\n"
      "END:resource\n";
  EXPECT_EQ(build(text, 1), "panel1");
  std::vector<std::string> got = take();
  // The search is case-sensitive, so "setFont" alone does not match; those lines are caught by the
  // name of the element, "font" or "defaultfont".
  std::vector<std::string> fonts;
  for (const std::string &c : got)
    if (c.find("font") != std::string::npos || c.find("element") != std::string::npos) fonts.push_back(c);
  // -20 on the vertical axis: 20 × 800 / 400 = 40.
  EXPECT_EQ(fonts, (std::vector<std::string>{
                       "element 17235971", "defaultfont name First", "defaultfont style 0", "defaultfont weight 3",
                       "defaultfont size 9", "element 17235971", "defaultfont name Sans", "defaultfont style 512",
                       "defaultfont weight 7", "defaultfont size 40", "label2 setFont defaultfont",
                       "font size 14", "button3 setFont font"}));
  // Without a way to make the font the resource entity ends: nothing is
  // built.
  manager.table[IControlMgr_Slot_createElement] = nullptr;
  // The slot need not be put back, since the manager is a member of the fixture and the next test
  // has a new one.
  EXPECT_EQ(build(text, 1), "");
}

// Values that cannot be read keep their defaults, lists and names keep to
// their bounds, and a "string" is looked up only without a record value; a
// failing lookup ends the entity.
TEST_F(RscctrlTest, ValuesKeepToTheirBounds) {
  std::string points;
  // 33 points, one more than are kept. The first is 0,0, which counts as a valid point.
  for (int i = 0; i < 33; i++) points += ";point=" + std::to_string(i) + "," + std::to_string(i);
  EXPECT_NE(build("BEGIN;id=1:slider\nslider" + points + ":5\nEND:slider\n", 1), "");
  int added = 0;
  for (const std::string &c : take()) added += c.find(" point ") != std::string::npos;
  EXPECT_EQ(added, 32);
  // Points stop at the first negative number.
  EXPECT_NE(build("BEGIN;id=1:slider\nslider;point=1,1;point=-1,4;point=3,3:5\nEND:slider\n", 1), "");
  added = 0;
  for (const std::string &c : take()) added += c.find(" point ") != std::string::npos;
  // The point 3,3 comes after the negative one and is left out too, although it is valid itself.
  EXPECT_EQ(added, 1);

  std::string image(300, 'i');
  std::string font(100, 'f');
  // An image name keeps 255 characters, a font name 79; a colour reads at
  // most 8 hexadecimal digits; a thickness that cannot be read keeps 1 and
  // a font size 10 (its key is there: it is sent).
  EXPECT_EQ(build("BEGIN;id=1:label\nbackground:" + image + "\nborder;thickness=x:0x123456789\n"
                  "font;name=" + font + ":big\nEND:label\n", 1),
            "label1");
  std::vector<std::string> got = take();
  // got[1] directly follows the create call. Apart from the shortened image name it shows the
  // defaults of a background without keys: style 0, alpha 255, colour and tint 0.
  EXPECT_EQ(got[1], "label1 updateBackground 0," + std::string(255, 'i') + ",255,0,0,0,0,0,0,0,0,1,1,0,31");
  // Of 0x123456789 the first eight digits are read: 0x12345678 is 305419896. The 255 is the
  // default alpha and the 1 the default thickness.
  EXPECT_NE(std::find(got.begin(), got.end(), "label1 updateBorder 305419896,255,1,7"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "font name " + std::string(79, 'f')), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "font size 10"), got.end());

  // Static, because the lambda has to convert to a plain function pointer and so cannot capture a
  // local variable. A static keeps its value when the test is repeated in one run, hence the reset
  // below.
  static int lookups;
  lookups = 0;
  Rscctrl_StringFn lookup = [](void *, int32_t number, const char **text) {
    lookups++;
    *text = "Looked up";
    // The code for 13 is an error although a text was set, so the last build below shows that the
    // code decides and not the text.
    return number == 13 ? 9 : 0;
  };
  EXPECT_EQ(build("BEGIN;id=1:label\nlabel;string=4:Own\nEND:label\n", 1, lookup), "label1");
  // The record has the value "Own", so the number 4 beside it is not looked up at all.
  EXPECT_EQ(lookups, 0);
  got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "label1 text Own"), got.end());
  // Nothing stands after the colon here, so the text for number 4 is looked up.
  EXPECT_EQ(build("BEGIN;id=1:button\nbutton;string=4:\nEND:button\n", 1, lookup), "button1");
  got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "button1 text Looked up"), got.end());
  EXPECT_EQ(build("BEGIN;id=1:button\nbutton;string=13:\nEND:button\n", 1, lookup), "");
}

// Adjust bits 4 and 8 take the background image's size; "autosize" in a
// background leaves the control at the background's own size.
TEST_F(RscctrlTest, SizesFromTheBackground) {
  EXPECT_EQ(build("BEGIN;id=1;size=10,10;adjust=4:label\nEND:label\n", 1), "label1");
  std::vector<std::string> got = take();
  // The width comes from the bitmap that getBackground and getImage lead to, 120 by 30; the height
  // keeps the 10 of the definition.
  EXPECT_NE(std::find(got.begin(), got.end(), "label1 size 120,10"), got.end());
  EXPECT_EQ(build("BEGIN;id=1;size=10,10;adjust=12:label\nEND:label\n", 1), "label1");
  got = take();
  // 12 is 4 + 8, so both width and height are taken from the bitmap.
  EXPECT_NE(std::find(got.begin(), got.end(), "label1 size 120,30"), got.end());
  EXPECT_EQ(build("BEGIN;id=1;size=10,10:label\nbackground;autosize=1:a.png\nEND:label\n", 1), "label1");
  got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "background autoResize 1"), got.end());
  // The definition does give a size of 10,10, yet no size call may appear. The spaces around the
  // word keep "autoResize" and similar names from matching.
  for (const std::string &c : got) EXPECT_EQ(c.find(" size "), std::string::npos) << c;
}

} // namespace
