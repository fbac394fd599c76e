/*
 * Serves localised strings and control definitions out of one Resource record, loading each on
 * request and keeping it until the path or locale changes. A string request finds the table's
 * folder, adopting another locale when the current one has no table, parses the table line by line
 * into r->strings and then answers from that array. A definition request buffers one file in
 * r->reader and reuses it while the same location is asked for. The bits in r->flags say which of
 * the two is loaded. The control reader calls back into the string side through lookup.
 */
#include "ui/component/resource.h"

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/control_calls.h"

namespace {

const char TableName[] = "string-table.src";
const char FallbackLocale[] = "en-gb";

char *copy(const char *text) { return text != nullptr ? Ustring_strdup(text) : nullptr; }

// Leaves definitionLocation in place: bufferFile sees the cleared flag and loads the same file
// again.
void dropDefinitions(Resource *r) {
  if (r->flags & Resource_Flag_Definitions) Rscctrl_finalise(&r->reader);
  r->flags &= ~Resource_Flag_Definitions;
}

// Frees the strings themselves, so pointers handed out by Resource_getString end here.
void dropTable(Resource *r) {
  Resource_StringManager_finalise(r);
  r->flags &= ~Resource_Flag_StringTable;
}

/* ---- the string-table reader ------------------------------------------------------------ */

struct TableReader {
  Resource *r;
  int mode;
  int state; // 1 header, 2 between entries, 3 number, 4 value
  int32_t entries;
  int32_t number;
  char *name; // the entry's bracketed name (mode < 0)
};

// The line is not null-terminated, so the match must lie wholly within its n bytes; a key longer
// than the line gives null. Case matters, and the key may stand anywhere in the line.
const char *find(const char *line, size_t n, const char *key) {
  size_t k = Pal_strlen(key);
  for (size_t i = 0; i + k <= n; i++)
    if (Pal_strncmp(line + i, key, k) == 0) return line + i;
  return nullptr;
}

// The first run of decimal digits after the first "=" of the line: 0 and
// the number, or 16 (no "=", no digits, or a number over limit).
int number(const char *line, size_t n, int32_t limit, int32_t *out) {
  size_t i = 0;
  while (i < n && line[i] != '=') i++;
  while (i < n && !(line[i] >= '0' && line[i] <= '9')) i++;
  if (i >= n) return Resource_Err_BadArgument;
  int64_t v = 0;
  for (; i < n && line[i] >= '0' && line[i] <= '9'; i++) {
    v = v * 10 + (line[i] - '0');
    // Checked after each digit, so v stays small: with a limit of 65535 it reaches at most 655359
    // before the test and cannot overflow.
    if (v > limit) return Resource_Err_BadArgument;
  }
  *out = (int32_t)v;
  return 0;
}

char *span(const char *from, const char *to) {
  char *s = (char *)Pal_Mem_malloc((size_t)(to - from) + 1);
  if (s == nullptr) return nullptr;
  for (const char *p = from; p < to; p++) s[p - from] = *p;
  s[to - from] = '\0';
  return s;
}

// Takes over text: the array owns it on success and it is freed on refusal, so callers must not
// touch it afterwards. A number already filled is refused, which keeps the first string from being
// lost.
int store(TableReader &t, char *text) {
  Resource *r = t.r;
  if (t.number <= 0 || t.number > r->maxStringId || r->strings[t.number] != nullptr) {
    Pal_Mem_free(text);
    return Resource_Err_BadArgument;
  }
  r->strings[t.number] = text;
  return 0;
}

// One line without its line feed.
int line(TableReader &t, const char *l, size_t n) {
  if (n == 0 || l[0] == ';') return 0;
  Resource *r = t.r;
  switch (t.state) {
  case 1: {
    if (find(l, n, "MaxStringId") == nullptr) return 0;
    int32_t max = 0;
    if (number(l, n, Resource_MaxStringIdLimit, &max) != 0 || max == 0) return Resource_Err_BadArgument;
    // One slot more than the maximum, so the highest number is itself an index: MaxStringId = 3
    // gives slots 0 to 3, with slot 0 left empty. The zeroed slots tell store which numbers are
    // still free.
    r->strings = (char **)Pal_Mem_calloc((size_t)max + 1, sizeof(char *));
    if (r->strings == nullptr) return Error_OutOfMemory;
    r->maxStringId = max;
    t.state = 2;
    return 0;
  }
  // The name runs from the first "[" to the last "]" after it, so "[a[1]]" names a[1]. Lines
  // without "[" between entries are passed over.
  case 2: {
    const char *open = nullptr, *close = nullptr;
    for (size_t i = 0; i < n; i++) {
      if (l[i] == '[' && open == nullptr) open = l + i;
      if (l[i] == ']' && open != nullptr) close = l + i;
    }
    if (open == nullptr) return 0;
    if (close == nullptr) return Resource_Err_BadArgument;
    Pal_Mem_free(t.name);
    t.name = nullptr;
    if (t.mode < 0 && (t.name = span(open + 1, close)) == nullptr) return Error_OutOfMemory;
    t.entries++;
    t.state = 3;
    return 0;
  }
  // Apart from blank and ";" lines, exactly one line is taken here, whether or not it holds an Id;
  // the next one is read as the value.
  case 3:
    t.state = 4;
    if (find(l, n, "Id") != nullptr) {
      int32_t id = 0;
      if (number(l, n, Resource_MaxStringIdLimit, &id) != 0 || id == 0) return Resource_Err_BadArgument;
      t.number = id;
    }
    return 0;
  default: {
    // Set before the line is examined, so a line without "Value" ends the entry with nothing
    // stored.
    t.state = 2;
    const char *key = find(l, n, "Value");
    if (key == nullptr) return 0;
    const char *first = nullptr, *last = nullptr;
    for (const char *p = key; p < l + n; p++)
      if (*p == '"') {
        if (first == nullptr) first = p;
        last = p;
      }
    // The text lies between the first and the last quote, so inner quotes need no escape: "say
    // "hi"" holds say "hi". A lone quote is malformed.
    if (first == nullptr || last == first) return Resource_Err_BadArgument;
    if (t.mode < 0) {
      // Cleared before the hand-over, or finishTable would free the name a second time.
      char *name = t.name;
      t.name = nullptr;
      return name != nullptr ? store(t, name) : Error_OutOfMemory;
    }
    // "\n" becomes CR LF up to the first backslash not followed by n.
    size_t extra = 0;
    bool escaping = true;
    for (const char *p = first + 1; p < last; p++) {
      if (escaping && p[0] == '\\') {
        if (p + 1 < last && p[1] == 'n') extra++;
        else escaping = false;
      }
    }
    // last - first counts the characters between the quotes plus one for the terminator. For a\nb
    // that is 5, with extra 1: the second pass writes a, CR, LF, b and the terminator, 5 bytes of
    // the 6.
    char *text = (char *)Pal_Mem_malloc((size_t)(last - first) + extra);
    if (text == nullptr) return Error_OutOfMemory;
    char *w = text;
    // Must follow the same rule as the counting pass. In a\tb\nc the backslash before t ends the
    // escaping, so the later \n is copied as two plain characters.
    escaping = true;
    for (const char *p = first + 1; p < last; p++) {
      if (escaping && p[0] == '\\') {
        if (p + 1 < last && p[1] == 'n') {
          *w++ = '\r';
          *w++ = '\n';
          p++;
          continue;
        }
        escaping = false;
      }
      *w++ = *p;
    }
    *w = '\0';
    return store(t, text);
  }
  }
}

// Processes the complete lines of data; *used receives the bytes up to and
// including the last line feed.
int lines(TableReader &t, const char *data, size_t length, size_t *used) {
  *used = 0;
  size_t start = 0;
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '\n') continue;
    int err = line(t, data + start, i - start);
    if (err != 0) return err;
    start = i + 1;
    *used = start;
  }
  return 0;
}

// Both loaders end here. A table whose header was not found, or with more headings than it
// declared, is refused, and on an error everything loaded is dropped, so no half-filled table is
// left.
int finishTable(TableReader &t, int err) {
  Pal_Mem_free(t.name);
  t.name = nullptr;
  if (err == 0 && (t.state == 1 || t.entries > t.r->maxStringId)) err = Resource_Err_BadArgument;
  if (err != 0) Resource_StringManager_finalise(t.r);
  return err;
}

int localeIndex(const char *name) {
  int index = name != nullptr ? Pal_Locale_getIndexFromName(name) : -1;
  if (index < 0 && name != nullptr) index = Pal_Locale_getBaseIndexFromName(name);
  return index < 0 ? 0 : index;
}

} // namespace

Resource *Resource_create(Kelda_Context *ctx) {
  Resource *r = (Resource *)Pal_Mem_calloc(1, sizeof *r);
  if (r != nullptr) r->context = ctx;
  return r;
}

void Resource_finalise(Resource *r) {
  if (r == nullptr) return;
  Pal_Mem_free(r->path);
  r->path = nullptr;
  Pal_Mem_free(r->definitionLocation);
  r->definitionLocation = nullptr;
  dropTable(r);
  dropDefinitions(r);
}

char *Resource_getPath(Resource *r) { return r != nullptr ? copy(r->path) : nullptr; }

int Resource_setPath(Resource *r, const char *path) {
  if (r == nullptr) return Resource_Err_BadArgument;
  // Done before the path is compared, so setting the same path again forces a reload. A null path
  // does this too and keeps the current path.
  dropTable(r);
  dropDefinitions(r);
  if (path == nullptr || (r->path != nullptr && Ustring_strcasecmp(path, r->path) == 0)) return 0;
  Pal_Mem_free(r->path);
  r->path = nullptr;
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResourceModel(r->context, path, &url);
  if (err != 0) return err;
  r->path = Url_toUtf8String(url, 7);
  Url_destroy(url);
  return r->path != nullptr ? 0 : Error_OutOfMemory;
}

int Resource_setLocale(Resource *r, const char *locale) {
  if (r == nullptr) return Resource_Err_BadArgument;
  if (locale == nullptr) locale = Pal_getDeviceLocale();
  // The name is taken back from the index, so the buffer holds the platform's own spelling in
  // lower case: en-GB becomes en-gb. Five characters and the terminator fill localeBuffer; longer
  // names are cut.
  r->localeIndex = localeIndex(locale);
  const char *name = Pal_Locale_getNameFromIndex(r->localeIndex);
  if (name == nullptr) name = FallbackLocale;
  int i = 0;
  for (; i < 5 && name[i] != '\0'; i++) r->localeBuffer[i] = (char)Pal_tolower((unsigned char)name[i]);
  r->localeBuffer[i] = '\0';
  r->localeName = r->localeBuffer;
  dropTable(r);
  dropDefinitions(r);
  return 0;
}

char *Resource_getLocation(Resource *r, const char *locale, const char *name) {
  if (r == nullptr || name == nullptr) return nullptr;
  if (Pal_strncmp(name, "file://localhost", 16) == 0) return copy(name);
  if (locale == nullptr) locale = r->localeName != nullptr ? r->localeName : FallbackLocale;
  const char *path = r->path != nullptr ? r->path : "";
  // Room for up to two slashes and the terminator. With path app, locale en-GB and name a.src the
  // result is app/en-gb/a.src.
  size_t n = Pal_strlen(path) + Pal_strlen(locale) + Pal_strlen(name) + 3;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out == nullptr) return nullptr;
  Pal_strcpy(out, path);
  const char *parts[2] = {locale, name};
  for (const char *part : parts) {
    if (part[0] == '\0') continue;
    size_t len = Pal_strlen(out);
    if (len > 0 && out[len - 1] != '/') Pal_strcat(out, "/");
    // Locale folders are lower case.
    size_t at = Pal_strlen(out);
    Pal_strcat(out, part);
    if (part == locale)
      for (char *p = out + at; *p != '\0'; p++) *p = (char)Pal_tolower((unsigned char)*p);
  }
  return out;
}

// Every failure becomes the answer 0, so running out of memory is reported through
// Error_setIgnoreErrOom rather than a code. A null set stops at the null location, before
// r->context is used.
int Resource_checkLocation(Resource *r, const char *locale, const char *name) {
  char *location = Resource_getLocation(r, locale, name);
  if (location == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResourceModel(r->context, location, &url);
  Pal_Mem_free(location);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  File *file = nullptr;
  err = File_open(url, File_Mode_Read, &file, nullptr, r->context);
  Url_destroy(url);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (file == nullptr) return 0;
  (void)File_close(file); // opened to read only: a failed close loses nothing
  return err == 0 ? 1 : 0;
}

int Resource_getString(Resource *r, int32_t number, const char **out) {
  if (out != nullptr) *out = nullptr;
  if (r == nullptr) return Resource_Err_BadArgument;
  if (!(r->flags & Resource_Flag_StringTable)) {
    if (!Resource_checkLocation(r, nullptr, TableName)) {
      // The language's other variants, then the fallback.
      int id = Pal_Locale_getIdFromIndex(r->localeIndex);
      const char *adopt = nullptr;
      // The low ten bits of a locale id are the language and the bits above them the variant:
      // 0x809 keeps 0x009, and n = 1 tries 0x409. The first variant whose folder has a table is
      // adopted.
      for (int n = 1; n <= 62 && adopt == nullptr && id >= 0; n++) {
        int index = Pal_Locale_getIndexFromLocaleId((uint16_t)((id & 0x3FF) | (n << 10)));
        const char *name = Pal_Locale_getNameFromIndex(index);
        if (name == nullptr) continue;
        char folder[6];
        int i = 0;
        for (; i < 5 && name[i] != '\0'; i++) folder[i] = (char)Pal_tolower((unsigned char)name[i]);
        folder[i] = '\0';
        if (Resource_checkLocation(r, folder, TableName)) adopt = name;
      }
      if (adopt == nullptr) {
        // With no locale set, the first check has already tried the fallback folder.
        if (r->localeName == nullptr) return Resource_Err_NotFound;
        if (!Resource_checkLocation(r, FallbackLocale, TableName)) return Resource_Err_NotFound;
        adopt = FallbackLocale;
      }
      // The adopted locale becomes the set's own, so the location built below lies in its folder.
      int err = Resource_setLocale(r, adopt);
      if (err != 0) return err;
    }
    char *location = Resource_getLocation(r, nullptr, TableName);
    if (location == nullptr) return Error_OutOfMemory;
    int err = Resource_StringManager_initialise(r, 0, location);
    Pal_Mem_free(location);
    if (err != 0) return err;
    // Set after the load succeeds, so a failed load is tried again on the next request.
    r->flags |= Resource_Flag_StringTable;
  }
  if (out == nullptr) return 0;
  return Resource_StringManager_getString(r, 0, number, out);
}

int Resource_StringManager_initialiseFromText(Resource *r, int mode, const char *text, size_t length) {
  if (r == nullptr || text == nullptr) return Resource_Err_BadArgument;
  Resource_StringManager_finalise(r);
  TableReader t = {r, mode, 1, 0, 0, nullptr};
  size_t used = 0;
  int err = lines(t, text, length, &used);
  // Text after the last line feed is malformed.
  if (err == 0 && used != length) err = Resource_Err_BadArgument;
  return finishTable(t, err);
}

int Resource_StringManager_initialise(Resource *r, int mode, const char *location) {
  if (r == nullptr || location == nullptr) return Resource_Err_BadArgument;
  Resource_StringManager_finalise(r);
  int err = CtrlRunTimeContext_resolveResourceModel(r->context, location, &r->stringTableUrl);
  if (err != 0) return err;
  err = File_open(r->stringTableUrl, File_Mode_Read, &r->stringTableFile, nullptr, r->context);
  if (err != 0 || r->stringTableFile == nullptr) {
    (void)File_close(r->stringTableFile); // the open's error is the one returned
    r->stringTableFile = nullptr;
    Resource_StringManager_finalise(r);
    return err != 0 ? err : Resource_Err_BadArgument;
  }
  TableReader t = {r, mode, 1, 0, 0, nullptr};
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(r->stringTableFile, Resource_LoanSize, &data, &length);
    if (err != 0) break;
    if (length > Resource_LoanSize) length = Resource_LoanSize;
    size_t used = 0;
    err = lines(t, (const char *)data, length, &used);
    // Ends the loan even when a line was refused. The bytes after used come again at the start of
    // the next loan: with the last line feed ending at byte 4000 of 4096, the remaining 96 are
    // read again.
    int done = File_readDone(r->stringTableFile, used);
    if (err == 0) err = done;
    if (err != 0) break;
    bool full = length == Resource_LoanSize;
    // A full loan without a line feed holds a line too long to read; a
    // short one with bytes left ends in a line without its line feed.
    if (used != length && (used == 0 || !full)) {
      err = Resource_Err_BadArgument;
      break;
    }
    // A short loan is the end of the file. A file of exactly 4096 bytes takes one more read, which
    // gives length 0 and ends here.
    if (!full) break;
  }
  (void)File_close(r->stringTableFile); // read in full (or failed): a failed close loses nothing
  r->stringTableFile = nullptr;
  return finishTable(t, err);
}

int Resource_StringManager_getString(Resource *r, int, int32_t number, const char **out) {
  if (out != nullptr) *out = nullptr;
  if (r == nullptr || out == nullptr || r->strings == nullptr || number < 0 || number > r->maxStringId ||
      r->strings[number] == nullptr)
    return Resource_Err_BadArgument;
  *out = r->strings[number];
  return 0;
}

int Resource_StringManager_finalise(Resource *r) {
  if (r == nullptr) return Resource_Err_BadArgument;
  if (r->strings != nullptr) {
    for (int32_t i = 0; i <= r->maxStringId; i++) Pal_Mem_free(r->strings[i]);
    Pal_Mem_free(r->strings);
  }
  r->strings = nullptr;
  r->maxStringId = 0;
  Url_destroy(r->stringTableUrl);
  r->stringTableUrl = nullptr;
  return 0;
}

namespace {

// The reader's string callback: "string" parameters in a definition are answered from this set's
// own table.
int lookup(void *data, int32_t number, const char **text) {
  return Resource_getString((Resource *)data, number, text);
}

// Steps 1 to 4 of a definition request: the file of name buffered.
int bufferFile(Resource *r, IUnknownBaseClass *controlManager, CtrlRunTimeContext *runTimeContext,
               const char *name) {
  // The empty locale leaves out the locale folder: definition files lie directly under the path.
  char *location = Resource_getLocation(r, "", name != nullptr ? name : "");
  if (location == nullptr) return Error_OutOfMemory;
  if (r->definitionLocation == nullptr || Pal_strcmp(location, r->definitionLocation) != 0) {
    dropDefinitions(r);
    Pal_Mem_free(r->definitionLocation);
    r->definitionLocation = location;
  } else {
    Pal_Mem_free(location);
  }
  // No name is a request to unload: -1 tells the callers to report success with a null result.
  if (name == nullptr || name[0] == '\0') {
    dropDefinitions(r);
    return -1;
  }
  if (!(r->flags & Resource_Flag_Definitions)) {
    if (!Rscctrl_initialise(&r->reader, controlManager, r->context, runTimeContext, lookup, r, nullptr) ||
        !Rscctrl_buffer(&r->reader, r->definitionLocation)) {
      // The location is kept but the flag stays clear, so the next request tries the file again.
      Rscctrl_finalise(&r->reader);
      return Resource_Err_NoDefinitionFile;
    }
    r->flags |= Resource_Flag_Definitions;
  }
  return 0;
}

} // namespace

int Resource_getDefinition(Resource *r, IUnknownBaseClass *controlManager,
                           CtrlRunTimeContext *runTimeContext, const char *name, int32_t index,
                           char **out) {
  if (out != nullptr) *out = nullptr;
  if (r == nullptr) return Resource_Err_BadArgument;
  int err = bufferFile(r, controlManager, runTimeContext, name);
  if (err != 0) return err < 0 ? 0 : err;
  if (out == nullptr) return 0;
  return Rscctrl_loadDefinition(&r->reader, index, out, 0) ? 0 : Resource_Err_NotFound;
}

int Resource_getControl(Resource *r, IUnknownBaseClass *controlManager,
                        CtrlRunTimeContext *runTimeContext, const char *name, int32_t index,
                        IUnknownBaseClass **out) {
  if (out != nullptr) *out = nullptr;
  if (r == nullptr) return Resource_Err_BadArgument;
  // Here name is definition text rather than a file name, so a temporary reader is used and the
  // buffered file is left alone.
  if (index < 0) {
    Rscctrl reader;
    if (!Rscctrl_initialise(&reader, controlManager, r->context, runTimeContext, lookup, r, name))
      return Resource_Err_BadArgument;
    int ok = out != nullptr && Rscctrl_loadControl(&reader, index, out, 0);
    Rscctrl_finalise(&reader);
    return ok ? 0 : Resource_Err_NotFound;
  }
  int err = bufferFile(r, controlManager, runTimeContext, name);
  if (err != 0) return err < 0 ? 0 : err;
  if (out == nullptr) return 0;
  return Rscctrl_loadControl(&r->reader, index, out, 0) ? 0 : Resource_Err_NotFound;
}
