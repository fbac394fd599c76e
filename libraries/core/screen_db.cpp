// The screen database: records, the numbered list and the queries on a
// screen's sizes.
#include "libraries/core/screen_db.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

struct ScreenNode {
  Kelda_Screen *screen;
  ScreenNode *next;
};

struct ScreenDB {
  int count;
  ScreenNode *head;
};

int Kelda_Screen_initialise(Kelda_Context *binding, Kelda_Screen **screen) {
  *screen = (Kelda_Screen *)Pal_Mem_calloc(1, sizeof **screen);
  if (*screen == nullptr) return Error_OutOfMemory;
  (*screen)->binding = binding;
  return 0;
}

void Kelda_Screen_finalise(Kelda_Screen *screen) {
  if (screen == nullptr) return;
  if (screen->finalise != nullptr) screen->finalise(screen, screen->provider);
  Pal_Mem_free(screen);
}

int ScreenDB_initialise(Kelda_Context *ctx) {
  if (ctx->screens != nullptr) return 0;
  ctx->screens = (ScreenDB *)Pal_Mem_calloc(1, sizeof *ctx->screens);
  return ctx->screens == nullptr ? Error_OutOfMemory : 0;
}

void ScreenDB_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->screens == nullptr) return;
  for (ScreenNode *n = ctx->screens->head, *next; n != nullptr; n = next) {
    next = n->next;
    Kelda_Screen_finalise(n->screen);
    Pal_Mem_free(n);
  }
  Pal_Mem_free(ctx->screens);
  ctx->screens = nullptr;
}

int Screen_add(Kelda_Context *ctx, Kelda_Screen *screen) {
  if (ctx == nullptr || ctx->screens == nullptr || screen == nullptr) return Error_BadArgument;
  ScreenNode *node = (ScreenNode *)Pal_Mem_malloc(sizeof *node);
  if (node == nullptr) return Error_OutOfMemory;
  Screen_remove(ctx, screen);
  node->screen = screen;
  node->next = nullptr;
  ScreenNode **tail = &ctx->screens->head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  screen->number = ctx->screens->count++;
  return 0;
}

void Screen_remove(Kelda_Context *ctx, Kelda_Screen *screen) {
  if (ctx == nullptr || ctx->screens == nullptr || screen == nullptr) return;
  for (ScreenNode **link = &ctx->screens->head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->screen != screen) continue;
    ScreenNode *gone = *link;
    *link = gone->next;
    Pal_Mem_free(gone);
    for (ScreenNode *n = *link; n != nullptr; n = n->next) n->screen->number--;
    ctx->screens->count--;
    return;
  }
}

Kelda_Screen *Kelda_Screen_get(Kelda_Context *ctx, int number) {
  if (ctx == nullptr || ctx->screens == nullptr) return nullptr;
  for (ScreenNode *n = ctx->screens->head; n != nullptr; n = n->next)
    if (n->screen->number == number) return n->screen;
  return nullptr;
}

int Kelda_Screen_getCount(Kelda_Context *ctx) {
  return ctx == nullptr || ctx->screens == nullptr ? 0 : ctx->screens->count;
}

static int odd(Kelda_Screen *screen) {
  return ((screen->flags >> Kelda_Screen_RotationShift) & 1) != 0;
}

int Kelda_Screen_getNaturalWidth(Kelda_Screen *screen) {
  return odd(screen) ? screen->height : screen->width;
}

int Kelda_Screen_getNaturalHeight(Kelda_Screen *screen) {
  return odd(screen) ? screen->width : screen->height;
}
