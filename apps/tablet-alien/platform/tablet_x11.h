// The X11 back-end of the platform stand-in: one Xlib window and the
// translation of its events into platform events. Used only by
// tablet_platform.cpp; every function runs on the thread that reads events,
// except the display and window look-ups.
#pragma once

// Loads the system's Xlib, once (tablet_x11_libs.cpp); 0, or -1 (said on
// standard error) when it or one of its functions is missing. Any thread.
int TabletX11_loadLibrary(void);
// Opens the display (Xlib loaded and made thread-safe first); 0 on success.
int TabletX11_open(void);
void TabletX11_close(void);
int TabletX11_createWindow(int width, int height);
void TabletX11_destroyWindow(void);
int TabletX11_resize(int width, int height);
// Sends buffered requests to the server.
void TabletX11_flush(void);
// The connection's file descriptor, to wait on.
int TabletX11_fd(void);
// Turns every X event already received into platform events.
void TabletX11_pump(void);
// How many times the window's picture may have been lost or left stale
// (the window made, resized or exposed), counted from the start: a frame
// shown again after that must be put again. Any thread.
long TabletX11_damage(void);
void *TabletX11_display(void);
// Address of the window's id (what EGL's X11 platform takes), or null.
void *TabletX11_window(void);
// Offers a copy of the UTF-8 text as the desktop's CLIPBOARD selection from
// the window (any thread); the window answers requests for it while it
// owns the selection. Nothing without a window; null text is ignored.
void TabletX11_setClipboardText(const char *text);
