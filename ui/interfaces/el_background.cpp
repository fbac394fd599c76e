// The background element: colour, alpha and an optional picture drawn
// plain, tiled or as a nine-patch, held as a value until a control copies
// it into its background shape.
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/control_calls.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/shape.h"
#include "ui/interfaces/ctrl_model_number.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

typedef IBackgroundClass B;

IErrorClass *nullElement() { return IError_createError(nullptr, Error_BadArgument); }
void locked(B *e) { Comp_mutexHeldAssert(e->base.context, 1); }
IErrorClass *error(Kelda_Context *ctx, int code) { return code == 0 ? nullptr : IError_createError(ctx, code); }

IUnknownBaseClass *queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != IBackgroundClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

int32_t getImageStyle(B *e) { return e != nullptr ? e->imageStyle : 0; }
IErrorClass *setImageStyle(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  locked(e);
  e->imageStyle = v;
  return nullptr;
}
IErrorClass *setTileSizes(B *e, int32_t w, int32_t h) {
  if (e == nullptr) return nullElement();
  locked(e);
  e->tileWidth = w;
  e->tileHeight = h;
  return nullptr;
}
IErrorClass *getTileSizes(B *e, int32_t *w, int32_t *h) {
  if (e == nullptr) return nullElement();
  if (w != nullptr) *w = e->tileWidth;
  if (h != nullptr) *h = e->tileHeight;
  return nullptr;
}
IErrorClass *setImage(B *e, IPBitmapClass *image) {
  if (e == nullptr) return nullElement();
  locked(e);
  IUnknown_addRef(image);
  IUnknown_release(e->image);
  e->image = image;
  return nullptr;
}
IPBitmapClass *getImage(B *e) {
  if (e == nullptr) return nullptr;
  locked(e);
  if (e->image != nullptr) return IPBitmapClass_clone(e->base.context, e->image);
  IPBitmapClass *fresh = IPBitmapClass_create(e->base.context, e->runTimeContext, nullptr, nullptr);
  if (fresh != nullptr) UIControl_Bitmap_setMode(fresh->bitmap, e->decodeMode);
  return fresh;
}
int32_t getImageAlpha(B *e) { return e != nullptr ? e->imageAlpha : 0; }
IErrorClass *setImageAlpha(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  e->imageAlpha = (uint8_t)v;
  return nullptr;
}
uint32_t getColour(B *e) { return e != nullptr ? e->colour : 0; }
IErrorClass *setColour(B *e, uint32_t v) {
  if (e == nullptr) return nullElement();
  e->colour = v;
  return nullptr;
}
int32_t getColourAlpha(B *e) { return e != nullptr ? e->colourAlpha : 0; }
IErrorClass *setColourAlpha(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  e->colourAlpha = (uint8_t)v;
  return nullptr;
}
int32_t getAutoResize(B *e) { return e != nullptr ? e->autoResize : 0; }
IErrorClass *setAutoResize(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  e->autoResize = v;
  return nullptr;
}
int32_t getShareSource(B *e) { return e != nullptr ? e->shareSource : 1; }
IErrorClass *setShareSource(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  e->shareSource = v;
  return nullptr;
}
IErrorClass *getOrientation(B *e, int32_t *orientation, int32_t *image) {
  if (e == nullptr) return nullElement();
  if (orientation != nullptr) *orientation = e->orientation;
  if (image != nullptr) *image = 0;
  if (e->image == nullptr || image == nullptr) return nullptr;
  return IPBitmapClass_getOrientation(e->image, nullptr, image);
}
IErrorClass *setOrientation(B *e, int32_t v) {
  if (e == nullptr) return nullElement();
  e->orientation = v;
  return nullptr;
}
IErrorClass *getPatchMargins(B *e, int32_t *l, int32_t *r, int32_t *b, int32_t *t) {
  if (e == nullptr) return nullElement();
  if (l != nullptr) *l = e->patchLeft;
  if (r != nullptr) *r = e->patchRight;
  if (b != nullptr) *b = e->patchBottom;
  if (t != nullptr) *t = e->patchTop;
  return nullptr;
}
IErrorClass *setPatchMargins(B *e, int32_t l, int32_t r, int32_t b, int32_t t) {
  if (e == nullptr) return nullElement();
  e->patchLeft = l;
  e->patchRight = r;
  e->patchBottom = b;
  e->patchTop = t;
  return nullptr;
}

const IBackground_Methods Template = {
    {queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    getImageStyle,  setImageStyle,  setTileSizes,   getTileSizes,    setImage,        getImage,
    getImageAlpha,  setImageAlpha,  getColour,      setColour,       getColourAlpha,  setColourAlpha,
    getAutoResize,  setAutoResize,  getShareSource, setShareSource,  getOrientation,  setOrientation,
    getPatchMargins, setPatchMargins,
};

void fill(void *table) { *(IBackground_Methods *)table = Template; }

// The "image" property: the value resolved against the model's root (the
// element's resource path for "res://app/" names) into a new bitmap.
int setImageFromModel(UiModel *model, B *e, const UiModel_Value *value) {
  char *text = nullptr;
  if (!UiModel_Value_toString(value, &text) || text == nullptr) return 0;
  IUnknown_release(e->image);
  e->image = nullptr;
  const Url *root = UiModel_getModelRoot(model);
  char *base = root != nullptr ? Url_toUtf8String(root, Url_All) : nullptr;
  if (root != nullptr && base == nullptr) {
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResource(base, e->runTimeContext != nullptr ? e->runTimeContext->path : nullptr,
                                               text, 0, &url);
  Pal_Mem_free(base);
  Pal_Mem_free(text);
  if (err != 0) return err;
  IPBitmapClass *image = IPBitmapClass_create(e->base.context, e->runTimeContext, nullptr, nullptr);
  if (image == nullptr) {
    Url_destroy(url);
    return Error_OutOfMemory;
  }
  e->image = image;
  if (UIControl_Bitmap_setUrl(image->bitmap, url) != 0) Url_destroy(url);
  return 0;
}

IErrorClass *noImage(Kelda_Context *ctx, UIControl_Shape *shape) {
  UIControl_Shape_removeBackground(shape);
  return error(ctx, UIControl_Shape_setFill(shape, 0));
}

// The control's size from the picture: the decode size or the picture's,
// padded on each side, turned for orientations 1, 3, 5 and 7 (8: the
// picture's own).
IErrorClass *autoResize(IUnknownBaseClass *control, IPBitmapClass *image, int32_t scaleWidth,
                        int32_t scaleHeight, int32_t padding) {
  int32_t width = scaleWidth, height = scaleHeight;
  if (width == 0 || height == 0) {
    IErrorClass *e = IPBitmapClass_getDimensions(image, &width, &height);
    if (e != nullptr) return e;
    // A size not known yet (a picture decoded in the background) sizes the
    // control when it becomes known; one whose 32-bit pixels would not fit
    // the engine's 64 MiB never does (such a picture cannot be shown).
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height * 4 > (uint64_t)(64 << 20)) return nullptr;
  }
  int64_t w = (int64_t)width + 2 * (int64_t)padding, h = (int64_t)height + 2 * (int64_t)padding;
  int32_t stored = 0, own = 0;
  IErrorClass *e = IPBitmapClass_getOrientation(image, &stored, &own);
  if (e != nullptr) return e;
  if (stored == 8) stored = own;
  bool turned = !(stored == 0 || stored == 2 || stored == 4 || stored == 6);
  int32_t cw = (int32_t)(w > INT32_MAX ? INT32_MAX : w < 0 ? 0 : w);
  int32_t ch = (int32_t)(h > INT32_MAX ? INT32_MAX : h < 0 ? 0 : h);
  return IControl_callPair(control, IControlBase_Slot_setDimensions, turned ? ch : cw, turned ? cw : ch);
}

} // namespace

int handleBackgroundProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *data) {
  B *e = (B *)data;
  if (e == nullptr || value == nullptr) return 0;
  if (number == 49) return setImageFromModel(model, e, value);
  int32_t n = 0;
  if (!IControlModel_numberOf(value, &n)) return 0;
  switch (number) {
  case 3: e->imageAlpha = (uint8_t)n; break;
  case 9: e->autoResize = n; break;
  case 19:
  case 20: e->colour = (uint32_t)n; break;
  case 21: e->colourAlpha = (uint8_t)n; break;
  case 50: e->imageStyle = n; break;
  case 60: e->patchBottom = n; break;
  case 61: e->patchLeft = n; break;
  case 62: e->patchRight = n; break;
  case 63: e->patchTop = n; break;
  case 92: e->tileWidth = n; break;
  case 93: e->tileHeight = n; break;
  default: break;
  }
  return 0;
}

IBackgroundClass *IBackgroundClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  B *e = (B *)IUnknownBaseClass_new(ctx, sizeof(B), IBackgroundClass_ID, IBackground_SlotCount, fill,
                                    IBackgroundClass_destructor);
  if (e == nullptr) return nullptr;
  e->tileWidth = e->tileHeight = -1;
  e->imageAlpha = 255;
  e->colour = 0x7F7F7F;
  e->colourAlpha = 255;
  e->shareSource = 1;
  return e;
}

void IBackgroundClass_destructor(IUnknownBaseClass *object) {
  B *e = (B *)object;
  if (e == nullptr) return;
  IUnknown_release(e->image);
  e->image = nullptr;
}

IBackgroundClass *IBackgroundClass_create(Kelda_Context *ctx, CtrlRunTimeContext *runTimeContext,
                                          UiModel *model, const char *name) {
  B *e = IBackgroundClass_new(ctx);
  if (e == nullptr) return nullptr;
  e->runTimeContext = runTimeContext;
  if (model != nullptr &&
      UiModel_enumerateProperties(model, 2, name, 0, handleBackgroundProperty, e, nullptr) == 1)
    Error_setIgnoreErrOom();
  return e;
}

void IBackgroundClass_setDecodeMode(IBackgroundClass *element, int32_t mode) {
  if (element != nullptr) element->decodeMode = mode;
}

IErrorClass *IBackgroundClass_updateShape(IUnknownBaseClass *control, IBackgroundClass *e, UIControl_Shape *shape) {
  Kelda_Context *ctx = control != nullptr ? control->context : e != nullptr ? e->base.context : nullptr;
  if (shape == nullptr) return error(ctx, Error_BadArgument);
  if (e == nullptr) {
    Error_signalOomIfOom(UIControl_Shape_setBgColourFill(shape, 0));
    Error_signalOomIfOom(UIControl_Shape_setBackgroundTile(shape, 0));
    UIControl_Shape_removeBackground(shape);
    return error(ctx, UIControl_Shape_setFill(shape, 0));
  }
  Error_signalOomIfOom(UIControl_Shape_setBgColourFill(shape, 1));
  Error_signalOomIfOom(UIControl_Shape_setBgColourAlpha(shape, e->colourAlpha));
  Error_signalOomIfOom(UIControl_Shape_setBgColour(shape, e->colour));
  const int32_t margins[4] = {e->patchLeft, e->patchRight, e->patchBottom, e->patchTop};
  Error_signalOomIfOom(UIControl_Shape_setPatchMargins(shape, margins));
  IPBitmapClass *image = e->image;
  if (image == nullptr || image->bitmap == nullptr) return noImage(ctx, shape);
  IUnknown_addRef(image);
  UIControl_Bitmap *bitmap = image->bitmap;
  UIControl_Bitmap_setShareSource(bitmap, e->shareSource);
  UIControl_Bitmap_setOrientation(bitmap, e->orientation);
  int32_t kind = UIControl_Bitmap_getType(bitmap, 1);
  int32_t scaleWidth = 0, scaleHeight = 0;
  UIControl_Bitmap_getScaleDimensions(bitmap, &scaleWidth, &scaleHeight);
  int32_t padding = UIControl_Bitmap_getPadding(bitmap);
  IErrorClass *result = nullptr;
  int code = 0;
  if (kind == UIControl_Bitmap_NoSource) {
    result = noImage(ctx, shape);
  } else if ((code = UIControl_Shape_setFill(shape, 1)) != 0 ||
             (code = UIControl_Shape_addBackground(shape, bitmap)) != 0) {
    result = error(ctx, code);
  } else if (e->imageStyle == 1 && (code = UIControl_Shape_setBackgroundTileSize(shape, e->tileWidth, e->tileHeight)) != 0) {
    result = error(ctx, code);
  } else {
    Error_signalOomIfOom(UIControl_Shape_setBackgroundStyle(shape, e->imageStyle));
    Error_signalOomIfOom(UIControl_Shape_setBackgroundOpacity(shape, e->imageAlpha));
    Error_signalOomIfOom(UIControl_Shape_setBackgroundAutoResize(shape, e->autoResize));
    UIControl_Shape_setBackgroundDecodeSize(shape, scaleWidth, scaleHeight);
    UIControl_Shape_setBackgroundPaddingSize(shape, padding);
    if (e->autoResize) result = autoResize(control, image, scaleWidth, scaleHeight, padding);
  }
  IUnknown_release(image);
  return result;
}

IErrorClass *IBackgroundClass_newfromShape(IUnknownBaseClass *control, Kelda_Context *ctx, UIControl_Shape *shape,
                                           IBackgroundClass **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || shape == nullptr || out == nullptr) return error(ctx, Error_BadArgument);
  (void)control; // the control's run-time context comes with the control classes
  if (!UIControl_Shape_getBgColourFill(shape) && !UIControl_Shape_getBackgroundTile(shape) &&
      !UIControl_Shape_getFill(shape))
    return nullptr;
  B *e = IBackgroundClass_create(ctx, nullptr, nullptr, nullptr);
  if (e == nullptr) return error(ctx, Error_OutOfMemory);
  e->decodeMode = UIControl_Shape_getBackgroundDecodeMode(shape);
  IUnknown_release(setColourAlpha(e, UIControl_Shape_getBgColourAlpha(shape)));
  IUnknown_release(setColour(e, UIControl_Shape_getBgColour(shape)));
  int32_t m[4] = {0, 0, 0, 0};
  UIControl_Shape_getPatchMargins(shape, m);
  IUnknown_release(setPatchMargins(e, m[0], m[1], m[2], m[3]));
  IUnknown_release(setImageAlpha(e, UIControl_Shape_getBackgroundOpacity(shape)));
  if (UIControl_Shape_getFill(shape) && UIControl_Shape_getFillType(shape) == 0) {
    int32_t style = UIControl_Shape_getBackgroundStyle(shape);
    UIControl_Bitmap *source = UIControl_Shape_getBackground(shape), *copy = nullptr;
    if (source != nullptr) {
      if (UIControl_Bitmap_copy(source, &copy) == 0 && copy != nullptr) {
        int32_t orientation = 0;
        UIControl_Bitmap_getOrientation(source, &orientation, nullptr);
        IUnknown_release(setOrientation(e, orientation));
      } else {
        Error_setIgnoreErrOom();
      }
    }
    if (copy != nullptr) {
      IPBitmapClass *image = IPBitmapClass_createFromBitmap(ctx, nullptr, copy);
      if (image != nullptr) {
        IUnknown_release(setImage(e, image));
        IUnknown_release(image);
      } else {
        UIControl_Object_destroy(&copy->object);
      }
    }
    IUnknown_release(setImageStyle(e, style));
    if (style == 1) {
      int32_t w = -1, h = -1;
      UIControl_Shape_getBackgroundTileSize(shape, &w, &h);
      IUnknown_release(setTileSizes(e, w, h));
    }
    IUnknown_release(setAutoResize(e, UIControl_Shape_getBackgroundAutoResize(shape)));
  }
  *out = e;
  return nullptr;
}
