// The Flux registry and transition instances.
#include "ui/animation/flux.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/animation/animation_slot.h"

namespace {

// Keeps one reference-counted table of transition modules per context and routes each call on a
// transition instance to the module whose index it stores. Flux_initialise must come first, then
// registration, then creation of instances. The create functions validate, allocate the instance
// and let the module fill in its data; later calls look the module up again through the context.
// Instances have to be destroyed before the last Flux_finalise, because without a registry
// Flux_destroy frees nothing.
FluxRegistry *registry(Kelda_Context *ctx) { return ctx != nullptr ? Animation_slot(ctx)->flux : nullptr; }

// A valid index may still give an empty entry, whose function pointers are all null because the
// registry is zeroed, so callers test the function they need as well as the result.
const FluxModule *entry(Kelda_Context *ctx, int index) {
  FluxRegistry *r = registry(ctx);
  if (r == nullptr || index < 0 || index >= FluxModule_Count) return nullptr;
  return &r->modules[index];
}

// On a module error only the instance is freed and the module's destroy is not called, so a
// module's create must release its own partial data before it fails.
int finishCreate(FluxInstance **instance, FluxInstance *f, int err) {
  if (err != 0) {
    Pal_Mem_free(f);
    return err;
  }
  *instance = f;
  return 0;
}

} // namespace

int Flux_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (Animation_slot(ctx)->flux != nullptr) {
    // Each successful call needs its own Flux_finalise, including those that only add a reference.
    Animation_slot(ctx)->flux->refCount++;
    return 0;
  }
  FluxRegistry *r = (FluxRegistry *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  r->refCount = 1;
  Animation_slot(ctx)->flux = r;
  return 0;
}

void Flux_finalise(Kelda_Context *ctx) {
  FluxRegistry *r = registry(ctx);
  // The count drops only when a registry exists, so a call without one changes nothing.
  if (r == nullptr || --r->refCount > 0) return;
  Pal_Mem_free(r);
  Animation_slot(ctx)->flux = nullptr;
}

int Flux_registerModule(Kelda_Context *ctx, int index, const FluxModule *module) {
  if (ctx == nullptr || module == nullptr) return Error_MissingArgument;
  FluxRegistry *r = registry(ctx);
  if (index < 0 || index >= FluxModule_Count || r == nullptr) return Error_BadArgument;
  if (!module->create || !module->destroy || !module->checkParameters || !module->setProperties ||
      !module->advance || !module->skip)
    return Error_BadArgument;
  FluxModule *e = &r->modules[index];
  // A taken entry is never overwritten: registering the same module again succeeds without
  // copying, and the two count as the same when their create functions match.
  if (e->create != nullptr) return e->create == module->create ? 0 : Error_BadArgument;
  *e = *module;
  return 0;
}

int Flux_checkParameters(int index, uint32_t parameter, const void *moduleSettings,
                         Kelda_Context *ctx) {
  const FluxModule *m = entry(ctx, index);
  if (m == nullptr || m->checkParameters == nullptr) return 0;
  return m->checkParameters(parameter, moduleSettings, ctx);
}

int Flux_create(FluxInstance **instance, int index, uint32_t parameter, int frames,
                const void *moduleSettings, Wasp_Bitmap *bitmapA, Wasp_Bitmap *maskA,
                Wasp_Bitmap *bitmapB, Wasp_Bitmap *maskB, Kelda_Context *ctx) {
  if (instance == nullptr || bitmapA == nullptr || bitmapB == nullptr || ctx == nullptr)
    return Error_MissingArgument;
  *instance = nullptr;
  // Side A and side B must be separate bitmaps; the checks below then require the same size and
  // pixel format.
  if (frames == 0 || bitmapA == bitmapB || registry(ctx) == nullptr) return Error_BadArgument;
  if (bitmapA->width != bitmapB->width || bitmapA->height != bitmapB->height ||
      bitmapA->format != bitmapB->format)
    return Error_BadArgument;
  const FluxModule *m = entry(ctx, index);
  // The module judges the parameter before anything is allocated, so a rejection needs no cleanup.
  if (m == nullptr || !Flux_checkParameters(index, parameter, moduleSettings, ctx) ||
      m->create == nullptr)
    return Error_BadArgument;
  FluxInstance *f = (FluxInstance *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  f->module = index;
  f->frames = frames;
  // The pointers are stored without claiming references, so the caller must keep bitmaps and masks
  // alive as long as the instance uses them.
  f->bitmapA = bitmapA;
  f->bitmapB = bitmapB;
  f->maskA = maskA;
  f->maskB = maskB;
  // The two null arguments are the textures, which tells the module that this is a bitmap
  // transition.
  int err = m->create(&f->data, parameter, frames, moduleSettings, bitmapA, maskA, bitmapB, maskB,
                      nullptr, nullptr, bitmapA->width, bitmapA->height, bitmapB->width,
                      bitmapB->height, ctx);
  return finishCreate(instance, f, err);
}

int Flux_createForGpu(FluxInstance **instance, int index, uint32_t parameter,
                      const void *moduleSettings, Gpu_Texture *textureA, Gpu_Texture *textureB,
                      int widthA, int heightA, int widthB, int heightB, Kelda_Context *ctx) {
  if (instance == nullptr) return Error_MissingArgument;
  *instance = nullptr;
  // A missing registry counts as a missing argument here, while Flux_create reports it as a bad
  // argument.
  if (textureA == nullptr || textureB == nullptr || ctx == nullptr || registry(ctx) == nullptr)
    return Error_MissingArgument;
  const FluxModule *m = entry(ctx, index);
  if (m == nullptr || !Flux_checkParameters(index, parameter, moduleSettings, ctx) ||
      m->create == nullptr)
    return Error_BadArgument;
  FluxInstance *f = (FluxInstance *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  f->module = index;
  // The frame count is fixed at 1, and the sizes come from the caller since they are not read from
  // the textures. Unlike in Flux_create, they are not compared.
  f->frames = 1;
  f->textureA = textureA;
  f->textureB = textureB;
  int err = m->create(&f->data, parameter, 1, moduleSettings, nullptr, nullptr, nullptr, nullptr,
                      textureA, textureB, widthA, heightA, widthB, heightB, ctx);
  return finishCreate(instance, f, err);
}

int Flux_setProperties(FluxInstance *instance, const void *properties, Kelda_Context *ctx) {
  if (instance == nullptr || properties == nullptr || ctx == nullptr) return Error_MissingArgument;
  const FluxModule *m = entry(ctx, instance->module);
  if (m == nullptr || m->setProperties == nullptr) return Error_BadArgument;
  return m->setProperties(instance->data, properties, ctx);
}

void Flux_setProgress(FluxInstance *instance, Kelda_Context *ctx, int32_t progress, void *drawing) {
  if (instance == nullptr) return;
  const FluxModule *m = entry(ctx, instance->module);
  // setProgress is the one function registration lets a module omit, so its absence is skipped
  // silently. Progress is passed on as given, without clamping.
  if (m != nullptr && m->setProgress != nullptr) m->setProgress(instance->data, ctx, progress, drawing);
}

int Flux_advance(FluxInstance *instance, Kelda_Context *ctx, void *amount) {
  if (instance == nullptr) return 0;
  const FluxModule *m = entry(ctx, instance->module);
  // A 0 may come from the module or mean that there was nothing to call; the caller cannot tell
  // which.
  return m != nullptr && m->advance != nullptr ? m->advance(instance->data, ctx, amount) : 0;
}

int Flux_skip(FluxInstance *instance, Kelda_Context *ctx) {
  if (instance == nullptr) return 0;
  const FluxModule *m = entry(ctx, instance->module);
  return m != nullptr && m->skip != nullptr ? m->skip(instance->data, ctx) : 0;
}

void Flux_destroy(FluxInstance *instance, Kelda_Context *ctx) {
  if (instance == nullptr || registry(ctx) == nullptr) return;
  const FluxModule *m = entry(ctx, instance->module);
  // The module releases its data first, while the instance still holds the pointer to it.
  if (m != nullptr && m->destroy != nullptr) m->destroy(instance->data, ctx);
  Pal_Mem_free(instance);
}
