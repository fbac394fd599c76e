// The X11 back-end under a private Xvfb server: a real window, its EGL
// window surface, and X input turned into engine calls.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_events.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/src/tests/gl_test_support.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"

extern char **environ;

namespace {

// An Xvfb server on a display number it picks itself (it reports the
// number once it accepts clients), stopped by its process id.
class TabletX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
    TestGpu_keepDriverLoaded();
    std::string error;
    server = XvfbServer_start("320x240x24", &display, &error);
    ASSERT_GT(server, 0) << error;
    const char *old = getenv("DISPLAY");
    if (old != nullptr) savedDisplay = old, hadDisplay = true;
    setenv("DISPLAY", display.c_str(), 1);

    ac = KeldaTest_host();
    savedWidth = ac->screenWidth;
    savedHeight = ac->screenHeight;
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Auto;  // DISPLAY is set: X11
    options.width = 96;
    options.height = 64;
    ASSERT_EQ(TabletPlatform_initialise(&options), 0);
    ASSERT_EQ(TabletPlatform_backend(), TabletPlatform_Backend_X11);
    ASSERT_EQ(Tablet_initialiseOpenGLES(ac), 0);
    KeldaTest_resetEntries();
    peer = XOpenDisplay(display.c_str());
    ASSERT_NE(peer, nullptr);
    window = *(Window *)TabletPlatform_eglNativeWindow();
  }
  void TearDown() override {
    if (server <= 0) return;
    if (peer != nullptr) XCloseDisplay(peer);
    Tablet_finaliseOpenGLES(ac);
    TabletPlatform_finalise();
    if (ac != nullptr) {
      ac->screenWidth = savedWidth;
      ac->screenHeight = savedHeight;
      ac->shutdown = 0;
    }
    XvfbServer_stop(server);
    if (hadDisplay)
      setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
    KeldaTest_resetEntries();
  }

  // Asks for the CLIPBOARD in target from a window of another client, the
  // host handling its X events meanwhile; the reply's type (None when
  // refused) and bytes.
  std::string readClipboard(const char *target, Atom *type) {
    *type = 0;
    Window requestor = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(peer, "KELDA_TEST_CLIP", False);
    XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), XInternAtom(peer, target, False), property,
                      requestor, CurrentTime);
    XFlush(peer);
    XEvent e;
    bool answered = false;
    for (int i = 0; i < 400 && !answered; i++) {
      TabletEvent ev;
      TabletPlatform_getEvent(&ev, 25);
      answered = XCheckTypedWindowEvent(peer, requestor, SelectionNotify, &e);
    }
    std::string text;
    if (answered && e.xselection.property != 0) {
      Atom actual = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char *data = nullptr;
      if (XGetWindowProperty(peer, requestor, property, 0, 1 << 16, True, AnyPropertyType, &actual, &format, &count,
                             &after, &data) == Success) {
        *type = actual;
        size_t bytes = format == 32 ? count * sizeof(long) : count * (size_t)format / 8;
        if (data != nullptr) text.assign((const char *)data, bytes);
        XFree(data);
      }
    }
    XDestroyWindow(peer, requestor);
    EXPECT_TRUE(answered) << target;
    return text;
  }

  pid_t server = 0;
  std::string display, savedDisplay;
  bool hadDisplay = false;
  Alien_Context *ac = nullptr;
  int savedWidth = 0, savedHeight = 0;
  Display *peer = nullptr;
  Window window = 0;
};

TEST_F(TabletX11Test, TexturedQuadInARealWindow) {
  EXPECT_EQ(ac->screenWidth, 96);
  EXPECT_EQ(ac->screenHeight, 64);
  AlienGpu_beginImageUpdates(ac);
  unsigned texture = TestGpu_makeQuadTexture(ac);
  AlienGpu_endImageUpdates(ac);
  ASSERT_NE(texture, 0u);

  std::string path = "/tmp/tablet-x11-" + std::to_string(getpid()) + ".png";
  TabletPlatform_requestScreenshot(path.c_str());
  AlienGpu_beginRendering(ac);
  AlienGpu_clearScreen(ac, 0x000000FF);
  TestGpu_drawQuad(ac, texture, 96, 64);
  AlienGpu_endRendering(ac);

  TestImage image;
  ASSERT_TRUE(TestImage_read(path.c_str(), &image));
  unlink(path.c_str());
  EXPECT_EQ(image.width, 96);
  EXPECT_EQ(image.height, 64);
  {
    SCOPED_TRACE("screenshot");
    TestGpu_expectQuadrants(image);
  }

  // What reached the window itself, read back from the X server once it
  // has handled everything the host sent.
  XSync((Display *)TabletPlatform_eglNativeDisplay(), False);
  XImage *shown = XGetImage(peer, window, 0, 0, 96, 64, AllPlanes, ZPixmap);
  ASSERT_NE(shown, nullptr);
  TestImage fromServer;
  fromServer.width = 96;
  fromServer.height = 64;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 96; x++) {
      unsigned long p = XGetPixel(shown, x, y);
      fromServer.rgb.push_back((unsigned char)((p & shown->red_mask) >> 16));
      fromServer.rgb.push_back((unsigned char)((p & shown->green_mask) >> 8));
      fromServer.rgb.push_back((unsigned char)(p & shown->blue_mask));
    }
  XDestroyImage(shown);
  SCOPED_TRACE("window");
  TestGpu_expectQuadrants(fromServer);

  AlienGpu_beginImageUpdates(ac);
  AlienGpu_destroyImage(ac, texture);
  AlienGpu_endImageUpdates(ac);
}

TEST_F(TabletX11Test, InputBecomesEngineCalls) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xbutton.type = ButtonPress;
  e.xbutton.display = peer;
  e.xbutton.window = window;
  e.xbutton.button = 1;
  e.xbutton.x = 5;
  e.xbutton.y = 6;
  XSendEvent(peer, window, False, ButtonPressMask, &e);
  e.xmotion.type = MotionNotify;
  e.xmotion.x = 7;
  e.xmotion.y = 8;
  XSendEvent(peer, window, False, PointerMotionMask, &e);
  memset(&e, 0, sizeof e);
  e.xbutton.type = ButtonRelease;
  e.xbutton.display = peer;
  e.xbutton.window = window;
  e.xbutton.button = 1;
  e.xbutton.x = 9;
  e.xbutton.y = 10;
  XSendEvent(peer, window, False, ButtonReleaseMask, &e);

  memset(&e, 0, sizeof e);
  e.xkey.type = KeyPress;
  e.xkey.display = peer;
  e.xkey.window = window;
  e.xkey.keycode = XKeysymToKeycode(peer, XK_Return);
  XSendEvent(peer, window, False, KeyPressMask, &e);
  e.xkey.keycode = XKeysymToKeycode(peer, XK_Left);  // the engine key code 1
  XSendEvent(peer, window, False, KeyPressMask, &e);
  e.xkey.keycode = XKeysymToKeycode(peer, XK_Next);  // Page Down, the engine's 0x101D6
  XSendEvent(peer, window, False, KeyPressMask, &e);

  // Turned to portrait: a quarter turn.
  XResizeWindow(peer, window, 64, 96);

  // Closing the window asks the application to exit.
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(peer, "WM_DELETE_WINDOW", False);
  XSendEvent(peer, window, False, NoEventMask, &e);
  XSync(peer, False);

  for (int i = 0; i < 1000 && !ac->shutdown; i++) {
    TabletEvent ev;
    ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
    Tablet_handleEvent(ac, &ev);
  }
  ASSERT_EQ(ac->shutdown, 1);

  std::vector<std::string> names;
  for (int i = 0; i < KeldaTest_callCount(); i++) {
    std::string name = KeldaTest_call(i).entry;
    if (name != "QuarelScreen_redraw") names.push_back(name);  // exposures
  }
  std::vector<std::string> expected = {"QuarelPointer_down", "QuarelPointer_move",
                                       "QuarelPointer_up", "QuarelApp_keyPress",
                                       "QuarelApp_keyPress", "QuarelApp_keyPress",
                                       "QuarelScreen_resizeRotate"};
  ASSERT_EQ(names, expected);
  for (int i = 0; i < KeldaTest_callCount(); i++) {
    KeldaTest_Call call = KeldaTest_call(i);
    std::string name = call.entry;
    if (name == "QuarelPointer_down") {
      EXPECT_EQ(call.args[0], 0x8000);
      EXPECT_EQ(call.args[1], 5);
      EXPECT_EQ(call.args[2], 6);
    } else if (name == "QuarelPointer_up") {
      EXPECT_EQ(call.args[1], 9);
    } else if (name == "QuarelApp_keyPress") {
      EXPECT_TRUE(call.args[0] == 10 || call.args[0] == 1 || call.args[0] == 0x101D6) << call.args[0];
    } else if (name == "QuarelScreen_resizeRotate") {
      EXPECT_EQ(call.args[0], 64);
      EXPECT_EQ(call.args[1], 96);
    }
  }
  EXPECT_EQ(TabletPlatform_getRotation(), 90);

  // The next frame gets a surface of the new size.
  AlienGpu_beginRendering(ac);
  EGLint w = 0;
  eglQuerySurface(ac->glContext->eglDisplay, ac->glContext->eglSurface, EGL_WIDTH, &w);
  EXPECT_EQ(w, 64);
  AlienGpu_endRendering(ac);
}

}  // namespace

// Text the engine hands over for the clipboard becomes the desktop's
// CLIPBOARD selection, owned by the window: other clients read it as
// UTF-8, as Latin-1 and see the targets on offer; one they cannot have is
// refused; a new text replaces the old.
TEST_F(TabletX11Test, ClipboardTextIsOfferedAsTheDesktopSelection) {
  Atom clipboard = XInternAtom(peer, "CLIPBOARD", False);
  EXPECT_EQ(XGetSelectionOwner(peer, clipboard), (Window)0);
  AlienEvent_information(ac, AlienInformation_ClipboardText, (void *)"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC" "1");
  XSync((Display *)TabletPlatform_eglNativeDisplay(), False);
  EXPECT_EQ(XGetSelectionOwner(peer, clipboard), window);
  Atom type = 0;
  EXPECT_EQ(readClipboard("UTF8_STRING", &type), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC" "1");
  EXPECT_EQ(type, XInternAtom(peer, "UTF8_STRING", False));
  EXPECT_EQ(readClipboard("STRING", &type), "Gr\xFC\xDF" " ?1");
  EXPECT_EQ(type, XA_STRING);
  std::string targets = readClipboard("TARGETS", &type);
  EXPECT_EQ(type, XA_ATOM);
  std::vector<Atom> offered((const Atom *)targets.data(), (const Atom *)(targets.data() + targets.size()));
  EXPECT_EQ(offered, (std::vector<Atom>{XInternAtom(peer, "TARGETS", False), XInternAtom(peer, "UTF8_STRING", False),
                                        XA_STRING}));
  EXPECT_EQ(readClipboard("image/png", &type), "");
  EXPECT_EQ(type, (Atom)0);
  AlienEvent_information(ac, AlienInformation_ClipboardText, (void *)"second");
  EXPECT_EQ(readClipboard("UTF8_STRING", &type), "second");
}

// A client that asks for the clipboard and closes its window before the
// answer does not bring the program down; the next client is answered.
TEST_F(TabletX11Test, AClipboardRequesterThatLeftEarlyIsNoHarm) {
  AlienEvent_information(ac, AlienInformation_ClipboardText, (void *)"kept");
  XSync((Display *)TabletPlatform_eglNativeDisplay(), False);
  Window gone = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), XInternAtom(peer, "UTF8_STRING", False),
                    XInternAtom(peer, "KELDA_TEST_CLIP", False), gone, CurrentTime);
  XDestroyWindow(peer, gone);
  XSync(peer, False);
  Atom type = 0;
  EXPECT_EQ(readClipboard("UTF8_STRING", &type), "kept");
  XSync((Display *)TabletPlatform_eglNativeDisplay(), False);
  EXPECT_EQ(readClipboard("STRING", &type), "kept");
}

// While a wait runs (each frame read back), a frame with the pixels the
// window already got is not sent to the X server again; a frame with other
// pixels is, and so is the same frame once the window has been exposed
// (its picture lost) or resized.
TEST_F(TabletX11Test, AnUnchangedFrameIsPutAgainOnlyAfterTheWindowLostIt) {
  // The platform again, on a script whose wait runs for the whole test.
  Tablet_finaliseOpenGLES(ac);
  TabletPlatform_finalise();
  std::string script = "/tmp/tablet-x11-script-" + std::to_string(getpid()) + ".txt";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("0 wait idle 600000\n", f);
  fclose(f);
  TabletPlatform_Options options = {};
  options.backend = TabletPlatform_Backend_X11;
  options.scriptPath = script.c_str();
  options.width = 96;
  options.height = 64;
  ASSERT_EQ(TabletPlatform_initialise(&options), 0);
  unlink(script.c_str());
  ASSERT_EQ(Tablet_initialiseOpenGLES(ac), 0);
  window = *(Window *)TabletPlatform_eglNativeWindow();
  TabletEvent ev;
  for (int i = 0; i < 400 && TabletPlatform_idleTicket() == 0; i++) TabletPlatform_getEvent(&ev, 25);
  ASSERT_NE(TabletPlatform_idleTicket(), 0);

  Display *host = (Display *)TabletPlatform_eglNativeDisplay();
  auto frame = [&](Quarel_ColourRgba colour) {
    AlienGpu_beginRendering(ac);
    AlienGpu_clearScreen(ac, colour);
    AlienGpu_endRendering(ac);
    XSync(host, False);
  };
  // The window's middle pixel as the X server has it, 0xRRGGBB.
  auto shown = [&]() {
    XImage *image = XGetImage(peer, window, 0, 0, ac->screenWidth, ac->screenHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xDEADUL;
    unsigned long p = XGetPixel(image, ac->screenWidth / 2, ac->screenHeight / 2);
    XDestroyImage(image);
    return p & 0xFFFFFF;
  };
  // Another client paints the window over, which the host is not told of.
  auto paintOver = [&]() {
    GC gc = XCreateGC(peer, window, 0, nullptr);
    XSetForeground(peer, gc, 0x0000FF);
    XFillRectangle(peer, window, gc, 0, 0, 400, 400);
    XFreeGC(peer, gc);
    XSync(peer, False);
  };
  // Handles the host's X events until the window's damage count moves,
  // and those that come with it.
  auto pumpUntilDamaged = [&](long before) {
    for (int i = 0; i < 400 && TabletPlatform_windowDamage() == before; i++)
      if (TabletPlatform_getEvent(&ev, 25) == 1) Tablet_handleEvent(ac, &ev);
    while (TabletPlatform_getEvent(&ev, 0) == 1) Tablet_handleEvent(ac, &ev);
    EXPECT_NE(TabletPlatform_windowDamage(), before);
  };

  frame(0xFF0000FF);
  EXPECT_EQ(shown(), 0xFF0000UL) << "the first frame";
  paintOver();
  frame(0xFF0000FF);
  EXPECT_EQ(shown(), 0x0000FFUL) << "the same frame again is not put";
  frame(0x00FF00FF);
  EXPECT_EQ(shown(), 0x00FF00UL) << "a frame of other pixels is put";

  paintOver();
  long damage = TabletPlatform_windowDamage();
  XClearArea(peer, window, 0, 0, 0, 0, True); // an exposure
  XSync(peer, False);
  pumpUntilDamaged(damage);
  frame(0x00FF00FF);
  EXPECT_EQ(shown(), 0x00FF00UL) << "an exposed window gets the same frame again";

  paintOver();
  damage = TabletPlatform_windowDamage();
  XResizeWindow(peer, window, 80, 60);
  XSync(peer, False);
  pumpUntilDamaged(damage);
  EXPECT_EQ(ac->screenWidth, 80);
  paintOver();
  frame(0x00FF00FF);
  EXPECT_EQ(shown(), 0x00FF00UL) << "a resized window gets the same frame again";
}
