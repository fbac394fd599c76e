// The headless host's screen, without a GL context: the engine's frames
// are shown nowhere, and a screenshot asked for is written from the
// engine's buffer as the frame is shown, with exactly the pixels the GL
// path shows for the same buffer (a 5-6-5 pixel widened to 8-bit RGB by
// repeating its top bits), so screenshots match either way. No GPU frame
// is ever drawn, so the GPU service's snapshots read nothing.
#pragma once

#include <stdint.h>

#include "apps/tablet-alien/src/alien_context.h"

struct MemoryScreen;

// Creates the window (through the platform stand-in, which must be
// initialised) and the screen record; fills screenWidth and screenHeight. 0 on success, -1 with nothing left behind.
int Tablet_initialiseMemoryScreen(Alien_Context *ac);
// Shows the engine's screen buffer (width x height pixels of format, rows
// stride bytes apart, top row first): tells the platform the frame was
// shown (TabletPlatform_frameShown), then writes a pending screenshot of it. A
// buffer of another size than the window is stretched over it (each window
// pixel takes the buffer pixel under its centre). Formats the GL path
// cannot show are passed over.
void Tablet_MemoryScreen_show(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                              int width, int height, int stride);
// The same, where the engine changed only the rows y to y + areaHeight - 1
// of the buffer since the frame before (x and areaWidth give the columns):
// only those rows are looked at to tell whether the screen changed.
void Tablet_MemoryScreen_showArea(Alien_Context *ac, const void *buffer, QuarelScreenFormat format, int width,
                                  int height, int stride, int x, int y, int areaWidth, int areaHeight);
// How many frames were shown (0 without a memory screen).
int Tablet_MemoryScreen_frames(Alien_Context *ac);
// The longest wait between two frames shown since the last reset, in
// microseconds; with reset set the wait starts again from the next frame.
int64_t Tablet_MemoryScreen_longestGap(Alien_Context *ac, int reset);
// Releases the screen and the window; null record or no screen accepted.
void Tablet_finaliseMemoryScreen(Alien_Context *ac);
