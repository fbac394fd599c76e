// What the document's format supplies through its agent (markup, plain
// text, property values), copies of images and event handlers, and the
// dump's master pages, fills and handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/events/edr_handler.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Exercises the agent hooks through which a format supplies and replaces content, then copies of
// event handlers and images, the text of the dump, and the job that stops images. The stub hooks
// log their calls here in order, so a test can check both that a hook ran and that it did not.
// SetUp clears the log and fills in the agent, but a document uses that agent only after the test
// attaches it with Edr_setMatchedAgent.
std::vector<std::string> hookCalls;

// The string is allocated for the caller, who frees it; the tests do so through text().
int innerHtml(Kelda_Context *, DocumentAgent *, void *, void *, uint16_t **text) {
  hookCalls.push_back("html");
  *text = ustrdupchar("<b>x</b>");
  return 0;
}
int innerText(Kelda_Context *, DocumentAgent *, void *, void *, uint16_t **text) {
  hookCalls.push_back("text");
  *text = ustrdupchar("x");
  return 0;
}
// The "markup" is made into one text object per character.
int insertHtml(Kelda_Context *, DocumentAgent *, void *doc, void *target, const uint16_t *markup, int length) {
  hookCalls.push_back("insert");
  // One object per character makes the length visible in the shape: two characters show up as "t
  // t".
  for (int i = 0; i < length; i++) {
    Edr_Obj t = nullptr;
    int err = Edr_Primitive_text((Edr *)doc, (Edr_Obj)target, 2, &t, markup + i, 1);
    // Released before the error check, so that an early return does not keep a handle.
    Edr_Obj_releaseHandle((Edr *)doc, t);
    if (err != 0) return err;
  }
  return 0;
}
// Passes the work on to insertHtml, so one call leaves two entries in the log, "set" and then
// "insert".
int setInnerText(Kelda_Context *ctx, DocumentAgent *a, void *doc, void *group, const uint16_t *text, int length) {
  hookCalls.push_back("set");
  return insertHtml(ctx, a, doc, group, text, length);
}
// Hands the argument back as the value, which shows in one go that the argument reached the hook
// and that the result reached the caller.
int getProperty(void *, void *, int32_t id, void *arg, void **value) {
  hookCalls.push_back("get " + std::to_string(id));
  *value = arg;
  return 0;
}
// The 5 is an arbitrary status that lets the test see the hook's own result passed through
// unchanged.
int setProperty(void *, void *, int32_t id, void *, void *) {
  hookCalls.push_back("put " + std::to_string(id));
  return 5;
}

class Content : public EdrTest {
protected:
  // The image library is shut down before the base class tears down, since it still needs ctx.
  // SetUp goes the other way round.
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EdrTest::TearDown();
  }
  void SetUp() override {
    EdrTest::SetUp();
    run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
    hookCalls.clear();
    agent = DocumentAgent{};
    agent.getInnerHtml = innerHtml;
    agent.getInnerText = innerText;
    agent.insertHtml = insertHtml;
    agent.setInnerText = setInnerText;
    agent.getPropertyValue = getProperty;
    agent.setPropertyValue = setProperty;
  }
  // Takes over the string and frees it, so a pointer must not be used again after this. Null
  // becomes "(null)" to keep it apart from an empty string.
  static std::u16string text(uint16_t *t) {
    std::u16string s = t == nullptr ? u"(null)" : std::u16string((const char16_t *)t);
    Pal_Mem_free(t);
    return s;
  }
  DocumentAgent agent;
};

TEST_F(Content, TheFormatsHooksSupplyAndReplaceContent) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 4);
    Edr_Obj_releaseHandle(doc, group(doc, g, 5));
    // Starts as a non-null dummy, so that null after the call proves that the call itself cleared
    // it.
    uint16_t *t = (uint16_t *)1;
    // Without an agent: nothing, after the checks.
    EXPECT_EQ(Edr_Obj_getInnerHtml(doc, g, &t), 0);
    EXPECT_EQ(t, nullptr);
    Edr_Obj leaf = nullptr;
    const uint16_t ab[] = {'a', 'b'};
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &leaf, ab, 2), 0);
    // A text object is not a group, so this is refused with 0x604 even while no agent is attached.
    EXPECT_EQ(Edr_Obj_getInnerText(doc, leaf, &t), 0x604);
    EXPECT_TRUE(hookCalls.empty());

    Edr_setMatchedAgent(doc, &agent);
    EXPECT_EQ(Edr_Obj_getInnerHtml(doc, g, &t), 0);
    EXPECT_EQ(text(t), u"<b>x</b>");
    EXPECT_EQ(Edr_Obj_getInnerText(doc, g, &t), 0);
    EXPECT_EQ(text(t), u"x");
    // Append (2), replace (3), and insert after (5).
    EXPECT_EQ(Edr_Obj_insertHtml(doc, g, ab, 2, 2), 0);
    EXPECT_EQ(shape(g), "4(5 t t)");
    EXPECT_EQ(Edr_Obj_insertHtml(doc, g, ab, 1, 3), 0);
    // Replacing drops all the earlier children, group 5 as well as the two appended texts.
    EXPECT_EQ(shape(g), "4(t)");
    EXPECT_EQ(Edr_Obj_insertHtml(doc, g, ab, 2, 5), 0);
    // The three texts beside the group are the two just inserted and leaf, which was there before.
    EXPECT_EQ(shape(root), "0(4(t) t t t)");
    EXPECT_EQ(Edr_Obj_setInnerText(doc, g, ustrdupchar("xyz")), 0); // taken over
    EXPECT_EQ(shape(g), "4(t t t)");
    EXPECT_EQ(Edr_Obj_setInnerText(doc, leaf, ustrdupchar("no")), 0x604); // freed all the same
    // The calls made without an agent and the refused ones on leaf add nothing. The last "insert"
    // comes from the set hook.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"html", "text", "insert", "insert", "insert", "set", "insert"}));

    void *value = (void *)1;
    // Property id 0 is refused, and the output is cleared from its dummy 1 to null.
    EXPECT_EQ(Edr_Obj_getPropertyValue(doc, g, 0, nullptr, &value), Error_BadArgument);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(Edr_Obj_getPropertyValue(doc, g, 7, (void *)42, &value), 0);
    EXPECT_EQ(value, (void *)42);
    EXPECT_EQ(Edr_Obj_setPropertyValue(doc, g, 8, nullptr, (void *)1), 5);
    EXPECT_EQ(hookCalls.back(), "put 8");
    Edr_setMatchedAgent(doc, nullptr);
    Edr_Obj_releaseHandle(doc, leaf);
    Edr_Obj_releaseHandle(doc, g);
    purge(doc);
  });
}

TEST_F(Content, CopiesTakeHandlersWithTextAndImagesByTheirSource) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 4);
    const std::u16string click = u"go()", over = u"hi()";
    ASSERT_EQ(Edr_Obj_setEventHandler(doc, g, 20, 1, 1, (const uint16_t *)click.data(), 4, 0, 0), 0);
    ASSERT_EQ(Edr_Obj_setEventHandler(doc, g, 16, 0, 1, (const uint16_t *)over.data(), 4, 0, 0), 0);
    Url *url = Url_createFromUtf8("file:///pictures/a.png");
    Edr_Obj image = nullptr;
    // The numbers 96, 40, 30 and 517 are read back from the copy below as resolution, width,
    // height and flags.
    ASSERT_EQ(Edr_Primitive_imageUrl(doc, g, 2, &image, url, 96, 0, 0, 40, 30, 517), 0);
    ASSERT_NE(image, nullptr);

    Edr_Obj copy = nullptr;
    ASSERT_EQ(Edr_Obj_cloneCreate(doc, g, 1, doc, &copy), 0);
    EXPECT_EQ(shape(copy), "4(i)");
    int phase = -1, found = 0;
    uint16_t *handler = nullptr;
    EXPECT_EQ(Edr_Obj_getEventHandler(doc, copy, 20, &phase, &found, &handler, nullptr, 0), 1);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(text(handler), u"go()");
    EXPECT_EQ(Edr_Obj_getEventHandler(doc, copy, 16, &phase, &found, &handler, nullptr, 0), 1);
    EXPECT_EQ(text(handler), u"hi()");
    // Comparing the whole printed list also catches a handler that was added or reordered, which
    // the two lookups above would miss.
    EXPECT_EQ(text(Edr_Obj_EventHandlers_toString(doc, copy)), text(Edr_Obj_EventHandlers_toString(doc, g)));

    // The copy is a URL image of its own (read in place: only the copy's
    // root is claimed).
    const Edr_ImageData *d = Edr_getImageUrlData(Edr_getGroupData(copy)->first);
    // The copy has a Url object of its own, equal in value but at another address, so neither
    // image depends on the other's source.
    EXPECT_NE(d->source, Edr_getImageUrlData(image)->source);
    EXPECT_TRUE(Url_cmpEquivalent(d->source, url));
    EXPECT_EQ(d->dispRes, 96);
    EXPECT_EQ(d->requestedWidth, 40);
    EXPECT_EQ(d->requestedHeight, 30);
    EXPECT_EQ(d->imageFlags, 517u);
    EXPECT_EQ(d->document, doc);
    Url_destroy(url);
    Edr_Obj_releaseHandle(doc, image);
    Edr_Obj_releaseHandle(doc, copy);
    Edr_Obj_releaseHandle(doc, g);
    purge(doc);
  });
}

std::string captured;
// Appends, because the output may arrive in several pieces.
void capture(const char *text, void *) { captured += text; }

TEST_F(Content, TheDumpShowsMasterPagesFillsAndHandlers) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 0);
    const std::u16string click = u"go()";
    ASSERT_EQ(Edr_Obj_setEventHandler(doc, g, 20, 0, 1, (const uint16_t *)click.data(), 4, 0, 0), 0);
    Edr_Obj footer = nullptr, fill = nullptr;
    // Only the footer is asked for, so the dump must list page set 3 with its header and watermark
    // still "(unset)".
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 3, 1, &footer), 0);
    int32_t number = 0;
    ASSERT_EQ(Edr_getFillGroup(doc, &number, &fill), 0);
    // Both handles go back before the dump, because the expected text contains reference counts.
    // The fill group still shows 1 after that.
    Edr_Obj_releaseHandle(doc, footer);
    Edr_Obj_releaseHandle(doc, fill);
    captured.clear();
    Pal_Debug_setCapture(capture, nullptr);
    Edr_dump(doc, 1);
    Pal_Debug_setCapture(nullptr, nullptr);
    // Searches for fragments, so other output around them does not matter. The captured text is
    // printed on failure.
    EXPECT_NE(captured.find("Master Page list:\n  number = 3\n    header: (unset)\n\n    footer:\n\n    Group,"),
              std::string::npos)
        << captured;
    EXPECT_NE(captured.find("\n    watermark: (unset)\n\nFill list:\n  number = 1\n    Group, refcount = 1\n\n"),
              std::string::npos)
        << captured;
    // The handler was set with phase 0, which the dump shows as "[no capture]".
    EXPECT_NE(captured.find("  Group, refcount = 1\n    Event Handlers:\n      Edr_Event_Click    [no capture] : 'go()'\n"),
              std::string::npos)
        << captured;
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(Content, StoppingImagesRunsOnAJobThatLetsGoOfTheDocument) {
  startWorkers();
  // Keeps the document reachable after withDoc has returned, so that its count can be read once
  // the job is done.
  Edr *kept = nullptr;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///pictures/a.png");
    Edr_Obj image = nullptr;
    ASSERT_EQ(Edr_Primitive_imageUrl(doc, root, 2, &image, url, 96, 0, 0, 0, 0, 517), 0);
    // The image does not take over the caller's Url, so it is destroyed here while the image lives
    // on.
    Url_destroy(url);
    ASSERT_NE(Edr_getImageUrlData(image)->image, nullptr);
    EXPECT_EQ(Edr_stopImages(doc), 0);
    EXPECT_EQ(doc->refCount, 2u); // the job's reference
    Edr_Obj_releaseHandle(doc, image);
    kept = doc;
    Edr_Obj_releaseHandle(doc, root);
    // doc is a reference to withDoc's own pointer. Clearing it leaves the last reference to this
    // test, which destroys the document itself at the end; the root handle had to be released by
    // hand for the same reason.
    doc = nullptr;
  });
  // The job ran and gave its reference back: ours is the last.
  EXPECT_EQ(kept->refCount, 1u);
  // The job's release was not the last one, so no destruction is left waiting on a worker.
  EXPECT_EQ(Edr_slot(ctx)->cde->docs.pendingDestroy, 0);
  run([&] { Edr_destroy(kept); });
}

} // namespace
