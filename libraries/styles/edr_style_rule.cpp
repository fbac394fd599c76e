/*
 * Keeps a style rule as two singly linked lists, selectors and properties, plus a specificity
 * number. Properties enter as deep copies made by newNode, and are linked by append or swapped in
 * by replaceNode; the adding, merging and copying functions build on these. Lookups by type go
 * through findType, which returns the first match. Both ends of the property list are stored, so
 * whatever relinks nodes must keep first and last in step.
 */
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

/* ---- life ------------------------------------------------------------------------------ */

int Edr_StyleRule_create(Edr_StyleRule **rule) {
  *rule = (Edr_StyleRule *)Pal_Mem_calloc(1, sizeof(Edr_StyleRule));
  return *rule == nullptr ? Error_OutOfMemory : 0;
}

// Does not unlink: the caller has already taken the node out of its list, or is discarding the
// list.
static void freeNode(Edr_PropertyNode *n) {
  Edr_Style_destroyProperty(&n->property);
  Pal_Mem_free(n);
}

// Empties the property list only; selectors and specificity stay, and the rule can be filled
// again.
void Edr_StyleRule_clear(Edr_StyleRule *rule) {
  for (Edr_PropertyNode *n = rule->first, *next; n != nullptr; n = next) {
    next = n->next;
    freeNode(n);
  }
  rule->first = rule->last = nullptr;
}

void Edr_StyleRule_removeAllSelectors(Edr_StyleRule *rule) {
  for (Edr_Selector *s = rule->selectors, *next; s != nullptr; s = next) {
    next = s->next;
    Pal_Mem_free(s);
  }
  rule->selectors = nullptr;
}

void Edr_StyleRule_destroy(Edr_StyleRule *rule) {
  if (rule == nullptr) return;
  Edr_StyleRule_removeAllSelectors(rule);
  Edr_StyleRule_clear(rule);
  Pal_Mem_free(rule);
}

// A node holding a copy of property, or null (nothing left allocated).
static Edr_PropertyNode *newNode(const Edr_Style_Property *property) {
  Edr_PropertyNode *n = (Edr_PropertyNode *)Pal_Mem_calloc(1, sizeof(Edr_PropertyNode));
  if (n == nullptr) return nullptr;
  // A failed copy may already own part of the value, so the node goes through freeNode rather than
  // a plain free. The zeroed allocation gives the copy a destination that owns nothing.
  if (Edr_Style_copyProperty(&n->property, property) != 0) {
    freeNode(n);
    return nullptr;
  }
  return n;
}

static void append(Edr_StyleRule *rule, Edr_PropertyNode *n) {
  n->next = nullptr;
  // first and last are either both null or both set, so testing last is enough to detect an empty
  // list.
  if (rule->last != nullptr)
    rule->last->next = n;
  else
    rule->first = n;
  rule->last = n;
}

int Edr_StyleRule_copy(Edr_StyleRule **out, const Edr_StyleRule *rule) {
  *out = nullptr;
  // Copying a null rule succeeds and leaves the result null, so callers can't take 0 to mean that
  // a rule exists.
  if (rule == nullptr) return 0;
  Edr_StyleRule *copy = nullptr;
  int err = Edr_StyleRule_create(&copy);
  if (err != 0) return err;
  // Weight 0 keeps the selectors from adding to the specificity, which is copied as a whole once
  // everything else has succeeded.
  for (const Edr_Selector *s = rule->selectors; s != nullptr && err == 0; s = s->next)
    err = Edr_StyleRule_addSelector(copy, s->value, s->pseudo, 0);
  if (err == 0) err = Edr_StyleRule_addRule(copy, rule);
  if (err != 0) {
    Edr_StyleRule_destroy(copy);
    return err;
  }
  copy->specificity = rule->specificity;
  *out = copy;
  return 0;
}

/* ---- selectors ------------------------------------------------------------------------- */

int Edr_StyleRule_addSelector(Edr_StyleRule *rule, int32_t value, uint32_t pseudo, int32_t weight) {
  Edr_Selector *s = (Edr_Selector *)Pal_Mem_malloc(sizeof(Edr_Selector));
  if (s == nullptr) return Error_OutOfMemory;
  s->value = value;
  s->pseudo = pseudo;
  s->next = nullptr;
  // Appending at the tail keeps the order of addition, which matters because
  // Edr_StyleRule_getSimpleSelector reads the first selector and Edr_StyleRule_matchSelector the
  // last.
  Edr_Selector **tail = &rule->selectors;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = s;
  rule->specificity += weight;
  return 0;
}

int Edr_StyleRule_setTypeSelector(Edr_StyleRule *rule, int32_t id) { return Edr_StyleRule_addSelector(rule, id, 0, 1); }

// Weighs ten times a type selector: a rule given one of each through these two functions gains 1 +
// 10 = 11.
int Edr_StyleRule_setStyleNameSelector(Edr_StyleRule *rule, int32_t id) {
  return Edr_StyleRule_addSelector(rule, id, 0, 10);
}

void Edr_StyleRule_setSpecificity(Edr_StyleRule *rule, int32_t specificity) { rule->specificity = specificity; }

int32_t Edr_StyleRule_getSimpleSelector(const Edr_StyleRule *rule) {
  return rule == nullptr || rule->selectors == nullptr ? 0 : rule->selectors->value;
}

// Only the last selector is compared, and pseudo must be equal as a whole, not merely share bits.
// A rule without selectors matches nothing.
int Edr_StyleRule_matchSelector(const Edr_StyleRule *rule, int32_t value, uint32_t pseudo) {
  const Edr_Selector *s = rule->selectors;
  if (s == nullptr) return 0;
  while (s->next != nullptr) s = s->next;
  return s->value == value && s->pseudo == pseudo;
}

// Changes the first selector holding oldValue and stops; later ones with the same value, its
// pseudo and the specificity stay as they are.
void Edr_StyleRule_replaceSelector(Edr_StyleRule *rule, int32_t oldValue, int32_t newValue) {
  for (Edr_Selector *s = rule->selectors; s != nullptr; s = s->next) {
    if (s->value == oldValue) {
      s->value = newValue;
      return;
    }
  }
}

/* ---- properties ------------------------------------------------------------------------ */

static Edr_PropertyNode *findType(const Edr_StyleRule *rule, int32_t type, Edr_PropertyNode **before) {
  Edr_PropertyNode *prev = nullptr;
  for (Edr_PropertyNode *n = rule->first; n != nullptr; prev = n, n = n->next) {
    if (n->property.type == type) {
      // Written only on a match; null then means that the match is the head of the list.
      if (before != nullptr) *before = prev;
      return n;
    }
  }
  return nullptr;
}

// Puts fresh in old's place in the list and frees old.
static void replaceNode(Edr_StyleRule *rule, Edr_PropertyNode *before, Edr_PropertyNode *old, Edr_PropertyNode *fresh) {
  // The successor is read from old before old is freed. Keeping the position matters because
  // Edr_StyleRule_compare depends on list order.
  fresh->next = old->next;
  if (before != nullptr)
    before->next = fresh;
  else
    rule->first = fresh;
  if (rule->last == old) rule->last = fresh;
  freeNode(old);
}

// Makes no check for the type, so a rule can hold several properties of one type; lookups then see
// the earliest.
int Edr_StyleRule_addProperty(Edr_StyleRule *rule, const Edr_Style_Property *property) {
  Edr_PropertyNode *n = newNode(property);
  if (n == nullptr) return Error_OutOfMemory;
  append(rule, n);
  return 0;
}

int Edr_StyleRule_addPropertyUnique(Edr_StyleRule *rule, const Edr_Style_Property *property, int *added) {
  *added = 0;
  Edr_PropertyNode *before = nullptr;
  Edr_PropertyNode *old = findType(rule, property->type, &before);
  if (old != nullptr) {
    // An important property gives way only to another important one; otherwise the newcomer is
    // dropped and the call still succeeds with *added 0.
    if ((old->property.flags & Edr_Style_Flag_Important) && !(property->flags & Edr_Style_Flag_Important)) return 0;
    if (Edr_Style_arePropertiesEqual(&old->property, property)) return 0;
  }
  *added = 1;
  // The copy is made before the old node is touched, so running out of memory leaves the list as
  // it was.
  Edr_PropertyNode *n = newNode(property);
  if (n == nullptr) return Error_OutOfMemory;
  if (old != nullptr)
    replaceNode(rule, before, old, n);
  else
    append(rule, n);
  return 0;
}

int Edr_StyleRule_addPropertyOnce(Edr_StyleRule *rule, const Edr_Style_Property *property) {
  if (findType(rule, property->type, nullptr) != nullptr) return 0;
  return Edr_StyleRule_addProperty(rule, property);
}

// Stops at the first failure, and the properties copied so far remain in rule.
int Edr_StyleRule_addRule(Edr_StyleRule *rule, const Edr_StyleRule *other) {
  if (other == nullptr) return 0;
  for (const Edr_PropertyNode *n = other->first; n != nullptr; n = n->next) {
    int err = Edr_StyleRule_addProperty(rule, &n->property);
    if (err != 0) return err;
  }
  return 0;
}

// Values from other win, whatever the important flags say. With rule {A=1, B=2} and other {B=3,
// C=4} the result is {A=1, B=3, C=4}, or {A=1, B=3} when onlyExisting is set. A failure partway
// keeps the replacements already made.
int Edr_StyleRule_mergeRule(Edr_StyleRule *rule, const Edr_StyleRule *other, int onlyExisting, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (other == nullptr) return 0;
  for (const Edr_PropertyNode *o = other->first; o != nullptr; o = o->next) {
    Edr_PropertyNode *before = nullptr;
    Edr_PropertyNode *mine = findType(rule, o->property.type, &before);
    // The comparison ignores flags, so a property differing only in its flags is not replaced.
    if (mine != nullptr && Edr_Style_compareProperties(&mine->property, &o->property) == 0) continue;
    if (mine == nullptr && onlyExisting) continue;
    Edr_PropertyNode *n = newNode(&o->property);
    if (n == nullptr) return Error_OutOfMemory;
    if (mine != nullptr)
      replaceNode(rule, before, mine, n);
    else
      append(rule, n);
    if (changed != nullptr) *changed = 1;
  }
  return 0;
}

// The result points into the rule's own node: it must not be freed, and it dangles once that
// property is removed or replaced.
Edr_Style_Property *Edr_StyleRule_getProperty(const Edr_StyleRule *rule, int32_t type) {
  if (rule == nullptr) return nullptr;
  Edr_PropertyNode *n = findType(rule, type, nullptr);
  return n == nullptr ? nullptr : &n->property;
}

uint16_t Edr_StyleRule_getPropertyValue(const Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  return p == nullptr ? 0 : p->valueCode;
}

void Edr_StyleRule_removeProperty(Edr_StyleRule *rule, int32_t type, int *removed) {
  Edr_PropertyNode *before = nullptr;
  Edr_PropertyNode *n = findType(rule, type, &before);
  if (removed != nullptr) *removed = n != nullptr;
  if (n == nullptr) return;
  if (before != nullptr)
    before->next = n->next;
  else
    rule->first = n->next;
  // When n was the only node, before is null, so first and last both become null.
  if (rule->last == n) rule->last = before;
  freeNode(n);
}

int Edr_StyleRule_isEmpty(const Edr_StyleRule *rule) { return rule == nullptr || rule->first == nullptr; }

int Edr_StyleRule_foreachProperty(Edr_StyleRule *rule, Edr_StyleRule_PropertyFn fn, void *data) {
  if (rule == nullptr) return 0;
  int stop = 0;
  for (Edr_PropertyNode *n = rule->first; n != nullptr; n = n->next) {
    // The second argument is 1 on the final node. A non-zero return ends the walk and is passed
    // on, while setting stop ends it with 0. The next link is read after the call, so fn must not
    // remove the property it is given.
    int r = fn(&n->property, n->next == nullptr, data, &stop);
    if (r != 0) return r;
    if (stop) break;
  }
  return 0;
}

// An insertion sort into descending order of Edr_Style_compareProperties that also leaves one
// property per type, the earliest in the list.
void Edr_StyleRule_sortProperties(Edr_StyleRule *rule) {
  if (rule->first == nullptr || rule->first->next == nullptr) return;
  Edr_PropertyNode *sorted = rule->first;
  Edr_PropertyNode *rest = sorted->next;
  sorted->next = nullptr;
  while (rest != nullptr) {
    Edr_PropertyNode *n = rest;
    rest = rest->next;
    int duplicate = 0;
    for (Edr_PropertyNode *s = sorted; s != nullptr; s = s->next)
      if (s->property.type == n->property.type) duplicate = 1;
    if (duplicate) {
      freeNode(n);
      continue;
    }
    // Walking a pointer to the link lets a node go in at the head without a special case. Passing
    // over greater or equal nodes puts n just before the first smaller one.
    Edr_PropertyNode **link = &sorted;
    while (*link != nullptr && Edr_Style_compareProperties(&(*link)->property, &n->property) >= 0) link = &(*link)->next;
    n->next = *link;
    *link = n;
  }
  rule->first = sorted;
  Edr_PropertyNode *last = sorted;
  while (last->next != nullptr) last = last->next;
  rule->last = last;
}

// Orders by the first differing pair of properties; if one list is a prefix of the other, the
// shorter comes first. Null sorts before any rule, and selectors and specificity play no part.
int Edr_StyleRule_compare(const Edr_StyleRule *a, const Edr_StyleRule *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  const Edr_PropertyNode *x = a->first, *y = b->first;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    int r = Edr_Style_compareProperties(&x->property, &y->property);
    if (r != 0) return r;
  }
  return x == y ? 0 : x == nullptr ? -1 : 1;
}

// The properties of a when b holds as many, else -1 (the lists are walked
// side by side, so a difference ends the walk at the shorter one's end).
static int sameCount(const Edr_StyleRule *a, const Edr_StyleRule *b) {
  int n = 0;
  const Edr_PropertyNode *x = a->first, *y = b->first;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) n++;
  return x == nullptr && y == nullptr ? n : -1;
}

int Edr_StyleRule_areRulesEqual(const Edr_StyleRule *a, const Edr_StyleRule *b) {
  // Null equals nothing here, not even another null, whereas Edr_StyleRule_compare returns 0 for
  // two nulls.
  if (a == nullptr || b == nullptr) return 0;
  int n = sameCount(a, b);
  if (n < 0) return 0;
  // Multisets: every property of a is matched with its own equal one in b.
  enum { SmallRule = 64 };
  uint8_t usedSmall[SmallRule] = {0};
  uint8_t *used = n <= SmallRule ? usedSmall : (uint8_t *)Pal_Mem_calloc((size_t)n, 1);
  if (used == nullptr) return 0;
  int equal = 1;
  for (const Edr_PropertyNode *x = a->first; x != nullptr && equal; x = x->next) {
    int i = 0, found = 0;
    for (const Edr_PropertyNode *y = b->first; y != nullptr; y = y->next, i++) {
      // Marking matches makes repeats count: {P, P, Q} against {P, Q, Q} fails, because the second
      // P finds no unused partner. As the counts are equal, matching all of a also uses up all of
      // b.
      if (!used[i] && Edr_Style_arePropertiesEqual(&x->property, &y->property)) {
        used[i] = 1;
        found = 1;
        break;
      }
    }
    equal = found;
  }
  if (used != usedSmall) Pal_Mem_free(used);
  return equal;
}

int Edr_StyleRule_ensureMarqueeProperty(Edr_StyleRule *rule, Edr_PropertyNode **node) {
  *node = nullptr;
  for (Edr_PropertyNode *n = rule->first; n != nullptr; n = n->next)
    if (n->property.type == Edr_StyleP_KeldaMarquee) {
      *node = n;
      return 0;
    }
  Edr_Style_Marquee *m = nullptr;
  int err = Edr_Style_Marquee_create(&m);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyMarquee(&p, m);
  err = Edr_StyleRule_addProperty(rule, &p);
  // The rule holds its own deep copy, so the local property and its marquee are freed whether or
  // not the add succeeded.
  Edr_Style_destroyProperty(&p);
  // Edr_StyleRule_addProperty appends, so the new node is the last one.
  if (err == 0) *node = rule->last;
  return err;
}
