/*
 * Tokenises records such as NAME;PARAM=x:value directly in the caller's text, which must outlive
 * the reader because the reader only points into it. Pdi_parse walks the lines, keeps a stack of
 * open entities and calls the callback at each registered BEGIN; the callback can then read on
 * with Pdi_record and Pdi_property. Both rest on Pdi_token, which leaves its place in the cursor
 * and the kind of the coming token in the state, so the order of calls matters.
 */
#include "ui/component/pdi.h"

#include <stdarg.h>

namespace {

// Also catches a failed Pdi_init, which leaves the text null, so later calls on that reader are
// refused.
bool usable(const Pdi *r) {
  return r != nullptr && r->text != nullptr && r->text[0] != '\0' && r->depth >= 0 &&
         r->depth <= Pdi_MaxDepth && r->compare != nullptr;
}

// The length of the line break at p, or 0.
int breakAt(const char *p) {
  if (p[0] == '\n') return 1;
  if (p[0] == '\r' && p[1] == '\n') return 2;
  // A written-out backslash and r also ends a line. Pdi_token tests for breaks before escapes, so
  // this pair never reaches its escape handling.
  if (p[0] == '\\' && p[1] == 'r') return 2;
  return 0;
}

// Moves p over folds (a break followed by a blank or tab); true while p is
// inside the logical line.
bool inLine(const char *&p) {
  for (;;) {
    if (*p == '\0') return false;
    int n = breakAt(p);
    if (n == 0) return true;
    // On false p rests on the break itself or on the NUL, which Pdi_line needs to step over the
    // break.
    if (p[n] != ' ' && p[n] != '\t') return false;
    // Skips the break and one blank: in AB, CR, LF, space, CD, p goes from the CR three bytes on
    // to the C. The loop then looks again, as another fold may follow at once.
    p += n + 1;
  }
}

// Every write of a token goes through one bounded writer: at most
// capacity - 1 bytes and a NUL are stored, never past the end, and the
// full length is counted.
struct Writer {
  char *out;
  int capacity;
  int length;      // counted, also beyond what was stored
  int stored;      // bytes in out
  int significant; // the length up to the last byte not to be trimmed

  void put(char c, bool trimmable) {
    // Requiring stored == length makes the output a prefix of the token: once a byte has been
    // dropped, nothing after it is stored. With capacity 4, ABCDE stores ABC and counts 5.
    if (out != nullptr && stored < capacity - 1 && stored == length) out[stored++] = c;
    length++;
    if (!trimmable) significant = length;
  }
  // Base64: a group goes in whole or not at all.
  void putGroup(const unsigned char *bytes, int n) {
    if (out != nullptr && stored == length && length + n < capacity - 1)
      for (int i = 0; i < n; i++) out[stored++] = (char)bytes[i];
    length += n;
    significant = length;
  }
  void finish(bool trim) {
    // For AB followed by two blanks, length is 4 and significant is 2, so both length and stored
    // fall back to 2 and the NUL lands after the B.
    if (trim) length = significant;
    if (stored > length) stored = length;
    if (out != nullptr && capacity >= 1) out[stored] = '\0';
  }
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding gets 64, just outside the data range of 0 to 63, so the reader can tell it from a real
  // digit.
  if (c == '=') return 64;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a base64 value from p to the end of the logical line.
void readBase64(const char *&p, Writer &w) {
  int group[4], n = 0;
  while (inLine(p)) {
    int v = base64(*p++);
    // Characters outside the alphabet are skipped, not treated as errors. Fewer than four digits
    // left over at the end of the line produce no bytes.
    if (v < 0) continue;
    group[n++] = v;
    if (n < 4) continue;
    int pads = 0;
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) {
      if (group[i] == 64) pads++;
      bits = bits << 6 | (uint32_t)(group[i] == 64 ? 0 : group[i]);
    }
    unsigned char bytes[3] = {(unsigned char)(bits >> 16), (unsigned char)(bits >> 8),
                              (unsigned char)bits};
    // Each pad removes one byte: TWFu has the values 19, 22, 5 and 46 and gives the three bytes of
    // Man, while TWE= gives the two bytes of Ma.
    w.putGroup(bytes, pads >= 3 ? 0 : 3 - pads);
    n = 0;
  }
}

} // namespace

int Pdi_init(Pdi *reader, Pdi_CompareFn compare, Pdi_EntityFn callback, void *data, const char *text,
             ...) {
  if (reader == nullptr) return 0;
  *reader = Pdi{};
  reader->defaultEncoding = Pdi_Encoding_Plain;
  // Zero is a valid name index, so unused stack slots need -1 instead.
  for (int &s : reader->stack) s = -1;
  if (text == nullptr || text[0] == '\0' || compare == nullptr) return 0;
  reader->text = text;
  reader->compare = compare;
  reader->callback = callback;
  reader->callbackData = data;
  va_list names;
  va_start(names, text);
  int count = 0;
  // The names are kept as pointers, not copied, and the list must end with a null const char
  // pointer, since nothing else marks its end.
  for (const char *name = va_arg(names, const char *); name != nullptr;
       name = va_arg(names, const char *)) {
    // Stopping at 18 leaves null entries behind the last name, which end the search in Pdi_parse.
    if (count >= Pdi_MaxEntities - 2) {
      va_end(names);
      reader->text = nullptr;
      return 0;
    }
    reader->entityNames[count++] = name;
  }
  va_end(names);
  return 1;
}

const char *Pdi_validate(Pdi *reader) { return usable(reader) ? reader->text : nullptr; }

const char *Pdi_entity(Pdi *reader) { return usable(reader) ? reader->currentLine : nullptr; }

const char *Pdi_line(Pdi *reader, const char *from) {
  if (!usable(reader)) return nullptr;
  // A null start asks for the first line, so Pdi_record can begin at the top when no line or
  // record has been set yet.
  if (from == nullptr) return reader->text;
  const char *p = from;
  while (inLine(p)) p++;
  if (*p == '\0') return nullptr;
  p += breakAt(p);
  // A break at the very end of the text does not open another, empty line.
  return *p != '\0' ? p : nullptr;
}

// Returns the state the token started in and leaves the state for the next one. TEL;TYPE=home:123
// is read as Name TEL, ParamName TYPE, ParamValue home and Value 123, after which the state is
// Between.
int Pdi_token(Pdi *reader, int encoding, char *out, int *length) {
  if (!usable(reader) || reader->cursor == nullptr) return 0;
  // A buffer needs a capacity. Without a buffer the token is still consumed and, if length is
  // given, measured.
  if (out != nullptr && (length == nullptr || *length < 1)) return 0;
  int started = reader->state;
  Writer w = {out, out != nullptr ? *length : 0, 0, 0, 0};
  const char *p = reader->cursor;
  while (inLine(p) && isBlank(*p)) p++;
  int next = Pdi_State_Between;
  bool trim = true;
  if (started == Pdi_State_Value && encoding == Pdi_Encoding_Base64) {
    readBase64(p, w);
    trim = false;
  } else {
    bool quoted = false;
    for (;;) {
      if (!inLine(p)) break;
      char c = *p;
      if (c == '"') {
        // Quote marks are dropped from the output. Between them delimiters are ordinary text and
        // blanks survive trimming.
        quoted = !quoted;
        p++;
        continue;
      }
      if (c == '\\') {
        char e = p[1];
        // A backslash right before the NUL moves only one byte, so p cannot run past the end of
        // the text.
        p += e != '\0' ? 2 : 1;
        if (e == 'n' || e == 'N') w.put('\n', false);
        else if (e == ';' || e == ',') w.put(e, false);
        else w.put('\\', false);
        continue;
      }
      // Inside a value the delimiters are plain text, so 10:30 stays whole. An equals sign ends
      // only a parameter name.
      if (!quoted && started != Pdi_State_Value) {
        if (c == ':') { next = Pdi_State_Value; p++; break; }
        if (c == ';') { next = Pdi_State_ParamName; p++; break; }
        if (c == '=' && started == Pdi_State_ParamName) { next = Pdi_State_ParamValue; p++; break; }
      }
      if (started == Pdi_State_Value && encoding == Pdi_Encoding_QuotedPrintable && c == '=') {
        if (p[1] == '\r' && p[2] == '\n') {
          w.put('\n', false);
          p += 3;
          continue;
        }
        // The second digit is read only when the first is valid, which keeps p[2] from lying
        // beyond the NUL. =C3 is 12 * 16 + 3 = 195 and becomes one byte; =41 is 65, below 128, and
        // stays as three characters.
        int hi = hex(p[1]), lo = hi >= 0 ? hex(p[2]) : -1;
        if (hi >= 0 && lo >= 0 && hi * 16 + lo >= 128) {
          w.put((char)(hi * 16 + lo), false);
          p += 3;
          continue;
        }
      }
      w.put(c, !quoted && isBlank(c));
      p++;
    }
  }
  w.finish(trim);
  if (length != nullptr) *length = w.length;
  reader->cursor = p;
  reader->state = next;
  return started;
}

namespace {

// The caller's compare function decides whether case matters, for the keywords as well as for
// entity names.
bool equals(Pdi *r, const char *a, const char *b) { return r->compare(a, b) == 0; }

// Reads the record on line into name and value; 1 when both were read.
int readRecord(Pdi *r, const char *line, char *name, int *nameCapacity, char *value,
               int *valueCapacity) {
  // Set before anything is read, so even after a failed read Pdi_Position_AfterRecord moves on
  // from this line.
  r->recordStart = line;
  r->cursor = line;
  r->state = Pdi_State_Name;
  if (Pdi_token(r, Pdi_Encoding_Plain, name, nameCapacity) != Pdi_State_Name) return 0;
  int encoding = r->defaultEncoding;
  int capacity = valueCapacity != nullptr ? *valueCapacity : 0;
  for (;;) {
    int state = r->state;
    if (state == Pdi_State_Between) return 0; // the line ended before ":"
    // Pdi_token overwrites the capacity with a length, so it is restored before each token. The
    // value buffer serves as scratch space for the parameters until the value itself arrives.
    if (valueCapacity != nullptr) *valueCapacity = capacity;
    Pdi_token(r, state == Pdi_State_Value ? encoding : Pdi_Encoding_Plain, value, valueCapacity);
    if (state == Pdi_State_Value) return 1;
    if (value != nullptr) {
      // Parameter names and values are both compared, so ENCODING=BASE64 and a bare BASE64 work
      // alike if compare ignores case. The last match wins.
      if (equals(r, value, "base64") || equals(r, value, "b")) encoding = Pdi_Encoding_Base64;
      else if (equals(r, value, "quoted-printable")) encoding = Pdi_Encoding_QuotedPrintable;
    }
  }
}

} // namespace

int Pdi_record(Pdi *reader, int position, char *name, int *nameCapacity, char *value,
               int *valueCapacity) {
  if (!usable(reader)) return 0;
  if (name == nullptr || value == nullptr || nameCapacity == nullptr || valueCapacity == nullptr ||
      *nameCapacity < 1 || *valueCapacity < 1)
    return 0;
  const char *line = nullptr;
  switch (position) {
  // This does not move currentLine, so repeating Pdi_Position_Next reads the same line again. To
  // step through records use Pdi_Position_AfterRecord or Pdi_Position_InEntity, which follow
  // recordStart.
  case Pdi_Position_Next: line = Pdi_line(reader, reader->currentLine); break;
  case Pdi_Position_Current: line = reader->currentLine; break;
  case Pdi_Position_AfterRecord:
  case Pdi_Position_InEntity: line = Pdi_line(reader, reader->recordStart); break;
  case Pdi_Position_Record: line = reader->recordStart; break;
  default: return 0;
  }
  if (line == nullptr) return 0;
  if (!readRecord(reader, line, name, nameCapacity, value, valueCapacity)) return 0;
  // Stops at any BEGIN, but only at the END naming the innermost open entity; another END is
  // returned as an ordinary record. The buffers are already filled when this answers 0.
  if (position == Pdi_Position_InEntity) {
    if (equals(reader, name, "BEGIN")) return 0;
    if (equals(reader, name, "END") && reader->depth > 0) {
      int top = reader->stack[reader->depth - 1];
      if (top >= 0 && reader->entityNames[top] != nullptr && equals(reader, value, reader->entityNames[top]))
        return 0;
    }
  }
  return 1;
}

int Pdi_property(Pdi *reader, int first, char *name, int *nameCapacity, char *value,
                 int *valueCapacity) {
  if (!usable(reader) || reader->recordStart == nullptr) return 0;
  if (name == nullptr || value == nullptr || nameCapacity == nullptr || valueCapacity == nullptr ||
      *nameCapacity < 1 || *valueCapacity < 1)
    return 0;
  // Rewinds to the record and skips its name. Other values of first continue after the previous
  // parameter, so a loop passes 1 only once.
  if (first == 1) {
    reader->cursor = reader->recordStart;
    reader->state = Pdi_State_Name;
    Pdi_token(reader, Pdi_Encoding_Plain, nullptr, nullptr);
  }
  if (reader->state != Pdi_State_ParamName) return 0;
  Pdi_token(reader, Pdi_Encoding_Plain, name, nameCapacity);
  if (reader->state == Pdi_State_ParamValue) {
    Pdi_token(reader, Pdi_Encoding_Plain, value, valueCapacity);
  } else {
    // A parameter without an equals sign is still reported, with an empty value.
    value[0] = '\0';
    *valueCapacity = 0;
  }
  return 1;
}

int Pdi_parse(Pdi *reader) {
  if (!usable(reader)) return 0;
  char name[Pdi_NameSize], value[Pdi_NameSize];
  for (const char *line = Pdi_line(reader, nullptr); line != nullptr; line = Pdi_line(reader, line)) {
    reader->currentLine = line;
    reader->recordStart = line;
    reader->state = Pdi_State_Between;
    int nameCapacity = Pdi_NameSize, valueCapacity = Pdi_NameSize;
    // Lines with no colon, including empty ones, are passed over without failing the parse.
    if (!Pdi_record(reader, Pdi_Position_Current, name, &nameCapacity, value, &valueCapacity)) continue;
    if (reader->depth == 0 && equals(reader, name, "Content-Transfer-Encoding") &&
        equals(reader, value, "Quoted-Printable"))
      reader->defaultEncoding = Pdi_Encoding_QuotedPrintable;
    bool begin = equals(reader, name, "BEGIN"), end = !begin && equals(reader, name, "END");
    if (!begin && !end) continue;
    int index = -1;
    for (int i = 0; i < Pdi_MaxEntities && reader->entityNames[i] != nullptr && index < 0; i++)
      if (equals(reader, value, reader->entityNames[i])) index = i;
    // Unregistered entities are ignored at both BEGIN and END, so they never touch the stack.
    if (index < 0) continue;
    if (begin) {
      // The depth is checked before the push: the stack never overflows.
      if (reader->depth >= Pdi_MaxDepth) return 0;
      // Pushed before the callback, so the outermost entity is reported with depth 1 and
      // Pdi_Position_InEntity can recognise its END.
      reader->stack[reader->depth++] = index;
      if (reader->callback != nullptr &&
          reader->callback(reader, reader->callbackData, reader->depth, reader->entityNames[index]) == 0)
        return 1;
      // The callback may have moved the reader. The walk goes on from the local line, so nested
      // entities it has read past are still reported.
      reader->currentLine = line;
    } else {
      if (reader->depth == 0) return 0;
      reader->stack[--reader->depth] = -1;
    }
  }
  return 1;
}
