// The presentation container: current user, edit chain, persist table and
// the fixed-layout atoms.
#include "libraries/powerpoint/ppt_file.h"

#include <stddef.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/pack.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Turns the streams of a presentation file into checked structures in memory. Opening reads the
// user atom, follows its offset to the newest edit, walks the chain of edits backwards to build a
// table from persist id to stream offset, and finds the document record through that table; slide
// lists are then read from inside that record. The fixed-layout atom readers expect the stream
// just behind the record header and change the caller's structure only once their reads have
// succeeded. A PPT_File owns its streams, user record and persist table, and calls that read
// through it share one stream position.
int readExactly(Escher_stream *stream, void *bytes, uint32_t count) { return Escher_stream_read(stream, bytes, count); }

// A small open-addressed set of stream offsets: the edits already walked.
struct OffsetSet {
  uint32_t *slots; // value + 1; 0 is empty
  uint32_t capacity;
  uint32_t used;
};

// 1 when offset was new and is now in the set, 0 when it was there; -1 out of memory.
int offsetSetAdd(OffsetSet *set, uint32_t offset) {
  // At least half the slots stay empty, so probing always comes to an empty one and ends. The
  // capacity must remain a power of two, because capacity - 1 serves as the mask. The ninth offset
  // makes 16 slots grow to 32, as (8 + 1) * 2 is 18.
  if ((set->used + 1) * 2 > set->capacity) {
    uint32_t capacity = set->capacity == 0 ? 16 : set->capacity * 2;
    uint32_t *slots = (uint32_t *)Pal_Mem_calloc(capacity, sizeof *slots);
    if (slots == nullptr) return -1;
    for (uint32_t i = 0; i < set->capacity; i++) {
      if (set->slots[i] == 0) continue;
      uint32_t h = (set->slots[i] * 2654435761u) & (capacity - 1);
      while (slots[h] != 0) h = (h + 1) & (capacity - 1);
      slots[h] = set->slots[i];
    }
    Pal_Mem_free(set->slots);
    set->slots = slots;
    set->capacity = capacity;
  }
  uint32_t key = offset + 1; // offsets of records are below the 4 GiB stream limit
  uint32_t h = (key * 2654435761u) & (set->capacity - 1);
  while (set->slots[h] != 0) {
    if (set->slots[h] == key) return 0;
    h = (h + 1) & (set->capacity - 1);
  }
  set->slots[h] = key;
  set->used++;
  return 1;
}

// Works on single bytes, so neither alignment nor the host's byte order matters. The top byte is
// cast before its shift, since 0x80 and above would not fit a signed int. Bytes 78 56 34 12 give
// 0x12345678.
uint32_t le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// The offsets of the user edits among the stream's top-level records, in
// ascending order.
int listEdits(Escher_stream *stream, uint32_t **edits, uint32_t *count) {
  uint32_t size = Escher_stream_size(stream), capacity = 0, n = 0;
  uint32_t *list = nullptr;
  // The position is kept in 64 bits, so adding a length near 4 GiB cannot wrap round and restart
  // the scan. A record at 100 with length 28 leads to 136.
  for (uint64_t at = 0; at + 8 <= size;) {
    Escher_RecordHeader h;
    int err = Escher_stream_seek(stream, (int64_t)at, 0);
    if (err == 0) err = Escher_readRecordHeader(stream, &h);
    // An unreadable header ends the scan without an error, and the edits found so far are still
    // handed out. The caller frees the list.
    if (err != 0) break;
    if (h.type == PPT_RT_UserEditAtom) {
      if (n == capacity) {
        capacity = capacity == 0 ? 8 : capacity * 2;
        uint32_t *grown = (uint32_t *)Pal_Mem_realloc(list, capacity * sizeof *grown);
        if (grown == nullptr) {
          Pal_Mem_free(list);
          return 1;
        }
        list = grown;
      }
      list[n++] = (uint32_t)at;
    }
    at += 8 + (uint64_t)h.length;
  }
  *edits = list;
  *count = n;
  return 0;
}

// Walks one persist directory body into the table.
void applyPersistDirectory(const unsigned char *body, uint32_t length, int32_t *table, uint32_t count) {
  uint32_t at = 0;
  // A run starts with a word holding its first id in the low 20 bits and the number of ids in the
  // upper 12, followed by one offset per id. 0x00300005 announces three offsets, for ids 5, 6 and
  // 7. A run that claims more offsets than are left ends the walk, which also keeps at from
  // passing length and the subtraction from wrapping.
  while (length - at >= 4) {
    uint32_t word = le32(body + at);
    at += 4;
    uint32_t first = word & 0xFFFFF;
    uint32_t n = word >> 20;
    if ((uint64_t)n * 4 > length - at) return;
    for (uint32_t k = 0; k < n; k++, at += 4) {
      uint32_t id = first + k;
      // Directories are applied newest first, so a filled entry already holds the later offset and
      // must not be overwritten. Ids outside the table are passed over.
      if (id < count && table[id] == -1) table[id] = (int32_t)le32(body + at);
    }
  }
}

// Indexed by placeholder kind, so the order is fixed.
const char *const PlaceholderNames[] = {
    "None",           "MasterTitle",  "MasterBody",    "MasterCenteredTitle", "MasterSubTitle",
    "MasterNotesSlideImage", "MasterNotesBody", "MasterDate", "MasterSlideNumber", "MasterFooter",
    "MasterHeader",   "NotesSlideImage", "NotesBody",  "Title",               "Body",
    "CenteredTitle",  "Subtitle",     "VerticalTextTitle", "VerticalTextBody", "Object",
    "Graph",          "Table",        "ClipArt",       "OrganizationChart",   "MediaClip"};

// Indexed by the layout value: 0 is TitleSlide and 16 is BlankSlide.
const char *const LayoutNames[] = {"TitleSlide",
                                   "TitleAndBodySlide",
                                   "TitleMasterSlide",
                                   "MasterSlideLayout",
                                   "MasterNotesLayout",
                                   "NotesTitleBodyLayout",
                                   "HandoutLayout",
                                   "OnlyTitlePlaceholder",
                                   "BodyOfTheSlideHas2ColumnsAndATitle",
                                   "SlidesBodyHas2RowsAndATitle",
                                   "BodyHas2Columns_RightColumnHas2Rows",
                                   "BodyHas2Columns_LeftColumnHas2Rows",
                                   "BodyHas2Rows_BottomRowHas2Columns",
                                   "BodyHas2Rows_TopRowHas2Columns",
                                   "4Objects",
                                   "BigObject",
                                   "BlankSlide",
                                   "VTitleOnRight_BodyOnLeft",
                                   "VTitleOnRight_BodyOnLeftSplitIn2Rows"};

} // namespace

// Reads 20 fixed bytes, a name of the length they give, and four bytes of release version behind
// the name. Record and name share one block, with a spare byte for the terminator added here. On
// success the caller owns the block and frees it with Pal_Mem_free; on failure user is not
// written.
int PPT_readCurrentUserAtom(Escher_stream *stream, PPT_CurrentUser **user) {
  if (stream == nullptr || user == nullptr) return Error_MissingArgument;
  unsigned char fixed[20];
  int err = readExactly(stream, fixed, sizeof fixed);
  if (err != 0) return err;
  uint32_t size, token, offset;
  uint16_t nameLength, fileVersion, reserved;
  uint8_t major, minor;
  unpack(fixed, "lllsscc", &size, &token, &offset, &nameLength, &fileVersion, &major, &minor);
  unpack(fixed + 18, "s", &reserved);
  PPT_CurrentUser *u = (PPT_CurrentUser *)Pal_Mem_malloc(offsetof(PPT_CurrentUser, userName) + nameLength + 1);
  if (u == nullptr) return 1;
  u->size = size;
  u->headerToken = token;
  u->offsetToCurrentEdit = offset;
  u->lenUserName = nameLength;
  u->docFileVersion = fileVersion;
  u->majorVersion = major;
  u->minorVersion = minor;
  u->reserved = reserved;
  err = readExactly(stream, u->userName, nameLength);
  unsigned char rel[4];
  if (err == 0) err = readExactly(stream, rel, 4);
  if (err != 0) {
    Pal_Mem_free(u);
    return err;
  }
  u->userName[nameLength] = 0;
  u->relVersion = le32(rel);
  if (u->relVersion < 8 || u->relVersion > 10) {
    Debug_printf("\nVersion %08x\n", u->relVersion);
    Pal_Mem_free(u);
    return PPT_Err_Damaged;
  }
  *user = u;
  return 0;
}

int PPT_readUserEditAtom(Escher_stream *stream, const Escher_RecordHeader *header, PPT_UserEdit *edit) {
  if (stream == nullptr || header == nullptr || edit == nullptr) return Error_MissingArgument;
  if (header->length != 26 && header->length != 28) return PPT_Err_Damaged;
  // Zeroed because both lengths are unpacked with the same 28-byte layout: in the 26-byte form the
  // last field, reserved, comes out as 0.
  unsigned char b[28] = {0};
  int err = readExactly(stream, b, header->length);
  if (err != 0) return err;
  PPT_UserEdit e;
  uint16_t lastView, reserved;
  unpack(b, "lscc4lss", &e.lastSlideIdRef, &e.version, &e.minorVersion, &e.majorVersion, &e.offsetLastEdit,
         &e.offsetPersistDirectory, &e.docPersistIdRef, &e.persistIdSeed, &lastView, &reserved);
  e.lastView = lastView;
  e.reserved = reserved;
  *edit = e;
  return 0;
}

// Entries must be -1 on entry, since only those are filled. The walk ends normally at an edit
// whose offsetLastEdit is 0. Stopping early, because the budget is spent or a cycle leaves no
// older edit, is not an error either: the table keeps what was gathered and 0 is returned.
int PPT_readPsrTable(const PPT_UserEdit *newest, Escher_stream *stream, int32_t *table, uint32_t count) {
  if (newest == nullptr || stream == nullptr || (table == nullptr && count != 0)) return Error_MissingArgument;
  OffsetSet visited = {nullptr, 0, 0};
  PPT_UserEdit edit = *newest;
  // The directories of a chain are separate records, so together they hold
  // no more than the stream: directories claiming more overlap, and the walk
  // stops there rather than reading the stream over and over.
  uint32_t budget = Escher_stream_size(stream);
  uint32_t lowest = 0xFFFFFFFFu; // the lowest edit offset walked
  uint32_t *edits = nullptr, editCount = 0;
  int scanned = 0;
  int err = 0;
  for (;;) {
    Escher_RecordHeader header;
    err = Escher_stream_seek(stream, edit.offsetPersistDirectory, 0);
    if (err == 0) err = Escher_readRecordHeader(stream, &header);
    if (err != 0) break;
    // The body can claim no more than the stream holds.
    uint32_t length = header.length;
    uint32_t remaining = Escher_stream_remaining(stream);
    if (length > remaining) length = remaining;
    if (length > budget) break;
    budget -= length;
    // An empty body still asks for one byte, since an allocation of 0 bytes may give null and be
    // mistaken for lack of memory.
    unsigned char *body = (unsigned char *)Pal_Mem_malloc(length == 0 ? 1 : length);
    if (body == nullptr) {
      err = 1;
      break;
    }
    err = readExactly(stream, body, length);
    if (err == 0) applyPersistDirectory(body, length, table, count);
    Pal_Mem_free(body);
    if (err != 0 || edit.offsetLastEdit == 0) break;
    int added = offsetSetAdd(&visited, edit.offsetLastEdit);
    if (added < 0) {
      err = 1;
      break;
    }
    uint32_t next = edit.offsetLastEdit;
    if (added == 0) {
      // A cycle: go on with the newest edit stored before every edit walked
      // so far, when the stream has one; otherwise keep what was read.
      if (!scanned) {
        scanned = 1;
        err = listEdits(stream, &edits, &editCount);
        if (err != 0) break;
      }
      while (editCount > 0 && edits[editCount - 1] >= lowest) editCount--;
      if (editCount == 0) break;
      // With edits at 100, 500 and 900, the newest at 900 leads to 500, and suppose 500 names
      // itself again. lowest is 500, so 900 and 500 are dropped from the list and the walk goes on
      // at 100. Each restart lies below everything walked before, so the restarts run out.
      next = edits[--editCount];
      if (offsetSetAdd(&visited, next) < 0) {
        err = 1;
        break;
      }
    }
    if (next < lowest) lowest = next;
    err = Escher_stream_seek(stream, next, 0);
    if (err == 0) err = Escher_readRecordHeader(stream, &header);
    if (err != 0) break;
    if (header.type != PPT_RT_UserEditAtom) {
      err = PPT_Err_Damaged;
      break;
    }
    err = PPT_readUserEditAtom(stream, &header, &edit);
    if (err != 0) break;
  }
  Pal_Mem_free(visited.slots);
  Pal_Mem_free(edits);
  return err;
}

// The 40 bytes are eight 32-bit values, two 16-bit values and four flag bytes. The first slide
// number is signed: 0xFFFF becomes -1.
int PPT_readDocumentAtom(Escher_stream *stream, PPT_DocumentAtom *atom) {
  if (stream == nullptr || atom == nullptr) return Error_MissingArgument;
  unsigned char b[40];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  uint32_t w[8];
  uint16_t first, sizeType;
  uint8_t f[4];
  unpack(b, "8lss4c", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &first, &sizeType, &f[0], &f[1], &f[2],
         &f[3]);
  PPT_DocumentAtom a;
  a.slideWidth = (int32_t)w[0];
  a.slideHeight = (int32_t)w[1];
  a.notesWidth = (int32_t)w[2];
  a.notesHeight = (int32_t)w[3];
  a.zoomNumerator = (int32_t)w[4];
  a.zoomDenominator = (int32_t)w[5];
  a.notesMasterPersistIdRef = w[6];
  a.handoutMasterPersistIdRef = w[7];
  a.firstSlideNumber = (int16_t)first;
  a.slideSizeType = sizeType;
  a.fSaveWithFonts = f[0];
  a.fOmitTitlePlace = f[1];
  a.fRightToLeft = f[2];
  a.fShowComments = f[3];
  *atom = a;
  return 0;
}

// Takes the first 16 of the 20 bytes; the last four are not stored.
void PPT_translateSlidePersistAtom(const unsigned char bytes[20], PPT_SlidePersist *persist) {
  unpack(bytes, "4l", &persist->persistIdRef, &persist->flags, &persist->cTexts, &persist->slideId);
}

int PPT_readSlidePersistAtom(Escher_stream *stream, PPT_SlidePersist *persist) {
  if (stream == nullptr || persist == nullptr) return Error_MissingArgument;
  unsigned char b[20];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  PPT_translateSlidePersistAtom(b, persist);
  return 0;
}

// The 24 bytes hold geom at 0, eight placeholder kinds from 4, the master id at 12, the notes id
// at 16 and the flags at 20; the last two bytes are not used. Flags of 5 set fMasterObjects and
// fMasterBackground but not fMasterScheme.
int PPT_readSlideAtom(Escher_stream *stream, PPT_SlideAtom *atom) {
  if (stream == nullptr || atom == nullptr) return Error_MissingArgument;
  unsigned char b[24];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  PPT_SlideAtom a;
  uint16_t flags;
  a.geom = le32(b);
  for (int i = 0; i < 8; i++) a.placeholders[i] = b[4 + i];
  unpack(b + 12, "lls", &a.masterIdRef, &a.notesIdRef, &flags);
  a.fMasterObjects = flags & 1;
  a.fMasterScheme = (flags >> 1) & 1;
  a.fMasterBackground = (flags >> 2) & 1;
  *atom = a;
  return 0;
}

// Maps a stored effect type and direction to a kind and variant. A direction that an effect does
// not list falls back to a default for that effect: type 4 with direction 3 gives kind 4 and
// variant 4, with direction 9 variant 1. An unlisted effect type sets kind 0 and leaves variant as
// it was, so the caller must have given it a value.
void PPT_translateTransition(unsigned effectType, unsigned d, unsigned speed, PPT_Transition *t) {
  // Directions shared by several effects.
  auto vertIf1 = [](unsigned dir) -> uint32_t { return dir == 1 ? 16 : 15; };
  auto corner = [](unsigned dir) -> uint32_t { return dir >= 1 && dir <= 7 ? dir + 1 : 1; };
  auto side = [](unsigned dir) -> uint32_t { return dir >= 1 && dir <= 3 ? dir + 1 : 1; };
  switch (effectType) {
  case 0: t->kind = 15; t->variant = d == 1 ? 32 : 0; break;
  case 1: t->kind = 1; t->variant = 0; break;
  case 2: t->kind = 2; t->variant = d == 0 ? 16 : 15; break;
  case 3: t->kind = 3; t->variant = vertIf1(d); break;
  case 4: t->kind = 4; t->variant = corner(d); break;
  case 5: t->kind = 5; t->variant = 0; break;
  case 6: t->kind = 6; t->variant = 0; break;
  case 7: t->kind = 7; t->variant = corner(d); break;
  case 8: t->kind = 8; t->variant = vertIf1(d); break;
  case 9: t->kind = 9; t->variant = d >= 5 && d <= 7 ? d + 1 : 5; break;
  case 10: t->kind = 10; t->variant = side(d); break;
  case 11: t->kind = 11; t->variant = d == 1 ? 14 : 13; break;
  case 13: t->kind = 12; t->variant = d >= 1 && d <= 3 ? 20 + d : 20; break;
  case 17: t->kind = 16; t->variant = 0; break;
  case 18: t->kind = 19; t->variant = 0; break;
  case 19: t->kind = 21; t->variant = 0; break;
  case 20: t->kind = 20; t->variant = side(d); break;
  case 21: t->kind = 14; t->variant = vertIf1(d); break;
  case 22: t->kind = 18; t->variant = 0; break;
  case 23: t->kind = 17; t->variant = 0; break;
  case 26:
    t->kind = 22;
    // Directions 1 to 3 become 27 to 29, 8 becomes 31, and the others share 30.
    t->variant = d >= 1 && d <= 3 ? 26 + d : d == 8 ? 31 : 30;
    break;
  case 27: t->kind = 13; t->variant = 0; break;
  default: t->kind = 0; break;
  }
  // Speeds 0 and 2 to 5 are kept; others, such as 7, become 1.
  t->speed = speed == 0 || (speed >= 2 && speed <= 5) ? speed : 1;
}

int PPT_readSSSlideInfoAtom(Escher_stream *stream, PPT_Transition *transition) {
  if (stream == nullptr || transition == nullptr) return Error_MissingArgument;
  unsigned char b[16];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  // Starts from the caller's values, because an unlisted effect type leaves variant unset and
  // fields the atom does not carry must survive. Of the 16 bytes 13 are unpacked, with the
  // direction stored ahead of the effect type.
  PPT_Transition t = *transition;
  uint8_t direction, type, speed;
  uint16_t flags;
  unpack(b, "llccsc", &t.slideTime, &t.soundIdRef, &direction, &type, &flags, &speed);
  t.flags = flags;
  PPT_translateTransition(type, direction, speed, &t);
  *transition = t;
  return 0;
}

int PPT_readColorSchemeAtom(Escher_stream *stream, unsigned char colours[32]) {
  if (stream == nullptr || colours == nullptr) return Error_MissingArgument;
  unsigned char b[32];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  // The fourth byte of each of the eight entries becomes 255, whatever the record holds.
  for (int i = 0; i < 8; i++) b[i * 4 + 3] = 255;
  memcpy(colours, b, sizeof b);
  return 0;
}

void PPT_translateTextHeaderAtom(const unsigned char bytes[4], uint32_t *textType) { *textType = le32(bytes); }

int PPT_readTextHeaderAtom(Escher_stream *stream, PPT_TextSlot *slot) {
  if (stream == nullptr || slot == nullptr) return Error_MissingArgument;
  unsigned char b[4];
  int err = readExactly(stream, b, sizeof b);
  if (err != 0) return err;
  PPT_translateTextHeaderAtom(b, &slot->textType);
  return 0;
}

// Reads the container's body once: unread is cleared only after a complete read, and later calls
// then return at once. The text pointers must be null or heap blocks on entry, since a new text
// frees the old one. After an error the texts read so far stay in hf, so
// PPT_headersFooters_finalise is still needed.
int PPT_headersFooters_read(PPT_HeadersFooters *hf, Escher_stream *stream, uint32_t length) {
  if (hf == nullptr || stream == nullptr) return Error_MissingArgument;
  if (hf->unread == 0 || length < 8) return 0;
  Escher_RecordHeader header;
  int err = Escher_readRecordHeader(stream, &header);
  if (err != 0) return err;
  uint64_t remaining = (uint64_t)length - 8;
  if (header.length != 4 || remaining < 4) return PPT_Err_Damaged;
  unsigned char atom[4];
  err = readExactly(stream, atom, 4);
  if (err != 0) return err;
  remaining -= 4;
  hf->formatId = atom[0] | (atom[1] << 8);
  hf->fHasDate = atom[2] & 1;
  hf->fHasTodayDate = (atom[2] >> 1) & 1;
  hf->fHasUserDate = (atom[2] >> 2) & 1;
  hf->fHasSlideNumber = (atom[2] >> 3) & 1;
  hf->fHasHeader = (atom[2] >> 4) & 1;
  hf->fHasFooter = (atom[2] >> 5) & 1;
  while (remaining >= 8) {
    err = Escher_readRecordHeader(stream, &header);
    if (err != 0) return err;
    remaining -= 8;
    if (header.type != PPT_RT_CString || header.length > remaining) return PPT_Err_Damaged;
    remaining -= header.length;
    uint32_t units = header.length / 2;
    uint16_t *text = (uint16_t *)Pal_Mem_malloc((units + 1) * sizeof(uint16_t));
    if (text == nullptr) return 1;
    err = readExactly(stream, text, units * 2);
    // An odd length leaves half a unit over: 7 bytes give 3 units, and the seventh is skipped so
    // that the next header is read from its true start.
    if (err == 0 && (header.length & 1) != 0) err = Escher_stream_skip(stream, 1);
    if (err != 0) {
      Pal_Mem_free(text);
      return err;
    }
    text[units] = 0;
    // Instance 0 is the date and 2 the footer; other instances go to the header. Of two texts for
    // one slot the later wins.
    uint16_t **slot = header.instance == 0 ? &hf->userDate : header.instance == 2 ? &hf->footer : &hf->header;
    Pal_Mem_free(*slot);
    *slot = text;
  }
  hf->unread = 0;
  return 0;
}

void PPT_headersFooters_finalise(PPT_HeadersFooters *hf) {
  if (hf == nullptr) return;
  Pal_Mem_free(hf->userDate);
  Pal_Mem_free(hf->footer);
  Pal_Mem_free(hf->header);
  hf->userDate = hf->footer = hf->header = nullptr;
}

// The first pass counts the font atoms to size the table, the second fills it. Three atoms with
// instances 0, 1 and 5 give three slots: slot 2 stays zeroed and instance 5 is left out. On
// success the old *entities is freed, so it must be null or a heap block on entry; without font
// atoms it becomes null and count 0.
int PPT_parseFontEntities(const unsigned char *body, uint32_t length, PPT_FontEntity **entities, uint32_t *count) {
  if ((body == nullptr && length != 0) || entities == nullptr || count == nullptr) return Error_MissingArgument;
  uint32_t n = 0;
  for (uint32_t at = 0; length - at >= 8;) {
    Escher_RecordHeader h;
    Escher_translateRecordHeader(body + at, &h);
    // A record that claims more than is left ends the pass. This keeps at from passing length, on
    // which the unsigned subtraction in the loop test depends.
    if (h.length > length - at - 8) break;
    if (h.type == PPT_RT_FontEntityAtom) n++;
    at += 8 + h.length;
  }
  PPT_FontEntity *table = nullptr;
  if (n != 0) {
    table = (PPT_FontEntity *)Pal_Mem_calloc(n, sizeof *table);
    if (table == nullptr) return 1;
  }
  for (uint32_t at = 0; length - at >= 8;) {
    Escher_RecordHeader h;
    Escher_translateRecordHeader(body + at, &h);
    if (h.length > length - at - 8) break;
    const unsigned char *p = body + at + 8;
    // An entity names its slot by its instance; one with no slot, or too
    // short to hold the fixed layout, is left out.
    if (h.type == PPT_RT_FontEntityAtom && h.instance < n && h.length >= 68) {
      PPT_FontEntity *e = &table[h.instance];
      for (int i = 0; i < 32; i++) e->name[i] = (uint16_t)(p[i * 2] | (p[i * 2 + 1] << 8));
      e->charSet = p[64];
      e->flags = p[65];
      e->fontType = p[66];
      e->pitch = p[67] & 0xF;
      // One byte carries both values: 0x12 gives pitch 2 and family 1.
      e->family = p[67] >> 4;
    }
    at += 8 + h.length;
  }
  Pal_Mem_free(*entities);
  *entities = table;
  *count = n;
  return 0;
}

const char *PPT_placeholderIDName(uint32_t kind) {
  return kind < sizeof PlaceholderNames / sizeof *PlaceholderNames ? PlaceholderNames[kind] : "Invalid";
}

const char *PPT_SSSlideLayoutFlagName(uint32_t geom) {
  return geom < sizeof LayoutNames / sizeof *LayoutNames ? LayoutNames[geom] : "Invalid SSSlideLayoutFlag";
}

// In PlaceholderNames this range runs from NotesBody to VerticalTextBody; the master kinds lie
// below it and do not count as text.
int PPT_placeholder_is_text(uint32_t kind) { return kind >= 12 && kind <= 18; }

// ---- Opening a presentation.

int PPT_openStream(Ole_docFile *doc, const char *name, Ole_stream **stream) {
  // Names in a compound file have at most 31 UTF-16 units and a terminator; a longer name is cut.
  // Widening byte by byte suits ASCII names.
  uint16_t wide[32];
  size_t i = 0;
  for (; name[i] != 0 && i < 31; i++) wide[i] = (unsigned char)name[i];
  wide[i] = 0;
  return Ole_stream_openByName(doc, stream, 0, wide);
}

namespace {

// Returns at the first failure without cleaning up, because PPT_File_open closes whatever f holds
// by then.
int openFile(Ole_docFile *docFile, PPT_File *f) {
  if (PPT_openStream(docFile, "Current User", &f->currentUserStream) != 0) return PPT_Err_NoCurrentUser;
  if (PPT_openStream(docFile, "PowerPoint Document", &f->documentStream) != 0) return PPT_Err_NoDocumentStream;
  Escher_stream user;
  Escher_stream_from_ole(&user, f->currentUserStream);
  Escher_RecordHeader header;
  int err = Escher_readRecordHeader(&user, &header);
  if (err != 0) return err;
  // Before PowerPoint 97 the stream held only the user's name behind its
  // 32-bit length, no atom: a file of a version not read.
  uint32_t nameLength = header.version | (uint32_t)header.instance << 4 | (uint32_t)header.type << 16;
  if (header.type != PPT_RT_CurrentUserAtom && Ole_stream_size(f->currentUserStream) == 4 + (uint64_t)nameLength)
    return PPT_Err_NoCurrentUser;
  if (header.type != PPT_RT_CurrentUserAtom || header.length < 24) return PPT_Err_Damaged;
  err = PPT_readCurrentUserAtom(&user, &f->user);
  if (err != 0) return err;
  // 24 covers the 20 fixed bytes and the release version; the name's length is known only after
  // the atom has been read.
  if (header.length < 24u + f->user->lenUserName) return PPT_Err_Damaged;
  // The version test reads major and minor version as one 16-bit word.
  int versions = f->user->docFileVersion == PPT_DocFileVersion &&
                 (f->user->majorVersion | (f->user->minorVersion << 8)) == 3;
  if (f->user->headerToken == PPT_HeaderToken_Encrypted && versions) return PPT_Err_Encrypted;
  if (f->user->headerToken != PPT_HeaderToken_Plain || !versions) return PPT_Err_Damaged;

  Escher_stream_from_ole(&f->stream, f->documentStream);
  err = Escher_stream_seek(&f->stream, f->user->offsetToCurrentEdit, 0);
  if (err == 0) err = Escher_readRecordHeader(&f->stream, &header);
  if (err != 0) return err;
  if (header.type != PPT_RT_UserEditAtom) return PPT_Err_Damaged;
  err = PPT_readUserEditAtom(&f->stream, &header, &f->edit);
  if (err != 0) return err;

  // Persist ids are 20 bits, and each needs at least an 8-byte record.
  // Writers have been seen to give a seed below the ids their directories
  // use: the table covers both, within that limit.
  uint64_t count = (uint64_t)f->edit.persistIdSeed + 1;
  uint32_t limit = Escher_stream_size(&f->stream) / 8;
  if (limit > PPT_MaxPersistIds) limit = PPT_MaxPersistIds;
  if (limit == 0) return PPT_Err_Damaged;
  f->persist = (int32_t *)Pal_Mem_malloc((size_t)limit * sizeof(int32_t));
  if (f->persist == nullptr) return 1;
  for (uint32_t i = 0; i < limit; i++) f->persist[i] = -1;
  err = PPT_readPsrTable(&f->edit, &f->stream, f->persist, limit);
  if (err != 0) return err;
  uint32_t used = limit;
  while (used > 0 && f->persist[used - 1] == -1) used--;
  if (count < used) count = used;
  if (count > limit) count = limit;
  f->persistCount = (uint32_t)count;
  // A failed shrink is no error: the larger block is still valid and is kept.
  int32_t *shrunk = (int32_t *)Pal_Mem_realloc(f->persist, (size_t)count * sizeof(int32_t));
  if (shrunk != nullptr) f->persist = shrunk;

  // Comes after persist and persistCount are set, because the lookup checks the id against them.
  err = PPT_File_resolve(f, f->edit.docPersistIdRef, &f->documentOffset);
  if (err == 0) err = Escher_stream_seek(&f->stream, f->documentOffset, 0);
  if (err == 0) err = Escher_readRecordHeader(&f->stream, &f->documentHeader);
  if (err != 0) return err;
  if (f->documentHeader.type != PPT_RT_Document) return PPT_Err_Damaged;
  return 0;
}

// State shared by two nested walks: the outer one finds the list with the wanted instance, the
// inner one gathers its entries. The list grows by doubling, and count tells how many entries are
// filled.
struct SlideListWalk {
  uint32_t instance;
  int found;
  PPT_SlidePersist *list;
  uint32_t count, capacity;
};

int collectPersist(void *data, Escher_Iterator *it, const Escher_RecordHeader *header) {
  SlideListWalk *w = (SlideListWalk *)data;
  if (header->type != PPT_RT_SlidePersistAtom) return 0;
  if (header->length < 20) return PPT_Err_Damaged;
  if (w->count == w->capacity) {
    uint32_t capacity = w->capacity == 0 ? 16 : w->capacity * 2;
    PPT_SlidePersist *list = (PPT_SlidePersist *)Pal_Mem_realloc(w->list, capacity * sizeof *list);
    if (list == nullptr) return 1;
    w->list = list;
    w->capacity = capacity;
  }
  int err = PPT_readSlidePersistAtom(it->stream, &w->list[w->count]);
  // An entry counts only after it was read in full. The list stays in w on an error, and
  // PPT_File_slideList frees it.
  if (err == 0) w->count++;
  return err;
}

int findSlideList(void *data, Escher_Iterator *it, const Escher_RecordHeader *header) {
  SlideListWalk *w = (SlideListWalk *)data;
  if (header->type != PPT_RT_SlideListWithText || header->instance != w->instance || w->found) return 0;
  // Makes the first matching list the only one used; later ones with the same instance are
  // ignored.
  w->found = 1;
  return Escher_iteratorStart(it->stream, header->length, collectPersist, w);
}

} // namespace

// The record is cleared first, so it must not hold an open presentation, whose streams and blocks
// would be lost. After a failure it is closed again and all zero.
int PPT_File_open(Ole_docFile *docFile, PPT_File *file) {
  if (docFile == nullptr || file == nullptr) return Error_MissingArgument;
  memset(file, 0, sizeof *file);
  int err = openFile(docFile, file);
  if (err != 0) PPT_File_close(file);
  return err;
}

void PPT_File_close(PPT_File *file) {
  if (file == nullptr) return;
  (void)Ole_stream_close(&file->currentUserStream); // frees it: fails only for a stream of another file
  (void)Ole_stream_close(&file->documentStream); // frees it: fails only for a stream of another file
  Pal_Mem_free(file->user);
  Pal_Mem_free(file->persist);
  memset(file, 0, sizeof *file);
}

// An id beyond the table and an id no directory listed both count as damage; offset is then not
// written.
int PPT_File_resolve(const PPT_File *file, uint32_t persistId, uint32_t *offset) {
  if (file == nullptr || offset == nullptr) return Error_MissingArgument;
  if (persistId >= file->persistCount || file->persist[persistId] == -1) return PPT_Err_Damaged;
  *offset = (uint32_t)file->persist[persistId];
  return 0;
}

// Starts 8 bytes into the document record, behind its header, and walks no further than the stream
// reaches. A document without a matching list gives a null list, count 0 and no error. The caller
// frees the list with Pal_Mem_free. The file's stream is moved, so a caller in the middle of
// reading must seek again.
int PPT_File_slideList(PPT_File *file, uint32_t instance, PPT_SlidePersist **list, uint32_t *count) {
  if (file == nullptr || list == nullptr || count == nullptr) return Error_MissingArgument;
  SlideListWalk w = {instance, 0, nullptr, 0, 0};
  int err = Escher_stream_seek(&file->stream, (int64_t)file->documentOffset + 8, 0);
  if (err == 0) {
    uint32_t length = file->documentHeader.length;
    uint32_t remaining = Escher_stream_remaining(&file->stream);
    err = Escher_iteratorStart(&file->stream, length < remaining ? length : remaining, findSlideList, &w);
  }
  if (err != 0) {
    Pal_Mem_free(w.list);
    return err;
  }
  *list = w.list;
  *count = w.count;
  return 0;
}
