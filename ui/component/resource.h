// Resource sets: one application's localised strings and resource
// definitions.
//
// A resource set holds the application's resource path and locale. Its
// strings come from the "string-table.src" of the locale's folder under the
// path (falling back to the language's other variants and then "en-gb"),
// loaded on the first request into an array indexed by string number.
// Resource definitions are PDI files under the path, read by the
// control-definition reader (rscctrl.h).
//
// Codes: 16 bad argument or malformed table, 17 definition file not
// loadable, 19 string, definition or control not found, 1 out of memory,
// and the codes of the file and URL layers as they come.
#pragma once

#include <stdint.h>

#include "ui/component/rscctrl.h"

struct Kelda_Context;
struct Url;
struct File;

enum {
  Resource_Err_BadArgument = 16,
  Resource_Err_NoDefinitionFile = 17,
  Resource_Err_NotFound = 19,
  // The highest string number a table may declare.
  Resource_MaxStringIdLimit = 65535,
  // The largest line of a string table, line feed included.
  Resource_LoanSize = 4096
};

enum {
  Resource_Flag_StringTable = 1,
  Resource_Flag_Definitions = 2
};

typedef struct Resource {
  int32_t flags;
  char *definitionLocation; // owned, or null
  char *localeName;         // points at localeBuffer once a locale is set
  char *path;               // owned UTF-8, or null
  int32_t localeIndex;
  char localeBuffer[6];
  Rscctrl reader;
  struct Kelda_Context *context;
  struct File *stringTableFile; // open only while the table is read
  char **strings;               // MaxStringId + 1 owned strings, or null
  int32_t maxStringId;
  struct Url *stringTableUrl;
} Resource;

// A zeroed resource set; null when memory fails.
Resource *Resource_create(struct Kelda_Context *ctx);
// Frees what the set holds; the caller frees the record.
void Resource_finalise(Resource *resource);
// A new copy of the path, or null.
char *Resource_getPath(Resource *resource);
int Resource_setPath(Resource *resource, const char *path);
int Resource_setLocale(Resource *resource, const char *locale);
// path/locale/name (folders left out when empty); null locale: the
// current one, or "en-gb"; "" leaves the folder out. A new string or null.
char *Resource_getLocation(Resource *resource, const char *locale, const char *name);
// 1 when the file there opens for reading.
int Resource_checkLocation(Resource *resource, const char *locale, const char *name);
// The string of number (owned by the set) through out; out may be null to
// only load the table.
int Resource_getString(Resource *resource, int32_t number, const char **out);
// The text of definition index of file name (a new string the caller frees).
int Resource_getDefinition(Resource *resource, struct IUnknownBaseClass *controlManager,
                           struct CtrlRunTimeContext *runTimeContext, const char *name,
                           int32_t index, char **out);
// Builds control index of file name (or, for a negative index, of the
// definition text name) and hands out its root with one reference.
int Resource_getControl(Resource *resource, struct IUnknownBaseClass *controlManager,
                        struct CtrlRunTimeContext *runTimeContext, const char *name,
                        int32_t index, struct IUnknownBaseClass **out);

// Loads a string table from a location; a negative mode stores each
// entry's bracketed name instead of its value.
int Resource_StringManager_initialise(Resource *resource, int mode, const char *location);
// Loads a string table from text in memory (as read from a file).
int Resource_StringManager_initialiseFromText(Resource *resource, int mode, const char *text,
                                              size_t length);
int Resource_StringManager_getString(Resource *resource, int mode, int32_t number, const char **out);
int Resource_StringManager_finalise(Resource *resource);
