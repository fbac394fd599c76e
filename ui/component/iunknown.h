// Interface objects: the reference-counted records that every service and
// control of the user-interface layer is made of, and the registry that
// keeps one method table per interface id and engine context.
//
// An interface object starts with IUnknownBaseClass: a pointer to its method
// table, the table's slot count, the reference count, the interface id by
// which callers tell classes apart, the destructor run once at the last
// release, a mutex guarding the count, and the engine context. Class data
// follow the header. Every method table starts with queryInterface, addRef
// and release; components continue with getName, getID, initialise, save
// and restore, and every class adds its own slots after those.
//
// Most classes share one table per engine context, made on first use by
// VTableManager_add and owned by the registry; sinks carry their table inside
// the object so that their owner can replace a slot. A sink's references are
// its owner's: it lives as long as its owner does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"

struct Kelda_Context;
struct Hashtable;

typedef uint32_t InterfaceID;

// Interface ids of the component framework.
enum {
  InterfaceID_Any = 0, // answered by every class
  IComponentRegistrationEventClass_ID = 0x1020000,
  IComponentMgrClass_ID = 0x1020001,
  IComponent_ID = 0x1020002,
  IErrorClass_ID = 0x1020003,
  ISystemClass_ID = 0x1020006, // also stands for the engine in errors
  IUIEventHandlerClass_ID = 0x1020007,
  IUIEventComponentClass_ID = 0x1020008,
  IEnumeratorClass_ID = 0x1020009,
  IDocumentMgrClass_ID = 0x102000A,
  INewsfeedEngine_ID = 0x102000B,
  ICursorClass_ID = 0x1030000,
  IScreenClass_ID = 0x1070004,
  IApplicationMgr_ID = 0x1010002,
  IAnimationEngine_ID = 0x100000C,
  IUrlEngine_ID = 0x100280C,
  IControlMgr_ID = 0x106001A,
  IDataProviderMgr_ID = 0x1090002
};

typedef struct IUnknownBaseClass IUnknownBaseClass;

typedef IUnknownBaseClass *(*IUnknown_QueryInterfaceFn)(IUnknownBaseClass *object, InterfaceID id);
typedef int (*IUnknown_RefFn)(IUnknownBaseClass *object);
typedef void (*IUnknown_DestructorFn)(IUnknownBaseClass *object);

// Slots 0 to 2 of every method table.
struct IUnknown_Methods {
  IUnknown_QueryInterfaceFn queryInterface; // the object with one more reference, or null
  IUnknown_RefFn addRef;                    // the new count
  IUnknown_RefFn release;                   // the new count; destroys at 0
};

struct IUnknownBaseClass {
  IUnknown_Methods *methodTable; // the class's table (its own slots follow these three)
  int32_t methodCount;
  int32_t refCount;
  InterfaceID interfaceId;
  IUnknown_DestructorFn destructor; // null: nothing to release
  Pal_Thread_Mutex mutex;           // guards refCount
  Kelda_Context *context;
};

// Calls through slots 0 to 2; a null object gives null or 0.
IUnknownBaseClass *IUnknown_queryInterface(void *object, InterfaceID id);
int IUnknown_addRef(void *object);
int IUnknown_release(void *object);

/* ---- the method-table registry -------------------------------------------- */

struct VTableManager {
  struct Hashtable *table; // InterfaceID -> method table (owned)
  Kelda_Context *context;
};

// Makes the registry of ctx. 0; 8 for a null context; 1 for memory.
int VTableManager_initialise(Kelda_Context *ctx);
// Frees every registered table and the registry. Null ctx or no registry is
// accepted.
void VTableManager_finalise(Kelda_Context *ctx);
// The table registered for id, or null (also for a null registry).
void *VTableManager_get(VTableManager *registry, InterfaceID id);
// Registers a new zeroed table of size bytes under id and hands it out. 0,
// or 1 (no memory, or the registry refused it; *out is null).
int VTableManager_add(VTableManager *registry, InterfaceID id, size_t size, void **out);

/* ---- shared behaviour -------------------------------------------------------- */

// Fills every slot of a class's table; called on each construction.
typedef void (*IUnknown_FillFn)(void *methodTable);

// Constructs an object of classSize bytes (zeroed, header first) with one
// reference, the class's shared table (made with slotCount slots on first
// use and filled by fill), the destructor and ctx. Null for a null context
// or when memory fails; an out-of-memory result is then recorded as dropped.
IUnknownBaseClass *IUnknownBaseClass_new(Kelda_Context *ctx, size_t classSize, InterfaceID id,
                                         int slotCount, IUnknown_FillFn fill,
                                         IUnknown_DestructorFn destructor);
// Writes the shared queryInterface, addRef and release into slots 0 to 2,
// for classes that answer only 0 and their own id.
void IUnknownBaseClass_fillMethods(IUnknown_Methods *methods);
// Slot 0 of a class that answers only 0 and its own id.
IUnknownBaseClass *IUnknownBaseClass_queryInterface(IUnknownBaseClass *object, InterfaceID id);
// Adds a reference under the object's mutex; the new count, 0 for null.
int IUnknownBaseClass_addRef(IUnknownBaseClass *object);
// Drops a reference; the 1 -> 0 transition runs the destructor and frees the
// object. The new count, 0 for null.
int IUnknownBaseClass_release(IUnknownBaseClass *object);

/* ---- sinks ----------------------------------------------------------------- */

// A sink: an object with an embedded table whose references are its owner's.
struct IUnknownSink {
  IUnknownBaseClass base;
  InterfaceID ownerId;
  IUnknownBaseClass *owner;
};

// Makes a sink of classSize bytes (header first) with its own table of
// slotCount slots placed after the class data: count 1, the first three
// slots the sink functions below, the others null for the caller to fill.
// ctx may be null (the count is then unguarded). Null when memory fails.
// The owner's destructor frees the sink with IUnknownBaseClass_release.
IUnknownSink *IUnknownSink_new(Kelda_Context *ctx, size_t classSize, InterfaceID id, int slotCount,
                               IUnknown_DestructorFn destructor, IUnknownBaseClass *owner,
                               InterfaceID ownerId);
// Answers 0, the sink's id and the owner's id, with a reference on the owner.
IUnknownBaseClass *IUnknownSink_queryInterface(IUnknownBaseClass *sink, InterfaceID id);
// The owner's addRef and release.
int IUnknownSink_addRef(IUnknownBaseClass *sink);
int IUnknownSink_release(IUnknownBaseClass *sink);
