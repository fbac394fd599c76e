// Control handles: the property cache, numbered properties and tag lists.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/text/ue2_checkbox.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/text/ue2_textfield.h"
#include "ui/ue2/text/ue2_radiobutton.h"
#include "ui/ue2/panels/ue2_slider.h"
#include "ui/ue2/animation/ue2_transitionlist.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/document/ue2_fileviewer.h"

using namespace ue2control;

namespace {

// The number without the more-follows flag, or -1 for one above 60
// (bit 31 included).
int64_t propertyIndex(uint32_t number) {
  uint32_t n = number & ~(uint32_t)UE2Control_MoreFollows;
  return n > UE2Control_MaxProperty ? -1 : (int64_t)n;
}

bool dirty(const UE2PropertyCache *c, int64_t n) { return (c->dirtyProperties[n / 32] >> (n % 32)) & 1u; }

InterfaceID idOf(UE2Control *h) {
  Locked lock(h);
  return slots(h)->getInterfaceID(object(h));
}

// Background values as a tag list gives them, or as a cache holds them.
struct Background {
  uint32_t flags = 0;
  int32_t imageStyle = 0;
  const char *imagePath = nullptr;
  int32_t imageAlpha = 255, colour = 0, colourAlpha = 255, tileWidth = 0, tileHeight = 0;
  int32_t autoResize = 0, shareSource = 1, orientation = 0;
  int32_t margins[4] = {};
};

IErrorClass *updateBackground(UE2Control *h, const Background &b) {
  return slots(h)->updateBackground(object(h), b.imageStyle, b.imagePath, b.imageAlpha, b.colour, b.colourAlpha,
                                    b.tileWidth, b.tileHeight, b.autoResize, b.shareSource, b.orientation,
                                    b.margins[0], b.margins[1], b.margins[2], b.margins[3], (int32_t)b.flags);
}

} // namespace

/* ---- the cache record ---- */

UE2Error *UE2Control_createCache(UE2Application *application, size_t size, UE2PropertyCache **slot) {
  if (slot == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  if (*slot != nullptr) return nullptr;
  if (size < sizeof(UE2PropertyCache)) size = sizeof(UE2PropertyCache);
  UE2PropertyCache *c = (UE2PropertyCache *)Pal_Mem_calloc(1, size);
  if (c == nullptr) return UE2Error_createOutOfMemory(application != nullptr ? application->client : nullptr);
  UE2Error *e = UE2Background_createCache(application, &c->backgroundCache);
  if (e == nullptr) e = UE2Border_createCache(application, &c->borderCache);
  if (e != nullptr) {
    UE2Control_destroyCache(&c);
    return e;
  }
  *slot = c;
  return nullptr;
}

void UE2Control_destroyCache(UE2PropertyCache **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2PropertyCache *c = *slot;
  UE2Background_destroyCache(c->backgroundCache);
  UE2Border_destroyCache(c->borderCache);
  Pal_Mem_free(c);
  *slot = nullptr;
}

UE2Error *UE2Control_beginPropertyCache(UE2Control *h) {
  if (!valid(h)) return invalid(h);
  if (h->propertyCache != nullptr) return nullptr;
  UE2Client_Features *f = UE2ClientContext_getFeatureVTable(h->clientContext);
  if (f == nullptr || f->beginPropertyCache == nullptr) return nullptr;
  return f->beginPropertyCache(h, idOf(h));
}

UE2Error *UE2Control_endPropertyCache(UE2Control *h) {
  if (!valid(h)) return invalid(h);
  if (h->propertyCache == nullptr) return nullptr;
  UE2Client_Features *f = UE2ClientContext_getFeatureVTable(h->clientContext);
  if (f == nullptr || f->endPropertyCache == nullptr) return nullptr;
  return f->endPropertyCache(h, idOf(h));
}

UE2Error *UE2Control_beginPropertyCacheCore(void *handle, InterfaceID id) {
  switch (id) {
  case UE2Control_PanelID: return UE2Panel_beginPropertyCache((UE2Panel *)handle);
  case UE2Control_WindowID: return UE2Window_beginPropertyCache((UE2Window *)handle);
  case UE2Control_GridID: return UE2Grid_beginPropertyCache((UE2Grid *)handle);
  case UE2Control_MathPathID: return UE2MathPath_beginPropertyCache((UE2MathPath *)handle);
  case UE2Control_TransitionListID: return UE2TransitionList_beginPropertyCache((UE2TransitionList *)handle);
  case UE2Control_SliderID: return UE2Slider_beginPropertyCache((UE2Slider *)handle);
  case UE2Control_ButtonID: return UE2Button_beginPropertyCache((UE2Button *)handle);
  case UE2Control_LabelID: return UE2Label_beginPropertyCache((UE2Label *)handle);
  case UE2Control_CheckBoxID: return UE2CheckBox_beginPropertyCache((UE2CheckBox *)handle);
  case UE2Control_RadioButtonID: return UE2RadioButton_beginPropertyCache((UE2RadioButton *)handle);
  case UE2Control_PageID: return UE2Page_beginPropertyCache((UE2Page *)handle);
  case UE2Control_TextFieldID: return UE2TextField_beginPropertyCache((UE2TextField *)handle);
  case UE2Control_FileViewerID: return UE2FileViewer_beginPropertyCache((UE2FileViewer *)handle);
  case UE2Control_ImageID: return UE2Image_beginPropertyCache((UE2Image *)handle);
  default: return nullptr;
  }
}

UE2Error *UE2Control_endPropertyCacheCore(void *handle, InterfaceID id) {
  switch (id) {
  case UE2Control_PanelID: return UE2Panel_endPropertyCache((UE2Panel *)handle);
  case UE2Control_WindowID: return UE2Window_endPropertyCache((UE2Window *)handle);
  case UE2Control_GridID: return UE2Grid_endPropertyCache((UE2Grid *)handle);
  case UE2Control_MathPathID: return UE2MathPath_endPropertyCache((UE2MathPath *)handle);
  case UE2Control_TransitionListID: return UE2TransitionList_endPropertyCache((UE2TransitionList *)handle);
  case UE2Control_SliderID: return UE2Slider_endPropertyCache((UE2Slider *)handle);
  case UE2Control_ButtonID: return UE2Button_endPropertyCache((UE2Button *)handle);
  case UE2Control_LabelID: return UE2Label_endPropertyCache((UE2Label *)handle);
  case UE2Control_CheckBoxID: return UE2CheckBox_endPropertyCache((UE2CheckBox *)handle);
  case UE2Control_RadioButtonID: return UE2RadioButton_endPropertyCache((UE2RadioButton *)handle);
  case UE2Control_PageID: return UE2Page_endPropertyCache((UE2Page *)handle);
  case UE2Control_TextFieldID: return UE2TextField_endPropertyCache((UE2TextField *)handle);
  case UE2Control_FileViewerID: return UE2FileViewer_endPropertyCache((UE2FileViewer *)handle);
  case UE2Control_ImageID: return UE2Image_endPropertyCache((UE2Image *)handle);
  default: return nullptr;
  }
}

UE2Error *UE2Control_endPropertyCacheInternal(UE2Control *h) {
  if (!valid(h)) return invalid(h);
  UE2PropertyCache *c = h->propertyCache;
  if (c == nullptr) return nullptr;
  if (UE2BackgroundCache *bg = c->backgroundCache) {
    UE2BitmapCache *image = bg->imageCache;
    uint32_t flags = bg->dirtyFlags | (image != nullptr ? image->dirtyFlags : 0);
    if (flags != 0) {
      Background b;
      b.flags = flags;
      b.imageStyle = bg->imageStyle;
      b.imagePath = image != nullptr ? image->path : nullptr;
      b.imageAlpha = bg->imageAlpha;
      b.colour = (int32_t)bg->colour;
      b.colourAlpha = bg->colourAlpha;
      b.tileWidth = bg->tileWidth;
      b.tileHeight = bg->tileHeight;
      b.autoResize = bg->autoResize;
      b.shareSource = bg->shareSource;
      b.orientation = bg->orientation;
      b.margins[0] = bg->patchLeft;
      b.margins[1] = bg->patchRight;
      b.margins[2] = bg->patchBottom;
      b.margins[3] = bg->patchTop;
      IErrorClass *e = updateBackground(h, b);
      if (e != nullptr) return wrap(h, e);
      bg->dirtyFlags = 0;
      if (image != nullptr) image->dirtyFlags = 0;
    }
  }
  if (UE2BorderCache *bc = c->borderCache) {
    if (bc->dirtyFlags != 0) {
      IErrorClass *e =
          slots(h)->updateBorder(object(h), (int32_t)bc->colour, bc->alpha, bc->thickness, (int32_t)bc->dirtyFlags);
      if (e != nullptr) return wrap(h, e);
      bc->dirtyFlags = 0;
    }
  }
  return nullptr;
}

IErrorClass *UE2Control_updateCommon(UE2Control *h, UE2PropertyCache *c) {
  return IControlBase_update(object(h), c->propertyValues, c->dirtyProperties, c->originX, c->originY, c->visible,
                             c->enabled, c->data, c->dirtyFlags & 0xF);
}

UE2Error *UE2Control_beginPropertyCacheSized(UE2Control *h, size_t size) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  return UE2Control_createCache(h->application, size, &h->propertyCache);
}

UE2Error *UE2Control_endPropertyCacheWith(UE2Control *h, UE2Control_ClassUpdateFn update,
                                          void (*destroyExtra)(UE2PropertyCache *cache)) {
  if (!valid(h)) return invalid(h);
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2PropertyCache *c = h->propertyCache;
  IErrorClass *first = update != nullptr ? update(h, c) : nullptr;
  // The rest is applied whatever the update did; the first error counts.
  auto keep = [&first](IErrorClass *e) {
    if (first == nullptr) first = e;
    else IUnknown_release(e);
  };
  if (c->dirtyFlags & UE2PropertyCache_AcceleratorKey)
    keep(slots(h)->setAcceleratorKey(object(h), c->acceleratorKey));
  if (c->dirtyFlags & UE2PropertyCache_FocusIndex) keep(slots(h)->setFocusIndex(object(h), c->focusIndex));
  if (c->dirtyFlags & UE2PropertyCache_DragSupport) {
    const IControlInteractive_Methods *i = interactive(h);
    keep(i != nullptr ? i->setDragSupport(object(h), c->dragSupport) : noSlot(h));
  }
  if (destroyExtra != nullptr) destroyExtra(c);
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, first);
}

UE2Error *UE2Control_beginPropertyCacheGeneric(UE2Control *h) {
  return UE2Control_beginPropertyCacheSized(h, sizeof(UE2PropertyCache));
}

UE2Error *UE2Control_endPropertyCacheGeneric(UE2Control *h) {
  return UE2Control_endPropertyCacheWith(h, UE2Control_updateCommon, nullptr);
}

/* ---- numbered properties ---- */

UE2Error *UE2Control_setPropertyInternal(UE2Control *h, uint32_t number, int32_t value) {
  if (!valid(h)) return invalid(h);
  int64_t n = propertyIndex(number);
  if (n < 0) return bad(h);
  Locked lock(h);
  if (UE2PropertyCache *c = h->propertyCache) {
    c->propertyValues[n] = value;
    c->dirtyProperties[n / 32] |= 1u << (n % 32);
    return nullptr;
  }
  return wrap(h, slots(h)->setProperty(object(h), number, value));
}

UE2Error *UE2Control_getPropertyInternal(UE2Control *h, uint32_t number, int32_t *out) {
  if (out != nullptr) *out = 0;
  if (!valid(h)) return invalid(h);
  int64_t n = propertyIndex(number);
  if (n < 0 || out == nullptr) return bad(h);
  Locked lock(h);
  UE2PropertyCache *c = h->propertyCache;
  if (c != nullptr && dirty(c, n)) {
    *out = c->propertyValues[n];
    return nullptr;
  }
  return wrap(h, slots(h)->getProperty(object(h), (uint32_t)n, out));
}

UE2Error *UE2Control_setProperty(UE2Control *h, uint32_t number, int32_t value) {
  return UE2Control_setPropertyInternal(h, number, value);
}

UE2Error *UE2Control_getProperty(UE2Control *h, uint32_t number, int32_t *out) {
  return UE2Control_getPropertyInternal(h, number, out);
}

UE2Error *UE2Control_setPropertyMatrix3d(UE2Control *h, uint32_t number, const int32_t *matrix) {
  if (!valid(h)) return invalid(h);
  if (propertyIndex(number) < 0 || matrix == nullptr) return bad(h);
  Locked lock(h);
  return wrap(h, slots(h)->setComplexProperty(object(h), number, 64, matrix));
}

UE2Error *UE2Control_getPropertyMatrix3d(UE2Control *h, uint32_t number, int32_t *matrix) {
  if (matrix != nullptr) memset(matrix, 0, 64);
  if (!valid(h)) return invalid(h);
  if (propertyIndex(number) < 0 || matrix == nullptr) return bad(h);
  Locked lock(h);
  return wrap(h, slots(h)->getComplexProperty(object(h), number & ~(uint32_t)UE2Control_MoreFollows, 64, matrix));
}

/* ---- tag lists ---- */

UE2Error *UE2Control_setTextPropertiesInternal(UE2TextParamsCache *v, va_list *tags) {
  for (;;) {
    int tag = va_arg(*tags, int);
    if (tag == 0) return nullptr;
    int value = va_arg(*tags, int);
    switch (tag) {
    case 1: v->colour = (uint32_t)value; v->dirtyFlags |= 0x1; break;
    case 2: v->alpha = (uint8_t)value; v->dirtyFlags |= 0x2; break;
    case 3: v->alignment = value; v->dirtyFlags |= 0x4; break;
    case 4: v->truncation = value; v->dirtyFlags |= 0x8; break;
    default: return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
    }
  }
}

// Font names are kept as the values' own copies when owned is set.
static UE2Error *readFont(UE2FontCache *v, va_list *tags, bool owned, UE2ClientContext *client) {
  for (;;) {
    int tag = va_arg(*tags, int);
    if (tag == 0) return nullptr;
    if (tag == 1) {
      const char *name = va_arg(*tags, const char *);
      if (owned) {
        int failed = 0;
        char *copy = UE2Element_copyText(name, &failed);
        if (failed) return UE2Error_createOutOfMemory(client);
        Pal_Mem_free(v->fontName);
        v->fontName = copy;
      } else {
        v->fontName = (char *)name;
      }
      v->fontDirtyFlags |= 0x2;
      continue;
    }
    int value = va_arg(*tags, int);
    switch (tag) {
    case 2: v->fontSize = (uint16_t)value; v->fontDirtyFlags |= 0x1; break;
    case 3: v->fontStyle = value; v->fontDirtyFlags |= 0x4; break;
    case 4: v->fontWeight = value; v->fontDirtyFlags |= 0x8; break;
    case 5: v->fontMode = value; v->fontDirtyFlags |= 0x10; break;
    default: return UE2Error_createErrorNum(client, UE2Error_BadArgument);
    }
  }
}

UE2Error *UE2Control_setFontPropertiesInternal(UE2FontCache *v, va_list *tags) {
  return readFont(v, tags, true, nullptr);
}

UE2Error *UE2Control_setTextProperties(UE2Control *h, UE2TextParamsCache *cache, va_list *tags,
                                       UE2Control_TextApplyFn apply) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (cache != nullptr && h->propertyCache != nullptr) {
    UE2Error *e = UE2Control_setTextPropertiesInternal(cache, tags);
    if (e != nullptr) {
      UE2Error_destroy(e);
      return bad(h);
    }
    return nullptr;
  }
  UE2TextParamsCache v = {0, 0, 255, 5, 1};
  UE2Error *e = UE2Control_setTextPropertiesInternal(&v, tags);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return bad(h);
  }
  if (apply == nullptr) return nullptr;
  return wrap(h, apply(h, v.colour, v.alpha, v.alignment, v.truncation, v.dirtyFlags));
}

UE2Error *UE2Control_setFontProperties(UE2Control *h, UE2FontCache *cache, va_list *tags,
                                       UE2Control_FontApplyFn apply) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (cache != nullptr && h->propertyCache != nullptr) {
    UE2Error *e = readFont(cache, tags, true, h->clientContext);
    if (e != nullptr && e != UE2Error_createOutOfMemory(h->clientContext)) {
      UE2Error_destroy(e);
      return bad(h);
    }
    return e;
  }
  UE2FontCache v = {0, 0, nullptr, 0, 3, 0};
  UE2Error *e = readFont(&v, tags, false, h->clientContext);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return bad(h);
  }
  if (apply == nullptr) return nullptr;
  return wrap(h, apply(h, v.fontSize, v.fontName, v.fontStyle, v.fontWeight, v.fontMode, v.fontDirtyFlags));
}

UE2Error *UE2Control_setBorderPropertiesInternal(UE2Control *h, va_list *tags) {
  UE2BorderCache v = {0, 255, 0, 0};
  for (;;) {
    int tag = va_arg(*tags, int);
    if (tag == 0) break;
    int value = va_arg(*tags, int);
    switch (tag) {
    case 1: v.colour = (uint32_t)value; v.dirtyFlags |= 0x1; break;
    case 2: v.alpha = (uint8_t)value; v.dirtyFlags |= 0x2; break;
    case 3: v.thickness = value; v.dirtyFlags |= 0x4; break;
    default: return bad(h);
    }
  }
  UE2PropertyCache *c = h->propertyCache;
  if (c != nullptr && c->borderCache != nullptr) {
    UE2BorderCache *b = c->borderCache;
    if (v.dirtyFlags & 0x1) b->colour = v.colour;
    if (v.dirtyFlags & 0x2) b->alpha = v.alpha;
    if (v.dirtyFlags & 0x4) b->thickness = v.thickness;
    b->dirtyFlags |= v.dirtyFlags;
    return nullptr;
  }
  return wrap(h, slots(h)->updateBorder(object(h), (int32_t)v.colour, v.alpha, v.thickness, (int32_t)v.dirtyFlags));
}

UE2Error *UE2Control_setBackgroundPropertiesInternal(UE2Control *h, va_list *tags) {
  Background v;
  for (;;) {
    int tag = va_arg(*tags, int);
    if (tag == 0) break;
    if (tag == 3) {
      v.imagePath = va_arg(*tags, const char *);
      v.flags |= 0x1;
      continue;
    }
    int value = va_arg(*tags, int);
    switch (tag) {
    case 1: v.colour = value; v.flags |= 0x8; break;
    case 2: v.colourAlpha = (uint8_t)value; v.flags |= 0x10; break;
    case 4: v.imageAlpha = (uint8_t)value; v.flags |= 0x4; break;
    case 5: v.imageStyle = value; v.flags |= 0x2; break;
    case 6: v.tileWidth = value; v.flags |= 0x40; break;
    case 7: v.tileHeight = value; v.flags |= 0x80; break;
    case 8: v.autoResize = value; v.flags |= 0x100; break;
    case 9: v.shareSource = value; v.flags |= 0x200; break;
    case 10: v.orientation = value; v.flags |= 0x400; break;
    case 11: case 12: case 13: case 14:
      v.margins[tag - 11] = value;
      v.flags |= 0x800u << (tag - 11);
      break;
    default: return bad(h);
    }
  }
  UE2PropertyCache *c = h->propertyCache;
  if (c != nullptr && c->backgroundCache != nullptr) {
    UE2BackgroundCache *b = c->backgroundCache;
    if (v.flags & 0x1) {
      UE2BitmapCache *image = b->imageCache;
      if (image == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
      int failed = 0;
      char *copy = UE2Element_copyText(v.imagePath, &failed);
      if (failed) return UE2Error_createOutOfMemory(h->clientContext);
      Pal_Mem_free(image->path);
      image->path = copy;
      image->dirtyFlags |= 0x1;
    }
    if (v.flags & 0x2) b->imageStyle = v.imageStyle;
    if (v.flags & 0x4) b->imageAlpha = (uint8_t)v.imageAlpha;
    if (v.flags & 0x8) b->colour = (uint32_t)v.colour;
    if (v.flags & 0x10) b->colourAlpha = (uint8_t)v.colourAlpha;
    if (v.flags & 0x40) b->tileWidth = v.tileWidth;
    if (v.flags & 0x80) b->tileHeight = v.tileHeight;
    if (v.flags & 0x100) b->autoResize = v.autoResize;
    if (v.flags & 0x200) b->shareSource = v.shareSource;
    if (v.flags & 0x400) b->orientation = v.orientation;
    int32_t *margins[4] = {&b->patchLeft, &b->patchRight, &b->patchBottom, &b->patchTop};
    for (int i = 0; i < 4; i++)
      if (v.flags & (0x800u << i)) *margins[i] = v.margins[i];
    b->dirtyFlags |= v.flags;
    return nullptr;
  }
  return wrap(h, updateBackground(h, v));
}

UE2Error *UE2Control_setBorderProperties(UE2Control *h, ...) {
  if (!valid(h)) return invalid(h);
  va_list tags;
  va_start(tags, h);
  UE2Error *e;
  {
    Locked lock(h);
    e = UE2Control_setBorderPropertiesInternal(h, &tags);
  }
  va_end(tags);
  return e;
}

UE2Error *UE2Control_setBackgroundProperties(UE2Control *h, ...) {
  if (!valid(h)) return invalid(h);
  va_list tags;
  va_start(tags, h);
  UE2Error *e;
  {
    Locked lock(h);
    e = UE2Control_setBackgroundPropertiesInternal(h, &tags);
  }
  va_end(tags);
  return e;
}
