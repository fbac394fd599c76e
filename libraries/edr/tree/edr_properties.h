// Document properties: the description of a document's source (its URLs,
// title, base target, MIME type, size, time) and the settings importers and
// the loader read and write (encoding, type codes, class word, Referer
// policy, auto-display, importer). Getters take the document's read lock and
// setters its write lock unless said otherwise; strings and URLs handed out
// are new copies the caller frees.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Url;

// Class word bits an importer declares.
enum {
  Edr_Class_Reflowable = 1,
  Edr_Class_Paged = 2,
  Edr_Class_OnDemand = 4,
  Edr_Class_ReflowableAlt = 8,
  Edr_Class_Atomic = 16,
  Edr_Class_Unset = 0x7FFFFFE0
};

// Information-event kinds sent here.
enum {
  Edr_Info_MimeSet = 38,
  Edr_Info_TitleSet = 39,
  Edr_Info_Secure1 = 43,
  Edr_Info_Secure2 = 44,
  Edr_Info_NotSecure = 45
};

// Frees the source description; called by document destruction.
void Edr_Properties_finalise(Edr *doc);

struct File;
struct Progress;

// The certificate of the connection the source came through.
typedef struct Edr_CertInfo {
  uint16_t *text[4]; // in the order the file service gives them
  int32_t number[2];
} Edr_CertInfo;

// Reads size, MIME type (when none is set), modification time, and for a
// remote source its security state and certificate from file, then sends
// information event 43, 44 (secure, state 1 or 2) or 45 (not secure, or
// the steps failed). 0 or the first error.
int Edr_setSourceProperties(Edr *doc, struct File *file);
// The source URL becomes a copy of the URL file was opened with.
int Edr_setSourceInfo(Edr *doc, struct File *file);
// The identifier the source URL carries (the URL keeps it), or null.
void *Edr_getSourceUrlIdentifier(Edr *doc);
// *state and copies of certificate texts 3, 4, 1, 2 and its numbers; nulls
// and zeros when the state is 0 or there is no certificate. Outs may be null.
void Edr_getCertInfo(Edr *doc, int32_t *state, uint16_t **s1, uint16_t **s2, uint16_t **s3, uint16_t **s4,
                     int32_t *num1, int32_t *num2);
// Frees the certificate; the caller holds the write lock.
void Edr_deleteCertInfo(Edr *doc);
// The document takes over file and closes it when destroyed.
void Edr_setFileHandle(Edr *doc, struct File *file);
// 1 when the document loads page by page on demand. Read lock.
int Edr_getOnDemandLoading(Edr *doc);
// The document holds one reference to its load's progress record, tagged
// with its id; clearing drops it. No lock.
void Edr_setProgress(Edr *doc, struct Progress *progress);
void Edr_clearProgress(Edr *doc);
// The progress record without a new reference; the weak form answers for a
// destroyed document's husk too.
struct Progress *Edr_getProgress(Edr *doc);
struct Progress *Edr_getProgressWeak(Edr_WeakRef weak);

// URLs. Getters give 0 and a copy (null when none), 1 when the copy fails.
int Edr_getSourceUrl(Edr *doc, struct Url **url);
int Edr_setSourceUrl(Edr *doc, const struct Url *url);
int Edr_getBaseUrl(Edr *doc, struct Url **url);
// Replaces the base URL; links resolved against the old one keep their
// targets.
int Edr_setBaseUrl(Edr *doc, const struct Url *url);
// The base URL when set, else the source URL, else null.
int Edr_getResolutionUrl(Edr *doc, struct Url **url);
// url resolved against the resolution URL, or a plain copy; 1 on failure.
// The Internal form takes no lock.
int Edr_Internal_resolveUrl(Edr *doc, const struct Url *url, struct Url **out);
int Edr_resolveUrl(Edr *doc, const struct Url *url, struct Url **out);
// As Edr_resolveUrl, with the attributes of a resource the document
// depends on: the Referer (when allowed), the source's cache rule and
// identifier.
int Edr_resolveDependentUrl(Edr *doc, const struct Url *url, struct Url **out);
// 1 when a request for requestUrl may name referringUrl in a Referer
// header. Decides the document's policy on first use (asking the user when
// the setting says so).
int Edr_checkSendHttpReferrer(Edr *doc, const struct Url *requestUrl, const struct Url *referringUrl);

// Source description.
int Edr_setMime(Edr *doc, const uint16_t *mime, int32_t fileType);
void Edr_getMime(Edr *doc, uint16_t **mime, int32_t *fileType);
// length 0 removes the title; event 39 is sent either way.
int Edr_setTitle(Edr *doc, const uint16_t *text, int length);
int Edr_getTitle(Edr *doc, uint16_t **title);
int Edr_setBaseTarget(Edr *doc, const uint16_t *text, int length);
int Edr_getBaseTarget(Edr *doc, uint16_t **target);
void Edr_getSize(Edr *doc, uint32_t size[2]);
void Edr_getLastModified(Edr *doc, uint32_t *time);

// Codes and settings.
int Edr_setEncoding(Edr *doc, int32_t encoding);
void Edr_getEncoding(Edr *doc, int32_t *encoding);
int Edr_setDocType(Edr *doc, int32_t type);
void Edr_getDocType(Edr *doc, int32_t *type);
void Edr_getNestedDepth(Edr *doc, int32_t *depth);
int Edr_Class_set(Edr *doc, uint32_t bits);
void Edr_Internal_Class_set(Edr *doc, uint32_t bits);
// 1 when every bit is set; while no class is set any bits within the unset
// marker answer 1.
int Edr_Class_test(Edr *doc, uint32_t bits);
int Edr_Internal_Class_test(Edr *doc, uint32_t bits);
void Edr_setDocProperty(Edr *doc, uint32_t bits);
uint32_t Edr_getDocProperty(Edr *doc);
int Edr_setHttpRefererPolicy(Edr *doc, int32_t policy);
int Edr_setLayoutPolicy(Edr *doc, int32_t value);
// The stored policies (read lock); always 0.
int Edr_getHttpRefererPolicy(Edr *doc, int32_t *policy);
int Edr_getLayoutPolicy(Edr *doc, int32_t *value);
// A script engine's context for the document; nothing in the engine sets
// one, so it is null.
void *Edr_getScriptContext(Edr *doc);
// The document's plug-in record when its first word is fn (so each owner
// finds only its own record), else null. No lock.
void *Edr_getPlugin(Edr *doc, void (*fn)(void *plugin));
int Edr_setAllowInsecure(Edr *doc, int flag);
int Edr_getAllowInsecure(Edr *doc);
int Edr_setAutoDisplay(Edr *doc, int flag);
int Edr_enableAutoDisplay(Edr *doc);
int Edr_disableAutoDisplay(Edr *doc);
int Edr_isAutoDisplay(Edr *doc);
int Edr_setTemporary(Edr *doc);
int Edr_isForThumbnail(Edr *doc);
void Edr_setMatchedAgent(Edr *doc, void *agent);
void *Edr_getMatchedAgent(Edr *doc);
void Edr_setAgentContext(Edr *doc, void *context);
void *Edr_getAgentContext(Edr *doc);
Kelda_Context *Edr_getKeldaContext(Edr *doc);
