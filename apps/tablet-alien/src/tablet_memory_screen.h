// The headless host's screen: the engine's frames are kept in a plain
// memory buffer (a copy of the engine's buffer, as given) and the
// screenshots and snapshots are made from it, without a GL context. They
// hold exactly the pixels the GL path shows for the same buffer (a 5-6-5
// pixel widened to 8-bit RGB by repeating its top bits), so screenshots
// match either way.
#pragma once

#include "apps/tablet-alien/src/alien_context.h"

struct MemoryScreen;

// Creates the window (through the platform stand-in, which must be
// initialised) and an empty frame of its size; fills screenWidth and
// screenHeight. 0 on success, -1 with nothing left behind.
int Tablet_initialiseMemoryScreen(Alien_Context *ac);
// Copies the engine's screen buffer (width x height pixels of format, rows
// stride bytes apart, top row first) into the frame and writes a pending
// screenshot of it. A buffer of another size than the window is stretched
// over it (each window pixel takes the buffer pixel under its centre).
// Formats the GL path cannot show leave the frame alone.
void Tablet_MemoryScreen_show(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                              int width, int height, int stride);
// Reads the last frame into buffer as r8g8b8x8 or b5g6r5, top row first;
// 1 when read, 0 when there is no frame or the request does not fit.
int Tablet_MemoryScreen_snapshot(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                                 unsigned width, unsigned height, unsigned widthBytes);
// Releases the frame and the window; null record or no frame accepted.
void Tablet_finaliseMemoryScreen(Alien_Context *ac);
