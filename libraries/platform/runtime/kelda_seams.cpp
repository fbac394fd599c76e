#include "libraries/platform/runtime/kelda_seams.h"

#include "libraries/platform/memory/pal_mem.h"

Kelda_Seams *Kelda_Seams_find(Kelda_Context *ctx, const void *key) {
  if (ctx == nullptr) return nullptr;
  for (Kelda_Seams *s = ctx->seams; s != nullptr; s = s->next)
    if (s->key == key) return s;
  return nullptr;
}

Kelda_Seams *Kelda_Seams_make(Kelda_Context *ctx, const void *key, size_t size) {
  if (ctx == nullptr || size < sizeof(Kelda_Seams)) return nullptr;
  Kelda_Seams *s = Kelda_Seams_find(ctx, key);
  if (s != nullptr) return s;
  s = (Kelda_Seams *)Pal_Mem_calloc(1, size);
  if (s == nullptr) return nullptr;
  s->key = key;
  s->next = ctx->seams;
  ctx->seams = s;
  return s;
}

void Kelda_Seams_destroyAll(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  while (ctx->seams != nullptr) {
    Kelda_Seams *s = ctx->seams;
    ctx->seams = s->next;
    Pal_Mem_free(s);
  }
}
