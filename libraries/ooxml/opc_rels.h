// Relationship parts and pack Urls.
//
// A relationship list holds the relationships of one part (or of the
// package itself, when the part name is null) sorted by Id, so iteration
// goes rId1, rId10, rId2. A list is opened read-only, opened editable in
// memory (nothing is written back), or created new, in which case closing
// it writes it as the relationship part "<folder>/_rels/<name>.rels".
// A relationship pointer stays valid until the next addition to its list.
//
// Targets resolve to pack Urls: scheme "pack", the package file's Url
// (reserved characters %-escaped, "/" written as ",") as authority, and the
// target part's name as path.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/opc.h"
#include "libraries/files/pack_uri.h"

struct Url;

enum {
  Ooxml_Error_Empty = Error_Ooxml + 1,           // empty part name, Id, target or type
  Ooxml_Error_NoPath = Error_Ooxml + 3,          // a relationship target without a path
  Ooxml_Error_NoMainDocument = Error_Ooxml + 4,  // no main part: no officeDocument relationship to a part held
  Ooxml_Error_NoMainContentType = Error_Ooxml + 5,
  Ooxml_Error_Strict = Error_Ooxml + 7, // [unsupported] a Strict Open XML package, whose relationships are not read here
  Ooxml_Error_Encrypted = Error_Ooxml + 8 // [protected] an encrypted package (a compound file holding EncryptedPackage)
};

enum { Opc_Rel_Internal = 0, Opc_Rel_External = 1 };

enum { PackUri_Error_BadPartName = Error_Url + 1 };

typedef struct Opc_Rels Opc_Rels;
typedef struct Opc_Rel Opc_Rel;

// Read-only list of a part's relationships (null part name: the package's).
// Opc_Error_NotFound when the part has no relationship part.
int Opc_Rels_open(Opc *package, const uint16_t *partName, Opc_Rels **out);
// The same, editable in memory.
int Opc_Rels_openWritable(Opc *package, const uint16_t *partName, Opc_Rels **out);
// A new empty list, written into the package (being written) when closed.
int Opc_Rels_create(Opc *package, const uint16_t *partName, Opc_Rels **out);
// Null gives 0. Writes a new list, then frees the list; returns the result
// of writing.
int Opc_Rels_close(Opc_Rels *list);
// Frees the list without writing it: a list opened for reading, or a new
// list left empty. Null is fine.
void Opc_Rels_discard(Opc_Rels *list);

// The next relationship in Id order in *out, or null at the end.
int Opc_Rels_readRel(Opc_Rels *list, Opc_Rel **out);
int Opc_Rels_rewind(Opc_Rels *list);
int Opc_Rels_tell(Opc_Rels *list);
int Opc_Rels_tellSize(Opc_Rels *list);
int Opc_Rels_seek(Opc_Rels *list, int position);

const uint16_t *Opc_Rel_getId(const Opc_Rel *rel);
const uint16_t *Opc_Rel_getType(const Opc_Rel *rel);
const uint16_t *Opc_Rel_getTarget(const Opc_Rel *rel);
int Opc_Rel_getMode(const Opc_Rel *rel);

int Opc_Rels_getRelById(Opc_Rels *list, const uint16_t *id, Opc_Rel **out);
// The first relationship added with a Url equal to url in every segment.
int Opc_Rels_getRelByUrl(Opc_Rels *list, const struct Url *url, Opc_Rel **out);

// Adds a relationship under the given Id (Opc_Error_IdExists when taken;
// Opc_Error_ReadOnly for a read-only list). out may be null.
int Opc_Rels_addRelWithId(Opc_Rels *list, const uint16_t *id, const uint16_t *target,
                          const uint16_t *type, int mode, const struct Url *url, Opc_Rel **out);
// Adds under the lowest free Id "rIdN". Without a target, one is chosen for
// chart, image and theme relationships ("media/imageN" and the extension of
// url's path); Opc_Error_NoNewName when none is free.
int Opc_Rels_addRel(Opc_Rels *list, const uint16_t *target, const uint16_t *type, int mode,
                    const struct Url *url, Opc_Rel **out);
// Adds every relationship of source to target under new Ids.
int Opc_Rels_copy(Opc_Rels *source, Opc_Rels *target);

// The target as a new Url: for an internal relationship the pack Url of the
// target part, for an external one the target resolved against the
// package file's Url.
int Opc_Rel_getTargetUri(const Opc_Rel *rel, struct Url **out);
// The absolute part name of an internal relationship's target (a new
// string); 8 for an external relationship.
int Opc_Rel_resolveInternalPartName(const Opc_Rel *rel, uint16_t **name);
// The name of a part's relationship part (null: the package's, "/_rels/.rels").
int Opc_resolveRelsPartName(const uint16_t *partName, uint16_t **out);

// The pack Url of a part (or of the package, with a null part name) in the
// package whose file has packageUrl. 16 on null, PackUri_Error_BadPartName
// when the part name does not begin with "/".
int PackUri_create(const struct Url *packageUrl, const uint16_t *partName, struct Url **out);
// The pack Url of the package itself.
int Opc_getPackUri(Opc *package, struct Url **out);

// Copies a part (or, with a null name, nothing but the package's
// relationships) with its relationship part; with follow set, also every
// part reached through internal relationships, once each. A part without
// relationships is fine; missing package relationships give
// Opc_Error_NotFound.
int Opc_copyPartRels(Opc *source, Opc *target, const uint16_t *partName, int follow);

// The path of a relationship's resolved target as a new string;
// Ooxml_Error_NoPath when it has none.
int Ooxml_Opc_getAbsoluteRelTarget(const Opc_Rel *rel, uint16_t **name);
// The target of the next relationship whose type is the officeDocument
// relationship namespace, "/" and typeSuffix; null when none.
int Ooxml_Opc_getTargetName(Opc_Rels *list, const char *typeSuffix, int rewind, uint16_t **name);
// The part name of the package's main document.
int Ooxml_Opc_getMainTargetName(Opc *package, uint16_t **name);
// The content type of the main document part (a new string).
int Ooxml_Opc_getMainContentType(Opc *package, uint16_t **contentType);
