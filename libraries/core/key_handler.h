// Soft key events: the key presses and releases a host does not deliver,
// made up from timers.
//
// The core context's key behaviour words pick the mode: 1 and 0 auto-repeat
// (a held key is pressed again after the repeat delay, then at the repeat
// rate, until released); 0 and 1 soft release (the default: every press is
// followed 300 ms later by a made-up release, unless another press comes
// first); anything else makes nothing up. Made-up events are queued to the
// core as internal key events. Everything runs on the core thread; timers
// fire through the engine's event system.
#pragma once

#include "libraries/platform/alien_types.h"

enum { KeyHandler_NoKey = 0x100000 };

// The application's release action for a key whose release must happen now.
typedef void (*KeyHandler_ReleaseFn)(Quarel_Context *core, int key);

struct KeyHandler {
  int repeatTimer;  // 0 when none
  int releaseTimer; // 0 when none
  int repeatKey;    // KeyHandler_NoKey when none
  int repeatCount;
  int lastKey;      // KeyHandler_NoKey when none
  void *data;
  KeyHandler_ReleaseFn releaseFunction;
  int actionAllReleases;
  int repeatDelay;  // ms
  int repeatRate;   // ms
  int configDirty;
  int state;        // 0 idle, 1 key held (repeating), 2 release pending
};

// Creates the handler in the core context: 0, or 1 without memory.
int KeyHandler_initialise(Kelda_Context *ctx, void *data, KeyHandler_ReleaseFn release);
// Removes both timers, releases a key still recorded and frees the record.
void KeyHandler_finalise(Kelda_Context *ctx);
// Called for each key press from the host with its repeat count.
void KeyHandler_generateSoftEvents(Kelda_Context *ctx, int key, int hostRepeat);
// The application handled the release of the pressed key.
void KeyHandler_keyReleased(Kelda_Context *ctx);
void KeyHandler_setKeyReleasePending(Kelda_Context *ctx);
int KeyHandler_getRepeats(Kelda_Context *ctx);
// The settings are read again at the next press.
void KeyHandler_flagUpdateConfig(Kelda_Context *ctx);
