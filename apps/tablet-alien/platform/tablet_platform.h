// The stand-in for the tablet's platform services on Linux: an event
// channel (navigator, window-system input, on-screen keyboard, orientation
// sensor, file-browse dialog), a window to render into and URL invocation.
// The host layer calls only these functions for platform services, so the
// back-ends behind them can change without touching the host.
//
// Two back-ends, chosen at TabletPlatform_initialise:
// - X11: a real window (Xlib) whose EGL window surface the GPU service draws
//   into. Mouse buttons become touch events (button n is touch point n - 1),
//   keys become keyboard events with the platform's key symbols, closing the
//   window is the navigator's exit request, and a resize that turns the
//   window between landscape and portrait is an orientation change.
// - Headless: no window; the GPU service draws into an off-screen EGL
//   surface (Mesa's surfaceless platform with a pbuffer).
// Either back-end may read an event script: a plain text file of timed
// events, one per line, "<ms> <event> [arguments]", where ms counts from
// the start of the run, or "+<ms> <event> [arguments]", where ms counts from
// the end of the last "wait" or "screenshot" step before the line (from
// the start when there was none), so that a script waits for the state it
// needs rather than for a time. Lines of either form are in time order
// among those of their form ("+" lines between one wait and the next):
//   touch down|move|up <id> <x> <y>  (the engine merges moves that are
//                              queued together; a swipe spaces its moves
//                              with "wait idle" lines, as time passes
//                              between a finger's moves)
//   key down|up <symbol> [ctrl] (a number such as 0xF00D or 97, or one character; ctrl: with Ctrl held)
//   rotate <angle>            (the orientation sensor reports the angle)
//   resize <width> <height>   (the window system gives the window a new size)
//   keyboard show|hide        (the on-screen keyboard appears or goes)
//   window active|inactive    (the application comes to the foreground or
//                              goes to the background)
//   dialog <path> | dialog cancel   (answers the open file-browse dialog)
//   screenshot <path>         (the next frame is written to path as a PNG; the lines
//                              after it wait until it is, at most five seconds)
//   invoke <path>             (a document handed over by the navigator)
//   wait idle <ms>            (the lines after it wait until the application
//                              reports that it has no work pending, asked by a
//                              redraw, and again a few milliseconds after each
//                              answer that it is still busy; after ms the
//                              script goes on with a line on standard error;
//                              an idle answer writes on standard error when
//                              the screen last changed, TabletPlatform_frameShown)
//   wait file <ms> <path>     (the lines after it wait until a file exists at
//                              path, looked for every few milliseconds without
//                              asking the application for anything, so that
//                              another process can act on the window meanwhile;
//                              after ms the script goes on with a line on
//                              standard error)
//   include <ms> <path>       (the lines of the file at path stand in this
//                              line's place once it exists, looked for as by
//                              wait file, so that a script's next part can be
//                              written after what its part before brought
//                              about has been seen: a line on standard error
//                              says that the part is waited for. The file is
//                              put there whole (written under another name
//                              and renamed); its "+" lines count from when it
//                              was read, its other lines are in time order
//                              after the script's. A part that cannot be read
//                              or holds a malformed line ends the run, which
//                              exits with status 1; after ms without the file
//                              the script goes on with a line on standard
//                              error)
//   exit                      (the navigator asks the application to exit)
// Blank lines and lines starting with '#' are skipped. A scripted event is
// delivered once it is due and every event queued before it has been read,
// so what the host's handling of one event brings about (a navigator turn
// after a sensor report) comes before the next line. It carries its due
// time as its own (never earlier than the scripted event before it, nor
// than the end of the wait or screenshot step before it), so the gaps the
// script puts between a gesture's touches are the gaps the application
// sees, however late a busy machine hands the events over.
// A headless run ends with an exit request once its script is used up.
//
// The event channel may be fed from any thread (the engine's requests arrive
// on whichever thread runs engine code); events are read on the main thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Marks a host loop over a frame buffer the host sized itself, run for
// every frame or screenshot (a hash, a pixel conversion): the sanitizers'
// check of every load and store would multiply its cost in a sanitized
// test build, where the screens of thousands of steps go through it.
#if defined(__clang__) || defined(__GNUC__)
#define TABLET_PLATFORM_UNCHECKED __attribute__((no_sanitize("address"), no_sanitize("undefined")))
#else
#define TABLET_PLATFORM_UNCHECKED
#endif

/* ---- start and end ---------------------------------------------------------- */

typedef enum TabletPlatform_Backend {
  TabletPlatform_Backend_Auto = 0, // X11 when DISPLAY is set, else headless
  TabletPlatform_Backend_X11 = 1,
  TabletPlatform_Backend_Headless = 2
} TabletPlatform_Backend;

typedef struct TabletPlatform_Options {
  TabletPlatform_Backend backend;
  const char *scriptPath; // event script, or null
  const char *invoke;     // document to open, queued as the first event, or null
  int width, height;      // window size; 0 gives 1024 x 768
} TabletPlatform_Options;

// Opens the event channel and the window system. 0 on success; -1 when the
// X11 display cannot be opened, the script cannot be read or has a bad line
// (reported on standard error with its line number), or the platform is
// already running.
int TabletPlatform_initialise(const TabletPlatform_Options *options);
// Closes the window and the channel; safe to call when not initialised.
void TabletPlatform_finalise(void);
// The back-end in use (Auto before initialisation).
TabletPlatform_Backend TabletPlatform_backend(void);
// Why the event channel asked the application to exit, in words: its event
// script ran out, there was none, a script line asked, a part of the
// script read while it ran was malformed, or the window or the application
// did. Valid until TabletPlatform_finalise.
const char *TabletPlatform_stopReason(void);
// The status the process should exit with when nothing else failed (0 unless
// set): what the application was asked to do at start did not succeed, or
// (1 when nothing was set) a part of the event script read while it ran
// was malformed.
// Kept across TabletPlatform_finalise.
void TabletPlatform_setExitStatus(int status);
int TabletPlatform_exitStatus(void);

/* ---- events -------------------------------------------------------------------- */

typedef enum TabletEvent_Domain {
  TabletEvent_None = 0,
  TabletEvent_Navigator = 1,
  TabletEvent_Screen = 2,
  TabletEvent_VirtualKeyboard = 3,
  TabletEvent_Orientation = 4,
  TabletEvent_Dialog = 5
} TabletEvent_Domain;

// Navigator codes.
enum {
  TabletNavigator_Exit = 2,
  TabletNavigator_OrientationCheck = 7,
  TabletNavigator_Orientation = 8,
  TabletNavigator_OrientationResult = 13,
  TabletNavigator_Invoke = 14,
  TabletNavigator_WindowActive = 20,  // the application comes to the foreground
  TabletNavigator_WindowInactive = 21 // it goes to the background
};

// Window-system event types.
enum {
  TabletScreen_Keyboard = 7,
  TabletScreen_Redraw = 8, // the window needs drawing again
  TabletScreen_Resize = 9, // the window has a new size (width and height)
  TabletScreen_TouchDown = 100,
  TabletScreen_TouchMove = 101,
  TabletScreen_TouchUp = 102
};

// Key flags (bit 0: key down, repeats included; bit 1: Ctrl held) and key
// symbols: characters are their Unicode value, other keys 0xF000 and above.
enum {
  TabletKeyFlag_Down = 1,
  TabletKeyFlag_Control = 2,
  TabletKey_Backspace = 0xF008,
  TabletKey_Tab = 0xF009,
  TabletKey_Return = 0xF00D,
  TabletKey_Escape = 0xF01B,
  TabletKey_F3 = 0xF0C0,
  TabletKey_F10 = 0xF0C7,
  TabletKey_Left = 0xF051,
  TabletKey_Up = 0xF052,
  TabletKey_Right = 0xF053,
  TabletKey_Down = 0xF054,
  TabletKey_Home = 0xF050,
  TabletKey_PageUp = 0xF055,
  TabletKey_PageDown = 0xF056,
  TabletKey_End = 0xF057,
  TabletKey_KeypadAdd = 0xF0AB,
  TabletKey_KeypadSubtract = 0xF0AD,
  TabletKey_Keypad0 = 0xF0B0
};

// On-screen keyboard codes.
enum { TabletKeyboard_Shown = 1, TabletKeyboard_Hidden = 2, TabletKeyboard_Info = 3 };

// Orientation-sensor codes.
enum { TabletOrientation_Info = 1 };

enum { TabletEvent_TextSize = 4096 };

typedef struct TabletEvent {
  TabletEvent_Domain domain;
  int code;      // by domain: navigator code, window-system type, ...
  int angle;     // navigator orientation events, sensor information
  int error;     // navigator orientation result: nonzero when it failed
  int touchId;   // touch events
  int x, y;      // touch position in window pixels
  int keyFlags;  // keyboard events
  int keySym;
  int width;     // window resize: the new width
  int height;    // on-screen keyboard information; window resize: the new height
  int dialogId;  // dialog events: the dialog answered (0: none)
  int button;    // dialog events: 1 when a file was chosen, 0 when cancelled
  int asked;     // redraw: 1 when a wait for idle asks with it whether the screen has settled
  // When the event happened, in milliseconds of CLOCK_MONOTONIC (the clock
  // the host's uptime reads); 0 when it has no time of its own and the host
  // stamps it as it handles it (the window system's events). A scripted
  // event carries the time its line gave it.
  long timeMs;
  char text[TabletEvent_TextSize]; // invoke: the document; dialog: the file chosen
} TabletEvent;

// Waits up to timeoutMs (-1: without limit) for the next event. 1 with *event
// filled, 0 when none came in time.
int TabletPlatform_getEvent(TabletEvent *event, int timeoutMs);
// 1 when the event script (if any) has nothing left to send: every line
// read and no wait or screenshot step running.
int TabletPlatform_scriptUsedUp(void);
// Queues an event as if the platform had sent it; any thread.
void TabletPlatform_postEvent(const TabletEvent *event);
// The running "wait idle" step's ticket (0 when none runs), taken by the
// application as it begins to answer a redraw, before it looks at its
// pending work and paints; any thread.
long TabletPlatform_idleTicket(void);
// The number of frames shown with other pixels than the frame before them
// (the first frame counts); any thread.
long TabletPlatform_screenChanges(void);
// The application had no work pending when it answered the redraw it took
// the ticket for: ends the script's running "wait idle" step when the
// ticket is that step's own (writing on standard error when the screen last
// changed, see TabletPlatform_frameShown), and nothing otherwise: an answer begun before
// the step started may have painted before a screenshot line ahead of the
// step asked for the next frame, and does not end it. Any thread.
void TabletPlatform_reportIdle(long ticket);
// The application still had work pending when it answered the redraw it
// took the ticket for: the running wait asks again with another redraw a
// few milliseconds later. Until its question is answered a wait does not
// ask again, so that questions do not pile up behind a redraw that takes
// long (before the application's first answer, half a second is waited at
// most). Any thread.
void TabletPlatform_reportBusy(long ticket);
// What the application was busy with has ended (a load that failed, after
// which nothing more is drawn): a running wait that was told busy asks
// again at once rather than a few milliseconds later. A question still
// open is left to its answer. Any thread.
void TabletPlatform_askIdleAgain(void);

/* ---- navigator and orientation ---------------------------------------------------- */

// Rotation of the window in degrees: 0, 90, 180 or 270.
int TabletPlatform_getRotation(void);
void TabletPlatform_setWindowRotation(int angle);
// Asks the platform to turn the display to angle; 0 when accepted. With the
// event channel open the turn arrives as a navigator orientation event; the
// host then rotates its buffer and sets the window's rotation. Without it
// the window's rotation changes at once.
int TabletPlatform_setOrientation(int angle);
// Answers to the navigator's orientation events (nothing to do here).
void TabletPlatform_orientationCheckResponse(const TabletEvent *event, int accept);
void TabletPlatform_doneOrientation(const TabletEvent *event);

/* ---- on-screen keyboard ------------------------------------------------------------- */

// Shows or hides the on-screen keyboard; with the event channel open its
// visibility comes back as events.
void TabletPlatform_showKeyboard(void);
void TabletPlatform_hideKeyboard(void);
int TabletPlatform_keyboardVisible(void);
// Height in pixels of the keyboard while shown (a third of the window).
int TabletPlatform_keyboardHeight(void);

/* ---- file-browse dialog ---------------------------------------------------------------- */

// Opens a single-selection file-browse dialog offering files that match the
// filters ("*.jpg"); 0 when the dialog is shown, the answer then arrives as
// a dialog event (from the event script). Nonzero when no dialog can be
// shown: no event script, or a dialog is already open.
int TabletPlatform_browseFiles(const char *const *filters, int count);
// Cancels and destroys the dialog an event answered.
void TabletPlatform_closeDialog(int dialogId);

/* ---- window ------------------------------------------------------------------------------ */

// Creates the application window (headless: only its size) and gives its
// buffer size. 0 on success.
int TabletPlatform_createWindow(int *width, int *height);
void TabletPlatform_destroyWindow(void);
// The window's buffer size; 0 on success.
int TabletPlatform_getBufferSize(int *width, int *height);
// Gives the window a new buffer size (X11: resizes the window); 0 on success.
int TabletPlatform_setBufferSize(int width, int height);

// What the GPU service needs to reach the window through EGL: the EGL
// platform (EGL_PLATFORM_X11_KHR or EGL_PLATFORM_SURFACELESS_MESA), its
// native display (null: the default), and the native window to pass to
// eglCreatePlatformWindowSurface (null when headless: draw into a pbuffer).
unsigned TabletPlatform_eglPlatform(void);
// Sends what the GPU drew to the window system (after a swap); any thread.
void TabletPlatform_flush(void);
void *TabletPlatform_eglNativeDisplay(void);
void *TabletPlatform_eglNativeWindow(void);
// How many times the window's picture may have been lost or left stale
// (made, resized, exposed) since the start; 0 without a window. Any thread.
long TabletPlatform_windowDamage(void);

/* ---- screenshots ---------------------------------------------------------------------------- */

// The host showed a frame whose pixels hash to pixelHash: when the hash
// differs from the last frame's (or the frame is the first), the screen
// changed now. A wait's idle answer then writes
//   tablet-platform: idle; the screen last changed at <ms> ms (monotonic <us> us)
// ms counting from TabletPlatform_initialise, us the CLOCK_MONOTONIC time in
// microseconds: when the screen took the state the answer confirms (a
// redraw that shows the same pixels again does not move it). Any thread.
void TabletPlatform_frameShown(uint64_t pixelHash);
// A hash of rows rows of rowBytes bytes each, stride bytes apart, for
// TabletPlatform_frameShown.
uint64_t TabletPlatform_hashPixels(const void *pixels, int rowBytes, int rows, int stride);

// Asks for the next frame to be written to path as a PNG.
void TabletPlatform_requestScreenshot(const char *path);
// Takes the pending request: 1 with its path copied into path (size bytes),
// 0 when none is pending (or the path does not fit). After a 1 the caller
// writes the file (or fails to) and then calls TabletPlatform_screenshotWritten:
// the script's lines after the screenshot wait until it has.
int TabletPlatform_takeScreenshotRequest(char *path, size_t size);
void TabletPlatform_screenshotWritten(void);
// Writes width x height RGBA pixels, rows stride bytes apart, as an RGB PNG;
// bottomUp when the first row in memory is the bottom one (as GL reads).
// 0 on success.
int TabletPlatform_writePng(const char *path, const unsigned char *rgba, int width, int height,
                            int stride, int bottomUp);

/* ---- launching ---------------------------------------------------------------------------------- */

// Hands a URL to the desktop's launcher, started without a shell with the URL
// as its one argument. The caller has checked the URL's scheme. 0 when the
// launcher was started.
int TabletPlatform_invokeUrl(const char *url);
