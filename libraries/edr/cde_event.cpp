/*
 * Maps event names to type numbers and back, frees the script handler chains of groups, and builds
 * mouse event records for delivery to an object. One constant table serves the name and property
 * lookups. Sending a mouse event picks the target, either the given object or the focused one,
 * fills the record's words and activates the target with it. The per-document set-up and tear-down
 * here hold no state.
 */
#include "libraries/edr/cde_event.h"

#include "libraries/docview/edr_visual.h"
#include "libraries/edr/edr_focus.h"
#include "libraries/edr/edr_object.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

struct EventType {
  const char *name;
  int bubbles;
  int cancelable;
};

// The row position is the type number, so the order must match the constants in the header: row 15
// is onmousedown and Cde_Event_MouseDown is 15.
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

// Folds ASCII letters only; other units pass through unchanged.
uint16_t lower(uint16_t c) { return c >= 'A' && c <= 'Z' ? (uint16_t)(c + 32) : c; }

} // namespace

int CDE_event_initialise(Edr *doc) {
  (void)doc;
  return 0;
}

void CDE_event_finalise(Edr *doc) { (void)doc; }

int CDE_getEventType(const uint16_t *name, int length) {
  if (name == nullptr || length < 0) return Cde_EventType_Count;
  for (int i = 0; i < Cde_EventType_Count; i++) {
    const char *n = eventTypes[i].name;
    int k = 0;
    while (k < length && n[k] != '\0' && lower(name[k]) == lower((uint16_t)(unsigned char)n[k])) k++;
    // Both ends must be reached together, so a prefix such as "onlo" matches nothing. The length
    // bounds the scan, so the name needs no terminator.
    if (k == length && n[k] == '\0') return i;
  }
  return Cde_EventType_Count;
}

const char *CDE_getEventName(int index) {
  return index >= 0 && index < Cde_EventType_Count ? eventTypes[index].name : nullptr;
}

void CDE_getEventTypeProperties(int index, int out[2]) {
  out[0] = out[1] = 0;
  if (index < 0 || index >= Cde_EventType_Count) return;
  out[0] = eventTypes[index].bubbles;
  out[1] = eventTypes[index].cancelable;
}

void Edr_EventHandler_freeChain(Edr_EventHandler *entry) {
  while (entry != nullptr) {
    // The link is read before its entry is freed.
    Edr_EventHandler *next = entry->next;
    Pal_Mem_free(entry->text);
    Pal_Mem_free(entry);
    entry = next;
  }
}

void CDE_removeAllEventHandlers(Edr *doc, Edr_Obj group) {
  (void)doc;
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return;
  Edr_GroupOptional *optional = Edr_getGroupData(group)->optional;
  if (optional == nullptr) return;
  Edr_EventHandler_freeChain((Edr_EventHandler *)optional->eventHandlers);
  // Clearing the head keeps a second call from freeing the same chain again.
  optional->eventHandlers = nullptr;
}

int CDE_Event_sendMouseEvent(Edr *doc, Edr_Obj obj, int type, const Point *first,
                             const Point *second) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr *target = doc;
  Edr_Obj held = nullptr;
  BoundingBox box = {0, 0, 0, 0};
  int err = 0;
  if (obj == nullptr) {
    // The lookup supplies the document and a handle on the focused object; both are given back
    // after the send. With an explicit object held stays null and doc is left alone.
    Edr_Focus_getEdr(doc, nullptr, &box, &target, &held, nullptr, nullptr);
    if (held == nullptr) {
      if (target != nullptr) Edr_destroy(target);
      return 0;
    }
  } else {
    err = Edr_Layout_getObjBox(doc, obj, &box, nullptr);
    if (err != 0) return err;
  }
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
    // The sum is widened to 64 bits so that large coordinates cannot overflow; edges 10 and 30
    // give 20.
    ev[5] = ((int64_t)box.x0 + box.x1) / 2;
    ev[6] = ((int64_t)box.y0 + box.y1) / 2;
  } else {
    ev[5] = ev[6] = 0x7FFFFFFF;
  }
  ev[13] = 1;
  err = Edr_Obj_activate(target, obj != nullptr ? obj : held, ev);
  if (held != nullptr) {
    // The handle goes first, because releasing it still needs its document.
    Edr_Obj_releaseHandle(target, held);
    Edr_destroy(target);
  }
  return err;
}
