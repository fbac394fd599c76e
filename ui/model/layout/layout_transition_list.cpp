// The TransitionList kind of layout manager: a panel's children as pages,
// one at a time; between two pages the one being left slides out by the
// fraction travelled and the next slides in from the other side.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/ui_model_slot.h"

namespace {

struct TransitionList {
  LayoutManager base;
  int32_t displayPos; // 256 per page
  int32_t wrapping;
  int32_t direction; // 1 vertical, else horizontal
  int32_t dragScale; // 16.16
  LayoutAnimateInData animateIn;
  int32_t leaving, arriving;
  int32_t changeCounter;
};

TransitionList *list(LayoutManager *lm) { return (TransitionList *)lm; }

LayoutPair sizeOf(LayoutContainer *c) {
  LayoutPair v = {0, 0};
  c->methods->element.getDimension(LayoutContainer_element(c), &v);
  return v;
}

struct PageWalk {
  int32_t leavingPage, arrivingPage;
  LayoutElement *leaving, *arriving;
  int index;
};

int pageStep(LayoutElement *e, void *data) {
  PageWalk *w = (PageWalk *)data;
  int i = w->index++;
  if (e == nullptr) return 1;
  bool shown = false;
  if (i == w->leavingPage) {
    w->leaving = e;
    shown = true;
  } else if (i == w->arrivingPage) {
    w->arriving = e;
    shown = true;
  }
  e->methods->setVisibility(e, shown ? 1 : 0);
  return 1;
}

void placePage(TransitionList *t, LayoutElement *e, LayoutPair pos, int32_t level) {
  if (e == nullptr) return;
  if (level > 256) level = 256;
  LayoutPair scale = {0x10000, 0x10000};
  int32_t z = 0, alpha = 255;
  LayoutManager_Position_shiftByOrigin(e, &pos);
  LayoutManager_Helper_animate(&t->animateIn, e, nullptr, &pos, &scale, nullptr, &level, &z, &alpha);
  e->methods->setTranslation(e, &pos);
  e->methods->setHighlight(e, level);
  e->methods->setZ(e, z);
  e->methods->setAlpha(e, alpha);
  e->methods->setScale(e, &scale);
}

int listLayout(LayoutManager *lm, LayoutContainer *c) {
  TransitionList *t = list(lm);
  int count = c->methods->getNumElements(c);
  if (count <= 0) return 0;
  LayoutManager_Helper_preAnimate(lm->context, &t->animateIn);
  LayoutPair size = sizeOf(c);
  PageWalk w = {t->leaving, t->arriving, nullptr, nullptr, 0};
  if (t->wrapping) {
    if (w.leavingPage < 0) w.leavingPage = count - 1;
    if (w.arrivingPage >= count) w.arrivingPage = 0;
  }
  int rc = c->methods->foreach(c, pageStep, &w);
  if (rc == 0) {
    int64_t f = t->displayPos & 0xFF; // modulo 256 toward minus infinity
    int64_t r = 256 - f;
    bool vertical = t->direction == 1;
    LayoutPair out = vertical ? LayoutPair{0, Pal_saturate32((-(int64_t)size.y * f) / 256)}
                              : LayoutPair{Pal_saturate32((-(int64_t)size.x * f) / 256), 0};
    LayoutPair in = vertical ? LayoutPair{0, Pal_saturate32((r * size.y) / 256)}
                             : LayoutPair{Pal_saturate32((r * size.x) / 256), 0};
    placePage(t, w.leaving, out, (int32_t)r);
    placePage(t, w.arriving, in, (int32_t)f);
  }
  LayoutManager_Helper_postAnimate(&t->animateIn);
  return rc;
}

int listGetDisplayPos(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = list(lm)->displayPos;
  return 0;
}

void pagesOf(int32_t position, int32_t *leaving, int32_t *arriving) {
  *leaving = position >= 0 ? position >> 8 : -1;
  *arriving = (int32_t)(((int64_t)position + 255) / 256);
}

int listSetDisplayPos(LayoutManager *lm, int32_t position) {
  TransitionList *t = list(lm);
  int32_t leaving, arriving;
  pagesOf(position, &leaving, &arriving);
  if (leaving != t->leaving || arriving != t->arriving) t->changeCounter += 2;
  t->displayPos = position;
  t->leaving = leaving;
  t->arriving = arriving;
  return 0;
}

int listGetVisibleRangeChange(LayoutManager *lm, LayoutContainer *c, int *first, int *last,
                              int *count) {
  TransitionList *t = list(lm);
  if (count != nullptr) *count = c->methods->getNumElements(c);
  if (first != nullptr) *first = t->leaving;
  if (last != nullptr) *last = t->arriving;
  return t->changeCounter;
}

int listCalculateDragPos(LayoutManager *lm, LayoutContainer *c, int32_t downX, int32_t downY,
                         int32_t downPos, int32_t x, int32_t y, int32_t *out) {
  TransitionList *t = list(lm);
  if (out == nullptr) return 0;
  LayoutPair size = sizeOf(c);
  int64_t q = 0;
  if (t->direction == 1) {
    if (size.y != 0) q = (((int64_t)downY - y) << 8) / size.y;
  } else if (size.x != 0) {
    q = (((int64_t)downX - x) << 8) / size.x;
  }
  *out = Pal_saturate32((int64_t)downPos + ((t->dragScale * q) >> 16));
  return 0;
}

// The child at the display position, counted modulo the pages when
// wrapping; -1 when there is none.
int listGetSteppedSelectionCoord(LayoutManager *lm, LayoutContainer *c, int32_t, int32_t,
                                 int *index) {
  TransitionList *t = list(lm);
  if (index == nullptr) return 0;
  int count = c->methods->getNumElements(c);
  int64_t page = ((int64_t)t->displayPos + 128) >> 8;
  if (count > 0 && t->wrapping) page = ((page % count) + count) % count;
  *index = count > 0 && page >= 0 && page < count ? (int)page : -1;
  return 0;
}

int listGetInputSettings(LayoutManager *lm, int32_t *direction, int32_t *scale) {
  if (direction != nullptr) *direction = list(lm)->direction;
  if (scale != nullptr) *scale = list(lm)->dragScale;
  return 0;
}
int listSetInputSettings(LayoutManager *lm, int32_t direction, int32_t scale) {
  list(lm)->direction = direction;
  list(lm)->dragScale = scale;
  return 0;
}
int listGetWrapping(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = list(lm)->wrapping;
  return 0;
}
int listSetWrapping(LayoutManager *lm, int32_t flag) {
  list(lm)->wrapping = flag;
  return 0;
}

int listAnimateIn(LayoutManager *lm, LayoutContainer *c, int32_t profile, int32_t reserved,
                  int32_t duration, int32_t stagger, void *userData, LayoutManager_DoneFn done) {
  return LayoutManager_Helper_animateIn(lm->context, c, &list(lm)->animateIn, profile, reserved,
                                        duration, stagger, userData, done);
}
int listStopAnimateIn(LayoutManager *lm) {
  LayoutManager_Helper_abandonAnimateIn(&list(lm)->animateIn);
  return 0;
}

void listDestroy(LayoutManager *lm) {
  if (lm == nullptr) return;
  LayoutManager_Helper_destroy(&list(lm)->animateIn);
  LayoutManagerImpl_destroyInstance(lm);
  Pal_Mem_free(lm);
}

} // namespace

void LayoutManagerTransitionList_initialise(LayoutManagerTransitionList_Methods *t) {
  LayoutManagerImpl_initialise(&t->base);
  t->base.layout = listLayout;
  t->base.destroy = listDestroy;
  t->base.animateIn = listAnimateIn;
  t->base.stopAnimateIn = listStopAnimateIn;
  t->base.getVisibleRangeChange = listGetVisibleRangeChange;
  t->base.getDisplayPos = listGetDisplayPos;
  t->base.setDisplayPos = listSetDisplayPos;
  t->base.calculateDragPos = listCalculateDragPos;
  t->base.getSteppedSelectionCoord = listGetSteppedSelectionCoord;
  t->getInputSettings = listGetInputSettings;
  t->setInputSettings = listSetInputSettings;
  t->getWrapping = listGetWrapping;
  t->setWrapping = listSetWrapping;
}

int LayoutManager_createLayoutManagerTransitionList(Kelda_Context *ctx, LayoutManager **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  TransitionList *t = (TransitionList *)Pal_Mem_calloc(1, sizeof(TransitionList));
  if (t == nullptr) return Error_OutOfMemory;
  LayoutManagerImpl_instantiate(ctx, &t->base);
  t->base.methods = &UiModel_slot(ctx)->layoutManagers->transitionList.base;
  t->displayPos = 0;
  t->wrapping = 1;
  t->direction = 0;
  t->dragScale = 0x10000;
  LayoutManager_Helper_clearAnimateInData(&t->animateIn);
  t->leaving = 0;
  t->arriving = 0;
  t->changeCounter = 1;
  *out = &t->base;
  return 0;
}
