// Sections and the document-level structures beside the tree: the sections
// are the children of the root group, laid out one by one and again only
// when they changed; master pages hold header, footer and watermark groups
// per number; fills are numbered groups holding background images. Also the
// purge of unattached objects the document manager runs before a pass, and
// its change detection.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

enum {
  Edr_Error_LastSection = 0x628 // a document keeps at least one section
};

// Master page group kinds.
enum { Edr_MasterPage_Header = 0, Edr_MasterPage_Footer = 1, Edr_MasterPage_Watermark = 2 };

typedef struct Edr_MasterPage {
  int32_t number;
  Edr_Obj header;
  Edr_Obj footer;
  Edr_Obj watermark;
  struct Edr_MasterPage *next;
} Edr_MasterPage;

typedef struct Edr_Fill {
  int32_t number;
  Edr_Obj group;
  struct Edr_Fill *next;
} Edr_Fill;

// A workbook's string that a pass may free to make room.
typedef struct Edr_RemovableString {
  uint16_t *text;
  struct Edr_RemovableString *next;
} Edr_RemovableString;

/* ---- sections ---- */

// Claimed handle of the n-th child of the root (counting every child), or
// null. Read lock.
Edr_Obj Edr_getSectionGroup(Edr *doc, int n);
Edr_Obj Edr_getDocumentObject(Edr *doc);
// A new empty group before section n (DOM-visible groups counted), or last
// when n is not below the count of groups; 19 when section n is missing.
int Edr_addSection(Edr *doc, int n);
// 0x628 with fewer than two sections, 19 when section n is missing.
int Edr_deleteSection(Edr *doc, int n);
// Moves section from before section to (backwards) or after it (forwards),
// marking the sections in between changed; 8 when either is missing.
int Edr_moveSection(Edr *doc, int from, int to);
// Marks each sibling after obj, up to but not including stop (null: all),
// changed. The caller holds the write lock. 0.
int Edr_markSubsequentSectionsAsChanged(Edr *doc, Edr_Obj obj, Edr_Obj stop);
// 16 for a null doc. Write lock.
int Edr_markAllSectionsAsChanged(Edr *doc);
// Decides which sections the next pass lays out again (every section when
// none changed); 0.
int Edr_detectChangedSections(Edr *doc);
// 1 when an object of the group's subtree had its changed flag; clears the
// flag and the change notes on all of them. No lock.
int Edr_detectChangedGroups(Edr *doc, Edr_Obj group);
void Edr_setPageFullyTranslated(Edr *doc, int n);
// The section's page-on-demand loading state; 4 for no such section.
int Edr_getOnDemandLoadingState(Edr *doc, int n);
void Edr_setOnDemandLoadingState(Edr *doc, int n, int state);
int Edr_getPlaceHolderState(Edr *doc, int n);
// Makes section n a placeholder (its children go to the unattached list
// unless the importer keeps its own pages) or a loaded section; 0.
int Edr_setPlaceHolderState(Edr *doc, int n, int on);

/* ---- master pages and fills ---- */

// The master page's group of kind (1 footer, 2 watermark, other header),
// made when absent; claimed. 0 or 1.
int Edr_getMasterPageGroup(Edr *doc, int32_t number, int kind, Edr_Obj *group);
// fn(doc, claimed group, &stop, data) for each master page, newest first,
// with a group of kind (0-2), without a lock; its last result.
typedef int (*Edr_MasterPageFn)(Edr *doc, Edr_Obj group, int *stop, void *data);
int Edr_iterateMasterPages(Edr *doc, int kind, Edr_MasterPageFn fn, void *data);
// *number 0 asks for a new fill (the newest number + 1); another number
// finds or makes that fill. Claimed group. 0 or 1.
int Edr_getFillGroup(Edr *doc, int32_t *number, Edr_Obj *group);
// Frees the master pages and fills records (their groups are in the
// unattached list or the tree and go with the objects).
void Edr_Sections_finalise(Edr *doc);

/* ---- embedded fonts ---- */

struct Font_Embedded;

// Appends a font the document's reader made from the file to the fonts the
// document destroys with itself. Write lock; 0, 1 out of memory or the
// lock's error.
int Edr_declareEmbeddedFont(Edr *doc, struct Font_Embedded *font);
// When font is declared: takes it out of the layout's font list, destroys it
// and closes the gap. Write lock, not interruptible.
void Edr_undeclareEmbeddedFont(Edr *doc, struct Font_Embedded *font);

/* ---- document content ---- */

// Claimed handle of the root group; 0.
int Edr_getRoot(Edr *doc, Edr_Obj *root);
Edr_Obj Edr_getWindowObject(Edr *doc);
// Claimed handle of the document element: in section 0 the first child
// that has children, else the last child group; null when none.
Edr_Obj Edr_getDocumentElement(Edr *doc);
// Claimed handle of the content object, or null.
Edr_Obj Edr_getContentObject(Edr *doc);
// *has = 1 when some group of the tree carries a link URL; 0.
int Edr_hasLink(Edr *doc, int *has);
// Claimed handle of the image object of an image group, or null.
Edr_Obj Edr_getImageFromGroup(Edr *doc, Edr_Obj group);

// The document's first style sheet (previous null) or the one after
// previous, with a reference the caller drops; null at the end. 0.
struct Edr_StyleSheet;
int Edr_getStyleSheet(Edr *doc, struct Edr_StyleSheet *previous, struct Edr_StyleSheet **sheet);

// Makes the fill images a rule's property of type (background or list
// image) names: a URL gets a new fill holding a deferred image of it, and
// the rule a fill number property; None or "Default" get fill number 0.
// sheet (may be null) gives the URL its base. 0 or 1.
struct Edr_StyleRule;
int Edr_addResourceImage(Edr *doc, struct Edr_StyleSheet *sheet, struct Edr_StyleRule *rule, int32_t type);
// The fill images of every rule of sheet; 0 without a source URL or with
// "EnableImages" 0.
int Edr_addStyleSheetResources(Edr *doc, struct Edr_StyleSheet *sheet);
// Appends sheet (taking the caller's reference) and binds it so that its
// changes tell the manager. 0 when the document holds the sheet (even if
// the manager could not be told); else the error, the sheet destroyed.
int Edr_addStyleSheetOnly(Edr *doc, struct Edr_StyleSheet *sheet);
// The resources, then the sheet; when the resources fail the caller keeps
// the sheet.
int Edr_addStyleSheet(Edr *doc, struct Edr_StyleSheet *sheet);

/* ---- purge ---- */

// Takes every unattached object nobody holds off the list (a group's
// children go back to the list in its place) and hands them out linked
// through their next words. Write lock; 0 or 51.
int Edr_getPurgeableObjects(Edr *doc, Edr_Obj *list);
// Puts such a list back on the unattached list, not finalised.
void Edr_restorePurgeableObjects(Edr *doc, Edr_Obj list);
// Frees obj when it is unattached and nobody holds it.
void Edr_destroyPurgeableObject(Edr *doc, Edr_Obj obj);
// The workbook's removable strings (none without a workbook).
int Edr_getRemovableStrings(Edr *doc, void **list);
void Edr_restoreRemovableStrings(Edr *doc, void *list);
void Edr_destroyRemovableStrings(void **list);
