/*
 * Builds and frees the host record; publishing it through the global pointer is a separate step
 * left to the caller.
 */
#include "apps/tablet-alien/src/alien_context.h"

#include <stdlib.h>

static Alien_Context *globalContext;

void Alien_setGlobalContext(Alien_Context *ac) { globalContext = ac; }

Alien_Context *Alien_getGlobalContext(void) { return globalContext; }

Alien_Context *Alien_Context_create(void) {
  Alien_Context *ac = (Alien_Context *)calloc(1, sizeof *ac);
  if (ac == nullptr) return nullptr;
  // Alien_Context_destroy expects an initialised mutex, so a failure here frees the record
  // directly.
  if (pthread_mutex_init(&ac->lock, nullptr) != 0) {
    free(ac);
    return nullptr;
  }
  ac->screenLock = AlienScreenOrientation_Default;
  return ac;
}

void Alien_Context_destroy(Alien_Context *ac) {
  if (ac == nullptr) return;
  // No thread may still hold the lock here.
  pthread_mutex_destroy(&ac->lock);
  free(ac);
}
