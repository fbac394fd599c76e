// Flux transitions: the registry of transition modules (one per engine
// context) and the running transition instances.
//
// A module renders the frames of one family of transitions from two
// captured panels: side A is always the incoming panel, side B the
// outgoing one. The registry holds seven modules at fixed indices
// (FluxModule_Index below); each entry is a copy of the module's table of
// seven functions. A transition instance names its module by index and
// keeps the captures it was made from (bitmaps and masks on bitmap screens,
// textures on GPU screens) beside the module's own instance data.
//
// Errors: 1 out of memory, 8 a bad argument, 16 a missing argument; a
// module's own errors are passed through.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Wasp_Bitmap;
struct Gpu_Texture;

enum FluxModule_Index {
  FluxModule_Dissolve = 0,   // type 1
  FluxModule_Wipe = 1,       // 0x3000-0x3026
  FluxModule_Flip = 2,       // 0x1000-0x100F flips, 0x2000-0x2001 blinds
  FluxModule_Slide = 3,      // 0x4000-0x400C cover, 0x5000-0x5003 displace
  FluxModule_PageTurn = 4,   // 0x6000-0x6003
  FluxModule_PageTurnHQ = 5, // 0x7000-0x7007
  FluxModule_Fly = 6,        // 0x8000
  FluxModule_Count = 7
};

// A module's functions. The first six are required; setProgress may be
// null. create stores the module's instance data in *data. The third
// argument of advance and the fourth of setProgress are opaque to the
// registry: the module defines them (setProgress gets the drawing context,
// a Unidisp_WaspContext, from the Flux display client).
struct FluxModule {
  int (*create)(void **data, uint32_t parameter, int frames, const void *moduleSettings,
                struct Wasp_Bitmap *bitmapA, struct Wasp_Bitmap *maskA, struct Wasp_Bitmap *bitmapB,
                struct Wasp_Bitmap *maskB, struct Gpu_Texture *textureA,
                struct Gpu_Texture *textureB, int widthA, int heightA, int widthB, int heightB,
                struct Kelda_Context *ctx);
  void (*destroy)(void *data, struct Kelda_Context *ctx);
  int (*checkParameters)(uint32_t parameter, const void *moduleSettings, struct Kelda_Context *ctx);
  int (*setProperties)(void *data, const void *properties, struct Kelda_Context *ctx);
  int (*advance)(void *data, struct Kelda_Context *ctx, void *amount);
  int (*skip)(void *data, struct Kelda_Context *ctx);
  void (*setProgress)(void *data, struct Kelda_Context *ctx, int32_t progress, void *drawing);
};

// The registry (the engine context's flux slot).
struct FluxRegistry {
  int32_t refCount;
  FluxModule modules[FluxModule_Count];
};

// One running transition.
struct FluxInstance {
  int module;
  int frames; // 60 for bitmaps, 1 for textures
  void *data; // the module's
  struct Wasp_Bitmap *bitmapA;
  struct Wasp_Bitmap *bitmapB;
  struct Wasp_Bitmap *maskA;
  struct Wasp_Bitmap *maskB;
  struct Gpu_Texture *textureA;
  struct Gpu_Texture *textureB;
};

// Makes the registry or adds a reference to it. 16 for a null context, 1
// when out of memory.
int Flux_initialise(struct Kelda_Context *ctx);
// Drops a reference; the last frees the registry and clears the slot.
void Flux_finalise(struct Kelda_Context *ctx);
// Copies the module into its entry. 16 for a null context or module; 8 for
// an index above 6, no registry or one of the first six functions missing;
// a taken entry answers 0 for the same module (same create) and 8 for
// another.
int Flux_registerModule(struct Kelda_Context *ctx, int index, const FluxModule *module);
// Registers the built-in modules, stopping at the first error.
int Flux_registerAllModules(struct Kelda_Context *ctx);
// The module's answer; 0 (not acceptable) without context, registry or
// module at the index.
int Flux_checkParameters(int index, uint32_t parameter, const void *moduleSettings,
                         struct Kelda_Context *ctx);
// A bitmap transition. 16 for a missing out-parameter, bitmap or context; 8
// for no frames, the same bitmap twice, no registry, bitmaps of different
// size or format, a parameter the module rejects or an empty entry; 1 when
// out of memory; else the module's create. *instance null on failure.
int Flux_create(FluxInstance **instance, int index, uint32_t parameter, int frames,
                const void *moduleSettings, struct Wasp_Bitmap *bitmapA, struct Wasp_Bitmap *maskA,
                struct Wasp_Bitmap *bitmapB, struct Wasp_Bitmap *maskB, struct Kelda_Context *ctx);
// A texture transition (one frame).
int Flux_createForGpu(FluxInstance **instance, int index, uint32_t parameter,
                      const void *moduleSettings, struct Gpu_Texture *textureA,
                      struct Gpu_Texture *textureB, int widthA, int heightA, int widthB,
                      int heightB, struct Kelda_Context *ctx);
// 16 when any is null, 8 without registry, else the module's result.
int Flux_setProperties(FluxInstance *instance, const void *properties, struct Kelda_Context *ctx);
// Draws the frame at progress (0..0x10000) into the drawing context through
// the module; nothing without instance, context, registry or the function.
void Flux_setProgress(FluxInstance *instance, struct Kelda_Context *ctx, int32_t progress,
                      void *drawing);
// The module's result; 0 without instance, context or registry.
int Flux_advance(FluxInstance *instance, struct Kelda_Context *ctx, void *amount);
int Flux_skip(FluxInstance *instance, struct Kelda_Context *ctx);
// The module's destroy, then the instance; the captures belong to the
// caller. Nothing without instance, context or registry.
void Flux_destroy(FluxInstance *instance, struct Kelda_Context *ctx);
