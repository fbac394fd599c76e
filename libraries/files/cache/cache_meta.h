// Response metadata of cached entries and the freshness rules that decide
// whether a cached copy may be reused, must be confirmed by the origin, or
// must be fetched again (the HTTP/1.1 expiration and validation model).
//
// A cache entry keeps the response's dates, lifetime directives and entity
// tag; CacheFss_Meta_calculateDerivedMetaData turns them into the age at
// response time and the freshness lifetime, and CacheFss_Meta_isFresh judges
// the entry for a request's cache rule against the engine clock (Pal_time).
// Times are 32-bit seconds since 1970; -1 (0xFFFFFFFF) means absent.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/files/cache/cache_fss.h"

// *ref = a new counted string, count 1, holding a copy of length bytes and
// a NUL (or of the NUL-terminated text). 0, or 1 with *ref null when out of
// memory.
int CacheFss_StringRef_createCounted(CacheFss_StringRef **ref, size_t length, const char *bytes);
int CacheFss_StringRef_create(CacheFss_StringRef **ref, const char *text);
// Takes another reference; returns ref. Null is allowed.
CacheFss_StringRef *CacheFss_StringRef_dup(CacheFss_StringRef *ref);
// The text, or null for a null ref.
const char *CacheFss_StringRef_getString(const CacheFss_StringRef *ref);
// Drops one reference, freeing the string at the last. Null is allowed.
void CacheFss_StringRef_destroy(CacheFss_StringRef *ref);

// Sets every response field to absent (times -1, flags 0, no tag).
void CacheFss_Meta_clear(CacheFss_Entry *entry);

// 1 when text contains "no-cache" or "no-store" (as written), else 0.
int CacheFss_Meta_isNotCached(const char *text);
// An HTTP date in *time. An unparsable date stores fallback and answers 0;
// other parser errors are returned.
int CacheFss_Meta_parseDate(const char *text, uint32_t *time, uint32_t fallback);
// The Expires value: an unparsable date means already expired (0). 1 when
// expires changed.
int CacheFss_Meta_parseExpires(CacheFss_Entry *entry, const char *text);
// Cache-Control: lower-cases text in place, reads max-age (no number: 0,
// capped at 2147483647) and no-cache / no-store. 1 when anything changed.
int CacheFss_Meta_parseCacheControl(CacheFss_Entry *entry, char *text);
// Pragma: lower-cases text in place; 1 when it set noCache.
int CacheFss_Meta_parsePragma(CacheFss_Entry *entry, char *text);
// The Age header's value: an unsigned decimal number, 2147483647 when there
// are no digits or the number is larger.
int32_t CacheFss_Meta_parseAge(const char *text);

// The response's entity tag: a weak tag ("W/" or "w/", then any spaces)
// is kept without its marker; an empty remainder leaves no tag. 0, or 1
// when out of memory.
int CacheFss_Meta_setEntityTag(CacheFss_Entry *entry, const char *text);

// Recomputes dateValue, uncacheable, correctedInitialAge and
// freshnessLifetime from the captured metadata.
void CacheFss_Meta_calculateDerivedMetaData(CacheFss_Entry *entry);
// Judges entry for a request with cacheRule (1 normal, 2 prefer cache,
// 3 confirm, 4 reload, 5 cache only; others as 1).
void CacheFss_Meta_isFresh(CacheFss_Cache *cache, CacheFss_Entry *entry, int *fresh, int *revalidatable,
                           int cacheRule);
// A "Cache-Control:" request header line of url that says "no-cache"
// clears both flags.
void CacheFss_Meta_checkRequestHeaders(const struct Url *url, int *fresh, int *revalidatable);
