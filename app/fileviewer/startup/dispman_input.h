// The input translator between the host-event handlers and the UI-events
// component: engine key codes become the toolkit's key codes, key,
// input-method text and pointer events go on to the component, and three
// pointer gestures are recognised from the raw stream (click, double click
// and hold) with a distance and a time threshold that follow the properties
// "QuarelInt_wanderThreshold" and "QuarelInt_clickDragTimeThreshold".
//
// Pointer events reach the component as UI pointer events whose phase word
// is 0x100 + kind: 0 down, 1 up, 4 move (raw), 2 click, 3 double click and
// 8 hold (recognised here). Key events carry the toolkit code, 1 for a
// press or 0 for a release, and the press's extra value.
#pragma once

#include <stdint.h>

struct IUIEventComponentClass;
struct Kelda_Context;

enum {
  DispmanInput_Idle = 0,
  DispmanInput_Pressed = 1,
  DispmanInput_Clicked = 2,
  DispmanInput_PressedAgain = 3,
  DispmanInput_DoubleClicked = 4
};

enum {
  DispmanInput_Down = 0,
  DispmanInput_Up = 1,
  DispmanInput_Click = 2,
  DispmanInput_DoubleClick = 3,
  DispmanInput_Move = 4,
  DispmanInput_Hold = 8
};

// The toolkit's code for "no key".
enum { DispmanInput_NoKey = 0xFFFF00 };

typedef struct DispmanInput {
  struct IUIEventComponentClass *uiEvents;
  int state;
  int pressedButton;
  int lastX, lastY;
  int pressX, pressY;
  uint32_t pressTime;
  int wanderThreshold; // pixels
  int timeThreshold;   // milliseconds
  int holdTimer;       // 0 when no hold timer runs
  int callbacks;       // bit 0, bit 1: the two threshold callbacks are registered
} DispmanInput;

// A new translator for the component (null allowed: events then go
// nowhere), or null when out of memory. Copies the engine's key
// configuration into the toolkit's.
DispmanInput *DispmanInput_create(struct IUIEventComponentClass *uiEvents);
// Removes the hold timer, any hold already queued for the core thread and
// the threshold callbacks, then frees the record. Null allowed.
void DispmanInput_destroy(DispmanInput *input);

// The toolkit's key code of an engine key code: the table's code, the code
// itself for a character (below 0x10000), else DispmanInput_NoKey.
int DispmanInput_translateKey(int engineKey);

void DispmanInput_keyDown(DispmanInput *input, int engineKey, int extra);
void DispmanInput_keyUp(DispmanInput *input, int engineKey);
// committed: 0 composing, 1 committed. The text stays the caller's.
void DispmanInput_imeTextEvent(DispmanInput *input, int committed, const char *text);
// kind DispmanInput_Down, _Up or _Move; time in milliseconds.
void DispmanInput_mouseEvent(DispmanInput *input, int kind, uint32_t time, int button, int x, int y);

// The change callback of the two threshold properties; 0.
int thresholdsCallback(struct Kelda_Context *ctx, void *input, const char *key, int type);

// What the hold timer does when it expires (on the timer thread): queues
// DispmanInput_holdExpired for the core thread. 0 when queued.
int DispmanInput_queueHold(DispmanInput *input);
// Sends the hold gesture as the core thread does when the hold timer has
// expired (the timer thread only queues this). For the core thread.
void DispmanInput_holdExpired(DispmanInput *input);
