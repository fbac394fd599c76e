// Property change callbacks: per engine context, a red-black tree from key
// names to the set of (function, data) pairs registered for the key.
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/redblack.h"

struct Pal_Properties_CbRegistry {
  RedBlack *tree;
};

namespace {

struct CallbackPair {
  Pal_Properties_CallbackFn fn;
  void *data;
};

struct Pal_Properties_CallbackSet {
  Pal_Thread_Mutex mutex;
  CallbackPair *pairs;
  int count;
};

} // namespace

static int compareKeys(const void *a, const void *b) {
  return Pal_strcmp((const char *)a, (const char *)b);
}

static void freeKey(void *p) { Pal_Mem_free(p); }

static void destroySet(void *p) {
  Pal_Properties_CallbackSet *set = (Pal_Properties_CallbackSet *)p;
  if (set == nullptr) return;
  Pal_Thread_doMutexLock(&set->mutex);
  Pal_Thread_doMutexUnlock(&set->mutex);
  Pal_Mem_free(set->pairs);
  Pal_Thread_doMutexDestroy(&set->mutex);
  Pal_Mem_free(set);
}

static RedBlack *treeOf(Kelda_Context *ctx) {
  return ctx != nullptr && ctx->propertyCallbacks != nullptr ? ctx->propertyCallbacks->tree
                                                             : nullptr;
}

// Keys of up to 99 bytes fit a 100-byte buffer with their NUL.
static int keyTooLong(const char *key) { return Pal_strlen(key) + 1 > PAL_PROPERTIES_MAX_KEY; }

// Removes the first pair equal to (fn, data); the caller holds the mutex.
static void removePair(Pal_Properties_CallbackSet *set, Pal_Properties_CallbackFn fn, void *data) {
  for (int i = 0; i < set->count; i++) {
    if (set->pairs[i].fn != fn || set->pairs[i].data != data) continue;
    memmove(&set->pairs[i], &set->pairs[i + 1], (size_t)(set->count - i - 1) * sizeof *set->pairs);
    set->count--;
    return;
  }
}

int Pal_Properties_initialiseCbHandlers(Kelda_Context *ctx) {
  if (ctx == nullptr) return 0;
  Pal_Properties_CbRegistry *registry =
      (Pal_Properties_CbRegistry *)Pal_Mem_calloc(1, sizeof *registry);
  if (registry == nullptr) return 0;
  int err = RedBlack_createTree(compareKeys, freeKey, destroySet, 1, ctx, &registry->tree);
  if (err != 0) {
    Pal_Mem_free(registry);
    return err;
  }
  ctx->propertyCallbacks = registry;
  return 0;
}

void Pal_Properties_finaliseCbHandlers(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->propertyCallbacks == nullptr) return;
  RedBlack_destroyTree(ctx->propertyCallbacks->tree);
  Pal_Mem_free(ctx->propertyCallbacks);
  ctx->propertyCallbacks = nullptr;
}

int Pal_Properties_registerCallback(Kelda_Context *ctx, const char *key,
                                    Pal_Properties_CallbackFn fn, void *data, int callNow) {
  RedBlack *tree = treeOf(ctx);
  if (tree == nullptr || key == nullptr) return 0;
  if (keyTooLong(key)) return Error_BadArgument;
  size_t n = Pal_strlen(key) + 1;
  char *copy = (char *)Pal_Mem_malloc(n);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, key, n);
  void *found = nullptr;
  int err = RedBlack_get(tree, copy, &found);
  Pal_Properties_CallbackSet *set = (Pal_Properties_CallbackSet *)found;
  if (err == 0) {
    Pal_Mem_free(copy);
  } else if (err == Error_NotFound) {
    set = (Pal_Properties_CallbackSet *)Pal_Mem_calloc(1, sizeof *set);
    if (set == nullptr) {
      Pal_Mem_free(copy);
      return Error_OutOfMemory;
    }
    Pal_Thread_mutexInit(ctx, &set->mutex);
    err = RedBlack_add(tree, copy, set);
    if (err != 0) {
      destroySet(set);
      Pal_Mem_free(copy);
      return err;
    }
  } else {
    Pal_Mem_free(copy);
    return err;
  }
  Pal_Thread_doMutexLock(&set->mutex);
  CallbackPair *grown =
      (CallbackPair *)Pal_Mem_realloc(set->pairs, (size_t)(set->count + 1) * sizeof *grown);
  if (grown == nullptr) {
    Pal_Thread_doMutexUnlock(&set->mutex);
    return Error_OutOfMemory;
  }
  set->pairs = grown;
  set->pairs[set->count++] = CallbackPair{.fn = fn, .data = data};
  if (callNow) fn(ctx, data, key, Pal_Properties_Change_Registered);
  Pal_Thread_doMutexUnlock(&set->mutex);
  return 0;
}

int Pal_Properties_unregisterCallback(Kelda_Context *ctx, const char *key,
                                      Pal_Properties_CallbackFn fn, void *data) {
  RedBlack *tree = treeOf(ctx);
  if (tree == nullptr || key == nullptr) return 0;
  if (keyTooLong(key)) return Error_BadArgument;
  char copy[PAL_PROPERTIES_MAX_KEY];
  memcpy(copy, key, Pal_strlen(key) + 1);
  void *found = nullptr;
  int err = RedBlack_get(tree, copy, &found);
  if (err != 0) return err;
  Pal_Properties_CallbackSet *set = (Pal_Properties_CallbackSet *)found;
  Pal_Thread_doMutexLock(&set->mutex);
  removePair(set, fn, data);
  int empty = set->count == 0;
  Pal_Thread_doMutexUnlock(&set->mutex);
  if (empty) RedBlack_delete(tree, copy);
  return 0;
}

void Pal_Properties_callback(Kelda_Context *ctx, const char *key, int type) {
  RedBlack *tree = treeOf(ctx);
  if (tree == nullptr || key == nullptr) return;
  void *found = nullptr;
  int err = RedBlack_get(tree, key, &found);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  Pal_Properties_CallbackSet *set = (Pal_Properties_CallbackSet *)found;
  Pal_Thread_doMutexLock(&set->mutex);
  int i = 0;
  while (i < set->count) {
    CallbackPair pair = set->pairs[i];
    if (pair.fn(ctx, pair.data, key, type) != 0) {
      removePair(set, pair.fn, pair.data);
    } else {
      i++;
    }
  }
  Pal_Thread_doMutexUnlock(&set->mutex);
}

int intMapCallback(Kelda_Context *ctx, void *variable, const char *key, int type) {
  (void)type;
  int *v = (int *)variable;
  *v = (int)Pal_Properties_getInt(ctx, ctx != nullptr ? ctx->properties : nullptr, key,
                                  (uint32_t)*v);
  return 0;
}

int Pal_Properties_registerIntMap(Kelda_Context *ctx, const Pal_Properties_IntMapEntry *map) {
  if (map == nullptr) return 0;
  int i = 0;
  for (; map[i].key != nullptr; i++) {
    *map[i].variable = map[i].def;
    int err = Pal_Properties_registerCallback(ctx, map[i].key, intMapCallback, map[i].variable, 1);
    if (err != 0) {
      while (i-- > 0)
        Error_signalOomIfOom(
            Pal_Properties_unregisterCallback(ctx, map[i].key, intMapCallback, map[i].variable));
      return err;
    }
  }
  return 0;
}

int Pal_Properties_unregisterIntMap(Kelda_Context *ctx, const Pal_Properties_IntMapEntry *map) {
  if (map == nullptr) return 0;
  int result = 0;
  for (int i = 0; map[i].key != nullptr; i++) {
    result = Pal_Properties_unregisterCallback(ctx, map[i].key, intMapCallback, map[i].variable);
    Error_signalOomIfOom(result);
  }
  return result;
}
