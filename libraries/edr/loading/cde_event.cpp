/*
 * Takes a document's events from their queue to their effect. Queued events reach
 * CDE_handleDocumentEvent, which walks the groups from the root to the target and back, turns a
 * press and release on one group into click events, and carries out the default action, such as
 * following a link. A link goes through CDE_transition, which resolves its address, checks
 * insecure content inside secure pages and dispatches the load. The queue and the click state are
 * made by CDE_event_initialise and must be drained by CDE_event_shutdown before they are freed.
 * The handler works under the document's read lock and gives it up around calls that send events,
 * queue updates or start loads.
 */
#include "libraries/edr/loading/cde_event.h"

#include "libraries/core/version.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

struct EventType {
  const char *name;
  int bubbles;
  int cancelable;
};

// The position in the table is the event's type number, as carried in word 1 of an event, so
// entries must keep the order of the type constants. The first number says whether the type
// bubbles, the second whether its default action can be prevented.
const EventType eventTypes[Cde_EventType_Count] = {
    {"onload", 1, 0},        {"onunload", 0, 0},       {"onabort", 1, 0},
    {"onerror", 1, 0},       {"onselect", 1, 0},       {"onchange", 1, 0},
    {"onsubmit", 1, 1},      {"onreset", 1, 0},        {"onfocus", 0, 0},
    {"onblur", 0, 0},        {"onresize", 1, 0},       {"onscroll", 1, 0},
    {"onkeydown", 1, 0},     {"onkeypress", 1, 0},     {"onkeyup", 1, 0},
    {"onmousedown", 1, 1},   {"onmouseover", 1, 1},    {"onmousemove", 1, 0},
    {"onmouseup", 1, 1},     {"onmouseout", 1, 1},     {"onclick", 1, 1},
    {"ondblclick", 1, 1},    {"onfocusIn", 1, 0},      {"onfocusOut", 1, 0},
    {"onactivate", 1, 1},    {"onaddition", 1, 0},     {"onmodification", 1, 0},
    {"onremoval", 1, 0},     {"onhardfocusgn", 1, 0},  {"onhardfocusls", 1, 0},
};

// Folds just A to Z; other characters must match exactly.
uint16_t lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? (uint16_t)(c + 32) : c; }

} // namespace

namespace {

void documentEventHandler(Kelda_Context *ctx, Event *e, void *data, int *release) {
  (void)release;
  // The data pointer is the document given at registration, so the handler must be deregistered
  // before the document goes.
  CDE_handleDocumentEvent(ctx, (Edr_DomEvent *)e->payload, (Edr *)data);
}

} // namespace

void CDE_handleScriptRunEvent(Kelda_Context *ctx, Event *e, void *data, int *release) {
  (void)ctx;
  (void)e;
  (void)data;
  (void)release;
}

int CDE_event_initialise(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  doc->clickState = (CdeClickState *)Pal_Mem_calloc(1, sizeof(CdeClickState));
  if (doc->clickState == nullptr) return Error_OutOfMemory;
  Kelda_Context *ctx = doc->context;
  // The click state stays, but there is no queue; the functions below therefore test domEvents
  // before using it.
  if (ctx == nullptr || ctx->events == nullptr) return 0; // DOM events then go nowhere
  // Bit 0 of the engine's flags gives each document its own thread; else a
  // pool job drains the list whenever events arrive, or, in an engine
  // without a worker pool, its owner does (CDE_processDocumentEvents).
  int flags = Edr_slot(ctx)->cde != nullptr && (Edr_slot(ctx)->cde->flags & 1) != 0 ? Event_Flag_OwnThread
              : ctx->workerPool != nullptr                     ? 0
                                                               : Event_Flag_Polled;
  int err = Event_initialiseWithOptions(ctx, &doc->domEvents, flags);
  if (err == 0) err = Event_registerHandler(ctx, doc->domEvents, Event_Type_Document, documentEventHandler, doc);
  if (err == 0)
    err = Event_registerHandler(ctx, doc->domEvents, Event_Type_ScriptRun, CDE_handleScriptRunEvent, doc);
  // The script-run handler needs no removal here: its registration is the last step, so a failure
  // means it was not registered.
  if (err != 0) {
    Event_deregisterHandler(doc->domEvents, Event_Type_Document, documentEventHandler, doc);
    Event_finalise(&doc->domEvents);
    Pal_Mem_free(doc->clickState);
    doc->clickState = nullptr;
  }
  return err;
}

void CDE_event_shutdown(Edr *doc) {
  if (doc == nullptr || doc->domEvents == nullptr) return;
  // The order matters: freezing lets the queue run dry, and the handlers stay registered until it
  // has, because an event that still holds a claim on its target gives it back in its handler.
  Event_freeze(doc->domEvents);
  Event_waitQueueEmpty(doc->domEvents);
  Error_signalOomIfOom(Event_deregisterHandler(doc->domEvents, Event_Type_Document, documentEventHandler, doc));
  Error_signalOomIfOom(Event_deregisterHandler(doc->domEvents, Event_Type_ScriptRun, CDE_handleScriptRunEvent, doc));
}

void CDE_event_finalise(Edr *doc) {
  if (doc == nullptr) return;
  if (doc->domEvents != nullptr) {
    CDE_event_shutdown(doc);
    Event_finalise(&doc->domEvents);
  }
  // Freed after the queue, since a mouse event still waiting there would use the click state.
  Pal_Mem_free(doc->clickState);
  doc->clickState = nullptr;
}

Event_Context *CDE_getDocumentEvents(Edr *doc) { return doc == nullptr ? nullptr : doc->domEvents; }

// Call it without holding the document's lock: the handler takes the read lock, and the write lock
// when there are handler chains to free.
void CDE_processDocumentEvents(Edr *doc) {
  if (doc != nullptr && doc->domEvents != nullptr) Event_waitQueueEmpty(doc->domEvents);
}

// The name need not end in zero; length decides, and both names must end together. "ONLOAD" with
// length 6 gives 0, while "onfocus" with length 7 does not match "onfocusIn". An unknown name
// gives Cde_EventType_Count, which the two lookups below treat as out of range.
int CDE_getEventType(const uint16_t *name, int length) {
  if (name == nullptr || length < 0) return Cde_EventType_Count;
  for (int i = 0; i < Cde_EventType_Count; i++) {
    const char *n = eventTypes[i].name;
    int k = 0;
    while (k < length && n[k] != '\0' && lower(name[k]) == lower((uint16_t)(unsigned char)n[k])) k++;
    if (k == length && n[k] == '\0') return i;
  }
  return Cde_EventType_Count;
}

const char *CDE_getEventName(int index) {
  return index >= 0 && index < Cde_EventType_Count ? eventTypes[index].name : nullptr;
}

void CDE_getEventTypeProperties(int index, int out[2]) {
  // An unknown type thus neither bubbles nor can be cancelled.
  out[0] = out[1] = 0;
  if (index < 0 || index >= Cde_EventType_Count) return;
  out[0] = eventTypes[index].bubbles;
  out[1] = eventTypes[index].cancelable;
}

void CDE_stopPropagation(Edr_DomEvent *event) {
  // The walk in CDE_handleDocumentEvent tests this word before moving to each further group.
  if (event != nullptr) event->word[14] = 1;
}

void CDE_preventDefault(Edr_DomEvent *event) {
  if (event == nullptr) return;
  int props[2];
  CDE_getEventTypeProperties((int)event->word[1], props);
  // Stores the type's cancelable flag rather than a plain 1: for "onclick" word 15 becomes 1 and
  // the link is not followed, for "onkeydown" it stays 0 and the request has no effect.
  event->word[15] = props[1];
}

void Edr_EventHandler_freeChain(Edr_EventHandler *entry) {
  while (entry != nullptr) {
    Edr_EventHandler *next = entry->next;
    Pal_Mem_free(entry->text);
    Pal_Mem_free(entry);
    entry = next;
  }
}

// Takes no lock itself, and CDE_runHandlers walks the same chain under the read lock, so the
// caller must keep readers out.
void CDE_removeAllEventHandlers(Edr *doc, Edr_Obj group) {
  (void)doc;
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return;
  Edr_GroupOptional *optional = Edr_getGroupData(group)->optional;
  if (optional == nullptr) return;
  Edr_EventHandler_freeChain((Edr_EventHandler *)optional->eventHandlers);
  optional->eventHandlers = nullptr;
}

int CDE_Event_sendMouseEvent(Edr *doc, Edr_Obj obj, int type, const Point *first,
                             const Point *second) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr *target = doc;
  Edr_Obj held = nullptr;
  BoundingBox box = {0, 0, 0, 0};
  int err = 0;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks == nullptr) return Edr_Hooks_Error_NoSuchPage;
  // With no object given, the event goes to the focused one. The hook names it together with its
  // document, which may differ from doc, and both are references to be given up here.
  if (obj == nullptr) {
    hooks->visualFocusBox(doc, nullptr, &box, &target, &held, nullptr, nullptr);
    if (held == nullptr) {
      if (target != nullptr) Edr_destroy(target);
      return 0;
    }
  } else {
    err = hooks->visualObjectBox(doc, obj, &box, nullptr);
    if (err != 0) return err;
  }
  // Words 0 and 1 hold category and type, 3 and 4 the first point, 5 and 6 the second, which
  // CDE_handleServerImageMap later reads as the click position.
  intptr_t ev[Edr_ObjEvent_Words] = {};
  ev[0] = Cde_Event_UserInput;
  ev[1] = type;
  if (first != nullptr) {
    ev[3] = first->x;
    ev[4] = first->y;
  }
  if (second != nullptr) {
    ev[5] = second->x;
    ev[6] = second->y;
  } else if (box.x1 > box.x0 && box.y1 > box.y0) {
    // Without a second point the middle of the object's box is used: edges 100 and 201 give 150.
    // The sum is made in 64 bits so that large coordinates cannot overflow.
    ev[5] = ((int64_t)box.x0 + box.x1) / 2;
    ev[6] = ((int64_t)box.y0 + box.y1) / 2;
  } else {
    // An empty box has no middle, so both words get the largest 32-bit value in place of a point.
    ev[5] = ev[6] = 0x7FFFFFFF;
  }
  ev[13] = 1;
  err = Edr_Obj_activate(target, obj != nullptr ? obj : held, ev);
  // The handle goes before the document it belongs to. Both are held just when the focused object
  // was used; a caller's own object is left alone.
  if (held != nullptr) {
    Edr_Obj_releaseHandle(target, held);
    Edr_destroy(target);
  }
  return err;
}

namespace {

// Writes v in decimal at text[n] (at most 20 units); the new length.
int putDecimal(uint16_t *text, int n, int64_t v) {
  // Negated as an unsigned number, because the lowest 64-bit value has no positive counterpart.
  uint64_t u = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
  if (v < 0) text[n++] = '-';
  uint16_t digits[20];
  int k = 0;
  // The digits come out last first: -205 writes '-', collects 5, 0, 2 and copies them backwards.
  // The loop runs at least once, so 0 gives "0".
  do {
    digits[k++] = (uint16_t)('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (k > 0) text[n++] = digits[--k];
  return n;
}

} // namespace

int CDE_isServerImageMap(Edr *doc, Edr_Obj group) {
  if (doc == nullptr || group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group)
    return 0;
  Edr_Obj image = Edr_getImageFromGroup(doc, group);
  if (image == nullptr) return 0;
  int isImage = Edr_getObjectType(image) == Edr_ObjectType_Image;
  // The image was needed just for its type, so its handle is given back before any later return.
  Edr_Obj_releaseHandle(doc, image);
  if (!isImage) return 0;
  Edr_StyleRule *rule = nullptr;
  if (Edr_Obj_getGroupAttrStyleRule(doc, group, &rule) != 0 || rule == nullptr) return 0;
  // The mere presence of the property makes the group a map; its value is not looked at.
  int map = Edr_StyleRule_getProperty(rule, Cde_Style_ServerImageMap) != nullptr;
  Edr_StyleRule_destroy(rule);
  return map;
}

int CDE_handleServerImageMap(Edr *doc, const Edr_DomEvent *event, Url *link) {
  if (doc == nullptr || event == nullptr || link == nullptr) return 0;
  int scheme = Url_getScheme(link);
  // A link without a scheme is relative and still unresolved at this point, so it is let through
  // with http and https. Other schemes are left unchanged, and that is not an error.
  if (scheme != Url_SchemeNone && scheme != Url_SchemeHttp && scheme != Url_SchemeHttps) return 0;
  Edr_Obj target = (Edr_Obj)event->word[16];
  if (target == nullptr) return 0;
  Edr_Obj group = Edr_getObjectType(target) == Edr_ObjectType_Group ? target : Edr_getParentObject(target);
  Edr_Obj image = Edr_getImageFromGroup(doc, group);
  if (image == nullptr) return 0;
  int err = 0;
  if (Edr_getObjectType(image) == Edr_ObjectType_Image) {
    const Edr_ImageData *d = Edr_getImageUrlData(image);
    int64_t W = d->requestedWidth, H = d->requestedHeight;
    // Each missing dimension is filled in separately from the image's natural size; one that was
    // requested is kept.
    if (W == 0 || H == 0) {
      int32_t nw = 0, nh = 0;
      Edr_Obj_getImageUrlNaturalSize(doc, image, &nw, &nh);
      if (W == 0) W = nw;
      if (H == 0) H = nh;
    }
    BoundingBox box = {0, 0, 0, 0};
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    // The hook's result is not checked: if it fails, the box stays empty and the size test below
    // leaves the link as it is.
    if (hooks != nullptr) hooks->visualObjectBox(doc, image, &box, nullptr);
    int64_t w = (int64_t)box.x1 - box.x0, h = (int64_t)box.y1 - box.y0;
    if (w > 0 && h > 0) {
      // The click is taken inside the image's box, so that the products
      // stay within 64 bits whatever the event says.
      int64_t x = (int32_t)event->word[5], y = (int32_t)event->word[6];
      x = x < 0 ? 0 : x > w ? w : x;
      y = y < 0 ? 0 : y > h ? h : y;
      // Scales from the box to the image's size and counts Y from the opposite edge. A 200 by 100
      // image in a 4000 by 2000 box, clicked at 1000, 500, gives X = 1000 * 200 / 4000 = 50 and Y
      // = 1500 * 100 / 2000 = 75, so the query is "50,75".
      int64_t X = x * W / w, Y = (h - y) * H / h;
      // Two 64-bit numbers with their signs, the comma and the end.
      uint16_t text[2 * 20 + 2];
      int n = putDecimal(text, 0, X);
      text[n++] = ',';
      n = putDecimal(text, n, Y);
      text[n] = 0;
      err = Url_alterSegment(link, Url_Query, text) ? 0 : Error_OutOfMemory;
    }
  }
  Edr_Obj_releaseHandle(doc, image);
  return err == Error_OutOfMemory ? Error_OutOfMemory : 0;
}

// Phase 1 stands for the way down to the target, 0 for the target itself and the way back up. The
// result is the number of the group's handlers that match both phase and type. The caller must
// hold the read lock and holds it again on return.
int CDE_runHandlers(Edr_Obj group, Edr *doc, int phase, int type) {
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return 0;
  const Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  int count = 0;
  for (const Edr_EventHandler *h = o == nullptr ? nullptr : (const Edr_EventHandler *)o->eventHandlers;
       h != nullptr; h = h->next)
    if (h->phase == phase && h->type == type) count++;
  if (count > 0) {
    // Where handler code would run, the document is not held.
    Edr_readUnlockDocument(doc);
    Edr_readLockDocument(doc);
  }
  return count;
}

namespace {

// A copy of event of another type aimed at the same target, sent through
// the object's activation.
void sendDerived(Edr *doc, const Edr_DomEvent *event, Edr_Obj target, int type) {
  intptr_t ev[Edr_ObjEvent_Words];
  for (int i = 0; i < Edr_ObjEvent_Words; i++) ev[i] = event->word[i];
  ev[1] = type;
  // The claim on the target belongs to the original event. Copied along, it would be given back
  // twice.
  ev[2] = 0;
  int err = Edr_Obj_activate(doc, target, ev);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// In the units of Kelda_Timer_getUpTime: the longest gap between two clicks that still count as a
// series.
enum { ClickWindow = 500 };

// Opens the link of linkGroup, clicked with event, where its target says.
void followLink(Kelda_Context *ctx, Edr *doc, const Edr_DomEvent *event, Edr_Obj linkGroup) {
  Url *url = nullptr;
  uint32_t linkFlags = 0;
  int err = Edr_Obj_getHyperlink(doc, linkGroup, &url, &linkFlags);
  if (err != 0 || url == nullptr) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  Edr_DomRef ref;
  // If the link's own place in the document cannot be named, the transition starts from the root
  // instead.
  if (Edr_Dom_getTransitionDomRef(ctx, doc, linkGroup, &ref) != 0) Edr_setNewRootDomRef(&ref);
  Edr_Obj target = (Edr_Obj)event->word[16];
  if (target != nullptr) {
    Edr_Obj group = Edr_getObjectType(target) == Edr_ObjectType_Group ? target : Edr_getParentObject(target);
    // The click position is put into the address before the transition takes it over. Running out
    // of memory here is recorded, but the link is still followed.
    if (CDE_isServerImageMap(doc, group) && CDE_handleServerImageMap(doc, event, url) != 0)
      Error_setIgnoreErrOom();
  }
  // The transition takes over url whatever the result, so it is not freed here; ref is just copied
  // and remains ours to destroy.
  err = CDE_transition(ctx, doc, url, &ref, (linkFlags & 2) != 0 ? 0x81 : 1, nullptr);
  Edr_destroyDomRef(&ref);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

void CDE_handleDocumentEvent(Kelda_Context *ctx, Edr_DomEvent *event, Edr *doc) {
  if (event == nullptr || doc == nullptr) return;
  // Word 16 is the target, and word 2 is nonzero while the event holds a claim on it. Words 14 and
  // 15 are set when propagation is stopped and when the default action is prevented.
  Edr_Obj target = (Edr_Obj)event->word[16];
  int category = (int)event->word[0], type = (int)event->word[1];
  Edr_readLockDocument(doc);
  if (doc->closing) {
    // Left over from a document being destroyed: only what it holds goes.
    Edr_readUnlockDocument(doc);
    if (event->word[2] && target != nullptr) {
      // Cleared before the release, so that the claim cannot be given back a second time.
      event->word[2] = 0;
      Edr_Obj_releaseHandle(doc, target);
    }
    return;
  }
  Edr_Obj linkGroup = nullptr;
  // The path from the root to the innermost group.
  Edr_Obj *path = nullptr;
  int32_t depth = 0;
  Edr_Obj start = target == nullptr ? nullptr
                  : Edr_getObjectType(target) == Edr_ObjectType_Group ? target
                                                                     : Edr_getParentObject(target);
  // Counted first, so that one allocation holds the whole path; the second walk fills it from the
  // end, leaving the root at 0 and the innermost group at depth - 1.
  for (Edr_Obj g = start; g != nullptr; g = Edr_getParentObject(g)) depth++;
  if (depth > 0) path = (Edr_Obj *)Pal_Mem_malloc(sizeof(Edr_Obj) * (size_t)depth);
  if (depth > 0 && path == nullptr) {
    Error_setIgnoreErrOom();
    // With depth 0 the walk is skipped, but the target's claim and the load's completion below are
    // still dealt with.
    depth = 0;
  }
  int32_t k = depth;
  for (Edr_Obj g = start; g != nullptr && k > 0; g = Edr_getParentObject(g)) path[--k] = g;
  Edr_Obj defaultGroup = nullptr;
  int defaultFlag = 0;
  int bubbles[2] = {0, 0};
  CDE_getEventTypeProperties(type, bubbles);
  if (depth > 0) {
    // Capture, root first.
    for (int32_t i = 0; i + 1 < depth && !event->word[14]; i++) {
      // Deeper groups overwrite shallower ones, so of nested links the innermost is followed; the
      // target itself is tested after the loop.
      if (Edr_Object_isHyperlink(path[i])) linkGroup = path[i];
      int manager = Edr_getManagerType(path[i]);
      if (manager != Edr_Manager_None) {
        defaultGroup = path[i];
        // Inside a movie the flag switches off the making of clicks below, and a default update
        // goes to the movie's group instead of the target.
        if (manager == Edr_Manager_Movie) defaultFlag = 1;
      }
      CDE_runHandlers(path[i], doc, 1, type);
    }
    Edr_Obj t = path[depth - 1];
    int manager = Edr_getManagerType(t);
    if (manager == Edr_Manager_Movie || manager == Edr_Manager_BrowserPlugin ||
        manager == Edr_Manager_Annotation) {
      // A target with one of these managers is treated like a movie around it: no clicks are
      // derived from its presses and releases.
      defaultGroup = t;
      defaultFlag = 1;
    } else if (!defaultFlag && category == Cde_Event_UserInput && doc->clickState != nullptr) {
      CdeClickState *c = doc->clickState;
      uint32_t now = Kelda_Timer_getUpTime(ctx == nullptr ? nullptr : ctx->core);
      if (type == Cde_Event_MouseDown) {
        c->pressed = t;
        c->pressTime = now;
      } else if (type == Cde_Event_MouseUp) {
        // Groups are compared, not positions, so a pointer that moves between press and release
        // still clicks if it stays in one group. A release elsewhere forgets the press.
        if (c->pressed == t) {
          Edr_readUnlockDocument(doc);
          sendDerived(doc, event, t, Cde_Event_Click);
          sendDerived(doc, event, t, Cde_Event_Activate);
          // Clicks at 1000, 1400 and 2000 count 1, 2 and 1: the gap of 400 continues the series,
          // the gap of 600 starts a new one. The difference is unsigned, so it stays right when
          // the clock wraps around.
          c->clickCount = c->clickCount > 0 && now - c->lastClickTime <= ClickWindow ? c->clickCount + 1 : 1;
          c->lastClickTime = now;
          if (c->clickCount > 1) sendDerived(doc, event, t, Cde_Event_DoubleClick);
          Edr_readLockDocument(doc);
        } else {
          c->pressed = nullptr;
          c->pressTime = 0;
        }
      }
    } else if (!defaultFlag && category == Cde_Event_Update) {
      defaultGroup = t;
      defaultFlag = 1;
    }
    if (Edr_Object_isHyperlink(t)) linkGroup = t;
    if (!event->word[14]) CDE_runHandlers(t, doc, 0, type);
    // Default action.
    if (defaultFlag && !event->word[15] && category == Cde_Event_Update && defaultGroup != nullptr) {
      // Cleared before the update is queued, so that a request made from then on is not wiped out.
      defaultGroup->flags &= ~(uint32_t)Edr_Flag_UpdateRequested;
      Edr_readUnlockDocument(doc);
      // For update events word 4 says whether anything is to be done, and word 3 chooses between
      // telling the manager about the whole document and queueing just this group. In mouse events
      // the same words hold a point, which is why the category is tested first.
      if (event->word[4]) {
        const Edr_Hooks *hooks = Edr_hooksOf(ctx);
        int err = event->word[3]       ? Edr_notifyDocManager(doc)
                  : hooks != nullptr ? hooks->visualQueueObjectUpdate(ctx, doc, defaultGroup, nullptr, nullptr, 0, 0)
                                     : 0;
        if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      }
      Edr_readLockDocument(doc);
    }
    // Bubble, innermost first.
    if (bubbles[0] && depth >= 2)
      for (int32_t i = depth - 2; i >= 0 && !event->word[14]; i--) CDE_runHandlers(path[i], doc, 0, type);
  }
  // Claimed while the read lock still protects the tree, because the link is followed after
  // unlocking. If the claim fails, the link is dropped.
  if (linkGroup != nullptr && Edr_Object_claimReference(doc, linkGroup) != 0) {
    Error_setIgnoreErrOom();
    linkGroup = nullptr;
  }
  Edr_readUnlockDocument(doc);
  Pal_Mem_free(path);
  if (linkGroup != nullptr) {
    // A release does not follow a link itself; the click event derived from it does, when it is
    // handled in its turn.
    if (!event->word[15] && category == Cde_Event_UserInput && type == Cde_Event_Click)
      followLink(ctx, doc, event, linkGroup);
    Edr_Obj_releaseHandle(doc, linkGroup);
  }
  if (doc->freeHandlers != nullptr) {
    // The write lock keeps out readers that could still be walking one of these chains. It must
    // come after the read lock is given up, or this thread would wait for itself.
    Edr_writeLockDocumentNonInterruptible(doc);
    Edr_EventHandler_freeChain(doc->freeHandlers);
    doc->freeHandlers = nullptr;
    Edr_writeUnlockDocument(doc);
  }
  // Left until here because followLink still reads the target from the event.
  if (event->word[2] && target != nullptr) {
    event->word[2] = 0;
    Edr_Obj_releaseHandle(doc, target);
  }
  if (category == Cde_Event_Load && type == 0) Edr_DocManager_activityCompleted(doc);
}

// Takes over target and loadData on every path, so a caller must not touch them afterwards; ref is
// just read. Script addresses are consumed without loading anything and reported by their own
// result.
int CDE_transition(Kelda_Context *ctx, Edr *doc, Url *target, const Edr_DomRef *ref, int flags,
                   Kelda_AgentLoadData *loadData) {
  if (target == nullptr) {
    Kelda_AgentLoadData_destroy(&loadData);
    return Cde_Transition_Failed;
  }
  if (Url_getScheme(target) == Url_SchemeJavascript) {
    Url_destroy(target);
    Kelda_AgentLoadData_destroy(&loadData);
    return Cde_Transition_Script;
  }
  Url *source = nullptr;
  if (doc != nullptr) {
    if (Edr_getSourceUrl(doc, &source) == Error_OutOfMemory) Error_setIgnoreErrOom();
    if (source != nullptr) {
      if ((flags & 0x10) == 0) {
        Url_setCacheRule(source, 1);
        Error_signalOomIfOom(Edr_setSourceUrl(doc, source));
      }
      Url *resolved = nullptr;
      if (Edr_resolveUrl(doc, target, &resolved) == 0 && resolved != nullptr) {
        // Resolving makes a new address, so file data attached to the old one must be copied
        // before that is destroyed. If resolving fails, the original address is used as it stands.
        if (Url_getFileData(target) != nullptr) Url_setFileData(resolved, Url_copyFileData(Url_getFileData(target)));
        Url_destroy(target);
        target = resolved;
      }
    }
    Edr *top = nullptr;
    // The check concerns documents inside another one, where the content would appear within a
    // secure page. A top document is replaced as a whole and is not checked.
    if (!Edr_isTop(doc)) Edr_getTop(doc, &top);
    if (top != nullptr) {
      int allowed = CDE_checkAllowUnsecuredObj(ctx, top, target, (flags & 0x10) == 0);
      Edr_destroy(top);
      if (!allowed) {
        Url_destroy(source);
        Url_destroy(target);
        Kelda_AgentLoadData_destroy(&loadData);
        return Cde_Transition_Failed;
      }
    }
  }
  Edr_DomRef copy;
  if (ref == nullptr || Edr_copyDomRef(ref, &copy) != 0) Edr_setNewRootDomRef(&copy);
  // The page names itself to the target only as its referrer rules allow:
  // never from a secure page to an insecure one, and as the document's
  // policy (or the user) says.
  if (source != nullptr) {
    if (Edr_checkSendHttpReferrer(doc, target, source)) Url_setRefererFromUrl(target, source, 0);
    Url_destroy(source);
  }
  // The address, the place and the load data are left to the dispatch, and nothing here uses them
  // afterwards, even when it fails.
  int err = Edr_Event_dispatchTransition(ctx, doc, target, &copy, flags, loadData);
  return err == 0 ? Cde_Transition_Dispatched : Cde_Transition_Failed;
}

int CDE_checkAllowUnsecuredObj(Kelda_Context *ctx, Edr *top, const Url *target, int askAgain) {
  if (top == nullptr || target == nullptr) return 1;
  Url *page = nullptr;
  int err = Edr_getSourceUrl(top, &page);
  if (err != 0 || page == nullptr) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // When the page's own address is unknown, the content is refused rather than assumed harmless.
    return 0;
  }
  // An https page loading an http address goes on to the question; an http page, or an https
  // target, is allowed at once.
  bool tested = Url_getScheme(page) == Url_SchemeHttps && Url_getScheme(target) != Url_SchemeHttps;
  Url_destroy(page);
  if (!tested) return 1;
  // Lets one question at a time be open per top document: a second frame waits here and then reads
  // the state the first one left. An interrupted wait refuses and has nothing to signal.
  if (Pal_Thread_semaphoreWaitInterruptible(&top->insecureContent) != 0) return 0;
  int state = Edr_getAllowInsecure(top);
  int allowed = state == Cde_Insecure_Allowed;
  // A permission is remembered and not asked for again. An earlier refusal is asked again just
  // when the caller wants it; otherwise it stands.
  if (state == Cde_Insecure_NotAsked || (state == Cde_Insecure_Refused && askAgain)) {
    Edr_ConfirmRecord q = {};
    q.kind = 2;
    q.text1 = Url_toUtf8String(target, Url_All);
    q.answer = 0; // unanswered (no one asked the user) refuses
    allowed = q.text1 != nullptr && Edr_Event_dispatchEdrConfirm(top, ctx, &q) == 0 && q.answer == 1;
    Pal_Mem_free(q.text1);
    // A permission that cannot be stored is treated as refused, so the result never allows more
    // than the document remembers.
    if (Edr_setAllowInsecure(top, allowed ? Cde_Insecure_Allowed : Cde_Insecure_Refused) != 0) allowed = 0;
  }
  Pal_Thread_semaphoreSignal(&top->insecureContent);
  return allowed ? 1 : 0;
}
