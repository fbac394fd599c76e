#include "apps/tablet-alien/platform/tablet_x11.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>

#include "apps/tablet-alien/platform/tablet_platform.h"

static Display *display;
static Window window;
static Atom deleteWindow;
static unsigned buttonsDown; // bit n: button n + 1 held
// A wheel notch's touch: how long it rests before it lifts, and when the
// last one lifted. A release gives the view the speed of the finger's last
// move over the time since it: a notch's 48 pixels over a second leave it
// gliding on a pixel or two at most.
enum { WheelRestMs = 1000 };
static long lastWheelMs;
static std::atomic<long> damage{0};

// The text offered as the CLIPBOARD selection: set from the engine's
// thread, read when another client asks for it on the event thread.
static pthread_mutex_t clipboardLock = PTHREAD_MUTEX_INITIALIZER;
static std::string clipboardText;

static XErrorHandler previousErrorHandler;

// A client that asked for the clipboard may close its window before the
// answer reaches it: writing the answer there fails, which is no reason to
// end the program. Every other error goes to the handler there was before.
static int onXError(Display *d, XErrorEvent *error) {
  if (error->error_code == BadWindow &&
      (error->request_code == X_ChangeProperty || error->request_code == X_SendEvent))
    return 0;
  return previousErrorHandler != nullptr ? previousErrorHandler(d, error) : 0;
}

int TabletX11_open(void) {
  if (TabletX11_loadLibrary() != 0) return -1;
  XInitThreads();
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  previousErrorHandler = XSetErrorHandler(onXError);
  return 0;
}

void TabletX11_close(void) {
  TabletX11_destroyWindow();
  if (display != nullptr) {
    XSetErrorHandler(previousErrorHandler);
    XCloseDisplay(display);
  }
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
  damage++;
  buttonsDown = 0;
  lastWheelMs = 0;
  return 0;
}

void TabletX11_destroyWindow(void) {
  pthread_mutex_lock(&clipboardLock);
  clipboardText.clear();
  pthread_mutex_unlock(&clipboardLock);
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

void TabletX11_setClipboardText(const char *text) {
  if (text == nullptr || display == nullptr || window == 0) return;
  pthread_mutex_lock(&clipboardLock);
  clipboardText = text;
  pthread_mutex_unlock(&clipboardLock);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
  XFlush(display);
}

// STRING is Latin-1: the UTF-8 text with every character beyond it (and
// every broken sequence) as a question mark.
static std::string latin1Of(const std::string &utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool whole = n != 0 && i + n <= utf8.size();
    for (size_t k = 1; whole && k < n; k++) whole = ((unsigned char)utf8[i + k] & 0xC0) == 0x80;
    if (!whole) {
      out += '?';
      i++;
      continue;
    }
    unsigned code = n == 1 ? c : n == 2 ? ((c & 0x1Fu) << 6) | ((unsigned char)utf8[i + 1] & 0x3Fu) : 0x100;
    out += code < 0x100 ? (char)code : '?';
    i += n;
  }
  return out;
}

// Answers another client's request for the CLIPBOARD selection: its text as
// UTF8_STRING or STRING, or the list of those targets; anything else, or a
// selection not ours, is refused (no property in the reply).
static void answerSelection(XSelectionRequestEvent *request) {
  XSelectionEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.type = SelectionNotify;
  reply.display = request->display;
  reply.requestor = request->requestor;
  reply.selection = request->selection;
  reply.target = request->target;
  reply.time = request->time;
  reply.property = 0;
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom targets = XInternAtom(display, "TARGETS", False);
  // Old clients name no property: the target's name is used instead.
  Atom property = request->property != 0 ? request->property : request->target;
  if (request->selection == clipboard && request->owner == window) {
    if (request->target == targets) {
      Atom offered[] = {targets, utf8, XA_STRING};
      XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char *)offered, 3);
      reply.property = property;
    } else if (request->target == utf8 || request->target == XA_STRING) {
      pthread_mutex_lock(&clipboardLock);
      std::string text = clipboardText;
      pthread_mutex_unlock(&clipboardLock);
      if (request->target == XA_STRING) text = latin1Of(text);
      // A text larger than one request can carry is refused, not cut.
      long words = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
      if (text.size() + 1024 <= (size_t)words * 4) {
        XChangeProperty(display, request->requestor, property, request->target, 8, PropModeReplace,
                        (const unsigned char *)text.data(), (int)text.size());
        reply.property = property;
      }
    }
  }
  XSendEvent(display, request->requestor, False, NoEventMask, (XEvent *)&reply);
  XFlush(display);
}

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

static void postTouch(int type, int id, int x, int y, long timeMs = 0) {
  TabletEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.domain = TabletEvent_Screen;
  ev.code = type;
  ev.touchId = id;
  ev.x = x;
  ev.y = y;
  ev.timeMs = timeMs;
  TabletPlatform_postEvent(&ev);
}

static void translate(XEvent *xe) {
  TabletEvent ev;
  memset(&ev, 0, sizeof ev);
  switch (xe->type) {
    case ButtonPress:
    case ButtonRelease: {
      unsigned b = xe->xbutton.button;
      if ((b == 4 || b == 5) && xe->type == ButtonPress && (xe->xbutton.state & ControlMask)) {
        // With Ctrl the wheel zooms, a step a notch: in for a turn away
        // from the user, as Ctrl with plus does.
        ev.domain = TabletEvent_Screen;
        ev.code = TabletScreen_Keyboard;
        ev.keySym = b == 4 ? '+' : '-';
        ev.keyFlags = TabletKeyFlag_Down | TabletKeyFlag_Control;
        TabletPlatform_postEvent(&ev);
        ev.keyFlags = TabletKeyFlag_Control;
        TabletPlatform_postEvent(&ev);
        return;
      }
      if ((b == 4 || b == 5) && xe->type == ButtonPress) {
        // A notch of the wheel scrolls as a finger's drag of that distance
        // does, down the document for a turn towards the user: a drag that
        // comes to rest before the finger lifts, so that the view moves by
        // the notch and does not fling on. The finger is put down and moved
        // at one time and lifted WheelRestMs later; the times lie behind
        // the host's clock where they can, each notch's after the one
        // before it.
        const int notch = 48, finger = 4;
        int x = xe->xbutton.x, y = xe->xbutton.y, dy = b == 5 ? -notch : notch;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        long at = (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 - WheelRestMs;
        if (at <= lastWheelMs) at = lastWheelMs + 1;
        lastWheelMs = at + WheelRestMs;
        postTouch(TabletScreen_TouchDown, finger, x, y, at);
        postTouch(TabletScreen_TouchMove, finger, x, y + dy / 2, at);
        postTouch(TabletScreen_TouchMove, finger, x, y + dy, at);
        postTouch(TabletScreen_TouchUp, finger, x, y + dy, lastWheelMs);
        return;
      }
      if (b < 1 || b > 3) return;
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
      ev.keyFlags = (xe->type == KeyPress ? TabletKeyFlag_Down : 0) |
                    ((xe->xkey.state & ControlMask) ? TabletKeyFlag_Control : 0);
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
      // the tablet; a new size of the same shape lays the screen out again
      // at that size.
      int w = xe->xconfigure.width, h = xe->xconfigure.height;
      damage++;
      int bw, bh;
      if (TabletPlatform_getBufferSize(&bw, &bh) != 0) return;
      if ((w > h) != (bw > bh) && w != h) {
        ev.domain = TabletEvent_Navigator;
        ev.code = TabletNavigator_Orientation;
        ev.angle = (TabletPlatform_getRotation() + 90) % 360;
        TabletPlatform_postEvent(&ev);
      } else if ((w != bw || h != bh) && w > 0 && h > 0) {
        ev.domain = TabletEvent_Screen;
        ev.code = TabletScreen_Resize;
        ev.width = w;
        ev.height = h;
        TabletPlatform_postEvent(&ev);
      }
      return;
    }
    case SelectionRequest:
      answerSelection(&xe->xselectionrequest);
      return;
    case Expose:
      damage++;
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

long TabletX11_damage(void) { return damage; }

void TabletX11_pump(void) {
  if (display == nullptr) return;
  while (XPending(display) > 0) {
    XEvent xe;
    XNextEvent(display, &xe);
    translate(&xe);
  }
}
