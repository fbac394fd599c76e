// The navigator: which User-Agent text the HTTP client sends, and the MIME
// types the engine reports as handled.
//
// Four built-in user-agent texts, one per compatibility mode 0-3, and a
// user-defined text (mode 4, property "UserAgent"). The default mode comes
// from "compatmode.default"; the user's choice lives in "NavCompatMode" and
// "UserAgent". While the user keeps the default mode, hosts ending with one
// of the suffixes listed in "compatmode.exceptions0" … "3" (comma-separated)
// get that list's mode; the shortest matching suffix wins, matched as
// written (".a.com" matches hosts below a.com only). The navigator lives in
// the engine context's navigator slot.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Url;

enum { Navigator_DefaultMode = 3, Navigator_UserMode = 4 };

// What Navigator_getPlugins hands out: the handled MIME types as
// consecutive terminated 16-bit strings ended by an empty one.
struct Navigator_Plugins {
  const uint16_t *mimeTypes;
  int reserved;
  void *unused;
};

struct Nav_Exception {
  uint16_t *suffix; // reversed and lowered
  int mode;
};

struct Navigator {
  int defaultMode;
  struct Nav_Exception *exceptions; // sorted by suffix
  int *commonPrefix;                // with the previous entry; 0 for the first
  int count;
  int capacity;
  struct Navigator_Plugins *plugins;
};

// 0, or 1 out of memory (nothing left behind).
int Navigator_initialise(Kelda_Context *ctx);
void Navigator_finalise(Kelda_Context *ctx);
// A new copy of the mode's text: built-in for 0-3, "UserAgent" (possibly
// null) above.
uint16_t *Navigator_getUaStringForMode(Kelda_Context *ctx, int mode);
// A new copy of "UserAgent"; when unset, the default mode's built-in text,
// which is then stored (and saved) as "UserAgent".
uint16_t *Navigator_getUserAgentString(Kelda_Context *ctx);
// The current mode; *userAgent (when asked) a new copy of the current text.
int Navigator_getCompatibilityMode(Kelda_Context *ctx, uint16_t **userAgent);
// Stores and saves the mode and its text (customText for mode 4); a mode
// above 4 means the default mode.
void Navigator_setCompatibilityMode(Kelda_Context *ctx, int mode, const uint16_t *customText);
int Navigator_getUrlSpecificCompatMode(Kelda_Context *ctx, const struct Url *url);
uint16_t *Navigator_getUrlSpecificUaString(Kelda_Context *ctx, const struct Url *url);
// Always 0; *available 1 with the plugin record, or 0 with null.
int Navigator_getPlugins(Kelda_Context *ctx, int *available, struct Navigator_Plugins **plugins);

int Nav_uaExceptionsInitialise(Kelda_Context *ctx);
void Nav_uaExceptionsFinalise(Kelda_Context *ctx);
// Orders two exception entries by their reversed suffixes.
int compareException(const void *a, const void *b);
