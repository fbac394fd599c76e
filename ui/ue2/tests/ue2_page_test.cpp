// The page handle over a recording page object: its members reach their
// slots with the arguments given, results converted or dropped as each
// member says, the checks this layer adds (a null document or out), and a
// batch applied through the page's own slots at the cache's end.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

// rec has to stay the first member: the same address is read as an IControlObj, as a Rec by the
// fixture's helpers and as a RecPage by RP, and those casts rest on it.
struct RecPage {
  Rec rec;
  int32_t remembered, synchronous;
  const char16_t *title;
};
// An unchecked cast, valid just for objects made by createPage below.
RecPage *RP(IControlObj *o) { return (RecPage *)o; }
// Makes an error with code 8 in the object's own context. A member that converts its slot's result
// then returns 8, and one that drops it returns 0, so a test can tell the two apart.
IErrorClass *bad8(IControlObj *o) { return IError_createError(o->base.context, 8); }

IErrorClass *rpSetDocument(IControlObj *o, IUnknownBaseClass *viewer) {
  note(viewer != nullptr ? "setDocument some" : "setDocument none");
  return viewer != nullptr ? nullptr : bad8(o);
}
// A page equal to the remembered one returns before the note, so setting page 3 twice leaves a
// single "setPage 3" in the log.
IErrorClass *rpSetPage(IControlObj *o, int32_t page) {
  if (page == RP(o)->remembered) return nullptr;
  note("setPage " + S(page));
  RP(o)->remembered = page;
  return nullptr;
}
IErrorClass *rpGetPage(IControlObj *o, int32_t *page) {
  if (page == nullptr) return bad8(o);
  *page = RP(o)->remembered;
  return nullptr;
}
IErrorClass *rpFitTo(IControlObj *o, int32_t w, int32_t h) {
  note("fitTo " + S(w) + " " + S(h));
  return bad8(o); // dropped by the member
}
// maxChars is logged but does not shorten the copy: the full title goes back even for 0, so the
// empty string the test expects then is the member's work. The caller owns the copy.
IErrorClass *rpGetTitle(IControlObj *o, int32_t maxChars, uint16_t **title) {
  note("getTitle " + S(maxChars));
  *title = nullptr;
  if (const char16_t *t = RP(o)->title) {
    // Counts UTF-16 units, not characters. The test's title has 13, the last character taking a
    // surrogate pair, so 28 bytes are copied with the terminator.
    size_t n = std::char_traits<char16_t>::length(t);
    *title = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
    memcpy(*title, t, (n + 1) * 2);
  }
  return nullptr;
}
IErrorClass *rpSetFlowMode(IControlObj *, int32_t mode) { return note("setFlowMode " + S(mode)), nullptr; }
int32_t rpGetFlowMode(IControlObj *) { return 1; }
IErrorClass *rpSetOnDemand(IControlObj *o, intptr_t on) {
  note("setOnDemandConfig " + S(on));
  return bad8(o); // dropped
}
IErrorClass *rpSetSynchronous(IControlObj *o, int32_t on) {
  RP(o)->synchronous = on;
  return bad8(o); // dropped
}
IErrorClass *rpGetSynchronous(IControlObj *o, int32_t *on) {
  *on = RP(o)->synchronous;
  return nullptr;
}
// Writes two outs and leaves the others as they were. capabilities may be null, which the note
// records; startFlag and startX are written without a check.
IErrorClass *rpLimits(IControlObj *, int32_t *capabilities, int32_t *startFlag, int32_t *, int32_t *, int32_t *startX,
                      int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                      int32_t *) {
  note(capabilities == nullptr ? "limits without capabilities" : "limits");
  *startFlag = 1;
  *startX = 42;
  return nullptr;
}
uint32_t rpItemType(IControlObj *, int32_t x, int32_t, int32_t) { return x == 50 ? 0x80000 : 0; }
// A miss succeeds without touching *url, which lets the test see whether the member presets it. A
// hit hands over an allocated string that the caller frees.
IErrorClass *rpLink(IControlObj *, int32_t x, int32_t, int32_t, char **url) {
  if (x == 50) *url = Ustring_strdup("https://example.org/a");
  return nullptr;
}
// The value 9 is this recorder's way to ask for an error; other values succeed.
IErrorClass *rpCacheZooming(IControlObj *o, int32_t on) { return on == 9 ? bad8(o) : nullptr; }

// recFill runs first so that the page's entries stand over whatever it put in the same slots.
void fillPage(void *table) {
  recFill(table);
  IControlPage_Methods *t = (IControlPage_Methods *)table;
  t->setDocument = rpSetDocument;
  t->setPage = rpSetPage;
  t->getPage = rpGetPage;
  t->fitTo = rpFitTo;
  t->getTitle = rpGetTitle;
  t->setFlowMode = rpSetFlowMode;
  t->getFlowMode = rpGetFlowMode;
  t->setOnDemandConfig = rpSetOnDemand;
  t->setSynchronous = rpSetSynchronous;
  t->getSynchronous = rpGetSynchronous;
  t->getSelectionLimits = rpLimits;
  t->getDocumentItemTypeAtPosition = rpItemType;
  t->getLinkUrlAtPosition = rpLink;
  t->setCacheZooming = rpCacheZooming;
}

// Stands in the control manager's createControl slot. The object is allocated at RecPage's size,
// not Rec's, because the page slots write past the Rec part.
IUnknownBaseClass *createPage(IUnknownBaseClass *self, CtrlRunTimeContext *, InterfaceID id, int32_t controlId,
                              const char *, int32_t, int32_t) {
  RecPage *r = (RecPage *)IUnknownBaseClass_new(self->context, sizeof(RecPage), RecClassId, IControlPage_SlotCount,
                                                fillPage, recDestructor);
  if (r == nullptr) return nullptr;
  r->rec.reported = id;
  r->rec.controlId = controlId;
  // Starting at -1 makes page 0 count as a change, and gives getPage a value that differs from the
  // 5 the test puts in its out.
  r->remembered = -1;
  return &r->rec.base.base;
}

class UE2PageTest : public UE2Test {
protected:
  void SetUp() override {
    // The base set-up comes first because the next line patches controlManager's method table.
    // Pages created later are then RecPages, which the casts in the slots and tests need.
    UE2Test::SetUp();
    ((IControlMgr_Methods *)controlManager->methodTable)->createControl = createPage;
  }
};

TEST_F(UE2PageTest, MembersReachTheirSlots) {
  run([&] {
    UE2Page *page = nullptr, *other = nullptr;
    ASSERT_EQ(number(UE2Page_create(app, nullptr, 30, 0, 0, &page)), 0);
    ASSERT_EQ(number(UE2Page_create(app, nullptr, 31, 0, 0, &other)), 0);
    int32_t v = 5;
    EXPECT_EQ(number(UE2Page_getPage(page, &v)), 0);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(number(UE2Page_getPage(page, nullptr)), 8); // the interface's answer
    // Refused before the slot is reached: the expected log holds no "setDocument none".
    EXPECT_EQ(number(UE2Page_setDocument(page, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Page_setDocument(page, &other->control)), 0);
    EXPECT_EQ(number(UE2Page_setPage(page, 3)), 0);
    EXPECT_EQ(number(UE2Page_setPage(page, 3)), 0); // one change only
    // The slot returns error 8 here, so a result of 0 shows that the member drops it.
    // setOnDemandConfig and setSynchronous below work the same way.
    EXPECT_EQ(number(UE2Page_fitTo(page, 200, 0x7FFFFFFF)), 0);
    EXPECT_EQ(number(UE2Page_setFlowMode(page, 0)), 0);
    EXPECT_EQ(number(UE2Page_getFlowMode(page, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(number(UE2Page_getFlowMode(page, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Page_setOnDemandConfig(page, 1)), 0);
    EXPECT_EQ(number(UE2Page_setSynchronous(page, 1)), 0);
    EXPECT_EQ(number(UE2Page_getSynchronous(page, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(number(UE2Page_getSynchronous(page, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Page_setCacheZooming(page, 9)), 8); // converted
    // Starts non-null so that the null check below proves the out was written.
    char *title = (char *)"x";
    EXPECT_EQ(number(UE2Page_getTitle(page, 24, &title)), 0);
    EXPECT_EQ(title, nullptr);
    EXPECT_EQ(number(UE2Page_getTitle(page, 24, nullptr)), UE2Error_BadArgument);
    // A title is handed out as UTF-8, tabs as spaces; none for no characters.
    RP((IControlObj *)page->control.controlInterface)->title = u"Sheet\tOne \u20AC\U0001F600";
    EXPECT_EQ(number(UE2Page_getTitle(page, 24, &title)), 0);
    EXPECT_STREQ(title, "Sheet One \xE2\x82\xAC\xF0\x9F\x98\x80");
    Pal_Mem_free(title);
    EXPECT_EQ(number(UE2Page_getTitle(page, 0, &title)), 0);
    EXPECT_STREQ(title, "");
    Pal_Mem_free(title);
    RP((IControlObj *)page->control.controlInterface)->title = nullptr;
    char *url = (char *)"kept";
    EXPECT_EQ(number(UE2Page_getLinkUrlAtPosition(page, 5, 5, 5, &url)), 0);
    // The miss left the out alone, so a caller has to set its pointer before the call to tell a
    // miss from a hit.
    EXPECT_STREQ(url, "kept");
    EXPECT_EQ(number(UE2Page_getLinkUrlAtPosition(page, 5, 5, 5, nullptr)), UE2Error_BadArgument);
    uint32_t kind = 7;
    EXPECT_EQ(number(UE2Page_getDocumentItemTypeAtPosition(page, 50, 5, 5, &kind)), 0);
    EXPECT_EQ(kind, 0x80000u);
    EXPECT_EQ(number(UE2Page_getLinkUrlAtPosition(page, 50, 5, 5, &url)), 0);
    EXPECT_STREQ(url, "https://example.org/a");
    Pal_Mem_free(url);
    EXPECT_EQ(number(UE2Page_getDocumentItemTypeAtPosition(page, 5, 5, 5, nullptr)), UE2Error_BadArgument);
    int32_t w[13] = {};
    EXPECT_EQ(number(UE2Page_getSelectionLimits(page, nullptr, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7],
                                                &w[8], &w[9], &w[10], &w[11], &w[12])),
              0);
    // w[0] receives startFlag and w[3] startX, so the sum is 1 * 100 + 42 = 142.
    EXPECT_EQ(w[0] * 100 + w[3], 142);
    // One missing out among these is enough for a refusal before the slot, hence the single
    // "limits" line in the log.
    EXPECT_EQ(number(UE2Page_getSelectionLimits(page, nullptr, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7],
                                                &w[8], &w[9], &w[10], &w[11], nullptr)),
              UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Page_getPage(nullptr, &v)), UE2Error_InvalidHandle);
    UE2Page_destroy(other);
    UE2Page_destroy(page);
  });
  EXPECT_EQ(take(), (Lines{"setDocument some", "setPage 3", "fitTo 200 2147483647", "setFlowMode 0",
                           "setOnDemandConfig 1", "getTitle 24", "getTitle 24", "getTitle 0", "limits without capabilities"}));
}

// The page's batch: background first, then the recorded values through the
// page's own slots (numbered properties, then visibility), then the focus
// index; a failing background leaves the cache open for a retry.
TEST_F(UE2PageTest, TheBatchIsAppliedNotDropped) {
  UE2Page *page = nullptr;
  run([&] { ASSERT_EQ(number(UE2Page_create(app, nullptr, 30, 0, 0, &page)), 0); });
  // Empties the log so that the comparison at the end covers the batch alone.
  take();
  run([&] {
    EXPECT_EQ(number(UE2Page_endPropertyCache(page)), 0); // none open
    ASSERT_EQ(number(UE2Page_beginPropertyCache(page)), 0);
    EXPECT_EQ(number(UE2Page_setPosition(page, 11, 22)), 0);
    EXPECT_EQ(number(UE2Page_setVisible(page, 0)), 0);
    EXPECT_EQ(number(UE2Page_setFocusIndex(page, 4)), 0);
    // Recorded last yet applied first: the order at the end of the cache does not follow the order
    // of these calls. The colour 0x123 shows up in the log as 291.
    EXPECT_EQ(number(UE2Page_setBackgroundProperties(page, 1, 0x123, 0)), 0);
    ((Rec *)page->control.controlInterface)->failingHigh = 1ull << (62 - 32);
    // The slot notes its call before it fails, and the failure stops the batch there, so position,
    // visibility and focus index are still pending for the second try.
    EXPECT_EQ(number(UE2Page_endPropertyCache(page)), 0x77);
    EXPECT_NE(page->control.propertyCache, nullptr);
    ((Rec *)page->control.controlInterface)->failingHigh = 0;
    EXPECT_EQ(number(UE2Page_endPropertyCache(page)), 0);
    EXPECT_EQ(page->control.propertyCache, nullptr);
    UE2Page_destroy(page);
  });
  Lines log = take();
  Lines want = {"updateBackground style=0 path=null imageAlpha=0 colour=291 colourAlpha=0 tile=0x0 auto=0 share=0 "
                "orientation=0 margins=0,0,0,0 flags=8"};
  // The background line is expected twice, once for the failed end and once for the retry.
  want.push_back(want[0]);
  // 1073741824 is 0x40000000, the more-follows flag on property 0; property 1 closes the pair
  // without it. These values appear once, since the failed end did not get as far.
  want.insert(want.end(), {"setProperty 1073741824 11", "setProperty 1 22", "setVisible 0", "setFocusIndex 4"});
  EXPECT_EQ(log, want);
}

} // namespace
