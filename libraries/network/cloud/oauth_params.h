// OAuth 1.0 texts: percent-encoding, form and query decoding, parameter
// lists, the signature base string and key, and the nonce and timestamp.
//
// Parameters are StringMaps from decoded 8-bit names to 8-bit values; the
// values the client stores for its own protocol parameters, and values
// taken from a query, are kept percent-encoded, so the base string joins
// them as they are. Encoding keeps letters, digits and "-._~" and writes
// every other byte as "%" and two upper-case hex digits.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"
#include "libraries/strings/text/string_buffer.h"

struct Url;
struct File;

#define OAUTH_CONSUMER_KEY "oauth_consumer_key"
#define OAUTH_SIGNATURE_METHOD "oauth_signature_method"
#define OAUTH_TIMESTAMP "oauth_timestamp"
#define OAUTH_NONCE "oauth_nonce"
#define OAUTH_VERSION "oauth_version"
#define OAUTH_TOKEN "oauth_token"
#define OAUTH_SIGNATURE "oauth_signature"
#define OAUTH_CALLBACK "oauth_callback"
#define OAUTH_VERIFIER "oauth_verifier"
#define OAUTH_REALM "realm"
#define OAUTH_HMAC_SHA1 "HMAC-SHA1"
#define OAUTH_RSA_SHA1 "RSA-SHA1"
#define OAUTH_VERSION_1_0 "1.0"

// The self-test's fixed texts (used while a cloud self-test record exists).
#define OAUTH_TEST_TIMESTAMP "1282811046"
#define OAUTH_TEST_NONCE "6820357146285093624"

// *out a new encoded copy of text. 0 or 1.
int OAuth_encode(const char *text, char **out);
// A new map of the pairs of an "a=1&b=2" text (names and values decoded, a
// later pair replacing an earlier one); empty for null or empty text; null
// only when no map can be made.
StringMap *OAuth_decodeFormFromString(const char *text);
// Reads the whole file and decodes it. 0, or 1 when no map results.
int OAuth_decodeFormFromFile(struct File *file, StringMap **map);
// Reads the whole file into a new NUL-terminated text. 0 or the first error.
int OAuth_readIntoBuffer(struct File *file, char **text);
// New texts: url, "?" (or "&" when it has a query) and name=value pairs,
// written unchanged. Null when out of memory.
char *OAuth_addQueryParameters1(const char *url, const char *name, const char *value);
char *OAuth_addQueryParameters2(const char *url, const char *name1, const char *value1, const char *name2,
                                const char *value2);
char *OAuth_addQueryParametersMap(void);
// Appends name=value (name= when the map lacks it).
int OAuth_getAsQueryString(const StringMap *map, const char *name, String_Buffer *buffer);
// Appends name="stored value" (stored values are encoded already); 1 when
// the map lacks the name.
int OAuth_getAsHeaderElement(const StringMap *map, const char *name, String_Buffer *buffer);
// Appends name="encoded value".
int OAuth_toHeaderElement(const char *name, const char *value, String_Buffer *buffer);
// An existing Authorization header contributes no parameters: an empty map.
StringMap *OAuth_oauthHeaderToParamsMap(const char *header);

// The base string METHOD&E(URL)&E(PARAMS) of a request and its parameters;
// a new text or null.
char *OAuth_getSignatureBaseString(const struct Url *url, const StringMap *parameters);
// E(consumer secret)&E(token secret); a new text or null.
char *OAuth_getSigningKey(const char *consumerSecret, const char *tokenSecret);
// The current time in seconds, and seconds × 10⁶ + microseconds, as new
// decimal texts (the self-test's fixed texts while ctx holds a record).
char *OAuth_getTimestamp(Kelda_Context *ctx);
char *OAuth_getNonce(Kelda_Context *ctx);
