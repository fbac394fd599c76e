/*
 * Implements the control interface calls so that they build a tree of RecordedControl nodes which
 * a test can walk and count. ControlRecorder_start has to come first, because creation returns
 * null while no recorder is current. The calls then update the recorder's counters and compare
 * them with its failure settings. One RecordedControl acts as control, panel and mesh at once.
 * Dropping the last reference to a root runs destroyControl, which passes the release down the
 * tree and lowers the live count.
 */
#include "libraries/gpu/tests/support/control_recorder.h"

#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/component_slot.h"
#include "ui/interfaces/control_interfaces.h"

namespace {

ControlRecorder *current = nullptr;
const InterfaceID RecorderId = 0x7E57001;

void destroyControl(IUnknownBaseClass *object) {
  RecordedControl *c = (RecordedControl *)object;
  RecordedControl *child = c->firstChild;
  while (child) {
    // The sibling link is read before the release, because that release can free the child.
    RecordedControl *next = child->nextSibling;
    IUnknownBaseClass_release(&child->base);
    child = next;
  }
  if (c->node) Scene3D_destroyNode(c->node);
  if (c->object) FXCore3D_destroyObj(c->object);
  // The manager and the error objects leave isControl unset, so their destruction does not touch
  // the live count.
  if (current && c->isControl) current->live--;
}

void fill(void *table) { IUnknownBaseClass_fillMethods((IUnknown_Methods *)table); }

IUnknownBaseClass *newObject() {
  Kelda_Context *ctx = KeldaTest_context();
  if (Component_slot(ctx)->methodTables == nullptr) VTableManager_initialise(ctx);
  return IUnknownBaseClass_new(ctx, sizeof(RecordedControl), RecorderId, 3, fill, destroyControl);
}

IUnknownBaseClass *errorObject() { return newObject(); }

} // namespace

void ControlRecorder_start(ControlRecorder *recorder) {
  *recorder = ControlRecorder{};
  current = recorder;
  recorder->manager = newObject();
}

void ControlRecorder_stop(ControlRecorder *recorder) {
  IUnknownBaseClass_release(recorder->manager);
  recorder->manager = nullptr;
  current = nullptr;
}

int ControlRecorder_countControls(const RecordedControl *root) {
  if (root == nullptr) return 0;
  int n = 1;
  for (const RecordedControl *c = root->firstChild; c; c = c->nextSibling) n += ControlRecorder_countControls(c);
  return n;
}

int ControlRecorder_countObjects(const RecordedControl *root) {
  if (root == nullptr) return 0;
  int n = root->object != nullptr;
  for (const RecordedControl *c = root->firstChild; c; c = c->nextSibling) n += ControlRecorder_countObjects(c);
  return n;
}

int64_t ControlRecorder_countTriangles(const RecordedControl *root) {
  if (root == nullptr) return 0;
  // A control without an object adds 0, but its children are still visited.
  int64_t n = root->object ? root->object->faceLists[0]->faceCount : 0;
  for (const RecordedControl *c = root->firstChild; c; c = c->nextSibling) n += ControlRecorder_countTriangles(c);
  return n;
}

/* ---- the control interface calls -------------------------------------------------------- */

IUnknownBaseClass *IControlMgrClass_createControl(IUnknownBaseClass *manager, void *, InterfaceID interfaceId, int32_t,
                                                  const char *, int32_t, int32_t) {
  if (manager == nullptr || current == nullptr || interfaceId != IControlPanelClass_ID) return nullptr;
  // The counter moves before the test, so a failed creation counts too: with failCreateAt 2 the
  // first call succeeds, the second returns null and the third succeeds again. Zero never matches,
  // as created is at least 1 here.
  if (++current->created == current->failCreateAt) return nullptr;
  IUnknownBaseClass *c = newObject();
  if (c) {
    current->live++;
    ((RecordedControl *)c)->isControl = 1;
  }
  return c;
}

IUnknownBaseClass *IControlPanelClass_set3dMode(IUnknownBaseClass *panel, int32_t mode) {
  ((RecordedControl *)panel)->mode3d = mode;
  return nullptr;
}

IUnknownBaseClass *IControlBaseClass_getMesh(IUnknownBaseClass *control) {
  // The control is its own mesh; the added reference lets the caller release the two separately.
  IUnknownBaseClass_addRef(control);
  return control;
}

int IMeshClass_setObject3D(IUnknownBaseClass *mesh, FXCore3D_Object *object) {
  ((RecordedControl *)mesh)->object = object;
  return 0;
}

int IControlBaseClass_setScene3dNode(IUnknownBaseClass *control, Scene3D_Node *node) {
  if (control == nullptr) return 8;
  ((RecordedControl *)control)->node = node;
  return 0;
}

IUnknownBaseClass *IControlPanelClass_addControl(IUnknownBaseClass *panel, IUnknownBaseClass *child) {
  // An injected failure answers a new error object and returns before the child is linked or gains
  // a reference. Null means success.
  if (current && ++current->added == current->failAddAt) return errorObject();
  RecordedControl *p = (RecordedControl *)panel, *c = (RecordedControl *)child;
  IUnknownBaseClass_addRef(child);
  RecordedControl **link = &p->firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = c;
  return nullptr;
}
