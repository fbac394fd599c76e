// A control stand-in for the animation tests: an interface object whose
// animation facet hands out a recording animatee (or none).
#pragma once

#include "ui/animation/tests/recording_animatee.h"
#include "ui/controls/base/animation_element.h"

// A control stand-in: its animation facet hands out a recording animatee.
struct TestElement {
  IUnknownBaseClass base;
  IAnimationElementClass *facet;
  RecordingAnimatee *animatee;
};

inline Animatee *TestElement_giveAnimatee(IUnknownBaseClass *facet, const char *) {
  TestElement *e = (TestElement *)((IAnimationElementClass *)facet)->owner;
  return e->animatee != nullptr ? &e->animatee->animatee : nullptr;
}
inline IUnknownBaseClass *TestElement_query(IUnknownBaseClass *o, InterfaceID id) {
  TestElement *e = (TestElement *)o;
  if (id == IAnimationElementClass_ID && e->facet != nullptr) {
    IUnknownBaseClass_addRef(o);
    return &e->facet->base;
  }
  if (id != 0) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}
inline void TestElement_fill(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IUnknown_Methods *)table)->queryInterface = TestElement_query;
}
inline void TestElement_destroy(IUnknownBaseClass *o) {
  TestElement *e = (TestElement *)o;
  if (e->facet != nullptr) IUnknownBaseClass_release(&e->facet->base);
}

// A new element (one reference for the caller) whose facet gives animatee.
inline IUnknownBaseClass *TestElement_create(Kelda_Context *ctx, RecordingAnimatee *animatee,
                                             bool withFacet = true) {
  TestElement *e = (TestElement *)IUnknownBaseClass_new(ctx, sizeof(TestElement), 0x1060100, 3,
                                                        TestElement_fill, TestElement_destroy);
  e->animatee = animatee;
  if (withFacet) {
    e->facet = IAnimationElementClass_create(ctx, &e->base, nullptr);
    e->facet->methods.createAnimatee = TestElement_giveAnimatee;
  }
  return &e->base;
}
