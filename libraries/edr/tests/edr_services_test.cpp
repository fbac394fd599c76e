// The focus order and the description of an object's group, the font list
// and the flow-mode settings.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <list>
#include <vector>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_redirection.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_view.h"
#include "libraries/images/gif/gif_decoder.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Builds small documents and checks what the engine reports about them: focus numbers and links,
// fonts, the flow mode, the background image, timed redirections and image animations. Event
// handlers copy what they need from a payload into file-level vectors, which are cleared before
// use and read once the event queue has emptied. The tests that depend on time run on a
// deterministic clock that starts at 1000 and moves only when at() is called, so the expected
// moments are exact. Document calls are made inside withDoc or run, and handles claimed there are
// released before the document goes.
std::vector<std::pair<intptr_t, Edr *>> infos; // kind, document

void infoRecorder(Kelda_Context *, Event *e, void *, int *) {
  auto *p = (Edr_InfoEvent *)e->payload;
  infos.push_back({p->kind, p->doc});
}

// The builders return claimed handles, so a test releases what it gets from them.
class Services : public EdrTest {
protected:
  static Edr_Obj group(Edr *doc, Edr_Obj parent) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, 2, 1, &g), 0);
    return g;
  }
  static Edr_Obj text(Edr *doc, Edr_Obj parent) {
    Edr_Obj t = nullptr;
    EXPECT_EQ(Edr_Primitive_text(doc, parent, 2, &t, (const uint16_t *)u"x", 1), 0);
    return t;
  }
  // Setting the link leaves the Url with the caller, which is why it is destroyed here while the
  // group goes on being used.
  static Edr_Obj link(Edr *doc, Edr_Obj parent, const char *url) {
    Edr_Obj g = group(doc, parent);
    Url *u = Url_createFromUtf8(url);
    EXPECT_EQ(Edr_Obj_setHyperlink(doc, g, u, 0), 0);
    Url_destroy(u);
    return g;
  }
  // A missing link becomes "<null>", so a table of cases can expect it like any other text.
  static std::string text8(const Url *u) {
    if (u == nullptr) return "<null>";
    char *s = Url_toUtf8String(u, 31);
    std::string r = s == nullptr ? "" : s;
    Pal_Mem_free(s);
    return r;
  }
};

// Two links, each with one text: the texts come before their groups in the
// focus order (text 0, link 1, text 2, link 3).
TEST_F(Services, FocusNumbersFollowThePostOrderAndLinksResolve) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *base = Url_createFromUtf8("http://example.com/dir/page.html");
    ASSERT_EQ(Edr_setBaseUrl(doc, base), 0);
    Url_destroy(base);
    Edr_Obj section = group(doc, root);
    Edr_Obj l1 = link(doc, section, "first.html"), t1 = text(doc, l1);
    Edr_Obj l2 = link(doc, section, "/second.html"), t2 = text(doc, l2);
    Edr_Obj plain = text(doc, section);
    // The lookups run under the read lock, and the objects they return are only compared, not
    // released.
    Edr_readLockDocument(doc);
    Edr_Obj expected[] = {t1, l1, t2, l2};
    for (int n = 0; n < 4; n++) EXPECT_EQ(Edr_Obj_findObjectById(doc, n), expected[n]) << n;
    // Four numbers are in use, so neither the plain text nor the section that holds the links has
    // one.
    EXPECT_EQ(Edr_Obj_findObjectById(doc, 4), nullptr);
    Edr_readUnlockDocument(doc);

    // A text inside a link reports the number of the link, not its own: t1 is found as 0 but gives
    // 1. The text outside both links has no URL and gives 3, the number of the last link before
    // it. "first.html" replaces only the last part of the base path, while "/second.html" replaces
    // the whole path.
    struct Case {
      Edr_Obj obj;
      const char *link;
      int32_t focus;
    } cases[] = {{t1, "http://example.com/dir/first.html", 1},
                 {l2, "http://example.com/second.html", 3},
                 {t2, "http://example.com/second.html", 3},
                 {plain, "<null>", 3}};
    for (const Case &c : cases) {
      Url *u = nullptr;
      // The starting values are none of the expected ones, so a focus number left unwritten fails
      // the comparison.
      int32_t type = -1, focus = -2;
      ASSERT_EQ(Edr_Obj_getInfo(doc, c.obj, &u, &type, &focus), 0);
      EXPECT_EQ(text8(u), c.link);
      EXPECT_EQ(focus, c.focus);
      Url_destroy(u);
    }
    Url *u = nullptr;
    EXPECT_EQ(Edr_Obj_getActiveLink(doc, t1, &u), 0);
    EXPECT_EQ(text8(u), "http://example.com/dir/first.html");
    Url_destroy(u);
    // The three results are optional: a caller may pass null for those it does not want.
    EXPECT_EQ(Edr_Obj_getInfo(doc, root, nullptr, nullptr, nullptr), 0);
    for (Edr_Obj o : {t1, l1, t2, l2, plain, section}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Services, FontNamesAreListedOnceAsWholeNames) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    uint16_t *list = nullptr;
    EXPECT_EQ(Edr_getFontList(doc, &list), 0);
    // A document with no fonts gives success and a null list, not an empty string.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Edr_declareFont(doc, (const uint16_t *)u"Liberation Sans", nullptr), 0);
    // The same name given as UTF-8 instead of UTF-16 counts as a duplicate and succeeds without
    // being listed again.
    EXPECT_EQ(Edr_declareFont(doc, nullptr, "Liberation Sans"), 0);
    EXPECT_EQ(Edr_declareFont(doc, nullptr, "Liberation"), 0) << "a prefix is another name";
    EXPECT_EQ(Edr_declareFont(doc, nullptr, nullptr), Error_MissingArgument);
    EXPECT_EQ(Edr_declareFont(nullptr, nullptr, "x"), Error_MissingArgument);
    ASSERT_EQ(Edr_getFontList(doc, &list), 0);
    ASSERT_NE(list, nullptr);
    // A comma follows the last name too, so a reader splitting the list meets an empty piece at
    // the end.
    EXPECT_EQ(std::u16string((const char16_t *)list), u"Liberation Sans,Liberation,");
    Pal_Mem_free(list);
  });
}

// A declaring thread asked to shut down while it waits for the write lock
// gets 51, lists nothing and leaves the readers' lock as it was.
TEST_F(Services, AFontDeclaredByAThreadShuttingDownIsNotListed) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    // Holding the read lock is what makes the declaring thread wait for the write lock.
    Edr_readLockDocument(doc);
    Pal_Thread *writer = nullptr;
    bool done = false;
    start([&] {
      writer = Pal_Thread_self(ctx);
      EXPECT_EQ(Edr_declareFont(doc, nullptr, "Liberation Sans"), Error_Shutdown);
      done = true;
    });
    // The new thread must run before the shutdown: it sets writer itself, and it has to be waiting
    // for the lock when it is told to stop.
    Pal_Thread_yield(ctx);
    Pal_Thread_shutdown(writer);
    while (!done) Pal_Thread_yield(ctx);
    // The one reader left is this thread; the writer that gave up has not changed the count.
    EXPECT_EQ(doc->docLock.readers, 1);
    EXPECT_EQ(doc->fontList, nullptr);
    Edr_readUnlockDocument(doc);
    // Taking the write lock now shows that the abandoned wait left nothing behind that would block
    // a later writer.
    EXPECT_EQ(Edr_writeLockDocument(doc), 0);
    Edr_writeUnlockDocument(doc);
  });
}

TEST_F(Services, FlowModeKeepsItsParameterOnlyWhenOn) {
  run([&] {
    ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, infoRecorder, nullptr), 0);
    infos.clear();
    struct Case {
      // Modes 1 and 2 keep the parameter and send 25; modes 3 and 0 store 0 in its place and send
      // 26.
      int32_t mode, parameter, kept, event;
    } cases[] = {{1, 640, 640, 25}, {2, 320, 320, 25}, {3, 99, 0, 26}, {0, 5, 0, 26}};
    for (const Case &c : cases) {
      ASSERT_EQ(Cde_setFlowMode(ctx, nullptr, c.mode, c.parameter), 0);
      int32_t mode = -1, parameter = -1;
      Cde_getFlowMode(ctx, &mode, &parameter);
      EXPECT_EQ(mode, c.mode);
      // In mode 0 the getter does not write the parameter, so the -1 set above remains. In mode 3
      // it writes the stored 0, although 99 was passed in.
      EXPECT_EQ(parameter, c.mode == 0 ? -1 : c.kept) << "the parameter is read only when on";
      EXPECT_EQ(Edr_slot(ctx)->cde->flowModeParameter, c.kept);
      // The handler runs from the queue, so the last entry of infos belongs to this case only
      // after the queue has emptied.
      Event_waitQueueEmpty(ctx->events);
      ASSERT_FALSE(infos.empty());
      EXPECT_EQ(infos.back().first, c.event);
    }
    Cde_setFontSize(ctx, 0x90000);
    EXPECT_EQ(Cde_getFontSize(ctx), 0x90000);
    EXPECT_EQ(Cde_getFontSize(nullptr), 0);
    Event_deregisterHandler(ctx->events, Event_Type_Information, infoRecorder, nullptr);
  });
}


std::u16string fontsOf(Edr *doc) {
  uint16_t *list = nullptr;
  EXPECT_EQ(Edr_getFontList(doc, &list), 0);
  std::u16string r = list == nullptr ? u"<none>" : std::u16string((const char16_t *)list);
  Pal_Mem_free(list);
  return r;
}

uint16_t *dup16(const char16_t *s) { return ustrdup((const uint16_t *)s); }

TEST_F(Services, FontsAreDiscoveredFromTheSheetsAndTheThemeScheme) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 8, &sheet), 0);
    Edr_StyleRule *rule = nullptr, *theme = nullptr, *scheme = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    // The lengths passed with these strings count UTF-16 units without the terminator: 9 here, 6
    // for the theme reference and 37 for the scheme.
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, dup16(u"Serif One"), 9);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaLatinFont, dup16(u"+mn-lt"), 6); // a theme reference
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &rule), 0);
    // A drawing theme whose scheme names two fonts, one already listed.
    ASSERT_EQ(Edr_StyleRule_create(&theme), 0);
    ASSERT_EQ(Edr_StyleRule_create(&scheme), 0);
    Edr_Style_initialiseProperty(&p);
    // The scheme is a list of name:font pairs split by commas. "major" adds Sans Two, "minor"
    // repeats the Serif One of the first rule, and "empty" has no font to add.
    Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaFontScheme, dup16(u"major:Sans Two,minor:Serif One,empty:"), 37);
    ASSERT_EQ(Edr_StyleRule_addProperty(scheme, &p), 0);
    Edr_Style_initialiseProperty(&p);
    // The scheme rule is nested: it is the value of a property of the theme rule, and only the
    // theme is added to the sheet, so discovery has to follow the property to reach it.
    Edr_Style_setPropertyRule(&p, Edr_StyleP_KeldaDrawingTheme, scheme);
    ASSERT_EQ(Edr_StyleRule_addProperty(theme, &p), 0);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &theme), 0);
    ASSERT_EQ(Edr_addStyleSheetOnly(doc, sheet), 0);
    // "+mn-lt" refers to the theme and is no font name, so it does not appear.
    EXPECT_EQ(fontsOf(doc), u"Serif One,Sans Two,");
    // Discovery runs only while the list is empty.
    ASSERT_EQ(Edr_declareFont(doc, nullptr, "Mono"), 0);
    // With names already listed the call succeeds and changes nothing: Mono stays last and no name
    // is added twice.
    EXPECT_EQ(Edr_discoverFonts(doc), 0);
    EXPECT_EQ(fontsOf(doc), u"Serif One,Sans Two,Mono,");
    EXPECT_EQ(Edr_discoverFonts(nullptr), Error_MissingArgument);
  });
}

TEST_F(Services, TheBackgroundImageIsTheBodysFill) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *u = nullptr;
    EXPECT_EQ(Edr_getBackgroundImageUrl(doc, &u), Error_Edr_DeadHandle) << "no body";
    Edr_Obj t = text(doc, root);
    EXPECT_FALSE(Edr_hasBackgroundImage(doc)) << "the root's first child is a text";
    // The text must go first, so that the group made next is the root's first child, the place
    // where the body is looked for.
    Edr_Obj_destroy(doc, t);
    Edr_Obj body = group(doc, root);
    EXPECT_FALSE(Edr_hasBackgroundImage(doc)) << "no fill id";
    // Fill 1 holds an image; the body names it.
    int32_t number = 0;
    Edr_Obj fill = nullptr, image = nullptr, out = nullptr;
    // A number of 0 asks for a new fill; the number it was given is written back and used below as
    // the body's fill id.
    ASSERT_EQ(Edr_getFillGroup(doc, &number, &fill), 0);
    ASSERT_EQ(Edr_Object_createObject(doc, &image, Edr_ObjectType_Image, sizeof(Edr_ImageData)), 0);
    // Only the source is set afterwards, so the rest of the data is cleared first to hold no stray
    // pointers.
    memset(Edr_getImageUrlData(image), 0, sizeof(Edr_ImageData));
    Edr_getImageUrlData(image)->source = Url_createFromUtf8("http://example.com/back.png");
    // The internal insertion is made with the write lock already held, so the test takes the lock
    // around it.
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    ASSERT_EQ(Edr_insertObjectInternal(doc, fill, Edr_InsertPosition_LastChild, image, nullptr, 1, &out), 0);
    Edr_writeUnlockDocument(doc);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaFillId, number);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, body, rule), 0);
    EXPECT_TRUE(Edr_hasBackgroundImage(doc));
    ASSERT_EQ(Edr_getBackgroundImageUrl(doc, &u), 0);
    ASSERT_NE(u, nullptr);
    // This local hides the helper of the same name for the rest of the test.
    char *text8 = Url_toUtf8String(u, Url_All);
    EXPECT_STREQ(text8, "http://example.com/back.png");
    Pal_Mem_free(text8);
    Url_destroy(u);
    Edr_Obj_releaseHandle(doc, out);
    Edr_Obj_releaseHandle(doc, fill);
    Edr_Obj_releaseHandle(doc, body);
  });
}

std::vector<std::string> redirected;
void transitionRecorder(Kelda_Context *, Event *e, void *, int *) {
  auto *t = (Edr_TransitionEvent *)e->payload;
  char *u = Url_toUtf8String(t->target, Url_All);
  redirected.push_back(std::to_string(t->flags) + " " + (u == nullptr ? "" : u));
  Pal_Mem_free(u);
}

// Runs redirections on a clock moved by hand and records the transition events they cause.
class Redirection : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    deterministicClock(true);
    // Delays count from this time: one of 500 is due at 1500.
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Transition, transitionRecorder, nullptr), 0);
    });
    startWorkers();
    redirected.clear();
  }
  void TearDown() override {
    // The handler is taken off while the event system is still there, before the base class tears
    // it down.
    run([this] { Event_deregisterHandler(ctx->events, Event_Type_Transition, transitionRecorder, nullptr); });
    EdrTest::TearDown();
  }
  // Sets the clock, passes the new time to the timers, then waits for the queue, so an event due
  // by t is in redirected when this returns.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
    run([this] { Event_waitQueueEmpty(ctx->events); });
  }
};

TEST_F(Redirection, ATimedRedirectionNavigatesWhenDueAndACancelledOneNever) {
  Edr *doc = nullptr, *other = nullptr;
  run([&] {
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Edr_Obj_releaseHandle(doc, root);
    ASSERT_EQ(Edr_create(ctx, &other, &root), 0);
    Edr_Obj_releaseHandle(other, root);
    // Both documents have a source URL, against which the relative targets resolve.
    for (Edr *d : {doc, other}) {
      Url *s = Url_createFromUtf8("http://example.com/old/");
      ASSERT_EQ(Edr_setSourceUrl(d, s), 0);
      Url_destroy(s);
    }
    ASSERT_EQ(Edr_Redirection_setTimed(doc, 500, Url_createFromUtf8("new.html")), 0);
    ASSERT_EQ(Edr_Redirection_setTimed(other, 200, Url_createFromUtf8("never.html")), 0);
    // Cancelled at 1000, well before it would fall due at 1200.
    Edr_Redirection_cancel(other);
  });
  // One tick before the first redirection is due and past the time of the cancelled one, so the
  // empty list checks both.
  at(1499);
  EXPECT_TRUE(redirected.empty());
  at(1500);
  // Comparing the whole vector also shows that the redirection fired once and that the cancelled
  // one added nothing.
  EXPECT_EQ(redirected, (std::vector<std::string>{"33 http://example.com/old/new.html"}));
  run([&] {
    Edr_destroy(doc);
    Edr_destroy(other);
  });
}

/* ---- image animations ------------------------------------------------------------------------- */

// A 2 x 2 GIF89a looping for ever through whole frames of the given palette
// colours (1 red, 2 green, 3 blue), each shown for 100 ms.
std::vector<uint8_t> loopingGif(const std::vector<uint8_t> &colours) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0,
                            0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const uint8_t app[] = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  g.insert(g.end(), app, app + sizeof app);
  for (uint8_t c : colours) {
    const uint8_t frame[] = {'!', 0xF9, 4, 0, 10, 0, 0, 0,     // 100 ms, no transparency
                             ',', 0, 0, 0, 0, 2, 0, 2, 0, 0, 2}; // whole picture, LZW size 2
    g.insert(g.end(), frame, frame + sizeof frame);
    // Codes of 3 bits: clear, c, c, clear, c, c, end.
    uint32_t bits = 0;
    int count = 0;
    std::vector<uint8_t> data;
    // The second clear comes after two pixels because a longer run would fill the code table until
    // codes needed 4 bits, and the packing below writes 3.
    for (int code : {4, (int)c, (int)c, 4, (int)c, (int)c, 5}) {
      // Codes are packed from the low bit up, and a byte is taken off as soon as eight bits are
      // there. Colour 1 gives 4, 1, 1, 4, 1, 1, 5, which is 21 bits and becomes 0x4C, 0x98 and
      // 0x14.
      bits |= (uint32_t)code << count;
      for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back((uint8_t)bits);
    }
    // The last five of the 21 bits do not fill a byte and would be lost without this.
    if (count > 0) data.push_back((uint8_t)bits);
    g.push_back((uint8_t)data.size());
    g.insert(g.end(), data.begin(), data.end());
    // A block of length zero ends the frame's picture data.
    g.push_back(0);
  }
  g.push_back(';');
  return g;
}

// Animated GIFs decoded by the image system's workers, their frames timed
// by the deterministic clock.
class ImageAnimations : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    deterministicClock(true);
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, 0, Pixel_Format_b5g6r5), 0);
      // The decoder has to be registered before a test creates an image from GIF bytes.
      ASSERT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
    });
  }
  void TearDown() override {
    // The image system is shut down while its context still exists, before the base class tears
    // that down.
    run([this] { Image_finalise(ctx); });
    EdrTest::TearDown();
  }
  // Moves the clock as the redirection tests do, but does not wait for the event queue, as no
  // recorder is read here.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  // An image object of the GIF as the last child of root.
  Edr_Obj image(Edr *doc, Edr_Obj root, const std::vector<uint8_t> &gif) {
    // The tests pass a temporary, which is gone when this call returns, so the stream is given the
    // stored copy, which lasts as long as the fixture.
    store.push_back(gif);
    EStream *s = EStream_fromMemory(store.back().data(), store.back().size());
    Image_Handle *h = nullptr;
    EXPECT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, 0x8 | 0x4 | Image_Flag_NoShare, &h), 0);
    Edr_Obj obj = nullptr;
    EXPECT_EQ(Edr_Primitive_imageHandle(doc, root, 2, &obj, h), 0);
    return obj;
  }
  // The colour of the picture an image object shows now (b5g6r5).
  static int colour(Edr_Obj obj) {
    Image_Handle *h = Edr_getImageUrlData(obj)->image;
    Wasp_Bitmap *b = nullptr;
    Image_Claim *claim = nullptr;
    // The claim asks for no decoding, so it shows the picture the animation has reached and does
    // not itself bring one about.
    EXPECT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode, nullptr,
                          &b, nullptr, nullptr, &claim),
              0);
    // A pixel is 16 bits without sign, so -1 can only mean that there was no bitmap.
    int v = b == nullptr ? -1 : *(uint16_t *)Wasp_Bitmap_pixelAt(b, 1, 1);
    // The pixel is read before this, because the bitmap is reached through the claim.
    Image_release(h, claim);
    return v;
  }
  // A list leaves its elements in place as more are added, so bytes handed to earlier streams do
  // not move.
  std::list<std::vector<uint8_t>> store;
};

TEST_F(ImageAnimations, StoppingKeepsEachFrameAndRestartingPlaysFromTheFirst) {
  // Full red, green and blue in b5g6r5: red fills the top five bits, green the middle six and blue
  // the low five.
  enum { Red = 0xF800, Green = 0x07E0, Blue = 0x001F };
  const int32_t identity[6] = {0x10000, 0, 0, 0x10000, 0, 0};
  Edr *doc = nullptr, *framed = nullptr;
  Edr_Obj docRoot = nullptr, framedRoot = nullptr, top = nullptr, still = nullptr, inFrame = nullptr;
  run([&] {
    ASSERT_EQ(Edr_create(ctx, &doc, &docRoot), 0);
    ASSERT_EQ(Edr_create(ctx, &framed, &framedRoot), 0);
    // The two animations start on different colours, so a mix-up between the documents would show;
    // the third image has one frame and should look the same throughout.
    top = image(doc, docRoot, loopingGif({1, 2, 3}));
    still = image(doc, docRoot, loopingGif({3}));
    inFrame = image(framed, framedRoot, loopingGif({2, 3, 1}));
    // An image object whose image is not made yet is passed over.
    Edr_Obj later = nullptr;
    ASSERT_EQ(Edr_Object_createObject(doc, &later, Edr_ObjectType_Image, sizeof(Edr_ImageData)), 0);
    memset(Edr_getImageUrlData(later), 0, sizeof(Edr_ImageData));
    Edr_getImageUrlData(later)->document = doc;
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_insertObjectInternal(doc, docRoot, Edr_InsertPosition_LastChild, later, nullptr, 1, nullptr), 0);
    Edr_writeUnlockDocument(doc);
    Edr_Obj view = nullptr;
    // The view is what ties the framed document to doc: stopping and restarting doc is expected to
    // reach the images behind it.
    ASSERT_EQ(Edr_Primitive_view(doc, docRoot, 2, &view, framed, identity, 0, 0), 0);
    Edr_Obj_releaseHandle(doc, view);
  });
  // One frame time after the start, so both animations are on their second frame.
  at(1100);
  run([&] {
    EXPECT_EQ(colour(top), Green);
    EXPECT_EQ(colour(inFrame), Blue);
    EXPECT_EQ(colour(still), Blue);
    EXPECT_EQ(Edr_stopImageAnimations(doc), 0);
  });
  // Left running, the animations would have gone round twice by 1600 (600 / 100 is 6 frames of 3)
  // and be back on their first frames, so the colours checked next tell stopped from running.
  at(1200);
  at(1600);
  run([&] {
    // Stopped on the frames they showed, the framed document's image too.
    EXPECT_EQ(colour(top), Green);
    EXPECT_EQ(colour(inFrame), Blue);
    EXPECT_EQ(Edr_restartImageAnimations(doc), 0);
  });
  run([&] {
    // The clock still stands at 1600, so the first frames come from the restart itself and not
    // from time passing.
    EXPECT_EQ(colour(top), Red);
    EXPECT_EQ(colour(inFrame), Green);
  });
  // Frame times count from the restart at 1600: the second frames are due at 1700 and the third at
  // 1800.
  at(1700);
  run([&] {
    EXPECT_EQ(colour(top), Green);
    EXPECT_EQ(colour(inFrame), Blue);
    EXPECT_EQ(colour(still), Blue);
  });
  at(1800);
  run([&] {
    EXPECT_EQ(colour(top), Blue);
    EXPECT_EQ(colour(inFrame), Red);
    EXPECT_EQ(Edr_stopImageAnimations(nullptr), Error_MissingArgument);
    // Handles are given back to the document they were claimed from before either document is
    // destroyed.
    Edr_Obj_releaseHandle(doc, top);
    Edr_Obj_releaseHandle(doc, still);
    Edr_Obj_releaseHandle(framed, inFrame);
    Edr_Obj_releaseHandle(framed, framedRoot);
    Edr_Obj_releaseHandle(doc, docRoot);
    Edr_destroy(framed);
    Edr_destroy(doc);
  });
}

} // namespace
