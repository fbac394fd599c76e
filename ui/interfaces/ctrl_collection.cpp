// The control collection: a live view of one panel's children through
// which the application edits them as a list; every change reaches the
// panel's list and its implementation's container alike.
#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/enumerator.h"
#include "ui/controls/panels/container.h"
#include "ui/interfaces/ctrl_panel.h"

namespace {

// Lets an application edit a panel's children as a list while keeping the child list and the
// implementation's container in step. Insertions all run through one helper, which validates the
// child, changes the list, then the container, and undoes the first step if the second fails. The
// list holds one reference to each child, and a child's parent is set when it enters and cleared
// when it leaves. Methods first ask usable, which rejects a collection that is not bound to a
// panel and asserts that the context lock is held.
IControlBaseClass *C(IUnknownBaseClass *o) { return (IControlBaseClass *)o; }
IErrorClass *err(ICol *self, int code) {
  // self may be null, since methods report an unusable collection through this helper; the error
  // then has no context.
  return code == 0 ? nullptr : IError_createError(self != nullptr ? self->base.context : nullptr, code);
}
bool usable(ICol *self) {
  // A collection made by IControlCollectionClass_new alone has no list or container and fails
  // here. The null checks must precede the lock assertion, which reads the context from self.
  if (self == nullptr || self->children == nullptr || self->container == nullptr) return false;
  Comp_mutexHeldAssert(self->base.context, 1);
  return true;
}

// The entries are matched to slots by position, so their order must follow the declaration of
// IControlCollection_Methods.
const IControlCollection_Methods Template = {
    {IControlCollectionClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release},
    IControlCollectionClass_getCount,
    IControlCollectionClass_add,
    IControlCollectionClass_insertAt,
    IControlCollectionClass_insertBefore,
    IControlCollectionClass_insertAfter,
    IControlCollectionClass_getIndex,
    IControlCollectionClass_removeByIndex,
    IControlCollectionClass_remove,
    IControlCollectionClass_removeAll,
    IControlCollectionClass_getByIndex,
    IControlCollectionClass_setByIndex,
    IControlCollectionClass_swapByIndex,
    IControlCollectionClass_contains,
    IControlCollectionClass_getEnumerator,
};
void fill(void *table) { *(IControlCollection_Methods *)table = Template; }

// Inserts child at index of the list and the container (index = count
// appends).
IErrorClass *insert(ICol *self, int32_t index, IUnknownBaseClass *child) {
  if (!usable(self) || child == nullptr || index < 0) return err(self, Error_BadArgument);
  // A child may appear once at most. Lookups and removal go by the child itself, so a second entry
  // could not be told apart from the first.
  if (Collection_contains(self->children, child)) return err(self, Error_BadArgument);
  // The same checks as the panel's own addition: a collection must not
  // make a cycle or take a child of another panel.
  int code = IControlPanel_checkChild(C(self->panel), child);
  if (code != 0) return err(self, code);
  int count = Collection_getCount(self->children);
  // With three children, index 3 is accepted and appends, while 4 is refused.
  if (index > count) return err(self, Error_BadArgument);
  if ((code = Collection_insertByIndex(self->children, index, child)) != 0) return err(self, code);
  UIControl_Control *c = GetControlImpl(C(child));
  code = index == count ? UIControl_Container_add(self->container, c)
                        : UIControl_Container_insertByIndex(self->container, index, c);
  if (code != 0) {
    // Takes the child out of the list again, so a refusal by the container leaves both sides as
    // they were.
    Collection_removeByIndex(self->children, index);
    return err(self, code);
  }
  // The reference and the parent are set after both sides have accepted the child, so no failure
  // path above has to undo them.
  IUnknown_addRef(child);
  IControlBaseClass_setParent(C(child), self->panel);
  return nullptr;
}

} // namespace

IControlCollectionClass *IControlCollectionClass_new(Kelda_Context *ctx) {
  if (ctx == nullptr) return nullptr;
  return (ICol *)IUnknownBaseClass_new(ctx, sizeof(ICol), IControlCollectionClass_ID, IControlCollection_SlotCount,
                                       fill, IControlCollectionClass_destructor);
}

IControlCollectionClass *IControlCollectionClass_internalCreate(Kelda_Context *ctx, IUnknownBaseClass *panel,
                                                                Collection *children, UIControl_Control *container) {
  if (ctx == nullptr || panel == nullptr || children == nullptr || container == nullptr) return nullptr;
  ICol *c = IControlCollectionClass_new(ctx);
  if (c == nullptr) return nullptr;
  // The list and container are borrowed. The panel is what gets a reference, which keeps it alive
  // as long as the collection and is released in the destructor.
  c->children = children;
  c->container = container;
  c->panel = panel;
  IUnknown_addRef(panel);
  return c;
}

void IControlCollectionClass_destructor(IUnknownBaseClass *self) {
  ICol *c = (ICol *)self;
  if (c == nullptr) return;
  IUnknown_release(c->panel);
  c->panel = nullptr;
}

IUnknownBaseClass *IControlCollectionClass_queryInterface(IUnknownBaseClass *, InterfaceID) { return nullptr; }

int32_t IControlCollectionClass_getCount(ICol *self) { return usable(self) ? Collection_getCount(self->children) : 0; }

IErrorClass *IControlCollectionClass_add(ICol *self, IUnknownBaseClass *child) {
  // An unusable collection gives index 0 here, which is harmless because insert repeats the check
  // and returns the bad-argument error.
  return insert(self, usable(self) ? Collection_getCount(self->children) : 0, child);
}
IErrorClass *IControlCollectionClass_insertAt(ICol *self, int32_t index, IUnknownBaseClass *child) {
  return insert(self, index, child);
}
IErrorClass *IControlCollectionClass_insertBefore(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child) {
  // An unusable collection and an unknown reference both end up as a negative index and so as the
  // same error.
  int index = usable(self) ? Collection_getIndex(self->children, reference) : -1;
  if (reference == nullptr || index < 0) return err(self, Error_BadArgument);
  return insert(self, index, child);
}
IErrorClass *IControlCollectionClass_insertAfter(ICol *self, IUnknownBaseClass *reference, IUnknownBaseClass *child) {
  int index = usable(self) ? Collection_getIndex(self->children, reference) : -1;
  if (reference == nullptr || index < 0) return err(self, Error_BadArgument);
  // In a list A, B, C, inserting after B uses index 2. After C it uses 3, which equals the count,
  // so insert appends.
  return insert(self, index + 1, child);
}

int32_t IControlCollectionClass_getIndex(ICol *self, IUnknownBaseClass *child) {
  return usable(self) && child != nullptr ? Collection_getIndex(self->children, child) : -1;
}

IUnknownBaseClass *IControlCollectionClass_removeByIndex(ICol *self, int32_t index) {
  if (!usable(self) || index < 0 || index >= Collection_getCount(self->children)) return nullptr;
  // A slot can be empty, because setByIndex accepts a null child. Such a slot is left in place and
  // null is returned.
  if (Collection_get(self->children, index) == nullptr) return nullptr;
  // The removal carries on whatever the container answers. An out-of-memory code is marked as one
  // to ignore, since this method has no way to return an error.
  if (UIControl_Container_removeByIndex(self->container, index) == Error_OutOfMemory) Error_setIgnoreErrOom();
  IUnknownBaseClass *child = (IUnknownBaseClass *)Collection_removeByIndex(self->children, index);
  IControlBaseClass_setParent(C(child), nullptr);
  return child; // the list's reference, now the caller's
}

IErrorClass *IControlCollectionClass_remove(ICol *self, IUnknownBaseClass *child) {
  if (!usable(self) || child == nullptr) return err(self, Error_BadArgument);
  // The list decides whether the child belongs here, so the container is not touched for a
  // stranger.
  if (!Collection_remove(self->children, child)) return err(self, Error_BadArgument);
  UIControl_Container_remove(self->container, GetControlImpl(C(child)));
  IControlBaseClass_setParent(C(child), nullptr);
  // The release comes last because it may destroy the child, which the two lines above still use.
  IUnknown_release(child);
  return nullptr;
}

// Callback for removeAll. It detaches one child from the container and drops the list's reference,
// but leaves the list entry itself for the caller to clear.
int ControlCollectionClass_clear(void *item, void *collection) {
  ICol *self = (ICol *)collection;
  IUnknownBaseClass *child = (IUnknownBaseClass *)item;
  UIControl_Container_remove(self->container, GetControlImpl(C(child)));
  if (child != nullptr) {
    IControlBaseClass_setParent(C(child), nullptr);
    IUnknown_release(child);
  }
  return 1;
}

void IControlCollectionClass_removeAll(ICol *self) {
  if (!usable(self)) return;
  Collection_foreach(self->children, ControlCollectionClass_clear, self);
  // The entries now point to children whose references are gone, so the list has to be emptied
  // without visiting them again.
  Collection_clear(self->children);
}

IUnknownBaseClass *IControlCollectionClass_getByIndex(ICol *self, int32_t index) {
  if (!usable(self) || index < 0) return nullptr;
  IUnknownBaseClass *c = (IUnknownBaseClass *)Collection_get(self->children, index);
  // The caller gets a reference of its own, while the child stays in the list with its existing
  // one.
  IUnknown_addRef(c);
  return c;
}

int IControlCollectionClass_setByIndex(ICol *self, int32_t index, IUnknownBaseClass *child) {
  if (!usable(self) || index < 0 || index >= Collection_getCount(self->children)) return 0;
  // A null child is allowed and empties the slot. A child already in the list is refused, even
  // when it sits at this very index.
  if (child != nullptr && (Collection_contains(self->children, child) ||
                           IControlPanel_checkChild(C(self->panel), child) != 0))
    return 0;
  if (!UIControl_Container_replace(self->container, index, GetControlImpl(C(child)))) return 0;
  void *old = nullptr;
  if (!Collection_replace(self->children, index, child, &old)) return 0;
  if (child != nullptr) {
    IUnknown_addRef(child);
    IControlBaseClass_setParent(C(child), self->panel);
  }
  // The old child is let go after the new one is in place, and its release follows the parent
  // change because it may destroy the child.
  if (old != nullptr) {
    IControlBaseClass_setParent(C((IUnknownBaseClass *)old), nullptr);
    IUnknown_release(old);
  }
  return 1;
}

int IControlCollectionClass_swapByIndex(ICol *self, int32_t a, int32_t b) {
  if (!usable(self) || a < 0 || b < 0) return 0;
  if (!UIControl_Container_swapByIndex(self->container, a, b)) return 0;
  if (!Collection_swapByIndex(self->children, a, b)) {
    // Swapping the same pair again restores the container when the list refuses the swap.
    UIControl_Container_swapByIndex(self->container, a, b);
    return 0;
  }
  return 1;
}

int IControlCollectionClass_contains(ICol *self, IUnknownBaseClass *child) {
  return usable(self) && child != nullptr && Collection_contains(self->children, child);
}

IErrorClass *IControlCollectionClass_getEnumerator(ICol *self, IEnumeratorClass **out) {
  // Cleared before any check, so the caller sees null on the error paths.
  if (out != nullptr) *out = nullptr;
  if (!usable(self) || out == nullptr) return err(self, Error_BadArgument);
  Enumerator *e = nullptr;
  int code = Collection_getEnumerator(self->children, &e);
  if (code != 0) return err(self, code);
  *out = IEnumerator_create(self->base.context, e, 1);
  if (*out == nullptr) {
    // No wrapper exists to take charge of the enumerator, so it must be closed here.
    Enumerator_close(e);
    return err(self, Error_OutOfMemory);
  }
  return nullptr;
}
