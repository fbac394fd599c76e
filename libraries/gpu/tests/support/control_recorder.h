// A stand-in for the user interface's control classes, for the COLLADA
// importer's tests and fuzz target: every control it is asked to create is
// recorded with its 3D mode, mesh object, scene node and children, and owns
// them as a panel would. Failures can be injected.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"
#include "ui/interfaces/content_load.h"

struct FXCore3D_Object;
struct Scene3D_Node;

struct RecordedControl {
  IUnknownBaseClass base;
  int32_t mode3d;
  FXCore3D_Object *object;
  Scene3D_Node *node;
  RecordedControl *firstChild; // each child holds one reference
  RecordedControl *nextSibling;
  int32_t isControl; // made by createControl (not the manager or an error)
};

struct ControlRecorder {
  IUnknownBaseClass *manager; // pass as the control manager
  int created;                // controls made so far
  int failCreateAt;           // the nth creation (1-based) fails; 0 never
  int failAddAt;              // the nth addControl answers an error; 0 never
  int added;
  int live;                   // controls not yet destroyed
};

// Starts recording (one recorder at a time).
void ControlRecorder_start(ControlRecorder *recorder);
void ControlRecorder_stop(ControlRecorder *recorder);
// Totals over a recorded tree.
int ControlRecorder_countControls(const RecordedControl *root);
int ControlRecorder_countObjects(const RecordedControl *root);
int64_t ControlRecorder_countTriangles(const RecordedControl *root);
