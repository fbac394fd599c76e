// The run-time context a control or element is created under, and the
// resolver that turns its short resource names into URLs.
//
// Names beginning with "res://app/" resolve against the application's
// resource path, "res://model/" against a base (the UI model's root),
// "res://mcf/" against the folder that holds the resource path, and plain
// relative names against one of the two; a name with another scheme is
// taken as a URL or file name as it stands. The part of a name after its
// root never climbs above that root: "." and ".." segments are folded
// first, and a ".." at the root is dropped.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Url;

// applicationId: the key of the UI model the context belongs to (0 for
// the control manager's context and a new application's). path: the
// application's resource directory as URL text, owned, or null.
typedef struct CtrlRunTimeContext {
  intptr_t applicationId;
  char *path;
} CtrlRunTimeContext;

// A new context with the given id and no path in *out. 0; 8 for a missing
// engine context or output (*out cleared first); 1 for memory.
int CtrlRunTimeContext_initialise(struct Kelda_Context *ctx, intptr_t applicationId,
                                  CtrlRunTimeContext **out);
// Frees the path and the record; null does nothing.
void CtrlRunTimeContext_finalise(CtrlRunTimeContext *context);
// Replaces the resource path with a copy of path (null clears it). 0; 8
// for a null context; 1 for memory (the old path is kept).
int CtrlRunTimeContext_setPath(CtrlRunTimeContext *context, const char *path);

// A new Url for name in *url (the caller's). base and resourcePath are
// URL texts and may be null; relativeToApplication chooses the root of a
// plain name (1: the resource path, 0: the base). 0; 8 for a missing name
// or output, an empty name or a missing root; 1 for memory or a joined text
// that is no URL; the file-name parser's code for names with another scheme.
int CtrlRunTimeContext_resolveResource(const char *base, const char *resourcePath, const char *name,
                                       int relativeToApplication, struct Url **url);
// name resolved against the system UI model's root (relative names too),
// or parsed as a URL when there is none; an absolute path ("/x") is a file
// in the engine's folder. 0; 8 for missing arguments; 1 for
// memory or an unparsable name.
int CtrlRunTimeContext_resolveResourceModel(struct Kelda_Context *ctx, const char *name,
                                            struct Url **url);
