// Graphics (the render-ready rule) and image controls.
#include "ui/controls/graphics/graphic.h"

#include "libraries/platform/memory/pal_mem.h"

// The object base is created first; tree and holder then start null, so the graphic reports not
// ready until UIControl_Graphic_Internal_init supplies both. The owner and onChange fields are not
// touched here.
int UIControl_Graphic_Internal_create(UIControlContext *context, UIControl_Graphic *g) {
  UIControl_Object_Internal_create(context, &g->object);
  g->tree = nullptr;
  g->holder = nullptr;
  g->object.vtable->graphic.isRenderReady = UIControl_Graphic_isRenderReady;
  return 0;
}

int UIControl_Graphic_Internal_init(UIControl_Graphic *g, DispTree *tree, DispTree_Object *holder) {
  g->tree = tree;
  g->holder = holder;
  return 0;
}

// A null graphic, or one with just one of the two pointers set, answers 0.
int UIControl_Graphic_isRenderReady(UIControl_Object *o) {
  UIControl_Graphic *g = (UIControl_Graphic *)o;
  return g && g->tree && g->holder;
}

void UIControl_Graphic_Internal_destroy(UIControl_Object *o) { UIControl_Object_Internal_destroy(o); }

// With no owner or callback set the change is dropped silently, so a graphic can be altered before
// it is wired to a control.
void UIControl_Graphic_notify(UIControl_Graphic *g, int flag) {
  if (g && g->owner && g->onChange)
    g->onChange(g->owner, g, flag);
}

/* ---- image controls ----------------------------------------------------------------------- */

static const char *imageGetType(UIControl_Object *) { return "image"; }

// In modes other than 1 even a disabled control's event reaches the interactive code.
int UIControl_Image_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *event, int mode) {
  if (mode == 1 && !(c->flags & UIControl_Flag_Enabled))
    return 1;
  return UIControl_Interactive_Internal_processUIEvent(c, event, mode);
}

// The interactive create runs before the two slots are written, so the image's own versions are
// the ones left in the table.
void UIControl_Image_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Interactive_Internal_create(context, c);
  c->object.vtable->getType = imageGetType;
  c->object.vtable->control.processUIEvent = UIControl_Image_processUIEvent;
}

void UIControl_Image_Internal_destroy(UIControl_Object *o) { UIControl_Interactive_Internal_destroy(o); }

int UIControl_Image_create(UIControlContext *context, UIControl_Image **out) {
  // Refused before anything is allocated, as there would be nowhere to hand the control over.
  if (!out)
    return 8;
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Image), UIControl_Type_Image, 40,
                                            UIControl_Image_Internal_create, UIControl_Image_Internal_destroy, &c);
  *out = (UIControl_Image *)c;
  return err;
}
