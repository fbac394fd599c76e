// What the last 50 HTTP servers used have shown about persistent
// connections and pipelining.
//
// Entries are keyed by "host:port" (16-bit, letters compared without
// regard to case) and kept in a red-black tree; the same entries are nodes
// of an LRU cache with a budget of 50, so the server used longest ago is
// forgotten first. A server's properties are two words: the HTTP minor
// version of its last recorded response, and flags (ServerDb_Persistent,
// ServerDb_PipelineFailed; ServerDb_Unknown is set by callers for a server
// not in the database). The database has no lock: its owner guards it.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

typedef struct Http_ServerDb Http_ServerDb;

enum {
  ServerDb_Persistent = 1,
  ServerDb_Unknown = 2,
  ServerDb_PipelineFailed = 4,
  ServerDb_Capacity = 50,
  ServerDb_NotFound = 19
};

// 0, or 1 out of memory.
int Http_ServerDb_create(Kelda_Context *ctx, Http_ServerDb **db);
void Http_ServerDb_destroy(Http_ServerDb *db);
// Copies the server's two words and marks it most recently used; 19 when
// the server is absent.
int Http_ServerDb_get(Http_ServerDb *db, const uint16_t *key, uint32_t value[2]);
// Records a response: word 0 replaced, the persistent and pipeline-failed
// flags kept once set. A new server that cannot be stored is dropped and 0
// still returned (the database only advises).
int Http_ServerDb_add(Http_ServerDb *db, const uint16_t *key, const uint32_t value[2]);
