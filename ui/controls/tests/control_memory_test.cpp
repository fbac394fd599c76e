// Every allocation failure while controls are made, added and shown gives a
// clean error or a working result, and leaves no engine bytes behind.
#include "ui/controls/tests/controls_fixture.h"

#include <string.h>

#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/canvas.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/graphics/data_blob.h"
#include "ui/controls/text/font.h"
#include "ui/controls/graphics/graphic.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/text/inputrequest.h"
#include "ui/controls/text/label.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/controls/document/page.h"
#include "ui/controls/panels/slider.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield.h"

namespace {

// Runs control code again and again under the allocator's fault injection. The routines under test
// take a void pointer, make controls, tear them down and return 0 or an error, which is the form
// Pal_Mem_Test_everyFailure calls. Each is first run once without faults, so that what the context
// keeps does not count as a leak. A separate table of cases arms single failures by hand around
// the two low-level makers and compares the allocated bytes. Every test calls openScreen first,
// because that sets the uc they pass on.
class Memory : public ControlsTest {};

struct Work {
  UIControlContext *uc;
  uint32_t colour;
};

// Does the work of the fixture's leaf but returns errors instead of expecting success, since
// failures are normal here. The caller gets either a complete control or null with nothing to
// release.
int makeLeaf(UIControlContext *uc, UIControl_Control **out) {
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                            UIControl_Interactive_Internal_create,
                                            UIControl_Interactive_Internal_destroy, &c);
  if (err)
    return err;
  err = UIControl_Control_init(c, uc);
  UIControl_Shape *s = nullptr;
  if (!err)
    err = UIControl_Control_getShape(c, 1, &s);
  // The control exists from here on, so a failed init or getShape must destroy it before
  // returning; the caller sees only null and could not.
  if (err) {
    UIControl_Object_destroy(&c->object);
    return err;
  }
  UIControl_Shape_setBgColour(s, 0xFF0000);
  UIControl_Control_setDimensions(c, 20, 10);
  *out = c;
  return 0;
}

int makeAddShow(void *data) {
  UIControlContext *uc = ((Work *)data)->uc;
  UIControl_Panel *p = nullptr;
  UIControl_Control *a = nullptr;
  int err = UIControl_Panel_create(uc, &p);
  if (err)
    return err;
  UIControl_Control *P = (UIControl_Control *)p;
  err = UIControl_Control_init(P, uc);
  if (!err)
    err = makeLeaf(uc, &a);
  // Each step runs only if the ones before it succeeded, yet all paths after the panel's creation
  // fall through to the same teardown.
  if (!err)
    err = UIControl_Container_add(P, a);
  if (!err) {
    UIControl_Control_setDimensions(P, 60, 40);
    UIControl_Panel_setRoot(p);
    err = UIControl_Panel_show(p, 1);
  }
  // Reached on success and failure alike. The leaf is still null when the panel's init or makeLeaf
  // failed, so this relies on destroy accepting null.
  UIControl_Object_destroy((UIControl_Object *)a);
  UIControl_Object_destroy(&P->object);
  return err;
}

TEST_F(Memory, CreatingAddingAndShowingSurviveEveryFailure) {
  openScreen();
  Work w{uc, 0};
  ASSERT_EQ(makeAddShow(&w), 0); // tables and pools made once, kept by the context
  Pal_Mem_Test_Report r{};
  // AllowRecovery because a run may still succeed after a failed allocation, for example when
  // something optional is done without.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(makeAddShow, &w, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result
      << " leaked " << r.leakedBytes;
  // Guards against an empty pass: a run that made hardly any allocations would prove little.
  EXPECT_GT(r.allocations, 10u);
  // One run for each allocation and one more, so 12 allocations must give 13 runs.
  EXPECT_EQ(r.runs, r.allocations + 1);
}

// The makers' own failures: a refused binding or a failed allocation (of the
// record, or of the type's table on its first use) leaves *out null and
// nothing allocated.
TEST_F(Memory, MakersLeaveNothingWhenTheyFail) {
  openScreen();
  struct Case {
    const char *what;
    UIControlContext *context;
    int type, length;
    unsigned long failAt; // 0: no injected failure
    int expected;
  } cases[] = {
      {"no context", nullptr, UIControl_Type_Ruler, 40, 0, 16},
      {"type past the last", uc, UIControl_Type_Count, 40, 0, 16},
      {"negative type", uc, -1, 40, 0, 16},
      {"table longer than the full one", uc, UIControl_Type_Ruler, UIControl_Vtable_Entries + 1, 0, 8},
      {"record not allocated", uc, UIControl_Type_Ruler, 40, 1, 1},
      {"type's table not allocated", uc, UIControl_Type_Ruler, 40, 2, 1},
  };
  // The record is the first allocation and the type's table the second, so failAt 2 reaches the
  // table only while the context has none for the type.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    size_t before = Pal_Mem_Test_allocatedBytes();
    // Both out pointers start at this dummy rather than null, so finding null afterwards proves
    // that the maker cleared them.
    UIControl_Control dummy{};
    UIControl_Object *o = &dummy.object;
    Pal_Mem_Test_failAllocation(k.failAt, 1);
    EXPECT_EQ(UIControl_Object_Internal_make(k.context, sizeof(UIControl_Interactive), k.type, k.length, &o),
              k.expected);
    EXPECT_EQ(o, nullptr);
    UIControl_Control *c = &dummy;
    // Armed again because the first maker has already used up the injected failure.
    Pal_Mem_Test_failAllocation(k.failAt, 1);
    EXPECT_EQ(UIControl_Control_Internal_make(k.context, sizeof(UIControl_Interactive), k.type, k.length,
                                              UIControl_Interactive_Internal_create,
                                              UIControl_Interactive_Internal_destroy, &c),
              k.expected);
    EXPECT_EQ(c, nullptr);
    // Disarmed before the next case, so that a failure not yet reached cannot strike an unrelated
    // allocation.
    Pal_Mem_Test_disarm();
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  // No failed attempt may register a table. One left by the first maker would also spare the
  // second its table allocation, and failAt 2 would then miss.
  EXPECT_EQ(UIControlContext_getVtable(uc, UIControl_Type_Ruler), nullptr);
}

// Every public maker gives an object of its type, and a clean error with
// nothing left behind under every allocation failure.
template <typename R, int (*Create)(UIControlContext *, R **)>
int makeOne(UIControlContext *uc, UIControl_Object **out) {
  R *r = nullptr;
  int err = Create(uc, &r);
  *out = (UIControl_Object *)r;
  // The pointer is passed on even with an error, which lets makeAndDrop see whether the maker left
  // it null.
  return err;
}

struct Maker {
  // The name getType must answer, or null to leave the name unchecked.
  const char *type;
  int (*make)(UIControlContext *, UIControl_Object **);
};

// The failure trace prints the index in this table, so entries without a name can still be told
// apart: maker 4 is the image.
const Maker makers[] = {
    {"label", makeOne<UIControl_Label, UIControl_Label_create>},
    {"button", makeOne<UIControl_Button, UIControl_Button_create>},
    {"slider", makeOne<UIControl_Slider, UIControl_Slider_create>},
    {"scrollbar", makeOne<UIControl_Scrollbar, UIControl_Scrollbar_create>},
    {nullptr, makeOne<UIControl_Image, UIControl_Image_create>},
    {nullptr, makeOne<UIControl_Panel_Grid, UIControl_Panel_Grid_create>},
    {nullptr, makeOne<UIControl_List, UIControl_List_create>},
    {nullptr, makeOne<UIControl_InputRequest, UIControl_InputRequest_create>},
    {nullptr, makeOne<UIControl_Page, UIControl_Page_create>},
    {nullptr, makeOne<UIControl_Ruler, UIControl_Ruler_create>},
    {"panel", makeOne<UIControl_Panel, UIControl_Panel_create>},
    {nullptr, makeOne<UIControl_Panel, UIControl_Panel_Border_create>},
    {nullptr, makeOne<UIControl_TextField, UIControl_TextField_create>},
    {nullptr, makeOne<UIControl_Panel_MathPath, UIControl_Panel_MathPath_create>},
    {nullptr, makeOne<UIControl_Canvas, UIControl_Canvas_create>},
    {nullptr, makeOne<UIControl_Bitmap, UIControl_Bitmap_create>},
    {nullptr, makeOne<UIControl_DataBlob, UIControl_DataBlob_create>},
    {nullptr, makeOne<UIControl_Font, UIControl_Font_create>},
    {nullptr, makeOne<UIControl_FontEntry, UIControl_FontEntry_create>},
    {nullptr, makeOne<UIControl_Mesh, UIControl_Mesh_create>},
    {nullptr, makeOne<UIControl_Text, UIControl_Text_create>},
    {nullptr, makeOne<UIControl_Shape, UIControl_Shape_create>},
};

struct MakerWork {
  UIControlContext *uc;
  const Maker *maker;
};

// Passes on the maker's own error, or answers -1 for an error that still left an object and -2 for
// an object in the wrong state.
int makeAndDrop(void *data) {
  MakerWork *w = (MakerWork *)data;
  UIControl_Object *o = nullptr;
  int err = w->maker->make(w->uc, &o);
  if (err)
    return o == nullptr ? err : -1;
  // A new object has one reference, no parent and a destroy entry. The vtable is tested before it
  // is read, and ok guards the getType call below in the same way.
  int ok = o->refCount == 1 && o->parent == nullptr && o->vtable && o->vtable->destroy;
  if (ok && w->maker->type)
    ok = strcmp(o->vtable->getType(o), w->maker->type) == 0;
  // Destroyed before the verdict is returned, so a wrong object is not reported as a leak too.
  UIControl_Object_destroy(o);
  return ok ? 0 : -2;
}

TEST_F(Memory, EveryMakerSurvivesEveryFailure) {
  openScreen();
  for (const Maker &m : makers) {
    MakerWork w{uc, &m};
    SCOPED_TRACE(testing::Message() << "maker " << (&m - makers));
    ASSERT_EQ(makeAndDrop(&w), 0); // the type's table is made once, kept by the context
    Pal_Mem_Test_Report r{};
    // No recovery flag here: a maker must report a failed allocation as an error.
    EXPECT_EQ(Pal_Mem_Test_everyFailure(makeAndDrop, &w, 0, &r), 0)
        << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result << " leaked "
        << r.leakedBytes;
  }
}

} // namespace
