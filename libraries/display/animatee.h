// Animation targets: what a display client hands out for "unidisp.animatee"
// so that animations can send it messages.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct IUnidispClaimable;

struct Animatee {
  Kelda_Context *engine;
  int refCount;
  intptr_t (*message)(Animatee *animatee, int message, intptr_t a, intptr_t b);
  void (*destroy)(Animatee *animatee);
};

// Calls the animatee's message function with the animatee first.
intptr_t Animatee_sendMessage(Animatee *animatee, int message, intptr_t a, intptr_t b);

// A new animatee that forwards each message to whatever animatee the
// claimable currently answers, under a claim; reference count 0, freed by its
// destroy function. 0, or 1 when memory runs out (out stays null).
int IUnidispAnimatee_claimingIndirectInit(Animatee **out, IUnidispClaimable *claimable);
