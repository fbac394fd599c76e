#include "apps/tablet-alien/platform/tablet_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <string.h>

#include "apps/tablet-alien/platform/tablet_platform.h"

static Display *display;
static Window window;
static Atom deleteWindow;
static unsigned buttonsDown; // bit n: button n + 1 held

int TabletX11_open(void) {
  XInitThreads();
  display = XOpenDisplay(nullptr);
  return display != nullptr ? 0 : -1;
}

void TabletX11_close(void) {
  TabletX11_destroyWindow();
  if (display != nullptr) XCloseDisplay(display);
  display = nullptr;
}

int TabletX11_createWindow(int width, int height) {
  if (display == nullptr || window != 0) return -1;
  int screen = DefaultScreen(display);
  window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width,
                               (unsigned)height, 0, BlackPixel(display, screen),
                               BlackPixel(display, screen));
  if (window == 0) return -1;
  XStoreName(display, window, "Viewer");
  XSelectInput(display, window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
  deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XMapWindow(display, window);
  XSync(display, False);
  buttonsDown = 0;
  return 0;
}

void TabletX11_destroyWindow(void) {
  if (display == nullptr || window == 0) return;
  XDestroyWindow(display, window);
  XSync(display, False);
  window = 0;
}

int TabletX11_resize(int width, int height) {
  if (display == nullptr || window == 0) return -1;
  XResizeWindow(display, window, (unsigned)width, (unsigned)height);
  XFlush(display);
  return 0;
}

void TabletX11_flush(void) {
  if (display != nullptr) XFlush(display);
}

int TabletX11_fd(void) { return display != nullptr ? ConnectionNumber(display) : -1; }

void *TabletX11_display(void) { return display; }

void *TabletX11_window(void) { return window != 0 ? (void *)&window : nullptr; }

// The platform's symbol for an X key: characters by their Unicode value,
// other keys in 0xF000 and above (X's 0xFFxx keys keep their low byte);
// 0 for keys without one.
static int keySymbol(XKeyEvent *key) {
  char text[8];
  KeySym sym = NoSymbol;
  XLookupString(key, text, sizeof text, &sym, nullptr);
  if (sym >= 0xFF00 && sym <= 0xFFFF) return 0xF000 | (int)(sym & 0xFF);
  if (sym >= 0x20 && sym <= 0xFF) return (int)sym;               // Latin-1
  if (sym >= 0x1000100 && sym <= 0x110FFFF) return (int)(sym - 0x1000000); // Unicode keysyms
  return 0;
}

static void postTouch(int type, int id, int x, int y) {
  TabletEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.domain = TabletEvent_Screen;
  ev.code = type;
  ev.touchId = id;
  ev.x = x;
  ev.y = y;
  TabletPlatform_postEvent(&ev);
}

static void translate(XEvent *xe) {
  TabletEvent ev;
  memset(&ev, 0, sizeof ev);
  switch (xe->type) {
    case ButtonPress:
    case ButtonRelease: {
      unsigned b = xe->xbutton.button;
      if (b < 1 || b > 3) return; // the wheel is not a touch
      unsigned bit = 1u << (b - 1);
      if (xe->type == ButtonPress) {
        buttonsDown |= bit;
        postTouch(TabletScreen_TouchDown, (int)b - 1, xe->xbutton.x, xe->xbutton.y);
      } else if (buttonsDown & bit) {
        buttonsDown &= ~bit;
        postTouch(TabletScreen_TouchUp, (int)b - 1, xe->xbutton.x, xe->xbutton.y);
      }
      return;
    }
    case MotionNotify:
      for (int b = 0; b < 3; b++)
        if (buttonsDown & (1u << b))
          postTouch(TabletScreen_TouchMove, b, xe->xmotion.x, xe->xmotion.y);
      return;
    case KeyPress:
    case KeyRelease: {
      int sym = keySymbol(&xe->xkey);
      if (sym == 0) return;
      ev.domain = TabletEvent_Screen;
      ev.code = TabletScreen_Keyboard;
      ev.keySym = sym;
      ev.keyFlags = xe->type == KeyPress ? TabletKeyFlag_Down : 0;
      TabletPlatform_postEvent(&ev);
      return;
    }
    case ClientMessage:
      if ((Atom)xe->xclient.data.l[0] == deleteWindow) {
        ev.domain = TabletEvent_Navigator;
        ev.code = TabletNavigator_Exit;
        TabletPlatform_postEvent(&ev);
      }
      return;
    case ConfigureNotify: {
      // A window turned between landscape and portrait is a quarter turn of
      // the tablet; other size changes keep the buffer as it is.
      int w = xe->xconfigure.width, h = xe->xconfigure.height;
      int bw, bh;
      if (TabletPlatform_getBufferSize(&bw, &bh) != 0) return;
      if ((w > h) != (bw > bh) && w != h) {
        ev.domain = TabletEvent_Navigator;
        ev.code = TabletNavigator_Orientation;
        ev.angle = (TabletPlatform_getRotation() + 90) % 360;
        TabletPlatform_postEvent(&ev);
      }
      return;
    }
    case Expose:
      if (xe->xexpose.count == 0) {
        ev.domain = TabletEvent_Screen;
        ev.code = TabletScreen_Redraw;
        TabletPlatform_postEvent(&ev);
      }
      return;
    default:
      return;
  }
}

void TabletX11_pump(void) {
  if (display == nullptr) return;
  while (XPending(display) > 0) {
    XEvent xe;
    XNextEvent(display, &xe);
    translate(&xe);
  }
}
