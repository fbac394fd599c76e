// The cookie store: cookies received in "Set-Cookie" header values, kept by
// domain under per-domain policies (block, confirm, accept), and the Cookie
// header value built for a URL.
//
// Persistent cookies live in three files under one folder: "cpolicy.dat"
// (policy lines), "cindex.dat" (one 20-byte record per persistent cookie:
// flags, first slot of its text, domain hash, expiry, last access) and
// "cdata.dat" (the cookie texts, a chunk file with 256-byte slots). Every
// file is replaced whole through a temporary file, and an index entry is
// written before the text it stops naming is freed, so a crash between two
// writes loses no cookie. Session cookies live in memory only. A small cache
// keeps parsed persistent cookies. The store lives in the engine context's
// cookies field and has its own mutex; the engine's start list opens it
// with the network's settings, and the HTTP client hands it every
// Set-Cookie it receives and sends what it gives for each request.
//
// A Domain attribute that names a public suffix (Debian's list through
// libpsl) other than the host itself is refused, as are a Secure cookie
// from a plain address and cookies that break the rules of the __Secure-
// and __Host- name prefixes.
//
// Expiry times are seconds since 1970 held in 64 bits and clamped to
// 0xFFFFFFFF, the widest the index file holds; 0 means a session cookie.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Url;
struct Kelda_Context;
struct Cookies;

// Error codes of the cookie store (block 0x3600).
enum {
  Cookies_Err_Store = 0x3600,       // the text could not be stored in the data file
  Cookies_Err_BadIndex = 0x3601,    // damaged index file
  Cookies_Err_BadPolicy = 0x3602,   // bad policy domain
  Cookies_Err_BadCookie = 0x3603,   // no host, unparsable cookie, no name, address domain not the host
  Cookies_Err_BadDomain = 0x3604    // the Domain attribute does not match the host
};

// Policies.
enum { Cookies_Policy_Accept = 0, Cookies_Policy_Block = 1, Cookies_Policy_Confirm = 2, Cookies_Policy_Remove = 3 };

// The confirmation event kind of a cookie question. Words of the event:
// word[0] send flag, word[1] replace flag, word[2] name, word[3] domain,
// word[4] value, word[5] JavaScript flag (the caller's type is 1).
enum { Cookies_ConfirmKind = 0 };

// A parsed cookie. Texts are owned (each may be null).
struct Cookies_Parsed {
  char *name;
  char *value;
  char *domain;
  char *path;
  int64_t expiry; // 0: none
  int secure;
  int cached;     // nonzero: the cache owns it
};

// Creates the store (0; 1 out of memory; 16 for a null context). Files that
// are damaged make the store start empty; without a data file only session
// cookies are kept.
int Cookies_initialise(struct Kelda_Context *ctx);
// Writes back the cache and the index, closes the files, frees everything. 0.
int Cookies_finalise(struct Kelda_Context *ctx);
// Stores one cookie received from url. 0 (also when blocked or refused, and
// without a store) or an error code.
int Cookies_add(struct Kelda_Context *ctx, const struct Url *url, const char *setCookieText, int mayConfirm,
                int type);
// The Cookie header value for url ("n=v; n2=v2"), a new string, or null.
char *Cookies_lookup(struct Kelda_Context *ctx, const struct Url *url, int secure, int mayConfirm, int type);
// Enumerates in index order (position starts at 0). Texts are new copies
// (path null when absent). 1, or 0 at the end (last = 1) or on failure.
int Cookies_getNext(struct Kelda_Context *ctx, int *position, char **name, char **domain, char **value,
                    char **path, int64_t *expiry, int *secure, int *last);
// Deletes every cookie whose domain starts the given 16-bit domain (case
// ignored), or every cookie for null; rewrites the index.
void Cookies_deleteDomain(struct Kelda_Context *ctx, const uint16_t *domain);
// Sets (policy 3: removes) a 16-bit domain's policy, or the default's for
// null, and rewrites "cpolicy.dat". 0, 16 (no context), 0x3602.
int Cookies_setPolicy(struct Kelda_Context *ctx, const uint16_t *domain, int policy);
// The policy for a 16-bit domain (null: the default); 1 without a store.
int Cookies_policy(struct Kelda_Context *ctx, const uint16_t *domain);

// ---- Parsing, exposed for the store's own use and its tests.
// A Set-Cookie value parsed, or null when refused. Free with
// Cookies_freeParsed.
struct Cookies_Parsed *Cookies_parseCookie(const char *text);
void Cookies_freeParsed(struct Cookies_Parsed *cookie);
// A cookie date as seconds since 1970 (UTC), clamped to 0xFFFFFFFF; 0 when
// it cannot be read.
int64_t Cookies_parseDate(const char *text);
// 0-11 for "Jan" to "Dec" (first three letters, case ignored), else -1.
int Cookies_monthNo(const char *text);
// Null for texts of 3 characters or fewer; else a pointer into host, with
// *top (a pointer into host) the registrable part used for hashing. *labels
// (when given) tells how many labels that part needs: a host with fewer
// (such as "co.uk") is a public ending, never a cookie's domain.
const char *Cookies_getTopDomain(const char *host, const char **top);
const char *Cookies_getTopDomainLabels(const char *host, const char **top, int *labelsWanted, int *labelsFound);
// The hash of a top domain: h = h * 31 + c over its bytes as signed values.
uint32_t Cookies_hash(const char *text, size_t length);
// A new NUL-terminated copy of [start, end).
char *Cookies_cutAndAllocate(const char *start, const char *end);
// Case-insensitive comparison of at most n characters, stopping after a NUL
// in a.
int strincmp(const char *a, const char *b, int n);
