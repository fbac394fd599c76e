// Xlib loaded when the window back-end opens its display rather than at
// every start: the functions tablet_x11.cpp calls are defined here under
// their own names and call those of the system's libX11 (by its soname),
// opened by TabletX11_loadLibrary. A headless run never maps it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "apps/tablet-alien/platform/tablet_x11.h"

// Every Xlib function the back-end calls: result, name, parameters,
// arguments.
#define TABLET_X11_FUNCTIONS(F) \
  F(int, XChangeProperty, (Display *a, Window b, Atom c, Atom d, int e, int f, const unsigned char *g, int h), (a, b, c, d, e, f, g, h)) \
  F(int, XCloseDisplay, (Display *a), (a)) \
  F(Window, XCreateSimpleWindow, (Display *a, Window b, int c, int d, unsigned int e, unsigned int f, unsigned int g, unsigned long h, unsigned long i), (a, b, c, d, e, f, g, h, i)) \
  F(int, XDestroyWindow, (Display *a, Window b), (a, b)) \
  F(long, XExtendedMaxRequestSize, (Display *a), (a)) \
  F(int, XFlush, (Display *a), (a)) \
  F(int, XInitThreads, (void), ()) \
  F(Atom, XInternAtom, (Display *a, const char *b, int c), (a, b, c)) \
  F(int, XLookupString, (XKeyEvent *a, char *b, int c, KeySym *d, XComposeStatus *e), (a, b, c, d, e)) \
  F(int, XMapWindow, (Display *a, Window b), (a, b)) \
  F(long, XMaxRequestSize, (Display *a), (a)) \
  F(int, XNextEvent, (Display *a, XEvent *b), (a, b)) \
  F(Display *, XOpenDisplay, (const char *a), (a)) \
  F(int, XPending, (Display *a), (a)) \
  F(int, XResizeWindow, (Display *a, Window b, unsigned int c, unsigned int d), (a, b, c, d)) \
  F(int, XSelectInput, (Display *a, Window b, long c), (a, b, c)) \
  F(int, XSendEvent, (Display *a, Window b, int c, long d, XEvent *e), (a, b, c, d, e)) \
  F(XErrorHandler, XSetErrorHandler, (XErrorHandler a), (a)) \
  F(int, XSetSelectionOwner, (Display *a, Atom b, Window c, Time d), (a, b, c, d)) \
  F(int, XSetWMProtocols, (Display *a, Window b, Atom *c, int d), (a, b, c, d)) \
  F(int, XStoreName, (Display *a, Window b, const char *c), (a, b, c)) \
  F(int, XSync, (Display *a, int b), (a, b))

namespace {

const char *const Soname = "libX11.so.6";

struct Functions {
#define TABLET_X11_SLOT(result, name, params, args) result(*name) params;
  TABLET_X11_FUNCTIONS(TABLET_X11_SLOT)
#undef TABLET_X11_SLOT
};

Functions functions;
pthread_once_t once = PTHREAD_ONCE_INIT;
int loaded = -1;

void load(void) {
  // Global, as a library the program was linked with would be: the GL
  // drivers that draw into the window use the same Xlib.
  void *handle = dlopen(Soname, RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char *why = dlerror();
    fprintf(stderr, "tablet-x11: %s cannot be loaded: %s\n", Soname, why != nullptr ? why : "?");
    return;
  }
  const char *missing = nullptr;
#define TABLET_X11_FIND(result, name, params, args) \
  functions.name = (result(*) params)dlsym(handle, #name); \
  if (functions.name == nullptr && missing == nullptr) missing = #name;
  TABLET_X11_FUNCTIONS(TABLET_X11_FIND)
#undef TABLET_X11_FIND
  if (missing != nullptr) {
    fprintf(stderr, "tablet-x11: %s has no %s\n", Soname, missing);
    return;
  }
  loaded = 0;
}

// The library's functions; a call before a load that failed has nothing to
// call and ends the process.
const Functions &xlib(void) {
  pthread_once(&once, load);
  if (loaded != 0) {
    fprintf(stderr, "tablet-x11: an Xlib function was called without its library\n");
    abort();
  }
  return functions;
}

} // namespace

int TabletX11_loadLibrary(void) {
  pthread_once(&once, load);
  return loaded;
}

#define TABLET_X11_CALL(result, name, params, args) \
  extern "C" result name params { return xlib().name args; }
TABLET_X11_FUNCTIONS(TABLET_X11_CALL)
#undef TABLET_X11_CALL
