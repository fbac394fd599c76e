// The simple animation kinds: move, zoom, fade and property. Each drives
// the animatee of its element from the values it reads at start to the
// values set on it, through one interpolating animator per run.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animator.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/model/ui_model.h"

namespace {

// Every simple kind starts with this record; a fade leaves the profile words
// unused.
struct SimpleAnimation {
  // Stays first: the code casts freely between IAnimationClass, IProfiledAnimation, this record
  // and the kind that embeds it.
  IProfiledAnimation profiled;
  Animation_Interpolate *running; // the run's animator, or null when idle
};

struct Position {
  int32_t x, y;
};

// The positions array is owned and freed in moveDestructor; a run goes to the first entry alone.
struct MoveAnimation {
  SimpleAnimation simple;
  Position *positions;
  int32_t count, capacity;
};

// Start values are read afresh on every start. Targets come from the caller where the matching set
// flag is 1; otherwise zoomStart derives them and overwrites what was there. Scales are 16.16, so
// 0x10000 is 100 percent.
struct ZoomAnimation {
  SimpleAnimation simple;
  int32_t anchor;
  int32_t startX, startY, startW, startH, startAlpha, startScaleX, startScaleY;
  int32_t targetX, targetY, targetW, targetH, targetAlpha, targetScaleX, targetScaleY;
  int32_t percent;
  int32_t positionSet, alphaSet, percentSet;
};

struct FadeAnimation {
  SimpleAnimation simple;
  int32_t alpha;
};

// Either both data pointers are set or neither is; a non-null startData marks a complex entry.
// Property numbers are unique within the array, because adding one that exists reuses its entry.
struct PropertyEntry {
  int32_t property, start, end;
  int32_t *startData, *endData; // owned copies, or null
};

struct PropertyAnimation {
  SimpleAnimation simple;
  PropertyEntry *entries;
  int32_t count, capacity;
};

IAnimationClass *common(void *a) { return (IAnimationClass *)a; }
Kelda_Context *contextOf(IAnimationClass *a) { return a != nullptr ? a->base.context : nullptr; }
IErrorClass *error(IAnimationClass *a, int code) { return IError_createError(contextOf(a), code); }
IErrorClass *noMemory(IAnimationClass *a) { return IError_createNoMemError(contextOf(a)); }

// Grows a pointer-and-capacity array by one item.
bool grow(void **items, int32_t count, int32_t *capacity, size_t itemSize) {
  // Capacity goes 0, 4, 8, 16 and so on. The pointer and capacity change after the realloc has
  // succeeded, so on failure the old array and its items stay usable.
  if (count < *capacity) return true;
  int32_t wanted = *capacity == 0 ? 4 : *capacity * 2;
  void *bigger = Pal_Mem_realloc(*items, (size_t)wanted * itemSize);
  if (bigger == nullptr) return false;
  *items = bigger;
  *capacity = wanted;
  return true;
}

/* ---- runs -------------------------------------------------------------------------------- */

void runEnded(Animation *animation, void *user, int event) {
  // Gets step events as well as the end. Steps are merely passed on; finish and stop also take the
  // run apart.
  SimpleAnimation *s = (SimpleAnimation *)user;
  IAnimationClass *a = common(s);
  bool ends = event == Animation_Finished || event == Animation_Stopped;
  if (ends) {
    // An animator stopped inside the frame that ran it ends by itself
    // later; it has nothing more to say to this animation.
    Animation_deregisterCallback(animation);
    // A late ending may come from an earlier animator while running already names a newer one; the
    // comparison keeps that newer run alive. The field is cleared before the destroy so that
    // nothing finds a dying animator through it.
    if (s->running == (Animation_Interpolate *)animation) {
      s->running = nullptr;
      Animation_destroy(animation);
    }
  }
  // Reported before the release, since the run's reference may be the last one and the release may
  // free a.
  IAnimationClass_report(a, event);
  if (ends) IUnknownBaseClass_release(&a->base);
}

IErrorClass *stopRun(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  SimpleAnimation *s = (SimpleAnimation *)a;
  if (s->running == nullptr) return nullptr;
  // Animation_stop can lead to runEnded, which gives up the run's reference; this extra one keeps
  // a readable until the code has been turned into an error.
  IUnknownBaseClass_addRef(&a->base);
  int code = Animation_stop(&s->running->animator.animation);
  IErrorClass *e = code != 0 ? error(a, code) : nullptr; // made while the reference holds a
  IUnknownBaseClass_release(&a->base);
  return e;
}

// Runs the tracks on a new animator; a reference on a for the run.
IErrorClass *runTracks(IAnimationClass *a, const Animation_TrackDescription *tracks, int32_t n) {
  SimpleAnimation *s = (SimpleAnimation *)a;
  Animation_Interpolate *run = Animation_Interpolate_create(
      contextOf(a), a->duration, a->minFrameInterval, n, tracks, a->animatee);
  if (run == nullptr) return noMemory(a);
  Animation *animation = &run->animator.animation;
  // The callback and running are set before the start, so an event raised during Animation_start
  // already finds them.
  Animation_registerCallback(animation, runEnded, s);
  s->running = run;
  int err = Animation_start(animation);
  if (err != 0) {
    // Deregistered first so that the destroy cannot report an ending for a run that never held a
    // reference.
    Animation_deregisterCallback(animation);
    s->running = nullptr;
    Animation_destroy(animation);
    return error(a, err);
  }
  // Balanced by the release in runEnded; a caller may drop its own reference while the animation
  // runs.
  IUnknownBaseClass_addRef(&a->base);
  return nullptr;
}

// A get of size 4; false when the animatee does not answer.
bool read(Animatee *animatee, int32_t property, int32_t *value) {
  return Animatee_sendMessage(animatee, Animatee_Get | (uint32_t)property, (intptr_t)value, 4) != 0;
}

/* ---- shared slots ------------------------------------------------------------------------- */

void destroySimple(IAnimationClass *a) {
  SimpleAnimation *s = (SimpleAnimation *)a;
  if (s->running != nullptr) {
    // Without this, destroying the animator could call runEnded with a record that is being torn
    // down.
    Animation_deregisterCallback(&s->running->animator.animation);
    Animation_destroy(&s->running->animator.animation);
    s->running = nullptr;
  }
  IUnknown_release(a->element);
  a->element = nullptr;
  IAnimationClass_destructor(a);
}

void fillCommon(IAnimation_Methods *t, IErrorClass *(*start)(IAnimationClass *)) {
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IAnimationClass_queryInterface;
  t->getName = IAnimationClass_getName;
  t->setDuration = IAnimationClass_setDuration;
  t->getDuration = IAnimationClass_getDuration;
  t->setMinFrameInterval = IAnimationClass_setMinFrameInterval;
  t->getMinFrameInterval = IAnimationClass_getMinFrameInterval;
  t->addElement = IAnimationClass_addElement;
  t->start = start;
  t->stop = stopRun;
  t->registerForEvents = IAnimationClass_registerForEvents;
}

// slots must equal the number of methods the kind's fill function writes: twelve common ones, two
// for the profile, then the kind's own. For a zoom that is 12 + 2 + 7 = 21; a fade has no profile
// slots, so 12 + 2 = 14.
IAnimationClass *makeSimple(Kelda_Context *ctx, size_t size, InterfaceID id, int slots,
                            IUnknown_FillFn fill, IUnknown_DestructorFn destructor,
                            const char *name) {
  IAnimationClass *a =
      (IAnimationClass *)IUnknownBaseClass_new(ctx, size, id, slots, fill, destructor);
  if (a == nullptr) return nullptr;
  IAnimationClass_constructor(a);
  a->name = Ustring_strdup(name);
  if (a->name == nullptr) {
    // Released, not freed, so that the kind's destructor and the shared teardown run.
    IUnknownBaseClass_release(&a->base);
    return nullptr;
  }
  return a;
}

int32_t profileOf(IAnimationClass *a) {
  IProfiledAnimation *p = (IProfiledAnimation *)a;
  return p->form | p->curve;
}

/* ---- move ------------------------------------------------------------------------------------ */

IErrorClass *moveStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  MoveAnimation *m = (MoveAnimation *)a;
  // Stopping comes before the reads, so the new run begins from where the old one left the
  // element.
  stopRun(a);
  a->ranNothing = 0;
  if (a->animatee == nullptr) return error(a, Error_BadArgument);
  int32_t x = 0, y = 0;
  // Both coordinates must be readable. If not, the animatee is dropped, and later starts fail at
  // the null check above until one is set again.
  if (!read(a->animatee, Animatee_X, &x) || !read(a->animatee, Animatee_Y, &y)) {
    a->animatee = nullptr;
    return error(a, Error_BadArgument);
  }
  // Having no position is not an error: ranNothing tells that the start succeeded without a run,
  // and no reference is taken.
  if (m->count == 0) {
    a->ranNothing = 1;
    return nullptr;
  }
  int32_t profile = profileOf(a);
  // Both tracks go from the current coordinate to positions[0]. With the element at 10, 20 and a
  // first position of 110, 50, X runs from 10 to 110 and Y from 20 to 50.
  const Animation_TrackDescription tracks[2] = {
      {Animatee_X, x, m->positions[0].x, profile, nullptr, nullptr},
      {Animatee_Y, y, m->positions[0].y, profile, nullptr, nullptr}};
  return runTracks(a, tracks, 2);
}

void moveDestructor(IUnknownBaseClass *object) {
  MoveAnimation *m = (MoveAnimation *)object;
  destroySimple(common(m));
  Pal_Mem_free(m->positions);
}

void fillMove(void *table) {
  IMoveAnimation_Methods *t = (IMoveAnimation_Methods *)table;
  fillCommon(&t->profiled.common, moveStart);
  t->profiled.setType = IProfiledAnimationClass_setType;
  t->profiled.getType = IProfiledAnimationClass_getType;
  t->addPosition = IMoveAnimationClass_addPosition;
  t->getPosition = IMoveAnimationClass_getPosition;
}

int moveModelProperty(UiModel *model, int32_t property, const UiModel_Value *value, void *data) {
  // value->number and value->second are x and y. A failure to store goes back to the enumeration
  // as a plain number, the error object being released here.
  if (property == AnimationModel_Position) {
    if (value != nullptr) {
      IErrorClass *e = IMoveAnimationClass_addPosition(common(data), value->number, value->second);
      int code = e != nullptr ? IErrorClass_getNumber(e) : 0;
      IUnknown_release(e);
      return code;
    }
    return 0;
  }
  return IProfiledAnimationClass_handleModelProperty(model, property, value, data);
}

/* ---- zoom ------------------------------------------------------------------------------------ */

// The anchor's offset along one axis for scale s: full or half of the
// size times (1 - s), rounded as the layout rounds.
int32_t offset(int32_t size, int32_t s, bool full) {
  // Scale is 16.16, and 64 bits hold the product. For a size of 0 or more, the half unit added or
  // subtracted first rounds halves away from zero on both sides of 100 percent. Size 101 at 0x8000
  // gives 50.5, so 51 in full and 25 for half of it (25.25); at 0x18000 it gives -51 and -25.
  int64_t we = (int64_t)size * (0x10000 - (int64_t)s);
  if (full) return (int32_t)(s < 0x10000 ? (we + 0x8000) >> 16 : (we - 0x8000) / 0x10000);
  return (int32_t)(s < 0x10000 ? (we + 0x10000) >> 17 : (we - 0x10000) / 0x20000);
}

// For each anchor: 0 no offset, 1 half, 2 full; x then y.
const uint8_t AnchorOffsets[9][2] = {{1, 1}, {1, 0}, {0, 1}, {2, 1}, {1, 2},
                                     {0, 0}, {2, 0}, {0, 2}, {2, 2}};

// Axis 0 is x and uses the width, axis 1 is y and uses the height. Row 4 of the table is {1, 2}:
// half the width and the full height, so the middle of the bottom edge stays put. An anchor
// outside 0 to 8 gives no offset.
int32_t anchorDx(ZoomAnimation *z, int32_t s, int axis) {
  if (z->anchor < 0 || z->anchor > 8) return 0;
  int kind = AnchorOffsets[z->anchor][axis];
  if (kind == 0) return 0;
  return offset(axis == 0 ? z->startW : z->startH, s, kind == 2);
}

IErrorClass *zoomStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ZoomAnimation *z = (ZoomAnimation *)a;
  stopRun(a);
  a->ranNothing = 0;
  if (a->animatee == nullptr) return error(a, Error_BadArgument);
  // The old targets are the fallback for properties the animatee does not answer: start and target
  // then agree unless a setting changes the target, and an equal pair normally gets no track.
  z->startX = z->targetX;
  z->startY = z->targetY;
  z->startW = z->targetW;
  z->startH = z->targetH;
  z->startAlpha = z->targetAlpha;
  z->startScaleX = z->targetScaleX;
  z->startScaleY = z->targetScaleY;
  read(a->animatee, Animatee_X, &z->startX);
  read(a->animatee, Animatee_Y, &z->startY);
  read(a->animatee, Animatee_Width, &z->startW);
  read(a->animatee, Animatee_Height, &z->startH);
  read(a->animatee, Animatee_Alpha, &z->startAlpha);
  read(a->animatee, Animatee_ScaleX, &z->startScaleX);
  read(a->animatee, Animatee_ScaleY, &z->startScaleY);
  if (z->percentSet) {
    // The low 16 bits of percent are used, which keeps the result within 32 bits. Adding 50 rounds
    // to nearest: 150 gives 98304 (0x18000), and 33 gives 21627 from 21626.88.
    int64_t percent = (uint16_t)z->percent;
    z->targetScaleX = z->targetScaleY = (int32_t)((percent * 65536 + 50) / 100);
  } else {
    // Without a percentage the scale must end where it begins, so a target from an earlier run is
    // replaced.
    z->targetScaleX = z->startScaleX;
    z->targetScaleY = z->startScaleY;
  }
  if (!z->positionSet) {
    // Takes out the offset of the start scale and puts in that of the target scale, so the anchor
    // point stays put. With X 20, width 100, a centred anchor and a scale from 100 to 50 percent,
    // the target is 20 - 0 + 25 = 45; going back gives 45 - 25 + 0 = 20.
    z->targetX = z->startX - anchorDx(z, z->startScaleX, 0) + anchorDx(z, z->targetScaleX, 0);
    z->targetY = z->startY - anchorDx(z, z->startScaleY, 1) + anchorDx(z, z->targetScaleY, 1);
    z->targetW = z->startW;
    z->targetH = z->startH;
  }
  if (!z->alphaSet) z->targetAlpha = z->startAlpha;
  stopRun(a);
  int32_t profile = profileOf(a);
  Animation_TrackDescription tracks[7];
  int32_t n = 0;
  const int32_t order[7][3] = {{Animatee_Width, z->startW, z->targetW},
                               {Animatee_Height, z->startH, z->targetH},
                               {Animatee_X, z->startX, z->targetX},
                               {Animatee_Y, z->startY, z->targetY},
                               {Animatee_Alpha, z->startAlpha, z->targetAlpha},
                               {Animatee_ScaleX, z->startScaleX, z->targetScaleX},
                               {Animatee_ScaleY, z->startScaleY, z->targetScaleY}};
  for (int i = 0; i < 7; i++) {
    bool last = i == 6;
    // Properties that do not change get no track. The last one is kept when no other was, so a
    // zoom with nothing to change still has a run that can report its end.
    if (order[i][1] == order[i][2] && !(last && n == 0)) continue;
    tracks[n++] = {order[i][0], order[i][1], order[i][2], profile, nullptr, nullptr};
  }
  return runTracks(a, tracks, n);
}

void zoomDestructor(IUnknownBaseClass *object) { destroySimple(common(object)); }

void fillZoom(void *table) {
  IZoomAnimation_Methods *t = (IZoomAnimation_Methods *)table;
  fillCommon(&t->profiled.common, zoomStart);
  t->profiled.setType = IProfiledAnimationClass_setType;
  t->profiled.getType = IProfiledAnimationClass_getType;
  t->setPercent = IZoomAnimationClass_setPercent;
  t->getPercent = IZoomAnimationClass_getPercent;
  t->setAnchor = IZoomAnimationClass_setAnchor;
  t->getAnchor = IZoomAnimationClass_getAnchor;
  t->setPosition = IZoomAnimationClass_setPosition;
  t->getPosition = IZoomAnimationClass_getPosition;
  t->setAlpha = IZoomAnimationClass_setAlpha;
}

int zoomModelProperty(UiModel *model, int32_t property, const UiModel_Value *value, void *data) {
  if (property == AnimationModel_AnchorType) {
    // "top" "bottom" "left" "right" "topleft" "topright" "bottomleft"
    // "bottomright" "center"/"centre" as the model numbers them.
    static const int32_t Anchors[9] = {1, 4, 2, 3, 5, 6, 7, 8, 0};
    static const char *const Names[10] = {"top",        "bottom",      "left",   "right", "topleft",
                                          "topright",   "bottomleft",  "bottomright", "center",
                                          "centre"};
    if (value == nullptr) return 0;
    int32_t index = -1;
    if (value->kind == UiModel_Value_TextKind && value->text != nullptr) {
      // Names are matched exactly; an unknown one leaves index at -1 and the anchor as it was.
      // "bottom" is index 1, which Anchors turns into 4; "centre" is entry 9 but counts as 8, like
      // "center", and becomes anchor 0.
      for (int i = 0; i < 10; i++)
        if (Pal_strcmp(value->text, Names[i]) == 0) index = i < 9 ? i : 8;
    } else {
      index = value->number;
    }
    if (index >= 0 && index <= 8) ((ZoomAnimation *)data)->anchor = Anchors[index];
    return 0;
  }
  return IProfiledAnimationClass_handleModelProperty(model, property, value, data);
}

/* ---- fade ------------------------------------------------------------------------------------ */

IErrorClass *fadeStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  FadeAnimation *f = (FadeAnimation *)a;
  stopRun(a);
  a->ranNothing = 0;
  if (a->animatee == nullptr) return error(a, Error_BadArgument);
  int32_t alpha = 0;
  // Unlike a zoom, a fade has no fallback for its start value, so an animatee that does not answer
  // for alpha is dropped.
  if (!read(a->animatee, Animatee_Alpha, &alpha)) {
    a->animatee = nullptr;
    return error(a, Error_BadArgument);
  }
  // A fade has no slots for form and curve, so its profile is fixed here.
  const Animation_TrackDescription track = {Animatee_Alpha, alpha, f->alpha,
                                            AnimationProfile_Linear, nullptr, nullptr};
  return runTracks(a, &track, 1);
}

void fadeDestructor(IUnknownBaseClass *object) { destroySimple(common(object)); }

void fillFade(void *table) {
  IFadeAnimation_Methods *t = (IFadeAnimation_Methods *)table;
  fillCommon(&t->common, fadeStart);
  t->setAlpha = IFadeAnimationClass_setAlpha;
  t->getAlpha = IFadeAnimationClass_getAlpha;
}

int fadeModelProperty(UiModel *model, int32_t property, const UiModel_Value *value, void *data) {
  if (property == AnimationModel_Alpha) {
    if (value != nullptr) ((FadeAnimation *)data)->alpha = value->number;
    return 0;
  }
  return IAnimationClass_handleModelProperty(model, property, value, data);
}

/* ---- property -------------------------------------------------------------------------------- */

void clearData(PropertyEntry *e) {
  Pal_Mem_free(e->startData);
  Pal_Mem_free(e->endData);
  // Nulling both pointers makes the entry a plain one again and keeps a later clear from freeing
  // the data twice.
  e->startData = e->endData = nullptr;
}

PropertyEntry *findEntry(PropertyAnimation *p, int32_t property) {
  for (int32_t i = 0; i < p->count; i++)
    if (p->entries[i].property == property) return &p->entries[i];
  return nullptr;
}

IErrorClass *propertyStart(IAnimationClass *a) {
  if (a == nullptr) return error(a, Error_BadArgument);
  PropertyAnimation *p = (PropertyAnimation *)a;
  stopRun(a);
  a->ranNothing = 0;
  // An empty list is an error here, whereas a list whose entries are all skipped below succeeds
  // with ranNothing set.
  if (a->animatee == nullptr || p->count == 0) return error(a, Error_BadArgument);
  Animation_TrackDescription *tracks =
      (Animation_TrackDescription *)Pal_Mem_malloc((size_t)p->count * sizeof *tracks);
  if (tracks == nullptr) return noMemory(a);
  int32_t n = 0, profile = profileOf(a);
  for (int32_t i = 0; i < p->count; i++) {
    const PropertyEntry *e = &p->entries[i];
    // Entries numbered up to 60 become tracks; the warp mesh (61) and the matrix (62) are among
    // those passed over.
    if (e->property > 60) continue;
    tracks[n++] = {e->property, e->start, e->end, profile, e->startData, e->endData};
  }
  IErrorClass *err = nullptr;
  if (n == 0)
    a->ranNothing = 1;
  else
    err = runTracks(a, tracks, n);
  // Freed as soon as the run is set up, so an animator must not keep pointers to the descriptions;
  // the move and zoom arrays on the stack ask for the same.
  Pal_Mem_free(tracks);
  return err;
}

void propertyDestructor(IUnknownBaseClass *object) {
  PropertyAnimation *p = (PropertyAnimation *)object;
  // The animator was given the entries' data pointers, so it is destroyed before they are freed.
  destroySimple(common(p));
  for (int32_t i = 0; i < p->count; i++) clearData(&p->entries[i]);
  Pal_Mem_free(p->entries);
}

void fillProperty(void *table) {
  IPropertyAnimation_Methods *t = (IPropertyAnimation_Methods *)table;
  fillCommon(&t->profiled.common, propertyStart);
  t->profiled.setType = IProfiledAnimationClass_setType;
  t->profiled.getType = IProfiledAnimationClass_getType;
  t->addProperty = IPropertyAnimationClass_addProperty;
  t->addComplexProperty = IPropertyAnimationClass_addComplexProperty;
  t->removeProperty = IPropertyAnimationClass_removeProperty;
  t->getProperty = IPropertyAnimationClass_getProperty;
  t->getComplexProperty = IPropertyAnimationClass_getComplexProperty;
  t->modifyProperty = IPropertyAnimationClass_modifyProperty;
}

} // namespace

/* ---- construction ----------------------------------------------------------------------------- */

IAnimationClass *IMoveAnimationClass_new(Kelda_Context *ctx) {
  IAnimationClass *a = makeSimple(ctx, sizeof(MoveAnimation), IMoveAnimationClass_ID, 16, fillMove,
                                  moveDestructor, "move");
  if (a != nullptr) ((IProfiledAnimation *)a)->curve = AnimationProfile_Overshoot;
  return a;
}

IAnimationClass *IZoomAnimationClass_new(Kelda_Context *ctx) {
  IAnimationClass *a = makeSimple(ctx, sizeof(ZoomAnimation), IZoomAnimationClass_ID, 21, fillZoom,
                                  zoomDestructor, "zoom");
  if (a == nullptr) return nullptr;
  ZoomAnimation *z = (ZoomAnimation *)a;
  // Besides being targets, these serve as start values when the animatee does not answer; 0x10000
  // is a scale of one.
  z->targetAlpha = 255;
  z->targetScaleX = z->targetScaleY = 0x10000;
  z->percent = 100;
  return a;
}

IAnimationClass *IFadeAnimationClass_new(Kelda_Context *ctx) {
  IAnimationClass *a = makeSimple(ctx, sizeof(FadeAnimation), IFadeAnimationClass_ID, 14, fillFade,
                                  fadeDestructor, "fade");
  if (a != nullptr) ((FadeAnimation *)a)->alpha = -1;
  return a;
}

IAnimationClass *IPropertyAnimationClass_new(Kelda_Context *ctx) {
  IAnimationClass *a = makeSimple(ctx, sizeof(PropertyAnimation), IPropertyAnimationClass_ID, 20,
                                  fillProperty, propertyDestructor, "property");
  if (a == nullptr) return nullptr;
  IProfiledAnimation *p = (IProfiledAnimation *)a;
  p->form = AnimationProfile_FormAccelerate;
  p->curve = AnimationProfile_Overshoot;
  return a;
}

void IAnimationClass_readDefinition(IAnimationClass *a, UiModel *model, const char *name) {
  int32_t type;
  UiModel_PropertyCallback handler;
  // The interface id picks the model type to enumerate and the callback that stores the values; an
  // animation with another id is left untouched.
  switch (a->base.interfaceId) {
  case IMoveAnimationClass_ID: type = AnimationModel_TypeMove; handler = moveModelProperty; break;
  case IZoomAnimationClass_ID: type = AnimationModel_TypeZoom; handler = zoomModelProperty; break;
  case IFadeAnimationClass_ID: type = AnimationModel_TypeFade; handler = fadeModelProperty; break;
  case IPropertyAnimationClass_ID:
    type = AnimationModel_TypeProperty;
    handler = IProfiledAnimationClass_handleModelProperty;
    break;
  default: return;
  }
  int err = model != nullptr ? UiModel_enumerateProperties(model, type, name, 0, handler, a, nullptr) : 0;
  // After a failed enumeration the values stored so far stay, and neither the setter nor
  // initProperties runs. Only running out of memory is recorded.
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  IErrorClass *e = nullptr;
  IProfiledAnimation *p = (IProfiledAnimation *)a;
  // The setters are given the stored values back, so just the fade's can change: & 0xFF turns the
  // -1 from construction into 255.
  switch (a->base.interfaceId) {
  case IZoomAnimationClass_ID: e = IZoomAnimationClass_setAnchor(a, ((ZoomAnimation *)a)->anchor); break;
  case IFadeAnimationClass_ID: e = IFadeAnimationClass_setAlpha(a, ((FadeAnimation *)a)->alpha & 0xFF); break;
  default: e = IProfiledAnimationClass_setType(a, p->form, p->curve); break;
  }
  IUnknown_release(e);
  IUnknown_release(IAnimationClass_initProperties(a));
}

/* ---- kind operations --------------------------------------------------------------------------- */

IErrorClass *IProfiledAnimationClass_setType(IAnimationClass *a, int32_t form, int32_t curve) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ((IProfiledAnimation *)a)->form = form;
  ((IProfiledAnimation *)a)->curve = curve;
  return nullptr;
}

IErrorClass *IProfiledAnimationClass_getType(IAnimationClass *a, int32_t *form, int32_t *curve) {
  if (a == nullptr) return error(a, Error_BadArgument);
  if (form != nullptr) *form = ((IProfiledAnimation *)a)->form;
  if (curve != nullptr) *curve = ((IProfiledAnimation *)a)->curve;
  return nullptr;
}

IErrorClass *IMoveAnimationClass_addPosition(IAnimationClass *a, int32_t x, int32_t y) {
  if (a == nullptr) return error(a, Error_BadArgument);
  MoveAnimation *m = (MoveAnimation *)a;
  if (!grow((void **)&m->positions, m->count, &m->capacity, sizeof(Position))) return noMemory(a);
  // Positions are appended, never replaced, so the first call settles where a start goes.
  m->positions[m->count++] = {x, y};
  return nullptr;
}

IErrorClass *IMoveAnimationClass_getPosition(IAnimationClass *a, int32_t index, int32_t *x,
                                             int32_t *y) {
  // Zeroed before the checks, so a failed call leaves 0 rather than an old value.
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (a == nullptr) return error(a, Error_BadArgument);
  MoveAnimation *m = (MoveAnimation *)a;
  if (index < 0 || index >= m->count) return error(a, Error_NotFound);
  if (x != nullptr) *x = m->positions[index].x;
  if (y != nullptr) *y = m->positions[index].y;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_setPercent(IAnimationClass *a, int32_t percent) {
  // The value is not range checked. From now on zoomStart sets both scales from it, as nothing
  // here clears percentSet.
  if (a == nullptr) return error(a, Error_BadArgument);
  ((ZoomAnimation *)a)->percent = percent;
  ((ZoomAnimation *)a)->percentSet = 1;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_getPercent(IAnimationClass *a, int32_t *percent) {
  if (a == nullptr || percent == nullptr) return error(a, Error_BadArgument);
  *percent = ((ZoomAnimation *)a)->percent;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_setAnchor(IAnimationClass *a, int32_t anchor) {
  // Any number is stored; one outside 0 to 8 makes the zoom keep its top left corner, as anchorDx
  // then answers 0.
  if (a == nullptr) return error(a, Error_BadArgument);
  ((ZoomAnimation *)a)->anchor = anchor;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_getAnchor(IAnimationClass *a, int32_t *anchor) {
  if (a == nullptr || anchor == nullptr) return error(a, Error_BadArgument);
  *anchor = ((ZoomAnimation *)a)->anchor;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_setPosition(IAnimationClass *a, int32_t x, int32_t y, int32_t w,
                                             int32_t h) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ZoomAnimation *z = (ZoomAnimation *)a;
  z->targetX = x;
  z->targetY = y;
  z->targetW = w;
  z->targetH = h;
  // Makes zoomStart keep these four values instead of deriving them from the anchor.
  z->positionSet = 1;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_getPosition(IAnimationClass *a, int32_t *x, int32_t *y, int32_t *w,
                                             int32_t *h) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ZoomAnimation *z = (ZoomAnimation *)a;
  // Until setPosition is called, these are the targets that the last start worked out.
  if (x != nullptr) *x = z->targetX;
  if (y != nullptr) *y = z->targetY;
  if (w != nullptr) *w = z->targetW;
  if (h != nullptr) *h = z->targetH;
  return nullptr;
}

IErrorClass *IZoomAnimationClass_setAlpha(IAnimationClass *a, int32_t alpha) {
  if (a == nullptr) return error(a, Error_BadArgument);
  ZoomAnimation *z = (ZoomAnimation *)a;
  // Clamped: -5 becomes 0 and 300 becomes 255. The flag makes zoomStart keep the value instead of
  // copying the start alpha.
  z->targetAlpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  z->alphaSet = 1;
  return nullptr;
}

IErrorClass *IFadeAnimationClass_setAlpha(IAnimationClass *a, int32_t alpha) {
  // Stored as given, without a zoom's clamping, and used from the next start, when fadeStart
  // builds its track.
  if (a == nullptr) return error(a, Error_BadArgument);
  ((FadeAnimation *)a)->alpha = alpha;
  return nullptr;
}

IErrorClass *IFadeAnimationClass_getAlpha(IAnimationClass *a, int32_t *alpha) {
  if (a == nullptr || alpha == nullptr) return error(a, Error_BadArgument);
  *alpha = ((FadeAnimation *)a)->alpha;
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_addProperty(IAnimationClass *a, int32_t property,
                                                 int32_t start, int32_t end) {
  if (a == nullptr) return error(a, Error_BadArgument);
  PropertyAnimation *p = (PropertyAnimation *)a;
  PropertyEntry *e = findEntry(p, property);
  if (e == nullptr) {
    if (!grow((void **)&p->entries, p->count, &p->capacity, sizeof(PropertyEntry))) return noMemory(a);
    e = &p->entries[p->count++];
    *e = {property, 0, 0, nullptr, nullptr};
  }
  // An existing entry is reused, so data copies from addComplexProperty must go; otherwise the
  // track would still carry them.
  clearData(e);
  e->start = start;
  e->end = end;
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_addComplexProperty(IAnimationClass *a, int32_t property,
                                                        const void *start, const void *end,
                                                        int32_t length) {
  if (a == nullptr || start == nullptr || end == nullptr || length <= 0)
    return error(a, Error_BadArgument);
  PropertyAnimation *p = (PropertyAnimation *)a;
  // Both buffers and the entry are secured before an existing entry is changed. After any failure
  // e is null, and freeing a null buffer does nothing, so one exit serves every case.
  int32_t *from = (int32_t *)Pal_Mem_malloc((size_t)length);
  int32_t *to = from != nullptr ? (int32_t *)Pal_Mem_malloc((size_t)length) : nullptr;
  PropertyEntry *e = to != nullptr ? findEntry(p, property) : nullptr;
  if (to != nullptr && e == nullptr &&
      grow((void **)&p->entries, p->count, &p->capacity, sizeof(PropertyEntry))) {
    e = &p->entries[p->count++];
    *e = {property, 0, 0, nullptr, nullptr};
  }
  if (e == nullptr) {
    Pal_Mem_free(from);
    Pal_Mem_free(to);
    return noMemory(a);
  }
  memcpy(from, start, (size_t)length);
  memcpy(to, end, (size_t)length);
  clearData(e);
  // Beside the two data blocks the numbers become a run from 0 to 0x10000, and getProperty then
  // reports those two.
  e->start = 0;
  e->end = 0x10000;
  e->startData = from;
  e->endData = to;
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_removeProperty(IAnimationClass *a, int32_t property) {
  if (a == nullptr) return error(a, Error_BadArgument);
  PropertyAnimation *p = (PropertyAnimation *)a;
  PropertyEntry *e = findEntry(p, property);
  if (e == nullptr) return error(a, Error_NotFound);
  clearData(e);
  int32_t at = (int32_t)(e - p->entries);
  // Later entries move down one, keeping their order. The old last slot still holds copied
  // pointers, but it lies past count, so the destructor does not free them again.
  for (int32_t i = at + 1; i < p->count; i++) p->entries[i - 1] = p->entries[i];
  p->count--;
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_getProperty(IAnimationClass *a, int32_t property,
                                                 int32_t *start, int32_t *end) {
  if (a == nullptr) return error(a, Error_BadArgument);
  PropertyEntry *e = findEntry((PropertyAnimation *)a, property);
  if (e == nullptr) return error(a, Error_NotFound);
  if (start != nullptr) *start = e->start;
  if (end != nullptr) *end = e->end;
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_getComplexProperty(IAnimationClass *a, int32_t property,
                                                        void *start, void *end, int32_t length) {
  if (a == nullptr || start == nullptr || end == nullptr || length < 0)
    return error(a, Error_BadArgument);
  PropertyEntry *e = findEntry((PropertyAnimation *)a, property);
  // A plain entry has no data blocks and is answered as not found.
  if (e == nullptr || e->startData == nullptr) return error(a, Error_NotFound);
  memcpy(start, e->startData, (size_t)length);
  memcpy(end, e->endData, (size_t)length);
  return nullptr;
}

IErrorClass *IPropertyAnimationClass_modifyProperty(IAnimationClass *a, int32_t property,
                                                    int32_t start, int32_t end) {
  if (a == nullptr) return error(a, Error_BadArgument);
  PropertyEntry *e = findEntry((PropertyAnimation *)a, property);
  if (e == nullptr) return error(a, Error_NotFound);
  // Turns a complex entry into a plain one, as addProperty does, but an absent property is an
  // error here instead of a new entry.
  clearData(e);
  e->start = start;
  e->end = end;
  return nullptr;
}
