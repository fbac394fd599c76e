// Control properties and batches, event handlers and UI-event delivery,
// key filters, the dragged control and the constraint kind tables.
#include "libraries/strings/containers/collection.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/tests/ctrl_fixture.h"

using namespace ctrltest;

namespace {

// A label class whose setOrigin, setVisible, setEnabled and setData slots
// also write their names.
std::vector<std::string> *slotLog;
// The name goes into the log before the call is passed on, so the log shows the order in which
// slots are entered, and the base result is returned unchanged. slotLog is used without a null
// check: a test must point it at a live vector before it makes a LoggingClass control.
IErrorClass *logOrigin(IControlBaseClass *o, int32_t x, int32_t y) {
  slotLog->push_back("origin");
  return IControlBaseClass_setOrigin(o, x, y);
}
IErrorClass *logVisible(IControlBaseClass *o, int32_t v) {
  slotLog->push_back("visible");
  return IControlBaseClass_setVisible(o, v);
}
IErrorClass *logEnabled(IControlBaseClass *o, int32_t v) {
  slotLog->push_back("enabled");
  return IControlBaseClass_setEnabled(o, v);
}
IErrorClass *logData(IControlBaseClass *o, intptr_t v) {
  slotLog->push_back("data");
  return IControlBaseClass_setData(o, v);
}
// labelFill copies a whole template over the table, so it has to run first; the four overrides
// would be wiped if it came after them.
void loggingFill(void *table) {
  labelFill(table);
  IControlInteractive_Methods *m = (IControlInteractive_Methods *)table;
  m->common.setOrigin = logOrigin;
  m->common.setVisible = logVisible;
  m->common.setEnabled = logEnabled;
  m->common.setData = logData;
}
// Differs from LabelClass in its id and table filler; the sizes, destructor, initialiser and maker
// are the label's. The table size must stay that of IControlInteractive_Methods, because
// loggingFill writes through that type.
const IControlBase_ClassInfo LoggingClass = {
    0x1060079, IControlInteractive_SlotCount, sizeof(IControlInteractive_Methods), sizeof(IControlInteractiveClass),
    loggingFill, 16, labelDestructor, labelInitialise, makeLabel};

// Finds the live registration whose user pointer is the given handler record. Entries already
// unlinked, or whose type mask has dropped to 0, are passed over, so null means that no events are
// wanted for that user.
UIControl_EventsTargetItem *targetOf(UIControl_Control *c, void *user) {
  for (UIControl_EventsTargetItem *t = c->eventTargets; t != nullptr; t = t->next)
    if (!t->unlinked && t->user == user && t->typeMask != 0) return t;
  return nullptr;
}

// pressed is 1 for a press and 0 for a release. The client's onKey receives the opposite sense, so
// keyEvent('q', 1) ends up as the line "key 113 0".
UIEvent keyEvent(int code, int pressed) { return UIEvent{UIEvent_Key, {code, pressed, 0, 0}, nullptr, 0}; }

TEST_F(CtrlTest, BatchUpdateSendsOneFlaggedRunAndTheSpecialFields) {
  ImageRig_run([this] {
    openAll();
    std::vector<std::string> lines;
    slotLog = &lines;
    IControlBaseClass *a = make(LoggingClass, 5, 5, 40, 30);
    std::vector<uint32_t> log;
    Recorder rec(ctx, &log);
    // The filter sits on the implementation's animation chain, so the log shows the property
    // messages that come out of the batch rather than the calls that went in.
    ASSERT_EQ(UIControl_Control_Animation_addAnimateeFilter(a->data.implementation, &rec.filter), 0);
    int32_t values[IControlBase_UpdateProperties] = {};
    // The array is indexed by property number: 2 is the width and 3 the height, as the dimensions
    // read back below show.
    values[2] = 70;
    values[3] = 25;
    // One bit per property number: 0xC is bits 2 and 3, so the zeros in the rest of values are not
    // written.
    uint32_t dirty[2] = {0xC, 0};
    // Drops whatever was logged while the control was made, so that the check below covers the
    // update alone.
    lines.clear();
    EXPECT_EQ(IControlBase_update(a, values, dirty, 0, 0, 1, 1, 0, 0), nullptr);
    // Each write but the last carries 0x40000000, which holds it in the batch. The plain write of
    // property 3 ends the batch and applies both, which is why no propertyTarget is left
    // afterwards.
    EXPECT_EQ(log, (std::vector<uint32_t>{2u | 0x40000000u, 3u}));
    int32_t w = 0, h = 0;
    IControlBaseClass_getDimensions(a, &w, &h);
    EXPECT_EQ(w, 70);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(a->data.propertyTarget, nullptr);
    // The special mask was 0, so the origin, visible, enabled and data arguments were ignored even
    // though two of them were 1.
    EXPECT_TRUE(lines.empty());
    // Special bits alone, in slot order.
    uint32_t none[2] = {0, 0};
    log.clear();
    // Special bits 0x1, 0x2, 0x4 and 0x8 select origin, visible, enabled and data. 0x6 therefore
    // calls the middle two, and the values 3, 4 and 77 go unused.
    EXPECT_EQ(IControlBase_update(a, values, none, 3, 4, 1, 1, 77, 0x6), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"visible", "enabled"}));
    lines.clear();
    EXPECT_EQ(IControlBase_update(a, values, none, 3, 4, 1, 1, 77, 0xF), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"origin", "visible", "enabled", "data"}));
    EXPECT_EQ(IControlBaseClass_getData(a), 77);
    EXPECT_EQ(number(IControlBase_update(nullptr, values, dirty, 0, 0, 0, 0, 0, 0)), 8);
    // Has to come before the release, while the control's implementation can still be reached. rec
    // is a local whose destroy does nothing, so the chain must not keep it past this scope.
    UIControl_Control_Animation_removeAnimateeFilter(a->data.implementation, &rec.filter);
    IUnknown_release(a);
    closeAll();
  });
}

TEST_F(CtrlTest, PropertyWritesAndTheBatchTarget) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass, 5, 5, 40, 30);
    const IControlBase_Methods *m = IControlBase_methods(a);
    // A flagged write then a plain one: both applied, no target left.
    EXPECT_EQ(m->setProperty(a, 0 | 0x40000000, 11), nullptr);
    // The flagged write opened a target that holds x = 11 until an unflagged write arrives.
    EXPECT_NE(a->data.propertyTarget, nullptr);
    int32_t x = 0, y = 0;
    IControlBaseClass_getPosition(a, &x, &y);
    EXPECT_EQ(x, 5); // deferred
    // Without the flag this write closes the batch: the held x = 11 and this y = 12 take effect
    // together.
    EXPECT_EQ(m->setProperty(a, 1, 12), nullptr);
    EXPECT_EQ(a->data.propertyTarget, nullptr);
    IControlBaseClass_getPosition(a, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
    int32_t v = 0;
    EXPECT_EQ(m->getProperty(a, 1, &v), nullptr);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(number(m->getProperty(a, 1, nullptr)), 8);
    // A flagged write that fails drops the batch: its recorded values never
    // reach the control with a later, unrelated write.
    EXPECT_EQ(m->setProperty(a, 2 | 0x40000000, 99), nullptr);
    // The number below the flag is no valid property, so the write fails with 8 and the open
    // target goes with it, including the width of 99 recorded just before.
    EXPECT_EQ(number(m->setProperty(a, 0x3FFFFFF0 | 0x40000000, 1)), 8);
    EXPECT_EQ(a->data.propertyTarget, nullptr);
    EXPECT_EQ(m->setProperty(a, 1, 13), nullptr);
    int32_t w = 0, h = 0;
    IControlBaseClass_getDimensions(a, &w, &h);
    // Still the width the control was made with. Had the target survived the failure, the plain
    // write of y would have applied 99 here.
    EXPECT_EQ(w, 40);
    IControlBaseClass_getPosition(a, &x, &y);
    EXPECT_EQ(y, 13);
    IUnknown_release(a);
    closeAll();
  });
}

TEST_F(CtrlTest, HandlerMasksMergeAndGo) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass);
    std::vector<std::string> lines;
    Client client;
    makeClient(&client, ctx, &lines);
    IUnknownBaseClass *h = &client.object.base;
    const IControlBase_Methods *m = IControlBase_methods(a);
    // Two registrations of one handler share a record: the masks combine to 0x4 | 0x10 = 0x14, and
    // the handler is claimed once, taking its count from 1 to 2.
    EXPECT_EQ(m->registerEventHandler(a, 0, 0x4, 0, h), nullptr);
    EXPECT_EQ(m->registerEventHandler(a, 0, 0x10, 0, h), nullptr);
    ASSERT_NE(a->data.eventHandlers, nullptr);
    EXPECT_EQ(Collection_getCount(a->data.eventHandlers), 1);
    IControlBase_EventHandler *r = getEventHandler(a, h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(h->refCount, 2);
    // The record, not the handler itself, is the user of the control's event target, so the lookup
    // goes by r.
    ASSERT_NE(targetOf(a->data.implementation, r), nullptr);
    EXPECT_EQ(targetOf(a->data.implementation, r)->typeMask, 0x14u);
    EXPECT_EQ(m->deregisterEventHandler(a, 0, 0x4, 0, h), nullptr);
    // 0x14 without 0x4 leaves 0x10. A record stays as long as its mask has bits left.
    EXPECT_EQ(targetOf(a->data.implementation, r)->typeMask, 0x10u);
    // Empty masks are an error when deregistering, whereas registerEventHandler with empty masks
    // removes the handler, as shown further down.
    EXPECT_EQ(number(m->deregisterEventHandler(a, 0, 0, 0, h)), 8);
    EXPECT_EQ(number(m->deregisterEventHandler(a, 0, 0x4, 0, nullptr)), 8);
    // Handler data: a changed value destroys the old one, the same value
    // nothing.
    static std::vector<intptr_t> destroyed;
    // The vector is static because a lambda without captures, which is what converts to a plain
    // function pointer, can reach it. It outlives the test body, so it is emptied here in case the
    // test runs again in the same process.
    destroyed.clear();
    auto destroy = [](intptr_t d) { destroyed.push_back(d); };
    EXPECT_EQ(IControlBaseClass_setEventHandlerData(a, h, 5, destroy), nullptr);
    EXPECT_EQ(IControlBaseClass_setEventHandlerData(a, h, 5, destroy), nullptr);
    EXPECT_TRUE(destroyed.empty());
    // Replacing 5 by 6 passes the old value 5 to the destroy function; 6 is now held and is
    // destroyed only when the record goes.
    EXPECT_EQ(IControlBaseClass_setEventHandlerData(a, h, 6, destroy), nullptr);
    EXPECT_EQ(destroyed, (std::vector<intptr_t>{5}));
    EXPECT_EQ(IControlBaseClass_getEventHandlerData(a, h), 6);
    // The control was never registered as its own handler, so there is no record to hold the data.
    EXPECT_EQ(number(IControlBaseClass_setEventHandlerData(a, &a->base, 1, nullptr)), 8);
    // All events: the record goes, its data destroyed, the handler released
    // once.
    EXPECT_EQ(m->deregisterEventHandler(a, 0, 0x7FFFFF, 0, h), nullptr);
    // 0x7FFFFF covers the remaining 0x10, so nothing is left in the mask and the record is
    // dropped.
    EXPECT_EQ(getEventHandler(a, h), nullptr);
    EXPECT_EQ(destroyed, (std::vector<intptr_t>{5, 6}));
    EXPECT_EQ(h->refCount, 1);
    // Masks (0, 0) with a handler remove it altogether.
    EXPECT_EQ(m->registerEventHandler(a, 0, 0x4, 0, h), nullptr);
    EXPECT_EQ(m->registerEventHandler(a, 0, 0, 0, h), nullptr);
    EXPECT_EQ(getEventHandler(a, h), nullptr);
    EXPECT_EQ(h->refCount, 1);
    // The control's end releases what it still holds.
    EXPECT_EQ(m->registerEventHandler(a, 0, 0x800, 0, h), nullptr);
    EXPECT_EQ(h->refCount, 2);
    IUnknown_release(a);
    EXPECT_EQ(h->refCount, 1);
    // dropClient expects a count of 1, so it has to follow the control's release, which gives back
    // the reference taken for mask 0x800.
    dropClient(&client);
    closeAll();
  });
}

TEST_F(CtrlTest, KeysGoToThePressedControlThroughTheFilters) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass, 0, 0, 40, 30), *b = make(LabelClass, 50, 0, 40, 30);
    commit();
    std::vector<std::string> lines;
    Client client;
    makeClient(&client, ctx, &lines);
    IUnknownBaseClass *h = &client.object.base;
    // Mask 0x3 takes in both the press and the release. b gets no handler, so each line in the log
    // must have come through a.
    ASSERT_EQ(IControlBase_methods(a)->registerEventHandler(a, 0, 0x3, 0, h), nullptr);
    // Press on a, release through b: the release reaches a.
    UIEvent down = keyEvent('q', 1), up = keyEvent('q', 0);
    EXPECT_NE(IControlBase_processUIEvent(&a->base, &down), 0);
    // Sent to b, yet handled: a release follows the control that took the press of the same key,
    // wherever it arrives.
    EXPECT_NE(IControlBase_processUIEvent(&b->base, &up), 0);
    // The second number is the up flag, 0 for the press and 1 for the release; 113 is the code of
    // 'q'.
    EXPECT_EQ(lines, (std::vector<std::string>{"key 113 0", "key 113 1"}));
    // A release without its press goes nowhere.
    lines.clear();
    // The first release used up the remembered press, so the same event now finds no control to go
    // to and the result is 0.
    EXPECT_EQ(IControlBase_processUIEvent(&b->base, &up), 0);
    EXPECT_TRUE(lines.empty());
    // Filters {2, 'a'..'z'}: 'q' passes, '1' does not.
    const IControlInteractive_Methods *im = (const IControlInteractive_Methods *)a->base.methodTable;
    EXPECT_EQ(im->addKeyFilter(a, 2, 'a', 'z', h), nullptr);
    UIEvent one = keyEvent('1', 1), oneUp = keyEvent('1', 0);
    EXPECT_NE(IControlBase_processUIEvent(&a->base, &down), 0);
    // '1' is 49, outside the range 97 to 122, so the press is not handled. Its release below adds
    // no line either, since no control took the press.
    EXPECT_EQ(IControlBase_processUIEvent(&a->base, &one), 0);
    IControlBase_processUIEvent(&a->base, &oneUp);
    IControlBase_processUIEvent(&a->base, &up);
    EXPECT_EQ(lines, (std::vector<std::string>{"key 113 0", "key 113 1"}));
    // A filter of kind 3 alone drops every key; kind 0 removes the filters.
    EXPECT_EQ(im->addKeyFilter(a, 0, 0, 0, h), nullptr);
    // The range filter was removed just before, because with it still in place 'q' would have had
    // a filter that lets it through.
    EXPECT_EQ(im->addKeyFilter(a, 3, 0, 0, h), nullptr);
    lines.clear();
    EXPECT_EQ(IControlBase_processUIEvent(&a->base, &down), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(number(im->addKeyFilter(a, 4, 0, 0, h)), 8);
    // With the filters gone, the zero result below can come only from the control being disabled.
    EXPECT_EQ(im->addKeyFilter(a, 0, 0, 0, h), nullptr);
    // A disabled control takes no UI event.
    EXPECT_EQ(number(IControlBaseClass_setEnabled(a, 0)), 0);
    EXPECT_EQ(IControlBase_processUIEvent(&a->base, &down), 0);
    EXPECT_TRUE(lines.empty());
    IUnknown_release(a);
    IUnknown_release(b);
    dropClient(&client);
    closeAll();
  });
}

TEST_F(CtrlTest, TheDraggedControlIsFollowedEvenWhenDisabled) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass), *b = make(LabelClass, 60, 10);
    // Type 0x10000 starts a drag and 0x40000 ends it.
    UIControl_Event start = {1, 0x10000, 0, {}}, end = {1, 0x40000, 0, {}};
    EXPECT_EQ(IControlInteractiveClass_onEventInternal(a, a->data.implementation, &start), 1u);
    EXPECT_EQ(UIControlContext_getDragControl(uc), a->data.implementation);
    // The context holds a reference to the control being dragged, hence 1 + 1.
    EXPECT_EQ(a->base.refCount, 2);
    // A second control starting a drag releases the first.
    EXPECT_EQ(IControlInteractiveClass_onEventInternal(b, b->data.implementation, &start), 1u);
    EXPECT_EQ(UIControlContext_getDragControl(uc), b->data.implementation);
    EXPECT_EQ(a->base.refCount, 1);
    EXPECT_EQ(b->base.refCount, 2);
    // Disabled in the middle of its drag, the control still ends it.
    EXPECT_EQ(number(IControlBaseClass_setEnabled(b, 0)), 0);
    // b is still the context's drag control, so the end event gets through although b is disabled;
    // it clears the drag control and gives the reference back.
    EXPECT_EQ(IControlInteractiveClass_onEventInternal(b, b->data.implementation, &end), 1u);
    EXPECT_EQ(UIControlContext_getDragControl(uc), nullptr);
    EXPECT_EQ(b->base.refCount, 1);
    // Drag-over candidates: two adds keep two references, one removal drops one.
    const IControlInteractive_Methods *im = (const IControlInteractive_Methods *)a->base.methodTable;
    EXPECT_EQ(im->addDragOverCandidate(a, &b->base), nullptr);
    EXPECT_EQ(im->addDragOverCandidate(a, &b->base), nullptr);
    // Its own reference and two for the duplicate candidates: the list does not merge equal
    // entries.
    EXPECT_EQ(b->base.refCount, 3);
    EXPECT_EQ(im->removeDragOverCandidate(a, &b->base), nullptr);
    EXPECT_EQ(b->base.refCount, 2);
    // A null control is answered with 9 rather than an error.
    EXPECT_EQ(im->getInteractionStyle(nullptr), 9);
    IUnknown_release(a); // finalise releases the candidate left
    EXPECT_EQ(b->base.refCount, 1);
    IUnknown_release(b);
    closeAll();
  });
}

// One call into a stub: entry is the number that stub writes for itself, kind the layout number it
// was given.
struct Called {
  int entry;
  int kind;
};
// The stubs push here without a null check, so it must be set before they are installed and a
// constraint call is made.
std::vector<Called> *featureLog;
int fAdd(UIControl_Control *, int kind, int32_t) { return featureLog->push_back({11, kind}), 0; }
int fPercent(UIControl_Control *, int kind, int32_t) { return featureLog->push_back({12, kind}), 0; }
int fRemove(UIControl_Control *, int kind) { return featureLog->push_back({13, kind}), 0; }
int fEnable(UIControl_Control *, int kind) { return featureLog->push_back({10, kind}), 0; }
// The result 7, like the 3 from fQuery, differs from the 0 of the others so that the test can see
// it passed back to the caller.
int fDisable(UIControl_Control *, int kind) { return featureLog->push_back({9, kind}), 7; }
int fQuery(UIControl_Control *, int kind) { return featureLog->push_back({14, kind}), 3; }

TEST_F(CtrlTest, ConstraintKindsMapToLayoutNumbers) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass);
    const IControlBase_Methods *m = IControlBase_methods(a);
    // No feature entries: nothing done.
    EXPECT_EQ(m->addConstraint(a, 0, 5), nullptr);
    // With no entry to ask, the query answers 0 and the add above still reports success.
    EXPECT_EQ(m->queryConstraints(a, 1), 0);
    std::vector<Called> calls;
    featureLog = &calls;
    uc->features.addConstraint = fAdd;
    uc->features.addPercentageConstraint = fPercent;
    uc->features.removeConstraints = fRemove;
    uc->features.enableConstraints = fEnable;
    uc->features.disableConstraints = fDisable;
    uc->features.queryConstraints = fQuery;
    EXPECT_EQ(m->addConstraint(a, 0, 5), nullptr);
    EXPECT_EQ(m->addConstraint(a, 12, 5), nullptr);
    EXPECT_EQ(m->addConstraint(a, 23, 5), nullptr);
    EXPECT_EQ(m->addConstraint(a, 24, 5), nullptr);
    EXPECT_EQ(m->addPercentageConstraint(a, 18, 50), nullptr);
    EXPECT_EQ(m->removeConstraints(a, 0), nullptr);
    EXPECT_EQ(m->removeConstraints(a, 25), nullptr);
    EXPECT_EQ(m->enableConstraints(a, 1), nullptr);
    EXPECT_EQ(number(m->disableConstraints(a, 24)), 7);
    EXPECT_EQ(m->queryConstraints(a, 18), 3);
    std::vector<std::pair<int, int>> got;
    for (const Called &c : calls) got.push_back({c.entry, c.kind});
    // Pairs are in call order. Adding kinds 0, 12, 23 and 24 gives layout numbers 8, 2, 21 and 0.
    // Removing, enabling, disabling and querying use another numbering: kind 24 is 0 when added
    // but 53 when disabled, and kind 18 is 22 as a percentage but 37 in a query. Removing kinds 0
    // and 25 both give 36.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{
                       {11, 8}, {11, 2}, {11, 21}, {11, 0}, {12, 22}, {13, 36}, {13, 36}, {10, 40}, {9, 53}, {14, 37}}));
    // The stubs write to the local calls vector, so they are taken out before it goes. The reset
    // also clears dispEngInitialise, which is therefore set again.
    uc->features = {};
    features.dispEngInitialise = ControlsDispEng;
    uc->features.dispEngInitialise = ControlsDispEng;
    EXPECT_EQ(number(IControlBaseClass_addConstraint(nullptr, 0, 0)), 8);
    IUnknown_release(a);
    closeAll();
  });
}

} // namespace
