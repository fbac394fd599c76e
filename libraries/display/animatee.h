// Animatees: the one record through which animations read and set the
// properties of whatever they animate (a control, a display client, a touch
// controller). Every concrete animatee begins with an Animatee and appends
// its own fields; every property change travels as a message to it.
//
// Message word: bits 0-29 the property number, bit 30 (Animatee_Batch) says
// that further messages of the same batch follow and the receiver may defer
// applying the value until one without it arrives, bit 31 (Animatee_Get)
// reads the property. The value word is pointer-sized: a set of size 0
// carries the value itself; size 4 points to one 32-bit word (a get writes
// the current value there); size 12 points to an Animatee_TransformStep;
// size 64 points to a 4x4 transform of sixteen 32-bit words applied as it
// stands. The message function answers nonzero when it understood and
// handled the message.
//
// The record lives here, beside the display clients that hand one out for
// "unidisp.animatee"; the filters that sit in front of animatees belong to
// the animation engine (ui/animation/animatee_filter.h).
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct IUnidispClaimable;

enum : uint32_t {
  Animatee_PropertyMask = 0x3FFFFFFFu,
  Animatee_Batch = 0x40000000u,
  Animatee_Get = 0x80000000u
};

// Property numbers the animation engine itself sends.
enum {
  Animatee_X = 0,
  Animatee_Y = 1,
  Animatee_Width = 2,
  Animatee_Height = 3,
  Animatee_ScaleX = 4,
  Animatee_ScaleY = 5,
  Animatee_Rotation = 6,
  Animatee_Alpha = 9,
  Animatee_Commit = 86,
  Animatee_LastScalar = 84 // 0 to 84 are the plain scalar properties
};

// The value of a size-12 message: a transform property set to the
// interpolation between two 4x4 transforms (sixteen 32-bit words each) at
// a progress in 16.16 from 0 to 0x10000.
typedef struct Animatee_TransformStep {
  int32_t progress;
  const int32_t *start;
  const int32_t *end;
} Animatee_TransformStep;

typedef struct Animatee Animatee;
typedef int (*Animatee_MessageFn)(Animatee *animatee, uint32_t message, intptr_t value,
                                  int32_t size);
typedef void (*Animatee_DestroyFn)(Animatee *animatee);

struct Animatee {
  struct Kelda_Context *engine;
  int32_t refCount;
  Animatee_MessageFn message;
  Animatee_DestroyFn destroy; // frees the record and what it owns
};

// Fills the four fields; the reference count becomes 1.
void Animatee_initialise(Animatee *animatee, struct Kelda_Context *engine,
                         Animatee_MessageFn message, Animatee_DestroyFn destroy);
void Animatee_claimReference(Animatee *animatee);
// Drops one reference (null accepted); the last one calls the destroy
// function.
void Animatee_destroy(Animatee *animatee);
// The message function's answer.
int Animatee_sendMessage(Animatee *animatee, uint32_t message, intptr_t value, int32_t size);
struct Kelda_Context *Animatee_getKeldaContext(Animatee *animatee);

// A new animatee that forwards each message to whatever animatee the
// claimable currently answers, under a claim; reference count 0, freed by its
// destroy function. 0, or 1 when memory runs out (out stays null).
int IUnidispAnimatee_claimingIndirectInit(Animatee **out, struct IUnidispClaimable *claimable);
