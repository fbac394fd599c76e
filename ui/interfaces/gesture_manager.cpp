/*
 * Collects pen points into a stroke and matches it against a group of templates, four of them
 * built in. A pen-down starts the stroke and holds a reference on the control under it; each move
 * adds a point and tries a match, and pen-up tries once more and ends the stroke. Stroke, control
 * and the in-progress flag belong together and are cleared together by endStroke.
 */
#include "ui/interfaces/gesture_manager.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/iunknown.h"

namespace {

// The built-in templates, two points each: up, down, left, right.
const Point gesturePoints[4][2] = {
    {{0, 16}, {0, 0}},
    {{0, 0}, {0, 16}},
    {{16, 0}, {0, 0}},
    {{0, 0}, {16, 0}},
};

void keepControl(GestureManager *m, void *control) {
  // The new reference is taken before the old one is released, so passing the control already held
  // cannot free it in between.
  if (control != nullptr) IUnknown_addRef(control);
  if (m->startControl != nullptr) IUnknown_release(m->startControl);
  m->startControl = control;
}

void endStroke(GestureManager *m) {
  m->inProgress = 0;
  Gestures_destroyPath(m->stroke);
  m->stroke = nullptr;
  keepControl(m, nullptr);
}

} // namespace

int GestureManager_create(GestureManager **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  GestureManager *m = (GestureManager *)Pal_Mem_calloc(1, sizeof(GestureManager));
  if (m == nullptr) return 1;
  int rc = Gestures_initialise(&m->library, nullptr);
  if (rc == 0) rc = Gestures_createGroup(m->library, &m->group);
  // Ids start at 0 from the zeroed manager, so up, down, left and right become 0, 1, 2 and 3.
  for (int i = 0; rc == 0 && i < 4; i++) {
    int32_t id = 0;
    rc = GestureManager_addGesture(m, 2, gesturePoints[i], &id);
  }
  if (rc != 0) {
    // One cleanup serves every failed step; members not yet reached are still null from calloc.
    GestureManager_destroy(m);
    return rc;
  }
  *out = m;
  return 0;
}

void GestureManager_destroy(GestureManager *manager) {
  if (manager == nullptr) return;
  keepControl(manager, nullptr);
  Gestures_destroyPath(manager->stroke);
  Gestures_destroyGroup(manager->group);
  Gestures_finalise(manager->library);
  Pal_Mem_free(manager);
}

int GestureManager_addGesture(GestureManager *manager, int32_t count, const Point *points,
                              int32_t *id) {
  if (manager == nullptr || points == nullptr || id == nullptr) return 16;
  if (count < 2) return 8;
  Gestures_Path *path = Gestures_createPathFromPoints(count, points);
  if (path == nullptr) return 1;
  int rc = Gestures_addGesture(manager->library, manager->group, path, (int8_t)manager->nextId);
  // The path is freed here only on failure, and a failed add uses up no id.
  if (rc != 0) {
    Gestures_destroyPath(path);
    return rc;
  }
  *id = manager->nextId++;
  return 0;
}

int GestureManager_inProgress(GestureManager *manager, void **control) {
  if (control != nullptr) *control = nullptr;
  if (manager == nullptr) return 0;
  if (control != nullptr && manager->startControl != nullptr) {
    // The caller gets its own reference and must release it.
    IUnknown_addRef(manager->startControl);
    *control = manager->startControl;
  }
  return manager->inProgress;
}

int GestureManager_checkForGesture(GestureManager *manager, void *control,
                                   const GestureManager_PenEvent *event,
                                   GestureManager_Answer *answer) {
  if (manager == nullptr || event == nullptr || answer == nullptr) return 0;
  GestureManager *m = manager;
  switch (event->kind) {
  case GestureManager_PenDown:
    m->inProgress = 1;
    keepControl(m, control);
    // A second pen-down without a pen-up discards the unfinished stroke.
    Gestures_destroyPath(m->stroke);
    m->stroke = Gestures_createPath(20);
    if (m->stroke == nullptr || Gestures_addPointToPath(m->stroke, event->x, event->y) != 0) {
      endStroke(m);
      Error_setIgnoreErrOom();
    }
    return 0;
  case GestureManager_PenMove:
  case GestureManager_PenUp: {
    if (!m->inProgress || m->stroke == nullptr) return 0;
    bool up = event->kind == GestureManager_PenUp;
    // Pen-up adds no point, so its position is ignored.
    int rc = up ? 0 : Gestures_addPointToPath(m->stroke, event->x, event->y);
    bool filled = false;
    // A stroke of one point, such as a tap, is never matched.
    if (rc == 0 && Gestures_getPathElementCount(m->stroke) >= 2) {
      Gestures_MatchResult best[1];
      int32_t count = 0;
      rc = Gestures_matchGesture(m->library, m->group, m->stroke, 1, &count, best);
      if (rc == 0 && count > 0) {
        answer->kind = GestureManager_Gesture;
        answer->moving = up ? 0 : 1;
        answer->id = best[0].id;
        answer->score = (uint8_t)best[0].score;
        filled = true;
      }
    }
    if (rc != 0) {
      Error_signalOomIfOom(rc);
      // After a failure, moves are ignored until the next pen-down.
      endStroke(m);
      return 0;
    }
    if (up) endStroke(m);
    return filled;
  }
  default:
    return 0;
  }
}
