// The bitmap element: an interface object over a UIControl_Bitmap it owns.
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"

namespace {

IErrorClass *error(IPBitmapClass *element, int code) {
  return code == 0 ? nullptr : IError_createError(element != nullptr ? element->base.context : nullptr, code);
}

bool usable(IPBitmapClass *element) { return element != nullptr && element->bitmap != nullptr; }

IUnknownBaseClass *queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  if (object == nullptr || (id != InterfaceID_Any && id != IPBitmapClass_ID)) return nullptr;
  object->methodTable->addRef(object);
  return object;
}

const IPBitmap_Methods Template = {
    {queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IPBitmapClass_getPath,
    IPBitmapClass_setPath,
    IPBitmapClass_setPixels,
    IPBitmapClass_setScaleDimensions,
    IPBitmapClass_setPadding,
    IPBitmapClass_getPadding,
    IPBitmapClass_getShareSource,
    IPBitmapClass_setShareSource,
    IPBitmapClass_getDimensions,
    IPBitmapClass_getOrientation,
    IPBitmapClass_setOrientation,
    IPBitmapClass_getStatus,
};

void fill(void *table) { *(IPBitmap_Methods *)table = Template; }

int handleBitmapProperty(UiModel *, int32_t, const UiModel_Value *, void *) { return 0; }

} // namespace

IPBitmapClass *IPBitmapClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IPBitmapClass *element = (IPBitmapClass *)IUnknownBaseClass_new(
      ctx, sizeof(IPBitmapClass), IPBitmapClass_ID, IPBitmap_SlotCount, fill, IPBitmapClass_destructor);
  if (element == nullptr) return nullptr;
  if (UIControl_Bitmap_create(UIControlContext_getContext(ctx), &element->bitmap) != 0 ||
      element->bitmap == nullptr) {
    IUnknownBaseClass_release(&element->base);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  UIControl_Bitmap_init(element->bitmap, ctx);
  return element;
}

void IPBitmapClass_destructor(IUnknownBaseClass *object) {
  IPBitmapClass *element = (IPBitmapClass *)object;
  if (element == nullptr || element->bitmap == nullptr) return;
  UIControl_Object_destroy(&element->bitmap->object);
  element->bitmap = nullptr;
}

IPBitmapClass *IPBitmapClass_create(Kelda_Context *ctx, CtrlRunTimeContext *runTimeContext, UiModel *model,
                                    const char *styleName) {
  IPBitmapClass *element = IPBitmapClass_new(ctx);
  if (element == nullptr) return nullptr;
  element->runTimeContext = runTimeContext;
  if (model != nullptr &&
      UiModel_enumerateProperties(model, 3, styleName, 0, handleBitmapProperty, element, nullptr) == 1)
    Error_setIgnoreErrOom();
  return element;
}

IPBitmapClass *IPBitmapClass_createFromBitmap(Kelda_Context *ctx, CtrlRunTimeContext *runTimeContext,
                                              UIControl_Bitmap *bitmap) {
  if (ctx == nullptr || bitmap == nullptr) return nullptr;
  IPBitmapClass *element = IPBitmapClass_create(ctx, runTimeContext, nullptr, nullptr);
  if (element == nullptr) return nullptr;
  UIControl_Object_destroy(&element->bitmap->object);
  element->bitmap = bitmap;
  return element;
}

IPBitmapClass *IPBitmapClass_clone(Kelda_Context *ctx, IPBitmapClass *element) {
  if (!usable(element)) return nullptr;
  IPBitmapClass *copy = IPBitmapClass_create(ctx, element->runTimeContext, nullptr, nullptr);
  if (copy == nullptr) return nullptr;
  UIControl_Object_destroy(&copy->bitmap->object);
  copy->bitmap = nullptr;
  if (UIControl_Bitmap_copy(element->bitmap, &copy->bitmap) != 0 || copy->bitmap == nullptr) {
    Error_setIgnoreErrOom();
    copy->base.methodTable->release(&copy->base);
    return nullptr;
  }
  return copy;
}

UIControl_Bitmap *IPBitmapClass_getBitmap(IPBitmapClass *element) {
  return element != nullptr ? element->bitmap : nullptr;
}

char *IPBitmapClass_getPath(IPBitmapClass *element) {
  if (!usable(element)) return nullptr;
  Comp_mutexHeldAssert(element->base.context, 1);
  Url *url = UIControl_Bitmap_getUrl(element->bitmap);
  return url != nullptr ? Url_toUtf8String(url, Url_All) : nullptr;
}

IErrorClass *IPBitmapClass_setPath(IPBitmapClass *element, const char *path) {
  if (!usable(element) || element->base.context == nullptr) return error(element, Error_BadArgument);
  Kelda_Context *ctx = element->base.context;
  Comp_mutexHeldAssert(ctx, 1);
  if (path == nullptr) return error(element, UIControl_Bitmap_setUrl(element->bitmap, nullptr));
  char *base = nullptr;
  if (UiModel_slot(ctx)->uiModelMan != nullptr) {
    const Url *root = UiModel_getModelRoot(UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan));
    if (root != nullptr && (base = Url_toUtf8String(root, Url_All)) == nullptr)
      return error(element, Error_OutOfMemory);
  }
  const char *resourcePath = element->runTimeContext != nullptr ? element->runTimeContext->path : nullptr;
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResource(base, resourcePath, path, 1, &url);
  Pal_Mem_free(base);
  if (err == 0) {
    Url_setPrivacyRule(url, 0x10);
    err = UIControl_Bitmap_setUrl(element->bitmap, url);
    if (err != 0) Url_destroy(url);
  }
  return error(element, err);
}

IErrorClass *IPBitmapClass_setPixels(IPBitmapClass *element, int32_t width, int32_t height,
                                     const uint8_t *pixels) {
  if (!usable(element) || element->base.context == nullptr) return error(element, Error_BadArgument);
  Comp_mutexHeldAssert(element->base.context, 1);
  // Sizes are checked here in 64 bits before the bitmap sees them.
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      (int64_t)width * height > (int64_t)UIControl_Bitmap_MaxPixelBytes / 4)
    return error(element, Error_BadArgument);
  return error(element, UIControl_Bitmap_setPixels(element->bitmap, width, height, pixels));
}

IErrorClass *IPBitmapClass_setScaleDimensions(IPBitmapClass *element, int32_t width, int32_t height) {
  if (!usable(element)) return error(element, Error_BadArgument);
  UIControl_Bitmap_setScaleDimensions(element->bitmap, width, height);
  return nullptr;
}

IErrorClass *IPBitmapClass_setPadding(IPBitmapClass *element, int32_t padding) {
  if (!usable(element)) return error(element, Error_BadArgument);
  UIControl_Bitmap_setPadding(element->bitmap, padding);
  return nullptr;
}

IErrorClass *IPBitmapClass_getPadding(IPBitmapClass *element, int32_t *padding) {
  if (!usable(element) || padding == nullptr) return error(element, Error_BadArgument);
  *padding = UIControl_Bitmap_getPadding(element->bitmap);
  return nullptr;
}

int IPBitmapClass_getShareSource(IPBitmapClass *element) {
  if (!usable(element)) return 1;
  Comp_mutexHeldAssert(element->base.context, 1);
  int share = 1;
  UIControl_Bitmap_getShareSource(element->bitmap, &share);
  return share & 1;
}

IErrorClass *IPBitmapClass_setShareSource(IPBitmapClass *element, int share) {
  if (!usable(element) || element->base.context == nullptr) return error(element, Error_BadArgument);
  Comp_mutexHeldAssert(element->base.context, 1);
  UIControl_Bitmap_setShareSource(element->bitmap, share != 0);
  return nullptr;
}

IErrorClass *IPBitmapClass_getDimensions(IPBitmapClass *element, int32_t *width, int32_t *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (!usable(element)) return error(element, Error_BadArgument);
  UIControl_Bitmap_getDimensions(element->bitmap, width, height, nullptr, nullptr);
  return nullptr;
}

IErrorClass *IPBitmapClass_getOrientation(IPBitmapClass *element, int32_t *orientation, int32_t *picture) {
  if (picture != nullptr) *picture = 0;
  if (!usable(element)) return error(element, Error_BadArgument);
  UIControl_Bitmap_getOrientation(element->bitmap, orientation, picture);
  return nullptr;
}

IErrorClass *IPBitmapClass_setOrientation(IPBitmapClass *element, int32_t orientation) {
  if (!usable(element)) return error(element, Error_BadArgument);
  UIControl_Bitmap_setOrientation(element->bitmap, orientation);
  return nullptr;
}

void IPBitmapClass_getStatus(IPBitmapClass *element, uint32_t *status, IErrorClass **errorOut) {
  if (errorOut != nullptr) *errorOut = nullptr;
  if (!usable(element)) return;
  uint32_t word = 0;
  int32_t failure = 0;
  UIControl_Bitmap_getStatus(element->bitmap, &word, &failure);
  if (status != nullptr) *status = word;
  if (errorOut != nullptr && failure != 0) *errorOut = error(element, failure);
}
