// The gallery screens' component and event sinks (see gallery_screen.h).
#include "tests/gallery_screen.h"

#include <string.h>

#include "libraries/core/screen_db.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/interfaces/control_manager.h"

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

void GalleryScreen_present565(FileViewer_Runtime *rt, const uint16_t *pixels, int width, int height,
                              GalleryScreen_Widen widen) {
  IScreenClass *s = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s != nullptr ? s->screen : nullptr;
  if (base != nullptr && ks != nullptr && Kelda_Screen_getNaturalWidth(ks) == width &&
      Kelda_Screen_getNaturalHeight(ks) == height) {
    int format = ks->pixelFormat;
    size_t stride = Wasp_Bitmap_naturalStride(width, format);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        uint16_t v = pixels[(size_t)y * width + x];
        uint8_t *p = base + (size_t)y * stride;
        if (format != Pixel_Format_r8g8b8x8) {
          memcpy(p + (size_t)x * 2, &v, 2);
          continue;
        }
        unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        uint32_t rgb;
        if (widen == GalleryScreen_Scale)
          rgb = (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | b * 255 / 31;
        else if (widen == GalleryScreen_Repeat)
          rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        else
          rgb = r << 19 | g << 10 | b << 3;
        GalleryPaint_put(p + (size_t)x * 4, format, rgb);
      }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
}

int GalleryScreen_routePointer(IControlMgrClass *manager, IUIEventHandlerClass *sink, IUIEventHandlerClass *previous,
                               GalleryScreen_Stroke *stroke, const UIEvent *e, void (*dragStarted)()) {
  int consumed = 0;
  if (previous != nullptr && previous != sink) {
    const IUIEventHandler_Methods *m = (const IUIEventHandler_Methods *)previous->sink.base.methodTable;
    if (m != nullptr && m->processUIEvent != nullptr) consumed = m->processUIEvent(previous, e);
  }
  if (manager == nullptr) return consumed;
  int x = e->words[0], y = e->words[1], phase = e->words[2];
  if (phase == 0) {
    stroke->downX = x;
    stroke->downY = y;
    stroke->downTime = e->time;
  } else if (phase == 1) {
    ControlManager_PointerSlot *s = &manager->slots[0];
    if (s->state == ControlManager_Dragging && s->down.data[3] == (intptr_t)stroke->downTime) {
      if (dragStarted != nullptr) dragStarted();
      stroke->downTime = ~0u; // once per stroke, and no click at its end
    }
  } else if (phase == 2) {
    int32_t w = manager->wanderThreshold;
    if (x - stroke->downX <= w && stroke->downX - x <= w && y - stroke->downY <= w && stroke->downY - y <= w &&
        stroke->downTime != ~0u) {
      UIEvent click = *e;
      click.words[0] = stroke->downX;
      click.words[1] = stroke->downY;
      click.words[2] = 0x100 + ControlManager_Click;
      consumed |= IControlMgrClass_processUIEvent(manager->uiEventSink, &click);
    }
  }
  return consumed;
}
