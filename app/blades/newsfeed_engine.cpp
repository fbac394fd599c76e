/*
 * Builds a component that holds little beyond its interface id: NewsfeedEngine_create makes a bare
 * base object, and fillEngine gives it a method table whose start, save and restore entries do no
 * work.
 */
#include "app/blades/newsfeed_engine.h"

#include "libraries/platform/error.h"
#include "ui/component/component_mgr.h"
#include "ui/component/iunknown.h"

namespace {

char *engineName(IUnknownBaseClass *) { return nullptr; }
InterfaceID engineID(IUnknownBaseClass *self) { return self->interfaceId; }

void fillEngine(void *table) {
  IComponent_Methods *t = (IComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getName = engineName;
  t->getID = engineID;
  t->initialise = IComponent_initialiseNothing;
  t->save = IComponent_nothing;
  t->restore = IComponent_nothing;
}

} // namespace

int NewsfeedEngine_create(Kelda_Context *ctx, IUnknownBaseClass **out) {
  // Cleared before the argument check, so a failed call leaves no stale pointer.
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || out == nullptr) return Error_BadArgument;
  *out = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), INewsfeedEngine_ID, 8, fillEngine, nullptr);
  return *out != nullptr ? 0 : Error_OutOfMemory;
}
