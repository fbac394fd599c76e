// The engine's host API: the calls a host makes into the engine.
//
// Two families pack their arguments into events for the core (os_hooks.h):
// the Qev functions, which engine code may also call from soft threads (all
// but QevCore take a noReschedule word after the core), and the Quarel
// functions the host calls, each forwarding to its Qev twin with
// noReschedule 1. Start, keys, timer expiry, expose, hide and shut-down go
// through the core's door; everything else is queued for the core thread.
// The host makes every call with its mutex held (one thread inside the
// engine at a time), except the final QuarelApp_shutDown. Results are 1 for
// queued or done and 0 for refused, unless stated otherwise.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_tcp.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

// A product's entry point, handed to QuarelApp_start: called on the host's
// thread with the new core; nonzero when the product started.
typedef int (*Quarel_ProductEntry)(Quarel_Context *core, void *startRecord);

/* ---- core: start, keys, timer, life ------------------------------------------- */

// Starts an engine for host with the product entry and the soft-thread
// model; flags bit 0 lets the heap grow. startDataPtr may be null, else the
// pointer it holds is the start data. The product entry's result, or 0.
int QuarelApp_start(Alien_Context *host, void **startDataPtr, Quarel_ProductEntry entry,
                    Pal_ThreadModel_Initialiser threadModel, int flags);
// Delivers the expiry of the host timer armed by the engine.
int QuarelApp_timerExpiry(Quarel_Context *core, unsigned long timerId);
// keyHandler is unused by this engine.
int QuarelApp_keyPress(Quarel_Context *core, int keyCode, void *keyHandler);
int QuarelApp_keyRelease(Quarel_Context *core, int keyCode);
// 1 when the engine shut down (the core is gone), else 0.
int QuarelApp_shutDown(Quarel_Context *core);
int QuarelApp_exposed(Quarel_Context *core);
int QuarelApp_hidden(Quarel_Context *core);
// While suspended, timer expiries wait and the time does not count as
// engine up-time; resume replays a timer that fired meanwhile.
void QuarelApp_suspend(Quarel_Context *core);
void QuarelApp_resume(Quarel_Context *core);
int QuarelApp_yieldImmediately(Quarel_Context *core);
void QuarelApp_yieldNow(Quarel_Context *core);
// delay: the run period in ms; slice: the scheduler's time slice in ms.
void QuarelApp_setTimeSlice(Quarel_Context *core, int delay, int slice);
void QuarelApp_setKeyBehaviour(Quarel_Context *core, int a, int b);
void QuarelApp_getKeyBehaviour(Quarel_Context *core, int *a, int *b);
void QuarelApp_keyboardVisible(Quarel_Context *core, int present, int visible);
int QuarelApp_activate(Quarel_Context *core);
int QuarelApp_deactivate(Quarel_Context *core);
// A null text sends nothing and returns 1.
int QuarelApp_commitText(Quarel_Context *core, const char *text);
int QuarelApp_composingText(Quarel_Context *core, const char *text);

/* ---- documents -------------------------------------------------------------------- */

// pathPtr may be null (reload), else the 8-bit path it holds is loaded.
int QuarelApp_loadDocument(Quarel_Context *core, const char **pathPtr, void *view, int flags);
int QuarelApp_reloadDocument(Quarel_Context *core, void *view, int flags);
int QuarelApp_stopDocument(Quarel_Context *core, void *view);
int QuarelApp_closeDocument(Quarel_Context *core, void *view);
int QuarelApp_loadDocumentUrl(Quarel_Context *core, const char *url, void *view, int flags);
int QuarelApp_loadUrlUserInput(Quarel_Context *core, const char *url, void *view, int flags);
// bytes stay the caller's and must live until the document is loaded.
int QuarelApp_loadDocumentFromMemory(Quarel_Context *core, const void *bytes, size_t length,
                                     const char *name, void *view, int flags);
int QuarelApp_getFileInfo(Quarel_Context *core, void *request);
int QuarelApp_fitDocument(Quarel_Context *core, void *data);
int QuarelView_select(Quarel_Context *core, void *data);
int QuarelView_openLinkInNewView(Quarel_Context *core, void *data);

/* ---- screen and pointer --------------------------------------------------------------- */

int QuarelScreen_resizeRotate(Quarel_Context *core, int width, int height, int a, int b,
                              QuarelRotation rotation);
int QuarelScreen_resize(Quarel_Context *core, int width, int height, int a, int b);
int QuarelScreen_rotate(Quarel_Context *core, QuarelRotation rotation);
int QuarelScreen_physicalRotation(Quarel_Context *core, int rotation);
int QuarelScreen_redraw(Quarel_Context *core);
// A redraw asked for only to learn whether the screen has settled (an event
// script's wait for idle): the product's redraw handler is handed the event
// with its first data word QuarelScreen_RedrawAsked, and may leave the frame
// out when its screen already shows everything it has drawn. A product that
// does not look draws it as any redraw.
enum { QuarelScreen_RedrawAsked = 1 };
int QuarelScreen_redrawAsked(Quarel_Context *core);
int QuarelScreen_capture(Quarel_Context *core, int a, int b, int c);
int QuarelScreen_notifyHwOrientationChange(Quarel_Context *core, int a, int b, int c);
int QuarelScreen_setActiveRectangle(Quarel_Context *core, int width, int height, int x, int y);
int QuarelScreen_hostHandlesRotation(Quarel_Context *core, int flag);
// Bytes per pixel of a screen format; 0 for packed 24-bit and YUV formats.
int QuarelScreen_getScreenFormatSize(QuarelScreenFormat format);

int QuarelPointer_down(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y);
int QuarelPointer_move(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y);
int QuarelPointer_up(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                     int x, int y);

/* ---- configuration and locale ------------------------------------------------------------ */

int QuarelConfig_setInt(Quarel_Context *core, const char *key, int value);
int QuarelConfig_setString(Quarel_Context *core, const char *key, const char *value);
// Reads a choices file into the property store (on the core thread when
// called from the host; the path is copied). 1, or 0 when it could not be
// queued.
int QuarelConfig_loadChoicesFile(Quarel_Context *core, const char *path);

// The device locale becomes name; 1 when name is in the locale table (the
// current locale then follows it), else 0.
int QuarelLocale_set(Quarel_Context *core, const char *name);
// seconds east of UTC, from -43200 to 50400; dst the fallback answer to
// "is daylight saving on" (negative taken as 0). 1, or 0 when refused.
int QuarelLocale_setUtcDifference(Quarel_Context *core, int seconds, int dst);
int QuarelLocale_setCurrencySymbol(Quarel_Context *core, const char *symbol);
int QuarelLocale_setNumberConventions(Quarel_Context *core, const char *decimal,
                                      const char *thousands, const char *grouping);
// Replaces every date text; arrays (7 day names, 12 month names, 2 markers)
// may be null, but a given array has every element. 1, or 0 when a format
// holds %x, %X, %c or a trailing % (nothing changed) or memory ran out.
int QuarelLocale_setDateStrings(Quarel_Context *core, const char *longDate, const char *shortDate,
                                const char *time, const char *dateTime,
                                const char *const *dayNames, const char *const *shortDayNames,
                                const char *const *monthNames,
                                const char *const *shortMonthNames, const char *const *amPm);

/* ---- version texts ------------------------------------------------------------------------ */

// dst null: *len receives the field's size with its NUL. Else at most *len
// bytes are copied, always NUL-terminated. 1, or 0 on failure.
int QuarelVersion_getVersion(Quarel_Context *core, char *dst, size_t *len);
int QuarelVersion_getIssue(Quarel_Context *core, char *dst, size_t *len);
int QuarelVersion_getCustomer(Quarel_Context *core, char *dst, size_t *len);

/* ---- notifications from host services ---------------------------------------------------- */

// Hands an answered user request back; the answer is in the request. The
// product's handler's result (nonzero: the engine has work), 0 without one.
int QuarelUserRequest_notify(Quarel_Context *core, QuarelUserRequest_Request *request);
// Network access asked for with AlienNetwork_prepareConnection is ready (or
// not). Always 1.
int QuarelNetwork_connectionReady(Quarel_Context *core, QuarelConnectionResult result);
// A TCP request handed to the host has completed. 1 when the notification
// is new, 0 when requestSeqNum equals the last one notified (ignored).
int QuarelTcp_notify(Quarel_Context *core, unsigned requestSeqNum, void *requestHandle);

/* ---- start-up hooks and stubs ----------------------------------------------------------------- */

// Registers the document agents: 1 when all were registered, else 0.
int Quarel_Agent_RegisterAll(Quarel_Context *core);
// Font registration hooks the host calls at start; they do nothing.
void Quarel_Font_Register_latin(Quarel_Context *core);
void Quarel_Font_Register_wgl4(Quarel_Context *core);
// Registers the CJK ROM fonts' character-map format (the font engine).
int Quarel_Font_Register_cjk(Quarel_Context *core);
// Embedding and streamed content are not offered: 0, nothing done.
int QuarelApp_addEmbedded(Quarel_Context *core, void *app);
int QuarelApp_removeEmbedded(Quarel_Context *core, void *app);
int QuarelApp_bringEmbeddedToFront(Quarel_Context *core, void *app);
int QuarelStream_load(Quarel_Context *core, void *stream);
void QuarelStream_readComplete(Quarel_Context *core, void *stream);
