// The news-feed engine component ("Newsfeed Engine", 0x102000B): the
// component through which the UI layer obtains news-feed readers. The
// application's start-up makes it and files it with the component manager;
// the UE2 news-feed handle finds it by its id and calls its slot 8 to make
// a reader over the engine's Atom reader.
//
// Its nine-slot method table is shared through the method-table registry:
// queryInterface, addRef, release, getName, getID, initialise, save,
// restore, create. The slots expect the component lock to be held.
#pragma once

#include "ui/component/iunknown.h"

struct IComponentMgrClass;
struct IErrorClass;
struct INewsfeedClass;

enum { NewsfeedEngine_SlotCount = 9 };

typedef struct INewsfeedEngineClass {
  IUnknownBaseClass base;
  char *name;                                  // "Newsfeed Engine", owned
  struct IComponentMgrClass *componentManager; // one reference, from initialise
} INewsfeedEngineClass;

// 0 with the component (one reference) in *out; 8 for a null out, 1 when
// memory runs out (*out null).
int NewsfeedEngine_create(struct Kelda_Context *ctx, IUnknownBaseClass **out);
// Makes the component object: null for a null context or when memory runs
// out (what was built is undone).
INewsfeedEngineClass *INewsfeedEngineClass_new(struct Kelda_Context *ctx);

// The slots. queryInterface answers 0, the component id and 0x102000B with
// a reference; getName hands out a new copy; initialise keeps a reference
// on the manager; create makes a reader with one reference in *out.
IUnknownBaseClass *INewsfeedEngineClass_queryInterface(IUnknownBaseClass *engine, InterfaceID id);
char *INewsfeedEngineClass_getName(IUnknownBaseClass *engine);
InterfaceID INewsfeedEngineClass_getID(IUnknownBaseClass *engine);
struct IErrorClass *INewsfeedEngineClass_initialise(IUnknownBaseClass *engine, struct IComponentMgrClass *manager);
struct IErrorClass *INewsfeedEngineClass_save(IUnknownBaseClass *engine);
struct IErrorClass *INewsfeedEngineClass_restore(IUnknownBaseClass *engine);
struct IErrorClass *INewsfeedEngineClass_create(IUnknownBaseClass *engine, struct INewsfeedClass **out);
// Frees the name and releases the component manager.
void INewsfeedEngineClass_destructor(IUnknownBaseClass *engine);
