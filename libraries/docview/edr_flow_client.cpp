// The flow document client: a wrapper that swaps its content client with
// the flow mode.
#include "libraries/docview/edr_flow_client.h"

#include "libraries/display/client.h"
#include "libraries/display/default_layer.h"
#include "libraries/docview/doc_view.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/docview/edr_pz_client.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/display/animatee.h"
#include "libraries/display/animation_prepare.h"

#include <stddef.h>

namespace {

// The wrapper that callers keep while the content client behind it is replaced. Settings such as
// the window extent, outline, opaque pointer, hit-test flag and suspension count are stored here
// so that createContentClient can apply them to a new content. The base member has to stay first:
// UnidispClient_initialise receives only its address, yet the callbacks cast their object to Flow.
struct Flow {
  UnidispClient base;
  IUnidispClaimable claimable;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispChangeable changeable;
  IUnidispExtent extent;
  IUnidispScaling scaling;
  IUnidispAccurateExtent accurate;
  IUnidispPanzoom panzoom;
  IUnidispShowing showing;
  IUnidispEvent event;
  IUnidispExtent savedExtent;   // the content's own records, saved when it is made
  IUnidispScaling savedScaling;
  IUnidispDocument document;
  IUnidispOverlayOutline outline;
  IUnidispDeferredUpdate deferred;
  IUnidispOpaqueData opaqueData;
  IUnidispHitTestDisable hitTestDisable;
  IUnidispEffectPrep effectPrep;
  IUnidispEffect effect; // answered once the first effect layer was added
  int effectReady;
  Animatee animatee; // forwards messages to the content's animatee
  Kelda_Context *ctx;
  Locking_Callback *post;
  Edr *doc;
  UnidispClient *content;
  int mode;
  int32_t parameter;
  int shown;
  // Nesting depth of suspend calls; the content sees only the change from 0 to 1 and the change
  // back to 0.
  int suspensions;
  uint32_t outlineColour;
  int outlineEnabled;
  int renderMode, stereo, placeholder;
  int hitTestExcluded;
  BoundingBox windowExtent;
  void *opaque;
};

// Looks up a record of a client that may be null. The result is null when there is no client or it
// does not answer the interface, so callers test it before use.
template <typename T> T *rec(UnidispClient *c, UnidispIid iid) {
  return c != nullptr ? (T *)UnidispClient_queryInterface(c, iid) : nullptr;
}

// For errors that are not handed back to the caller: an out-of-memory error is still signalled,
// then the code is dropped.
void swallow(int err) { Error_signalOomIfOom(err); }

// Resolves a forwarded interface against the content held at that moment, so the forwarding
// records follow a swap without being rebuilt. It takes no lock or reference, which is why release
// has nothing to undo.
void *claim(void *object, UnidispIid iid) {
  Flow *f = (Flow *)object;
  return f->content != nullptr ? UnidispClient_queryInterface(f->content, iid) : nullptr;
}
void release(void *) {}

UnidispClient *manager(Flow *f) { return f->refMan.manager; }

/* ---- records of the wrapper's own ------------------------------------------------------- */

int isTransparent(void *) { return 0; }

// A null box keeps the stored extent and sends that one to the content again.
void informWindowExtent(void *object, const BoundingBox *box) {
  Flow *f = (Flow *)object;
  if (box != nullptr) f->windowExtent = *box;
  IUnidispDisplayable *d = rec<IUnidispDisplayable>(f->content, iidUnidispDisplayable);
  if (d != nullptr) IUnidispDisplayable_informWindowExtent(d, &f->windowExtent);
}

// Uses the copy saved in savedExtent, not the content's live record: that one was redirected to
// the wrapper in createContentClient, and calling it here would lead straight back to this
// function.
int extentMove(void *object, const Point *origin, const BoundingBox *area) {
  Flow *f = (Flow *)object;
  return f->content != nullptr ? IUnidispExtent_move(&f->savedExtent, origin, area) : 0;
}
int extentPan(void *object, int dx, int dy) {
  Flow *f = (Flow *)object;
  return f->content != nullptr ? IUnidispExtent_pan(&f->savedExtent, dx, dy) : 0;
}
void setScale(void *object, int32_t sx, int32_t sy) {
  Flow *f = (Flow *)object;
  if (f->content != nullptr) IUnidispScaling_setScale(&f->savedScaling, sx, sy);
}
// Sizes are 16.16 fixed point. Without content both come back as 0, and either pointer may then be
// null.
void getRequiredSize(void *object, int64_t *w, int64_t *h) {
  Flow *f = (Flow *)object;
  if (f->content != nullptr) {
    IUnidispScaling_getRequiredSize(&f->savedScaling, w, h);
    return;
  }
  if (w != nullptr) *w = 0;
  if (h != nullptr) *h = 0;
}

IUnidispShowing *contentShowing(Flow *f) { return rec<IUnidispShowing>(f->content, iidUnidispShowing); }

// Puts two clients in place: the wrapper goes into the manager at the requested kind, reference
// and z with an empty area, and the content is shown relative to the wrapper with the real origin
// and area. A wrapper that is already shown is taken down first, so it is never added twice by a
// repeated show.
int show(void *object, int kind, UnidispClient *reference, int z, const Point *origin,
         const BoundingBox *area) {
  Flow *f = (Flow *)object;
  UnidispClient *m = manager(f);
  if (f->shown) {
    IUnidispShowing *s = contentShowing(f);
    if (s != nullptr) swallow(IUnidispShowing_hide(s));
    UnidispManager_removeClient(m, &f->base);
    f->shown = 0;
  }
  Point zero = {0, 0};
  BoundingBox empty = {0, 0, 0, 0};
  int err = UnidispManager_addClient(m, &f->base, kind, reference, z, &zero, &empty);
  if (err != 0) return err;
  IUnidispShowing *s = contentShowing(f);
  if (s != nullptr) {
    err = IUnidispShowing_show(s, 2, &f->base, 0, origin, area);
    // The wrapper was already added, so it is removed again; shown stays 0 and a later hide does
    // nothing.
    if (err != 0) {
      UnidispManager_removeClient(m, &f->base);
      return err;
    }
  }
  f->shown = 1;
  return 0;
}

// Takes the content down before the wrapper it was placed against. A failing content hide does not
// stop the wrapper from being removed, so the result is 0 in every case.
int hide(void *object) {
  Flow *f = (Flow *)object;
  if (!f->shown) return 0;
  IUnidispShowing *s = contentShowing(f);
  if (s != nullptr) swallow(IUnidispShowing_hide(s));
  UnidispManager_removeClient(manager(f), &f->base);
  f->shown = 0;
  return 0;
}

// Only the wrapper has a place in the caller's stacking order, so z is set on it, while position
// and extent are asked of the content, which holds the real area.
int setZ(void *object, int z) {
  Flow *f = (Flow *)object;
  return UnidispManager_setZ(manager(f), &f->base, z);
}
int setPosition(void *object, int x, int y) {
  IUnidispShowing *s = contentShowing((Flow *)object);
  return s != nullptr ? IUnidispShowing_setPosition(s, x, y) : 0;
}
int getExtent(void *object, BoundingBox *area) {
  IUnidispShowing *s = contentShowing((Flow *)object);
  if (s != nullptr) return IUnidispShowing_getExtent(s, area);
  if (area != nullptr) *area = BoundingBox{0, 0, 0, 0};
  return 0;
}

// Passes the stored colour and flag to the content, except in mode 2. The stored values are kept
// in that mode too, and are applied when a content for another mode is made.
void updateOutline(Flow *f) {
  if (f->mode == 2) return;
  IUnidispOverlayOutline *o = rec<IUnidispOverlayOutline>(f->content, iidUnidispOverlayOutline);
  if (o == nullptr) return;
  IUnidispOverlayOutline_setColour(o, f->outlineColour);
  IUnidispOverlayOutline_enable(o, f->outlineEnabled);
}
void outlineEnable(void *object, int flag) {
  Flow *f = (Flow *)object;
  f->outlineEnabled = flag;
  updateOutline(f);
}
void outlineSetColour(void *object, uint32_t colour) {
  Flow *f = (Flow *)object;
  f->outlineColour = colour;
  updateOutline(f);
}

// Calls nest: after suspend, suspend, resume the count is 1 and the content is still suspended;
// only the second resume reaches it.
void suspend(void *object) {
  Flow *f = (Flow *)object;
  if (f->suspensions++ == 0) {
    IUnidispDeferredUpdate *d = rec<IUnidispDeferredUpdate>(f->content, iidUnidispDeferredUpdate);
    if (d != nullptr) IUnidispDeferredUpdate_suspend(d);
  }
}
void resume(void *object) {
  Flow *f = (Flow *)object;
  // A resume without a matching suspend is ignored, so the count cannot fall below zero.
  if (f->suspensions <= 0) return;
  if (--f->suspensions == 0) {
    IUnidispDeferredUpdate *d = rec<IUnidispDeferredUpdate>(f->content, iidUnidispDeferredUpdate);
    if (d != nullptr) IUnidispDeferredUpdate_resume(d);
  }
}

// The pointer is stored but not owned: destroy does not free it. Retrieval answers from the
// wrapper, so it works even without content.
void opaqueStore(void *object, void *data) {
  Flow *f = (Flow *)object;
  f->opaque = data;
  IUnidispOpaqueData *o = rec<IUnidispOpaqueData>(f->content, iidUnidispOpaqueData);
  if (o != nullptr) o->store(o->object, data);
}
void *opaqueRetrieve(void *object) { return ((Flow *)object)->opaque; }

void setHitTestDisable(void *object, int flag) {
  Flow *f = (Flow *)object;
  f->hitTestExcluded = flag;
  IUnidispHitTestDisable *h = rec<IUnidispHitTestDisable>(f->content, iidUnidispHitTestDisable);
  if (h != nullptr) h->setHitTestDisable(h->object, flag);
}

// Called through the forwarding document record, whose word 0 is the
// claimable record.
int replaceEdr(void *object, void *document) {
  Flow *f = (Flow *)((IUnidispClaimable *)object)->object;
  Edr *old = f->doc;
  f->doc = (Edr *)document;
  // The new document is referenced before the old one is released, so passing the document already
  // held cannot drop its last reference in between.
  if (f->doc != nullptr) Edr_createReference(f->doc);
  if (old != nullptr) Edr_destroy(old);
  IUnidispDocument *d = rec<IUnidispDocument>(f->content, iidUnidispDocument);
  return d != nullptr ? IUnidispDocument_replaceEdr(d, document) : 0;
}

// Adds an effect layer to the content: through its own effect-prep record
// when it has no effect record yet. The wrapper's effect record forwards to
// the content from then on.
int addEffectLayer(void *object, intptr_t value) {
  Flow *f = (Flow *)object;
  if (f->content == nullptr) return 0;
  // A content that already answers the effect interface is not given another layer; only the
  // wrapper's own record is then set up if needed.
  if (UnidispClient_queryInterface(f->content, iidUnidispEffect) == nullptr) {
    IUnidispEffectPrep *p = rec<IUnidispEffectPrep>(f->content, iidUnidispEffectPrep);
    if (p == nullptr) return 0;
    int result = IUnidispEffectPrep_addEffectLayer(p, value);
    if (result != 0) return result;
  }
  if (!f->effectReady) {
    IUnidispEffect_claimingIndirectInit(&f->effect, &f->claimable);
    f->effectReady = 1;
  }
  return 0;
}

int animateeMessage(Animatee *a, uint32_t message, intptr_t value, int32_t size) {
  // The callback gets just the embedded Animatee, so the enclosing Flow is found by stepping back
  // by the member's offset.
  Flow *f = (Flow *)((char *)a - offsetof(Flow, animatee));
  Animatee *target =
      f->content != nullptr ? (Animatee *)UnidispClient_queryInterface(f->content, iidUnidispAnimatee)
                            : nullptr;
  return target != nullptr ? Animatee_sendMessage(target, message, value, size) : 0;
}

void animateeDestroy(Animatee *) {} // part of the wrapper

/* ---- content ------------------------------------------------------------------------------ */

void destroyContent(Flow *f) {
  UnidispClient_destroy(f->content);
  f->content = nullptr;
}

// Makes the content client for mode, replacing the current one.
int createContentClient(Flow *f, int mode) {
  // The old content goes first, so a failure further down leaves the wrapper with no content at
  // all. That is why the other methods test f->content before using it.
  destroyContent(f);
  UnidispClient *c = nullptr;
  int err;
  if (mode == 2)
    err = UnidispClientEdrPz_create(f->ctx, manager(f), f->doc, 0, f->post, &c);
  else if (f->placeholder)
    err = UnidispClientEdr_createDummy(f->ctx, manager(f), f->doc, 0, f->post, f->renderMode,
                                       f->stereo, &c);
  else
    err = UnidispClientEdr_create(f->ctx, manager(f), f->doc, 0, f->post, f->renderMode, f->stereo,
                                  &c);
  if (err != 0) return err;
  err = UnidispCommandTargetDefault_initialise(c, f->ctx);
  if (err != 0) {
    // The new client is not yet in f->content, so it is destroyed directly; the later failure path
    // goes through destroyContent because by then it is.
    UnidispClient_destroy(c);
    return err;
  }
  f->content = c;
  // updateOutline decides by f->mode, which still names the old mode here. The new one is set just
  // for the call, so that leaving mode 2 does pass the outline on and entering it does not.
  int saved = f->mode;
  f->mode = mode;
  updateOutline(f);
  f->mode = saved;
  // One suspend is enough whatever the depth, since resume sends the content a single resume when
  // the count reaches 0.
  if (f->suspensions > 0) {
    IUnidispDeferredUpdate *d = rec<IUnidispDeferredUpdate>(c, iidUnidispDeferredUpdate);
    if (d != nullptr) IUnidispDeferredUpdate_suspend(d);
  }
  err = UnidispAnimation_prepareForAnimation(f->ctx, c);
  if (err != 0) {
    destroyContent(f);
    return err;
  }
  // Moves and pans of the content pass through the wrapper.
  IUnidispExtent *e = rec<IUnidispExtent>(c, iidUnidispExtent);
  if (e != nullptr) {
    // The copy has to be taken before the redirect on the next line overwrites the record;
    // extentMove and extentPan work through it. The scaling record below is handled the same way.
    f->savedExtent = *e;
    IUnidispExtent_indirectInit(e, &f->base);
  }
  IUnidispScaling *s = rec<IUnidispScaling>(c, iidUnidispScaling);
  if (s != nullptr) {
    f->savedScaling = *s;
    IUnidispScaling_indirectInit(s, &f->base);
  }
  IUnidispDisplayable *d = rec<IUnidispDisplayable>(c, iidUnidispDisplayable);
  if (d != nullptr) IUnidispDisplayable_informWindowExtent(d, &f->windowExtent);
  IUnidispOpaqueData *o = rec<IUnidispOpaqueData>(c, iidUnidispOpaqueData);
  if (o != nullptr) o->store(o->object, f->opaque);
  IUnidispHitTestDisable *h = rec<IUnidispHitTestDisable>(c, iidUnidispHitTestDisable);
  if (h != nullptr) h->setHitTestDisable(h->object, f->hitTestExcluded);
  return 0;
}

// Mode 2 needs a document that passes class test 8, and mode 1 one that passes class test 1;
// otherwise the call returns with everything unchanged and no error.
void setFlowMode(Flow *f, int mode, int32_t parameter, intptr_t result) {
  if (mode == 2 && !Edr_Class_test(f->doc, 8)) return;
  if (mode == 1 && !Edr_Class_test(f->doc, 1)) return;
  // Mode 2 uses a different kind of client, so the content is rebuilt when either the old or the
  // new mode is 2. Going between 0 and 1 keeps the client and only sends it the event below.
  if (mode == 2 || f->mode == 2) {
    Point origin = {0, 0};
    bool replace = true;
    if (f->shown && f->content != nullptr) {
      BoundingBox e = {0, 0, 0, 0};
      // The position is read while the old content still exists, so that the new one can appear at
      // the same place.
      getExtent(f, &e);
      origin = Point{e.x0, e.y0};
      int err = IUnidispShowing_hide(contentShowing(f));
      swallow(err);
      if (err != 0) replace = false;
    }
    if (replace) {
      swallow(createContentClient(f, mode));
      if (f->shown && f->content != nullptr) {
        // The new content is first shown with an empty area at the old origin, and then grown to
        // the size it asks for.
        BoundingBox area = {origin.x, origin.y, origin.x, origin.y};
        swallow(IUnidispShowing_show(contentShowing(f), 2, &f->base, 0, &origin, &area));
        int64_t w = 0, h = 0;
        getRequiredSize(f, &w, &h);
        // The required size is 16.16, so it is shifted down to whole pixels. With origin.x 20 and
        // w 39321600 (600 × 65536), the right edge becomes 20 + 600 = 620.
        BoundingBox sized = {origin.x, origin.y, origin.x + (int32_t)(w >> 16),
                             origin.y + (int32_t)(h >> 16)};
        UnidispClient_Extent_move(f->content, &sized);
      }
    }
  }
  if (f->content != nullptr) {
    // Sent after any swap, so a newly made content also learns the mode and its parameter.
    UnidispFlowEvent e = {UnidispFlow_SetMode, {mode, parameter, result}};
    UnidispClient_handleUIEvent(f->content, &e);
  }
  f->parameter = parameter;
  f->mode = mode;
}

// The three flow mode events are answered here and report 1 as handled, even when setFlowMode
// refuses the mode; other events go to the content, with 0 when there is none.
int handleUIEvent(void *object, void *event) {
  Flow *f = (Flow *)object;
  const UnidispFlowEvent *e = (const UnidispFlowEvent *)event;
  switch (e->code) {
  case UnidispFlow_SetMode:
    setFlowMode(f, (int)e->words[0], (int32_t)e->words[1], e->words[2]);
    return 1;
  case UnidispFlow_GetMode:
    // The event words carry addresses of intptr_t results; a zero word means the caller does not
    // want that value.
    if (e->words[0] != 0) *(intptr_t *)e->words[0] = f->mode;
    if (e->words[1] != 0) *(intptr_t *)e->words[1] = f->parameter;
    if (e->words[2] != 0) *(intptr_t *)e->words[2] = 0;
    return 1;
  case UnidispFlow_ToggleMode:
    // Only mode 0 toggles to mode 2; modes 1 and 2 both go back to 0.
    if (f->mode == 0) setFlowMode(f, 2, 0x30000, 0);
    else setFlowMode(f, 0, 0, 0);
    return 1;
  default:
    return f->content != nullptr ? UnidispClient_handleUIEvent(f->content, event) : 0;
  }
}

// Returns the wrapper's own records and never the content's, so pointers held by callers stay
// valid across a content swap. Interfaces not listed give null, and so does the effect interface
// until addEffectLayer has set it up.
void *query(void *object, UnidispIid iid) {
  Flow *f = (Flow *)object;
  if (iid == iidUnidispRefMan) return &f->refMan;
  if (iid == iidUnidispDisplayable) return &f->displayable;
  if (iid == iidUnidispChangeable) return &f->changeable;
  if (iid == iidUnidispExtent) return &f->extent;
  if (iid == iidUnidispScaling) return &f->scaling;
  if (iid == iidUnidispAccurateExtent) return &f->accurate;
  if (iid == iidUnidispPanzoom) return &f->panzoom;
  if (iid == iidUnidispShowing) return &f->showing;
  if (iid == iidUnidispEvent) return &f->event;
  if (iid == iidUnidispDocument) return &f->document;
  if (iid == iidUnidispOverlayOutline) return &f->outline;
  if (iid == iidUnidispDeferredUpdate) return &f->deferred;
  if (iid == iidUnidispChangeMan) return &f->changeMan;
  if (iid == iidUnidispOpaqueData) return &f->opaqueData;
  if (iid == iidUnidispHitTestDisable) return &f->hitTestDisable;
  if (iid == iidUnidispEffectPrep) return &f->effectPrep;
  if (iid == iidUnidispAnimatee) return &f->animatee;
  if (iid == iidUnidispEffect) return f->effectReady ? &f->effect : nullptr;
  return nullptr;
}

// Also the cleanup for a failed creation. The records and the base client are part of the Flow
// block, so freeing it comes last and ends every pointer obtained from query.
void destroy(void *object) {
  Flow *f = (Flow *)object;
  destroyContent(f);
  if (f->doc != nullptr) Edr_destroy(f->doc);
  Pal_Mem_free(f);
}

} // namespace

int UnidispClientEdrFlow_create(Kelda_Context *ctx, UnidispClient *mgr, Edr *doc,
                                Locking_Callback *post, int renderMode, int stereo,
                                int placeholder, UnidispClient **out) {
  *out = nullptr;
  Flow *f = (Flow *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  UnidispClient_initialise(&f->base, query, destroy);
  f->claimable = IUnidispClaimable{f, claim, release};
  IUnidispRefMan_initialise(&f->refMan, mgr);
  IUnidispChangeMan_defaultInit(&f->changeMan, &f->refMan);
  IUnidispDisplayable_defaultInit(&f->displayable, f, nullptr, 0);
  f->displayable.isTransparent = isTransparent;
  f->displayable.informWindowExtent = informWindowExtent;
  IUnidispChangeable_claimingIndirectInit(&f->changeable, &f->claimable);
  f->extent = IUnidispExtent{f, extentMove, extentPan};
  f->scaling = IUnidispScaling{f, setScale, getRequiredSize};
  IUnidispAccurateExtent_claimingIndirectInit(&f->accurate, &f->claimable);
  IUnidispPanzoom_claimingIndirectInit(&f->panzoom, &f->claimable);
  IUnidispShowing_defaultInit(&f->showing, &f->base);
  // The default showing record is redirected method by method, because showing has to handle both
  // the wrapper and its content.
  f->showing.object = f;
  f->showing.show = show;
  f->showing.hide = hide;
  f->showing.setZ = setZ;
  f->showing.setPosition = setPosition;
  f->showing.getExtent = getExtent;
  f->showing.getFullExtent = nullptr;
  f->event = IUnidispEvent{f, handleUIEvent};
  IUnidispDocument_claimingIndirectInit(&f->document, &f->claimable);
  // Only this method is replaced. The record's object remains the claimable record, which is why
  // replaceEdr goes through it to find the Flow.
  f->document.replaceEdr = replaceEdr;
  f->outline = IUnidispOverlayOutline{f, outlineEnable, outlineSetColour};
  f->deferred = IUnidispDeferredUpdate{f, suspend, resume};
  f->opaqueData = IUnidispOpaqueData{f, opaqueStore, opaqueRetrieve};
  f->hitTestDisable = IUnidispHitTestDisable{f, setHitTestDisable};
  f->effectPrep = IUnidispEffectPrep{f, addEffectLayer};
  Animatee_initialise(&f->animatee, ctx, animateeMessage, animateeDestroy);
  f->ctx = ctx;
  f->post = post;
  if (doc != nullptr) Edr_createReference(doc);
  f->doc = doc;
  f->renderMode = renderMode;
  f->stereo = stereo;
  f->placeholder = placeholder;
  f->windowExtent = *BoundingBox_getMinInvalid();
  // Has to come after the fields above are set, since it reads the context, lock, document, render
  // settings and window extent. The first content is made for mode 0.
  int err = createContentClient(f, 0);
  if (err != 0) {
    destroy(f);
    return err;
  }
  *out = &f->base;
  return 0;
}

// The returned client still belongs to the wrapper. It can be null, and it is destroyed by the
// next mode change that rebuilds the content, so it should not be kept across one.
UnidispClient *UnidispClientEdrFlow_getContent(UnidispClient *client) {
  return client != nullptr ? ((Flow *)client->object)->content : nullptr;
}
int UnidispClientEdrFlow_getMode(UnidispClient *client) {
  return client != nullptr ? ((Flow *)client->object)->mode : 0;
}
int UnidispClientEdrFlow_getSuspensions(UnidispClient *client) {
  return client != nullptr ? ((Flow *)client->object)->suspensions : 0;
}
