// The engine-side twins of the host API (quarel_api.h): the same requests,
// callable from soft threads. All but QevCore take noReschedule after the
// core: nonzero blocks scheduler reschedules while the event is queued.
// Functions marked "needs slot" return 0 and send nothing when the product
// has no handler in that slot; "shut-down gate" ones return 0 once a
// resolve-before-shut-down function holds the shut-down off.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/core/quarel_api.h"

// The TCP layer as the host's notifications reach it: the network fills
// this table in the engine context (Core_Slot::networkHooks) when its
// TCP layer starts and clears it when it stops; without it a notification
// wakes nothing.
struct Qev_NetworkHooks {
  // 1 when a waiting request was woken.
  int (*tcpNotify)(Quarel_Context *core, unsigned sequenceNumber, void *requestHandle);
  void (*tcpConnectionReady)(Quarel_Context *core, QuarelConnectionResult result);
};

int QevCore_start(Alien_Context *host, void *startData, Quarel_ProductEntry entry,
                  Pal_ThreadModel_Initialiser threadModel, int flags);
int QevCore_keyPress(Quarel_Context *core, int key, int repeat);
int QevCore_keyRelease(Quarel_Context *core, int key);
int QevCore_timerExpiry(Quarel_Context *core, unsigned long reference);
int QevCore_expose(Quarel_Context *core);
int QevCore_hide(Quarel_Context *core);
int QevCore_shutDown(Quarel_Context *core);
void QevCore_suspend(Quarel_Context *core);
void QevCore_resume(Quarel_Context *core);
int QevCore_yieldImmediately(Quarel_Context *core);
void QevCore_yieldNow(Quarel_Context *core);
void QevCore_setTimeSlice(Quarel_Context *core, int period, int slice);
void QevCore_setKeyBehaviour(Quarel_Context *core, int a, int b);
void QevCore_getKeyBehaviour(Quarel_Context *core, int *a, int *b);

// At most one of the flag bits 0x01, 0x02, 0x04 and 0x20.
int QevDocument_load(Quarel_Context *core, int noReschedule, const char *path, void *view, int flags);
int QevDocument_reload(Quarel_Context *core, int noReschedule, void *view, int flags);
int QevDocument_loadUrl(Quarel_Context *core, int noReschedule, const char *url, void *view,
                        int flags);
int QevDocument_loadUrlUserInput(Quarel_Context *core, int noReschedule, const char *url,
                                 void *view, int flags);
int QevDocument_loadFromMemory(Quarel_Context *core, int noReschedule, const void *bytes,
                               size_t length, const char *name, void *view, int flags);
int QevDocument_stop(Quarel_Context *core, int noReschedule, void *view);
int QevDocument_close(Quarel_Context *core, int noReschedule, void *view);
int QevDocument_getPageSummaryText(Quarel_Context *core, int noReschedule, intptr_t a, intptr_t b);

int QevScreen_resizeRotate(Quarel_Context *core, int noReschedule, int width, int height, int a,
                           int b, int rotation);
int QevScreen_physicalRotation(Quarel_Context *core, int noReschedule, int rotation);
int QevScreen_setActiveRectangle(Quarel_Context *core, int noReschedule, int a, int b, int c, int d);
int QevScreen_redraw(Quarel_Context *core, int noReschedule);
int QevScreen_redrawAsked(Quarel_Context *core, int noReschedule);
int QevScreen_capture(Quarel_Context *core, int noReschedule, int a, int b, int c);
int QevScreen_notifyHwOrientationChange(Quarel_Context *core, int noReschedule, int a, int b, int c);

// code 22 down, 23 move, 24 up.
int QevPointer_event(Quarel_Context *core, int noReschedule, unsigned long time, int id, int x,
                     int y, int code);
int QevPointer_setPosition(Quarel_Context *core, int noReschedule, int x, int y);
int QevIme_setKeyboardVisible(Quarel_Context *core, int noReschedule, int a, int b);
int QevIme_setCommittedText(Quarel_Context *core, int noReschedule, const char *text);
int QevIme_setComposingText(Quarel_Context *core, int noReschedule, const char *text);
// From a soft thread the value is applied before the call returns.
int QevConfig_setInt(Quarel_Context *core, int noReschedule, const char *key, int value);
int QevConfig_setString(Quarel_Context *core, int noReschedule, const char *key, const char *value);
