// Client errors (UE2Error): what every call of the application-facing
// client API returns, null meaning success.
//
// Kind 0 is an error made on the client side (a UE2ErrorNumber, an engine
// code or 0, with optional text, details and source location); kind 1 wraps
// an IError from an interface method and owns one reference to it. Out of
// memory is never reported as success: each client keeps one preallocated
// error ("Client Out of Memory") that creators hand out when they cannot
// make a new one, and without a client the fixed sentinel
// UE2Error_OutOfMemorySentinel (all bits set) stands in; neither is ever
// freed by UE2Error_destroy.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

struct IErrorClass;

typedef struct UE2Error UE2Error;

// The client context (ue2/ue2_client.h); errors use its preallocated error.
#include "ui/component/ue2/ue2_client_context.h"

enum {
  UE2Error_Unknown = 0x10000000,        // what getters report when they cannot tell
  UE2Error_NoMemory = 0x10000001,       // "Client Out of Memory"
  UE2Error_InvalidHandle = 0x10000002,
  UE2Error_BadArgument = 0x10000003,
  UE2Error_CreateFailed = 0x10000004,
  UE2Error_NoComponent = 0x10000005,
  UE2Error_FactoryFailed = 0x10000006,
  UE2Error_AlreadyStarted = 0x10000007,
  UE2Error_NotStarted = 0x10000008
};

enum {
  UE2Error_Kind_Client = 0,
  UE2Error_Kind_Interface = 1,
  UE2Error_Kind_Sentinel = 3 // what UE2Error_getType reports for the sentinel
};

#define UE2Error_OutOfMemorySentinel ((UE2Error *)~(uintptr_t)0)

struct UE2Error {
  int32_t kind;
  UE2ClientContext *client;
  union {
    InterfaceID id;           // kind 0: a component, or 0
    struct IErrorClass *error; // kind 1: one reference owned
  } component;
  int32_t number; // kind 0
  char *text;     // owned copies, or null
  char *details;
  char *file;
  int32_t line;
};

// Creators; client may be null. Number 0x10000001, or no memory, gives the
// client's preallocated error (the sentinel without one).
UE2Error *UE2Error_createFileLine(UE2ClientContext *client, InterfaceID component, int number,
                                  const char *text, const char *details, const char *file,
                                  int line);
UE2Error *UE2Error_create(UE2ClientContext *client, InterfaceID component, int number,
                          const char *text, const char *details);
UE2Error *UE2Error_createErrorNum(UE2ClientContext *client, int number);
UE2Error *UE2Error_createErrorDetails(UE2ClientContext *client, int number, const char *details);
// Null for code 0, else an error with that number.
UE2Error *convertToUE2Error(UE2ClientContext *client, int code);
// Null for null; otherwise takes over the caller's reference to error.
UE2Error *UE2Error_fromInterface(UE2ClientContext *client, struct IErrorClass *error);
UE2Error *UE2Error_createOutOfMemory(UE2ClientContext *client);

// Getters clear their out-parameters first (numbers to 0x10000000,
// component and line to 0, texts to null) and stop there for a null error
// or a null required out-parameter. Texts are new copies the caller frees.
void UE2Error_getType(UE2Error *error, int *kind);
void UE2Error_getNumber(UE2Error *error, int *number);
void UE2Error_getFullNumber(UE2Error *error, InterfaceID *component, int *number);
void UE2Error_getError(UE2Error *error, char **text);
void UE2Error_getDetails(UE2Error *error, char **details);
void UE2Error_getLocation(UE2Error *error, char **file, int *line);

// Frees an error; null, the sentinel and a client's preallocated error are
// left alone.
void UE2Error_destroy(UE2Error *error);
// For an error the caller does not act on: writes its number and text, with
// where (a function's name) and the caller's file and line, to the debug
// output, then frees it as UE2Error_destroy does. Null writes nothing.
void UE2Error_reportAt(UE2Error *error, const char *where, const char *file, int line);
#define UE2Error_report(error) UE2Error_reportAt((error), __func__, __FILE__, __LINE__)
// For a failure the caller expects and survives (nothing there to delete,
// a property that did not take): frees it as UE2Error_destroy does, with no
// report. The name says at the call that the failure is benign.
inline void UE2Error_dropExpected(UE2Error *error) { UE2Error_destroy(error); }

// 1 when the client's preallocated error was made, else 0.
int UE2Error_initialise(UE2ClientContext *client);
void UE2Error_finalise(UE2ClientContext *client);
