// The gesture manager follows one pen stroke at a time: a pen down on a
// control starts a stroke, every move adds a point and asks the recogniser
// for the best template, and the pen up gives the final answer and ends the
// stroke. It owns a gesture library with four built-in templates (straight
// strokes up, down, left and right: ids 0 to 3) and can take more.
#pragma once

#include <stdint.h>

#include "ui/model/interaction/gestures.h"

// Pen event kinds read here, and the answer's kind.
enum {
  GestureManager_Gesture = 4,
  GestureManager_PenMove = 5,
  GestureManager_PenDown = 6,
  GestureManager_PenUp = 7
};

typedef struct GestureManager_PenEvent {
  int32_t kind;
  int32_t x;
  int32_t y;
} GestureManager_PenEvent;

typedef struct GestureManager_Answer {
  int32_t kind;   // GestureManager_Gesture
  int32_t moving; // 1 for a move, 0 for the pen up
  int32_t id;     // the best template
  uint8_t score;  // 0 to 100
} GestureManager_Answer;

typedef struct GestureManager {
  Gestures_Library *library;
  Gestures_Group *group;
  Gestures_Path *stroke;
  int32_t inProgress;
  int32_t nextId;
  void *startControl; // a component object holding a reference, or null
} GestureManager;

// 16 without out; 1 when memory runs out (nothing kept).
int GestureManager_create(GestureManager **out);
// Null allowed.
void GestureManager_destroy(GestureManager *manager);
// Adds a template; its id goes to out. 8 for fewer than 2 points or a
// stroke that cannot be normalised.
int GestureManager_addGesture(GestureManager *manager, int32_t count, const Point *points,
                              int32_t *id);
// Whether a stroke is being followed; out (optional) receives its control
// with a new reference, or null.
int GestureManager_inProgress(GestureManager *manager, void **control);
// Follows one pen event on control (a component object or null); true when
// answer was filled.
int GestureManager_checkForGesture(GestureManager *manager, void *control,
                                   const GestureManager_PenEvent *event,
                                   GestureManager_Answer *answer);
