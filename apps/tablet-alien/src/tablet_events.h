// The host's handling of platform events: each event from the platform
// stand-in becomes the engine calls it stands for, each made under the host
// mutex (taken right before the call, released right after). The event loop
// reads events with TabletPlatform_getEvent and hands each one here.
#pragma once

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"

// Dispatches one event by its domain; events with nothing to do are
// dropped. An exit request sets the host context's shutdown flag.
void Tablet_handleEvent(Alien_Context *ac, const TabletEvent *event);

// Turns the window to angle (degrees): a quarter turn swaps the buffer's
// width and height and tells the engine the new size; a half turn only asks
// for a redraw.
void Tablet_rotateScreenBuffer(Alien_Context *ac, int angle);
