// The page-turn display client.
#include "ui/animation/effect_pageturn.h"

#include <stddef.h>

#include "libraries/display/snapshot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animation_seams.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Captures the content into a bitmap and has the page-curl renderer draw it onto the screen at the
// current progress and angle. render reuses the capture while size, offset and rotation fit;
// updateClientArea marks it stale, which makes render capture again. Messages store progress,
// angle and options, pass the last two on to the renderer and ask the manager for a repaint or a
// transparency update. The renderer is reached through the table picked at creation, from its
// making to its destruction.
typedef UnidispEffectPageturn P;

namespace {

const Fx_PageturnApi Default = {Fx_Pageturn_create, Fx_Pageturn_destroy, Fx_Pageturn_setAngle,
                                Fx_Pageturn_setOptions, Fx_Pageturn_renderAlpha};

const double Pi = 3.14159265358979323846;
const int32_t DefaultAngle = 5461; // 30 degrees
const int32_t Steps = 50;

// 32768 units make pi, so 16384 is a quarter turn and 5461 about 0.5236 radians.
float radians(int32_t angle) { return (float)(angle * Pi / 32768.0); }

P *fromAnimatee(Animatee *a) { return (P *)((char *)a - offsetof(P, animatee)); }
P *fromManClient(void *object) { return (P *)((char *)object - offsetof(P, refMan.manager)); }
UnidispClient *manager(P *p) { return p->refMan.manager; }

void repaintAll(P *p) {
  if (manager(p) != nullptr)
    UnidispManager_updateClientArea(manager(p), p->layered, BoundingBox_getMax(), nullptr);
}
void transparencyChanged(P *p) {
  if (manager(p) != nullptr) UnidispManager_updateClientTransparency(manager(p), p->layered);
}

void destroyBuffers(P *p) {
  Wasp_Bitmap_destroy(p->snapshot);
  Wasp_Bitmap_destroy(p->mask);
  // Cleared because render takes a non-null snapshot as a capture it may draw.
  p->snapshot = nullptr;
  p->mask = nullptr;
}

void sendOptions(P *p) {
  const int32_t *o = p->options;
  // The options lie in property order, not in argument order: 20 and 21 are the shadow offsets, 22
  // the curl width, 23 the colour and 24 the fade.
  p->api->setOptions(p->renderer, (uint32_t)o[3], o[2], o[0], o[1], o[4]);
}

int message(Animatee *animatee, uint32_t word, intptr_t value, int32_t size) {
  P *p = fromAnimatee(animatee);
  int32_t v = (int32_t)value;
  int changed = 0;
  if (word == EffectPageturn_Progress) {
    // Progress and options travel in the value itself, so a message with a size is refused.
    if (size != 0) return 0;
    changed = p->progress != v;
    p->progress = v;
  } else if (word == EffectPageturn_Angle) {
    // At progress 0 a new angle is stored and sent on but does not count as a change to repaint.
    changed = p->angle != v && p->progress != 0;
    p->angle = v;
    p->api->setAngle(p->renderer, radians(v));
  } else if (word >= EffectPageturn_Option1 && word <= EffectPageturn_Option5) {
    if (size != 0) return 0;
    // Property 22 lands in options[2].
    int32_t *o = &p->options[word - EffectPageturn_Option1];
    changed = *o != v;
    *o = v;
    // The first option to arrive updates the transparency even if it equals the 0 already stored;
    // after that a changed value leads to a repaint and an equal one to nothing.
    int hadOptions = p->optionsSet;
    p->optionsSet = 1;
    if (changed) sendOptions(p);
    if (!hadOptions)
      transparencyChanged(p);
    else if (changed)
      repaintAll(p);
    return 1;
  } else {
    return 0;
  }
  // Once an option has been set, progress and angle messages update the transparency, changed or
  // not, in place of the plain repaint.
  if (p->optionsSet)
    transparencyChanged(p);
  else if (changed)
    repaintAll(p);
  return 1;
}

IUnidispDisplayable *contentDisplayable(P *p) {
  return (IUnidispDisplayable *)UnidispClient_queryInterface(p->content, iidUnidispDisplayable);
}

int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
           int opacity) {
  P *p = (P *)object;
  IUnidispDisplayable *d = contentDisplayable(p);
  if (d == nullptr) return 0;
  if (screen == nullptr) return IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, opacity);
  int r = Wasp_Screen_getRotation(screen);
  // Where the content's origin lies within the captured area: origin (10, 20) in an area starting
  // at (0, 15) gives (10, 5).
  Point offset = {origin->x - area->x0, origin->y - area->y0};
  int32_t w = area->x1 - area->x0, h = area->y1 - area->y0;
  // The capture is stored turned like the screen, so on a quarter turn a 200 x 100 area needs a
  // 100 x 200 bitmap.
  if (r == 1 || r == -1) {
    int32_t t = w;
    w = h;
    h = t;
  }
  int transparent = IUnidispDisplayable_isTransparent(d);
  // Transparent content needs a mask for reuse; opaque content may keep a capture that has one.
  int reuse = p->snapshot != nullptr && p->captureWidth == w && p->captureHeight == h &&
              p->captureOffset.x == offset.x && p->captureOffset.y == offset.y && !p->stale &&
              (p->mask != nullptr || !transparent) && Wasp_Bitmap_getRotation(p->snapshot) == r;
  if (!reuse) {
    // Only a new size or offset frees the bitmaps here. In the other cases the existing pointers
    // are handed to the snapshot call.
    if (p->snapshot != nullptr && (p->captureWidth != w || p->captureHeight != h ||
                                   p->captureOffset.x != offset.x || p->captureOffset.y != offset.y))
      destroyBuffers(p);
    p->captureWidth = w;
    p->captureHeight = h;
    p->captureOffset = offset;
    if (w > 0 && h > 0) {
      if (!transparent) {
        // A mask left from a time when the content was transparent would otherwise still be given
        // to the renderer.
        Wasp_Bitmap_destroy(p->mask);
        p->mask = nullptr;
      }
      int err = Unidisp_snapshotDisplayable(p->ctx, dc, r, screen->colour.format, screen->colour.resolution,
                                            &offset, w, h, d, 255, &p->snapshot,
                                            transparent ? &p->mask : nullptr, 0);
      if (err != 0) return err;
    }
  }
  // Reached without a snapshot for an empty area, for one: the content then draws itself flat.
  if (p->snapshot == nullptr) return IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, opacity);

  BoundingBox box, clipBox;
  Wasp_Rotate_rotateBoxInScreen(area, &box, screen, 1);
  Wasp_Rotate_rotateBoxInScreen(clip, &clipBox, screen, 1);
  Point position = {box.x0, box.y0};
  double angle = p->angle * Pi / 32768.0;
  // The curl must keep its direction as the viewer sees it, so the screen's turn is added: 30
  // degrees become 120 when r is 1.
  if (r == 1) angle += Pi / 2;
  else if (r == 2) angle += Pi;
  else if (r == -1) angle -= Pi / 2;
  int32_t sw = screen->colour.width, sh = screen->colour.height;
  // A quarter turn shifts position and clip by the difference of the stored sides: at 240 x 320, y
  // grows by 80 when r is 1 and x falls by 80 when r is -1.
  if (r == 1) {
    position.y += sh - sw;
    clipBox.y0 += sh - sw;
    clipBox.y1 += sh - sw;
  } else if (r == -1) {
    position.x += sw - sh;
    clipBox.x0 += sw - sh;
    clipBox.x1 += sw - sh;
  }
  // Set at each curled draw, because a message sends the angle without the screen's turn.
  p->api->setAngle(p->renderer, (float)angle);
  p->api->renderAlpha(p->renderer, p->progress, p->snapshot, p->mask,
                                              Wasp_Screen_getAsBitmap(screen),
                                              Wasp_Screen_getAsAlphaBitmap(screen), &position,
                                              &clipBox, 0);
  return 0;
}

// Hits are tested against the flat content, whatever the curl.
int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  IUnidispDisplayable *d = contentDisplayable((P *)object);
  return d != nullptr ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
}

void updateClientArea(void *object, UnidispClient *client, const BoundingBox *, const UnidispChange *change) {
  P *p = fromManClient(object);
  // Set before the manager is told, so a render started by that call already sees it.
  p->stale = 1;
  if (manager(p) != nullptr) UnidispManager_updateClientArea(manager(p), client, BoundingBox_getMax(), change);
}

void *query(void *object, UnidispIid iid) {
  P *p = (P *)object;
  if (iid == iidUnidispRefMan) return &p->refMan;
  if (iid == iidUnidispDisplayable) return &p->displayable;
  if (iid == iidUnidispManClient) return &p->manClient;
  if (iid == iidUnidispAnimatee) return &p->animatee;
  return nullptr;
}

void destroy(void *object) {
  P *p = (P *)object;
  destroyBuffers(p);
  p->api->destroy(p->renderer);
  Pal_Mem_free(p);
}

} // namespace

int UnidispEffectPageturn_Test_setRenderer(Kelda_Context *ctx, const Fx_PageturnApi *api) {
  UnidispAnimation_Seams *seams = UnidispAnimation_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  // Read when a client is created; existing clients keep the table they took.
  seams->pageturn = api;
  return 0;
}

int UnidispEffectPageturn_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                                 UnidispClient *manager, UnidispClient **client) {
  if (client == nullptr) return Error_MissingArgument;
  *client = nullptr;
  P *p = (P *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  // The one value that must not start at zero, and it has to match the angle given to the renderer
  // below.
  p->angle = DefaultAngle;
  const UnidispAnimation_Seams *seams = UnidispAnimation_seams(ctx);
  p->api = seams != nullptr && seams->pageturn != nullptr ? seams->pageturn : &Default;
  // Made before the rest, so that a failure has nothing but the record to free.
  int err = p->api->create(Steps, radians(DefaultAngle), 0, 0, 0, 0, 0, &p->renderer);
  if (err != 0) {
    Pal_Mem_free(p);
    return err;
  }
  p->ctx = ctx;
  p->layered = layered;
  p->content = content;
  UnidispClient_initialise(&p->base, query, destroy);
  p->base.object = p;
  IUnidispRefMan_initialise(&p->refMan, manager);
  IUnidispDisplayable_defaultInit(&p->displayable, p, render, 1);
  p->displayable.hitTest = hitTest;
  // The object is the address of refMan.manager, from which fromManClient works back to the
  // record.
  IUnidispManClient_indirectInit(&p->manClient, &p->refMan.manager);
  p->manClient.updateClientArea = updateClientArea;
  Animatee_initialise(&p->animatee, nullptr, message, [](Animatee *) {});
  p->animatee.refCount = 0;
  *client = &p->base;
  return 0;
}
