// The common control slots that place and show a control: forwarders to
// the implementation, scale and focus rules, background, border and mesh,
// effects, snapshots and screenshots.
#include <limits.h>

#include "libraries/display/display.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "ui/component/comp_lock.h"
#include "ui/component/control_calls.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/model/ui_model_value.h"

namespace {

Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }

IErrorClass *err(IControlBaseClass *o, int code) {
  return code == 0 ? nullptr : IError_createError(contextOf(o), code);
}

IErrorClass *bad(IControlBaseClass *o) { return err(o, Error_BadArgument); }

} // namespace

/* ---- forwarders ---------------------------------------------------------------------------- */

IErrorClass *IControlBaseClass_setPosition(IControlBaseClass *o, int32_t x, int32_t y) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? bad(o) : err(o, UIControl_Control_setPosition(c, x, y));
}

IErrorClass *IControlBaseClass_getPosition(IControlBaseClass *o, int32_t *x, int32_t *y) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || x == nullptr || y == nullptr) return bad(o);
  UIControl_Control_getPosition(c, x, y);
  return nullptr;
}

IErrorClass *IControlBaseClass_setDimensions(IControlBaseClass *o, int32_t width, int32_t height) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? bad(o) : err(o, UIControl_Control_setDimensions(c, width, height));
}

IErrorClass *IControlBaseClass_getDimensions(IControlBaseClass *o, int32_t *width, int32_t *height) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || width == nullptr || height == nullptr) return bad(o);
  UIControl_Control_getDimensions(c, width, height);
  return nullptr;
}

IErrorClass *IControlBaseClass_setVisible(IControlBaseClass *o, int32_t visible) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? bad(o) : err(o, UIControl_Control_setVisible(c, visible));
}

int32_t IControlBaseClass_getVisible(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getVisible(c) : 0;
}

int32_t IControlBaseClass_getDisplayed(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_isDisplayed(c) : 0;
}

IErrorClass *IControlBaseClass_setEnabled(IControlBaseClass *o, int32_t enabled) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setEnabled(c, enabled);
  return nullptr;
}

int32_t IControlBaseClass_getEnabled(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getEnabled(c) : 0;
}

IErrorClass *IControlBaseClass_setScale(IControlBaseClass *o, int32_t xPercent, int32_t yPercent) {
  UIControl_Control *c = GetControlImpl(o);
  // Percentages outside 1..100,000 would not fit 16.16 (or be no scale).
  if (c == nullptr || xPercent <= 0 || yPercent <= 0 || xPercent > 100000 || yPercent > 100000)
    return bad(o);
  UIControl_Control_setScale(c, (int32_t)((int64_t)xPercent * 0x10000 / 100),
                             (int32_t)((int64_t)yPercent * 0x10000 / 100));
  return nullptr;
}

IErrorClass *IControlBaseClass_getScale(IControlBaseClass *o, int32_t *xPercent, int32_t *yPercent) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  if (xPercent == nullptr || yPercent == nullptr) return nullptr;
  int32_t x = 0, y = 0;
  UIControl_Control_getScale(c, &x, &y);
  *xPercent = (int32_t)(((int64_t)x * 100 + 0x8000) >> 16);
  *yPercent = (int32_t)(((int64_t)y * 100 + 0x8000) >> 16);
  return nullptr;
}

IErrorClass *IControlBaseClass_setFocus(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  if (!UIControl_Control_isDisplayed(c)) return err(o, IControlBase_FocusHidden);
  UIControlContext_setFocus(c->context, c);
  return nullptr;
}

int32_t IControlBaseClass_getFocus(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getFocus(c) : 0;
}

IErrorClass *IControlBaseClass_setRotation(IControlBaseClass *o, int32_t rotation) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setRotation(c, (uint32_t)rotation);
  return nullptr;
}

int32_t IControlBaseClass_getRotation(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return 0;
  uint32_t degrees = 0;
  UIControl_Control_getRotation(c, &degrees);
  return (int32_t)(degrees & 0xFFFF);
}

IErrorClass *IControlBaseClass_setOrigin(IControlBaseClass *o, int32_t x, int32_t y) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setOrigin(c, x, y);
  return nullptr;
}

int IControlBaseClass_getOrigin(IControlBaseClass *o, int32_t *x, int32_t *y) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || x == nullptr || y == nullptr) return Error_BadArgument;
  UIControl_Control_getOrigin(c, x, y);
  return 0;
}

int IControlBaseClass_setFlags(IControlBaseClass *o, uint32_t mask, uint32_t values) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return Error_BadArgument;
  UIControl_Control_setFlags(c, mask, values);
  return 0;
}

uint32_t IControlBaseClass_getFlags(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getFlags(c) : 0;
}

int32_t IControlBaseClass_getAlpha(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getAlpha(c) & 0xFF : 0;
}

IErrorClass *IControlBaseClass_setAlpha(IControlBaseClass *o, int32_t alpha) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setAlpha(c, alpha & 0xFF);
  return nullptr;
}

// Restacks among the siblings. With another control the control goes just
// below (behind) or just above (in front of) it; with none, below brings
// it to the front of its siblings and above sends it to the back, as
// callers that raise a control with positionBelow(control, null) expect.
IErrorClass *IControlBaseClass_changePosition(IControlBaseClass *o, int below, IUnknownBaseClass *other) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control *sibling = GetControlImpl((IControlBaseClass *)other);
  int above = sibling != nullptr ? !below : below;
  return err(o, UIControl_Control_updatePosition(c, above, sibling));
}

IErrorClass *IControlBaseClass_positionBelow(IControlBaseClass *o, IUnknownBaseClass *other) {
  return IControlBaseClass_changePosition(o, 1, other);
}

IErrorClass *IControlBaseClass_positionAbove(IControlBaseClass *o, IUnknownBaseClass *other) {
  return IControlBaseClass_changePosition(o, 0, other);
}

int32_t IControlBaseClass_getAcceleratorKey(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getAcceleratorKey(c) : 0;
}

IErrorClass *IControlBaseClass_setAcceleratorKey(IControlBaseClass *o, int32_t key) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setAcceleratorKey(c, key);
  return nullptr;
}

int32_t IControlBaseClass_getFocusIndex(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_Control_getFocusIndex(c) : 0;
}

IErrorClass *IControlBaseClass_setFocusIndex(IControlBaseClass *o, int32_t index) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setFocusIndex(c, index);
  return nullptr;
}

IErrorClass *IControlBaseClass_getRenderBounds(IControlBaseClass *o, int32_t *x, int32_t *y, int32_t *width,
                                               int32_t *height) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || x == nullptr || y == nullptr || width == nullptr || height == nullptr) return bad(o);
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  UIControl_Control_getRenderBounds(c, &x0, &y0, &x1, &y1);
  *x = x0;
  *y = y0;
  *width = (int32_t)((int64_t)x1 - x0);
  *height = (int32_t)((int64_t)y1 - y0);
  return nullptr;
}

int32_t IControlBaseClass_hitTest(IControlBaseClass *o, int32_t x, int32_t y) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return 0;
  int hit = 0;
  UIControl_Control_hitTest(c, x, y, &hit);
  return hit;
}

IErrorClass *IControlBaseClass_setTransparent(IControlBaseClass *o, int32_t transparent) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Control_setTransparent(c, transparent);
  return nullptr;
}

/* ---- background, border and mesh ------------------------------------------------------------ */

IErrorClass *IControlBaseClass_getBackground(IControlBaseClass *o, IBackgroundClass **out) {
  UIControl_Control *c = GetControlImpl(o);
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr) return bad(o);
  UIControl_Shape *shape = nullptr;
  int code = UIControl_Control_getShape(c, 1, &shape);
  if (code != 0) return err(o, code);
  return IBackgroundClass_newfromShape(&o->base, o->base.context, shape, out);
}

IErrorClass *IControlBaseClass_setBackground(IControlBaseClass *o, IBackgroundClass *background) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Shape *shape = nullptr;
  int code = UIControl_Control_getShape(c, 1, &shape);
  if (code != 0) return err(o, code);
  return IBackgroundClass_updateShape(&o->base, background, shape);
}

IErrorClass *IControlBaseClass_getBorder(IControlBaseClass *o, IBorderClass **out) {
  UIControl_Control *c = GetControlImpl(o);
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr) return bad(o);
  UIControl_Shape *shape = nullptr;
  int code = UIControl_Control_getShape(c, 1, &shape);
  if (code != 0) return err(o, code);
  return IBorderClass_newFromShape(o->base.context, shape, out);
}

IErrorClass *IControlBaseClass_setBorder(IControlBaseClass *o, IBorderClass *border) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  UIControl_Shape *shape = nullptr;
  int code = UIControl_Control_getShape(c, 1, &shape);
  if (code != 0) return err(o, code);
  return IBorderClass_toShape(o->base.context, border, shape);
}

IMeshClass *IControlBaseClass_getMesh(IControlBaseClass *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return nullptr;
  UIControl_Mesh *mesh = nullptr;
  int code = UIControl_Control_getMesh(c, 1, &mesh);
  if (code != 0) {
    if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
    return nullptr;
  }
  if (mesh != nullptr) return IMeshClass_newfromMesh(&o->base, o->base.context, mesh);
  return IMeshClass_create(o->base.context, nullptr, nullptr);
}

IErrorClass *IControlBaseClass_setMesh(IControlBaseClass *o, IMeshClass *mesh) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  return err(o, IMeshClass_updateControl(mesh, c));
}

void initialiseBackgroundParams(IControlBaseClass *o, UiModel *model, const UiModel_Value *value) {
  if (o == nullptr) return;
  IBackgroundClass *element = nullptr;
  if (value == nullptr) {
    element = IBackgroundClass_create(o->base.context, o->data.runTimeContext, model, nullptr);
  } else if (value->kind != UiModel_Value_Null) {
    const char *name =
        value->kind == UiModel_Value_TextKind || value->kind == UiModel_Value_ClassKind ? value->text : nullptr;
    element = IBackgroundClass_create(o->base.context, o->data.runTimeContext, model, name);
  }
  if (value == nullptr && element == nullptr) return;
  IUnknown_release(IControlBaseClass_setBackground(o, element));
  IUnknown_release(element);
}

void initialiseBorderParams(IControlBaseClass *o, UiModel *model, const UiModel_Value *value) {
  if (o == nullptr) return;
  IBorderClass *element = nullptr;
  if (value == nullptr) {
    element = IBorderClass_create(o->base.context, model, nullptr);
  } else if (value->kind != UiModel_Value_Null) {
    const char *name =
        value->kind == UiModel_Value_TextKind || value->kind == UiModel_Value_ClassKind ? value->text : nullptr;
    element = IBorderClass_create(o->base.context, model, name);
  }
  if (value == nullptr && element == nullptr) return;
  IUnknown_release(IControlBaseClass_setBorder(o, element));
  IUnknown_release(element);
}

/* ---- background and border updates --------------------------------------------------------- */

IErrorClass *IControlBaseClass_updateBackground(IControlBaseClass *o, int32_t imageStyle, const char *imagePath,
                                                int32_t imageAlpha, int32_t colour, int32_t colourAlpha,
                                                int32_t tileWidth, int32_t tileHeight, int32_t autoResize,
                                                int32_t shareSource, int32_t orientation, int32_t margin1,
                                                int32_t margin2, int32_t margin3, int32_t margin4,
                                                int32_t flags) {
  if (o == nullptr) return bad(o);
  IBackgroundClass *e = nullptr;
  IErrorClass *e0 = IControlBase_methods(o)->getBackground(o, &e);
  if (e0 != nullptr) return e0;
  if (e == nullptr) {
    e = IBackgroundClass_create(o->base.context, o->data.runTimeContext, nullptr, nullptr);
    if (e == nullptr) return err(o, Error_OutOfMemory);
    UIControl_Shape *shape = nullptr;
    UIControl_Control *c = GetControlImpl(o);
    int code = c != nullptr ? UIControl_Control_getShape(c, 0, &shape) : Error_BadArgument;
    if (code != 0) {
      IUnknown_release(e);
      return err(o, code);
    }
    if (shape != nullptr) IBackgroundClass_setDecodeMode(e, UIControl_Control_getBackgroundDecodeMode(c));
  }
  const IBackground_Methods *m = (const IBackground_Methods *)e->base.methodTable;
  IErrorClass *r = nullptr;
  if (flags & 0x1) {
    if (imagePath != nullptr) {
      IPBitmapClass *image = m->getImage(e);
      if (image == nullptr) {
        r = bad(o);
      } else {
        r = IPBitmapClass_setPath(image, imagePath);
        if (r == nullptr) r = m->setImage(e, image);
        IUnknown_release(image);
      }
    } else {
      r = m->setImage(e, nullptr);
    }
  }
  if (r == nullptr && (flags & 0x2)) r = m->setImageStyle(e, imageStyle);
  if (r == nullptr && (flags & 0x4)) r = m->setImageAlpha(e, imageAlpha);
  if (r == nullptr && (flags & 0x8)) r = m->setColour(e, (uint32_t)colour);
  if (r == nullptr && (flags & 0x10)) r = m->setColourAlpha(e, colourAlpha);
  if (r == nullptr && (flags & 0x20)) r = m->setTileSizes(e, tileWidth, tileHeight);
  if (r == nullptr && (flags & 0xC0) != 0 && (flags & 0x20) == 0) {
    int32_t w = 0, h = 0;
    if ((flags & 0xC0) != 0xC0) r = m->getTileSizes(e, &w, &h);
    if (r == nullptr)
      r = m->setTileSizes(e, (flags & 0x40) ? tileWidth : w, (flags & 0x80) ? tileHeight : h);
  }
  if (r == nullptr && (flags & 0x100)) r = m->setAutoResize(e, autoResize);
  if (r == nullptr && (flags & 0x200)) r = m->setShareSource(e, shareSource);
  if (r == nullptr && (flags & 0x400)) r = m->setOrientation(e, orientation);
  if (r == nullptr && (flags & 0x7800)) {
    int32_t a = 0, b = 0, c2 = 0, d = 0;
    r = m->getPatchMargins(e, &a, &b, &c2, &d);
    if (r == nullptr)
      r = m->setPatchMargins(e, (flags & 0x800) ? margin1 : a, (flags & 0x1000) ? margin2 : b,
                             (flags & 0x2000) ? margin3 : c2, (flags & 0x4000) ? margin4 : d);
  }
  if (r == nullptr) r = IControlBase_methods(o)->setBackground(o, e);
  IUnknown_release(e);
  return r;
}

IErrorClass *IControlBaseClass_updateBorder(IControlBaseClass *o, int32_t colour, int32_t alpha, int32_t thickness,
                                            int32_t flags) {
  if (o == nullptr) return bad(o);
  IBorderClass *e = nullptr;
  IErrorClass *r = IControlBase_methods(o)->getBorder(o, &e);
  if (r != nullptr) return r;
  if (e == nullptr && (e = IBorderClass_create(o->base.context, nullptr, nullptr)) == nullptr)
    return err(o, Error_OutOfMemory);
  const IBorder_Methods *m = (const IBorder_Methods *)e->base.methodTable;
  if (flags & 0x1) r = m->setColour(e, (uint32_t)colour);
  if (r == nullptr && (flags & 0x2)) r = m->setAlpha(e, alpha);
  if (r == nullptr && (flags & 0x4)) r = m->setThickness(e, thickness);
  if (r == nullptr) r = IControlBase_methods(o)->setBorder(o, e);
  IUnknown_release(e);
  return r;
}

/* ---- effects ---------------------------------------------------------------------------------- */

// The effect interfaces, each answered by an effect object whose getters
// follow its getName (slot 3), each before its setter.
namespace {

enum {
  EffectBlend = 0x1000000,
  EffectBlur = 0x1000001,
  EffectColourise = 0x1000002,
  EffectGrey = 0x1000004,
  EffectReflection = 0x1000005,
  EffectShadow = 0x1000006,
  EffectTonemapRgb = 0x1000007,
  EffectTonemap = 0x1000008
};

typedef int32_t (*GetIntFn)(IUnknownBaseClass *effect);
typedef void (*GetThreeFn)(IUnknownBaseClass *effect, int32_t *a, int32_t *b, int32_t *c);
typedef void (*GetTwoFn)(IUnknownBaseClass *effect, int32_t *a, int32_t *b);
typedef void (*GetTonemapsFn)(IUnknownBaseClass *effect, IUnknownBaseClass **r, IUnknownBaseClass **g,
                              IUnknownBaseClass **b);

void *slot(IUnknownBaseClass *o, int n) {
  return o != nullptr && o->methodCount > n ? ((void **)o->methodTable)[n] : nullptr;
}

int32_t getInt(IUnknownBaseClass *o, int n) {
  GetIntFn fn = (GetIntFn)slot(o, n);
  return fn != nullptr ? fn(o) : 0;
}

} // namespace

void setTonemapSpec(IUnknownBaseClass *tonemap, int32_t *d) {
  if (d == nullptr) return;
  d[0] = 0;
  for (int i = 1; i < 7; i++) d[i] = 0x10000;
  if (tonemap == nullptr) return;
  // flags, gamma, brightness, contrast, midpoint, bias, gain: the getters
  // of slots 4 to 16.
  for (int i = 0; i < 7; i++) d[i] = getInt(tonemap, 4 + 2 * i);
}

IErrorClass *IControlBaseClass_applyEffect(IControlBaseClass *o, IUnknownBaseClass *effect) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return bad(o);
  if (effect == nullptr) {
    UIControl_Control_applyEffect(c, nullptr);
    return nullptr;
  }
  static const InterfaceID order[] = {EffectBlend,  EffectBlur,       EffectColourise, EffectGrey,
                                      EffectShadow, EffectReflection, EffectTonemap,   EffectTonemapRgb};
  for (InterfaceID id : order) {
    IUnknownBaseClass *f = IUnknown_queryInterface(effect, id);
    if (f == nullptr) continue;
    int32_t d[24] = {0};
    switch (id) {
    case EffectBlend:
      d[0] = 0;
      d[1] = getInt(f, 4);
      break;
    case EffectBlur:
      d[0] = 1;
      d[1] = getInt(f, 4);
      d[2] = getInt(f, 6);
      break;
    case EffectColourise:
      d[0] = 2;
      d[1] = getInt(f, 4);
      break;
    case EffectGrey: {
      d[0] = 3;
      GetThreeFn fn = (GetThreeFn)slot(f, 4);
      if (fn != nullptr) fn(f, &d[1], &d[2], &d[3]);
      break;
    }
    case EffectShadow: {
      d[0] = 4;
      for (int i = 0; i < 5; i++) d[1 + i] = getInt(f, 4 + 2 * i); // colour, radius, glow radius, threshold, style
      GetTwoFn fn = (GetTwoFn)slot(f, 14);
      if (fn != nullptr) fn(f, &d[6], &d[7]);
      break;
    }
    case EffectReflection: {
      d[0] = 7;
      d[1] = getInt(f, 4);
      GetTwoFn fn = (GetTwoFn)slot(f, 6);
      if (fn != nullptr) fn(f, &d[2], &d[3]);
      d[2] &= 0xFF;
      d[3] &= 0xFF;
      break;
    }
    case EffectTonemap:
      d[0] = 5;
      setTonemapSpec(f, &d[1]);
      break;
    case EffectTonemapRgb: {
      d[0] = 6;
      IUnknownBaseClass *r = nullptr, *g = nullptr, *b = nullptr;
      GetTonemapsFn fn = (GetTonemapsFn)slot(f, 4);
      if (fn != nullptr) fn(f, &r, &g, &b);
      setTonemapSpec(r, &d[1]);
      setTonemapSpec(g, &d[8]);
      setTonemapSpec(b, &d[15]);
      break;
    }
    default: break;
    }
    UIControl_Control_applyEffect(c, d);
    IUnknown_release(f);
  }
  return nullptr;
}

/* ---- snapshots and screenshots ---------------------------------------------------------------- */

IErrorClass *IControlBaseClass_getImageSnapshot(IControlBaseClass *o, int32_t x, int32_t y, int32_t width,
                                                int32_t height, IPBitmapClass **out) {
  UIControl_Control *c = GetControlImpl(o);
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr) return bad(o);
  BoundingBox box = *BoundingBox_getMax();
  if (width > 0 && height > 0) {
    // Sums in 64 bits, clamped to the coordinate range.
    int64_t x1 = (int64_t)x + width, y1 = (int64_t)y + height;
    box.x0 = x;
    box.y0 = y;
    box.x1 = (int32_t)(x1 > INT32_MAX ? INT32_MAX : x1);
    box.y1 = (int32_t)(y1 > INT32_MAX ? INT32_MAX : y1);
  }
  Wasp_Bitmap *colour = nullptr, *mask = nullptr;
  int code = UIControl_Control_snapshot(c, &colour, &mask, &box);
  if (code != 0) return err(o, code);
  if (colour != nullptr) colour->resolution = 0x10000;
  if (mask != nullptr) mask->resolution = 0x10000;
  Image_Handle *image = nullptr;
  code = Image_createFromWaspBitmap(o->base.context, colour, mask, c->tree != nullptr ? DispTree_setImageResolution : nullptr,
                                    c->tree, &image);
  if (code != 0) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(mask);
    return err(o, code);
  }
  UIControl_Bitmap *bitmap = nullptr;
  code = UIControl_Bitmap_create(c->context, &bitmap);
  if (code == 0) {
    UIControl_Bitmap_init(bitmap, o->base.context);
    code = UIControl_Bitmap_initFromImage(bitmap, o->base.context, image);
    if (code != 0) {
      UIControl_Object_destroy(&bitmap->object);
      Image_destroy(image);
      return err(o, code);
    }
  } else {
    Image_destroy(image);
    return err(o, code);
  }
  *out = IPBitmapClass_createFromBitmap(o->base.context, o->data.runTimeContext, bitmap);
  if (*out == nullptr) {
    UIControl_Object_destroy(&bitmap->object);
    return err(o, Error_OutOfMemory);
  }
  return nullptr;
}

IErrorClass *IControlBaseClass_snapshot(IControlBaseClass *o, Wasp_Bitmap **bitmap, Wasp_Bitmap **mask) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || bitmap == nullptr || mask == nullptr) return bad(o);
  return err(o, UIControl_Control_snapshot(c, bitmap, mask, BoundingBox_getMax()));
}

void IControlBase_takeScreenshot(IUnknownBaseClass *object, const char *fileName) {
  if (object != nullptr && !IControlBase_isControl(object)) {
    IControl_ScreenshotFn fn = (IControl_ScreenshotFn)ControlCalls_slot(object, IControlBase_Slot_takeScreenshot);
    if (fn != nullptr) IUnknown_release(fn(object, fileName));
    return;
  }
  UIControl_Control *c = GetControlImpl((IControlBaseClass *)object);
  if (c == nullptr || fileName == nullptr || c->context == nullptr) return;
  Url *url = nullptr;
  if (Url_fromFilename(fileName, &url, 1) != 0 || url == nullptr) return;
  char *text = Url_toUtf8String(url, Url_All);
  if (text != nullptr) UnidispManager_saveScreenshot(c->context->displayManager, text);
  Pal_Mem_free(text);
  Url_destroy(url);
}
