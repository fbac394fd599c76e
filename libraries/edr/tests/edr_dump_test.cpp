// The document dump of a small document against its expected text.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/url.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

class Dump : public EdrTest {};

std::string captured;
void capture(const char *text, void *) { captured += text; }

const char *const expected = R"(Dumping edr
Document encoding: 'ISO-8859-1'
Document title: (unset)
Document source url: (unset)
Document base url: (unset)
Document base target: _self
-----------------------------------------------------
Stylesheet 0:
source url: 'http://example.com/s.css'
    origin: Author
p: 
    Orphans = (num = 3 <0x3>)
-----------------------------------------------------
[shared:0000 refs=1]: 
    Widows = (num = 2 <0x2>)
Master Page list: (unset)
Fill list: (unset)
=====================================================

Group, refcount = 1
  Group, refcount = 1 type p lang='en' inline:(shared)0000  styles .note id='#intro' href='http://example.com/a'
    Text, 'Hello'
  Group,
)";

TEST_F(Dump, ASmallDocumentDumpsAsExpected) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    int32_t p = 0, note = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, "p", &p), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, ".note", &note), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    Url *sheetUrl = Url_createFromUtf8("http://user:secret@example.com/s.css");
    ASSERT_EQ(Edr_StyleSheet_setSourceUrl(sheet, sheetUrl), 0);
    Url_destroy(sheetUrl);
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    Edr_StyleRule_setTypeSelector(r, p);
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyNumber(&prop, Edr_StyleP_Orphans, 3);
    Edr_StyleRule_addProperty(r, &prop);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);

    Edr_Obj g = nullptr, empty = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, p, &g), 0);
    const uint16_t hello[5] = {'H', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(Edr_Primitive_text(doc, g, Edr_InsertPosition_LastChild, nullptr, hello, 5), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &empty), 0);
    Edr_Obj_releaseHandle(doc, empty);
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, g, note), 0);
    ASSERT_EQ(Edr_Obj_setGroupIdString(doc, g, (const uint16_t *)u"intro", 5), 0);
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, (const uint16_t *)u"lang", (const uint16_t *)u"en"), 0);
    Url *link = Url_createFromUtf8("http://someone:pw@example.com/a");
    ASSERT_EQ(Edr_Obj_setHyperlink(doc, g, link, 0), 0);
    Url_destroy(link);
    Edr_StyleRule *inlineRule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&inlineRule), 0);
    Edr_Style_setPropertyNumber(&prop, Edr_StyleP_Widows, 2);
    Edr_StyleRule_addProperty(inlineRule, &prop);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, inlineRule), 0);

    captured.clear();
    Pal_Debug_setCapture(capture, nullptr);
    Edr_dump(doc, 1);
    Pal_Debug_setCapture(nullptr, nullptr);
    EXPECT_EQ(captured, expected);
    EXPECT_EQ(captured.find("secret"), std::string::npos) << "no user information";
    Edr_Obj_releaseHandle(doc, g);
  });
}

} // namespace
