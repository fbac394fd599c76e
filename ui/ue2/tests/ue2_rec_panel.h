// The recording object's container slots (73 to 102, the panel's order):
// each call is written to the log; updatePanel writes its flags word and
// the pending container values. Slot n fails with error 0x77 when bit
// n - 32 of failingHigh is set (slots 73 to 95).
#pragma once

#include "ui/ue2/tests/ue2_fixture.h"

namespace ue2test {

// Stands in for the container half of a control's method table. A function that logs does so
// before it picks its answer, so a call that is made to fail still leaves its line. Most calls
// that can fail get their result from rpResult: slot 73 tests bit 73 - 32 = 41 and slot 95 bit 63,
// the top of a 64-bit word, and from slot 96 on the answer is null. Getters return fixed values,
// and recPanelFill puts the functions into a table after recFill has filled it.
inline IErrorClass *rpResult(IControlBaseClass *o, int slot) { return slot < 96 ? result(o, slot) : nullptr; }
inline IErrorClass *rpShow(IControlBaseClass *o) { return note("show"), rpResult(o, 73); }
inline IErrorClass *rpHide(IControlBaseClass *o) { return note("hide"), rpResult(o, 74); }
// A null child is logged under its own text and still goes on to the slot's normal result, so a
// test can tell that null came through to the object.
inline IErrorClass *rpAdd(IControlBaseClass *o, IUnknownBaseClass *c) {
  return note(c != nullptr ? "addControl" : "addControl null"), rpResult(o, 75);
}
inline IErrorClass *rpRemove(IControlBaseClass *o, IUnknownBaseClass *) { return note("removeControl"), rpResult(o, 76); }
// The output is cleared before the result is chosen, so it is null on success as well as on
// failure.
inline IErrorClass *rpEnumerate(IControlBaseClass *o, IEnumeratorClass **out) {
  *out = nullptr;
  return note("enumerateControls"), rpResult(o, 77);
}
inline IErrorClass *rpById(IControlBaseClass *o, int32_t id, IUnknownBaseClass **out) {
  *out = nullptr;
  return note("getControlById " + S(id)), rpResult(o, 78);
}
// Fails with error 8 on each call, whatever failingHigh holds; the error is created in the
// object's own context.
inline IErrorClass *rpByIndex(IControlBaseClass *o, int32_t i, IUnknownBaseClass **out) {
  *out = nullptr;
  return note("getControlByIndex " + S(i)), IError_createError(o->base.context, 8);
}
// Leaves no line in the log, so counting children does not disturb a test's expected lines.
inline IErrorClass *rpCount(IControlBaseClass *o, int32_t *n) { return *n = 0, rpResult(o, 80); }
inline IErrorClass *rpSetCaching(IControlBaseClass *o, int32_t v) { return note("setCaching " + S(v)), rpResult(o, 81); }
// The fixed 14 marks a value that came from the object and not from something the handle holds.
inline int32_t rpGetCaching(IControlBaseClass *) { return 14; }
inline IErrorClass *rpUpdate(IControlBaseClass *o) { return note("update"), rpResult(o, 83); }
inline IErrorClass *rpSetClipping(IControlBaseClass *o, int32_t v) { return note("setClipping " + S(v)), rpResult(o, 84); }
inline int32_t rpGetClipping(IControlBaseClass *) { return 0; }
inline IErrorClass *rpPassThrough(IControlBaseClass *o, int32_t v) {
  return note("setPassThroughWindowExtent " + S(v)), rpResult(o, 86);
}
inline IErrorClass *rpSetScroll(IControlBaseClass *o, int32_t x, int32_t y) {
  return note("setScrollOffset " + S(x) + " " + S(y)), rpResult(o, 87);
}
inline int rpGetScroll(IControlBaseClass *, int32_t *x, int32_t *y) { return *x = 5, *y = 6, 0; }
// Gives the extent of a container without children: the minimum corner at the largest integer and
// the maximum corner at the smallest, so taking in a first child would replace both.
inline IErrorClass *rpExtent(IControlBaseClass *o, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
  *a = *b = 0x7FFFFFFF;
  *c = *d = (int32_t)0x80000000;
  return rpResult(o, 89);
}
inline IErrorClass *rpSet3d(IControlBaseClass *o, int32_t v) { return note("set3dMode " + S(v)), rpResult(o, 90); }
inline int32_t rpGet3d(IControlBaseClass *) { return 0; }
inline IErrorClass *rpSetZ(IControlBaseClass *o, int32_t v) { return note("setZBuffer " + S(v)), rpResult(o, 92); }
inline int32_t rpGetZ(IControlBaseClass *) { return 0; }
// Writes a single entry, m[1]; with fov 45 and size 100 it becomes 145. The other entries keep
// what the caller put there, which shows any preset made before the call.
inline IErrorClass *rpCamera(IControlBaseClass *o, int32_t fov, int32_t size, int32_t *m) {
  m[1] = fov + size;
  return note("get2dEquivCameraViewMatrix"), rpResult(o, 94);
}
// The value array, the four integers after the dirty words and the pointer-sized argument are
// unnamed and do not reach the log. Two dirty words are read, so the caller must pass at least
// that many.
inline IErrorClass *rpUpdatePanel(IControlBaseClass *o, const int32_t *, const uint32_t *dirty, int32_t, int32_t,
                                  int32_t, int32_t, intptr_t, int32_t caching, int32_t clipping, int32_t extent,
                                  int32_t sx, int32_t sy, int32_t mode3d, int32_t z, int32_t focus, uint32_t flags) {
  note("updatePanel flags=" + S(flags) + " dirty=" + S(dirty[0]) + "," + S(dirty[1]) + " caching=" + S(caching) +
       " clipping=" + S(clipping) + " extent=" + S(extent) + " scroll=" + S(sx) + "," + S(sy) + " 3d=" + S(mode3d) +
       " z=" + S(z) + " focus=" + S(focus));
  return rpResult(o, 95);
}
inline IErrorClass *rpSetFocusMode(IControlBaseClass *, int32_t v) { return note("setFocusMode " + S(v)), nullptr; }
inline int32_t rpGetFocusMode(IControlBaseClass *) { return 3; }
inline IErrorClass *rpGetControls(IControlBaseClass *o, IUnknownBaseClass **out) {
  *out = nullptr;
  return note("getControls"), IError_createError(o->base.context, 8);
}
inline IErrorClass *rpDefaultFocus(IControlBaseClass *, IUnknownBaseClass *) { return note("setDefaultFocus"), nullptr; }
// The name may be null and is then logged as "null"; of the manager only its presence is logged,
// as an address would differ from run to run.
inline IErrorClass *rpDefaultResource(IControlBaseClass *, IUnknownBaseClass *m, const char *n, intptr_t v) {
  note(std::string("setDefaultControlResource ") + (n ? n : "null") + " " + S(v) + (m ? " manager" : " none"));
  return nullptr;
}
inline IErrorClass *rpChildProperty(IControlBaseClass *, int32_t i, intptr_t v) {
  return note("setChildProperty " + S(i) + " " + S(v)), nullptr;
}

// The table must have room for all of IControlPanel_Methods. recFill runs first, so the container
// functions assigned after it stand whatever it put in their slots.
inline void recPanelFill(void *table) {
  recFill(table);
  IControlPanel_Methods *t = (IControlPanel_Methods *)table;
  t->show = rpShow;
  t->hide = rpHide;
  t->addControl = rpAdd;
  t->removeControl = rpRemove;
  t->enumerateControls = rpEnumerate;
  t->getControlById = rpById;
  t->getControlByIndex = rpByIndex;
  t->getControlCount = rpCount;
  t->setCaching = rpSetCaching;
  t->getCaching = rpGetCaching;
  t->update = rpUpdate;
  t->setClipping = rpSetClipping;
  t->getClipping = rpGetClipping;
  t->setPassThroughWindowExtent = rpPassThrough;
  t->setScrollOffset = rpSetScroll;
  t->getScrollOffset = rpGetScroll;
  t->getCombinedChildExtent = rpExtent;
  t->set3dMode = rpSet3d;
  t->get3dMode = rpGet3d;
  t->setZBuffer = rpSetZ;
  t->getZBuffer = rpGetZ;
  t->get2dEquivCameraViewMatrix = rpCamera;
  t->updatePanel = rpUpdatePanel;
  t->setFocusMode = rpSetFocusMode;
  t->getFocusMode = rpGetFocusMode;
  t->getControls = rpGetControls;
  t->setDefaultFocus = rpDefaultFocus;
  t->setDefaultControlResource = rpDefaultResource;
  t->setChildProperty = rpChildProperty;
}

} // namespace ue2test
