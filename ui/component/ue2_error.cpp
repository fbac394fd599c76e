/*
 * Makes, reads and frees the error objects that client calls return, with null standing for
 * success. An error either has its own number and copied texts, or wraps one reference to an
 * engine error. When memory is gone, the client's preallocated error or the sentinel is returned.
 * The getters test for the sentinel before they read a field, since it points at no object.
 * UE2Error_initialise gives a client its preallocated error, creators hand that out when an
 * allocation fails, and UE2Error_finalise frees it.
 */
#include "ui/component/ue2_error.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/ierror.h"

namespace {

const char NO_MEMORY_TEXT[] = "Client Out of Memory";

// Allocates nothing, so it works right after a failed allocation. The sentinel answers for a null
// client and for one whose UE2Error_initialise has not succeeded.
UE2Error *preallocated(UE2ClientContext *client) {
  if (client != nullptr && client->noMemError != nullptr) return client->noMemError;
  return UE2Error_OutOfMemorySentinel;
}

// Reads the client through the error, so a client context must outlive the errors made for it:
// UE2Error_destroy asks this for every client-side error.
bool isPreallocated(UE2Error *e) { return e->client != nullptr && e->client->noMemError == e; }

char *copy(const char *s) { return s != nullptr ? Ustring_strdup(s) : nullptr; }

bool isReal(UE2Error *e) { return e != nullptr && e != UE2Error_OutOfMemorySentinel; }

} // namespace

UE2Error *UE2Error_createFileLine(UE2ClientContext *client, InterfaceID component, int number,
                                  const char *text, const char *details, const char *file,
                                  int line) {
  // The number alone decides here: text, details, file and line are dropped and the caller gets
  // the shared error.
  if (number == UE2Error_NoMemory) return preallocated(client);
  UE2Error *e = (UE2Error *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return preallocated(client);
  e->kind = UE2Error_Kind_Client;
  e->client = client;
  e->component.id = component;
  e->number = number;
  e->line = line;
  e->text = copy(text);
  e->details = copy(details);
  e->file = copy(file);
  // A null copy of a non-null source means memory ran out. The half-filled error is freed and the
  // preallocated one returned, so an error never silently lacks a text it was given.
  if ((text != nullptr && e->text == nullptr) || (details != nullptr && e->details == nullptr) ||
      (file != nullptr && e->file == nullptr)) {
    UE2Error_destroy(e);
    return preallocated(client);
  }
  return e;
}

UE2Error *UE2Error_create(UE2ClientContext *client, InterfaceID component, int number,
                          const char *text, const char *details) {
  return UE2Error_createFileLine(client, component, number, text, details, nullptr, 0);
}

UE2Error *UE2Error_createErrorNum(UE2ClientContext *client, int number) {
  return UE2Error_createFileLine(client, 0, number, nullptr, nullptr, nullptr, 0);
}

UE2Error *UE2Error_createErrorDetails(UE2ClientContext *client, int number, const char *details) {
  return UE2Error_createFileLine(client, 0, number, nullptr, details, nullptr, 0);
}

UE2Error *convertToUE2Error(UE2ClientContext *client, int code) {
  return code == 0 ? nullptr : UE2Error_createErrorNum(client, code);
}

UE2Error *UE2Error_fromInterface(UE2ClientContext *client, IErrorClass *error) {
  if (error == nullptr) return nullptr;
  UE2Error *e = (UE2Error *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) {
    // The reference came with the call, so it is released here when no wrapper can hold it. The
    // caller must not release it in either case.
    IUnknown_release(error);
    return preallocated(client);
  }
  e->kind = UE2Error_Kind_Interface;
  e->client = client;
  e->component.error = error;
  return e;
}

UE2Error *UE2Error_createOutOfMemory(UE2ClientContext *client) { return preallocated(client); }

void UE2Error_getType(UE2Error *error, int *kind) {
  if (kind == nullptr) return;
  *kind = UE2Error_Unknown;
  if (error == nullptr) return;
  *kind = error == UE2Error_OutOfMemorySentinel ? UE2Error_Kind_Sentinel : error->kind;
}

void UE2Error_getNumber(UE2Error *error, int *number) {
  if (number == nullptr) return;
  *number = UE2Error_Unknown;
  if (error == nullptr) return;
  if (error == UE2Error_OutOfMemorySentinel)
    *number = UE2Error_NoMemory;
  else if (error->kind == UE2Error_Kind_Interface)
    *number = IErrorClass_getNumber(error->component.error);
  else
    *number = error->number;
}

// A wrapped engine error supplies its component through IErrorClass_getFullNumber; a client error
// gives the id it was created with. Both out-parameters are required, yet when only one is passed
// it is still reset.
void UE2Error_getFullNumber(UE2Error *error, InterfaceID *component, int *number) {
  if (component != nullptr) *component = 0;
  if (number != nullptr) *number = UE2Error_Unknown;
  if (error == nullptr || component == nullptr || number == nullptr) return;
  if (error == UE2Error_OutOfMemorySentinel) {
    *number = UE2Error_NoMemory;
  } else if (error->kind == UE2Error_Kind_Interface) {
    *number = IErrorClass_getFullNumber(error->component.error, component);
  } else {
    *component = error->component.id;
    *number = error->number;
  }
}

// A null result can mean an error without a text or a copy that failed. Even the sentinel's fixed
// text is copied, so it too needs memory.
void UE2Error_getError(UE2Error *error, char **text) {
  if (text == nullptr) return;
  *text = nullptr;
  if (error == nullptr) return;
  if (error == UE2Error_OutOfMemorySentinel)
    *text = Ustring_strdup(NO_MEMORY_TEXT);
  else if (error->kind == UE2Error_Kind_Interface)
    *text = IErrorClass_getError(error->component.error);
  else
    *text = copy(error->text);
}

void UE2Error_getDetails(UE2Error *error, char **details) {
  if (details == nullptr) return;
  *details = nullptr;
  if (!isReal(error)) return;
  if (error->kind == UE2Error_Kind_Interface)
    *details = IErrorClass_getDetails(error->component.error);
  else
    *details = copy(error->details);
}

void UE2Error_getLocation(UE2Error *error, char **file, int *line) {
  if (file != nullptr) *file = nullptr;
  if (line != nullptr) *line = 0;
  if (!isReal(error) || file == nullptr || line == nullptr) return;
  // A wrapped engine error has no source place here, so its outputs stay null and 0.
  if (error->kind != UE2Error_Kind_Client) return;
  *file = copy(error->file);
  *line = error->line;
}

void UE2Error_destroy(UE2Error *error) {
  if (!isReal(error)) return;
  if (error->kind == UE2Error_Kind_Interface) {
    IUnknown_release(error->component.error);
  } else {
    // Several callers may hold the preallocated error at once, so it outlasts their destroy calls
    // until UE2Error_finalise detaches it from the client.
    if (isPreallocated(error)) return;
    Pal_Mem_free(error->text);
    Pal_Mem_free(error->details);
    Pal_Mem_free(error->file);
  }
  Pal_Mem_free(error);
}

// The words of a number that came without a text: a client error's name,
// or an engine code's name and reason.
static const char *numberWords(int number, char *buffer, int size) {
  switch ((unsigned)number) {
  case UE2Error_Unknown: return "UE2Error_Unknown: the error could not be told";
  case UE2Error_NoMemory: return "UE2Error_NoMemory: out of memory";
  case UE2Error_InvalidHandle: return "UE2Error_InvalidHandle: no such object";
  case UE2Error_BadArgument: return "UE2Error_BadArgument: an argument is missing or wrong";
  case UE2Error_CreateFailed: return "UE2Error_CreateFailed: the object could not be made";
  case UE2Error_NoComponent: return "UE2Error_NoComponent: no such component";
  case UE2Error_FactoryFailed: return "UE2Error_FactoryFailed: the component's factory failed";
  case UE2Error_AlreadyStarted: return "UE2Error_AlreadyStarted: already started";
  case UE2Error_NotStarted: return "UE2Error_NotStarted: not started";
  default: break;
  }
  // Leaves 1 to 0x0fffffff for Error_describe. Zero, negative numbers and unlisted ones from
  // 0x10000000 up get no words, and the report then shows the bare number.
  if (number <= 0 || (unsigned)number >= (unsigned)UE2Error_Unknown) return nullptr;
  return Error_describe(number, buffer, size);
}

void UE2Error_reportAt(UE2Error *error, const char *where, const char *file, int line) {
  if (error == nullptr) return;
  int number = 0;
  char *text = nullptr;
  UE2Error_getNumber(error, &number);
  UE2Error_getError(error, &text);
  char buffer[256];
  // The error's own text comes first. An error made by UE2Error_createErrorNum with 0x10000003 has
  // none, so its report ends "error 0x10000003: UE2Error_BadArgument: an argument is missing or
  // wrong". The buffer must live until the report is written, as words may point into it.
  const char *words = text != nullptr ? text : numberWords(number, buffer, (int)sizeof buffer);
  Pal_Debug_report("%s (%s:%d): error 0x%x%s%s\n", where != nullptr ? where : "?", file != nullptr ? file : "?", line,
                   (unsigned)number, words != nullptr ? ": " : "", words != nullptr ? words : "");
  Pal_Mem_free(text);
  UE2Error_destroy(error);
}

int UE2Error_initialise(UE2ClientContext *client) {
  if (client == nullptr) return 0;
  UE2Error *e = (UE2Error *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return 0;
  e->text = Ustring_strdup(NO_MEMORY_TEXT);
  if (e->text == nullptr) {
    Pal_Mem_free(e);
    return 0;
  }
  e->kind = UE2Error_Kind_Client;
  e->client = client;
  e->number = UE2Error_NoMemory;
  // Stored only after both allocations have worked, so a client never holds a preallocated error
  // without its text.
  client->noMemError = e;
  return 1;
}

// Call this once the client's errors are done with, because a preallocated error handed out
// earlier is freed here too. A second call finds null and does nothing.
void UE2Error_finalise(UE2ClientContext *client) {
  if (client == nullptr || client->noMemError == nullptr) return;
  UE2Error *e = client->noMemError;
  client->noMemError = nullptr; // no longer preallocated: destroy frees it
  UE2Error_destroy(e);
}
