// The POP3 driver's listing (STAT, LIST, UIDL, TOP) and message retrieval
// (RETR into the message cache).
#include <string.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/drivers/message_cache.h"
#include "libraries/dataproviders/drivers/pop_driver.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"

typedef DataProvider_ResultSet RSet;

namespace {

const char *resultSetType(DataProvider_Base *) { return "PopResultSet"; }

const char *const ColumnNames[8] = {"id", "size", "unique-id", "subject", "dateTime", "from", "multipart", "message"};
const int32_t ColumnTypes[8] = {SingleRow_Type_Integer, SingleRow_Type_Integer, SingleRow_Type_String,
                                SingleRow_Type_String,  SingleRow_Type_Integer, SingleRow_Type_String,
                                SingleRow_Type_String,  SingleRow_Type_String};

enum { BufferSize = 1024, LineSize = 100 };

bool digit(char c) { return c >= '0' && c <= '9'; }

// Adds a digit to a number of at most Pop_MaxDigits digits; false beyond.
bool addDigit(int64_t *value, int *digits, char c) {
  if (++*digits > Pop_MaxDigits) return false;
  *value = *value * 10 + (c - '0');
  return true;
}

int sendCommand(Pop_Channel *channel, char *buffer, const char *text) {
  size_t n = Pal_strlen(text);
  if (n >= BufferSize) return Pop_Err_Protocol;
  memcpy(buffer, text, n);
  return channel->write(channel->data, buffer, (int)n);
}

// Sends a command and reads its "+OK" status line.
int startReply(Pop_Channel *channel, Pop_Reader *reader, char *buffer, const char *text) {
  int err = sendCommand(channel, buffer, text);
  if (err == 0) err = Pop_beginResponse(reader, channel, buffer);
  if (err == 0) err = Pop_expectOK(reader);
  char line[LineSize];
  if (err == 0) err = Pop_readLine(reader, line);
  return err;
}

Single_Row *rowAt(ArrayListPtr *rows, int64_t index) {
  if (index < 0 || index >= ArrayListPtr_size(rows)) return nullptr;
  void *p = nullptr;
  ArrayListPtr_get(rows, (int)index, &p);
  return (Single_Row *)p;
}

// Replaces element index (0-based) of a row with a copy of text (a NULL
// element when the copy fails).
void setText(Single_Row *row, int index, const char *text, size_t length) {
  Single_Row_Element *e = Single_Row_element(row, index + 1);
  if (e == nullptr) return;
  Single_Row_clearRowValue(e);
  char *copy = (char *)Pal_Mem_malloc(length + 1);
  if (copy == nullptr) {
    e->type = SingleRow_Type_Null;
    Error_setIgnoreErrOom();
    return;
  }
  memcpy(copy, text, length);
  copy[length] = 0;
  e->type = SingleRow_Type_String;
  e->data = copy;
}

int64_t intOf(Single_Row *row, int column) {
  int64_t v = 0;
  if (Single_Row_getLong(row, column, &v) != 0) return -1;
  return v;
}

// Reads what is left of a multi-line reply up to its final "." line.
int drain(Pop_Reader *reader, int state) {
  for (;;) {
    char c;
    int err = Pop_next(reader, &c);
    if (err != 0) return err;
    switch (state) {
    case 0: state = c == '\r' ? 1 : 0; break;
    case 1: state = c == '\n' ? 2 : c == '\r' ? 1 : 0; break;
    case 2: state = c == '.' ? 3 : c == '\r' ? 1 : 0; break;
    case 3: state = c == '\r' ? 4 : 0; break;
    default:
      if (c == '\n') return 0;
      state = c == '\r' ? 1 : 0;
      break;
    }
  }
}

// The scan listing after its status line; false when it ended on an
// unexpected character (the rest of the reply is then still unread).
bool scanListing(Pop_Reader &reader, ArrayListPtr *rows, bool *broken);

void listPhase(Pop_Channel *channel, char *buffer, ArrayListPtr *rows) {
  Pop_Reader reader;
  if (startReply(channel, &reader, buffer, "LIST\r\n") != 0) return;
  bool broken = false;
  // A listing given up on is read to its end, so that the next command's
  // reply is not taken from its remainder.
  if (!scanListing(reader, rows, &broken) && !broken) drain(&reader, 0);
}

bool scanListing(Pop_Reader &reader, ArrayListPtr *rows, bool *broken) {
  int state = 0, nDigits = 0, sDigits = 0;
  int64_t n = 0, s = 0;
  int32_t number = ArrayListPtr_size(rows) + 1;
  for (;;) {
    char c;
    if (Pop_next(&reader, &c) != 0) {
      *broken = true;
      return false;
    }
    switch (state) {
    case 0:
      if (digit(c)) {
        if (!addDigit(&n, &nDigits, c)) return false;
      } else if (c == ' ' && nDigits > 0) {
        state = 1;
      } else if (c == '.' && nDigits == 0) {
        state = 3;
      } else {
        return false;
      }
      break;
    case 1:
      if (digit(c)) {
        if (!addDigit(&s, &sDigits, c)) return false;
      } else if (c == '\r' && sDigits > 0) {
        Single_Row *row = ResultSetWindow_newRow(number, 8);
        if (row == nullptr) return false;
        int err = ReadOnly_appendInt(row, n);
        if (err == 0) err = ReadOnly_appendInt(row, s);
        if (err == 0) err = ReadOnly_appendNull(row);
        if (err == 0) err = ReadOnly_appendNull(row);
        if (err == 0) err = ReadOnly_appendInt(row, 0);
        for (int k = 0; k < 3 && err == 0; k++) err = ReadOnly_appendNull(row);
        if (err != 0) Single_Row_destroy(row);
        else if (ReadOnly_addRow(rows, row) != 0) return false;
        else number++;
        n = s = 0;
        nDigits = sDigits = 0;
        state = 2;
      } else {
        return false;
      }
      break;
    case 2:
      if (c != '\n') return false;
      state = 0;
      break;
    case 3:
      if (c != '\r') return false;
      state = 4;
      break;
    default:
      return c == '\n'; // LF: the listing is complete
    }
  }
}

void uidlPhase(Pop_Channel *channel, char *buffer, ArrayListPtr *rows) {
  Pop_Reader reader;
  if (startReply(channel, &reader, buffer, "UIDL\r\n") != 0) return;
  for (;;) {
    int64_t n = 0;
    int digits = 0;
    char c;
    if (Pop_next(&reader, &c) != 0) return;
    if (c == '.') {
      if (Pop_next(&reader, &c) != 0 || c != '\r' || Pop_next(&reader, &c) != 0) return;
      return;
    }
    while (digit(c)) {
      if (!addDigit(&n, &digits, c)) {
        drain(&reader, 0);
        return;
      }
      if (Pop_next(&reader, &c) != 0) return;
    }
    if (c != ' ' || digits == 0) {
      drain(&reader, c == '\r' ? 1 : 0);
      return;
    }
    char line[LineSize];
    if (Pop_readLine(&reader, line) != 0) return;
    // Messages are numbered from 1: a number 0 names no row.
    Single_Row *row = n >= 1 ? rowAt(rows, n - 1) : nullptr;
    if (row != nullptr) setText(row, 2, line, Pal_strlen(line));
  }
}

void topPhase(Pop_Channel *channel, char *buffer, ArrayListPtr *rows) {
  int count = ArrayListPtr_size(rows);
  for (int i = 1; i <= count; i++) {
    char request[64];
    usnprintfchar(request, sizeof request, "TOP %d 1\r\n", i);
    Pop_Reader reader;
    if (startReply(channel, &reader, buffer, request) != 0) continue;
    Pop_String text = {nullptr, 0, 0, Pop_MaxTopReply};
    int state = 0, err = 0;
    bool complete = false, abandoned = false;
    while (err == 0 && !complete && !abandoned) {
      char c;
      if ((err = Pop_next(&reader, &c)) != 0) break;
      switch (state) {
      case 0:
        if (c == '\r') state = 1;
        else err = Pop_stringAppend(&text, c);
        break;
      case 1:
        if (c == '\n') state = 2;
        else {
          err = Pop_stringAppend(&text, '\r');
          state = 0;
        }
        break;
      case 2:
        if (c == '.') state = 3;
        else if (c == '\r') {
          err = Pop_stringAppend(&text, '\n');
          state = 1;
        } else {
          err = Pop_stringAppend(&text, '\n');
          if (err == 0) err = Pop_stringAppend(&text, c);
          state = 0;
        }
        break;
      case 3:
        if (c == '\r') state = 4;
        else abandoned = true;
        break;
      default:
        if (c == '\n') {
          complete = true;
          err = Pop_stringAppend(&text, '\n');
          if (err == 0) err = Pop_stringAppend(&text, 0);
        } else {
          abandoned = true;
        }
        break;
      }
    }
    // A reply given up on is read to its end, so that the next reply is
    // not taken from its remainder.
    if (abandoned) err = drain(&reader, state == 3 ? 0 : state);
    else if (err == Pop_Err_Protocol && text.length >= text.limit) err = drain(&reader, state);
    if (complete && text.text != nullptr) {
      static const struct {
        const char *name;
        int index;
      } Headers[3] = {{"Subject:", 3}, {"From:", 5}, {"Content-Type:", 6}};
      for (size_t p = 0; text.text[p] != 0; p++) {
        if (text.text[p] != ':') continue;
        for (const auto &h : Headers) {
          size_t at = p;
          Pop_parseHeaderElement(h.name, i, h.index, rows, text.text, &at);
          if (at != p) {
            p = at;
            break;
          }
        }
        if (text.text[p] == 0) break;
      }
    }
    Pal_Mem_free(text.text);
    if (err != 0 && !complete && !abandoned) return; // the connection is gone or out of step
  }
}

Pop_ConnectionData *dataOf(RSet *r) {
  DataProvider_Connection *c = r != nullptr && r->statement != nullptr ? r->statement->connection : nullptr;
  return c != nullptr ? (Pop_ConnectionData *)c->driver : nullptr;
}

// The cache key of a message: its server, the account and its unique id,
// so that two accounts' equal ids never share a text.
char *cacheKey(Pop_ConnectionData *d, const char *uid) {
  const char *server = d->server != nullptr ? d->server : "";
  const char *user = d->user != nullptr ? d->user : "";
  size_t n = Pal_strlen(server) + Pal_strlen(user) + Pal_strlen(uid) + 16;
  char *key = (char *)Pal_Mem_malloc(n);
  if (key != nullptr) usnprintfchar(key, n, "%s:%d\n%s\n%s", server, (int)d->port, user, uid);
  return key;
}

// The result set's driver record: the statement's word, then the message
// number and the length last handed out by a call without a buffer.
enum { Pop_Record_Word = 0, Pop_Record_Number = 1, Pop_Record_Length = 2, Pop_Record_Words = 3 };

// Gives a message's text the two-call way. A call without a buffer hands
// out the length (text and terminator) and remembers it for the message; a
// call with a buffer copies the text only when its length is the one handed
// out for that message (the caller sized the buffer with it), and refuses
// any other length: the text may have been fetched anew in between.
int giveText(RSet *resultSet, int64_t number, const char *text, size_t length, char *buffer, int32_t *out) {
  if (length + 1 > 0x7FFFFFFF) return Pop_Err_Protocol;
  void **record = resultSet->driver;
  if (buffer == nullptr) {
    record[Pop_Record_Number] = (void *)(intptr_t)number;
    record[Pop_Record_Length] = (void *)(intptr_t)(length + 1);
  } else if ((int64_t)(intptr_t)record[Pop_Record_Number] == number &&
             (intptr_t)record[Pop_Record_Length] != (intptr_t)(length + 1)) {
    return Pop_Err_Protocol;
  }
  *out = (int32_t)(length + 1);
  if (buffer != nullptr) memcpy(buffer, text, length + 1);
  return 0;
}

} // namespace

/* ---- reading replies ------------------------------------------------------------------------ */

int Pop_beginResponse(Pop_Reader *reader, Pop_Channel *channel, char *buffer) {
  reader->connection = channel;
  reader->buffer = buffer;
  reader->capacity = BufferSize;
  reader->position = -1;
  reader->count = BufferSize;
  int err = channel->readSome(channel->data, buffer, &reader->count);
  if (err != 0 || reader->count < 0) reader->count = 0;
  return err;
}

int Pop_next(Pop_Reader *reader, char *character) {
  if (reader->position + 1 < reader->count) {
    *character = reader->buffer[++reader->position];
    return 0;
  }
  int length = reader->capacity;
  int err = reader->connection->readSome(reader->connection->data, reader->buffer, &length);
  if (err != 0) return err;
  if (length <= 0 || length > reader->capacity) {
    reader->count = 0;
    reader->position = -1;
    return Pop_Err_Protocol;
  }
  reader->count = length;
  reader->position = 0;
  *character = reader->buffer[0];
  return 0;
}

int Pop_expectOK(Pop_Reader *reader) {
  static const char Ok[3] = {'+', 'O', 'K'};
  for (int i = 0; i < 4; i++) {
    char c;
    int err = Pop_next(reader, &c);
    if (err != 0) return err;
    if (i < 3) {
      if ((int)Pal_toupper((unsigned char)c) != (int)(unsigned char)Ok[i]) return Pop_Err_Protocol;
    } else if (c != ' ' && c != '\r' && c != 0) {
      return Pop_Err_Protocol;
    } else if (c == '\r') {
      // The status line ends here: what remains of it is its LF.
      reader->position--;
    }
  }
  return 0;
}

int Pop_readLine(Pop_Reader *reader, char *line) {
  int n = 0;
  bool afterCr = false;
  while (n < LineSize - 1) {
    char c;
    int err = Pop_next(reader, &c);
    if (err != 0) return err;
    if (afterCr) {
      afterCr = false;
      if (c == '\n') break;
      line[n++] = c;
      continue;
    }
    if (c == '\r') {
      afterCr = true;
      continue;
    }
    if (c == '\n' && n == 0) break;
    line[n++] = c;
  }
  line[n] = 0;
  return 0;
}

int Pop_stringAppend(Pop_String *text, char character) {
  if (text->length >= text->limit) return Pop_Err_Protocol;
  if (text->length + 1 > text->capacity) {
    size_t capacity = text->capacity == 0 ? 1024 : text->capacity * 2;
    if (capacity > text->limit) capacity = text->limit;
    char *grown = (char *)Pal_Mem_realloc(text->text, capacity);
    if (grown == nullptr) return Error_OutOfMemory;
    text->text = grown;
    text->capacity = capacity;
  }
  text->text[text->length++] = character;
  return 0;
}

int Pop_parseHeaderElement(const char *headerName, int64_t messageNumber, int valueIndex, ArrayListPtr *rows,
                           const char *text, size_t *position) {
  size_t n = Pal_strlen(headerName);
  size_t p = *position;
  if (n == 0 || p + 1 < n || Pal_strncmp(text + p + 1 - n, headerName, n) != 0) return 0;
  size_t end = p + 1;
  while (text[end] != 0 && text[end] != '\n') end++;
  Single_Row *row = messageNumber >= 1 ? rowAt(rows, messageNumber - 1) : nullptr;
  if (row != nullptr) setText(row, valueIndex, text + p + 1, end - p - 1);
  *position = end;
  return 0;
}

/* ---- the exchange --------------------------------------------------------------------------- */

int Pop_listMailbox(Pop_Channel *channel, ArrayListPtr *rows) {
  if (channel == nullptr || rows == nullptr) return Pop_Err_Protocol;
  char buffer[BufferSize];
  Pop_Reader reader;
  (void)startReply(channel, &reader, buffer, "STAT\r\n");
  listPhase(channel, buffer, rows);
  uidlPhase(channel, buffer, rows);
  topPhase(channel, buffer, rows);
  return 0;
}

int Pop_retrieve(Pop_Channel *channel, int64_t number, int64_t size, char **text, size_t *length) {
  *text = nullptr;
  *length = 0;
  if (channel == nullptr || number < 1) return Pop_Err_Protocol;
  char buffer[BufferSize];
  char request[32] = "RETR ";
  char digits[24];
  int nd = 0;
  for (uint64_t v = (uint64_t)number; v > 0 && nd < 20; v /= 10) digits[nd++] = (char)('0' + v % 10);
  size_t at = 5;
  while (nd > 0) request[at++] = digits[--nd];
  request[at++] = '\r';
  request[at++] = '\n';
  request[at] = 0;
  Pop_Reader reader;
  int err = startReply(channel, &reader, buffer, request);
  if (err != 0) return err;
  // Twice the listed size and some room, within the overall bound.
  uint64_t limit = (size > 0 ? (uint64_t)size * 2 : 0) + 64 * 1024;
  if (limit > Pop_MaxRetrReply) limit = Pop_MaxRetrReply;
  Pop_String t = {nullptr, 0, 0, (size_t)limit};
  if ((t.text = (char *)Pal_Mem_malloc(4096)) == nullptr) return Error_OutOfMemory;
  t.capacity = 4096;
  int state = 0;
  for (;;) {
    char c;
    if ((err = Pop_next(&reader, &c)) != 0) break;
    if ((err = Pop_stringAppend(&t, c)) != 0) break;
    if (state == 4) {
      if (c == '\n') break;
      err = Pop_Err_Protocol;
      break;
    }
    switch (state) {
    case 0: state = c == '\r' ? 1 : 0; break;
    case 1: state = c == '\n' ? 2 : 0; break;
    case 2: state = c == '.' ? 3 : c == '\r' ? 1 : 0; break;
    default: state = c == '\r' ? 4 : 0; break;
    }
  }
  if (err == 0) {
    t.limit++;
    err = Pop_stringAppend(&t, 0);
  }
  if (err != 0) {
    Pal_Mem_free(t.text);
    return err;
  }
  *text = t.text;
  *length = t.length - 1;
  return 0;
}

/* ---- result sets ---------------------------------------------------------------------------- */

void Pop_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_ResultSet_Class_initVtable(context, object);
  DataProvider_ResultSetVtable *t = DataProvider_vtable(DataProvider_ResultSetVtable, object);
  t->base.getType = resultSetType;
  t->base.destroy = Pop_ResultSet_Internal_destroy;
  t->base.init = Pop_ResultSet_Internal_init;
  t->getRow = Pop_ResultSet_Internal_getRow;
  t->getString = Pop_ResultSet_Internal_getString;
  t->getStringByName = Pop_ResultSet_Internal_getStringByName;
  t->deleteRow = Pop_ResultSet_Internal_deleteRow;
}

int Pop_ResultSet_Internal_init(DataProvider_Base *) { return 0; }
void Pop_ResultSet_Internal_destroy(DataProvider_Base *object) { ReadOnly_ResultSet_destroy((RSet *)object); }

int Pop_ResultSet_Private_executeQuery(RSet *resultSet, DataProvider_Statement *statement) {
  return ReadOnly_ResultSet_setUp(resultSet, statement, (int)DataProvider_Class_DriverResultSet + DataProvider_Driver_Pop,
                                  Pop_ResultSet_Class_initVtable, Pop_Record_Words, Pop_initialLoad, Pop_writeRow, Pop_deleteRow);
}

int Pop_ResultSet_Internal_getRow(RSet *resultSet, DataProvider_Row *rowObject) {
  Single_Row *row = nullptr, *names = nullptr;
  int err = ResultSetWindow_getRow(resultSet->window, &row, &names);
  if (err != 0) return err;
  return Pop_Row_Internal_create(resultSet->base.context, resultSet, row, names, rowObject);
}

int Pop_ResultSet_Internal_deleteRow(RSet *resultSet) {
  int err = ResultSetWindow_getRow(resultSet->window, nullptr, nullptr);
  return err != 0 ? err : Pop_Err_Protocol;
}

int Pop_writeRow(void *, Single_Row *, Single_Row *, int32_t *, int) { return Pop_Err_Protocol; }
int Pop_deleteRow(void *, Single_Row *, Single_Row *) { return Pop_Err_Protocol; }

int Pop_initialLoad(void *owner, int32_t, ArrayListPtr *rows, Single_Row **namesRow, int32_t *, int32_t *columnCount,
                    int32_t *, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  Pop_ConnectionData *d = dataOf(r);
  if (d == nullptr || r->driver == nullptr) return Pop_Err_Protocol;
  int err = ReadOnly_makeColumns(ColumnNames, ColumnTypes, 8, namesRow, columnTypes, columnCount);
  if (err != 0) return err;
  if (d->state != Pop_State_LoggedIn || d->tcp == nullptr) return Pop_Err_Protocol;
  return Pop_listMailbox(&d->channel, rows);
}

int Pop_ResultSet_Internal_getString(RSet *resultSet, int column, char *buffer, int32_t *length) {
  if (column != 7 && column != 8) return ResultSetWindow_getString(resultSet->window, column, buffer, length);
  if (length != nullptr) *length = 0;
  Pop_ConnectionData *d = dataOf(resultSet);
  if (d == nullptr || length == nullptr || resultSet->driver == nullptr) return Pop_Err_Protocol;
  Single_Row *row = ResultSetWindow_currentRow(resultSet->window);
  if (row == nullptr) return DataProvider_Err_NoRow;
  if (column == 7) {
    Single_Row_Element *e = Single_Row_element(row, 7);
    if (e == nullptr) return DataProvider_Err_NoRow;
    if (e->type == SingleRow_Type_String && e->data != nullptr &&
        Pal_strncmp((const char *)e->data, " multipart/mixed;", 17) == 0) {
      *length = 4;
      if (buffer != nullptr) memcpy(buffer, "yes", 4);
    }
    return 0;
  }
  int64_t number = intOf(row, 1);
  int64_t size = intOf(row, 2);
  if (number < 0) return DataProvider_Err_NoRow;
  Kelda_Context *engine = resultSet->base.context != nullptr ? resultSet->base.context->engine : nullptr;
  if (engine == nullptr) return Pop_Err_Protocol;
  int err = 0;
  if (DataProviders_slot(engine)->messageCache == nullptr && (err = MessageCache_create(engine, nullptr, nullptr, &DataProviders_slot(engine)->messageCache)) != 0)
    return err;
  Single_Row_Element *uid = Single_Row_element(row, 3);
  if (uid == nullptr || uid->type != SingleRow_Type_String || uid->data == nullptr) return DataProvider_Err_NoRow;
  char *key = cacheKey(d, (const char *)uid->data);
  if (key == nullptr) return Error_OutOfMemory;
  void *cached = nullptr;
  size_t cachedLength = 0;
  MessageCache_get(DataProviders_slot(engine)->messageCache, key, &cached, &cachedLength);
  if (cached != nullptr) {
    Pal_Mem_free(key);
    return giveText(resultSet, number, (const char *)cached, cachedLength - 1, buffer, length);
  }
  if (d->state != Pop_State_LoggedIn || d->tcp == nullptr) {
    Pal_Mem_free(key);
    return Pop_Err_Protocol;
  }
  char *text = nullptr;
  size_t textLength = 0;
  err = Pop_retrieve(&d->channel, number, size, &text, &textLength);
  if (err == 0) err = MessageCache_put(DataProviders_slot(engine)->messageCache, key, text, textLength + 1);
  if (err != 0) {
    Pal_Mem_free(key);
    Pal_Mem_free(text);
    return err;
  }
  return giveText(resultSet, number, text, textLength, buffer, length);
}

int Pop_ResultSet_Internal_getStringByName(RSet *resultSet, const char *name, char *buffer, int32_t *length) {
  int column = ResultSetWindow_getColumnFromName(resultSet->window, name);
  if (column < 1) return DataProvider_Err_WindowName;
  return DataProvider_vtable(DataProvider_ResultSetVtable, resultSet)->getString(resultSet, column, buffer, length);
}
