#include "ui/component/screen.h"

#include "libraries/core/screen_db.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/component_util.h"
#include "ui/component/ierror.h"

namespace {

const int ScreenSlots = 25;

IScreen_Methods *methods(IScreenClass *s) { return (IScreen_Methods *)s->base.methodTable; }

IUnknownBaseClass *queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr) return nullptr;
  if (id != InterfaceID_Any && id != IComponent_ID && id != IScreenClass_ID) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

char *getName(IUnknownBaseClass *o) { return Component_strdup(((IScreenClass *)o)->name); }
InterfaceID getID(IUnknownBaseClass *) { return IScreenClass_ID; }

IErrorClass *initialise(IUnknownBaseClass *o, IComponentMgrClass *manager) {
  if (manager == nullptr) return IError_createError(o->context, Error_BadArgument);
  IScreenClass *s = (IScreenClass *)o;
  IUnknown_release(s->componentManager);
  s->componentManager = manager;
  IUnknown_addRef(manager);
  return nullptr;
}

IErrorClass *registerEventHandler(IScreenClass *s, int32_t eventId, IUnknownBaseClass *handler) {
  if (s->eventHandler != nullptr) return IError_createError(s->base.context, Error_BadArgument);
  IScreen_EventHandler *h = (IScreen_EventHandler *)Pal_Mem_malloc(sizeof *h);
  if (h == nullptr) return IError_createError(s->base.context, Error_OutOfMemory);
  h->eventId = eventId;
  h->handler = handler;
  IUnknown_addRef(handler);
  s->eventHandler = h;
  return nullptr;
}

int deregisterEventHandler(IScreenClass *s, int32_t) {
  if (s->eventHandler != nullptr) {
    IUnknown_release(s->eventHandler->handler);
    Pal_Mem_free(s->eventHandler);
    s->eventHandler = nullptr;
  }
  return 0;
}

void getDimensions(IScreenClass *s, int *w, int *h) {
  *w = s->screen != nullptr ? s->screen->width : 0;
  *h = s->screen != nullptr ? s->screen->height : 0;
}
void getInputDimensions(IScreenClass *s, int *w, int *h) {
  *w = Kelda_Screen_getInputWidth(s->screen);
  *h = Kelda_Screen_getInputHeight(s->screen);
}
void getResolution(IScreenClass *s, int *dpi) { *dpi = Kelda_Screen_getResolution(s->screen); }

void getTopLeft(IScreenClass *s, int *x, int *y) {
  int32_t words[2] = {0, 0};
  if (Kelda_Screen_ioctl(s->screen, Screen_Request_TopLeft, words) != 0) words[0] = words[1] = 0;
  *x = words[0];
  *y = words[1];
}

int rotationBits(IScreenClass *s, int shift) {
  return s->screen != nullptr ? (int)((s->screen->flags >> shift) & 3) + 1 : 1;
}
void getDrawRotation(IScreenClass *s, int *r) { *r = rotationBits(s, Kelda_Screen_RotationShift); }
void getInputRotation(IScreenClass *s, int *r) {
  *r = rotationBits(s, Kelda_Screen_InputRotationShift);
}

void *lock(IScreenClass *s) {
  if (s->screen == nullptr || Kelda_Screen_lock(s->screen) != 0) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  void *base = Kelda_Screen_getBase(s->screen);
  if (base == nullptr) Error_setIgnoreErrOom();
  return base;
}
void unlock(IScreenClass *s) { Kelda_Screen_unlock(s->screen); }

void update(IScreenClass *s, int x, int y, int width, int height) {
  if (s->screen == nullptr) return;
  // The UI's y grows upwards from the bottom, as the host screen's update
  // rectangles do: the screen maps it onto its rows, once.
  const int32_t rect[4] = {x, y, x + width, y + height};
  Kelda_Screen_updateArea(s->screen, rect);
}
void blockUpdates(IScreenClass *s) { Kelda_Screen_blockUpdates(s->screen); }
void unblockUpdates(IScreenClass *s) { Kelda_Screen_unblockUpdates(s->screen); }
void *alpha(IScreenClass *s) { return Kelda_Screen_getAlphaBase(s->screen); }
void *stereo(IScreenClass *s) { return Kelda_Screen_getStereoBase(s->screen); }
void redraw(IScreenClass *s) { Kelda_Screen_forceUpdate(s->screen); }

void undoAll(Kelda_Context *ctx, int count, const int32_t *rect) {
  for (int i = 0; i < count; i++) {
    int32_t words[5];
    for (int k = 0; k < 5; k++) words[k] = rect[k];
    int err = Kelda_Screen_ioctl(Kelda_Screen_get(ctx, i), Screen_Request_Undo, words);
    if (err != Kelda_Screen_Error_NoRequest) Error_signalOomIfOom(err);
  }
}

IErrorClass *resize(IScreenClass *s, int width, int height, int x, int y, int rotation) {
  Kelda_Context *ctx = s->base.context;
  bool rotate = rotation >= 1 && rotation <= 4;
  bool resizing = width != 0 && height != 0;
  const int32_t rect[5] = {0, x, y, x + width, y + height};
  int switched = 0;
  if (resizing) {
    int count = Kelda_Screen_getCount(ctx);
    for (int i = 0; i < count; i++) {
      int32_t words[5] = {rect[0], rect[1], rect[2], rect[3], rect[4]};
      int err = Kelda_Screen_ioctl(Kelda_Screen_get(ctx, i), Screen_Request_Switch, words);
      if (err == Kelda_Screen_Error_NoRequest) {
        switched = i + 1;
        continue;
      }
      if (err != 0) {
        undoAll(ctx, i, rect);
        return IError_createError(ctx, err);
      }
      switched = i + 1;
    }
  } else {
    int32_t words[2] = {0, 0};
    Kelda_Screen_ioctl(s->screen, Screen_Request_TopLeft, words);
  }
  if (rotate) {
    int32_t words[3] = {rotation - 1, 0, 0};
    int err = Kelda_Screen_ioctl(s->screen, Screen_Request_Rotate, words);
    if (err != 0) {
      if (resizing) undoAll(ctx, switched, rect);
      return IError_createError(ctx, err);
    }
    if (words[1] != 0) {
      Kelda_Screen *found = Kelda_Screen_get(ctx, words[2]);
      if (found != nullptr) s->screen = found;
    }
    if (s->screen != nullptr)
      s->screen->flags = (s->screen->flags & ~(3u << Kelda_Screen_InputRotationShift)) |
                         ((uint32_t)(rotation - 1) << Kelda_Screen_InputRotationShift);
  }
  if (resizing) {
    for (int i = 0; i < switched; i++) {
      int32_t words[5] = {rect[0], rect[1], rect[2], rect[3], rect[4]};
      int err = Kelda_Screen_ioctl(Kelda_Screen_get(ctx, i), Screen_Request_Confirm, words);
      if (err != Kelda_Screen_Error_NoRequest) Error_signalOomIfOom(err);
    }
  }
  return nullptr;
}

void destroy(IUnknownBaseClass *o) {
  IScreenClass *s = (IScreenClass *)o;
  Pal_Mem_free(s->name);
  IUnknown_release(s->componentManager);
  deregisterEventHandler(s, 0);
}

void fill(void *table) {
  IScreen_Methods *t = (IScreen_Methods *)table;
  t->component.unknown.queryInterface = queryInterface;
  t->component.unknown.addRef = IUnknownBaseClass_addRef;
  t->component.unknown.release = IUnknownBaseClass_release;
  t->component.getName = getName;
  t->component.getID = getID;
  t->component.initialise = initialise;
  t->component.save = IComponent_nothing;
  t->component.restore = IComponent_nothing;
  t->registerEventHandler = registerEventHandler;
  t->deregisterEventHandler = deregisterEventHandler;
  t->getDimensions = getDimensions;
  t->getInputDimensions = getInputDimensions;
  t->getResolution = getResolution;
  t->getTopLeft = getTopLeft;
  t->getDrawRotation = getDrawRotation;
  t->getInputRotation = getInputRotation;
  t->lock = lock;
  t->unlock = unlock;
  t->update = update;
  t->blockUpdates = blockUpdates;
  t->unblockUpdates = unblockUpdates;
  t->alpha = alpha;
  t->stereo = stereo;
  t->redraw = redraw;
  t->resize = resize;
}

} // namespace

int Screen_create(Kelda_Context *ctx, IScreenClass **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || out == nullptr) return Error_BadArgument;
  IScreenClass *s = (IScreenClass *)IUnknownBaseClass_new(ctx, sizeof(IScreenClass), IScreenClass_ID,
                                                          ScreenSlots, fill, destroy);
  if (s == nullptr) return Error_OutOfMemory;
  s->name = Component_strdup("Screen");
  if (s->name == nullptr) {
    IUnknownBaseClass_release(&s->base);
    return Error_OutOfMemory;
  }
  s->screen = Kelda_Screen_get(ctx, 0);
  *out = s;
  return 0;
}

IErrorClass *IScreen_registerEventHandler(IScreenClass *s, int32_t eventId,
                                          IUnknownBaseClass *handler) {
  if (s == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return methods(s)->registerEventHandler(s, eventId, handler);
}
int IScreen_deregisterEventHandler(IScreenClass *s, int32_t eventId) {
  return s != nullptr ? methods(s)->deregisterEventHandler(s, eventId) : 0;
}
void IScreen_getDimensions(IScreenClass *s, int *w, int *h) {
  if (s != nullptr && w != nullptr && h != nullptr) methods(s)->getDimensions(s, w, h);
}
void IScreen_getInputDimensions(IScreenClass *s, int *w, int *h) {
  if (s != nullptr && w != nullptr && h != nullptr) methods(s)->getInputDimensions(s, w, h);
}
void IScreen_getResolution(IScreenClass *s, int *dpi) {
  if (s != nullptr && dpi != nullptr) methods(s)->getResolution(s, dpi);
}
void IScreen_getTopLeft(IScreenClass *s, int *x, int *y) {
  if (s != nullptr && x != nullptr && y != nullptr) methods(s)->getTopLeft(s, x, y);
}
void IScreen_getDrawRotation(IScreenClass *s, int *r) {
  if (s != nullptr && r != nullptr) methods(s)->getDrawRotation(s, r);
}
void IScreen_getInputRotation(IScreenClass *s, int *r) {
  if (s != nullptr && r != nullptr) methods(s)->getInputRotation(s, r);
}
void *IScreen_lock(IScreenClass *s) { return s != nullptr ? methods(s)->lock(s) : nullptr; }
void IScreen_unlock(IScreenClass *s) {
  if (s != nullptr) methods(s)->unlock(s);
}
void IScreen_update(IScreenClass *s, int x, int y, int w, int h) {
  if (s != nullptr) methods(s)->update(s, x, y, w, h);
}
void IScreen_blockUpdates(IScreenClass *s) {
  if (s != nullptr) methods(s)->blockUpdates(s);
}
void IScreen_unblockUpdates(IScreenClass *s) {
  if (s != nullptr) methods(s)->unblockUpdates(s);
}
void *IScreen_alpha(IScreenClass *s) { return s != nullptr ? methods(s)->alpha(s) : nullptr; }
void *IScreen_stereo(IScreenClass *s) { return s != nullptr ? methods(s)->stereo(s) : nullptr; }
void IScreen_redraw(IScreenClass *s) {
  if (s != nullptr) methods(s)->redraw(s);
}
IErrorClass *IScreen_resize(IScreenClass *s, int w, int h, int x, int y, int rotation) {
  if (s == nullptr) return IError_createError(nullptr, Error_BadArgument);
  return methods(s)->resize(s, w, h, x, y, rotation);
}
