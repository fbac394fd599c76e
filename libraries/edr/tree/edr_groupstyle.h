// A group's look: its list of style names (classes, matched against the
// document's style sheets) and its three style rules — the attribute rule
// (kind 0, owned by the group), the attr style rule (kind 1) and the inline
// style rule (kind 2), both shared through the document's table so that
// thousands of groups use one copy of an identical rule.
//
// A group check answers 0x601 for a dead or null handle and 0x604 for a
// non-group. Getters hand out private copies; setters take the write lock
// and, where stated, tell the document manager afterwards (its
// out-of-memory result ignored).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Edr_StyleRule;
struct Edr_Style_Context;

enum { Edr_RuleKind_Attr = 0, Edr_RuleKind_AttrStyle = 1, Edr_RuleKind_InlineStyle = 2 };

/* ---- style names ---- */

// Adds id (0 does nothing) keeping the list in ascending order (duplicates kept).
int Edr_Obj_setGroupStyle(Edr *doc, Edr_Obj group, int32_t id);
// Replaces the list by ".word" for each white-space-separated word of text.
int Edr_Obj_setGroupStyleString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count);
// The names in list order, one space apart, a leading "." dropped; null
// without a list. On failure the caller's previous *text is freed and cleared.
int Edr_Obj_getGroupStyleString(Edr *doc, Edr_Obj group, uint16_t **text);
// A new copy of the list with its 0 terminator, or null.
int Edr_Obj_getGroupStyles(Edr *doc, Edr_Obj group, int32_t **ids);
// Replaces the list with count entries (the terminator included), as given.
int Edr_Obj_setGroupStyles(Edr *doc, Edr_Obj group, const int32_t *ids, int count);
// Entry index (0 or below: the first); 0 past the end or without a list.
int Edr_Obj_getGroupStyleByIndex(Edr *doc, Edr_Obj group, int index, int32_t *id);
int Edr_Obj_isBackground(Edr *doc, Edr_Obj group, int *yes);
// dst gets src's group type, style names and a copy of its inline rule.
int Edr_Obj_copyGroupTypeAndStyles(Edr *doc, Edr_Obj dst, Edr_Obj src);

// A group's one style name (most groups of a document have one) is held in
// the group itself; two or more are a list in its optional record
// (Edr_Group_styleNames reads either).
// The group's names as its one name (0 when it has none or several) and a
// copy of its list of several (null for one or none; the caller frees it).
// 0, or Error_OutOfMemory with nothing given.
int Edr_Obj_getGroupStyleNames(Edr *doc, Edr_Obj group, int32_t *one, int32_t **many);
// Swaps the group's names with *one and *many (as the call above gives
// them), allocating nothing: Error_OutOfMemory, nothing swapped, when *many
// is a list and the group has no optional record (a group that had a list
// keeps its record). The caller holds the write lock.
int Edr_Internal_Obj_swapGroupStyleNames(Edr_Obj group, int32_t *one, int32_t **many);

// No lock, no handle check.
int Edr_Internal_Obj_getGroupStyles(Edr *doc, Edr_Obj group, int32_t **ids, int *count);
int Edr_Internal_Obj_setGroupStyles(Edr *doc, Edr_Obj group, const int32_t *ids, int count);
int32_t Edr_Internal_Obj_getGroupStyleByIndex(Edr *doc, Edr_Obj group, int index);
int Edr_Internal_Obj_getGroupStyleRule(Edr *doc, Edr_Obj group, int kind, struct Edr_StyleRule **copy);
int Edr_Obj_Internal_getDrawingPropertyValue(Edr *doc, Edr_Obj group, int32_t type, uint16_t *code);

/* ---- rules ---- */

int Edr_Obj_getGroupStyleRule(Edr *doc, Edr_Obj group, int kind, struct Edr_StyleRule **copy);
int Edr_Obj_getGroupAttrRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule **copy);
int Edr_Obj_getGroupAttrStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule **copy);
int Edr_Obj_getGroupInlineStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule **copy);
// Installs rule (taken over, also on failure; null empties the slot); kinds
// other than 0-2 do nothing. A failed install keeps the slot's old rule.
int Edr_Obj_setGroupStyleRule(Edr *doc, Edr_Obj group, int kind, struct Edr_StyleRule *rule);
// The installation itself, write lock held, no handle check, no notification.
int Edr_Internal_Obj_setGroupStyleRule(Edr *doc, Edr_Obj group, int kind, struct Edr_StyleRule *rule);
int Edr_Obj_setGroupAttrRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule *rule);
int Edr_Obj_setGroupAttrStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule *rule);
int Edr_Obj_setGroupInlineStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule *rule);
// A private copy of the group's own style rule: the sheet rule of its first
// style name, else its inline rule.
int Edr_Obj_getStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule **rule);
int Edr_Obj_Internal_getStyleRule(Edr *doc, Edr_Obj group, struct Edr_StyleRule **rule);
// The value code of type in the group's own style rule, else in the sheet
// rule of the group type; 0 when neither has it. No lock.
uint16_t Edr_Obj_Internal_getStyleValue(Edr *doc, Edr_Obj group, int32_t type);
// A new copy of the first _String property of type in the attribute rules
// of obj (when a group) and its ancestors, nearest first; null when none.
uint16_t *Edr_Obj_getPropertyString(Edr *doc, Edr_Obj obj, int32_t type);
int Edr_Obj_setPropertyString(Edr *doc, Edr_Obj group, int32_t type, const uint16_t *text);
int Edr_Obj_getDrawingPropertyValue(Edr *doc, Edr_Obj group, int32_t type, uint16_t *code);
// The computed style of obj (a new reference, null for a null obj), each
// context along the path from the root orphaned. The caller holds the
// document and visual-data read locks and has locked the style sheets.
int Edr_Obj_getComputedStyle(Edr *doc, Edr_Obj obj, const int32_t *wanted, struct Edr_Style_Context **ctx);
// The computed value code of one property of obj, taking the locks itself.
int Edr_Obj_getStyleValue(Edr *doc, Edr_Obj obj, int32_t type, uint16_t *code);

/* ---- the document's shared rule table (write lock held) ---- */

// Adds rule (its selectors removed, properties sorted); *shared = the table's
// equal rule (rule then destroyed) or rule itself. 1 when the table cannot
// grow (rule stays the caller's).
int Edr_Internal_StyleRule_add(Edr *doc, struct Edr_StyleRule *rule, struct Edr_StyleRule **shared);
// Gives back one use; the last destroys the rule. A rule not in the table is
// private and destroyed. Nothing while the document is dying.
void Edr_Internal_StyleRule_release(Edr *doc, struct Edr_StyleRule *rule);
// *rule becomes a rule the caller alone holds (a copy when shared).
int Edr_Internal_StyleRule_makeUnique(Edr *doc, struct Edr_StyleRule **rule);

/* ---- shape groups ---- */

// A drawing shape group of type shapeName at (x, y) with a 2-inch square
// anchor, an arrowhead when decoration is exactly "end-decoration:arrow",
// and the drawing defaults; *out claimed. 19 when the name is not a preset
// shape or the document has no drawing information: both are checked before
// anything is made.
int Edr_Primitive_drawing(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const char *shapeName,
                          const char *decoration, int32_t x, int32_t y);
// 1 when some group below group has an attr style rule whose
// KeldaTextWrapping is neither None nor Inline. No lock.
int Edr_isWrappingGroup(Edr_Obj group);
// As Edr_isWrappingGroup, for a group of doc with the document's read lock
// held: the answers for the last few large groups asked about are kept
// until the document is next write-locked, so that a layout that starts
// again in a long body does not look through all of it each time.
int Edr_isWrappingGroupOf(Edr *doc, Edr_Obj group);
