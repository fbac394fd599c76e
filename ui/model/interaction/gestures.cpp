/*
 * Stores gesture paths in groups and scores a drawn stroke against them. Stored paths and strokes
 * go through the same normalisation, which scales them to one canvas in 16.16 fixed point and then
 * resamples them to the library's number of evenly spaced points. Recognition can therefore
 * compare two paths index by index, which makes the drawing direction count. A group owns the
 * paths added to it, while a stroke is normalised on a copy. Functions returning int give 0 for
 * success, 1 for memory, 8 for unusable values and 16 for missing arguments.
 */
#include "ui/model/interaction/gestures.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"

namespace {

// Scales and resamples a path for comparison: 8 when it is a single point
// or too short to give n points.
int normalise(Gestures_Path *path, int32_t n) {
  // Scaling must come first: the spacing of the resampled points is measured in canvas units.
  int rc = GesturesInternal_scaleGestureToCanvas(path, Gestures_Canvas, Gestures_Canvas);
  if (rc == 0) rc = GesturesInternal_repositionPointsOnPath(path, n);
  // Resampling can succeed with fewer than n points, but the comparison reads n from each path.
  if (rc == 0 && path->count < n) rc = 8;
  return rc;
}

} // namespace

int Gestures_initialise(Gestures_Library **out, const Gestures_Settings *settings) {
  if (out == nullptr) return 16;
  *out = nullptr;
  int32_t n = settings != nullptr ? settings->pointsPerPath : Gestures_DefaultPoints;
  // The count is later used as a divisor and as the length of a resampled path.
  if (n < 2) return 8;
  Gestures_Library *l = (Gestures_Library *)Pal_Mem_calloc(1, sizeof(Gestures_Library));
  if (l == nullptr) return 1;
  l->pointsPerPath = n;
  *out = l;
  return 0;
}

// Groups are not linked to the library, so they have to be destroyed separately.
void Gestures_finalise(Gestures_Library *library) { Pal_Mem_free(library); }

int Gestures_createGroup(Gestures_Library *library, Gestures_Group **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (library == nullptr) return 16;
  *out = (Gestures_Group *)Pal_Mem_calloc(1, sizeof(Gestures_Group));
  return *out != nullptr ? 0 : 1;
}

// Frees the stored paths too, so a path that was added successfully must not be destroyed by its
// caller.
void Gestures_destroyGroup(Gestures_Group *group) {
  if (group == nullptr) return;
  while (Gestures_Entry *e = group->first) {
    group->first = e->next;
    Gestures_destroyPath(e->path);
    Pal_Mem_free(e);
  }
  Pal_Mem_free(group);
}

// Null means either a capacity below 2 or no memory. The points start uninitialised; only the
// first count of them may be read.
Gestures_Path *GesturesInternal_createPath(int32_t capacity) {
  if (capacity < 2) return nullptr;
  Gestures_Path *p = (Gestures_Path *)Pal_Mem_calloc(1, sizeof(Gestures_Path));
  if (p == nullptr) return nullptr;
  p->points = (Point *)Pal_Mem_malloc((size_t)capacity * sizeof(Point));
  if (p->points == nullptr) {
    Pal_Mem_free(p);
    return nullptr;
  }
  p->capacity = capacity;
  return p;
}

Gestures_Path *Gestures_createPath(int32_t capacity) { return GesturesInternal_createPath(capacity); }

Gestures_Path *Gestures_createPathFromPoints(int32_t count, const Point *points) {
  if (points == nullptr || count < 2) return nullptr;
  Gestures_Path *p = GesturesInternal_createPath(count);
  if (p == nullptr) return nullptr;
  for (int32_t i = 0; i < count; i++) p->points[i] = points[i];
  p->count = count;
  return p;
}

int GesturesInternal_resizePath(Gestures_Path *path, int32_t capacity) {
  if (capacity < path->count || capacity < 2) return 8;
  // The result goes to q first, so a failed reallocation leaves the path with its old buffer and
  // capacity.
  Point *q = (Point *)Pal_Mem_realloc(path->points, (size_t)capacity * sizeof(Point));
  if (q == nullptr) return 1;
  path->points = q;
  path->capacity = capacity;
  return 0;
}

int GesturesInternal_addElementToPath(Gestures_Path *path, int32_t x, int32_t y) {
  if (path == nullptr) return 16;
  if (path->points == nullptr || path->capacity < 2 || path->capacity < path->count) return 8;
  if (path->count == path->capacity) {
    // Doubling would overflow int32_t above this capacity. Normally a path of capacity 2 grows to
    // 4 when its third point arrives.
    if (path->capacity > INT32_MAX / 2) return 1;
    int rc = GesturesInternal_resizePath(path, path->capacity * 2);
    if (rc != 0) return rc;
  }
  path->points[path->count++] = {x, y};
  return 0;
}

int Gestures_addPointToPath(Gestures_Path *path, int32_t x, int32_t y) {
  return GesturesInternal_addElementToPath(path, x, y);
}

int32_t Gestures_getPathElementCount(const Gestures_Path *path) {
  return path != nullptr ? path->count : 0;
}

int Gestures_getPathPoint(const Gestures_Path *path, int32_t index, Point *out) {
  if (path == nullptr || out == nullptr) return 16;
  if (index < 0 || index >= path->count || path->points == nullptr) return 8;
  *out = path->points[index];
  return 0;
}

Gestures_Path *GesturesInternal_copyPath(const Gestures_Path *path) {
  if (path == nullptr || path->points == nullptr || path->count < 1) return nullptr;
  // A one-point path still needs capacity 2, the least createPath accepts; its count stays 1.
  Gestures_Path *p = GesturesInternal_createPath(path->count < 2 ? 2 : path->count);
  if (p == nullptr) return nullptr;
  for (int32_t i = 0; i < path->count; i++) p->points[i] = path->points[i];
  p->count = path->count;
  return p;
}

Gestures_Path *Gestures_copyPath(const Gestures_Path *path) { return GesturesInternal_copyPath(path); }

void Gestures_destroyPath(Gestures_Path *path) {
  if (path == nullptr) return;
  Pal_Mem_free(path->points);
  Pal_Mem_free(path);
}

// Rewrites the points in place, with the smallest x and y moved to 0. For x from 10 to 19 and w =
// 100, width is 10 and x = 19 becomes 9 * 100 / 10 = 90, stored as 90 << 16.
int GesturesInternal_scaleGestureToCanvas(Gestures_Path *path, int32_t w, int32_t h) {
  if (path == nullptr || path->points == nullptr) return 16;
  if (path->count < 1) return 8;
  int64_t minX = path->points[0].x, maxX = minX, minY = path->points[0].y, maxY = minY;
  for (int32_t i = 1; i < path->count; i++) {
    const Point &p = path->points[i];
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  // The added 1 keeps both divisors above zero; a size of 1 by 1 means that all points coincide.
  int64_t width = maxX + 1 - minX, height = maxY + 1 - minY;
  if (width <= 1 && height <= 1) return 8;
  // A nearly straight stroke keeps its thin side at the drawn size, since stretching it to the
  // canvas would magnify small wobbles. At 100 by 20, 20 < 25, so a y offset of 19 stays 19.
  if (height < width / 4) {
    height = 1;
    h = 1;
  } else if (width < height / 4) {
    width = 1;
    w = 1;
  }
  for (int32_t i = 0; i < path->count; i++) {
    Point &p = path->points[i];
    p.x = (int32_t)(((p.x - minX) * ((int64_t)w << 16)) / width);
    p.y = (int32_t)(((p.y - minY) * ((int64_t)h << 16)) / height);
  }
  return 0;
}

// Replaces the points with up to n at equal distances along the polyline. A length of 100 with n =
// 4 gives step 25 and points at 0, 25, 50 and 75; the end point itself is not kept.
int GesturesInternal_repositionPointsOnPath(Gestures_Path *path, int32_t n) {
  if (path == nullptr || path->points == nullptr) return 16;
  if (n < 2 || path->count < 1) return 8;
  int64_t total = 0;
  for (int32_t i = 1; i < path->count; i++) {
    const Point &a = path->points[i - 1], &b = path->points[i];
    total += Wasp_Length(a.x, a.y, b.x, b.y);
  }
  int64_t step = total / n;
  // Too short to divide: the path stays as it was, and the caller has to check its count.
  if (step == 0) return 0;
  Point *out = (Point *)Pal_Mem_malloc((size_t)n * sizeof(Point));
  if (out == nullptr) return 1;
  out[0] = path->points[0];
  int32_t made = 1, next = 1;
  Point at = path->points[0];
  int64_t covered = 0; // along the polyline since the last point made
  while (made < n && next < path->count) {
    Point to = path->points[next];
    int64_t d = Wasp_Length(at.x, at.y, to.x, to.y);
    // next does not advance here, so one long segment can yield several points. With step 25 and
    // segments of 10 and 40, the first only adds 10 to covered, and the next point lies 15 into
    // the second.
    if (covered + d >= step) {
      Point q;
      Point_project(&q, at, to, (int32_t)(step - covered));
      out[made++] = q;
      at = q;
      covered = 0;
    } else {
      covered += d;
      at = to;
      next++;
    }
  }
  // The old points are read until the loop ends, so they can be freed only now.
  Pal_Mem_free(path->points);
  path->points = out;
  path->count = made;
  path->capacity = n;
  return 0;
}

// On success the group owns path, now normalised in place. On failure the caller still owns it,
// though its points may already be scaled.
int GesturesInternal_addGestureToList(Gestures_Library *library, Gestures_Group *group,
                                      Gestures_Path *path, int8_t id) {
  if (library == nullptr || group == nullptr || path == nullptr) return 16;
  if (path->points == nullptr || path->count < 2) return 8;
  // Allocated before normalising, so running out of memory here leaves the path untouched.
  Gestures_Entry *e = (Gestures_Entry *)Pal_Mem_calloc(1, sizeof(Gestures_Entry));
  if (e == nullptr) return 1;
  int rc = normalise(path, library->pointsPerPath);
  if (rc != 0) {
    Pal_Mem_free(e);
    return rc;
  }
  e->path = path;
  e->id = id;
  // New entries go to the front, so a lookup by a duplicate id finds the latest one.
  e->next = group->first;
  group->first = e;
  return 0;
}

int Gestures_addGesture(Gestures_Library *library, Gestures_Group *group, Gestures_Path *path,
                        int8_t id) {
  return GesturesInternal_addGestureToList(library, group, path, id);
}

// Gives the caller its own copy of the normalised points, not of those first drawn. An unknown id
// returns 0 with a null *out, so check both.
int Gestures_getPathForId(Gestures_Library *library, Gestures_Group *group, int8_t id,
                          Gestures_Path **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (library == nullptr || group == nullptr) return 16;
  for (Gestures_Entry *e = group->first; e != nullptr; e = e->next) {
    if (e->id != id) continue;
    *out = GesturesInternal_copyPath(e->path);
    return *out != nullptr ? 0 : 1;
  }
  return 0;
}

// Fills results with the best matches, highest score first. Entries sharing an id are scored
// separately, so an id can appear more than once.
int GesturesInternal_recognise(Gestures_Library *library, Gestures_Group *group,
                               const Gestures_Path *path, int32_t maximum, int32_t *count,
                               Gestures_MatchResult *results) {
  if (library == nullptr || group == nullptr || path == nullptr || count == nullptr ||
      results == nullptr || maximum <= 0) {
    return 16;
  }
  *count = 0;
  if (path->points == nullptr || path->count < 2) return 8;
  Gestures_Path *stroke = GesturesInternal_copyPath(path);
  if (stroke == nullptr) return 1;
  int32_t n = library->pointsPerPath;
  int rc = normalise(stroke, n);
  if (rc != 0) {
    Gestures_destroyPath(stroke);
    return rc;
  }
  for (Gestures_Entry *e = group->first; e != nullptr; e = e->next) {
    if (e->path == nullptr || e->path->count < n) continue;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; i++) {
      const Point &a = stroke->points[i], &b = e->path->points[i];
      sum += Wasp_Length(a.x, a.y, b.x, b.y);
    }
    // The mean distance costs 2 points per canvas unit: a mean of 10 gives 100 - 20 = 80, and 50
    // or more gives 0. Dividing by 65536 removes the fixed-point fraction.
    int64_t score = 100 - ((100 * (sum / n)) / 50) / 65536;
    if (score < 0) score = 0;
    // Finds the slot after all scores at least as high, so on a tie the entry met first stays
    // ahead.
    int32_t at = 0;
    while (at < *count && results[at].score >= score) at++;
    if (at >= maximum) continue;
    // A full list loses its lowest result. With maximum 3 and 90, 80, 70, a score of 85 gets at =
    // 1; 80 moves over 70, leaving 90, 85, 80.
    int32_t last = *count < maximum ? *count : maximum - 1;
    for (int32_t i = last; i > at; i--) results[i] = results[i - 1];
    results[at] = {e->id, (int32_t)score};
    if (*count < maximum) (*count)++;
  }
  Gestures_destroyPath(stroke);
  return 0;
}

int Gestures_matchGesture(Gestures_Library *library, Gestures_Group *group,
                          const Gestures_Path *path, int32_t maximum, int32_t *count,
                          Gestures_MatchResult *results) {
  return GesturesInternal_recognise(library, group, path, maximum, count, results);
}
