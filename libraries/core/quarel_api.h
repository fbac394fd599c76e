// The engine's host API: the calls a host makes into the engine. Every call
// is made with the host mutex held (one thread inside the engine at a time),
// and returns the engine's error code unless stated otherwise.
#pragma once

#include "libraries/platform/alien_tcp.h"
#include "libraries/platform/alien_types.h"

// Delivers the expiry of the host timer armed by the engine.
int QuarelApp_timerExpiry(Quarel_Context *core, unsigned long timerId);
int QuarelApp_keyPress(Quarel_Context *core, int keyCode, void *keyHandler);
int QuarelApp_keyRelease(Quarel_Context *core, int keyCode);
int QuarelApp_shutDown(Quarel_Context *core);
void QuarelApp_keyboardVisible(Quarel_Context *core, int present, int visible);
void QuarelApp_setTimeSlice(Quarel_Context *core, int delay, int slice);

// Hands an answered user request back; nonzero when the engine accepted it.
int QuarelUserRequest_notify(Quarel_Context *core, QuarelUserRequest_Request *request);

int QuarelScreen_resizeRotate(Quarel_Context *core, int width, int height, int a, int b,
                              QuarelRotation rotation);
int QuarelScreen_redraw(Quarel_Context *core);
int QuarelScreen_setActiveRectangle(Quarel_Context *core, int width, int height, int x, int y);
int QuarelScreen_hostHandlesRotation(Quarel_Context *core, int flag);

int QuarelPointer_down(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y);
int QuarelPointer_move(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                       int x, int y);
int QuarelPointer_up(Quarel_Context *core, unsigned long ms, QuarelPointerButton button,
                     int x, int y);

int QuarelConfig_setInt(Quarel_Context *core, const char *key, int value);
int QuarelConfig_setString(Quarel_Context *core, const char *key, const char *value);

// The device locale becomes name; 1 when name is in the locale table (the
// current locale then follows it), else 0.
int QuarelLocale_set(Quarel_Context *core, const char *name);
// Registers the document agents: 1 when all were registered, else 0.
int Quarel_Agent_RegisterAll(Quarel_Context *core);
// Font registration hooks the host calls at start; they do nothing.
void Quarel_Font_Register_latin(Quarel_Context *core);
void Quarel_Font_Register_wgl4(Quarel_Context *core);
// Network access asked for with AlienNetwork_prepareConnection is ready (or
// not). Always 1.
int QuarelNetwork_connectionReady(Quarel_Context *core, QuarelConnectionResult result);
// A TCP request handed to the host has completed. 1 when the notification
// is new, 0 when requestSeqNum equals the last one notified (ignored).
int QuarelTcp_notify(Quarel_Context *core, unsigned requestSeqNum, void *requestHandle);
