#include "ui/ue2/document/ue2_page.h"

#include <initializer_list>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

namespace {

const IControlPage_Methods *pageSlots(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlPage_SlotCount
             ? (const IControlPage_Methods *)h->controlInterface->methodTable
             : nullptr;
}
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }

// The page's members: the handle check, then one slot under the lock.
// call(slots) answers the slot's error; a control without the page's slots
// answers the interface's bad argument.
template <typename Call> UE2Error *onPage(UE2Page *page, Call call, bool converted = true) {
  UE2Control *h = UE2Control_from(page);
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  const IControlPage_Methods *m = pageSlots(h);
  IErrorClass *e = m != nullptr ? call(m, obj(h)) : noSlot(h);
  if (converted) return wrap(h, e);
  IUnknown_release(e);
  return nullptr;
}

} // namespace

UE2Error *UE2Page_beginPropertyCache(UE2Page *page) {
  return UE2Control_beginPropertyCacheSized(UE2Control_from(page), sizeof(UE2PropertyCache));
}

UE2Error *UE2Page_endPropertyCache(UE2Page *page) {
  UE2Control *h = UE2Control_from(page);
  if (!valid(h)) return invalid(h);
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  if (UE2Error *e = UE2Control_endPropertyCacheInternal(h)) return e; // the cache stays open
  // The page's interface has no batch slot of its own: the recorded values
  // go through its slots in the batch's order, the numbered properties
  // ascending (each but the last with the more-follows flag), then origin,
  // visibility, enabled state and data.
  UE2PropertyCache *c = h->propertyCache;
  IErrorClass *e = nullptr;
  int last = -1;
  for (int n = 0; n < UE2Control_PropertyCount; n++)
    if (c->dirtyProperties[n / 32] & (1u << (n % 32))) last = n;
  for (int n = 0; n <= last && e == nullptr; n++)
    if (c->dirtyProperties[n / 32] & (1u << (n % 32)))
      e = slots(h)->setProperty(object(h), (uint32_t)n | (n != last ? UE2Control_MoreFollows : 0),
                                c->propertyValues[n]);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_Origin))
    e = slots(h)->setOrigin(object(h), c->originX, c->originY);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_Visible)) e = slots(h)->setVisible(object(h), c->visible);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_Enabled)) e = slots(h)->setEnabled(object(h), c->enabled);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_Data)) e = slots(h)->setData(object(h), c->data);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = slots(h)->setAcceleratorKey(object(h), c->acceleratorKey);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = slots(h)->setFocusIndex(object(h), c->focusIndex);
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

UE2Error *UE2Page_setDocument(UE2Page *page, UE2Control *document) {
  UE2Control *h = UE2Control_from(page);
  if (valid(h) && document == nullptr) return bad(h);
  return onPage(page, [&](const IControlPage_Methods *m, IControlObj *o) {
    return m->setDocument(o, document->controlInterface);
  });
}

UE2Error *UE2Page_setPage(UE2Page *page, int32_t number) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->setPage(o, number); });
}

UE2Error *UE2Page_getPage(UE2Page *page, int32_t *out) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->getPage(o, out); });
}

UE2Error *UE2Page_fitTo(UE2Page *page, int32_t width, int32_t height) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->fitTo(o, width, height); },
                false);
}

UE2Error *UE2Page_getTitle(UE2Page *page, int32_t maxChars, char **out) {
  UE2Control *h = UE2Control_from(page);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  *out = nullptr;
  uint16_t *title = nullptr;
  UE2Error *e = onPage(page, [&](const IControlPage_Methods *m, IControlObj *o) {
    return m->getTitle(o, maxChars, &title);
  });
  if (e != nullptr || title == nullptr) {
    Pal_Mem_free(title);
    return e;
  }
  if (maxChars <= 0) title[0] = 0;
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(title, &utf8, &utf16);
  char *text = (char *)Pal_Mem_malloc(utf8);
  if (text == nullptr) {
    Pal_Mem_free(title);
    return UE2Error_createOutOfMemory(h->clientContext);
  }
  Ustring_copyUnicodeToUtf8(text, title);
  Pal_Mem_free(title);
  for (char *p = text; *p != 0; p++)
    if (*p == '\t') *p = ' ';
  *out = text;
  return nullptr;
}

UE2Error *UE2Page_setFlowMode(UE2Page *page, int32_t mode) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->setFlowMode(o, mode); });
}

UE2Error *UE2Page_getFlowMode(UE2Page *page, int32_t *out) {
  UE2Control *h = UE2Control_from(page);
  if (valid(h) && out == nullptr) return bad(h);
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) {
    *out = m->getFlowMode(o);
    return (IErrorClass *)nullptr;
  });
}

UE2Error *UE2Page_setOnDemandConfig(UE2Page *page, int32_t on) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->setOnDemandConfig(o, on); },
                false);
}

UE2Error *UE2Page_setSynchronous(UE2Page *page, int32_t on) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->setSynchronous(o, on); },
                false);
}

UE2Error *UE2Page_getSynchronous(UE2Page *page, int32_t *out) {
  UE2Control *h = UE2Control_from(page);
  if (valid(h) && out == nullptr) return bad(h);
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->getSynchronous(o, out); },
                false);
}

UE2Error *UE2Page_setCacheZooming(UE2Page *page, int32_t on) {
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) { return m->setCacheZooming(o, on); });
}

UE2Error *UE2Page_getSelectionLimits(UE2Page *page, int32_t *capabilities, int32_t *startFlag, int32_t *endFlag,
                                     int32_t *flags, int32_t *startX, int32_t *startY, int32_t *end1X,
                                     int32_t *end1Y, int32_t *end2X, int32_t *end2Y, int32_t *boxX0,
                                     int32_t *boxY0, int32_t *boxX1, int32_t *boxY1) {
  UE2Control *h = UE2Control_from(page);
  if (!valid(h)) return invalid(h);
  for (int32_t *p : {startFlag, endFlag, flags, startX, startY, end1X, end1Y, end2X, end2Y, boxX0, boxY0, boxX1, boxY1})
    if (p == nullptr) return bad(h);
  return onPage(page, [&](const IControlPage_Methods *m, IControlObj *o) {
    return m->getSelectionLimits(o, capabilities, startFlag, endFlag, flags, startX, startY, end1X, end1Y, end2X,
                                 end2Y, boxX0, boxY0, boxX1, boxY1);
  });
}

UE2Error *UE2Page_getDocumentItemTypeAtPosition(UE2Page *page, int32_t x, int32_t y, int32_t maxDistance,
                                                uint32_t *out) {
  UE2Control *h = UE2Control_from(page);
  if (valid(h) && out == nullptr) return bad(h);
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) {
    *out = m->getDocumentItemTypeAtPosition(o, x, y, maxDistance);
    return (IErrorClass *)nullptr;
  });
}

UE2Error *UE2Page_getLinkUrlAtPosition(UE2Page *page, int32_t x, int32_t y, int32_t maxDistance, char **out) {
  UE2Control *h = UE2Control_from(page);
  if (valid(h) && out == nullptr) return bad(h);
  return onPage(page, [=](const IControlPage_Methods *m, IControlObj *o) {
    char *url = nullptr;
    IErrorClass *e = m->getLinkUrlAtPosition(o, x, y, maxDistance, &url);
    if (url != nullptr) *out = url;
    return e;
  });
}
