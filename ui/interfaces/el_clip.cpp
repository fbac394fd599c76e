// The clip interface (see ctrl_fileviewer.h): one clipboard item, read as
// a picture, a capture time, bounds and text.
#include "libraries/editing/edr_snippet.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/controls_slot.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/uicontrol_object.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/interfaces/elements.h"

namespace {

IErrorClass *error(IClipClass *clip, int code) {
  return code != 0 ? IError_createError(clip != nullptr ? clip->base.context : nullptr, code) : nullptr;
}
IErrorClass *bad(IClipClass *clip) { return error(clip, Error_BadArgument); }

const IClip_Methods Template = {
    {IClipClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IClipClass_getVisualRepresentation,
    IClipClass_getCaptureTime,
    IClipClass_getBounds,
    IClipClass_getText,
    IClipClass_dumpClipboard,
};

void fill(void *table) { *(IClip_Methods *)table = Template; }

} // namespace

IClipClass *IClipClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IClipClass *clip = (IClipClass *)IUnknownBaseClass_new(ctx, sizeof(IClipClass), IClipClass_ID, IClip_SlotCount,
                                                         fill, IClipClass_destructor);
  if (clip == nullptr) return nullptr;
  clip->object = Clipboard_Object_create();
  if (clip->object == nullptr) {
    Error_setIgnoreErrOom();
    IUnknownBaseClass_release(&clip->base);
    return nullptr;
  }
  return clip;
}

IClipClass *IClipClass_create(Kelda_Context *ctx, CtrlRunTimeContext *runTimeContext) {
  IClipClass *clip = IClipClass_new(ctx);
  if (clip != nullptr) clip->runTimeContext = runTimeContext;
  return clip;
}

Clipboard_Object *IClipClass_getObject(IClipClass *clip) { return clip != nullptr ? clip->object : nullptr; }

void IClipClass_destructor(IUnknownBaseClass *base) {
  IClipClass *clip = (IClipClass *)base;
  if (clip == nullptr) return;
  Clipboard_Object_destroy(clip->object);
  clip->object = nullptr;
}

IUnknownBaseClass *IClipClass_queryInterface(IUnknownBaseClass *base, InterfaceID id) {
  if (base == nullptr || (id != InterfaceID_Any && id != IClipClass_ID)) return nullptr;
  base->methodTable->addRef(base);
  return base;
}

IErrorClass *IClipClass_getVisualRepresentation(IClipClass *clip, IPBitmapClass **out) {
  if (out != nullptr) *out = nullptr;
  if (clip == nullptr || out == nullptr) return bad(clip);
  Wasp_Bitmap *picture = Clipboard_Object_getVisualRepresentation(clip->object);
  if (picture == nullptr) return nullptr;
  Kelda_Context *ctx = clip->base.context;
  Wasp_Bitmap *copy = nullptr;
  int code = Wasp_Bitmap_copy(picture, &copy);
  if (code != 0) return error(clip, code);
  copy->resolution = 0x10000;
  Image_Handle *image = nullptr;
  // The copy is at a resolution of 1.0: the image needs no resolution option.
  code = Image_createFromWaspBitmap(ctx, copy, nullptr, nullptr, nullptr, &image);
  if (code != 0) {
    Wasp_Bitmap_destroy(copy);
    return error(clip, code);
  }
  UIControl_Bitmap *bitmap = nullptr;
  code = UIControl_Bitmap_create(Controls_slot(ctx)->uiControl, &bitmap);
  if (code != 0) {
    Image_destroy(image);
    return error(clip, code);
  }
  UIControl_Bitmap_init(bitmap, ctx);
  code = UIControl_Bitmap_initFromImage(bitmap, ctx, image);
  if (code != 0) {
    UIControl_Object_destroy(&bitmap->object);
    Image_destroy(image);
    return error(clip, code);
  }
  *out = IPBitmapClass_createFromBitmap(ctx, clip->runTimeContext, bitmap);
  if (*out == nullptr) {
    UIControl_Object_destroy(&bitmap->object);
    return error(clip, Error_OutOfMemory);
  }
  return nullptr;
}

IErrorClass *IClipClass_getCaptureTime(IClipClass *clip, intptr_t *seconds) {
  if (clip == nullptr || seconds == nullptr) return bad(clip);
  *seconds = Clipboard_Object_getCaptureTime(clip->object);
  return nullptr;
}

IErrorClass *IClipClass_getBounds(IClipClass *clip, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2) {
  if (clip == nullptr || x1 == nullptr || y1 == nullptr || x2 == nullptr || y2 == nullptr) return bad(clip);
  return error(clip, Clipboard_Object_getBounds(clip->object, x1, y1, x2, y2));
}

IErrorClass *IClipClass_getText(IClipClass *clip, char **text) {
  if (clip == nullptr || text == nullptr) return bad(clip);
  return error(clip, Clipboard_Object_getText(clip->object, text));
}

IErrorClass *IClipClass_dumpClipboard(IClipClass *clip) {
  if (clip == nullptr) return bad(clip);
  (void)Clipboard_Object_dumpClipboard(clip->object);
  return nullptr;
}
