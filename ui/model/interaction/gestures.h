// Gesture recognition by shape. A stroke is a path of points; templates are
// paths too, kept in a group, each with a small id. Before two paths are
// compared each is moved to the origin, scaled onto a 100 × 100 canvas
// (16.16 units; a flat stroke keeps its thin side unscaled) and resampled to
// a fixed number of points equally spaced along it. A template scores 100
// minus twice the mean distance between corresponding points.
//
// Results: 0 success, 1 out of memory, 8 an unusable value, 16 a missing
// pointer.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

typedef struct Gestures_Settings {
  int32_t pointsPerPath;
} Gestures_Settings;

typedef struct Gestures_Library {
  int32_t pointsPerPath;
} Gestures_Library;

typedef struct Gestures_Path {
  int32_t count;
  int32_t capacity;
  Point *points;
} Gestures_Path;

typedef struct Gestures_Entry {
  Gestures_Path *path; // owned
  int8_t id;
  struct Gestures_Entry *next;
} Gestures_Entry;

typedef struct Gestures_Group {
  Gestures_Entry *first;
} Gestures_Group;

typedef struct Gestures_MatchResult {
  int32_t id;
  int32_t score; // 0 to 100
} Gestures_MatchResult;

enum { Gestures_DefaultPoints = 30, Gestures_Canvas = 100 };

// settings is optional (30 points per path); fewer than 2 points gives 8.
int Gestures_initialise(Gestures_Library **out, const Gestures_Settings *settings);
void Gestures_finalise(Gestures_Library *library);
int Gestures_createGroup(Gestures_Library *library, Gestures_Group **out);
// Frees every template path with the group; null allowed.
void Gestures_destroyGroup(Gestures_Group *group);

// An empty path; null below a capacity of 2 or when memory runs out.
Gestures_Path *Gestures_createPath(int32_t capacity);
// A path holding a copy of the points; null for fewer than 2.
Gestures_Path *Gestures_createPathFromPoints(int32_t count, const Point *points);
// Appends a point, doubling a full path first.
int Gestures_addPointToPath(Gestures_Path *path, int32_t x, int32_t y);
int32_t Gestures_getPathElementCount(const Gestures_Path *path);
int Gestures_getPathPoint(const Gestures_Path *path, int32_t index, Point *out);
// A path of capacity = count with the same points; null for a null or empty
// path.
Gestures_Path *Gestures_copyPath(const Gestures_Path *path);
void Gestures_destroyPath(Gestures_Path *path);

// Normalises path in place and makes it the group's first template, owned
// by the group from then on. On failure nothing is added and the caller
// keeps the path. 8 for a stroke that is a point or too short to resample.
int Gestures_addGesture(Gestures_Library *library, Gestures_Group *group, Gestures_Path *path,
                        int8_t id);
// A copy of the first template with that id, or null (result 0) for none.
int Gestures_getPathForId(Gestures_Library *library, Gestures_Group *group, int8_t id,
                          Gestures_Path **out);
// Scores path against every template of group, newest first, and keeps the
// best maximum of them in results, highest first (equal scores in the order
// met); *count receives how many.
int Gestures_matchGesture(Gestures_Library *library, Gestures_Group *group,
                          const Gestures_Path *path, int32_t maximum, int32_t *count,
                          Gestures_MatchResult *results);

// The steps behind the calls above.
Gestures_Path *GesturesInternal_createPath(int32_t capacity);
int GesturesInternal_addElementToPath(Gestures_Path *path, int32_t x, int32_t y);
int GesturesInternal_resizePath(Gestures_Path *path, int32_t capacity);
Gestures_Path *GesturesInternal_copyPath(const Gestures_Path *path);
int GesturesInternal_addGestureToList(Gestures_Library *library, Gestures_Group *group,
                                      Gestures_Path *path, int8_t id);
int GesturesInternal_recognise(Gestures_Library *library, Gestures_Group *group,
                               const Gestures_Path *path, int32_t maximum, int32_t *count,
                               Gestures_MatchResult *results);
// Moves the path to the origin and scales it onto a w × h canvas in 16.16;
// 8 for a single point.
int GesturesInternal_scaleGestureToCanvas(Gestures_Path *path, int32_t w, int32_t h);
// Replaces the points by n points equally spaced along the path; a path too
// short to space leaves the points as they are.
int GesturesInternal_repositionPointsOnPath(Gestures_Path *path, int32_t n);
