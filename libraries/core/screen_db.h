// The screen database: the engine's numbered list of the screens the
// product layer provides, each a Kelda_Screen bound to its provider through
// a control, a request and a finalise function.
//
// Screens are numbered 0 to count - 1 in list order. A listed screen is the
// database's and is finalised with it; Screen_remove hands it back.
// Renderers lock a screen's buffer, draw, unlock and ask the provider to
// show the result; block and unblock bracket steps whose intermediate
// states should not be shown.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

enum {
  Kelda_Screen_Flag_Indirect = 1 << 3,   // the buffer fields hold a pointer to the address
  Kelda_Screen_Flag_NoUpdates = 1 << 4,  // the show operations do nothing
  Kelda_Screen_RotationShift = 8,        // bits 8-9: quarter turns
  Kelda_Screen_InputRotationShift = 10   // bits 10-11: quarter turns added for input
};

// Operations of the control function.
enum {
  Kelda_Screen_Lock = 0,
  Kelda_Screen_Unlock = 1,
  Kelda_Screen_Block = 2,
  Kelda_Screen_Unblock = 3,
  Kelda_Screen_Show = 4,
  Kelda_Screen_ForceShow = 5
};

enum { Kelda_Screen_Error_NoRequest = 58 };

typedef struct Kelda_Screen Kelda_Screen;

// The area list given with Kelda_Screen_Show by Kelda_Screen_updateArea.
typedef struct Kelda_Screen_AreaList {
  intptr_t reserved0;
  intptr_t count;
  const int32_t *rectangles; // count rectangles of four words
  intptr_t reserved1;
} Kelda_Screen_AreaList;

struct Kelda_Screen {
  intptr_t word0;
  uint32_t flags;
  intptr_t word2, word3;
  int number;
  intptr_t word5;
  int pixelFormat;
  int resolution; // dots per inch
  int width;      // in the current orientation
  int height;
  intptr_t viewWidth, viewHeight; // the area shown (the physical screen or the control over it); 0: width, height
  void *base;        // or, with Indirect, a void ** holding it
  void *alphaBase;
  void *stereoBase;
  intptr_t word15;
  int (*control)(Kelda_Screen *screen, void *provider, int operation, void *argument);
  void (*finalise)(Kelda_Screen *screen, void *provider);
  int (*request)(Kelda_Screen *screen, void *provider, int request, void *argument);
  intptr_t word19;
  void *provider;
  intptr_t word21;
  Kelda_Context *binding;
};

/* ---- records ------------------------------------------------------------------- */

// A new zeroed record bound to binding; 1 (and *screen null) without memory.
int Kelda_Screen_initialise(Kelda_Context *binding, Kelda_Screen **screen);
// Calls the finalise function, then frees the record. Null accepted.
void Kelda_Screen_finalise(Kelda_Screen *screen);

/* ---- the database ------------------------------------------------------------------ */

// Creates the empty database (an existing one is kept) and applies the
// text edge-tuning settings. 0 or 1.
int ScreenDB_initialise(Kelda_Context *ctx);
// Finalises every listed screen and frees the database.
void ScreenDB_finalise(Kelda_Context *ctx);
// Appends screen (moving it to the end when listed). 0, 8 (no context or
// database) or 1.
int Screen_add(Kelda_Context *ctx, Kelda_Screen *screen);
// Unlinks screen and renumbers those after it; unknown screens change nothing.
void Screen_remove(Kelda_Context *ctx, Kelda_Screen *screen);
Kelda_Screen *Kelda_Screen_get(Kelda_Context *ctx, int number);
int Kelda_Screen_getCount(Kelda_Context *ctx);

/* ---- drawing ---------------------------------------------------------------------------- */

// 1 when the provider has no buffer to give after locking, else 0.
int Kelda_Screen_lock(Kelda_Screen *screen);
void Kelda_Screen_unlock(Kelda_Screen *screen);
void Kelda_Screen_blockUpdates(Kelda_Screen *screen);
void Kelda_Screen_unblockUpdates(Kelda_Screen *screen);
void Kelda_Screen_update(Kelda_Screen *screen);
void Kelda_Screen_forceUpdate(Kelda_Screen *screen);
// rectangle: four words {x0, y0, x1, y1} as the provider reads them.
void Kelda_Screen_updateArea(Kelda_Screen *screen, const int32_t *rectangle);
// The request function's result; 16 without a screen, 58 without a function.
int Kelda_Screen_ioctl(Kelda_Screen *screen, int request, void *argument);

/* ---- queries ------------------------------------------------------------------------------ */

void *Kelda_Screen_getBase(Kelda_Screen *screen);
void *Kelda_Screen_getAlphaBase(Kelda_Screen *screen);
void *Kelda_Screen_getStereoBase(Kelda_Screen *screen);
int Kelda_Screen_getNaturalWidth(Kelda_Screen *screen);
int Kelda_Screen_getNaturalHeight(Kelda_Screen *screen);
int Kelda_Screen_getInputWidth(Kelda_Screen *screen);
int Kelda_Screen_getInputHeight(Kelda_Screen *screen);
int Kelda_Screen_getResolution(Kelda_Screen *screen);

/* ---- rasteriser screens ------------------------------------------------------------------ */

// A new rasteriser screen over the host screen's buffer, with its size,
// pixel format and resolution; over the buffer's cell when the screen holds
// its buffer indirectly, so that drawing follows the buffer when it moves.
// Null for a null screen, a screen without a buffer, or when the
// rasteriser refuses (out of memory is recorded as dropped). The caller destroys it with Wasp_Screen_destroy.
struct Wasp_Screen *Kelda_Screen_createWaspScreen(Kelda_Screen *screen);
// Re-points waspScreen at the host screen's current buffer, size, format
// and resolution. 0, or 16 for a null argument.
int Kelda_Screen_alterWaspScreen(Kelda_Screen *screen, struct Wasp_Screen *waspScreen);
