// The host's handling of platform events: each event from the platform
// stand-in becomes the engine calls it stands for, each made under the host
// mutex (taken right before the call, released right after). The event loop
// reads events with TabletPlatform_getEvent and hands each one here.
#pragma once

#include <stddef.h>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"

// Dispatches one event by its domain; events with nothing to do are
// dropped. An exit request sets the host context's shutdown flag. A key
// the engine has no room for (it is busy, and its queue holds as many keys
// as it takes) is held, with every key after it, never dropped.
void Tablet_handleEvent(Alien_Context *ac, const TabletEvent *event);
// Hands the held keys to the engine in order, as far as it takes them; the
// count still held. The event loop calls it before it waits for an event,
// and waits at most Tablet_HeldKeyRetryMs while keys are held.
int Tablet_deliverHeldKeys(Alien_Context *ac);
enum { Tablet_HeldKeyRetryMs = 10 };
// The count of keys held (any thread): the viewer is not idle while any is.
int Tablet_heldKeys(void);

// The engine key codes the stand-in gives the device's back, search and
// menu keys (Escape, F3 and F10 on the window system).
enum { Tablet_BackKey = 0x101DA, Tablet_SearchKey = 0x101DB, Tablet_MenuKey = 0x10234 };
// The engine key codes of Page Up and Page Down.
enum { Tablet_PageUpKey = 0x101D5, Tablet_PageDownKey = 0x101D6 };
// The engine key codes of the desktop's view keys: Home and End (the first
// and the last page), Ctrl with plus or minus (or the wheel) to zoom, and
// Ctrl with 0 to fit the page.
enum {
  Tablet_FirstPageKey = 0x101DC,
  Tablet_LastPageKey = 0x101DD,
  Tablet_ZoomInKey = 0x101DE,
  Tablet_ZoomOutKey = 0x101DF,
  Tablet_FitPageKey = 0x101E0
};

// Turns the window to angle (degrees): a quarter turn swaps the buffer's
// width and height and tells the engine the new size; a half turn only asks
// for a redraw.
void Tablet_rotateScreenBuffer(Alien_Context *ac, int angle);

// The engine's name for a document the navigator hands over: the engine
// opens files under its file folder (KELDA_DIRECTORY), so a path inside
// that folder is given relative to it; any other path is given as it
// stands (the engine then refuses it). 0, or -1 when out is too small.
int Tablet_documentName(const char *invoked, char *out, size_t size);
// Before the engine starts: without a file folder the file folder is "/",
// whether a document was given on the command line or not, so that the
// document, the explorer's index and the settings under HOME are all
// reached; a folder already set is kept.
void Tablet_prepareDocumentFolder(void);

// The product's answer to a headless exit its application holds back (it
// asks what to do with unsaved edits, and no one is there to answer): it
// has the application let the edits go unsaved, say so in one line on
// standard error and ask for the exit again. 1 when that is under way, 0
// when there were no edits to let go. Called under the host mutex; null
// when the product has none.
extern int (*Tablet_dropEditsHook)(Alien_Context *ac);
// The product's word that a save the user asked for still runs (1), so
// that a headless exit waits for it to end rather than give it up after
// a few refusals, however long a slow machine takes. Called under the host
// mutex; null when the product has none.
extern int (*Tablet_saveRunningHook)(Alien_Context *ac);
