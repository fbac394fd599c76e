#include "ui/controls/base/animation_element.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/controls/base/control_animation.h"

namespace {

Animatee *createAnimateeSlot(IUnknownBaseClass *facet, const char *) {
  return IAnimationElementClass_createAnimatee((IAnimationElementClass *)facet);
}

} // namespace

IAnimationElementClass *IAnimationElementClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  IAnimationElementClass *f = (IAnimationElementClass *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  f->methods.unknown.queryInterface = IAnimationElementClass_queryInterface;
  f->methods.unknown.addRef = IAnimationElementClass_addRef;
  f->methods.unknown.release = IAnimationElementClass_release;
  f->methods.createAnimatee = createAnimateeSlot;
  f->base.methodTable = &f->methods.unknown;
  f->base.methodCount = 4;
  f->base.refCount = 1;
  f->base.interfaceId = IAnimationElementClass_ID;
  f->base.destructor = IAnimationElementClass_destructor;
  f->base.context = ctx;
  if (Pal_Thread_mutexInit(ctx, &f->base.mutex) != 0) {
    Pal_Mem_free(f);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  return f;
}

IAnimationElementClass *IAnimationElementClass_create(Kelda_Context *ctx, IUnknownBaseClass *owner,
                                                      IAnimationElement_ControlData *controlData) {
  IAnimationElementClass *f = IAnimationElementClass_new(ctx);
  if (f == nullptr) return nullptr;
  f->owner = owner;
  f->controlData = controlData;
  return f;
}

IUnknownBaseClass *IAnimationElementClass_queryInterface(IUnknownBaseClass *facet, InterfaceID id) {
  if (facet == nullptr) return nullptr;
  IAnimationElementClass *f = (IAnimationElementClass *)facet;
  if (f->owner == nullptr || (id != InterfaceID_Any && id != IAnimationElementClass_ID))
    return nullptr;
  IUnknownBaseClass_addRef(f->owner);
  return facet;
}

int IAnimationElementClass_addRef(IUnknownBaseClass *facet) {
  if (facet == nullptr) return 0;
  return IUnknownBaseClass_addRef(((IAnimationElementClass *)facet)->owner);
}

int IAnimationElementClass_release(IUnknownBaseClass *facet) {
  if (facet == nullptr) return 0;
  return IUnknownBaseClass_release(((IAnimationElementClass *)facet)->owner);
}

Animatee *IAnimationElementClass_createAnimatee(IAnimationElementClass *f) {
  if (f == nullptr || f->controlData == nullptr || f->controlData->control == nullptr)
    return nullptr;
  void *control = f->controlData->control;
  if (f->animatee == nullptr) {
    Animatee *a = nullptr;
    int err = UIControl_Control_Animation_getAnimatee(control, &a);
    if (err != 0 || a == nullptr) {
      if (err == 0) Animatee_destroy(a);
      Error_setIgnoreErrOom();
      return nullptr;
    }
    f->animatee = a;
  }
  UIControl_Control_Animation_resetAnimatee(control);
  return f->animatee;
}

void IAnimationElementClass_destructor(IUnknownBaseClass *facet) {
  IAnimationElementClass *f = (IAnimationElementClass *)facet;
  Animatee_destroy(f->animatee);
  f->animatee = nullptr;
}
