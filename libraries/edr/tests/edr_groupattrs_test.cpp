// Group types, managers, ids, names, links, alternative text and named
// attributes.
#include <gtest/gtest.h>

#include <string>

#include "libraries/core/core_slot.h"
#include "libraries/core/history_db.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Sets attributes on group objects in a scratch document and reads them back through the matching
// getters. Each test body runs as a lambda given to withDoc, makes its groups under the root and
// releases their handles before it ends. Text goes in as null-terminated UTF-16 and comes back as
// a block that the test frees. State builds up along a test, so later checks rest on earlier
// calls: the link calls, for example, act only once the group's manager is a link.
class GroupAttrs : public EdrTest {};

// Widens byte by byte with no decoding, so it suits ASCII literals only.
std::u16string w(const char *s) {
  std::u16string out;
  for (; *s != 0; s++) out += (char16_t)*s;
  return out;
}

// The pointer is borrowed from s. In calls such as u(w("title")) the temporary lives until the
// full expression ends, so the callee can read it, but anything kept longer has to be copied.
const uint16_t *u(const std::u16string &s) { return (const uint16_t *)s.c_str(); }

// Null gives an empty string, and each unit is cut to one byte, which is enough for the ASCII text
// used here.
std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

TEST_F(GroupAttrs, IdsNamesAndUniqueIds) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj g = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
    std::u16string abc = w("abc");
    ASSERT_EQ(Edr_Obj_setGroupIdString(doc, g, u(abc), 3), 0);
    uint16_t *text = nullptr;
    ASSERT_EQ(Edr_Obj_getGroupIdString(doc, g, &text), 0);
    EXPECT_EQ(narrow(text), "abc");
    Pal_Mem_free(text);
    char *chars = nullptr;
    // The char getter puts "#" before a string id, while the UTF-16 getter above returns the bare
    // "abc".
    ASSERT_EQ(Edr_Obj_getGroupIdStringChar(doc, g, &chars), 0);
    EXPECT_STREQ(chars, "#abc");
    Pal_Mem_free(chars);
    EXPECT_TRUE(Edr_Obj_hasNameOrId(g));
    EXPECT_EQ(Edr_Obj_getGroupIdString(doc, nullptr, &text), Error_Edr_OutOfRange);
    // Null text of length 0 is refused; it does not count as clearing the id.
    EXPECT_EQ(Edr_Obj_setGroupIdString(doc, g, nullptr, 0), Error_BadArgument);

    // The same id again leaves a pending change of another setter in place.
    int32_t id = 0;
    ASSERT_EQ(Edr_Obj_getGroupId(doc, g, &id), 0);
    // The changed flag is cleared by hand so that the next check sees only what the calls after it
    // set. Here setGroupType sets the flag, and storing the same id must not clear it again.
    g->flags &= ~(uint32_t)Edr_Flag_Changed;
    ASSERT_EQ(Edr_Obj_setGroupType(doc, g, 5), 0);
    ASSERT_EQ(Edr_Obj_setGroupId(doc, g, id), 0);
    EXPECT_TRUE(Edr_isObjectChanged(g));
    g->flags &= ~(uint32_t)Edr_Flag_Changed;
    ASSERT_EQ(Edr_Obj_setGroupId(doc, g, id), 0);
    EXPECT_FALSE(Edr_isObjectChanged(g)) << "nothing changed";
    // A different id does count as a change, and the type 5 set earlier survives it.
    ASSERT_EQ(Edr_Obj_setGroupId(doc, g, id + 1000), 0);
    EXPECT_TRUE(Edr_isObjectChanged(g));
    EXPECT_TRUE(Edr_Obj_isGroupOfType(doc, g, 5));

    // Seeds the document's counter so the result is predictable: the next unique id is 41 + 1 =
    // 42, and the counter moves with it.
    doc->highestUniqueId = 41;
    int32_t n = 0;
    ASSERT_EQ(Edr_Obj_assignUniqueId(doc, g, &n), 0);
    EXPECT_EQ(n, 42);
    // A unique id reads back as plain decimal digits, without the "#" of a string id.
    ASSERT_EQ(Edr_Obj_getGroupIdStringChar(doc, g, &chars), 0);
    EXPECT_STREQ(chars, "42");
    Pal_Mem_free(chars);
    // An explicit id of 7 lies below the counter, which must stay at 42 and not fall back.
    ASSERT_EQ(Edr_Obj_setUniqueId(doc, g, 7), 0);
    EXPECT_EQ(doc->highestUniqueId, 42);

    std::u16string name = w("main"), ns = w("urn:x"), target = w("_blank");
    ASSERT_EQ(Edr_Obj_setGroupNameString(doc, g, u(name), name.size()), 0);
    ASSERT_EQ(Edr_Obj_setNamespace(doc, g, u(ns), ns.size()), 0);
    ASSERT_EQ(Edr_Obj_setGroupTarget(doc, g, u(target), target.size()), 0);
    // The three getters share one signature, so one loop can call them all and free each returned
    // block. The namespace is then compared on its own.
    for (auto get : {Edr_Obj_getName, Edr_Obj_getNamespace, Edr_Obj_getGroupTarget}) {
      ASSERT_EQ(get(doc, g, &text), 0);
      EXPECT_TRUE(narrow(text) == "main" || narrow(text) == "urn:x" || narrow(text) == "_blank") << narrow(text);
      Pal_Mem_free(text);
    }
    ASSERT_EQ(Edr_Obj_getNamespace(doc, g, &text), 0);
    EXPECT_EQ(narrow(text), "urn:x");
    Pal_Mem_free(text);

    Edr_Obj t = nullptr;
    const uint16_t x[1] = {'x'};
    ASSERT_EQ(Edr_Primitive_text(doc, g, Edr_InsertPosition_LastChild, &t, x, 1), 0);
    // A live object of the wrong kind and a null object give different errors, so callers can tell
    // them apart.
    EXPECT_EQ(Edr_Obj_setGroupType(doc, t, 1), Error_Edr_NotGroup);
    EXPECT_EQ(Edr_Obj_setGroupType(doc, nullptr, 1), Error_Edr_DeadHandle);
    for (Edr_Obj o : {g, t}) Edr_Obj_releaseHandle(doc, o);
  });
}

// Enumeration callback: data is the std::string to append to, and 0 is returned for each entry so
// that the list is walked to its end.
int collect(void *data, const uint16_t *name, const uint16_t *value) {
  *(std::string *)data += narrow(name) + "=" + narrow(value) + ";";
  return 0;
}

TEST_F(GroupAttrs, AttributesLinksManagersAndAltText) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj g = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
    uint16_t *value = nullptr;
    // A group with no attributes at all reports NoAttributes. Once it has some, an absent name
    // gives NoSuchAttribute instead, as the "href" lookup below shows.
    EXPECT_EQ(Edr_Obj_getW3CPropertyString(doc, g, u(w("title")), &value), Error_Edr_NoAttributes);
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, u(w("Title")), u(w("first"))), 0);
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, u(w("lang")), u(w("en"))), 0);
    // Names match without regard to case, so this replaces "Title". The order goes from title, to
    // lang, title, to title, lang: a replaced entry moves to the front.
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, u(w("title")), u(w("second"))), 0);
    std::string all;
    Edr_Obj_enumerateW3CPropertyStrings(doc, g, collect, &all);
    EXPECT_EQ(all, "title=second;lang=en;") << "one entry per name, newest first";
    ASSERT_EQ(Edr_Obj_getW3CPropertyString(doc, g, u(w("TITLE")), &value), 0);
    EXPECT_EQ(narrow(value), "second");
    Pal_Mem_free(value);
    EXPECT_EQ(Edr_Obj_getW3CPropertyString(doc, g, u(w("href")), &value), Error_Edr_NoSuchAttribute);
    EXPECT_EQ(Edr_Obj_getW3CPropertyStringNS(), 9);
    // Only ordinary entries are added; the list is left as it was.
    std::u16string x = w("x");
    Edr_Attribute special = {nullptr, 1, (uint16_t *)u(x), nullptr};
    // The internal setter expects its caller to hold the write lock, unlike the Edr_Obj calls
    // around it, which are made without one.
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_setPropertyValueXInternal(doc, g, &special), Error_BadArgument);
    Edr_writeUnlockDocument(doc);
    // The callback appends, so the text of the first walk has to go before the second.
    all.clear();
    Edr_Obj_enumerateW3CPropertyStrings(doc, g, collect, &all);
    EXPECT_EQ(all, "title=second;lang=en;");

    // Hyperlinks keep their flags as given.
    Url *url = Url_createFromUtf8("http://example.com/a");
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(Edr_Obj_setHyperlink(doc, g, url, 1), 0);
    // The group still yields its link after this, so it does not depend on the caller's Url. The
    // getter below likewise hands out one that the test destroys.
    Url_destroy(url);
    uint32_t flags = 0;
    ASSERT_EQ(Edr_Obj_getHyperlink(doc, g, &url, &flags), 0);
    EXPECT_EQ(flags, 1u);
    ASSERT_NE(url, nullptr);
    Url_destroy(url);
    EXPECT_TRUE(Edr_Object_isHyperlink(g));

    // Link operations touch only link groups.
    Url *script = Url_createFromUtf8("http://example.com/s.js");
    ASSERT_EQ(Edr_Obj_setGroupManager(doc, g, Edr_Manager_Script, script), 0);
    // On a group whose manager is a script, setting a link type succeeds but stores nothing, so
    // the getter still gives 0.
    EXPECT_EQ(Edr_Obj_setGroupLinkType(doc, g, 3), 0);
    EXPECT_EQ(Edr_Obj_getGroupLinkType(doc, g), 0);
    int type = 0;
    void *data = nullptr;
    // What data points to depends on the manager type; for a script it is a Url, hence the cast
    // when it is destroyed.
    ASSERT_EQ(Edr_Obj_getGroupManager(doc, g, &type, &data), 0);
    EXPECT_EQ(type, Edr_Manager_Script);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, (void *)script) << "a copy";
    Url_destroy((Url *)data);
    Url_destroy(script);

    ASSERT_EQ(Edr_Obj_setGroupManager(doc, g, Edr_Manager_Link, nullptr), 0);
    ASSERT_EQ(Edr_Obj_setGroupLinkType(doc, g, 3), 0);
    EXPECT_EQ(Edr_Obj_getGroupLinkType(doc, g), 3);
    std::u16string title = w("Print");
    ASSERT_EQ(Edr_Obj_setGroupLinkTitle(doc, g, u(title), title.size()), 0);
    int32_t titleId = 0, expected = 0;
    // The title is kept as a dictionary id, not as text, so it is compared with the id found for
    // the same word.
    ASSERT_EQ(Edr_Obj_getGroupLinkTitle(doc, g, &titleId), 0);
    Edr_Dict_findCharString(doc, "Print", &expected);
    EXPECT_EQ(titleId, expected);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    ASSERT_EQ(Edr_Obj_setGroupLinkSheet(doc, g, sheet), 0);
    // The getter adds a reference: one for the creator, one for the group's link and one for got
    // make 3. The two destroy calls leave the group's own.
    Edr_StyleSheet *got = Edr_Obj_getGroupLinkSheet(doc, g);
    EXPECT_EQ(got, sheet);
    EXPECT_EQ(sheet->refCount, 3);
    Edr_StyleSheet_destroy(got);
    Edr_StyleSheet_destroy(sheet);
    // Unsetting the manager gives back the link record and its sheet.
    ASSERT_EQ(Edr_Obj_unsetGroupManager(doc, g), 0);
    EXPECT_EQ(Edr_getManagerType(g), Edr_Manager_None);
    EXPECT_EQ(Edr_Obj_getGroupLinkSheet(doc, g), nullptr);

    ASSERT_EQ(Edr_Obj_setAltData(doc, g, u(w("a picture"))), 0);
    ASSERT_EQ(Edr_Obj_getAltData(doc, g, &value), 0);
    EXPECT_EQ(narrow(value), "a picture");
    Pal_Mem_free(value);
    Edr_Obj_releaseHandle(doc, g);
  });
}

} // namespace

namespace {

// A history that has seen one address.
int seenOne(Kelda_Context *, const Url *url, int *visited) {
  // The text may be null, which counts as not visited.
  char *text = Url_toUtf8String(url, Url_All);
  *visited = text != nullptr && std::string(text) == "http://example.com/seen";
  Pal_Mem_free(text);
  return 0;
}

// Returns a distinctive code, so the test can tell that the setter passes on this very result.
int failing(Kelda_Context *, const Url *, int *visited) {
  *visited = 0;
  return 77;
}

// With a link-visited function installed, a link whose resolved target was
// visited gets bit 0; without one the flags stay as given.
TEST_F(GroupAttrs, VisitedLinksGetBitZero) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
    // Bit 0 is added to the given flags and the others are kept: 6 becomes 7 for the seen address,
    // while 2 stays 2 for the other one.
    struct Case {
      HistoryDb_LinkVisitedFn fn;
      const char *link;
      uint32_t given, stored;
      int result;
    } cases[] = {
        {nullptr, "http://example.com/seen", 0, 0, 0},
        {seenOne, "http://example.com/seen", 0, 1, 0},
        {seenOne, "http://example.com/seen", 6, 7, 0},
        {seenOne, "http://example.com/other", 2, 2, 0},
        {failing, "http://example.com/seen", 0, 0, 77},
    };
    for (const Case &c : cases) {
      Url *url = Url_createFromUtf8(c.link);
      // Runs before the history exists, so the flags are 0 whatever the previous case stored.
      ASSERT_EQ(Edr_Obj_setHyperlink(doc, g, url, 0), 0); // a known state first
      ASSERT_EQ(HistoryDb_initialise(ctx, c.fn), 0);
      EXPECT_EQ(Edr_Obj_setHyperlink(doc, g, url, c.given), c.result) << c.link;
      Url_destroy(url);
      // Starts at a value no case stores, so a getter that wrote nothing would show.
      uint32_t flags = 99;
      Url *back = nullptr;
      ASSERT_EQ(Edr_Obj_getHyperlink(doc, g, &back, &flags), 0);
      Url_destroy(back);
      if (c.result == 0) EXPECT_EQ(flags, c.stored) << c.link;
      // Each case installs its own function, so the history is taken down before the next one is
      // set up. The slot must be empty after the last.
      HistoryDb_finalise(ctx);
    }
    EXPECT_EQ(Core_slot(ctx)->historyDb, nullptr);
  });
}

} // namespace
