// Test seams of one engine.
//
// A seam is a point where a test makes the engine it runs behave otherwise:
// fail a save at a step, force a rewrite, count the nodes a walk visits, lay
// out with its own functions. Its state belongs to that engine, not to the
// process, so that two engines in one process never see each other's.
//
// Each library keeps all its seams in one record of its own, which starts
// with a Kelda_Seams header and is found on the engine context by the
// library's key (the address of a constant of the library's). The engine
// normally has no record at all: a library reads its seams through
// Kelda_Seams_find, which answers null until a test sets one, and makes the
// record only when a test sets a seam (or a counter is asked for). The
// records are freed with the engine context.
#pragma once

#include <stddef.h>

#include "libraries/platform/kelda_context.h"

struct Kelda_Seams {
  const void *key;          // the owning library's key
  struct Kelda_Seams *next; // the engine's next library record
};

// The record of the library keyed key on ctx's engine, or null when none was
// made (or ctx is null).
Kelda_Seams *Kelda_Seams_find(Kelda_Context *ctx, const void *key);

// The record of the library keyed key, made zeroed (size bytes, at least the
// header) when absent; null when ctx is null or out of memory.
Kelda_Seams *Kelda_Seams_make(Kelda_Context *ctx, const void *key, size_t size);

// Frees every seam record of ctx's engine.
void Kelda_Seams_destroyAll(Kelda_Context *ctx);
