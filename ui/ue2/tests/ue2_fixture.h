// Shared by the UE2 handle tests: a started application over the
// application fixture's engine, whose control manager makes recording
// control objects (every call they take is written to the log) and real
// border, bitmap, background and mesh elements.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/event_classes.h"
#include "ui/component/tests/app_fixture.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_control.h"

namespace ue2test {

using apptest::note;

// Puts recording objects beneath a real UE2 application, so that a test can see which interface
// calls a handle makes and decide how they answer. UE2Test::SetUp replaces two of the control
// manager's methods before the client starts; from then on controls come from cmCreateControl and
// elements from cmCreateElement. Each recording object is a plain struct behind a method table:
// its setters note their arguments or store them in fields, and its getters answer from fields or
// with fixed values. A test makes a handle with make, reaches the struct through rec to preset
// answers or failures, and turns returned errors into plain numbers with number.
enum : InterfaceID { RecClassId = 0x10F70A1, NotMade = 0xBAD };

// Declared early because recSnapshot needs it. The default argument may stand only here, so the
// definition further down leaves it out.
inline IUnknownBaseClass *makeRecBitmap(Kelda_Context *ctx, const char *path = nullptr);

// A recording control object.
struct Rec {
  IControlBaseClass base;
  InterfaceID reported;   // what getInterfaceID answers
  int32_t controlId;
  int32_t props[64];
  int32_t visible, enabled, originX, originY, accelerator, focusIndex, dragSupport, interaction;
  intptr_t data;
  uint32_t flags;
  int32_t borderColour, borderAlpha, borderThickness, hasBorder;
  int32_t backgroundColour, hasBackground; // what setBackground last applied
  // The slot numbers are those passed to result and failing below. To make setProperty (slot 9)
  // fail, set bit 9 here, 0x200; for setBackground (slot 33), set bit 1 of failingHigh. Slot 72 is
  // bit 40 there, so the 1 being shifted must itself be 64 bits wide.
  int32_t failing;        // slot numbers that answer error 0x77 (bit n for slot n < 32) …
  uint64_t failingHigh;   // … and slots 32..95 (bit n - 32)
  // The destructor releases both this and mesh, so a test that sets either field hands one
  // reference over to the object.
  IUnknownBaseClass *parent; // answered by getParent (a new reference)
  IUnknownBaseClass *mesh;   // answered by getMesh (a new reference), or null
  int32_t snapshot;          // getImageSnapshot makes a bitmap
};

// The cast works because base is the first member of Rec. It holds only for objects built by
// makeRec.
inline Rec *R(IControlBaseClass *o) { return (Rec *)o; }
inline bool failing(IControlBaseClass *o, int slot) {
  return slot < 32 ? (R(o)->failing >> slot) & 1 : (R(o)->failingHigh >> (slot - 32)) & 1;
}
// Makes a new error object on each call while the slot's bit is set, so the caller owns what it
// gets. Methods call this after note, which means that a failing call still appears in the log.
inline IErrorClass *result(IControlBaseClass *o, int slot) {
  return failing(o, slot) ? IError_createError(o->base.context, 0x77) : nullptr;
}
inline std::string S(long long v) { return std::to_string(v); }

inline InterfaceID recId(IControlBaseClass *o) { return R(o)->reported; }
inline int32_t recGetID(IControlBaseClass *o) { return R(o)->controlId; }
// The added reference belongs to the caller; the object keeps its own until recDestructor.
inline IUnknownBaseClass *recParent(IControlBaseClass *o) {
  IUnknown_addRef(R(o)->parent);
  return R(o)->parent;
}
inline IErrorClass *recSetName(IControlBaseClass *o, const char *n) {
  note(std::string("setName ") + n);
  return result(o, 6);
}
// Has no error to return, so failure of slot 7 shows as a null name. Otherwise the caller gets a
// fresh copy.
inline char *recGetName(IControlBaseClass *o) { return failing(o, 7) ? nullptr : Ustring_strdup("rec"); }
inline IErrorClass *recGetProperty(IControlBaseClass *o, uint32_t n, int32_t *out) {
  note("getProperty " + S(n));
  // A number of 64 or more leaves *out as the caller had it, although the call still succeeds
  // unless slot 8 is set to fail.
  if (n < 64) *out = R(o)->props[n];
  return result(o, 8);
}
inline IErrorClass *recSetProperty(IControlBaseClass *o, uint32_t n, int32_t v) {
  note("setProperty " + S(n) + " " + S(v));
  // Failure is tested before the store, so a refused property keeps its old value. Most simple
  // setters below, such as recSetVisible, store first and then report the failure.
  if (failing(o, 9)) return result(o, 9);
  // The mask keeps the index inside props: number 70 is logged as 70 but stored in props[6].
  R(o)->props[n & 63] = v;
  return nullptr;
}
// Writes the int at index 5 whatever size says, even when the slot fails, so out must have room
// for at least 24 bytes. The value 55 lets a test see that the buffer it passed is the one that
// was filled.
inline IErrorClass *recGetComplex(IControlBaseClass *o, uint32_t n, int32_t size, void *out) {
  note("getComplexProperty " + S(n) + " " + S(size));
  ((int32_t *)out)[5] = 55;
  return result(o, 10);
}
inline IErrorClass *recSetComplex(IControlBaseClass *o, uint32_t n, int32_t size, const void *d) {
  // Logs the int at index 15 as a sample of the block, so d must point to at least 64 bytes.
  note("setComplexProperty " + S(n) + " " + S(size) + " " + S(((const int32_t *)d)[15]));
  return result(o, 11);
}
inline IErrorClass *recSetVisible(IControlBaseClass *o, int32_t v) {
  note("setVisible " + S(v));
  R(o)->visible = v;
  return result(o, 16);
}
inline int32_t recGetVisible(IControlBaseClass *o) { return R(o)->visible; }
// Doubled so that the answer differs from getVisible: a visible value of 1 gives 2 here, which
// shows a handle that asks the wrong one.
inline int32_t recGetDisplayed(IControlBaseClass *o) { return R(o)->visible * 2; }
inline IErrorClass *recSetEnabled(IControlBaseClass *o, int32_t v) {
  note("setEnabled " + S(v));
  R(o)->enabled = v;
  return result(o, 19);
}
inline int32_t recGetEnabled(IControlBaseClass *o) { return R(o)->enabled; }
inline IErrorClass *recSetFocus(IControlBaseClass *o) {
  note("setFocus");
  return result(o, 23);
}
inline int32_t recGetFocus(IControlBaseClass *) { return 1; }
inline IErrorClass *recSetOrigin(IControlBaseClass *o, int32_t x, int32_t y) {
  note("setOrigin " + S(x) + " " + S(y));
  R(o)->originX = x, R(o)->originY = y;
  return result(o, 27);
}
inline int recGetOrigin(IControlBaseClass *o, int32_t *x, int32_t *y) {
  *x = R(o)->originX, *y = R(o)->originY;
  // A nonzero return that callers must not take for a failure; recSetFlags answers the same way.
  return 8; // not an error to the caller
}
inline int recSetFlags(IControlBaseClass *o, uint32_t mask, uint32_t values) {
  note("setFlags " + S(mask) + " " + S(values));
  // Only the bits in mask change. With flags 6, mask 3 and values 1, bit 2 is kept and the low two
  // bits become 01, giving 5.
  R(o)->flags = (R(o)->flags & ~mask) | (values & mask);
  return 8;
}
inline uint32_t recGetFlags(IControlBaseClass *o) { return R(o)->flags; }
// Copies the three values out of b and keeps no reference to it, so later changes to the caller's
// border do not show here. Passing null clears hasBorder but leaves the old values in place.
inline IErrorClass *recSetBorder(IControlBaseClass *o, IBorderClass *b) {
  note(b != nullptr ? "setBorder " + S(b->thickness) : std::string("setBorder none"));
  R(o)->hasBorder = b != nullptr;
  if (b != nullptr) R(o)->borderThickness = b->thickness, R(o)->borderColour = (int32_t)b->colour, R(o)->borderAlpha = b->alpha;
  return result(o, 31);
}
// Builds a new border from the stored values on each call, and the caller owns it. With no border
// set, the result is a null *out and no error, so a caller has to check both.
inline IErrorClass *recGetBorder(IControlBaseClass *o, IBorderClass **out) {
  *out = nullptr;
  if (failing(o, 32)) return result(o, 32);
  if (!R(o)->hasBorder) return nullptr;
  IBorderClass *b = IBorderClass_new(o->base.context);
  b->thickness = R(o)->borderThickness;
  b->colour = (uint32_t)R(o)->borderColour;
  b->alpha = (uint8_t)R(o)->borderAlpha;
  *out = b;
  return nullptr;
}
inline IErrorClass *recSetBackground(IControlBaseClass *o, IBackgroundClass *b) {
  note(b != nullptr ? "setBackground " + S(b->colour) : std::string("setBackground none"));
  // A failing call returns before anything is stored, so the earlier background stays. This
  // differs from recSetBorder, which applies the border and then fails.
  if (failing(o, 33)) return result(o, 33);
  R(o)->hasBackground = b != nullptr;
  if (b != nullptr) R(o)->backgroundColour = (int32_t)b->colour;
  return nullptr;
}
inline IErrorClass *recGetBackground(IControlBaseClass *o, IBackgroundClass **out) {
  *out = nullptr;
  if (failing(o, 34)) return result(o, 34);
  if (!R(o)->hasBackground) return nullptr;
  // As with the border, the caller gets a new object each time; only its colour is carried over
  // from what was set.
  IBackgroundClass *b = IBackgroundClass_new(o->base.context);
  if (b != nullptr) b->colour = (uint32_t)R(o)->backgroundColour;
  *out = b;
  return nullptr;
}
// Only notes the call. The mesh field that recGetMesh answers from is left alone, so a test that
// wants a mesh back must set that field itself.
inline IErrorClass *recSetMesh(IControlBaseClass *o, IMeshClass *m) {
  note(m != nullptr ? "setMesh" : "setMesh none");
  return result(o, 35);
}
inline IMeshClass *recGetMesh(IControlBaseClass *o) {
  IUnknown_addRef(R(o)->mesh);
  return (IMeshClass *)R(o)->mesh;
}
inline IErrorClass *recPositionBelow(IControlBaseClass *o, IUnknownBaseClass *other) {
  note(other != nullptr ? "positionBelow other" : "positionBelow none");
  return result(o, 39);
}
inline IErrorClass *recPositionAbove(IControlBaseClass *o, IUnknownBaseClass *other) {
  note(other != nullptr ? "positionAbove other" : "positionAbove none");
  return result(o, 40);
}
inline intptr_t recGetData(IControlBaseClass *o) { return R(o)->data; }
inline IErrorClass *recSetData(IControlBaseClass *o, intptr_t d) {
  note("setData " + S(d));
  R(o)->data = d;
  return result(o, 42);
}
inline int32_t recGetAccelerator(IControlBaseClass *o) { return R(o)->accelerator; }
inline IErrorClass *recSetAccelerator(IControlBaseClass *o, int32_t k) {
  note("setAcceleratorKey " + S(k));
  R(o)->accelerator = k;
  return result(o, 44);
}
inline int32_t recGetFocusIndex(IControlBaseClass *o) { return R(o)->focusIndex; }
inline IErrorClass *recSetFocusIndex(IControlBaseClass *o, int32_t i) {
  note("setFocusIndex " + S(i));
  R(o)->focusIndex = i;
  return result(o, 46);
}
inline IErrorClass *recApplyEffect(IControlBaseClass *o, IUnknownBaseClass *e) {
  note(e != nullptr ? "applyEffect some" : "applyEffect none");
  return result(o, 47);
}
inline IErrorClass *recApplyStyle(IControlBaseClass *o, const char *n) {
  note(std::string("applyStyle ") + (n ? n : "null"));
  return result(o, 48);
}
inline IErrorClass *recSetStyle(IControlBaseClass *o, const char *n) {
  note(std::string("setStyle ") + (n ? n : "null"));
  return result(o, 49);
}
// The unnamed arguments are ignored and no handler is kept, so registering here never leads to an
// event being delivered; only the event range can be checked.
inline IErrorClass *recRegister(IControlBaseClass *o, intptr_t, uint32_t low, uint32_t high, IUnknownBaseClass *) {
  note("register " + S(low) + " " + S(high));
  return result(o, 51);
}
inline IErrorClass *recDeregister(IControlBaseClass *o, intptr_t, uint32_t low, uint32_t high, IUnknownBaseClass *) {
  note("deregister " + S(low) + " " + S(high));
  return result(o, 52);
}
// Four different fixed values, so that swapped outputs show up in a test. They are written even
// when slot 53 fails.
inline IErrorClass *recRenderBounds(IControlBaseClass *o, int32_t *x, int32_t *y, int32_t *w, int32_t *h) {
  *x = 1, *y = 2, *w = 3, *h = 4;
  return result(o, 53);
}
inline IErrorClass *recAddConstraint(IControlBaseClass *o, int32_t k, int32_t v) {
  note("addConstraint " + S(k) + " " + S(v));
  return result(o, 55);
}
inline IErrorClass *recAddPercentage(IControlBaseClass *o, int32_t k, int32_t v) {
  note("addPercentageConstraint " + S(k) + " " + S(v));
  return result(o, 56);
}
inline IErrorClass *recRemoveConstraints(IControlBaseClass *o, int32_t k) {
  note("removeConstraints " + S(k));
  return result(o, 57);
}
// The outcome is governed by two separate settings: snapshot decides whether a bitmap is made, and
// slot 61 whether an error is returned. With both set, the caller receives a bitmap and an error
// together.
inline IErrorClass *recSnapshot(IControlBaseClass *o, int32_t x, int32_t y, int32_t w, int32_t h, IPBitmapClass **out) {
  note("getImageSnapshot " + S(x) + " " + S(y) + " " + S(w) + " " + S(h));
  *out = R(o)->snapshot ? (IPBitmapClass *)makeRecBitmap(o->base.context) : nullptr;
  return result(o, 61);
}
inline IErrorClass *recUpdateBackground(IControlBaseClass *o, int32_t style, const char *path, int32_t imageAlpha,
                                        int32_t colour, int32_t colourAlpha, int32_t tw, int32_t th, int32_t ar,
                                        int32_t share, int32_t orientation, int32_t m1, int32_t m2, int32_t m3,
                                        int32_t m4, int32_t flags) {
  // Every argument goes into one labelled line, so a test can compare the whole call as a single
  // string and see at once which value moved. Nothing is stored, so getBackground does not reflect
  // this call.
  note("updateBackground style=" + S(style) + " path=" + (path ? path : "null") + " imageAlpha=" + S(imageAlpha) +
       " colour=" + S(colour) + " colourAlpha=" + S(colourAlpha) + " tile=" + S(tw) + "x" + S(th) + " auto=" + S(ar) +
       " share=" + S(share) + " orientation=" + S(orientation) + " margins=" + S(m1) + "," + S(m2) + "," + S(m3) +
       "," + S(m4) + " flags=" + S(flags));
  return result(o, 62);
}
inline IErrorClass *recUpdateBorder(IControlBaseClass *o, int32_t colour, int32_t alpha, int32_t thickness,
                                    int32_t flags) {
  note("updateBorder " + S(colour) + " " + S(alpha) + " " + S(thickness) + " flags=" + S(flags));
  return result(o, 63);
}
// The sum proves that both coordinates arrived: 3 and 4 give 7.
inline int32_t recHitTest(IControlBaseClass *, int32_t x, int32_t y) { return x + y; }
inline IErrorClass *recSetInteraction(IControlBaseClass *o, int32_t s) {
  note("setInteractionStyle " + S(s));
  R(o)->interaction = s;
  return result(o, 65);
}
inline int32_t recGetInteraction(IControlBaseClass *o) { return R(o)->interaction; }
inline IErrorClass *recSetDragSupport(IControlBaseClass *o, int32_t s) {
  note("setDragSupport " + S(s));
  R(o)->dragSupport = s;
  return result(o, 67);
}
inline int32_t recGetDragSupport(IControlBaseClass *o) { return R(o)->dragSupport; }
inline IErrorClass *recAddDragOver(IControlBaseClass *o, IUnknownBaseClass *) {
  note("addDragOverCandidate");
  return result(o, 69);
}
inline IErrorClass *recRemoveDragOver(IControlBaseClass *o, IUnknownBaseClass *) {
  note("removeDragOverCandidate");
  return result(o, 70);
}
inline IErrorClass *recAddKeyFilter(IControlBaseClass *o, int32_t kind, uint32_t first, uint32_t last,
                                    IUnknownBaseClass *) {
  note("addKeyFilter " + S(kind) + " " + S(first) + " " + S(last));
  return result(o, 72);
}

inline void recFill(void *table) {
  // The template is copied over the whole table first, so that slots not named below keep its
  // entries. The order matters: copying it later would wipe out the base methods and the recording
  // ones.
  IControlInteractive_Methods *t = (IControlInteractive_Methods *)table;
  *t = IControlInteractive_Template;
  IUnknownBaseClass_fillMethods(&t->common.unknown);
  IControlBase_Methods *m = &t->common;
  m->getInterfaceID = recId;
  m->getID = recGetID;
  m->getParent = recParent;
  m->setName = recSetName;
  m->getName = recGetName;
  m->getProperty = recGetProperty;
  m->setProperty = recSetProperty;
  m->getComplexProperty = recGetComplex;
  m->setComplexProperty = recSetComplex;
  m->setVisible = recSetVisible;
  m->getVisible = recGetVisible;
  m->getDisplayed = recGetDisplayed;
  m->setEnabled = recSetEnabled;
  m->getEnabled = recGetEnabled;
  m->setFocus = recSetFocus;
  m->getFocus = recGetFocus;
  m->setOrigin = recSetOrigin;
  m->getOrigin = recGetOrigin;
  m->setFlags = recSetFlags;
  m->getFlags = recGetFlags;
  m->setBorder = recSetBorder;
  m->getBorder = recGetBorder;
  m->setBackground = recSetBackground;
  m->getBackground = recGetBackground;
  m->setMesh = recSetMesh;
  m->getMesh = recGetMesh;
  m->positionBelow = recPositionBelow;
  m->positionAbove = recPositionAbove;
  m->getData = recGetData;
  m->setData = recSetData;
  m->getAcceleratorKey = recGetAccelerator;
  m->setAcceleratorKey = recSetAccelerator;
  m->getFocusIndex = recGetFocusIndex;
  m->setFocusIndex = recSetFocusIndex;
  m->applyEffect = recApplyEffect;
  m->applyStyle = recApplyStyle;
  m->setStyle = recSetStyle;
  m->registerEventHandler = recRegister;
  m->deregisterEventHandler = recDeregister;
  m->getRenderBounds = recRenderBounds;
  m->addConstraint = recAddConstraint;
  m->addPercentageConstraint = recAddPercentage;
  m->removeConstraints = recRemoveConstraints;
  m->getImageSnapshot = recSnapshot;
  m->updateBackground = recUpdateBackground;
  m->updateBorder = recUpdateBorder;
  m->hitTest = recHitTest;
  t->setInteractionStyle = recSetInteraction;
  t->getInteractionStyle = recGetInteraction;
  t->setDragSupport = recSetDragSupport;
  t->getDragSupport = recGetDragSupport;
  t->addDragOverCandidate = recAddDragOver;
  t->removeDragOverCandidate = recRemoveDragOver;
  t->addKeyFilter = recAddKeyFilter;
}
// Gives back the references held in parent and mesh. References handed out by recParent and
// recGetMesh are separate and belong to their callers.
inline void recDestructor(IUnknownBaseClass *o) {
  IUnknown_release(R((IControlBaseClass *)o)->parent);
  IUnknown_release(R((IControlBaseClass *)o)->mesh);
}
// Container ids get the panel's slots as well (ue2_rec_panel.h).
inline bool recIsContainer(InterfaceID id) { return UE2Panel_isContainerId(id) != 0; }
// Declared ahead of its body because makeRec has to take its address.
inline void recPanelFill(void *table);
// Class id, slot count and fill function are chosen together, because the table must be large
// enough for what the fill function writes. An ordinary control gets RecClassId and the
// interactive slots; a container gets RecClassId + 1 and the panel slots.
inline Rec *makeRec(Kelda_Context *ctx, InterfaceID reported, int32_t controlId) {
  bool container = recIsContainer(reported);
  Rec *r = (Rec *)IUnknownBaseClass_new(ctx, sizeof(Rec), container ? RecClassId + 1 : RecClassId,
                                        container ? (int)IControlPanel_SlotCount : (int)IControlInteractive_SlotCount,
                                        container ? recPanelFill : recFill, recDestructor);
  if (r != nullptr) {
    // This is the id the control manager was asked for, not the class id above, so code that asks
    // for the interface id sees the control type it wanted.
    r->reported = reported;
    r->controlId = controlId;
  }
  return r;
}

// A recording mesh element: counts, style, filtering and the texture path
// are kept; arrays record the byte counts they are given.
struct RecMesh {
  IUnknownBaseClass base;
  int32_t vertices, triangles, style, filtering;
  char path[64];
  int32_t bounds[8];
};
inline RecMesh *RM(IMeshClass *m) { return (RecMesh *)m; }
// The comma expression stores the value and then returns a null error, so this setter cannot fail.
// The other one-line setters for meshes and bitmaps use the same form.
inline IErrorClass *rmSetStyle(IMeshClass *m, int32_t v) { return RM(m)->style = v, nullptr; }
inline int32_t rmGetStyle(IMeshClass *m) { return RM(m)->style; }
inline IErrorClass *rmSetVertices(IMeshClass *m, int32_t v) { return RM(m)->vertices = v, nullptr; }
inline int32_t rmGetVertices(IMeshClass *m) { return RM(m)->vertices; }
inline IErrorClass *rmSetTriangles(IMeshClass *m, int32_t v) { return RM(m)->triangles = v, nullptr; }
inline int32_t rmGetTriangles(IMeshClass *m) { return RM(m)->triangles; }
// The method signature carries no slot number, so the template argument supplies it and one body
// serves all the array setters. Setting vertices with 36 bytes logs mesh slot 9 36; the array
// itself is not read.
template <int Slot>
IErrorClass *rmSetArray(IMeshClass *, int32_t bytes, const void *) {
  note("mesh slot " + S(Slot) + " " + S(bytes));
  return nullptr;
}
// Logs in the same form as the setters and leaves the caller's buffer untouched, so only the slot
// number tells a read from a write.
template <int Slot>
IErrorClass *rmGetArray(IMeshClass *, int32_t bytes, void *) {
  note("mesh slot " + S(Slot) + " " + S(bytes));
  return nullptr;
}
inline IErrorClass *rmPlanar(IMeshClass *) {
  note("mesh planar");
  return nullptr;
}
inline IErrorClass *rmSetVertex(IMeshClass *, int32_t i, int32_t x, int32_t y, int32_t z) {
  note("mesh vertex " + S(i) + " " + S(x) + "," + S(y) + "," + S(z));
  return nullptr;
}
// Derives the coordinates from the index, so index 4 gives 4, 5, 6. Vertices passed to rmSetVertex
// are not remembered.
inline IErrorClass *rmGetVertex(IMeshClass *, int32_t i, int32_t *x, int32_t *y, int32_t *z) {
  *x = i, *y = i + 1, *z = i + 2;
  return nullptr;
}
inline IErrorClass *rmSetFiltering(IMeshClass *m, int32_t v) { return RM(m)->filtering = v, nullptr; }
inline int32_t rmGetFiltering(IMeshClass *m) { return RM(m)->filtering; }
inline IErrorClass *rmGetBounds(IMeshClass *m, int32_t size, void *out) {
  note("mesh bounds " + S(size));
  // Copies all eight ints whatever size says, so out must hold at least 32 bytes; size is only
  // logged.
  memcpy(out, RM(m)->bounds, sizeof RM(m)->bounds);
  return nullptr;
}
inline int32_t rmGetTextureSource(IMeshClass *) { return 2; }
inline IErrorClass *rmSnapshot(IMeshClass *) {
  note("mesh snapshot");
  return nullptr;
}
// An empty stored path is answered as null, otherwise as a fresh copy for the caller. Setting a
// null path therefore reads back as null.
inline char *rmGetPath(IMeshClass *m) { return RM(m)->path[0] ? Ustring_strdup(RM(m)->path) : nullptr; }
inline IErrorClass *rmSetPath(IMeshClass *m, const char *p) {
  // Keeps at most 63 characters and cuts off the rest, so tests that read a path back should use
  // short ones.
  snprintf(RM(m)->path, sizeof RM(m)->path, "%s", p ? p : "");
  return nullptr;
}
// Unlike recFill, this starts from no template: beyond the base methods, only the slots assigned
// here are filled in.
inline void rmFill(void *table) {
  IMesh_Methods *t = (IMesh_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->setRenderStyle = rmSetStyle;
  t->getRenderStyle = rmGetStyle;
  t->setNumVertices = rmSetVertices;
  t->getNumVertices = rmGetVertices;
  t->setNumTriangles = rmSetTriangles;
  t->getNumTriangles = rmGetTriangles;
  t->setVertices = rmSetArray<9>;
  t->getVertices = rmGetArray<10>;
  t->setTriangleIndices = rmSetArray<11>;
  t->getTriangleIndices = rmGetArray<12>;
  t->setTriangleFaceColours = rmSetArray<13>;
  t->getTriangleFaceColours = rmGetArray<14>;
  t->setTriangleCornerColours = rmSetArray<15>;
  t->getTriangleCornerColours = rmGetArray<16>;
  t->setTriangleTextureCoordinates = rmSetArray<17>;
  t->getTriangleTextureCoordinates = rmGetArray<18>;
  t->applyPlanarMappedTextureCoordinates = rmPlanar;
  t->setVertexByIndex = rmSetVertex;
  t->getVertexByIndex = rmGetVertex;
  t->setFiltering = rmSetFiltering;
  t->getFiltering = rmGetFiltering;
  t->getBounds = rmGetBounds;
  t->getTextureSource = rmGetTextureSource;
  t->setSnapshotTexture = rmSnapshot;
  t->getTexturePath = rmGetPath;
  t->setTexturePath = rmSetPath;
}
inline IUnknownBaseClass *makeRecMesh(Kelda_Context *ctx) {
  return IUnknownBaseClass_new(ctx, sizeof(RecMesh), IMeshClass_ID, IMesh_SlotCount, rmFill, nullptr);
}

// A recording bitmap element: path, share source, orientation, padding
// and dimensions are kept; its status is set by the test.
struct RecBitmap {
  IUnknownBaseClass base;
  char path[64];
  int32_t share, orientation, padding, width, height;
  uint32_t status;
  int32_t failedCode;
};
inline RecBitmap *RB(IPBitmapClass *b) { return (RecBitmap *)b; }
inline char *rbGetPath(IPBitmapClass *b) { return RB(b)->path[0] ? Ustring_strdup(RB(b)->path) : nullptr; }
inline IErrorClass *rbSetPath(IPBitmapClass *b, const char *p) {
  snprintf(RB(b)->path, sizeof RB(b)->path, "%s", p ? p : "");
  return nullptr;
}
inline IErrorClass *rbSetPixels(IPBitmapClass *b, int32_t w, int32_t h, const uint8_t *) {
  // Clearing the path marks the pixels as the new source, so getPath answers null afterwards. The
  // pixel data itself is not looked at.
  RB(b)->width = w, RB(b)->height = h, RB(b)->path[0] = 0;
  return nullptr;
}
inline IErrorClass *rbSetScale(IPBitmapClass *, int32_t w, int32_t h) {
  // The scale is only logged; getDimensions goes on answering the stored width and height.
  note("scale " + S(w) + "x" + S(h));
  return nullptr;
}
inline IErrorClass *rbSetPadding(IPBitmapClass *b, int32_t p) { return RB(b)->padding = p, nullptr; }
inline IErrorClass *rbGetPadding(IPBitmapClass *b, int32_t *p) { return *p = RB(b)->padding, nullptr; }
inline int rbGetShare(IPBitmapClass *b) { return RB(b)->share; }
inline IErrorClass *rbSetShare(IPBitmapClass *b, int s) { return RB(b)->share = s, nullptr; }
inline IErrorClass *rbGetDimensions(IPBitmapClass *b, int32_t *w, int32_t *h) {
  *w = RB(b)->width, *h = RB(b)->height;
  return nullptr;
}
inline IErrorClass *rbGetOrientation(IPBitmapClass *b, int32_t *o, int32_t *p) {
  *o = RB(b)->orientation, *p = 90;
  return nullptr;
}
inline IErrorClass *rbSetOrientation(IPBitmapClass *b, int32_t o) { return RB(b)->orientation = o, nullptr; }
// Either output may be null and is then skipped. A nonzero failedCode gives a new error object on
// each call, owned by the caller; zero gives a null error.
inline void rbGetStatus(IPBitmapClass *b, uint32_t *status, IErrorClass **error) {
  if (status != nullptr) *status = RB(b)->status;
  if (error != nullptr) *error = RB(b)->failedCode ? IError_createError(b->base.context, RB(b)->failedCode) : nullptr;
}
inline void rbFill(void *table) {
  IPBitmap_Methods *t = (IPBitmap_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getPath = rbGetPath;
  t->setPath = rbSetPath;
  t->setPixels = rbSetPixels;
  t->setScaleDimensions = rbSetScale;
  t->setPadding = rbSetPadding;
  t->getPadding = rbGetPadding;
  t->getShareSource = rbGetShare;
  t->setShareSource = rbSetShare;
  t->getDimensions = rbGetDimensions;
  t->getOrientation = rbGetOrientation;
  t->setOrientation = rbSetOrientation;
  t->getStatus = rbGetStatus;
}
inline IUnknownBaseClass *makeRecBitmap(Kelda_Context *ctx, const char *path) {
  RecBitmap *b = (RecBitmap *)IUnknownBaseClass_new(ctx, sizeof(RecBitmap), IPBitmapClass_ID, IPBitmap_SlotCount,
                                                     rbFill, nullptr);
  if (b != nullptr) {
    // Bitmaps start with share source 1, so a test can tell an untouched one from one set to 0.
    b->share = 1;
    if (path != nullptr) snprintf(b->path, sizeof b->path, "%s", path);
  }
  return &b->base;
}

// The fake control manager's slots 8 and 13.
inline IUnknownBaseClass *cmCreateControl(IUnknownBaseClass *self, CtrlRunTimeContext *, InterfaceID id,
                                          int32_t controlId, const char *name, int32_t x, int32_t y) {
  // Noted before the id is checked, so a refused creation is in the log as well.
  note("createControl " + S(id) + " " + S(controlId) + " " + (name ? name : "null") + " " + S(x) + "," + S(y));
  // Asking for NotMade lets a test follow what a handle does when the manager returns no control.
  if (id == NotMade) return nullptr;
  Rec *r = makeRec(self->context, id, controlId);
  return r != nullptr ? &r->base.base : nullptr;
}
// Reads data as a name string for every id that uses it. Bitmaps and meshes come back as recording
// objects, while borders, backgrounds, fonts and text parameters are made by their own classes. An
// id not listed gives null.
inline IUnknownBaseClass *cmCreateElement(IUnknownBaseClass *self, InterfaceID id, void *data) {
  Kelda_Context *ctx = self->context;
  const char *name = (const char *)data;
  switch (id) {
  case IBorderClass_ID: return (IUnknownBaseClass *)IBorderClass_create(ctx, nullptr, name);
  case IPBitmapClass_ID: return makeRecBitmap(ctx, name);
  case IBackgroundClass_ID: return (IUnknownBaseClass *)IBackgroundClass_create(ctx, nullptr, nullptr, name);
  case IMeshClass_ID: return makeRecMesh(ctx);
  case IPFontClass_ID: return (IUnknownBaseClass *)IPFontClass_create(ctx, nullptr, name);
  case ITextParamsClass_ID: return (IUnknownBaseClass *)ITextParamsClass_create(ctx, nullptr, name);
  default: return nullptr;
  }
}

// Turns an error into a number for comparison and destroys it, so e must not be used afterwards.
// Null gives 0.
inline int number(UE2Error *e) {
  if (e == nullptr) return 0;
  int n = 0;
  UE2Error_getNumber(e, &n);
  int kind = 0;
  UE2Error_getType(e, &kind);
  // For an interface error the number comes from the component error inside it, so a slot set to
  // fail in Rec can come out as 0x77. If there is no inner error the answer is -1.
  if (kind == UE2Error_Kind_Interface) n = e->component.error != nullptr ? IErrorClass_getNumber(e->component.error) : -1;
  UE2Error_destroy(e);
  return n;
}

class UE2Test : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // The base SetUp has to run first because it provides the control manager, and the methods
    // must be replaced before the client starts so that no control is made the ordinary way.
    IControlMgr_Methods *m = (IControlMgr_Methods *)controlManager->methodTable;
    m->createControl = cmCreateControl;
    m->create = cmCreateElement;
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, UE2Client_UE2Features, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "ue2", 5, &app), nullptr);
      ASSERT_EQ(UE2Application_start(app, 0), nullptr);
    });
    take();
  }
  void TearDown() override {
    run([&] {
      // Queued events are waited for before the client is finalised, so that none is left over to
      // be handled once its objects are gone.
      UE2Event_queueWaitEmpty(ctx);
      UE2Client_finaliseAll(ctx);
    });
    AppTest::TearDown();
  }
  // A control handle over a recording object reporting id.
  UE2Control *make(InterfaceID id = 0x1060001, int32_t controlId = 7, size_t size = sizeof(UE2Control),
                   UE2Control_NewEventObjectFn events = IControlButtonEventClass_new) {
    UE2Control *h = nullptr;
    run([&] {
      EXPECT_EQ(number(UE2Control_createInternal(app, "style", controlId, 3, 4, id, size,
                                                 UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric, events,
                                                 &h)),
                0);
    });
    take();
    return h;
  }
  // Valid only for handles whose control came from cmCreateControl, since the cast is not checked.
  static Rec *rec(UE2Control *h) { return (Rec *)h->controlInterface; }
  // Runs every soft thread, the UE2 event thread among them, until idle.
  void drain() {
    run([] {});
  }

  // Both pointers are set in SetUp and are not to be used after TearDown, where
  // UE2Client_finaliseAll ends the client.
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
};

} // namespace ue2test

#include "ui/ue2/tests/ue2_rec_panel.h"
