// The GPU layer's state: start and stop, settings forwarded to the host,
// update blocking, the update box and models.
#include <string.h>

#include "libraries/gpu/gpu_slot.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/transform.h"

/* ---- reaching the state --------------------------------------------------------------- */

Kelda_Context *Gpu_getEngineContext(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? core->keldaContext : nullptr;
}

// Goes from the Quarel context to the engine context to its slot, so it answers null before
// Gpu_initialise has stored the record and again after Gpu_finalise.
Gpu_State *Gpu_getState(void) {
  Kelda_Context *ctx = Gpu_getEngineContext();
  return ctx != nullptr ? Gpu_slot(ctx)->gpu : nullptr;
}

// Does not depend on the layer's own record: a host context can be there while Gpu_getState still
// answers null.
Alien_Context *Gpu_getHost(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? core->alienContext : nullptr;
}

void Gpu_lockBracket(Gpu_State *state) {
  Pal_Thread *self = Pal_Thread_self(Gpu_getEngineContext());
#ifndef NDEBUG
  // A thread that opens a second bracket inside its own would wait for
  // itself: frames and batches never nest.
  if (state->bracketOpen && state->bracketOwner == self) Pal_abort();
#endif
  // Another thread's bracket is waited for: the mutex is free once it closes.
  Pal_Thread_doMutexLock(&state->mutex);
  // Written only once the mutex is held, so the two fields describe its current holder.
  state->bracketOpen = 1;
  state->bracketOwner = self;
}

void Gpu_unlockBracket(Gpu_State *state) {
  // Cleared before the unlock; afterwards another thread may already have stored itself as owner,
  // and clearing would wipe that out.
  state->bracketOpen = 0;
  state->bracketOwner = nullptr;
  Pal_Thread_doMutexUnlock(&state->mutex);
}

/* ---- life cycle ------------------------------------------------------------------------ */

int Gpu_initialise(Kelda_Context *ctx) {
  // Answers 8 without a context, 1 when memory runs out, or the mutex's own error. Starting a
  // layer that is already up answers 0 and changes nothing.
  if (ctx == nullptr) return 8;
  if (Gpu_slot(ctx)->gpu != nullptr) return 0;
  // Zeroed memory is relied on: fields not set below, such as the block count and the current
  // render target, start as 0 or null.
  Gpu_State *state = (Gpu_State *)Pal_Mem_calloc(1, sizeof *state);
  if (state == nullptr) return 1;
  state->screenRotation = 0;
  // The invalid box stands for no clipping; Gpu_setBoundingBox stores the same one when given
  // null.
  state->boundingBox = *BoundingBox_getMinInvalid();
  // Done before the record goes into the slot, so a failure has only the block to free.
  int err = Pal_Thread_mutexInit(ctx, &state->mutex);
  if (err != 0) {
    Pal_Mem_free(state);
    return err;
  }
  // From here on Gpu_getState finds the record, also for anything the module starts below may
  // call.
  Gpu_slot(ctx)->gpu = state;
  Gpu_SingleImage_initialise(ctx, &state->singleImage);
  Gpu_Texture_initialise(ctx, &state->textures);
  Gpu_Cache_initialise(ctx, &state->cache);
  // Without the properties, rendering is off and offscreen rendering is on.
  state->enabled = Pal_Properties_getInt(ctx, ctx->properties, "Quarel_gpuRendering", 0) != 0;
  state->offscreenRendering =
      Pal_Properties_getInt(ctx, ctx->properties, "Quarel_gpuOffscreenRendering", 1) != 0;
  state->active = 0;
  return 0;
}

// Tears down in dependency order. The texture-update bracket reaches the state through the slot
// and takes the mutex, so the slot is cleared and the mutex destroyed only after it has closed.
void Gpu_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || Gpu_slot(ctx)->gpu == nullptr) return;
  Gpu_State *state = Gpu_slot(ctx)->gpu;
  // Host objects of released items go while the host context is bound.
  if (state->enabled) Gpu_beginTextureUpdate();
  Gpu_Cache_purgeDeleted(&state->cache);
  if (state->enabled) Gpu_endTextureUpdate();
  // This image gets an update pair of its own: the one above opens only while enabled is set, and
  // switching the single-image view on clears that flag.
  if (state->singleImage.image != 0) {
    Alien_Context *host = Gpu_getHost();
    AlienGpu_beginImageUpdates(host);
    AlienGpu_destroyImage(host, state->singleImage.image);
    AlienGpu_endImageUpdates(host);
    state->singleImage.image = 0;
  }
  Pal_Thread_doMutexDestroy(&state->mutex);
  Gpu_Texture_finalise(ctx, &state->textures);
  Gpu_Cache_finalise(&state->cache);
  Gpu_slot(ctx)->gpu = nullptr;
  Pal_Mem_free(state);
}

/* ---- queries and settings ----------------------------------------------------------------- */

int Gpu_isEnabled(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->enabled : 0;
}

int Gpu_isOffscreenRenderingSupported(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->offscreenRendering : 0;
}

int Gpu_isActive(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->active : 0;
}

// A missing state counts as blocked, so callers may use this as their only check before touching
// the host.
int Gpu_areUpdatesBlocked(void) {
  Gpu_State *state = Gpu_getState();
  return state == nullptr || state->updateBlockCount > 0;
}

// Blocks are counted, so they nest: two blocks need two unblocks before updates run again.
void Gpu_blockUpdates(void) {
  if (Gpu_State *state = Gpu_getState()) state->updateBlockCount++;
}

void Gpu_unblockUpdates(void) {
  Gpu_State *state = Gpu_getState();
  // Stops at 0, so a surplus unblock cannot cancel a later block.
  if (state != nullptr && state->updateBlockCount > 0) state->updateBlockCount--;
}

void Gpu_setBoundingBox(const BoundingBox *box) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  state->boundingBox = box != nullptr ? *box : *BoundingBox_getMinInvalid();
  const BoundingBox &b = state->boundingBox;
  Alien_Context *host = Gpu_getHost();
  // The host takes a corner and a size: the box (10, 20) to (110, 70) is sent as 10, 20, 100, 50.
  // An empty or inverted box switches clipping off instead of hiding everything. The differences
  // are taken in 64 bits so that corners far apart do not overflow.
  if (b.x0 < b.x1 && b.y0 < b.y1)
    AlienGpu_enableScreenClipping(host, (unsigned)b.x0, (unsigned)b.y0,
                                  (unsigned)((int64_t)b.x1 - b.x0), (unsigned)((int64_t)b.y1 - b.y0));
  else
    AlienGpu_disableScreenClipping(host);
}

void Gpu_getBoundingBox(BoundingBox *out) {
  Gpu_State *state = Gpu_getState();
  if (out == nullptr) return;
  *out = state != nullptr ? state->boundingBox : *BoundingBox_getMinInvalid();
}

// This and the next three settings go straight to the host once the layer has started; no copy is
// kept in the state.
void Gpu_setViewport(int x, int y, unsigned width, unsigned height) {
  if (Gpu_getState() != nullptr) AlienGpu_setViewport(Gpu_getHost(), x, y, width, height);
}

void Gpu_setDepthTest(AlienDepthMode mode) {
  if (Gpu_getState() != nullptr) AlienGpu_setDepthTest(Gpu_getHost(), mode);
}

void Gpu_setCullMode(AlienCullMode mode) {
  if (Gpu_getState() != nullptr) AlienGpu_setCullMode(Gpu_getHost(), mode);
}

void Gpu_clearDepthBuffer(int depth) {
  if (Gpu_getState() != nullptr) AlienGpu_clearDepthBuffer(Gpu_getHost(), depth);
}

void Gpu_setScreenRotation(int rotation) {
  // Only stores the value; the single-image view reads it when a pan, zoom or reset next
  // recomputes its rotated pan.
  if (Gpu_State *state = Gpu_getState()) state->screenRotation = rotation;
}

// The host's screen format of a rasteriser pixel format; -1 for none.
static int hostFormat(int format) {
  switch (format) {
    case Pixel_Format_g8:
      return QuarelScreenFormat_g8;
    case Pixel_Format_b5g6r5:
      return QuarelScreenFormat_b5g6r5;
    case Pixel_Format_r8g8b8x8:
      return QuarelScreenFormat_r8g8b8x8;
    case Pixel_Format_r5g5b5x1:
      return QuarelScreenFormat_r5g5b5x1;
    case Pixel_Format_b4g4r4x4:
      return QuarelScreenFormat_b4g4r4x4;
    default:
      return -1;
  }
}

// The caller's bitmap chooses the pixel format and size and supplies the memory. A format the host
// lacks, or a size or stride of 0 or below, leaves it untouched; that test also comes before the
// casts to unsigned, where a negative size would turn huge.
void Gpu_getDisplaySnapshot(Wasp_Bitmap *bitmap) {
  if (AlienMemory_getQuarelContext() == nullptr || bitmap == nullptr) return;
  int format = hostFormat(bitmap->format);
  if (format < 0 || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->stride <= 0) return;
  AlienGpu_getDisplaySnapshot(Gpu_getHost(), bitmap->pixels, (QuarelScreenFormat)format,
                              (unsigned)bitmap->width, (unsigned)bitmap->height,
                              (unsigned)bitmap->stride);
}

/* ---- models ------------------------------------------------------------------------------------ */

void Gpu_setup2DModel(Gpu_Model *model, uint8_t alpha, const Wasp_Transform *transform) {
  if (model == nullptr || transform == nullptr || model->vertexBuffer == nullptr) return;
  // Repeats alpha in all four bytes, which is white premultiplied by that opacity: 0x80 gives
  // 0x80808080.
  model->colour = (uint32_t)alpha * 0x01010101u;
  MatrixF *m = (MatrixF *)&model->transform;
  MatrixF_setIdentityMatrix(m);
  // Spreads the 2D transform over a 4 x 4 matrix: the first two columns take the linear part and
  // elements 12 and 13 the translation, while depth stays identity. A tx of 0x28000 becomes 2.5.
  m->m[0] = (float)(transform->a / 65536.0);
  m->m[1] = (float)(transform->b / 65536.0);
  m->m[4] = (float)(transform->c / 65536.0);
  m->m[5] = (float)(transform->d / 65536.0);
  m->m[12] = (float)(transform->tx / 65536.0);
  m->m[13] = (float)(transform->ty / 65536.0);
}

// Null resets the four bindings a model sets: no texture, no vertex buffer, the identity transform
// and the colour 0x000000FF.
void Gpu_setEntireModel(const Gpu_Model *model) {
  if (model == nullptr) {
    MatrixF identity;
    MatrixF_setIdentityMatrix(&identity);
    Gpu_setTexture(nullptr);
    Gpu_setVertexBuffer(nullptr);
    Gpu_setModelTransformF(&identity);
    Gpu_setColour(255);
    return;
  }
  Gpu_setTexture(model->texture);
  Gpu_setVertexBuffer(model->vertexBuffer);
  Gpu_setModelTransformF((const MatrixF *)&model->transform);
  Gpu_setColour(model->colour);
}

// The list gets a small node pointing at the model, not a copy, so the model must outlive its
// entry. If the node cannot be allocated the list stays as it was.
void Gpu_appendModelToList(Gpu_Model *model, DblList *list) {
  if (model == nullptr || list == nullptr) return;
  Gpu_ModelNode *node = (Gpu_ModelNode *)Pal_Mem_calloc(1, sizeof *node);
  if (node == nullptr) return;
  node->model = model;
  DblList_insertTail(list, &node->links);
}

void Gpu_clearModelList(DblList *list) {
  if (list == nullptr) return;
  while (list->first != nullptr) {
    DblList_Node *node = list->first;
    DblList_remove(list, node);
    // Frees the whole node through its link pointer, so links has to stay the first member of
    // Gpu_ModelNode. The models themselves are left alone.
    Pal_Mem_free(node);
  }
}
