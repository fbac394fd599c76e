// Groups' optional records: ids, names, links, rules and attributes that a
// group carries only sometimes.
#pragma once

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"

// Frees the record and everything it owns, and gives back its shared style
// rules. The caller holds the write lock or the only access to the group.
void Edr_GroupOptional_destroy(Edr *doc, Edr_GroupOptional *optional);
// Gives back one use of a shared style rule of doc; the last use destroys it.
void Edr_Internal_releaseSharedRule(Edr *doc, struct Edr_StyleRule *rule);
