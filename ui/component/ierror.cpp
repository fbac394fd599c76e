/*
 * Builds the error objects that interface methods return and reads numbers and text back out of
 * them. The create functions allocate through IErrorClass_new and, when that fails, refill the
 * context's one preallocated object. Engine errors keep their code in the same field where
 * component errors keep an interface id, so readers check the kind first. The last release runs
 * the destructor for either sort of object, but frees only an ordinary one.
 */
#include "ui/component/ierror.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_slot.h"

namespace {

// Three inherited slots plus four error methods. The table is allocated from this count, so it
// must grow with IError_Methods or fill would write past the end.
const int SLOT_COUNT = 7;

bool isPreallocated(IErrorClass *e) {
  Kelda_Context *ctx = e->base.context;
  return ctx != nullptr && Component_slot(ctx)->compLock != nullptr && Component_slot(ctx)->compLock->noMemError == e;
}

int addRef(IUnknownBaseClass *object) {
  if (object == nullptr) return 0;
  return ++object->refCount;
}

void clearStrings(IErrorClass *e) {
  Pal_Mem_free(e->text);
  Pal_Mem_free(e->details);
  e->text = nullptr;
  e->details = nullptr;
}

void destructor(IUnknownBaseClass *object) {
  IErrorClass *e = (IErrorClass *)object;
  if (e->kind == IError_Kind_Engine) {
    Error_signalOomIfOom(e->code); // a dropped out-of-memory result still counts
    // The preallocated error outlives this call; a code left here would be reported again at its
    // next release.
    e->code = 0;
  }
  clearStrings(e);
}

// No lock; the preallocated error survives every release with count 1.
int release(IUnknownBaseClass *object) {
  if (object == nullptr) return 0;
  IErrorClass *e = (IErrorClass *)object;
  int n = --object->refCount;
  if (n != 0) return n;
  destructor(object);
  // Tested before anything is freed, since the check reads the object's context. A holder of the
  // preallocated error was given no reference, so its release takes the count from 1 to 0;
  // restoring 1 readies the object for reuse.
  if (isPreallocated(e)) {
    object->refCount = 1;
    return 0;
  }
  Pal_Thread_doMutexDestroy(&object->mutex);
  Pal_Mem_free(object);
  return 0;
}

IUnknownBaseClass *queryInterface(IUnknownBaseClass *object, InterfaceID id) {
  return IUnknownBaseClass_queryInterface(object, id);
}

// Installs the local addRef and release, because the shared release would free the preallocated
// error at 0.
void fill(void *table) {
  IError_Methods *m = (IError_Methods *)table;
  m->unknown.queryInterface = queryInterface;
  m->unknown.addRef = addRef;
  m->unknown.release = release;
  m->getNumber = IErrorClass_getNumber;
  m->getFullNumber = IErrorClass_getFullNumber;
  m->getError = IErrorClass_getError;
  m->getDetails = IErrorClass_getDetails;
}

char *copy(const char *s) { return s != nullptr ? Ustring_strdup(s) : nullptr; }

IErrorClass *preallocated(Kelda_Context *ctx) {
  return ctx != nullptr && Component_slot(ctx)->compLock != nullptr ? Component_slot(ctx)->compLock->noMemError : nullptr;
}

} // namespace

IErrorClass *IErrorClass_new(Kelda_Context *ctx) {
  return (IErrorClass *)IUnknownBaseClass_new(ctx, sizeof(IErrorClass), IErrorClass_ID, SLOT_COUNT,
                                              fill, destructor);
}

IErrorClass *IError_createError(Kelda_Context *ctx, int code) {
  if (code == 0) return nullptr;
  if (ctx == nullptr) ctx = Pal_Thread_context(nullptr);
  if (ctx == nullptr) return nullptr;
  IErrorClass *e = IErrorClass_new(ctx);
  if (e == nullptr) {
    e = preallocated(ctx);
    if (e == nullptr) return nullptr;
    // The cached text describes an earlier error; without it getError builds one from the new
    // code.
    Pal_Mem_free(e->text);
    e->text = nullptr;
  }
  e->kind = IError_Kind_Engine;
  e->code = code;
  return e;
}

IErrorClass *IError_createErr(Kelda_Context *ctx, InterfaceID component, int number,
                              const char *text, const char *details) {
  if (ctx == nullptr) ctx = Pal_Thread_context(nullptr);
  // With no context at all, both this call and the fallback give null, so no separate check is
  // needed.
  IErrorClass *e = IErrorClass_new(ctx);
  if (e == nullptr) {
    e = preallocated(ctx);
    if (e == nullptr) return nullptr;
    clearStrings(e);
  }
  e->kind = IError_Kind_Component;
  e->code = (int32_t)component;
  e->number = number;
  e->text = copy(text);
  e->details = copy(details);
  // A failed copy does not lose the error: it is returned without that string, and a missing text
  // is later built from the component and number.
  if ((text != nullptr && e->text == nullptr) || (details != nullptr && e->details == nullptr))
    Error_setIgnoreErrOom();
  return e;
}

// Allocates nothing, so it works when memory is exhausted. Repeated calls for a context return the
// same object.
IErrorClass *IError_createNoMemError(Kelda_Context *ctx) {
  IErrorClass *e = preallocated(ctx);
  if (e == nullptr) return nullptr;
  clearStrings(e);
  e->kind = IError_Kind_Component;
  e->code = (int32_t)ISystemClass_ID;
  e->number = Error_OutOfMemory;
  return e;
}

int IErrorClass_getNumber(IErrorClass *error) {
  if (error == nullptr) return Error_BadArgument;
  if (error->kind == IError_Kind_Engine) return error->code;
  // A component's number is not an engine code: number 5 from IControlMgr_ID gives
  // Error_BadArgument here but 5 from getFullNumber.
  if (error->kind == IError_Kind_Component)
    return error->code == (int32_t)ISystemClass_ID && error->number == Error_OutOfMemory
               ? Error_OutOfMemory
               : Error_BadArgument;
  return Error_BadArgument;
}

int IErrorClass_getFullNumber(IErrorClass *error, InterfaceID *component) {
  if (component == nullptr) return Error_BadArgument;
  if (error != nullptr && error->kind == IError_Kind_Engine) {
    *component = ISystemClass_ID;
    return error->code;
  }
  if (error != nullptr && error->kind == IError_Kind_Component) {
    *component = (InterfaceID)error->code;
    return error->number;
  }
  *component = ISystemClass_ID;
  return Error_BadArgument;
}

char *IErrorClass_getError(IErrorClass *error) {
  if (error == nullptr) return nullptr;
  if (error->text == nullptr) {
    if (error->kind == IError_Kind_Engine) {
      // The code's name and its reason, never the bare template.
      char buffer[256];
      error->text = Ustring_strdup(Error_describe(error->code, buffer, (int)sizeof buffer));
    } else if (error->kind == IError_Kind_Component) {
      char buffer[1024];
      // Error 5 of IControlMgr_ID reads "Component 106001A: Error 5".
      usnprintfchar(buffer, sizeof buffer, "Component %X: Error %d", (unsigned)error->code,
                    (int)error->number);
      error->text = Ustring_strdup(buffer);
    }
    if (error->text == nullptr) return nullptr;
  }
  return Ustring_strdup(error->text);
}

char *IErrorClass_getDetails(IErrorClass *error) {
  if (error == nullptr) return nullptr;
  return copy(error->details);
}
