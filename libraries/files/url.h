// Url: the parsed form of every address the engine handles.
//
// A Url holds the five segments of an address (scheme, authority, path,
// query, fragment) as 16-bit strings, plus the attributes of a request made
// with it (method, body, header lines, attachments, referrer, cache and
// privacy rules), the archive it lies in and an opaque identifier of the
// caller's. Urls are parsed from text, changed segment by segment, formatted
// back, compared, hashed, resolved against a base and copied; a compact,
// read-only packed form (one block, segments as UTF-8 or 16-bit text,
// whichever is smaller) serves callers that keep many of them. Every
// operation below reads both forms unless it says otherwise.
//
// Privacy: a private Url is one made inside the engine (Url_createPrivate,
// Url_createPrivateRaw). Services give private Urls powers that addresses
// from documents or the network must not have; privacy is never inherited
// through resolution.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;

// Archive information: a record owned by an archive service. A Url relies
// on its first three words only.
struct Url_ArchiveInfo {
  void (*addRef)(struct Url_ArchiveInfo *info);
  void (*release)(struct Url_ArchiveInfo *info);
  int slot; // file-system service slot that opens members of the archive
};

// One file attachment of a request body: its file name and its offset in
// the body.
struct Url_FileData {
  uint16_t *name;
  uint32_t offset;
  struct Url_FileData *next;
};

// Bits of Url.flags.
enum {
  Url_Flag_CacheRuleMask = 0xF,
  Url_Flag_Private = 0x10,
  Url_Flag_SchemeShift = 5,
  Url_Flag_SchemeMask = 0x3E0,
  Url_Flag_Post = 0x8000,
  Url_Flag_Packed = 0x80000000u
};

// Segment selectors.
enum {
  Url_Scheme = 1,
  Url_Authority = 2,
  Url_Path = 4,
  Url_Query = 8,
  Url_Fragment = 0x10,
  Url_Body = 0x20,       // reported by Url_getSegmentsPresent only
  Url_SlashSlash = 0x40, // formatting only: "//" whatever the authority
  Url_All = 31
};

// Scheme numbers: rows of Url_knownSchemes; 21 is any other scheme.
enum {
  Url_SchemeNone = 0,
  Url_SchemeAbout = 1,
  Url_SchemeCid = 2,
  Url_SchemeFile = 3,
  Url_SchemeFtp = 4,
  Url_SchemeHttp = 5,
  Url_SchemeHttps = 6,
  Url_SchemeDropbox = 7,
  Url_SchemeBoxdotnet = 8,
  Url_SchemeJavascript = 9,
  Url_SchemeMailto = 10,
  Url_SchemeMms = 11,
  Url_SchemeRam = 12,
  Url_SchemeTel = 13,
  Url_SchemeMcf = 14,
  Url_SchemeRes = 15,
  Url_SchemePack = 16,
  Url_SchemeWidget = 17,
  Url_SchemeSqlite = 18,
  Url_SchemeWmm = 19,
  Url_SchemePop = 20,
  Url_SchemeOther = 21
};

// The unpacked form. A packed Url shares the first two words (flags with
// Url_Flag_Packed set, hashKey) and nothing else; never read its fields.
struct Url {
  uint32_t flags;
  uint32_t hashKey;
  struct Url_ArchiveInfo *archiveInfo;
  uint16_t *scheme; // only for scheme number 21
  uint16_t *authority;
  uint16_t *path; // never null in the unpacked form
  uint16_t *query;
  uint16_t *fragment;
  char *referer;
  char *header;
  unsigned char *postBuffer;
  uint32_t postLength;
  struct Url_FileData *fileData;
  void *identifier;
};

struct Url_KnownScheme {
  const char *name;
  int length;
  int hierarchical;
};
extern const struct Url_KnownScheme Url_knownSchemes[21];

// Error codes of the int-returning Url functions.
enum {
  Url_Err_Packed = 8,
  Url_Err_ExtensionTooLong = 9,
  Url_Err_BadArgument = 16,
  Url_Err_BadPort = 1280 // an address whose port is not a number from 1 to 65535
};

// ---- Creation (new Url, or null on failure; destroy with Url_destroy).
// Non-hierarchical schemes kept opaque (the rest is the path).
struct Url *Url_create(const uint16_t *text);
struct Url *Url_createFromUtf8(const char *text);
struct Url *Url_createPrivate(const uint16_t *text);
// Every scheme parsed as hierarchical; then marked private.
struct Url *Url_createPrivateRaw(const uint16_t *text);
// The forgiving parser for addresses typed by a user.
struct Url *Url_createFromUserInput(const uint16_t *text);
// The parser: opaqueNonHierarchical 1 keeps non-hierarchical schemes
// opaque; lenient 1 accepts backslashes and silences the file-path warning.
struct Url *Url_createInternal(const uint16_t *text, int opaqueNonHierarchical, int lenient);

// ---- Lifecycle.
void Url_destroy(struct Url *url);     // null allowed; either form
void Url_clearElements(struct Url *url); // frees every field, leaves zeros
void Url_swap(struct Url *a, struct Url *b);
void Url_setArchiveInfo(struct Url *url, struct Url_ArchiveInfo *info);
// The archive information without a reference; either form.
void Url_getArchiveInfo(const struct Url *url, struct Url_ArchiveInfo **info);

// ---- Rules (either form for the getters).
int Url_isPrivate(const struct Url *url);
void Url_setPrivate(struct Url *url, int isPrivate);
int Url_getCacheRule(const struct Url *url);

// ---- Segments.
int Url_getScheme(const struct Url *url);
// number 1-20 only, else 16.
int Url_setScheme(struct Url *url, int number);
// Scheme number of a scheme name (case ignored); null 0, empty or unknown 21.
int Url_getSchemeNum(const uint16_t *text, size_t length);
int Url_getSegmentsPresent(const struct Url *url);
// The following three answer 1 on success and 0 on failure.
// A new copy of one segment (null when absent); a file path is %XX-decoded.
int Url_extractSegment(const struct Url *url, int selector, uint16_t **text);
int Url_extractSegmentStr(const struct Url *url, int selector, char **text);
// Replaces one segment with a copy of text (null removes it).
int Url_alterSegment(struct Url *url, int selector, const uint16_t *text);
// dst takes src's scheme, authority, path, query and fragment; 0 or 1.
int Url_copyLocationFromUrl(struct Url *dst, const struct Url *src);
int Url_splitAuthority(const struct Url *url, uint16_t **user, uint16_t **password,
                       uint16_t **host, uint16_t *port);
int Url_alterAuthority(struct Url *url, const uint16_t *user, const uint16_t *password,
                       const uint16_t *host, const uint16_t *portText);

// ---- Formatting (new strings, null on out of memory).
uint16_t *Url_toString(const struct Url *url, int mask);
char *Url_toUtf8String(const struct Url *url, int mask);
// The whole address as a new ISO-8859-1 string (units above 255 as "?"),
// for printing; null for a null Url or out of memory.
char *Url_formatHandler(const struct Url *url);
// Binds the conversion "%U" of the engine's formatted printing to
// Url_formatHandler, once for each engine that starts (Url_finalise undoes
// one); 0, or 1 when the letter cannot be bound.
int Url_initialise(void);
void Url_finalise(void);
// A new percent-encoded copy (see the parser of typed addresses); 0 or 1.
int Url_percentEncode(const uint16_t *text, uint16_t **out);

// ---- Path operations (unpacked form; a packed Url answers "no").
int Url_pathHasExtension(const struct Url *url, const char *ext);
int Url_pathContainsExtension(const struct Url *url, const char *ext);
int Url_getPathExtension(const struct Url *url, uint16_t **ext);
int Url_setPathExtension(struct Url *url, const char *ext);
int Url_getPathBasename(const struct Url *url, uint16_t **name);
int Url_ensureTrailingSlash(struct Url *url);
void Url_replaceSlashes(uint16_t *text);
int Url_isWithinHierarchy(const struct Url *base, const struct Url *url);

// ---- Comparison, hashing and resolution.
int Url_cmp(const struct Url *a, const struct Url *b, int mask);
int Url_cmpEquivalent(const struct Url *a, const struct Url *b);
void setHashKey(struct Url *url);
// ref resolved against base: a new Url, null when either is null or on out
// of memory. The result is private only when ref is.
struct Url *Url_resolve(const struct Url *base, const struct Url *ref);
struct Url *Url_resolveDependent(struct Kelda_Context *context, const uint16_t *text,
                                 const struct Url *base);
// Removes "." and ".." segments of a path in place, in time linear in its
// length. Returns the units it stepped over (each read, write and walk back
// counts one), so that a caller can check the cost against the input; 0 for
// a null path.
size_t Url_removeDotSegments(uint16_t *path);
int Url_flatten(const struct Url *url, uint16_t **data, size_t *size);
int Url_unflatten(const uint16_t *data, struct Url **url);

// ---- Request attributes (unpacked form; null is accepted where noted).
// 1 sets POST, anything else GET.
void Url_setMethod(struct Url *url, int method);
int Url_getMethod(const struct Url *url); // 1 POST, 0 GET
// Takes header and body (releasing the previous ones); a zero length
// releases body and leaves none. The method is not changed. Returns url.
struct Url *Url_setPostBuffer(struct Url *url, void *reserved, char *header, unsigned char *body, uint32_t length);
void Url_setRequestBody(struct Url *url, unsigned char *body, uint32_t length);
// The three fields, not copied; 1 for POST, 0 for GET.
int Url_getPostBuffer(const struct Url *url, void *reserved, const char **header, const unsigned char **body,
                      uint32_t *length);
// Merges header lines ("Name: value" CR LF each): those of text replace
// present lines of the same name (names compare case-sensitively); the
// low-priority form keeps present lines and drops those of text. 0, or 1
// out of memory; null arguments do nothing.
int Url_addHeaders(struct Url *url, const char *text);
int Url_addHeadersLowPriority(struct Url *url, const char *text);
const char *Url_getHeader(const struct Url *url);
// Takes the 8-bit text.
void Url_setReferer(struct Url *url, char *text);
// 16 for a null argument, 1 out of memory.
int Url_copyReferer(struct Url *dst, const struct Url *src);
// dst's referrer becomes src's address in ISO-8859-1, without user name,
// password and fragment; none when it cannot be converted.
void Url_setRefererFromUrl(struct Url *dst, const struct Url *src, int option);
const char *Url_getReferer(const struct Url *url);
void Url_setCacheRule(struct Url *url, int rule); // the low four bits
void Url_setPrivacyRule(struct Url *url, int rule); // bit 0x10
int Url_getPrivacyRule(const struct Url *url);      // 0x10 or 0
void Url_setIdentifier(struct Url *url, void *value);
void *Url_getIdentifier(const struct Url *url);
// The Url takes the list, replacing any.
void Url_setFileData(struct Url *url, struct Url_FileData *list);
struct Url_FileData *Url_getFileData(const struct Url *url);
// A new copy of a list (null when out of memory, nothing leaked).
struct Url_FileData *Url_copyFileData(const struct Url_FileData *list);
void Url_destroyFileData(struct Url_FileData *list);
// The bytes the Url holds: the record, its strings, body and attachments.
size_t Url_getMemoryUsed(const struct Url *url);

// ---- Copying and the packed form.
struct Url *Url_copy(const struct Url *url);
size_t Url_getPackedSize(const struct Url *url);
// Writes the packed form of an unpacked Url into block (at least
// Url_getPackedSize bytes, pointer-aligned); the result points at block.
struct Url *Url_pack(void *block, const struct Url *url);
struct Url *Url_copyPacked(const struct Url *url);
