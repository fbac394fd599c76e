// What a group carries besides its children: its group type (element name),
// its manager type (the special role: widget, form, script, link, drawing…)
// with the manager's data, and in its optional record the id, name,
// namespace, target, hyperlink, link details, alternative text and named
// string attributes that readers set and writers, layout and the user
// interface read.
//
// Ids are string ids of the document's dictionary. Getters that return text
// return a new copy the caller frees. A group check answers 0x601 for a dead
// or null handle and 0x604 for a non-group. Setters marked "notify" tell the
// document manager after releasing the write lock and return its result.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Url;
struct Edr_StyleSheet;

/* ---- group type and manager ---- */

int Edr_Obj_getGroupType(Edr *doc, Edr_Obj group, int32_t *type);
int Edr_Obj_setGroupType(Edr *doc, Edr_Obj group, int32_t type); // notify
int Edr_Obj_isGroupOfType(Edr *doc, Edr_Obj obj, int32_t type);
// *data (may be null) = a new copy of a script's URL (type 6), else null.
int Edr_Obj_getGroupManager(Edr *doc, Edr_Obj group, int *type, void **data);
// 5 stores data; 6 a copy of the URL data; 8 an empty link record; other
// types clear the data. Notify.
int Edr_Obj_setGroupManager(Edr *doc, Edr_Obj group, int type, void *data);
int Edr_Obj_unsetGroupManager(Edr *doc, Edr_Obj group); // notify

/* ---- id, name, namespace, target ---- */

int Edr_Obj_getGroupId(Edr *doc, Edr_Obj group, int32_t *id);
int Edr_Obj_getGroupName(Edr *doc, Edr_Obj group, int32_t *id);
// Stores id; the changed flag is set only when the id changes. Notify.
int Edr_Obj_setGroupId(Edr *doc, Edr_Obj group, int32_t id);
// Interns "#" + the count characters and sets that as the id.
int Edr_Obj_setGroupIdString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count);
// The id text without a leading "#"; 0x60b for a null group.
int Edr_Obj_getGroupIdString(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_getGroupIdStringChar(Edr *doc, Edr_Obj group, char **text);
int Edr_Obj_getGroupNameStringChar(Edr *doc, Edr_Obj group, char **text);
int Edr_Obj_getName(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_getGroupNameString(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_setGroupNameString(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count);
int Edr_Obj_setGroupNameRef(Edr *doc, Edr_Obj group, int32_t id);
int Edr_Obj_setNamespace(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count);
int Edr_Obj_getNamespace(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_setGroupTarget(Edr *doc, Edr_Obj group, const uint16_t *chars, size_t count);
int Edr_Obj_getGroupTarget(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_hasNameOrId(Edr_Obj obj);
// which 0: the id's string id, 1: the name's; no lock, no handle check.
int Edr_Internal_Obj_getGroupString(Edr *doc, Edr_Obj group, int which, int32_t *id);

/* ---- unique ids ---- */

// n = the document's highest unique id + 1, made the group's id. Notify.
int Edr_Obj_assignUniqueId(Edr *doc, Edr_Obj group, int32_t *n);
int Edr_Obj_setUniqueId(Edr *doc, Edr_Obj group, int32_t n);

/* ---- hyperlinks and links ---- */

// Stores a packed copy of url and the flags (bit 0: visited). Notify.
int Edr_Obj_setHyperlink(Edr *doc, Edr_Obj group, const struct Url *url, uint32_t flags);
int Edr_Obj_getHyperlink(Edr *doc, Edr_Obj group, struct Url **url, uint32_t *flags);
int Edr_Object_isHyperlink(Edr_Obj obj);
// Link records exist on groups of manager type 8 only; elsewhere these do
// nothing and answer 0 (or null).
int32_t Edr_Obj_getGroupLinkType(Edr *doc, Edr_Obj obj);
int Edr_Obj_setGroupLinkType(Edr *doc, Edr_Obj obj, int32_t type);
int Edr_Obj_getGroupLinkTitle(Edr *doc, Edr_Obj obj, int32_t *id);
int Edr_Obj_setGroupLinkTitle(Edr *doc, Edr_Obj obj, const uint16_t *chars, size_t count);
// With a new reference, or null.
struct Edr_StyleSheet *Edr_Obj_getGroupLinkSheet(Edr *doc, Edr_Obj obj);
int Edr_Obj_setGroupLinkSheet(Edr *doc, Edr_Obj obj, struct Edr_StyleSheet *sheet);

/* ---- alternative text ---- */

int Edr_Obj_setAltData(Edr *doc, Edr_Obj group, const uint16_t *text);
int Edr_Obj_getAltData(Edr *doc, Edr_Obj group, uint16_t **text);

/* ---- named attributes (names compare without case) ---- */

int Edr_Obj_setW3CPropertyString(Edr *doc, Edr_Obj group, const uint16_t *name, const uint16_t *value);
int Edr_Obj_getW3CPropertyString(Edr *doc, Edr_Obj group, const uint16_t *name, uint16_t **value);
// The stored value (not a copy), or null. No lock.
const uint16_t *Edr_Internal_getW3CProperty(Edr_Obj group, const uint16_t *name);
// fn(data, name, value) for each attribute, newest first, until nonzero.
typedef int (*Edr_W3CPropertyFn)(void *data, const uint16_t *name, const uint16_t *value);
void Edr_Obj_enumerateW3CPropertyStrings(Edr *doc, Edr_Obj group, Edr_W3CPropertyFn fn, void *data);
// The namespaced and node forms are not supported: 9.
int Edr_Obj_getW3CPropertyStringNS(void);
int Edr_Obj_setW3CPropertyStringNS(void);
int Edr_Obj_getW3CPropertyNode(void);
int Edr_Obj_setW3CPropertyNode(void);
int Edr_Obj_getW3CPropertyNodeNS(void);
int Edr_Obj_setW3CPropertyNodeNS(void);

// Property values the document's format keeps for an object: passed to the
// matched agent's getter (under the read lock) or setter (without a lock).
// 8 for a null document, object or out/value, or id 0 (*value cleared
// first); 0 and nothing done without an agent or hook.
int Edr_Obj_getPropertyValue(Edr *doc, Edr_Obj obj, int32_t id, void *arg, void **value);
int Edr_Obj_setPropertyValue(Edr *doc, Edr_Obj obj, int32_t id, void *arg, void *value);
