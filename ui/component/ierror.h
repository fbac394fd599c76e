// Error interface objects (IErrorClass): what interface methods of the
// component framework return on failure, null meaning success; the caller
// owns one reference.
//
// Kind 0 carries an engine error code; kind 1 names the reporting component
// by its InterfaceID and carries that component's own error number. The
// text is computed on first request and kept: for kind 0 the code's name and
// reason (Error_describe). Every engine context keeps
// one preallocated error in its component-lock record, handed out (without
// a reference) when a new error cannot be made; its releases never free it.
#pragma once

#include <stdint.h>

#include "ui/component/iunknown.h"

enum {
  IError_Kind_Engine = 0,
  IError_Kind_Component = 1
};

struct IErrorClass {
  IUnknownBaseClass base;
  int32_t kind;
  int32_t code;   // kind 0: engine code; kind 1: the component's InterfaceID
  int32_t number; // kind 1: the component's error number
  char *text;     // owned; null until first asked for
  char *details;  // owned
};

// Slots 3 to 6 follow the three of every interface object.
struct IError_Methods {
  IUnknown_Methods unknown;
  int (*getNumber)(IErrorClass *error);
  int (*getFullNumber)(IErrorClass *error, InterfaceID *component);
  char *(*getError)(IErrorClass *error);
  char *(*getDetails)(IErrorClass *error);
};

// A kind-0 error with code 0, or null for a null context or no memory.
IErrorClass *IErrorClass_new(Kelda_Context *ctx);

// Null for code 0. A null ctx means the running soft thread's context. When
// memory fails the preallocated error carries the code instead; null only
// when there is none.
IErrorClass *IError_createError(Kelda_Context *ctx, int code);
// A kind-1 error; text and details are copied when given. Falls back to the
// preallocated error as above.
IErrorClass *IError_createErr(Kelda_Context *ctx, InterfaceID component, int number,
                              const char *text, const char *details);
// Resets the preallocated error to "engine component, number 1" and returns
// it without adding a reference; null when ctx has no component lock.
IErrorClass *IError_createNoMemError(Kelda_Context *ctx);

// The methods. getNumber: an engine code (8 when it cannot tell).
// getFullNumber: the number, the component through out (8 and nothing
// written for a null out). getError and getDetails: new copies the caller
// frees, or null.
int IErrorClass_getNumber(IErrorClass *error);
int IErrorClass_getFullNumber(IErrorClass *error, InterfaceID *component);
char *IErrorClass_getError(IErrorClass *error);
char *IErrorClass_getDetails(IErrorClass *error);
