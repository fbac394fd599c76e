// The device screen: the buffer the host shows.
//
// Created at engine start-up from the host's screen configuration, it is
// registered in the engine's screen list as a Kelda_Screen with indirect
// base cells (the buffer may move when the screen grows), and implements
// that record's callbacks: lock and unlock (publishing the current
// addresses), blocking and forcing updates, handing finished areas to the
// host, changing the active rectangle and finding screens by orientation.
// One soft-thread mutex guards the state; lock and unlock bracket drawing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"

struct Kelda_Context;
struct Kelda_Screen;

// Offered every update request first; a non-zero result is returned to the
// updater and nothing is sent.
typedef int (*TargScreen_UpdateHook)(Kelda_Context *ctx, void *request);

struct TargScreen_Info {
  uint8_t *currentBase;      // published at each lock; the base cell points here
  uint8_t *currentAlphaBase; // the alpha cell points here; null without alpha
  uint8_t *buffer;           // aligned start of the screen memory
  void *rawBlock;            // the allocation the buffer lies in
  uint8_t *currentStereoBase;
  uint8_t *secondBuffer;     // right-eye buffer of dual-screen stereo; never allocated here
  void *extraBlock;
  int hostFormat;            // QuarelScreenFormat; 0 after an unsupported one
  Pal_Thread_Mutex mutex;
  Kelda_Context *engine;
  Alien_Context *host;
  int references;            // Kelda_Screen records using this state
  int updatesBlocked;
  int updatePending;
  BoundingBox active[4];     // per screen number: where it lies on the display
  BoundingBox saved[4];
  BoundingBox defaultRect;
  int hasAlpha;
  size_t alphaOffset;        // bytes from the buffer to the g8 plane
  uint32_t updateCount;
  size_t capacity;           // bytes usable from the buffer start
  TargScreen_UpdateHook hook;
  int alignment;             // BufferAlignment
};

/* ---- start-up ------------------------------------------------------------------------ */

int TargScreen_initialise(Kelda_Context *engine);
// Creates the state and the first device screen, added to the engine's
// screen list. 0, 1 out of memory, 32 for a host format with no drawing
// format, 8 for a screen size out of range, or the screen list's error.
int TargScreen_initialiseCommon(Kelda_Context *engine, TargScreen_UpdateHook hook);
int Screen_initialise(void);

/* ---- Kelda_Screen callbacks ----------------------------------------------------------- */

// op 0 lock, 1 unlock, 2 block updates, 3 unblock, 4 update, 5 forced update.
int Screen_access(Kelda_Screen *screen, void *info, int op, void *request);
// Control codes 2 (new active box), 3 (restore it), 4, 9 (top left) and
// 10 (find a screen by rotation); 58 for any other.
int Screen_ioctl(Kelda_Screen *screen, void *info, int code, void *argument);
// Drops one reference; the last frees the state.
void Screen_destroy(Kelda_Screen *screen, void *info);

void Screen_accessLock(Kelda_Screen *screen, void *ignored);
void Screen_accessUnlock(Kelda_Screen *screen);
int Screen_accessUpdate(Kelda_Screen *screen, TargScreen_Info *info, void *request, int force);
void Screen_doUpdate(Kelda_Screen *screen, TargScreen_Info *info, void *request);
void TargScreen_Info_destroy(TargScreen_Info *info);
// Sizes the buffer for the screen (growing it when needed) and points the
// screen's cells at the state. 0, or 1 when the growth failed (the old
// buffer is kept and the dropped error recorded).
int Screen_setupBuffer(TargScreen_Info *info, Kelda_Screen *screen);

/* ---- queries and settings -------------------------------------------------------------- */

void TargScreen_update(Kelda_Screen *screen);
void TargScreen_doUpdate(Kelda_Screen *screen);
int TargScreen_updatesPending(Kelda_Screen *screen);
// 1 when the device screen screen (any other screen gives 0) holds an
// update back: its updates are blocked, or one came while they were.
int TargScreen_updateHeld(Kelda_Screen *screen);
uint32_t TargScreen_updateCount(Kelda_Screen *screen);
uint8_t *TargScreen_getAlienBase(Kelda_Screen *screen);
void TargScreen_getTopLeft(Kelda_Screen *screen, int32_t *x, int32_t *y);
void TargScreen_getDefaultTopLeft(Kelda_Screen *screen, int32_t *x, int32_t *y);
void TargScreen_getDefaultSize(Kelda_Screen *screen, int32_t *w, int32_t *h);
void TargScreen_setDefaultTopLeft(Kelda_Screen *screen, int32_t x, int32_t y);
void TargScreen_setDefaultSize(Kelda_Screen *screen, int32_t w, int32_t h);
void TargScreen_updateDefaultsFromAlien(Kelda_Context *engine, Kelda_Screen *screen);
// The first allowed screen whose buffer rotation is rotation; *index gets
// its number, or the list length with a null result.
Kelda_Screen *TargScreen_getScreen(Kelda_Context *engine, int rotation, int *index);
Kelda_Screen *TargScreen_getScreenAll(Kelda_Context *engine, int inputRotation, int *index);
int Screen_updateRotation(Kelda_Screen *screen, int turns);
void Screen_getLastScreen(Kelda_Screen *screen, int *width, int *height, uint8_t **buffer);
int TargScreen_setStereo(int x);

/* ---- test seam -------------------------------------------------------------------------- */

// Replaces the host's configuration and update services of engine's device
// screens (null: the host's own); other engines are untouched. Only tests
// call this. 0, or Error_OutOfMemory.
typedef void (*TargScreen_GetConfigurationFn)(Alien_Context *ac, AlienScreenConfiguration *c);
typedef void (*TargScreen_HostUpdateFn)(Alien_Context *ac, void *buffer, QuarelScreenFormat f,
                                        unsigned width, unsigned height, unsigned stride,
                                        unsigned x, unsigned y, unsigned areaWidth,
                                        unsigned areaHeight);
int TargScreen_Test_setHost(struct Kelda_Context *engine, TargScreen_GetConfigurationFn getConfiguration,
                            TargScreen_HostUpdateFn update);
