// Every allocation failure while controls are made, added and shown gives a
// clean error or a working result, and leaves no engine bytes behind.
#include "ui/controls/tests/controls_fixture.h"

namespace {

class Memory : public ControlsTest {};

struct Work {
  UIControlContext *uc;
  uint32_t colour;
};

int makeLeaf(UIControlContext *uc, UIControl_Control **out) {
  *out = nullptr;
  UIControl_Interactive *i =
      (UIControl_Interactive *)Pal_Mem_calloc(1, sizeof(UIControl_Interactive));
  if (!i)
    return 1;
  UIControl_Control *c = &i->control;
  int err = UIControl_Object_Internal_setVtable(&c->object, uc, 0, 40);
  if (err) {
    Pal_Mem_free(i);
    return err;
  }
  UIControl_Interactive_Internal_create(uc, c);
  c->object.vtable->destroy = UIControl_Interactive_Internal_destroy;
  err = UIControl_Control_init(c, uc);
  UIControl_Shape *s = nullptr;
  if (!err)
    err = UIControl_Control_getShape(c, 1, &s);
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
  if (!err)
    err = UIControl_Container_add(P, a);
  if (!err) {
    UIControl_Control_setDimensions(P, 60, 40);
    UIControl_Panel_setRoot(p);
    err = UIControl_Panel_show(p, 1);
  }
  UIControl_Object_destroy((UIControl_Object *)a);
  UIControl_Object_destroy(&P->object);
  return err;
}

TEST_F(Memory, CreatingAddingAndShowingSurviveEveryFailure) {
  openScreen();
  Work w{uc, 0};
  ASSERT_EQ(makeAddShow(&w), 0); // tables and pools made once, kept by the context
  Pal_Mem_Test_Report r{};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(makeAddShow, &w, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result
      << " leaked " << r.leakedBytes;
  EXPECT_GT(r.allocations, 10u);
  EXPECT_EQ(r.runs, r.allocations + 1);
}

} // namespace
