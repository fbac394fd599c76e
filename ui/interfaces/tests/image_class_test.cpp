// The image class made through the control manager: its settings read back
// and unchanged settings left alone, the placeholder range (unsigned 0..3),
// the batch update's flags, the ids it answers, and the delivery of decode
// events to a client's onDecode (0x8 with an error of the event's code,
// other codes bare, anything else to the interactive delivery).
#include <stdint.h>

#include <string>
#include <vector>

#include "ui/component/event_classes.h"
#include "ui/controls/base/control.h"
#include "ui/interfaces/ctrl_image.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// Each test sets the image up through its method table and reads the result back through the same
// table, the control's fields or the client's list of lines. Decode events are not raised by
// loading a picture: the fixture's fire puts them straight into the underlying control, which
// passes them to the registered client object. The client has to be registered before anything is
// fired, and its lines build up until a test clears them.
typedef IControlBaseClass B;

const IControlImage_Methods *M(B *o) { return (const IControlImage_Methods *)o->base.methodTable; }

// A hand-built event object. The base has to stay the first member, because the callbacks cast the
// object pointer they receive back to DecodeClient. The callbacks only append text, so a test can
// compare order and arguments in one go.
struct DecodeClient {
  IUnknownBaseClass base;
  void *table[12];
  std::vector<std::string> lines;
  static uintptr_t onDecode(IControlEventClass *s, int32_t code, IUnknownBaseClass *error) {
    // The number is read before the release below, which may drop the last reference to the error.
    // A missing error is written as -1, so it can't be mistaken for an error numbered 0.
    int n = error != nullptr ? IErrorClass_getNumber((IErrorClass *)error) : -1;
    IUnknown_release(error);
    ((DecodeClient *)s)->lines.push_back("decode " + std::to_string(code) + " " + std::to_string(n));
    return 0;
  }
  static uintptr_t onFocus(IControlEventClass *s, int32_t gained) {
    ((DecodeClient *)s)->lines.push_back("focus " + std::to_string(gained));
    return 0;
  }
  void init(Kelda_Context *ctx) {
    base = {};
    for (void *&p : table) p = nullptr;
    table[0] = (void *)IUnknownBaseClass_queryInterface;
    table[1] = (void *)IUnknownBaseClass_addRef;
    table[2] = (void *)IUnknownBaseClass_release;
    table[3] = (void *)onFocus;
    table[11] = (void *)onDecode;
    base.methodTable = (IUnknown_Methods *)table;
    // Twelve counted methods make slot 11, the decode callback, the last one inside the table. The
    // slots from 4 to 10 stay null.
    base.methodCount = 12;
    // The client is a member of the fixture and not a heap object. This first reference stands for
    // the fixture, so balanced addRef and release calls don't bring the count to zero.
    base.refCount = 1;
    base.interfaceId = IControlImageEventClass_ID;
    base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &base.mutex), 0);
  }
};

class ImageClass : public ManagerTest {
protected:
  void SetUp() override {
    ManagerTest::SetUp();
    o = make(IControlImageClass_ID, 4);
    ASSERT_NE(o, nullptr);
    client.init(ctx);
  }
  // The order matters: the client is deregistered while the control still exists, the base class
  // then releases the control and the manager, and the client's mutex goes last, when nothing is
  // left to take it.
  void TearDown() override {
    if (o != nullptr) number(M(o)->interactive.common.deregisterEventHandler(o, 0, 0x7FFFFF, 0x7FF, &client.base));
    ManagerTest::TearDown();
    Pal_Thread_doMutexDestroy(&client.base.mutex);
  }
  uint32_t fire(uint32_t type, uint32_t sub, intptr_t value) {
    UIControl_Event e = {IControlImage_EventClass, type, sub, {value}};
    return UIControl_Control_fireEvent(GetControlImpl(o), &e);
  }
  B *o = nullptr;
  DecodeClient client;
};

TEST_F(ImageClass, SettingsReadBackAndUnchangedOnesAreLeftAlone) {
  const IControlImage_Methods *m = M(o);
  UIControl_Control *c = GetControlImpl(o);
  EXPECT_EQ(m->getThumbnailDisplay(o), 0);
  EXPECT_EQ(number(m->setThumbnailDisplay(o, 6)), 0);
  EXPECT_EQ(m->getThumbnailDisplay(o), 6);
  // The same policy again does not reach the control.
  c->thumbnailPolicy = 7;
  EXPECT_EQ(number(m->setThumbnailDisplay(o, 7)), 0);
  c->thumbnailPolicy = 6;
  EXPECT_EQ(number(m->setSubsampleMode(o, 1, 2, 300)), 0);
  int32_t mode = -1, first = -1, second = -1;
  // An out pointer may be null; the other two values are still delivered.
  EXPECT_EQ(number(m->getSubsampleMode(o, &mode, nullptr, &second)), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(first, -1); // not asked for, not written
  EXPECT_EQ(second, 300);
  // Request bits are kept with a picture decoded at once.
  EXPECT_EQ(number(m->setAsyncRequest(o, 0x23)), 0);
  EXPECT_EQ(m->getAsyncRequest(o), 0x23u);
  EXPECT_EQ(number(m->setDecodeMode(o, 1)), 0);
  EXPECT_EQ(m->getDecodeMode(o), 1);
  EXPECT_EQ(number(m->setRollover(o, 1)), 0);
  // Success from the setter doesn't mean the value was taken: 1 goes in and 0 is read back.
  EXPECT_EQ(m->getRollover(o), 0);
}

TEST_F(ImageClass, PlaceholderIndexesAreZeroToThree) {
  struct Case {
    uint32_t index;
    const char *url;
    int error;
  } cases[] = {{0, "file:///tmp/a.png", 0}, {3, nullptr, 0}, {4, "file:///tmp/a.png", 8},
               {(uint32_t)-1, "file:///tmp/a.png", 8}, {0x80000000u, nullptr, 8}};
  // The index is compared as unsigned: -1 arrives as 0xFFFFFFFF and is refused, where a signed
  // test for at most 3 would let it through. A null url is accepted with index 3 but doesn't
  // excuse a bad index, as 0x80000000 shows.
  for (const Case &k : cases) EXPECT_EQ(number(M(o)->setPlaceholder(o, k.index, k.url)), k.error) << k.index;
  EXPECT_EQ(number(IControlImageClass_setPlaceholder(nullptr, 0, nullptr)), 8);
}

TEST_F(ImageClass, UpdateAppliesOnlyTheFlaggedSettings) {
  const IControlImage_Methods *m = M(o);
  int32_t values[61] = {};
  uint32_t mask[2] = {};
  // Decode mode 1 and subsampling 1, 4, 5 are passed as well, but only the thumbnail flag is set,
  // so the checks below expect those settings still at 0.
  EXPECT_EQ(number(m->update(o, values, mask, 0, 0, 1, 1, 0, 1, 2, 1, 4, 5, IControlImage_UpdateThumbnail)), 0);
  EXPECT_EQ(m->getThumbnailDisplay(o), 2);
  EXPECT_EQ(m->getDecodeMode(o), 0);
  int32_t mode = -1, first = -1, second = -1;
  EXPECT_EQ(number(m->getSubsampleMode(o, &mode, &first, &second)), 0);
  EXPECT_EQ(mode + first + second, 0);
  // The same values again with other flags: now the decode mode, the subsampling and, through 0x8,
  // the data value 77 have to arrive.
  EXPECT_EQ(number(m->update(o, values, mask, 0, 0, 1, 1, 77, 1, 2, 1, 4, 5,
                             0x8 | IControlImage_UpdateDecodeMode | IControlImage_UpdateSubsample)),
            0);
  EXPECT_EQ(m->getDecodeMode(o), 1);
  EXPECT_EQ(m->interactive.common.getData(o), 77);
  EXPECT_EQ(number(m->getSubsampleMode(o, &mode, &first, &second)), 0);
  EXPECT_EQ(std::to_string(mode) + std::to_string(first) + std::to_string(second), "145");
  EXPECT_EQ(number(IControlImageClass_update(nullptr, values, mask, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0)), 8);
}

TEST_F(ImageClass, DecodeEventsReachOnDecode) {
  // The mask 0xFFF includes 0x800, so the silence expected for that code below comes from the
  // delivery and not from a missing registration.
  ASSERT_EQ(number(M(o)->interactive.common.registerEventHandler(o, 0, 0x1800, 0xFFF, &client.base)), 0);
  fire(0, 0x8, 42);
  fire(0, 0x100, 0);
  fire(0, 0x4, 0);
  fire(0, 0x800, 0); // not a decode code: the interactive delivery has nothing for it
  EXPECT_EQ(client.lines, (std::vector<std::string>{"decode 8 42", "decode 256 -1", "decode 4 -1"}));
  // A disabled image tells nothing.
  client.lines.clear();
  // The registration stays in place. The 0x4 fired next was delivered a moment ago, so only the
  // disabled state can hold it back.
  ASSERT_EQ(number(M(o)->interactive.common.setEnabled(o, 0)), 0);
  fire(0, 0x4, 0);
  EXPECT_TRUE(client.lines.empty());
}

TEST_F(ImageClass, ItAnswersItsIdsButNotTheInteractiveOne) {
  for (InterfaceID id : {(InterfaceID)0, (InterfaceID)IControlBaseClass_ID, (InterfaceID)IControlImageClass_ID}) {
    IUnknownBaseClass *q = IUnknown_queryInterface(&o->base, id);
    EXPECT_EQ(q, &o->base) << std::hex << id;
    IUnknown_release(q);
  }
  // The method table begins with the interactive methods, and the tests call them there, yet
  // asking for that interface by id gives null. Callers reach those methods through the image
  // interface.
  EXPECT_EQ(IUnknown_queryInterface(&o->base, IControlInteractiveClass_ID), nullptr);
  EXPECT_EQ(o->base.methodCount, IControlImage_SlotCount);
  EXPECT_EQ(o->data.uiModelType, 15);
}

} // namespace
