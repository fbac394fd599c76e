// The resource control reader: definitions by id, controls built through a
// recording control manager in the order of their calls, design units and
// the parent stack.
#include "ui/model/rscctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/screen_db.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/control_calls.h"
#include "ui/model/resource.h"
#include "ui/model/tests/model_fixture.h"

namespace {

// Runs the resource control reader against fake controls whose method tables write each call as a
// line of text. The reader asks the fake manager for a control, createControl builds one with
// makeControl, and later calls on it reach the recording functions, which append to the running
// test's list through this pointer. build() runs one read and gives the root's name, and take()
// empties the list so that the next build starts clean. Controls are reference counted: build()
// releases the root, while children stay alive until TearDown.
std::vector<std::string> *calls;
std::vector<IUnknownBaseClass *> children; // held by the recording containers

void note(const std::string &s) { calls->push_back(s); }

// A recording control: each slot the reader calls writes one line.
struct Control {
  // Must remain first, because the recording functions cast an IUnknownBaseClass pointer straight
  // back to Control.
  IUnknownBaseClass base;
  std::string *name;
  void *table[IControlBase_SlotCount];
};

std::string nameOf(IUnknownBaseClass *o) { return *((Control *)o)->name; }

int addRef(IUnknownBaseClass *o) { return ++o->refCount; }
// Returns the count that is left. At zero the name is freed before the control that points to it,
// and the object must not be touched afterwards.
int release(IUnknownBaseClass *o) {
  int n = --o->refCount;
  if (n == 0) {
    delete ((Control *)o)->name;
    delete (Control *)o;
  }
  return n;
}

// Writes lines such as "window1 position 10,20". The null result means no error, so the reader
// carries on.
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
// The argument itself is not recorded, only whether it was null, which shows up as "no border".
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
// Takes a reference of its own for the children list, so a child outlives both the reader's
// reference and the parent's release until TearDown drops it.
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

const char *kindName(InterfaceID id) {
  switch (id) {
  case 0x1060001: return "button";
  case 0x1060009: return "label";
  case 0x1060011: return "panel";
  case 0x1060019: return "window";
  case 0x1060017: return "slider";
  default: return "control";
  }
}

// Gives back a control with one reference, which belongs to the caller. The braces zero the whole
// table, so slots not filled below stay null.
Control *makeControl(const std::string &name, InterfaceID id) {
  Control *c = new Control{};
  c->name = new std::string(name);
  // The start of the slot array doubles as the IUnknown_Methods table, so addRef and release land
  // in the slots where the reader looks for them.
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
  // Panels, windows and sliders count as containers here and get the add and update slots. For the
  // others the next statement just stores setText again.
  bool container = id == 0x1060011 || id == 0x1060019 || id == 0x1060017;
  c->table[container ? IControlPanel_Slot_addControl : IControlBase_Slot_setText] =
      container ? (void *)addControl : (void *)setText;
  if (id == 0x1060009) c->table[IControlLabel_Slot_setAutoSize] = (void *)setAutoSize;
  if (container) c->table[IControlPanel_Slot_update] = (void *)update;
  c->base.methodTable = m;
  c->base.methodCount = IControlBase_SlotCount;
  c->base.refCount = 1;
  c->base.interfaceId = id;
  return c;
}

// The name joins kind and id, so id 1 of a window is "window1"; a definition without an id arrives
// as -1 and gives "label-1". A null style is logged as "-".
IUnknownBaseClass *createControl(IUnknownBaseClass *, CtrlRunTimeContext *, InterfaceID id,
                                 int32_t argument, const char *style, int32_t x, int32_t y) {
  std::string name = std::string(kindName(id)) + std::to_string(argument);
  note("create " + name + " " + (style != nullptr ? style : "-") + " " + std::to_string(x) + "," +
       std::to_string(y));
  return &makeControl(name, id)->base;
}

// Only the create slot gets a function in SetUp; the other slots are null, so the reader may call
// nothing else on this manager.
struct Manager {
  IUnknownBaseClass base;
  void *table[16];
};

class RscctrlTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Points the shared recorder at this test's own list; it has to happen before any control is
    // created.
    calls = &seen;
    manager.base.methodTable = (IUnknown_Methods *)manager.table;
    manager.base.methodCount = 16;
    manager.base.refCount = 1;
    manager.table[IControlMgr_Slot_createControl] = (void *)createControl;
    ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    Kelda_Screen *s = nullptr;
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &s), 0);
    // The conversion tests depend on these values: an area of 200 by 400 at 160 dots per inch.
    s->width = 200;
    s->height = 400;
    s->resolution = 160;
    ASSERT_EQ(Screen_add(ctx, s), 0);
  }
  void TearDown() override {
    // Drops the references addControl took. The list is global, so without the clear below the
    // next test would release the same controls again.
    for (IUnknownBaseClass *c : children) release(c);
    children.clear();
    ScreenDB_finalise(ctx);
    ModelTest::TearDown();
  }
  // Builds control id of text; the root's name, or "" when none.
  std::string build(const std::string &text, int32_t id) {
    Rscctrl r;
    EXPECT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, nullptr, nullptr, text.c_str()));
    IUnknownBaseClass *root = nullptr;
    int ok = Rscctrl_loadControl(&r, id, &root, 0);
    // The reader is finished before the root is used, so the root must stand on its own reference
    // by then.
    Rscctrl_finalise(&r);
    // The name is copied before the release below, which may free the control along with its name.
    std::string name = root != nullptr ? nameOf(root) : "";
    EXPECT_EQ(ok != 0, root != nullptr);
    if (root != nullptr) release(root);
    return name;
  }
  // Swapping leaves seen empty, and calls keeps pointing at the same vector, so recording goes on
  // without a reset.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(seen);
    return out;
  }
  std::vector<std::string> seen;
  Manager manager = {};
};

// Two top-level entities: window 1 with button 2 and label 3 inside, then label 4. The tests find
// the boundary by searching for "BEGIN;id=4".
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
  // The order is not simply that of the text: label 3 has its caption line before its property
  // line, yet property 7,42 is logged first, then autosize, then the text. Each child is added
  // once its own calls are done, and the window's update closes the list.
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
  EXPECT_EQ(build(Dialog, 0), "window1");
  // An id that no entity has gives no root at all, which build() reports as an empty name.
  EXPECT_EQ(build(Dialog, 9), "");
}

TEST_F(RscctrlTest, DefinitionsAreSelectedById) {
  Rscctrl r;
  ASSERT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, nullptr, nullptr, Dialog));
  char *text = nullptr;
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, 1, &text, 0));
  // The definition is the entity's text unchanged, nested controls and final newline included: all
  // from the start of Dialog up to label 4.
  EXPECT_EQ(std::string(text), std::string(Dialog, strstr(Dialog, "BEGIN;id=4") - Dialog));
  // The caller owns the returned text and frees it before the pointer is used for the next lookup.
  Pal_Mem_free(text);
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, 4, &text, 0));
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  // Ids of 0 or less take every top-level entity in turn: the last.
  ASSERT_TRUE(Rscctrl_loadDefinition(&r, -1, &text, 0));
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  EXPECT_FALSE(Rscctrl_loadDefinition(&r, 7, &text, 0));
  // text still held the freed address of the previous definition, so null here shows that a failed
  // lookup clears the output.
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(take().empty()); // definitions build nothing
  Rscctrl_finalise(&r);
}

// Negative numbers are design units and take the design size over the device size: 50 * 100 / 200
// = 25 across and 50 * 800 / 400 = 100 down. In millimetres, 10 * 160 / 25.4 is 62.99, cut to 62.
// Positive ones, as in Dialog, pass through unchanged.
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
  // In the last two cases, -2147483648 has no positive counterpart in 32 bits, while -2147483647
  // does and is held to 1073741823, which is 2^30 - 1.
  for (auto c : cases) {
    EXPECT_EQ(build(c.text, 0), "label-1") << c.text;
    std::vector<std::string> got = take();
    // A label logs its create, background and position calls in that order, so got[2] shows the
    // actual position when the search fails; the size check keeps a short list from being overrun.
    EXPECT_NE(std::find(got.begin(), got.end(), c.position), got.end()) << c.text << (got.size() > 2 ? got[2] : "");
  }
}

// The factors come from the same conversion: 100 * 100 / 200 = 50 across and 100 * 400 / 400 = 100
// down. The scale across becomes 50 of 100, and the width 40 * 100 / 50 = 80 makes up for it. With
// a design width of 1, 100 * 1 / 200 is cut to 0.
TEST_F(RscctrlTest, AspectCorrectionNeedsUsableSizes) {
  // -100 converts to 50 across and 100 down: half the scale across and
  // twice the width.
  EXPECT_EQ(build("BEGIN:resource\nscreen:100,400\nBEGIN;size=40,10;adjust=1:label\nEND:label\nEND:resource\n", 0),
            "label-1");
  std::vector<std::string> got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 scale 50,100"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 size 80,10"), got.end());
  // -100 across converts to 0: no correction (and no division by it).
  EXPECT_EQ(build("BEGIN:resource\nscreen:1,400\nBEGIN;size=40,10;adjust=3:label\nEND:label\nEND:resource\n", 0),
            "label-1");
  got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "label-1 scale 100,100"), got.end());
}

TEST_F(RscctrlTest, IndexesAndLengthsAreCheckedBeforeUse) {
  // Property numbers outside 0..127 are left out; a style name keeps 79
  // characters.
  std::string style(100, 's');
  // The four types probe both sides of the range: 128 and -1 are just outside, 127 is the last one
  // allowed, and 99999999999 does not fit in 32 bits, so it must not wrap round to a valid number.
  std::string text = "BEGIN;style=" + style + ":label\nproperty;type=128:5\nproperty;type=-1:6\n"
                     "property;type=127:7\nproperty;type=99999999999:8\nEND:label\n";
  EXPECT_EQ(build(text, 0), "label-1");
  std::vector<std::string> got = take();
  EXPECT_EQ(got[0], "create label-1 " + std::string(79, 's') + " 0,0");
  std::vector<std::string> properties;
  for (const std::string &line : got)
    if (line.find(" property ") != std::string::npos) properties.push_back(line);
  EXPECT_EQ(properties, (std::vector<std::string>{"label-1 property 127,7"}));
}

TEST_F(RscctrlTest, FilesOverTheCapAreNotRead) {
  // One byte more than the limit, the smallest size that has to be refused.
  write("big.rsc", std::string(Rscctrl_MaxBuffer + 1, ' '));
  write("small.rsc", Dialog);
  Rscctrl r;
  ASSERT_TRUE(Rscctrl_initialise(&r, &manager.base, ctx, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(Rscctrl_buffer(&r, "file:///big.rsc"));
  // A refused file leaves the reader without text, and the same reader can still load the small
  // file afterwards.
  EXPECT_EQ(r.text, nullptr);
  EXPECT_TRUE(Rscctrl_buffer(&r, "file:///small.rsc"));
  EXPECT_STREQ(r.text, Dialog);
  // A name of 300 characters is refused as well.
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
  // A container is added to its parent before its own children are read, so "panel1 add panel4"
  // precedes "panel4 add button5". Its update comes when it closes, even with no children, as
  // panel2 shows.
  EXPECT_EQ(adds, (std::vector<std::string>{"panel1 add panel2", "panel2 update", "panel1 add button3",
                                            "panel1 add panel4", "panel4 add button5", "panel4 update",
                                            "panel1 add button6", "panel1 update"}));
  // A control nested in a label is not kept: the label is no container.
  EXPECT_EQ(build("BEGIN;id=1:label\nBEGIN;id=2:button\nEND:button\nEND:label\n", 1), "label1");
}

TEST_F(RscctrlTest, ResourceSetsHandOutDefinitionsAndControls) {
  write("res/dialogs.rsc", Dialog);
  Resource *res = Resource_create(ctx);
  // The path comes first: the names passed below are looked up in this folder.
  ASSERT_EQ(Resource_setPath(res, "file:///res"), 0);
  char *text = nullptr;
  EXPECT_EQ(Resource_getDefinition(res, &manager.base, nullptr, "dialogs.rsc", 4, &text), 0);
  EXPECT_EQ(std::string(text), std::string(strstr(Dialog, "BEGIN;id=4")));
  Pal_Mem_free(text);
  // A file that is not there gives 17, unlike text without any entity, which gives 19 further
  // down.
  EXPECT_EQ(Resource_getDefinition(res, &manager.base, nullptr, "missing.rsc", 4, &text), 17);
  IUnknownBaseClass *control = nullptr;
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "dialogs.rsc", 4, &control), 0);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(nameOf(control), "label4");
  // The control is handed out with a reference that belongs to the caller.
  release(control);
  // A negative index: the name is the definition text itself.
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "BEGIN;id=8:button\nEND:button\n", -1, &control), 0);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(nameOf(control), "button8");
  release(control);
  EXPECT_EQ(Resource_getControl(res, &manager.base, nullptr, "no entities\n", -1, &control), 19);
  // Finalising releases what the set holds but not the set's own memory, so the free has to follow
  // it.
  Resource_finalise(res);
  Pal_Mem_free(res);
}

} // namespace
