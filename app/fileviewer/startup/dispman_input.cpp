/*
 * Feeds one UI-events component with the host's key, text and pointer input and recognises click,
 * double click and hold on the way. A raw pointer event is forwarded before the gesture state
 * machine looks at it, so a gesture arrives after the raw event that completes it. A first press
 * starts a timer; its expiry only queues a custom event, and the core thread then sends the hold
 * under the component lock. The engine context is reached through the component, so a translator
 * without one has no timer, callbacks or queue.
 */
#include "app/fileviewer/startup/dispman_input.h"

#include <string.h>

#include "libraries/core/app_event.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ui_events.h"

namespace {

// One engine code and the toolkit code it becomes. The first matching row wins, and the table is
// asked before the character rule: 3 has a row, so it becomes 0xFFFF01 like 0x101D0 instead of
// passing through as character 3.
struct KeyRow {
  int engine;
  int ui;
};

// Searched in this order. After Page Up and Page Down come the desktop's
// view keys (first page, last page, zoom in, zoom out, fit page); the last
// four rows are the cursor keys as this host's keyboard sends them (left
// 1, right 2, up 3, down 4).
const KeyRow Keys[] = {
    {0x101D0, 0xFFFF01}, {0x101D1, 0xFFFF02}, {0x101D2, 0xFFFF03}, {0x101D3, 0xFFFF04},
    {0x101D4, 0xFFFF0E}, {0x101D7, 0xFFFF05}, {0x101D8, 0xFFFF06}, {0x101D9, 0xFFFF07},
    {0x101DA, 0xFFFF08}, {0x101DB, 0xFFFF15}, {0x10234, 0xFFFF09}, {0x10235, 0xFFFF0A},
    {0x10236, 0xFFFF0B}, {0x10237, 0xFFFF0C}, {0x101D5, 0xFFFF13}, {0x101D6, 0xFFFF14},
    {0x101DC, 0xFFFF11}, {0x101DD, 0xFFFF16}, {0x101DE, 0xFFFF17}, {0x101DF, 0xFFFF18},
    {0x101E0, 0xFFFF19},
    {3, 0xFFFF01},       {4, 0xFFFF02},       {1, 0xFFFF03},       {2, 0xFFFF04},
};

// One key setting: the engine property read, the toolkit property written, and the engine code
// used as the default of the read. The default is translated like a read value, so the pan-up
// default 0x101D0 is stored as 0xFFFF01, while 0 stays 0.
struct KeyConfigRow {
  const char *engine;
  const char *toolkit;
  int def;
};

const KeyConfigRow KeyConfig[] = {
    {"QuarelConfig_zoomInKey", "KeyConfig_zoomInKey", 0},
    {"QuarelConfig_zoomOutKey", "KeyConfig_zoomOutKey", 0},
    {"QuarelConfig_rotateKey", "KeyConfig_rotateKey", 0},
    {"QuarelConfig_previousPageKey", "KeyConfig_previousPageKey", 0},
    {"QuarelConfig_nextPageKey", "KeyConfig_nextPageKey", 0},
    {"QuarelConfig_fitPageKey", "KeyConfig_fitPageKey", 0},
    {"QuarelConfig_fitWidthKey", "KeyConfig_fitWidthKey", 0},
    {"QuarelConfig_fitHeightKey", "KeyConfig_fitHeightKey", 0},
    {"QuarelConfig_firstPageKey", "KeyConfig_firstPageKey", 0},
    {"QuarelConfig_lastPageKey", "KeyConfig_lastPageKey", 0},
    {"QuarelConfig_panUpKey", "KeyConfig_panUpKey", 0x101D0},
    {"QuarelConfig_panDownKey", "KeyConfig_panDownKey", 0x101D1},
    {"QuarelConfig_panLeftKey", "KeyConfig_panLeftKey", 0x101D2},
    {"QuarelConfig_panRightKey", "KeyConfig_panRightKey", 0x101D3},
    {"QuarelConfig_panUpFullScreenKey", "KeyConfig_panUpFullScreenKey", 0},
    {"QuarelConfig_panDownFullScreenKey", "KeyConfig_panDownFullScreenKey", 0},
    {"QuarelConfig_panLeftFullScreenKey", "KeyConfig_panLeftFullScreenKey", 0},
    {"QuarelConfig_panRightFullScreenKey", "KeyConfig_panRightFullScreenKey", 0},
    {"QuarelConfig_selectKey", "KeyConfig_selectKey", 0x101D7},
    {"QuarelConfig_defocusKey", "KeyConfig_defocusKey", 0},
    {"QuarelConfig_defocus2Key", "KeyConfig_defocus2Key", 0},
    {"QuarelConfig_historyBackKey", "KeyConfig_historyBackKey", 0},
    {"QuarelConfig_historyForwardKey", "KeyConfig_historyForwardKey", 0},
};

const char *const WanderKey = "QuarelInt_wanderThreshold";
const char *const TimeKey = "QuarelInt_clickDragTimeThreshold";
const int DefaultWander = 5;
const int DefaultTime = 500;

Kelda_Context *engineOf(const DispmanInput *input) {
  return input != nullptr && input->uiEvents != nullptr ? input->uiEvents->base.context : nullptr;
}

void send(DispmanInput *input, const UIEvent &e) {
  if (input->uiEvents == nullptr) return;
  IUIEventComponent_processUIEvent(input->uiEvents, &e);
}

void sendPointer(DispmanInput *input, int kind, int button, int x, int y, uint32_t time) {
  UIEvent e = {UIEvent_Pointer, {x, y, 0x100 + kind, button}, nullptr, time};
  send(input, e);
}

// The custom event that ends a hold's trip to the core thread. The lock covers both the state
// check in DispmanInput_holdExpired and the send into the component.
void holdOnCoreThread(Quarel_Context *, void *data) {
  DispmanInput *input = (DispmanInput *)data;
  Kelda_Context *ctx = engineOf(input);
  Comp_lock(ctx);
  DispmanInput_holdExpired(input);
  Comp_unlock(ctx);
}

// Picks out only the holds queued for this record: the event must carry both holdOnCoreThread and
// the record's address, the two values DispmanInput_queueHold hands over. If one side changes the
// other has to follow, or DispmanInput_destroy leaves a hold behind.
int isQueuedHold(AppEvent *event, void *input) {
  return event->kind == 1 && event->e.code == AppEvent_Custom &&
         event->e.data[0] == (intptr_t)holdOnCoreThread && event->e.data[1] == (intptr_t)input;
}

// On the timer thread: the gesture itself is sent from the core thread.
void holdTimer(Kelda_Context *, void *dataOrInfo) {
  Event_TimerInfo *info = (Event_TimerInfo *)dataOrInfo;
  if (info != nullptr && DispmanInput_queueHold((DispmanInput *)info->data) == 1) Error_setIgnoreErrOom();
}

void removeHoldTimer(DispmanInput *input) {
  Kelda_Context *ctx = engineOf(input);
  if (input->holdTimer != 0 && ctx != nullptr && ctx->events != nullptr)
    Event_deregisterTimerById(ctx->events, &input->holdTimer);
  input->holdTimer = 0;
}

// Forgets the press. With the state Idle, a release that follows sends no click.
void cancel(DispmanInput *input) {
  removeHoldTimer(input);
  input->state = DispmanInput_Idle;
  input->pressedButton = 0;
}

int outside(const DispmanInput *input, int x, int y, uint32_t time) {
  int dx = x - input->pressX, dy = y - input->pressY;
  // Subtracting unsigned and then reading the result as signed survives a wrap of the millisecond
  // clock: a press at 0xFFFFFFF0 and an event at 0x10 are 32 ms apart.
  int32_t dt = (int32_t)(time - input->pressTime);
  // The limits themselves still count as inside: with the defaults a move of 5 pixels or an age of
  // 500 ms keeps the press, 6 pixels or 501 ms ends it. Each axis is tested alone, so the area is
  // a square.
  return (dx < 0 ? -dx : dx) > input->wanderThreshold || (dy < 0 ? -dy : dy) > input->wanderThreshold ||
         (dt < 0 ? -dt : dt) > input->timeThreshold;
}

} // namespace

int DispmanInput_queueHold(DispmanInput *input) {
  Kelda_Context *ctx = engineOf(input);
  if (ctx == nullptr || ctx->core == nullptr) return Error_BadArgument;
  return OsHooks_queueCustomEvent(ctx->core, holdOnCoreThread, input, nullptr);
}

int DispmanInput_translateKey(int engineKey) {
  for (const KeyRow &row : Keys)
    if (row.engine == engineKey) return row.ui;
  // Codes with no row pass only as characters: 0x41 comes back unchanged, while 0x20000 or a
  // negative code gives DispmanInput_NoKey.
  return engineKey >= 0 && engineKey < 0x10000 ? engineKey : DispmanInput_NoKey;
}

int thresholdsCallback(Kelda_Context *ctx, void *data, const char *key, int) {
  DispmanInput *input = (DispmanInput *)data;
  if (input == nullptr || key == nullptr || ctx == nullptr) return 0;
  if (strcmp(key, WanderKey) == 0)
    input->wanderThreshold = (int)Pal_Properties_getInt(ctx, ctx->properties, WanderKey, DefaultWander);
  else if (strcmp(key, TimeKey) == 0)
    input->timeThreshold = (int)Pal_Properties_getInt(ctx, ctx->properties, TimeKey, DefaultTime);
  return 0;
}

DispmanInput *DispmanInput_create(IUIEventComponentClass *uiEvents) {
  DispmanInput *input = (DispmanInput *)Pal_Mem_calloc(1, sizeof *input);
  if (input == nullptr) return nullptr;
  input->uiEvents = uiEvents;
  // Fixed thresholds where the properties cannot be followed.
  input->wanderThreshold = DefaultWander;
  input->timeThreshold = DefaultTime;
  Kelda_Context *ctx = engineOf(input);
  if (ctx == nullptr) return input;
  if (Pal_Properties_registerCallback(ctx, WanderKey, thresholdsCallback, input, 1) == 0)
    input->callbacks |= 1;
  if (Pal_Properties_registerCallback(ctx, TimeKey, thresholdsCallback, input, 1) == 0)
    input->callbacks |= 2;
  // Both callbacks are needed, bits 1 and 2 making 3; if just one registered, both thresholds are
  // set back to the defaults.
  if (input->callbacks != 3) {
    input->wanderThreshold = DefaultWander;
    input->timeThreshold = DefaultTime;
  }
  if (ctx->properties != nullptr)
    for (const KeyConfigRow &row : KeyConfig) {
      int engineKey = (int)Pal_Properties_getInt(ctx, ctx->properties, row.engine, (uint32_t)row.def);
      Pal_Properties_setInt(ctx, ctx->properties, row.toolkit, (uint32_t)DispmanInput_translateKey(engineKey), 0);
    }
  return input;
}

void DispmanInput_destroy(DispmanInput *input) {
  if (input == nullptr) return;
  Kelda_Context *ctx = engineOf(input);
  if (ctx != nullptr) {
    // The timer goes before the queue is searched; the other way round it could still queue a hold
    // after the search.
    removeHoldTimer(input);
    // A hold the timer already queued must not reach a freed record.
    AppEvent_Queue *queue = ctx->core != nullptr ? OsHooks_getEventQueue(ctx->core) : nullptr;
    if (queue != nullptr) AppEvent_removeCustom(queue, input, isQueuedHold);
    if ((input->callbacks & 1) && Pal_Properties_unregisterCallback(ctx, WanderKey, thresholdsCallback, input) == 1)
      Error_setIgnoreErrOom();
    if ((input->callbacks & 2) && Pal_Properties_unregisterCallback(ctx, TimeKey, thresholdsCallback, input) == 1)
      Error_setIgnoreErrOom();
  }
  Pal_Mem_free(input);
}

void DispmanInput_keyDown(DispmanInput *input, int engineKey, int extra) {
  int code = DispmanInput_translateKey(engineKey);
  if (input == nullptr || input->uiEvents == nullptr || code == DispmanInput_NoKey) return;
  UIEvent e = {UIEvent_Key, {code, 1, extra, 0}, nullptr, 0};
  send(input, e);
}

void DispmanInput_keyUp(DispmanInput *input, int engineKey) {
  int code = DispmanInput_translateKey(engineKey);
  if (input == nullptr || input->uiEvents == nullptr || code == DispmanInput_NoKey) return;
  UIEvent e = {UIEvent_Key, {code, 0, 0, 0}, nullptr, 0};
  send(input, e);
}

void DispmanInput_imeTextEvent(DispmanInput *input, int committed, const char *text) {
  if (input == nullptr) return;
  UIEvent e = {UIEvent_Text, {committed, 0, 0, 0}, text, 0};
  send(input, e);
}

// A press and release at 0 and 100 ms send down, up, click; a second pair of the same button at
// 200 and 300 ms adds down, up, double click. Age and distance are measured from the first press
// throughout, so a second release at 600 ms, over the default 500, cancels instead. After a double
// click, further presses of that button inside the window start nothing.
void DispmanInput_mouseEvent(DispmanInput *input, int kind, uint32_t time, int button, int x, int y) {
  if (input == nullptr) return;
  input->lastX = x;
  input->lastY = y;
  sendPointer(input, kind, button, x, y, time);
  int press = kind == DispmanInput_Down;
  // A press of another button ends the running gesture and then, the state being Idle again,
  // starts its own below.
  if ((press && button != input->pressedButton) ||
      (input->state != DispmanInput_Idle && outside(input, x, y, time)))
    cancel(input);
  // A move can cancel the press above but otherwise leaves the hold timer running; a press or a
  // release ends the wait for a hold.
  if (kind == DispmanInput_Move) return;
  removeHoldTimer(input);
  if (press) {
    if (input->state == DispmanInput_Idle) {
      input->pressX = x;
      input->pressY = y;
      input->pressTime = time;
      input->pressedButton = button;
      input->state = DispmanInput_Pressed;
      Kelda_Context *ctx = engineOf(input);
      if (ctx != nullptr && ctx->events != nullptr &&
          Event_registerTimerFunctionRetId(ctx, ctx->events, input->timeThreshold, 0, holdTimer, input,
                                           &input->holdTimer) == 1)
        Error_setIgnoreErrOom();
    } else if (input->state == DispmanInput_Clicked) {
      // No timer is started for the second press, so a hold comes only from the first.
      input->state = DispmanInput_PressedAgain;
    }
  } else if (kind == DispmanInput_Up) {
    if (input->state == DispmanInput_Pressed) {
      input->state = DispmanInput_Clicked;
      sendPointer(input, DispmanInput_Click, button, x, y, time);
    } else if (input->state == DispmanInput_PressedAgain) {
      input->state = DispmanInput_DoubleClicked;
      sendPointer(input, DispmanInput_DoubleClick, button, x, y, time);
    }
  }
}

void DispmanInput_holdExpired(DispmanInput *input) {
  if (input == nullptr) return;
  input->holdTimer = 0;
  // A hold the timer queued just before the release (or before a wander
  // cancelled the press) comes after it: the press it was for is over.
  if (input->state != DispmanInput_Pressed) return;
  // Uses the latest pointer position but the time the hold was due: a press at 1000 with a 500 ms
  // threshold reports 1500, however long the event waited in the queue. The state stays Pressed,
  // and a release past the threshold then cancels without a click.
  sendPointer(input, DispmanInput_Hold, input->pressedButton, input->lastX, input->lastY,
              input->pressTime + (uint32_t)input->timeThreshold);
}
