// The HWP document agent, the translation driver with its handler table,
// and the walk over the sections of the body text.
#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"

namespace {

const int HandlerCount = 6;
const uint16_t FileHeaderName[] = {'F', 'i', 'l', 'e', 'H', 'e', 'a', 'd', 'e', 'r', 0};
const uint16_t BodyTextName[] = {'B', 'o', 'd', 'y', 'T', 'e', 'x', 't', 0};
const char Signature[18] = "HWP Document File"; // 17 bytes and the NUL

// "Section<n>" as a 16-bit string in out (room for 20 units).
void sectionName(uint32_t n, uint16_t out[20]) {
  static const char prefix[] = "Section";
  int k = 0;
  for (; prefix[k] != 0; k++) out[k] = (uint16_t)prefix[k];
  // A 32-bit number has at most ten digits, so prefix, digits and NUL take no more than 7 + 10 + 1
  // = 18 units of out.
  char digits[11];
  int d = 0;
  // Digits come out lowest first and are copied back in reverse: 12 is held as '2', '1' and ends
  // as Section12. The do loop makes 0 give Section0 and not a bare prefix.
  do digits[d++] = (char)('0' + n % 10), n /= 10;
  while (n != 0);
  while (d > 0) out[k++] = (uint16_t)digits[--d];
  out[k] = 0;
}

// The folder URL of the document's file, for linked pictures (null when
// the file has no local URL).
Url *documentFolder(File *file) {
  const Url *url = nullptr;
  if (File_getUrl(file, &url) != 0 || url == nullptr) return nullptr;
  static const uint16_t here[] = {'.', 0};
  Url *dot = Url_create(here);
  if (dot == nullptr) return nullptr;
  // Resolving "." against the file's URL drops its last segment, so dir/a.hwp gives dir/. The
  // result belongs to the caller; Hangul_translateFile destroys it.
  Url *folder = Url_resolve(url, dot);
  Url_destroy(dot);
  return folder;
}

// Whether the file starts with the signature of the versions before 5.0,
// which are no compound files ("HWP Document File V3.00" and the like).
bool olderVersion(File *file) { return Ole_fileStartsWith(file, Signature, 17); }

} // namespace

/* ---- the agent ---------------------------------------------------------------------------- */

int DA_Hangul_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  if (score != nullptr) *score = mime != nullptr && ustrcasecmpchar(mime, "application/hangul") == 0 ? 100 : 0;
  return 0;
}

int DA_Hangul_evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  if (score == nullptr) return Hangul_Err_Missing;
  *score = 0;
  if (file == nullptr) return Hangul_Err_Missing;
  Ole_docFile *ole = nullptr;
  int err = Ole_docFile_openByFileHandle(file, &ole);
  // Of the errors met while probing, out of memory (1) alone is reported. Any other means that the
  // file is no match and leaves the score at 0.
  int oom = err == 1;
  if (err == 0) {
    Ole_stream *stream = nullptr;
    err = Ole_stream_openByName(ole, &stream, 0, FileHeaderName);
    if (err == 1) oom = 1;
    if (err == 0) {
      unsigned char *bytes = (unsigned char *)Pal_Mem_malloc(18);
      if (bytes == nullptr) {
        oom = 1;
      } else {
        uint32_t count = 0;
        err = Ole_stream_readBlockFrom(stream, 0, 18, &count, bytes);
        if (err == 1) oom = 1;
        // All 18 bytes are compared, so the NUL after the 17 characters must be there too; a
        // shorter read never matches.
        if (count == 18 && memcmp(bytes, Signature, 18) == 0) {
          *score = 100;
          if (fileType != nullptr) *fileType = 39;
        }
        Pal_Mem_free(bytes);
      }
    }
    (void)Ole_docFile_close(&ole); // read only: nothing to commit
  }
  if (oom) return 1;
  // Match or not, the file goes back to its start for whoever reads it next.
  return File_setPos(file, 0);
}

int DA_Hangul_translate(Kelda_Context *ctx, DocumentAgent *, void *loadData, File *file, void *doc,
                        void *rootGroup) {
  return Hangul_translateFile(ctx, nullptr, loadData, file, doc, rootGroup);
}

void DA_Hangul_finalise(Kelda_Context *, DocumentAgent *) {}

int DA_Hangul_initialise(Kelda_Context *, DocumentAgent *agent) {
  if (agent == nullptr) return Hangul_Err_Missing;
  agent->evaluateMimeType = DA_Hangul_evaluateMimeType;
  agent->evaluateContent = DA_Hangul_evaluateContent;
  agent->translate = DA_Hangul_translate;
  agent->finalise = DA_Hangul_finalise;
  agent->onDemandCleanup = nullptr;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}

/* ---- the handler table ------------------------------------------------------------------- */

int Hangul_Dispatcher_initialize(Hangul_Dispatcher *record) {
  if (record == nullptr) return Hangul_Err_Missing;
  Hangul_HandlerTable *t = (Hangul_HandlerTable *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return 1;
  t->slots = (Hangul_Handler *)Pal_Mem_calloc(HandlerCount, sizeof *t->slots);
  if (t->slots == nullptr) {
    Pal_Mem_free(t);
    return 1;
  }
  t->count = HandlerCount;
  // The table is attached after both allocations have succeeded, so a failure leaves the record
  // without a half-built one.
  record->table = t;
  return 0;
}

void Hangul_Dispatcher_setHandler(Hangul_Dispatcher *record, int slot, Hangul_Handler handler) {
  if (record == nullptr || record->table == nullptr || handler == nullptr) return;
  if (slot < 0 || slot >= record->table->count) return;
  record->table->slots[slot] = handler;
}

int Hangul_Dispatcher_call(Hangul_Dispatcher *record, int slot, void *argument) {
  if (record == nullptr || record->table == nullptr) return 1;
  // An empty or out-of-range slot counts as success. That lets Hangul_translateFile run its two
  // release slots even when it failed before registering a handler.
  if (slot < 0 || slot >= record->table->count || record->table->slots[slot] == nullptr) return 0;
  return record->table->slots[slot]((Hangul_Dispatcher *)argument);
}

int Hangul_Dispatcher_isHandlerRegistered(Hangul_Dispatcher *record, int slot) {
  if (record == nullptr || record->table == nullptr || slot < 0 || slot >= record->table->count) return 0;
  return record->table->slots[slot] != nullptr;
}

void Hangul_Dispatcher_destroy(Hangul_Dispatcher *record) {
  if (record == nullptr || record->table == nullptr) return;
  // Frees the table alone; the dispatcher itself and its ole, folder and info stay with
  // Hangul_translateFile.
  Pal_Mem_free(record->table->slots);
  Pal_Mem_free(record->table);
  record->table = nullptr;
}

/* ---- the handlers ------------------------------------------------------------------------- */

int Hangul_Api_parseParagraph(Hangul_ParseContext *c) {
  if (c == nullptr) return Hangul_Err_Missing;
  return Hangul_Paragraph_Std_parse(c->group, c->content, c->level, c->info);
}

int Hangul_Api_parseText(Hangul_ParseContext *c) {
  if (c == nullptr) return Hangul_Err_Missing;
  return Hangul_Text_Std_parse(c->group, c->content, c->level, c->info, Hangul_Text_Std_chopText,
                               Hangul_Text_Std_convertSpanToEdr);
}

int Hangul_Api_createDocInfo(Hangul_Dispatcher *r) {
  if (r == nullptr || r->document == nullptr) return Hangul_Err_Missing;
  // Zeroed memory gives the tables null pointers and zero counts, the state the DocInfo parser
  // grows them from. The ole, sheet, doc and folder pointers are lent: finalising the info leaves
  // them alone.
  Hangul_DocInfo *info = (Hangul_DocInfo *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return 1;
  info->ole = r->ole;
  info->sheet = r->document->sheet;
  info->doc = r->document->doc;
  info->compressed = r->compressed;
  info->formatLevel = r->formatLevel;
  info->parseParagraph = Hangul_Api_parseParagraph;
  info->parseText = Hangul_Api_parseText;
  info->folder = r->folder;
  r->info = info;
  return 0;
}

int Hangul_Api_releaseDocInfo(Hangul_Dispatcher *r) {
  if (r == nullptr) return 0;
  // Finalising frees what info points to and returns at once on null; the struct itself is freed
  // here. With r->info cleared, a handler that needs it answers Hangul_Err_Missing.
  Hangul_Veneer_DocInfo_finalise(r->info);
  Pal_Mem_free(r->info);
  r->info = nullptr;
  return 0;
}

int Hangul_Api_Font_getFontProperties(Hangul_Dispatcher *r) {
  if (r == nullptr || r->info == nullptr) return Hangul_Err_Missing;
  return Hangul_Veneer_DocInfo_parse(r->ole, r->info);
}

int Hangul_Api_Font_createFontStyleRule(Hangul_Dispatcher *r) {
  if (r == nullptr || r->info == nullptr) return Hangul_Err_Missing;
  // Depends on Hangul_Api_Font_getFontProperties having filled charShapes; without it the count is
  // 0 and no rule is made.
  return Hangul_Font_Std_createFontStyleRule(r->ctx, r->info->charShapeCount, r->info->charShapes, r->info->sheet);
}

int Hangul_Api_Font_releaseFontProperties(Hangul_Dispatcher *r) {
  if (r != nullptr && r->info != nullptr) Hangul_Font_Std_releaseFontProperties(r->info);
  return 0;
}

int Hangul_Api_parseContent(Hangul_Dispatcher *r) { return Hangul_Parser_Std_parseContent(r); }

int Hangul_Parser_Std_parseContent(Hangul_Dispatcher *r) {
  if (r == nullptr || r->info == nullptr || r->document == nullptr) return Hangul_Err_Missing;
  Hangul_DocInfo *info = r->info;
  if (info->parseParagraph == nullptr || info->parseText == nullptr) return Hangul_Err_Missing;
  uint32_t body = 0;
  int err = Ole_entry_find(r->ole, 0, &body, BodyTextName);
  if (err != 0) return err;
  Hangul_Veneer *collector = nullptr;
  Hangul_Content content;
  memset(&content, 0, sizeof content);
  // The loop below takes header 0 for a paragraph, so unfilled content starts with another value.
  content.header = -1;
  for (uint32_t n = 0; err == 0; n++) {
    uint16_t name[20];
    sectionName(n, name);
    err = Hangul_Veneer_SectionStream_getFirstContent(&collector, &content, r->ole, name, body, r->compressed);
    // Sections are tried by number until a name is not found. With Section0 and Section1 stored, n
    // = 2 gets this code and the loop ends as success; at n = 0 there is no body text and the
    // error stands.
    if (err == Ole_Err_NoChild) {
      if (n != 0) err = 0;
      break;
    }
    if (err != 0) break;
    if (content.header != 0) {
      err = Hangul_Err_Malformed;
      break;
    }
    Edr_Obj section = nullptr;
    err = Hangul_Edr_createGroup(info->doc, r->document->root->group, &section, Hangul_Type_Section, 0);
    if (err != 0) break;
    info->section = section;
    while (err == 0 && content.header == 0) {
      Hangul_ParseContext c = {section, 0, info, &content};
      err = info->parseParagraph(&c);
      // Runs on success and failure alike, before the next content is read into the same struct.
      Hangul_Veneer_resetSection0Content(&content);
      if (err == 0) err = Hangul_Veneer_SectionStream_getNextContent(collector, &content, name, body);
    }
    // The section is valid in info just while its paragraphs are parsed, so it is cleared before
    // the handle is released.
    info->section = nullptr;
    Edr_Obj_releaseHandle(info->doc, section);
  }
  Hangul_Veneer_resetSection0Content(&content);
  // The collector is reused from section to section and closed once, whichever way the loop ended.
  Hangul_Veneer_close(&collector);
  return err;
}

/* ---- the translation ---------------------------------------------------------------------- */

int Hangul_formatLevel(uint32_t version) {
  // From the top, the version's bytes are major, minor and build; the lowest is ignored.
  // 0x05000107 is 5.0.1 and gives level 5, 0x05000000 gives 2, and 0x05010000 matches no row and
  // gives 0, which Hangul_translateFile turns into Hangul_Err_Version.
  static const struct {
    uint8_t major, minor, build;
    int level;
  } rows[4] = {{5, 0, 3, 5}, {5, 0, 2, 5}, {5, 0, 1, 5}, {5, 0, 0, 2}};
  for (const auto &row : rows)
    if ((uint8_t)(version >> 24) == row.major && (uint8_t)(version >> 16) == row.minor &&
        (uint8_t)(version >> 8) == row.build)
      return row.level;
  return 0;
}

int Hangul_translateFile(Kelda_Context *ctx, void *, void *, File *file, void *docWord, void *rootGroup) {
  Edr *doc = (Edr *)docWord;
  Hangul_Document *document = nullptr;
  int err = Edr_setDocType(doc, 308);
  if (err == 0) err = Hangul_Edr_Document_create(ctx, nullptr, doc, (Edr_Obj)rootGroup, &document);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err == 0) err = Edr_Class_set(doc, Edr_Class_Reflowable);
  if (err == 0) err = Edr_Class_set(doc, Edr_Class_Atomic);
  Hangul_Dispatcher *r = nullptr;
  if (err == 0) {
    // Zeroed, so that table, ole, info and folder are null for the cleanup below however early a
    // step fails.
    r = (Hangul_Dispatcher *)Pal_Mem_calloc(1, sizeof *r);
    if (r == nullptr) err = 1;
  }
  if (err == 0) err = Hangul_Dispatcher_initialize(r);
  if (err == 0) {
    err = Ole_docFile_openByFileHandle(file, &r->ole);
    // In the older format more text follows the 17 characters, so olderVersion leaves the NUL out
    // of its comparison. The test reports such a document as an unsupported version and not as a
    // bad signature.
    if (err == Ole_Err_BadSignature && olderVersion(file)) err = Hangul_Err_Version;
    Ole_stream *header = nullptr;
    if (err == 0) err = Ole_stream_openByName(r->ole, &header, 0, FileHeaderName);
    r->formatLevel = 0;
    r->compressed = 0;
    // Zero filling keeps version and flags defined when the read fails. They are the last 8 of the
    // 40 bytes, at offsets 32 and 36.
    unsigned char head[40] = {};
    const unsigned char *word = head + 32;
    uint32_t count = 0;
    if (err == 0) {
      err = Ole_stream_readBlockFrom(header, 0, 40, &count, head);
      if (err == Ole_Err_EndOfStream || (err == 0 && count < 40)) err = Hangul_Err_Malformed;
      // A header without the signature is no sound file, whatever its version says.
      if (err == 0 && memcmp(head, Signature, sizeof Signature) != 0) err = Hangul_Err_Malformed;
    }
    if (header != nullptr) (void)Ole_stream_close(&header); // frees it: fails only for a stream of another file
    uint32_t version = Hangul_get32(word), flags = Hangul_get32(word + 4);
    if (err == 0 && (flags & 1)) r->compressed = 1;
    // Bit 0 of the flags means compressed and bit 1 password-protected. This test precedes the
    // version test, so a protected file of an unread version reports the password error.
    if (err == 0 && (flags & 2)) err = Hangul_Err_Password;
    if (err == 0) {
      r->formatLevel = Hangul_formatLevel(version);
      if (r->formatLevel == 0) err = Hangul_Err_Version;
    }
    if (err == 0) {
      // Slots 0 to 3 create the info, fill its tables, turn the character shapes into style rules
      // and parse the body. Each needs the one before it, so the loop runs them in number order
      // and stops at the first failure. Slots 4 and 5 release what they made.
      Hangul_Dispatcher_setHandler(r, 0, Hangul_Api_createDocInfo);
      Hangul_Dispatcher_setHandler(r, 1, Hangul_Api_Font_getFontProperties);
      Hangul_Dispatcher_setHandler(r, 2, Hangul_Api_Font_createFontStyleRule);
      Hangul_Dispatcher_setHandler(r, 3, Hangul_Api_parseContent);
      Hangul_Dispatcher_setHandler(r, 4, Hangul_Api_Font_releaseFontProperties);
      Hangul_Dispatcher_setHandler(r, 5, Hangul_Api_releaseDocInfo);
      r->ctx = ctx;
      // Hangul_Api_createDocInfo reads the sheet and doc through r->document, so both assignments
      // must come before slot 0 runs.
      r->document = document;
      document->doc = doc;
      r->folder = documentFolder(file);
      for (int slot = 0; slot < 4 && err == 0; slot++) err = Hangul_Dispatcher_call(r, slot, r);
    }
    // The two releases run whatever err is. The character shapes go first, as they point to face
    // names that slot 5 frees.
    Hangul_dropOom(Hangul_Dispatcher_call(r, 4, r));
    Hangul_dropOom(Hangul_Dispatcher_call(r, 5, r));
  }
  if (r != nullptr) {
    Hangul_Dispatcher_destroy(r);
    if (r->ole != nullptr) (void)Ole_docFile_close(&r->ole); // read only: nothing to commit
    // The info borrowed this folder, so it is destroyed after slot 5 has released the info.
    Url_destroy(r->folder);
    Pal_Mem_free(r);
  }
  Hangul_Edr_Document_destroy(&document);
  // The file is closed on the error paths too, and after the compound file that was opened on it.
  Hangul_dropOom(File_close(file));
  return err;
}
