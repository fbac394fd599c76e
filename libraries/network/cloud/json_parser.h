// JSON for the cloud clients, in two layers.
//
// The lower layer (JSON_parser) is a table-driven pushdown parser fed one
// byte at a time; it calls a callback for every structural event (array and
// object begin and end, keys) and every scalar. Its grammar: one object or
// array at the top, numbers without leading zeros (but "1." is accepted and
// "0e5" refused), block comments between tokens when allowed, no trailing
// commas, no raw tab or line break inside strings, no escaped NUL.
//
// The upper layer (JSONParser) runs the lower one over a whole 8-bit text
// and builds the tree every cloud reply becomes: objects are StringMaps,
// arrays ArrayListStructs of Any values, and every scalar an owned UTF-8
// string (Any kind 128): strings decoded, integers as their digits as
// written, floats as "%f" text, and "true", "false", "null". The root must
// be an object; nesting stops at 19 open arrays and objects.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/strings/containers/stringmap.h"

enum {
  JSON_T_NONE = 0,
  JSON_T_ARRAY_BEGIN = 1,
  JSON_T_ARRAY_END = 2,
  JSON_T_OBJECT_BEGIN = 3,
  JSON_T_OBJECT_END = 4,
  JSON_T_INTEGER = 5,
  JSON_T_FLOAT = 6,
  JSON_T_NULL = 7,
  JSON_T_TRUE = 8,
  JSON_T_FALSE = 9,
  JSON_T_STRING = 10,
  JSON_T_KEY = 11
};

enum {
  JSON_E_NONE = 0,
  JSON_E_INVALID_CHAR = 1,
  JSON_E_INVALID_KEYWORD = 2,
  JSON_E_INVALID_ESCAPE_SEQUENCE = 3,
  JSON_E_INVALID_UNICODE_SEQUENCE = 4,
  JSON_E_INVALID_NUMBER = 5,
  JSON_E_NESTING_DEPTH_REACHED = 6,
  JSON_E_UNBALANCED_COLLECTION = 7,
  JSON_E_EXPECTED_KEY = 8,
  JSON_E_EXPECTED_COLON = 9,
  JSON_E_OUT_OF_MEMORY = 10
};

// What a scalar event carries. Integers come with their value (saturated
// beyond 64 bits) and their text as written; strings, keys and floats
// handled manually with their text (NUL-terminated, length in bytes);
// converted floats with their double.
struct JSON_value {
  int64_t integer_value;
  double float_value;
  const char *value;
  size_t length;
};

// Nonzero goes on; 0 rejects the text.
typedef int (*JSON_parser_callback)(void *ctx, int type, const struct JSON_value *value);

struct JSON_config {
  JSON_parser_callback callback;
  void *callback_ctx;
  int depth; // open arrays and objects allowed; negative: no limit; 0 means 1
  int allow_comments;
  int handle_floats_manually;
};

typedef struct JSON_parser_struct *JSON_parser;

void p_kelda_init_JSON_config(struct JSON_config *config);
// Null: out of memory. A null config means the defaults.
JSON_parser p_kelda_new_JSON_parser(const struct JSON_config *config);
// 1 while the text is acceptable so far; 0 when c is refused (the error
// code says why).
int p_kelda_JSON_parser_char(JSON_parser parser, int c);
// 1 when the text fed so far is complete (an empty text counts), else 0
// with error 7.
int p_kelda_JSON_parser_done(JSON_parser parser);
void p_kelda_delete_JSON_parser(JSON_parser parser);
int p_kelda_JSON_parser_get_last_error(JSON_parser parser);
// 1 when every character is a space, tab, line feed or carriage return (an
// empty text counts); 0 for null or anything else.
int p_kelda_JSON_parser_is_legal_white_space_string(JSON_parser parser, const char *text);

typedef struct JSONParser JSONParser;

// 0, or 1 out of memory.
int JSONParser_create(JSONParser **adapter);
// 0 with *map the root object (the caller owns one reference), or 1 with
// *map null for any refusal, an incomplete text or a root that is not an
// object.
int JSONParser_parse(JSONParser *adapter, const char *text, StringMap **map);
void JSONParser_destroy(JSONParser **adapter);
