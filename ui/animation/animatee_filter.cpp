/*
 * Each kind of filter receives a message through the function it was initialised with, rewrites or
 * copies it, and sends the result on to its output. A chain relinks its clones for every message,
 * so that each feeds the next and the last feeds the chain's own output. Table handles forward to
 * one reference-counted table, which borrows the sending handle's output for the call. A
 * propagator repeats sets of its mapped property to the attached animatees before its own output.
 * The filter records begin with an AnimateeFilter, itself beginning with an Animatee, and the
 * casts throughout depend on that layout.
 */
#include "ui/animation/animatee_filter.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// For a propagator the clone is the very object that was added, with one more reference; for a
// table handle it is a new handle over the same table.
struct AnimateeFilter_ChainNode {
  AnimateeFilter *filter; // as added; only to find the node again
  Animatee *clone;        // one reference
  AnimateeFilter_ChainNode *next;
};

// The table shared by handles.
struct AnimateeFilter_SharedTable {
  AnimateeFilter filter;
  // Must equal the number of row arrays allocated, since freeArrays is given it as the count to
  // free.
  int32_t rows;
  int32_t columns; // 0 until dimensioned
  int32_t *labels;
  // In each row element 0 is the key and the others are the output values at that key. interpolate
  // expects the keys to ascend from row to row; nothing here sorts them.
  int32_t **rowValues;
  int32_t *current;
};

struct AnimateeFilter_PropagatorNode {
  Animatee *animatee;
  AnimateeFilter_PropagatorNode *next;
};

namespace {

uint32_t propertyOf(uint32_t message) { return message & Animatee_PropertyMask; }

} // namespace

struct AnimateeFilterChain {
  AnimateeFilter filter;
  AnimateeFilter_ChainNode *nodes; // newest first
};

struct AnimateeFilterTable {
  AnimateeFilter filter;
  AnimateeFilter_SharedTable *shared; // one reference
  // Kept per handle, because the table's current[0] holds whichever handle's key was set last.
  int32_t lastKey;
};

struct AnimateeFilterPropagator {
  AnimateeFilter filter;
  int32_t mappedProperty;
  AnimateeFilter_PropagatorNode *attached; // newest first; not owned
  int32_t busy;             // 1 while it passes a change on
};

void AnimateeFilter_setOutputAnimatee(AnimateeFilter *filter, Animatee *animatee) {
  filter->output = animatee;
}

int AnimateeFilter_clone(AnimateeFilter *filter, Animatee **out) {
  *out = nullptr;
  // A chain leaves clone null, so a chain cannot be added to another chain.
  if (filter->clone == nullptr) return Error_BadArgument;
  return filter->clone(filter, out);
}

/* ---- chain ------------------------------------------------------------------------------ */

namespace {

int chainMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  AnimateeFilterChain *chain = (AnimateeFilterChain *)a;
  Animatee *output = chain->filter.output;
  if (output == nullptr) return 0;
  // The links are set again for each message because a propagator's clone is the propagator itself
  // and may sit in several chains, each needing a different successor. With F1 added and then F2,
  // the message goes to F2's clone, then F1's, then the output.
  for (AnimateeFilter_ChainNode *n = chain->nodes; n != nullptr; n = n->next)
    AnimateeFilter_setOutputAnimatee((AnimateeFilter *)n->clone,
                                     n->next != nullptr ? n->next->clone : output);
  Animatee *first = chain->nodes != nullptr ? chain->nodes->clone : output;
  return Animatee_sendMessage(first, message, value, size);
}

void chainDestroy(Animatee *a) {
  AnimateeFilterChain_clear((AnimateeFilterChain *)a);
  Pal_Mem_free(a);
}

} // namespace

int AnimateeFilterChain_create(Kelda_Context *ctx, AnimateeFilterChain **out) {
  *out = nullptr;
  AnimateeFilterChain *chain = (AnimateeFilterChain *)Pal_Mem_calloc(1, sizeof *chain);
  if (chain == nullptr) return Error_OutOfMemory;
  Animatee_initialise(&chain->filter.animatee, ctx, chainMessage, chainDestroy);
  *out = chain;
  return 0;
}

int AnimateeFilterChain_addFilter(AnimateeFilterChain *chain, AnimateeFilter *filter) {
  AnimateeFilter_ChainNode *node = (AnimateeFilter_ChainNode *)Pal_Mem_calloc(1, sizeof *node);
  if (node == nullptr) return Error_OutOfMemory;
  // The clone is made before the node is linked, so on failure there is just the loose node to
  // free.
  int err = AnimateeFilter_clone(filter, &node->clone);
  if (err != 0) {
    Pal_Mem_free(node);
    return err;
  }
  node->filter = filter;
  node->next = chain->nodes;
  chain->nodes = node;
  return 0;
}

void AnimateeFilterChain_removeFilter(AnimateeFilterChain *chain, AnimateeFilter *filter) {
  // Walking the address of each link lets the first node be unlinked in the same way as a later
  // one.
  for (AnimateeFilter_ChainNode **at = &chain->nodes; *at != nullptr; at = &(*at)->next) {
    if ((*at)->filter != filter) continue;
    AnimateeFilter_ChainNode *node = *at;
    *at = node->next;
    Animatee_destroy(node->clone);
    Pal_Mem_free(node);
    return;
  }
}

void AnimateeFilterChain_clear(AnimateeFilterChain *chain) {
  // Each node leaves the list before its clone is released, so the list never points at a released
  // clone.
  while (AnimateeFilter_ChainNode *node = chain->nodes) {
    chain->nodes = node->next;
    Animatee_destroy(node->clone);
    Pal_Mem_free(node);
  }
}

// Compares with the clones, not with the filters as added. It therefore finds a propagator, whose
// clone is itself, but not the table handle that was passed to addFilter.
int AnimateeFilterChain_contains(AnimateeFilterChain *chain, Animatee *animatee) {
  for (AnimateeFilter_ChainNode *n = chain->nodes; n != nullptr; n = n->next)
    if (n->clone == animatee) return 1;
  return 0;
}

// A chain is recognised by its message function, so every chain must be initialised with
// chainMessage.
int AnimateeFilterChain_isChain(Animatee *animatee) {
  return animatee != nullptr && animatee->message == chainMessage ? 1 : 0;
}

/* ---- table ------------------------------------------------------------------------------ */

namespace {

// The row count is a parameter because setDimensions also calls this for a half-built table,
// before rows is set. The pointers are cleared so that a later call does not free the same blocks
// again.
void freeArrays(AnimateeFilter_SharedTable *t, int32_t rowsMade) {
  if (t->rowValues != nullptr)
    for (int32_t r = 0; r < rowsMade; r++) Pal_Mem_free(t->rowValues[r]);
  Pal_Mem_free(t->rowValues);
  Pal_Mem_free(t->labels);
  Pal_Mem_free(t->current);
  t->rowValues = nullptr;
  t->labels = nullptr;
  t->current = nullptr;
}

// Fills current values 1 on for key.
void interpolate(AnimateeFilter_SharedTable *t, int32_t key) {
  int32_t **rows = t->rowValues;
  const int32_t *from = nullptr;
  // Keys below the first row take the first row's values; there is no extrapolation.
  if (key < rows[0][0]) {
    from = rows[0];
  } else {
    int32_t upper = -1;
    // Starts at 1 because row 0's key is already known not to exceed key, which also keeps upper -
    // 1 a valid row.
    for (int32_t r = 1; r < t->rows; r++) {
      if (rows[r][0] > key) {
        upper = r;
        break;
      }
    }
    // No row lies above the key, so the last row's values hold from its own key onwards.
    if (upper < 0) {
      from = rows[t->rows - 1];
    } else {
      const int32_t *lo = rows[upper - 1], *hi = rows[upper];
      // Row upper is the first with a key above key, so lo[0] <= key < hi[0] and span is at least
      // 1, even where rows repeat a key. The differences are taken in 64 bits because two int32_t
      // keys can lie further apart than an int32_t holds.
      int64_t span = (int64_t)hi[0] - lo[0], along = (int64_t)key - lo[0];
      // The division drops the fraction, so results lean towards the lower row: from 10 at key 0
      // to 20 at key 100, key 25 gives 10 + 10 * 25 / 100 = 12, and from 20 down to 10 it gives
      // 18.
      for (int32_t k = 1; k < t->columns; k++)
        t->current[k] = (int32_t)(lo[k] + ((int64_t)hi[k] - lo[k]) * along / span);
      return;
    }
  }
  for (int32_t k = 1; k < t->columns; k++) t->current[k] = from[k];
}

int sharedMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  AnimateeFilter_SharedTable *t = (AnimateeFilter_SharedTable *)a;
  Animatee *output = t->filter.output;
  if (output == nullptr || t->columns == 0) return 0;
  uint32_t property = propertyOf(message);
  // Properties other than the key pass through unchanged.
  if (property != (uint32_t)t->labels[0]) return Animatee_sendMessage(output, message, value, size);
  // Here value is the address of a 4-byte integer to fill in, not a number to set.
  if ((message & Animatee_Get) != 0 || property > Animatee_LastScalar) {
    if (size != 4 || value == 0) return 0;
    *(int32_t *)value = t->current[0];
    return 1;
  }
  int32_t key = (int32_t)value;
  t->current[0] = key;
  interpolate(t, key);
  uint32_t batched = message & Animatee_Batch;
  // One key set becomes columns - 1 sets. All but the last carry the batch flag, and the last
  // carries it only if the incoming message did: with 4 columns, outputs 1 and 2 are batched and
  // output 3 follows the sender.
  for (int32_t k = 1; k < t->columns; k++) {
    uint32_t word = (uint32_t)t->labels[k] & Animatee_PropertyMask;
    if (k < t->columns - 1 || batched != 0) word |= Animatee_Batch;
    Animatee_sendMessage(output, word, t->current[k], 0);
  }
  return 1;
}

// Runs when the last handle gives up its reference to the table.
void sharedDestroy(Animatee *a) {
  AnimateeFilter_SharedTable *t = (AnimateeFilter_SharedTable *)a;
  freeArrays(t, t->rows);
  Pal_Mem_free(t);
}

int handleMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  AnimateeFilterTable *h = (AnimateeFilterTable *)a;
  AnimateeFilter_SharedTable *t = h->shared;
  if (h->filter.output == nullptr || t->columns == 0) return 0;
  // Must come before forwarding: handles with different outputs share this table, and it still
  // points at the output of whichever handle sent last.
  AnimateeFilter_setOutputAnimatee(&t->filter, h->filter.output);
  uint32_t property = propertyOf(message);
  if (property == (uint32_t)t->labels[0]) {
    // Reads of the key are answered here from this handle's own value and never reach the table.
    if ((message & Animatee_Get) != 0 || property > Animatee_LastScalar) {
      if (size != 4 || value == 0) return 0;
      *(int32_t *)value = h->lastKey;
      return 1;
    }
    h->lastKey = (int32_t)value;
  }
  return Animatee_sendMessage(&t->filter.animatee, message, value, size);
}

void handleDestroy(Animatee *a) {
  AnimateeFilterTable *h = (AnimateeFilterTable *)a;
  Animatee_destroy(&h->shared->filter.animatee);
  Pal_Mem_free(h);
}

int makeHandle(Kelda_Context *ctx, AnimateeFilter_SharedTable *shared, AnimateeFilterTable **out);

int handleClone(AnimateeFilter *filter, Animatee **out) {
  AnimateeFilterTable *h = (AnimateeFilterTable *)filter;
  AnimateeFilterTable *copy = nullptr;
  int err = makeHandle(h->filter.animatee.engine, h->shared, &copy);
  if (err != 0) return err;
  // makeHandle stores the table without claiming it, so the copy's reference is taken here, once
  // nothing can fail any more. The copy starts with no output and a last key of 0; the chain that
  // keeps it sets the output.
  Animatee_claimReference(&h->shared->filter.animatee);
  *out = &copy->filter.animatee;
  return 0;
}

// Takes over a reference to shared that the caller supplies. On failure that reference stays with
// the caller.
int makeHandle(Kelda_Context *ctx, AnimateeFilter_SharedTable *shared, AnimateeFilterTable **out) {
  AnimateeFilterTable *h = (AnimateeFilterTable *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  Animatee_initialise(&h->filter.animatee, ctx, handleMessage, handleDestroy);
  h->filter.clone = handleClone;
  h->shared = shared;
  *out = h;
  return 0;
}

} // namespace

int AnimateeFilterTable_create(Kelda_Context *ctx, AnimateeFilterTable **out) {
  *out = nullptr;
  AnimateeFilter_SharedTable *t = (AnimateeFilter_SharedTable *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  Animatee_initialise(&t->filter.animatee, ctx, sharedMessage, sharedDestroy);
  int err = makeHandle(ctx, t, out);
  // Without a handle nobody else holds the table, so its first reference is dropped here.
  if (err != 0) Animatee_destroy(&t->filter.animatee);
  return err;
}

int AnimateeFilterTable_setDimensions(AnimateeFilterTable *handle, int32_t columns, int32_t rows) {
  // Checked before anything is freed, so a refused call leaves the old table as it was.
  if (columns < 2 || rows < 1) return Error_BadArgument;
  AnimateeFilter_SharedTable *t = handle->shared;
  freeArrays(t, t->rows);
  // Zero until all arrays exist, so a failure leaves a table that drops messages and has no rows
  // to free. The change is seen by every handle sharing the table.
  t->rows = 0;
  t->columns = 0;
  size_t width = (size_t)columns * sizeof(int32_t);
  t->current = (int32_t *)Pal_Mem_calloc(1, width);
  t->labels = t->current != nullptr ? (int32_t *)Pal_Mem_calloc(1, width) : nullptr;
  t->rowValues =
      t->labels != nullptr ? (int32_t **)Pal_Mem_calloc((size_t)rows, sizeof(int32_t *)) : nullptr;
  int32_t made = 0;
  if (t->rowValues != nullptr)
    for (; made < rows; made++)
      if ((t->rowValues[made] = (int32_t *)Pal_Mem_calloc(1, width)) == nullptr) break;
  // One test covers every failure: if an earlier array could not be made, made is still 0, and
  // rows is at least 1.
  if (made < rows) {
    freeArrays(t, made);
    return Error_OutOfMemory;
  }
  t->rows = rows;
  t->columns = columns;
  return 0;
}

int AnimateeFilterTable_setLabel(AnimateeFilterTable *handle, int32_t column, int32_t property) {
  AnimateeFilter_SharedTable *t = handle->shared;
  // An undimensioned table has 0 columns, so every label is refused until setDimensions has
  // succeeded.
  if (column < 0 || column >= t->columns) return Error_BadArgument;
  // Stored unmasked. Column 0 is compared with a masked property, so a label with bits outside the
  // mask would never match there; the other columns are masked when sent.
  t->labels[column] = property;
  return 0;
}

int AnimateeFilterTable_setElement(AnimateeFilterTable *handle, int32_t row, int32_t column,
                                   int32_t value) {
  AnimateeFilter_SharedTable *t = handle->shared;
  if (column < 0 || column >= t->columns || row < 0 || row >= t->rows) return Error_BadArgument;
  t->rowValues[row][column] = value;
  return 0;
}

/* ---- propagator ------------------------------------------------------------------------- */

namespace {

int propagatorMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  AnimateeFilterPropagator *p = (AnimateeFilterPropagator *)a;
  Animatee *output = p->filter.output; // a chain reached below may relink it
  if (output == nullptr) return 0;
  uint32_t property = propertyOf(message);
  // Only sets of a scalar property are repeated; reads and larger values go to the output alone.
  if (p->busy == 0 && property == (uint32_t)p->mappedProperty && (message & Animatee_Get) == 0 &&
      property <= Animatee_LastScalar) {
    p->busy = 1; // a change coming round again goes to the output only
    for (AnimateeFilter_PropagatorNode *n = p->attached; n != nullptr; n = n->next) {
      // Such a chain already runs its messages through this propagator, so sending it the change
      // would bring it straight back.
      if (AnimateeFilterChain_isChain(n->animatee) &&
          AnimateeFilterChain_contains((AnimateeFilterChain *)n->animatee, a))
        continue;
      Animatee_sendMessage(n->animatee, message, value, size);
    }
    p->busy = 0;
  }
  // The output comes last, and its result alone is returned; those of the attached animatees are
  // dropped.
  return Animatee_sendMessage(output, message, value, size);
}

void propagatorDestroy(Animatee *a) {
  AnimateeFilterPropagator *p = (AnimateeFilterPropagator *)a;
  while (AnimateeFilter_PropagatorNode *n = p->attached) {
    p->attached = n->next;
    Pal_Mem_free(n);
  }
  Pal_Mem_free(p);
}

// Every chain holding this propagator shares its mapped property, attached list and output field,
// which is why chainMessage sets the output before each send.
int propagatorClone(AnimateeFilter *filter, Animatee **out) {
  Animatee_claimReference(&filter->animatee);
  *out = &filter->animatee;
  return 0;
}

} // namespace

int AnimateeFilterPropagator_create(Kelda_Context *ctx, AnimateeFilterPropagator **out) {
  *out = nullptr;
  AnimateeFilterPropagator *p = (AnimateeFilterPropagator *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  Animatee_initialise(&p->filter.animatee, ctx, propagatorMessage, propagatorDestroy);
  p->filter.clone = propagatorClone;
  // Compared as unsigned this is 4294967295, which the scalar test in propagatorMessage turns
  // away.
  p->mappedProperty = -1;
  *out = p;
  return 0;
}

int AnimateeFilterPropagator_setMappedProperty(AnimateeFilterPropagator *propagator,
                                               int32_t property) {
  propagator->mappedProperty = property;
  return 0;
}

// An animatee attached twice gets each change twice and needs two detach calls. As no reference is
// held, it must be detached before it is destroyed.
int AnimateeFilterPropagator_attach(AnimateeFilterPropagator *propagator, Animatee *animatee) {
  AnimateeFilter_PropagatorNode *n = (AnimateeFilter_PropagatorNode *)Pal_Mem_calloc(1, sizeof *n);
  if (n == nullptr) return Error_OutOfMemory;
  n->animatee = animatee;
  n->next = propagator->attached;
  propagator->attached = n;
  return 0;
}

void AnimateeFilterPropagator_detach(AnimateeFilterPropagator *propagator, Animatee *animatee) {
  for (AnimateeFilter_PropagatorNode **at = &propagator->attached; *at != nullptr; at = &(*at)->next) {
    if ((*at)->animatee != animatee) continue;
    AnimateeFilter_PropagatorNode *n = *at;
    *at = n->next;
    Pal_Mem_free(n);
    return;
  }
}
