// The gallery screens' component and event sinks (see gallery_screen.h).
#include "tests/gallery_screen.h"

#include "ui/component/component_mgr.h"

namespace {

char *componentName(IUnknownBaseClass *) { return nullptr; }
InterfaceID componentID(IUnknownBaseClass *self) { return self->interfaceId; }

void fillComponent(void *table) {
  IComponent_Methods *t = (IComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getName = componentName;
  t->getID = componentID;
  t->initialise = IComponent_initialiseNothing;
  t->save = IComponent_nothing;
  t->restore = IComponent_nothing;
}

} // namespace

IUnknownBaseClass *GalleryScreen_registerComponent(FileViewer_Runtime *rt, InterfaceID id,
                                                   IUnknown_DestructorFn tearDown) {
  IUnknownBaseClass *component =
      IUnknownBaseClass_new(rt->ctx, sizeof(IUnknownBaseClass), id, 8, fillComponent, tearDown);
  if (component == nullptr) return nullptr;
  IUnknown_release(ComponentManager_registerComponent(rt->manager, component));
  IUnknown_release(component); // the component manager holds it now
  return component;
}

IUIEventHandlerClass *GalleryScreen_sink(FileViewer_Runtime *rt, int type, IUIEventHandler_ProcessFn fn) {
  IUIEventHandlerClass *sink = IUIEventHandlerClass_create(rt->ctx, 0, &rt->uiEvents->base);
  IUIEventHandler_setProcess(sink, fn);
  if (sink != nullptr) IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, type, sink));
  return sink;
}
