// Animatee filters: animatees that sit in front of another animatee (their
// output) and rewrite or copy messages on the way.
//
//  - The filter chain is the front door of a control's animatee: it runs
//    each message through the clones of the filters added to it, newest
//    first, and then into its output.
//  - The table filter turns one input (key) property into several output
//    properties by piecewise-linear interpolation over keyframe rows.
//    Several handles share one table; each has its own output and last key.
//  - The propagator passes every set of one mapped property on to further
//    animatees (the chains of other controls) before its output.
//
// Filters take no locks: every message is sent with the component lock
// held. Message paths allocate nothing.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"

typedef struct AnimateeFilter AnimateeFilter;
// Makes the copy a chain keeps; the copy is a reference for the caller.
typedef int (*AnimateeFilter_CloneFn)(AnimateeFilter *filter, Animatee **out);

struct AnimateeFilter {
  Animatee animatee;
  Animatee *output;              // not owned
  AnimateeFilter_CloneFn clone;  // null for a chain
};

// Sets the output; no reference is taken.
void AnimateeFilter_setOutputAnimatee(AnimateeFilter *filter, Animatee *animatee);
// The clone function's result; 8 for a filter that cannot be cloned.
int AnimateeFilter_clone(AnimateeFilter *filter, Animatee **out);

/* ---- chain ------------------------------------------------------------------------------ */

typedef struct AnimateeFilterChain AnimateeFilterChain;

// An empty chain without output. 0, or 1 when memory is exhausted; *out is
// cleared first. Destroying it (last reference) clears it.
int AnimateeFilterChain_create(struct Kelda_Context *ctx, AnimateeFilterChain **out);
// Clones filter into a new node at the front. 0; 1 when no node can be
// made; the clone function's error (nothing changes).
int AnimateeFilterChain_addFilter(AnimateeFilterChain *chain, AnimateeFilter *filter);
// Unlinks the newest node added for filter and releases its clone; nothing
// when there is none.
void AnimateeFilterChain_removeFilter(AnimateeFilterChain *chain, AnimateeFilter *filter);
// Releases every clone and frees every node.
void AnimateeFilterChain_clear(AnimateeFilterChain *chain);
// 1 when one of the chain's clones is animatee, else 0.
int AnimateeFilterChain_contains(AnimateeFilterChain *chain, Animatee *animatee);
// 1 when animatee is a filter chain.
int AnimateeFilterChain_isChain(Animatee *animatee);

/* ---- table ------------------------------------------------------------------------------ */

typedef struct AnimateeFilterTable AnimateeFilterTable;

// A handle over a new empty table. 0 or 1; *out is cleared first.
int AnimateeFilterTable_create(struct Kelda_Context *ctx, AnimateeFilterTable **out);
// Replaces the arrays with zeroed ones of columns x rows. 0; 8 unless
// columns >= 2 and rows >= 1; 1 when memory is exhausted (the table is then
// undimensioned and passes nothing on).
int AnimateeFilterTable_setDimensions(AnimateeFilterTable *handle, int32_t columns, int32_t rows);
// Column 0's label is the key (input) property. 0, or 8 out of range.
int AnimateeFilterTable_setLabel(AnimateeFilterTable *handle, int32_t column, int32_t property);
// 0, or 8 out of range.
int AnimateeFilterTable_setElement(AnimateeFilterTable *handle, int32_t row, int32_t column,
                                   int32_t value);

/* ---- propagator ------------------------------------------------------------------------- */

typedef struct AnimateeFilterPropagator AnimateeFilterPropagator;

// 0 or 1; *out is cleared first. The mapped property starts above every
// scalar property, so nothing propagates until it is set. A clone is the
// propagator itself with one more reference.
int AnimateeFilterPropagator_create(struct Kelda_Context *ctx, AnimateeFilterPropagator **out);
// 0.
int AnimateeFilterPropagator_setMappedProperty(AnimateeFilterPropagator *propagator,
                                               int32_t property);
// Adds animatee (a filter chain) at the front; no reference. 0, or 1.
int AnimateeFilterPropagator_attach(AnimateeFilterPropagator *propagator, Animatee *animatee);
// Unlinks the first node holding animatee.
void AnimateeFilterPropagator_detach(AnimateeFilterPropagator *propagator, Animatee *animatee);
