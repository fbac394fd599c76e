// Style contexts: the computed style of one document object. A context names,
// for every cascaded property identifier (0-173), the property in force: a
// record of the engine's default set, a property of an ancestor's context, or
// one of the context's own explicit properties (those its matching rules
// set). Contexts chain along the object tree, each holding a counted
// reference to its parent's, and are recycled through a per-document cache.
//
// Contexts are created and read by one thread at a time, with the document's
// read lock held and its style sheets locked (Edr_StyleSheets_lock) for the
// whole walk: creation uses buffers of the document's style data and the
// sorted rules built from the locked sheets. Contexts do not outlive the
// document's style data.
//
// Results are 0 or an error code: 1 out of memory, 0x1402 when the object is
// not a group.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/styles/edr_style.h"

struct Edr_StyleRule;
struct Edr_StyleData;
typedef struct Edr_Style_Context Edr_Style_Context;

// Context flags.
enum {
  Edr_Style_Context_Reflow = 0x1,
  Edr_Style_Context_Tessalin = 0x2,
  Edr_Style_Context_FirstChildPending = 0x4,
  Edr_Style_Context_ShrinkMargin = 0x8,
  Edr_Style_Context_DirSetByBidi = 0x10,
  Edr_Style_Context_AfterContext = 0x20,
  Edr_Style_Context_HasAfter = 0x40
};

/* ---- creating and releasing ---- */

// The computed style of object (a group, or null for defaults and inherited
// values only) under parent (null at the root): a context from the
// document's cache with one reference for the caller. On failure *ctx is
// not written and nothing is left behind.
int Edr_Style_Context_create(Edr *doc, Edr_Style_Context **ctx, Edr_Style_Context *parent, Edr_Obj object);
// As create, but when limit is not null the cascade computes only the
// property *limit; the other slots hold defaults and inherited values.
int Edr_Style_Context_createLimited(Edr *doc, const int32_t *limit, Edr_Style_Context **ctx,
                                    Edr_Style_Context *parent, Edr_Obj object);
// The context of the object's :after pseudo-element: outside the cache, one
// reference. *ctx is null on failure.
int Edr_Style_Context_createAfterPseudo(Edr *doc, Edr_Style_Context *parent, Edr_Obj object,
                                        Edr_Style_Context **ctx);
// A parentless context with only the object's attribute and inline rules
// applied (no sheets, no computed values).
int Edr_Style_Context_createFromObject(Edr *doc, Edr_Style_Context **ctx, Edr_Obj object);
void Edr_Style_Context_newRef(Edr_Style_Context *ctx);
// The parent with one more reference, or null.
Edr_Style_Context *Edr_Style_Context_getParent(Edr_Style_Context *ctx);
Edr *Edr_Style_Context_getEdr(Edr_Style_Context *ctx);
// Releases one reference. Null allowed.
void Edr_Style_Context_destroy(Edr_Style_Context *ctx);

void Edr_Style_Context_setFlags(Edr_Style_Context *ctx, uint16_t flags); // ORs, never clears
// The next context made under ctx is not a first child (for a walk that
// skips the earlier children).
void Edr_Style_Context_clearFirstChildPending(Edr_Style_Context *ctx);
int Edr_Style_Context_isReflow(const Edr_Style_Context *ctx);
int Edr_Style_Context_isTessalin(const Edr_Style_Context *ctx);
int Edr_Style_Context_shrinkMargin(const Edr_Style_Context *ctx);
int Edr_Style_Context_isDirSetByBidi(const Edr_Style_Context *ctx);
int Edr_Style_Context_hasAfterPseudoElem(const Edr_Style_Context *ctx);
// Lookups read rule (not owned) instead of the slots; null returns to them.
void Edr_Style_Context_useSingleRule(Edr_Style_Context *ctx, struct Edr_StyleRule *rule);

/* ---- reading ---- */

// *code = the value code in force for id (0-173); when words is not null and
// the code is a value kind 1-25, words[0] and words[1] get its value words
// (pointers stay owned by the property). Never fails.
void Edr_Style_getProperty(const Edr_Style_Context *ctx, int32_t id, uint16_t *code, Edr_Style_Word *words);
// The property in force for id itself (after Default and SameAsColor are
// followed), still owned by whoever holds it; null only with a single rule
// that lacks id.
const Edr_Style_Property *Edr_Style_getPropertyInForce(const Edr_Style_Context *ctx, int32_t id);
// 1 when slot id is one of the context's own explicit properties and did not
// come from a Local sheet.
int Edr_Style_isExplicitProperty(const Edr_Style_Context *ctx, int32_t id);
// A new rule holding a copy of the property in force for each of ids, in order.
int Edr_Style_getProperties(const Edr_Style_Context *ctx, const int32_t *ids, int count,
                            struct Edr_StyleRule **rule);

/* ---- changing a built context ---- */

// Sets prop as an explicit property (Inherit takes the parent's value) and
// recomputes the values.
int Edr_Style_applyProperty(Edr_Style_Context *ctx, const Edr_Style_Property *prop);
// Copies other's explicit properties that ctx lacks (KeldaTableColSpan
// excepted); no recomputation.
int Edr_Style_Context_merge(Edr_Style_Context *ctx, const Edr_Style_Context *other);
// Makes ctx independent of its ancestors (only *limit's slot when limit).
int Edr_Style_Context_orphan(Edr_Style_Context *ctx, const int32_t *limit);
// Copy on write: *ctx becomes a context its caller alone holds (the old one
// released once) unless it already is. On failure *ctx is unchanged.
int Edr_Style_Context_copyAndRelease(Edr_Style_Context **ctx);

// The font size in force resolved (16.16 points); the default is 10923.
int32_t Edr_Style_computeFontSize(Edr_Style_Context *ctx, Edr_Style_Context *base);

/* ---- the document's cache and cascade data ---- */

// One per document, made on first use. Each context in it holds one
// reference for the cache; a context that drops back to that one reference
// releases what it holds (its parent's reference too) at once and goes on
// the cache's free list, from which the next context is taken. Beyond
// Edr_Style_ContextCache_KeptFree free contexts, one dropping back is freed
// and leaves the cache: the cache follows the contexts in use, and no
// allocation walks its items.
enum { Edr_Style_ContextCache_KeptFree = 64 };
typedef struct Edr_Style_ContextCache {
  int32_t count; // contexts in the cache, in use or free
  int32_t capacity;
  Edr_Style_Context **items; // each context knows its index
  Edr_Style_Context *freeList;
  int32_t freeCount;
} Edr_Style_ContextCache;

// Releases every context of the cache and frees it; the style data keeps the
// sorted rules. Null allowed.
void Edr_StyleData_destroyCache(struct Edr_StyleData *data);
// Frees the sorted rules built from the sheets.
void Edr_Style_destroySortedRules(struct Edr_StyleData *data);
// Frees the key and matched-rule buffers kept between contexts.
void Edr_Style_freeMatchBuffers(struct Edr_StyleData *data);

// The selector value of a type and style names as one key: the dictionary id
// of the concatenation of the type's string (when type is not 0) and the
// names' strings in ascending id order, without separators. A single id is
// its own key. With add set a missing concatenation is interned, otherwise
// *key is 0 for it. The cascade, the CSS parser and the readers all build
// keys here. 0, 1 out of memory, 8 for no dictionary or more than 8 ids.
int Edr_Style_makeSelectorKey(Edr *doc, int32_t type, const int32_t *names, int count, int add, int32_t *key);
