// The animation element facet of a control (IAnimationElementClass,
// interface id 0x100000E): what an animation asks a control's interface
// object for when it is given the control, and through which it gets the
// control's animatee. The control interface object makes the facet on the
// first such query and keeps it; the facet has no count of its own in use:
// addRef and release act on the owner, so it lives exactly as long as the
// owner, whose destructor frees it with IUnknownBaseClass_release. The
// interface id, the slot table and the generic slot call are the
// animation engine's (ui/animation/animation_class.h).
#pragma once

#include "libraries/display/animatee.h"
#include "ui/animation/animation_class.h"
#include "ui/component/iunknown.h"

typedef struct IAnimationElementClass IAnimationElementClass;

// The record the owner passes as control data: the control object first.
typedef struct IAnimationElement_ControlData {
  void *control;
} IAnimationElement_ControlData;

struct IAnimationElementClass {
  IUnknownBaseClass base;
  Animatee *animatee;        // kept after the first createAnimatee (one reference)
  IUnknownBaseClass *owner;  // the control interface object
  IAnimationElement_ControlData *controlData;
  IAnimationElement_Methods methods; // the object's own table
};

// The facet's record with its table: count 1, no owner. Null when memory
// fails (recorded as a dropped out-of-memory result).
IAnimationElementClass *IAnimationElementClass_new(Kelda_Context *ctx);
// A facet for owner and its control data; null when memory fails.
IAnimationElementClass *IAnimationElementClass_create(Kelda_Context *ctx, IUnknownBaseClass *owner,
                                                      IAnimationElement_ControlData *controlData);
// For 0 and 0x100000E: the facet, with a reference added to the owner.
// Otherwise, or without an owner, null. The owner may put its own
// queryInterface into slot 0.
IUnknownBaseClass *IAnimationElementClass_queryInterface(IUnknownBaseClass *facet, InterfaceID id);
// One reference more or less on the owner; the owner's new count (0 for
// a null facet or owner). The owner's last release destroys the owner.
int IAnimationElementClass_addRef(IUnknownBaseClass *facet);
int IAnimationElementClass_release(IUnknownBaseClass *facet);
// Null unless the control data names a control. The first call gets the
// control's animatee and keeps it (null, with an out-of-memory result
// recorded, when that fails); every call then resets the control's
// animatee state and returns the kept animatee. The caller gets no
// reference of its own.
Animatee *IAnimationElementClass_createAnimatee(IAnimationElementClass *facet);
// Drops the kept animatee.
void IAnimationElementClass_destructor(IUnknownBaseClass *facet);
