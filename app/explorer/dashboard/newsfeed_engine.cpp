// The news-feed engine component; see newsfeed_engine.h.
#include "app/explorer/dashboard/newsfeed_engine.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/newsfeed_class.h"

namespace {

// Implements a reference-counted engine component that hands out news-feed reader objects.
// NewsfeedEngine_create makes the engine through INewsfeedEngineClass_new, which has fillEngine
// set up its method table; callers then reach the methods through that table. Most methods that
// use the engine's state first assert that the context's mutex is held. The engine keeps its own
// copy of its name and a reference to the component manager, and its destructor gives up both.
const char EngineName[] = "Newsfeed Engine";

// The size includes the terminating zero. The text must not be null, and the copy, null when
// memory runs out, is the caller's to free.
char *copyText(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

void fillEngine(void *table) {
  // Both pointers view the same table, one through the engine's own layout and one through the
  // general component layout, so together they fill a single set of slots.
  INewsfeedEngine_Methods *t = (INewsfeedEngine_Methods *)table;
  IComponent_Methods *c = (IComponent_Methods *)table;
  t->unknown.queryInterface = INewsfeedEngineClass_queryInterface;
  t->unknown.addRef = IUnknownBaseClass_addRef;
  t->unknown.release = IUnknownBaseClass_release;
  c->getName = INewsfeedEngineClass_getName;
  c->getID = INewsfeedEngineClass_getID;
  c->initialise = INewsfeedEngineClass_initialise;
  c->save = INewsfeedEngineClass_save;
  c->restore = INewsfeedEngineClass_restore;
  t->create = INewsfeedEngineClass_create;
}

} // namespace

IUnknownBaseClass *INewsfeedEngineClass_queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  // The supported ids all lead to the same object, which gains a reference the caller must
  // release. Other ids give null and take no reference.
  if (o == nullptr || (id != InterfaceID_Any && id != IComponent_ID && id != INewsfeedEngine_ID)) return nullptr;
  o->methodTable->addRef(o);
  return o;
}

char *INewsfeedEngineClass_getName(IUnknownBaseClass *o) {
  if (o == nullptr) return nullptr;
  Comp_mutexHeldAssert(o->context, 1);
  const char *name = ((INewsfeedEngineClass *)o)->name;
  // The caller gets its own copy and never the engine's string, which the destructor frees.
  return name != nullptr ? copyText(name) : nullptr;
}

InterfaceID INewsfeedEngineClass_getID(IUnknownBaseClass *) { return INewsfeedEngine_ID; }

IErrorClass *INewsfeedEngineClass_initialise(IUnknownBaseClass *o, IComponentMgrClass *manager) {
  if (o == nullptr) return IError_createError(nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(o->context, 1);
  INewsfeedEngineClass *e = (INewsfeedEngineClass *)o;
  // The new manager is referenced before the old one is released, so that passing the same manager
  // again cannot drop its last reference in between.
  IUnknown_addRef(manager);
  IUnknown_release(e->componentManager);
  e->componentManager = manager;
  return nullptr;
}

IErrorClass *INewsfeedEngineClass_save(IUnknownBaseClass *) { return nullptr; }
IErrorClass *INewsfeedEngineClass_restore(IUnknownBaseClass *) { return nullptr; }

IErrorClass *INewsfeedEngineClass_create(IUnknownBaseClass *o, INewsfeedClass **out) {
  // Cleared before the arguments are checked, so a failing call does not leave an old pointer
  // behind.
  if (out != nullptr) *out = nullptr;
  if (o == nullptr || out == nullptr) return IError_createError(o != nullptr ? o->context : nullptr, Error_BadArgument);
  Comp_mutexHeldAssert(o->context, 1);
  // The reader object wraps the engine's Atom reader (made with it).
  *out = INewsfeedClass_new(o->context);
  return *out != nullptr ? nullptr : IError_createNoMemError(o->context);
}

// Gives up what the engine holds, not the object's own memory.
void INewsfeedEngineClass_destructor(IUnknownBaseClass *o) {
  INewsfeedEngineClass *e = (INewsfeedEngineClass *)o;
  Pal_Mem_free(e->name);
  e->name = nullptr;
  IUnknown_release(e->componentManager);
  e->componentManager = nullptr;
}

INewsfeedEngineClass *INewsfeedEngineClass_new(Kelda_Context *ctx) {
  IUnknownBaseClass *o = IUnknownBaseClass_new(ctx, sizeof(INewsfeedEngineClass), INewsfeedEngine_ID,
                                               NewsfeedEngine_SlotCount, fillEngine, INewsfeedEngineClass_destructor);
  if (o == nullptr) return nullptr;
  INewsfeedEngineClass *e = (INewsfeedEngineClass *)o;
  e->name = copyText(EngineName);
  if (e->name == nullptr) {
    Error_setIgnoreErrOom();
    IUnknownBaseClass_release(o);
    return nullptr;
  }
  return e;
}

// Reports plain error codes, not error objects. A null context gives Error_BadArgument and a
// failed allocation Error_OutOfMemory, both with the output already set to null.
int NewsfeedEngine_create(Kelda_Context *ctx, IUnknownBaseClass **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  if (ctx == nullptr) return Error_BadArgument;
  INewsfeedEngineClass *e = INewsfeedEngineClass_new(ctx);
  if (e == nullptr) return Error_OutOfMemory;
  *out = &e->base;
  return 0;
}
