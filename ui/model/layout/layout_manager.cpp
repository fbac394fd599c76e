/*
 * Builds and frees the context's block of method tables, one for each layout-manager kind, and
 * holds the base behaviour the kinds start from. LayoutManager_initialise must run before any
 * manager is created, because instances point at the tables in that block. Instantiating and
 * destroying the base part keeps a count of live managers, which must be back at zero when the
 * block is freed. The remaining functions help layouts with manager data, origins and relative
 * scales.
 */
#include "ui/model/layout/layout_manager.h"

#include <assert.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/layout/layout_properties.h"
#include "ui/model/ui_model_slot.h"

int LayoutManager_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_BadArgument;
  LayoutManagerContext *lmc =
      (LayoutManagerContext *)Pal_Mem_calloc(1, sizeof(LayoutManagerContext));
  if (lmc == nullptr) return Error_OutOfMemory;
  lmc->context = ctx;
  LayoutPropertyEnumeratorImpl_initialise(&lmc->propertyEnumerator);
  LayoutManagerBoxImpl_initialise(&lmc->box);
  LayoutManagerGridImpl_initialise(&lmc->grid);
  LayoutManagerMathPath_initialise(&lmc->mathPath);
  LayoutManagerConstrainedImpl_initialise(&lmc->constrained);
  LayoutManagerBorderImpl_initialise(&lmc->border);
  LayoutManagerMathPath3d_initialise(&lmc->mathPath3d);
  LayoutManagerMathPathFunc_initialise(&lmc->mathPathFunc);
  LayoutManagerTransitionList_initialise(&lmc->transitionList);
  // Published only once all the tables are filled; until then creating a manager fails with
  // Error_BadArgument.
  UiModel_slot(ctx)->layoutManagers = lmc;
  return 0;
}

// Does nothing when the tables were never set up or are already gone.
int LayoutManager_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return 0;
  // Every manager points into the context: the controls go first.
  assert(UiModel_slot(ctx)->layoutManagers->liveManagers == 0);
  Pal_Mem_free(UiModel_slot(ctx)->layoutManagers);
  UiModel_slot(ctx)->layoutManagers = nullptr;
  return 0;
}

// Run before a kind fills in its own entries, since it would wipe out the animate-in and drag
// ones.
void LayoutManagerImpl_initialise(LayoutManager_Methods *table) {
  table->animateIn = nullptr;
  table->stopAnimateIn = nullptr;
  table->dragElementStart = nullptr;
  table->dragElement = nullptr;
  table->dragElementSwitch = nullptr;
  table->dragElementStop = nullptr;
  table->getVisibleRangeChange = LayoutManagerImpl_getVisibleRangeChange;
}

int LayoutManagerImpl_instantiate(Kelda_Context *ctx, LayoutManager *lm) {
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  lm->context = ctx;
  UiModel_slot(ctx)->layoutManagers->liveManagers++;
  return 0;
}

void LayoutManagerImpl_destroyInstance(LayoutManager *lm) {
  if (lm == nullptr || lm->context == nullptr || UiModel_slot(lm->context)->layoutManagers == nullptr) return;
  UiModel_slot(lm->context)->layoutManagers->liveManagers--;
  // Makes a second call return early, so that the manager is counted off only once.
  lm->context = nullptr;
}

// Reports all children as visible. *last is the count, not the last index: five children give 0, 5
// and 5.
int LayoutManagerImpl_getVisibleRangeChange(LayoutManager *, LayoutContainer *c, int *first,
                                            int *last, int *count) {
  int n = c != nullptr ? c->methods->getNumElements(c) : 0;
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = n;
  if (count != nullptr) *count = n;
  return 1;
}

namespace {
int discardOne(LayoutElement *e, void *) {
  if (e != nullptr && e->methods->getManagerData(e) != nullptr) e->methods->setManagerData(e, nullptr);
  return 1;
}
} // namespace

void LayoutContainer_Helper_discardManagerData(LayoutContainer *c) {
  if (c == nullptr) return;
  if (c->methods->foreach(c, discardOne, nullptr) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The position stays as it was when the origin cannot be read. shiftBackByOrigin undoes the shift
// as long as the origin has not changed.
void LayoutManager_Position_shiftByOrigin(LayoutElement *e, LayoutPair *position) {
  LayoutPair origin = {0, 0};
  if (e == nullptr || position == nullptr || e->methods->getOrigin(e, &origin) != 0) return;
  position->x += origin.x;
  position->y += origin.y;
}

void LayoutManager_Position_shiftBackByOrigin(LayoutElement *e, LayoutPair *position) {
  LayoutPair origin = {0, 0};
  if (e == nullptr || position == nullptr || e->methods->getOrigin(e, &origin) != 0) return;
  position->x -= origin.x;
  position->y -= origin.y;
}

// The ratio in 16.16: 200 to 300 gives 0x18000. Sizes of zero or less give 1.0, and 1 to 40000 is
// held at INT32_MAX.
int32_t LayoutManager_relativeScale(int32_t oldSize, int32_t newSize) {
  if (oldSize <= 0 || newSize <= 0) return 0x10000;
  int64_t s = ((int64_t)newSize << 16) / oldSize;
  return s > INT32_MAX ? INT32_MAX : (int32_t)s;
}
