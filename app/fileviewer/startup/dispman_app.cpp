/*
 * Takes key, pointer, text and application-state callbacks and passes them on to the input object
 * or the application manager. Each callback finds its DispmanApp through the core's
 * applicationHost and does nothing when there is none. Delivery happens under the component lock,
 * and key and pointer input is first turned to match the screen's input rotation. The conversions
 * themselves are plain functions of their arguments, kept apart from the callbacks that look up
 * the screen.
 */
#include "app/fileviewer/startup/dispman_app.h"

#include <string.h>

#include "app/fileviewer/startup/dispman_input.h"
#include "libraries/core/key_handler.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/display/context.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ui_events.h"

namespace {

// The four codes must stay consecutive and in this order, because DispmanApp_rotateKey uses the
// distance from ArrowUp as the table column.
const int ArrowUp = 0x101D0, ArrowDown = 0x101D1, ArrowLeft = 0x101D2, ArrowRight = 0x101D3;

// Rows: rotation 2, 3, 4; columns: up, down, left, right.
const int TurnedArrows[3][4] = {
    {ArrowLeft, ArrowRight, ArrowDown, ArrowUp},
    {ArrowDown, ArrowUp, ArrowRight, ArrowLeft},
    {ArrowRight, ArrowLeft, ArrowUp, ArrowDown},
};

IScreenClass *screenOf(DispmanApp *app) { return app != nullptr ? app->screen : nullptr; }

int pointer(Quarel_Context *core, int kind, intptr_t time, intptr_t button, intptr_t x, intptr_t y) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  int px = (int)x, py = (int)y;
  Comp_lock(app->engine);
  // Converted under the same lock as the delivery, so the screen is read and the event handed on
  // in one locked stretch.
  convertMouse(core, &px, &py);
  DispmanInput_mouseEvent(app->input, kind, (uint32_t)time, DispmanApp_pointerButton((int)button), px, py);
  Comp_unlock(app->engine);
  return 0;
}

// Calls fn on the application manager under the component lock.
template <typename Fn> int withApplications(Quarel_Context *core, Fn fn) {
  // fn runs before this returns, so callers may capture their arguments by reference. It is
  // skipped when there is no manager.
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  Comp_lock(app->engine);
  if (app->applicationManager != nullptr) fn(app->applicationManager, IApplicationMgr_methods(app->applicationManager));
  Comp_unlock(app->engine);
  return 0;
}

} // namespace

// The sense is inverted: a property of 0 turns arrow rotation on, and other values turn it off.
int DispmanApp_cursorKeysRotateFlag(uint32_t property) { return property == 0 ? 1 : 0; }

int DispmanApp_rotateKey(int key, int rotation, int rotate) {
  // These checks also keep the table lookup in bounds. For example, left (0x101D2) at rotation 2
  // reads row 0, column 2 and becomes down (0x101D1).
  if (!rotate || key < ArrowUp || key > ArrowRight || rotation < 2 || rotation > 4) return key;
  return TurnedArrows[rotation - 2][key - ArrowUp];
}

void DispmanApp_convertPoint(int r, int w, int h, int stereoMode, int *x, int *y) {
  if (x == nullptr || y == nullptr) return;
  // Each half of a side-by-side picture stands for the full width, so x is doubled and wrapped.
  // With a limit of 1280, 300 becomes 600, and 700 becomes 1400 and then 120.
  if (stereoMode == UnidispContext_SideBySide || stereoMode == 16) {
    *x *= 2;
    // At rotations 2 and 4 the incoming x runs along the screen's height, so h is the limit.
    int limit = (r == 2 || r == 4) ? h : w;
    if (*x >= limit) *x -= limit;
  }
  // Both inputs are copied first, since the turned cases need the old x after *x has been
  // overwritten. With w 480 and h 800, the point (100, 30) becomes (30, 700) at rotation 2, (380,
  // 770) at 3 and (450, 100) at 4.
  int ox = *x, oy = *y;
  switch (r) {
  case 3: *x = w - ox; *y = h - oy; break;
  case 4: *x = w - oy; *y = ox; break;
  case 2: *x = oy; *y = h - ox; break;
  default: break;
  }
}

int DispmanApp_pointerButton(int button) {
  if (button == 1 || button == 2 || button == 3) return button;
  // Other small values count as button 1, so 0 and 7 both give 1. Values such as 0x8001 or -1 pass
  // through unchanged.
  return (int16_t)button >= 0 && button < 0x8000 ? 1 : button;
}

int64_t DispmanApp_reserveSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Scales with the screen area, 480 by 800 giving 1024 units of 512 bytes, or 524288. Widening
  // first keeps the products from overflowing an int, and the divisions round down, so the order
  // of the steps affects the result.
  int64_t size = (((int64_t)width * 1024) / 480) * height / 800 * 512;
  return size > DispmanApp_ReserveCap ? (int64_t)DispmanApp_ReserveCap : size;
}

int DispmanApp_displayRotation(int rotation) {
  // Rotation 3, the half turn, gives 2; the opposite quarter turns 2 and 4 give -1 and 1; other
  // values give 0.
  return rotation == 2 ? -1 : rotation == 3 ? 2 : rotation == 4 ? 1 : 0;
}

DispmanApp *DispmanApp_get(Quarel_Context *core) {
  // The result is null for a null core or one without a host, and the callers here test for that.
  return core != nullptr ? (DispmanApp *)core->applicationHost : nullptr;
}

void DispmanApp_getDefaultConfig(intptr_t *word) {
  if (word != nullptr) *word = 1;
}

void *DispmanApp_getClientAppData(Quarel_Context *core) {
  DispmanApp *app = DispmanApp_get(core);
  return app != nullptr ? app->productData : nullptr;
}

UE2ClientContext *DispmanApp_getClientCtx(Quarel_Context *core) {
  DispmanApp *app = DispmanApp_get(core);
  return app != nullptr ? app->client : nullptr;
}

int DispmanApp_setUiModel(Kelda_Context *engine, const char *directory, int (*hook)(Kelda_Context *engine)) {
  if (engine == nullptr || directory == nullptr) return 0;
  uint16_t *existing = Pal_Properties_getString(engine, engine->properties, "Quarel_uiModelDirectory", nullptr);
  // A directory that is already set wins: the new one is ignored, the hook isn't called and the
  // result is still 0. The string just read belongs to this function and is freed.
  if (existing != nullptr) {
    Pal_Mem_free(existing);
    return 0;
  }
  size_t n = strlen(directory);
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof *copy);
  if (copy == nullptr) return 1;
  // Running to i == n copies the terminator too. The cast stops a byte such as 0xE9 from being
  // sign-extended to 0xFFE9; bytes are widened one by one, with no decoding of multi-byte
  // characters.
  for (size_t i = 0; i <= n; i++) copy[i] = (unsigned char)directory[i];
  // Called only when the directory is about to be set, and before it is; its result is ignored.
  if (hook != nullptr) hook(engine);
  Pal_Properties_setString(engine, engine->properties, "Quarel_uiModelDirectory", copy, 0);
  Pal_Mem_free(copy);
  return 0;
}

int convertKey(Quarel_Context *core, int key) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return key;
  // Rotation 1 leaves keys as they are, which is also the outcome when there is no screen to ask.
  int rotation = 1;
  if (app->screen != nullptr) IScreen_getInputRotation(app->screen, &rotation);
  return DispmanApp_rotateKey(key, rotation, app->cursorKeysRotate);
}

void convertMouse(Quarel_Context *core, int *x, int *y) {
  DispmanApp *app = DispmanApp_get(core);
  IScreenClass *screen = screenOf(app);
  // Without a screen the point stays untouched. A non-null screen also proves that app is
  // non-null, so app->engine can be used below.
  if (screen == nullptr) return;
  int r = 1, w = 0, h = 0;
  IScreen_getInputRotation(screen, &r);
  IScreen_getInputDimensions(screen, &w, &h);
  DispmanApp_convertPoint(r, w, h, UnidispContext_getStereoMode(app->engine), x, y);
}

int keyPressEventFn(Quarel_Context *core, intptr_t key, intptr_t extra, intptr_t, intptr_t, intptr_t) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  Comp_lock(app->engine);
  int converted = convertKey(core, (int)key);
  DispmanInput_keyDown(app->input, converted, (int)extra);
  Comp_unlock(app->engine);
  // Runs after the lock is released and gets the key as it came in, not the rotated one.
  KeyHandler_generateSoftEvents(app->engine, (int)key, (int)extra);
  return 0;
}

int keyReleaseEventFn(Quarel_Context *core, intptr_t key, intptr_t, intptr_t, intptr_t, intptr_t) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  Comp_lock(app->engine);
  int converted = convertKey(core, (int)key);
  DispmanInput_keyUp(app->input, converted);
  Comp_unlock(app->engine);
  // As with a key press, the key handler is called only after the lock is released.
  KeyHandler_keyReleased(app->engine);
  return 0;
}

int pointerDownEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t) {
  return pointer(core, DispmanInput_Down, time, button, x, y);
}
int pointerMoveEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t) {
  return pointer(core, DispmanInput_Move, time, button, x, y);
}
int pointerUpEventFn(Quarel_Context *core, intptr_t time, intptr_t button, intptr_t x, intptr_t y, intptr_t) {
  return pointer(core, DispmanInput_Up, time, button, x, y);
}

// Shared by the two text callbacks, which differ only in the committed flag: 0 for text still
// being composed, 1 for final text. The integer argument carries a pointer to the characters.
static int text(Quarel_Context *core, int committed, intptr_t text) {
  DispmanApp *app = DispmanApp_get(core);
  if (app == nullptr) return 0;
  Comp_lock(app->engine);
  DispmanInput_imeTextEvent(app->input, committed, (const char *)text);
  Comp_unlock(app->engine);
  return 0;
}
int composingTextFn(Quarel_Context *core, intptr_t t, intptr_t, intptr_t, intptr_t, intptr_t) { return text(core, 0, t); }
int committedTextFn(Quarel_Context *core, intptr_t t, intptr_t, intptr_t, intptr_t, intptr_t) { return text(core, 1, t); }

int keyboardVisibleFn(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t, intptr_t, intptr_t) {
  return withApplications(core, [&](IApplicationMgrClass *m, IApplicationMgr_Methods *t) {
    t->notifyKeyboardVisible(m, (int)a, (int)b);
  });
}
int activateFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return withApplications(core, [](IApplicationMgrClass *m, IApplicationMgr_Methods *t) { t->notifyActivate(m); });
}
int deactivateFn(Quarel_Context *core, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return withApplications(core, [](IApplicationMgrClass *m, IApplicationMgr_Methods *t) { t->notifyDeactivate(m); });
}
// The size comes before the position in these arguments, and the manager is given them in the same
// order.
int activeRectFn(Quarel_Context *core, intptr_t width, intptr_t height, intptr_t x, intptr_t y, intptr_t) {
  return withApplications(core, [&](IApplicationMgrClass *m, IApplicationMgr_Methods *t) {
    t->notifyActiveRectangle(m, (int)width, (int)height, (int)x, (int)y);
  });
}
