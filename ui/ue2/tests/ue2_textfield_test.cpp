// UE2 text fields over real text fields made by the real control manager:
// the getters' defaults, the cached setters and what a flush applies in
// which order, a failed font flush keeping everything pending, element
// handles under a cache, wrapping other handles, the editing handlers,
// and the common copies reaching the field.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/interfaces/ctrl_textfield.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/graphics/ue2_mesh.h"
#include "ui/ue2/text/ue2_textfield.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

// Laying the text out needs the font engine.
class UE2TextFieldTest : public UE2RealTest {
protected:
  void TearDown() override {
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      fonts.stop();
    });
    UE2RealTest::TearDown();
  }
  // The first field starts the font engine.
  UE2TextField *field(int32_t id = 5) {
    if (!fonts.started) EXPECT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
    UE2TextField *f = nullptr;
    EXPECT_EQ(number(UE2TextField_create(app, nullptr, id, 0, 0, &f)), 0);
    if (f != nullptr) EXPECT_EQ(number(UE2TextField_setDimensions(f, 150, 40)), 0);
    return f;
  }
  static std::string text(UE2TextField *f) {
    char *s = nullptr;
    UE2Error *e = UE2TextField_getText(f, &s);
    std::string out = e != nullptr ? "error" : s != nullptr ? s : "(null)";
    UE2Error_destroy(e);
    UE2Mem_free(s);
    return out;
  }
  static int32_t value(UE2Error *(*get)(UE2TextField *, int32_t *), UE2TextField *f) {
    int32_t v = -7;
    EXPECT_EQ(number(get(f, &v)), 0);
    return v;
  }
  static UIControl_TextField *impl(UE2TextField *f) {
    return (UIControl_TextField *)GetControlImpl((IControlBaseClass *)f->control.controlInterface);
  }
  WidgetFonts fonts;
};

TEST_F(UE2TextFieldTest, GettersStartFromTheirDefaults) {
  run([&] {
    typedef UE2Error *(*Get)(UE2TextField *, int32_t *);
    struct { Get get; int32_t preset; } rows[] = {
        {UE2TextField_getEditMode, 1},     {UE2TextField_getMultiline, 0},  {UE2TextField_getWrapping, 0},
        {UE2TextField_getCursorPosition, 0}, {UE2TextField_getLineNumber, 0}, {UE2TextField_getLineCount, 0},
        {UE2TextField_getPasswordMode, 0}, {UE2TextField_getTapCaretMode, 0},
        {UE2TextField_getAutoScrollMode, 0}, {UE2TextField_getUnboundedControlHeight, 0}};
    UE2TextField *f = field();
    ASSERT_NE(f, nullptr);
    for (auto &row : rows) {
      int32_t v = -7;
      EXPECT_EQ(number(row.get(nullptr, &v)), UE2Error_InvalidHandle);
      EXPECT_EQ(v, row.preset);
      EXPECT_EQ(number(row.get(f, nullptr)), UE2Error_BadArgument);
    }
    // A new field: no text is the empty text, no lines, multi-line, modal.
    EXPECT_EQ(text(f), "");
    EXPECT_EQ(value(UE2TextField_getLineCount, f), 0);
    EXPECT_EQ(value(UE2TextField_getMultiline, f), 1);
    EXPECT_EQ(value(UE2TextField_getEditMode, f), 2);
    EXPECT_EQ(number(UE2TextField_setPasswordMode(nullptr, 1)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2TextField_setPasswordMode(f, 1)), 0);
    EXPECT_EQ(value(UE2TextField_getPasswordMode, f), 1);
    EXPECT_EQ(number(UE2TextField_setMargins(f, 4, 5, 6, 7)), 0);
    int32_t m[4] = {};
    EXPECT_EQ(number(UE2TextField_getMargins(f, &m[0], &m[1], &m[2], &m[3])), 0);
    EXPECT_EQ(std::vector<int32_t>(m, m + 4), std::vector<int32_t>({4, 5, 6, 7}));
    EXPECT_EQ(number(UE2TextField_getMargins(f, &m[0], nullptr, &m[2], &m[3])), UE2Error_BadArgument);
    EXPECT_EQ(m[0], 0);
    UE2TextField_destroy(f);
  });
}

TEST_F(UE2TextFieldTest, ABatchSetsTheTextBeforeTheCaretAndTheEditMode) {
  run([&] {
    UE2TextField *f = field();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(number(UE2TextField_setText(f, "first")), 0);
    EXPECT_EQ(value(UE2TextField_getCursorPosition, f), 5); // after the text
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setText(f, "abc")), 0);
    EXPECT_EQ(number(UE2TextField_setText(f, nullptr)), 0); // ignored
    EXPECT_EQ(number(UE2TextField_setCursorPosition(f, 2)), 0);
    EXPECT_EQ(number(UE2TextField_setEditMode(f, 1)), 0);
    EXPECT_EQ(number(UE2TextField_setWrapping(f, 1)), 0);
    // Pending values answer; the control still has its own.
    EXPECT_EQ(text(f), "abc");
    EXPECT_EQ(value(UE2TextField_getEditMode, f), 1);
    EXPECT_EQ(value(UE2TextField_getCursorPosition, f), 2);
    EXPECT_EQ(impl(f)->wrapping, 0);
    // Inserting is never cached: it goes into the control's text, and the
    // flush then replaces the whole text.
    EXPECT_EQ(number(UE2TextField_insertText(f, "!")), 0);
    const char *now = nullptr;
    UIControl_TextField_getText(&impl(f)->interactive.control, &now);
    EXPECT_STREQ(now, "first!");
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 0);
    EXPECT_EQ(text(f), "abc");
    EXPECT_EQ(value(UE2TextField_getCursorPosition, f), 2);
    EXPECT_EQ(value(UE2TextField_getWrapping, f), 1);
    EXPECT_EQ(value(UE2TextField_getEditMode, f), 2); // no inline entry here
    // An empty batch changes nothing.
    ASSERT_EQ(number(UE2Control_beginPropertyCache(&f->control)), 0);
    EXPECT_EQ(number(UE2Control_endPropertyCache(&f->control)), 0);
    EXPECT_EQ(text(f), "abc");
    UE2TextField_destroy(f);
  });
}

TEST_F(UE2TextFieldTest, AFailedFontFlushKeepsTheCache) {
  run([&] {
    UE2TextField *f = field();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setText(f, "kept")), 0);
    EXPECT_EQ(number(UE2TextField_setFontProperties(f, 2, 30, 0)), 0);
    EXPECT_EQ(number(UE2TextField_setTextProperties(f, 9, 1, 0)), UE2Error_BadArgument);
    // The font handle shows the pending size before the flush.
    UE2Font *font = nullptr;
    ASSERT_EQ(number(UE2TextField_getFont(f, &font)), 0);
    uint16_t size = 0;
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 30);
    UE2Font_destroy(font);
    // Without a font object the font step fails: everything stays pending.
    Comp_lock(ctx);
    UIControl_Font *own = impl(f)->font;
    impl(f)->font = nullptr;
    Comp_unlock(ctx);
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 8);
    EXPECT_NE(f->control.propertyCache, nullptr);
    EXPECT_EQ(text(f), "kept");
    EXPECT_EQ(number(UE2TextField_getFont(f, &font)), UE2Error_BadArgument);
    EXPECT_EQ(font, nullptr);
    Comp_lock(ctx);
    impl(f)->font = own;
    Comp_unlock(ctx);
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 0);
    EXPECT_EQ(f->control.propertyCache, nullptr);
    EXPECT_EQ(text(f), "kept");
    ASSERT_EQ(number(UE2TextField_getFont(f, &font)), 0);
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 30);
    // A font handle with nothing pending, set under a cache, drops the
    // field's pending font values.
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setFontProperties(f, 2, 44, 0)), 0);
    EXPECT_EQ(number(UE2TextField_setFont(f, font)), 0);
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 0);
    UE2Font_destroy(font);
    ASSERT_EQ(number(UE2TextField_getFont(f, &font)), 0);
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 30);
    UE2Font_destroy(font);
    // Without a cache the text parameters apply at once.
    EXPECT_EQ(number(UE2TextField_setTextProperties(f, 1, 0x00FF00, 3, 5, 0)), 0);
    EXPECT_EQ(impl(f)->colour, 0x00FF00u);
    EXPECT_EQ(impl(f)->alignment, 5u);
    UE2TextField_destroy(f);
  });
}

// A pending text whose copy cannot be made leaves no text pending: the
// flush keeps the control's own.
TEST_F(UE2TextFieldTest, ATextThatCannotBeCopiedLeavesNonePending) {
  run([&] {
    UE2TextField *f = field();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(number(UE2TextField_setText(f, "own")), 0);
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setText(f, "first")), 0);
    Pal_Mem_Test_failAllocation(1, 1);
    UE2Error *e = UE2TextField_setText(f, "second");
    Pal_Mem_Test_disarm();
    EXPECT_EQ(number(e), (int)UE2Error_NoMemory);
    EXPECT_EQ(text(f), "own");
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 0);
    EXPECT_EQ(text(f), "own");
    UE2TextField_destroy(f);
  });
}

TEST_F(UE2TextFieldTest, WrappingAndTheLastDestroyDropTheBatch) {
  run([&] {
    UE2TextField *f = field();
    UE2Button *b = nullptr;
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 8, 0, 0, &b)), 0);
    EXPECT_EQ(UE2TextField_fromControl(&b->control, 1), nullptr);
    EXPECT_EQ(UE2TextField_fromControl(nullptr, 1), nullptr);
    EXPECT_EQ(UE2TextField_fromControl(&f->control, 0), f);
    EXPECT_EQ(UE2Control_getRefCount(&f->control), 1);
    // A second handle on the same field sees what the first's last destroy
    // left: the pending text dropped unapplied.
    UE2TextField *other = UE2TextField_fromInterface(app, UE2TextField_getInterface(f));
    ASSERT_NE(other, nullptr);
    int32_t id = 0;
    EXPECT_EQ(number(UE2TextField_getID(other, &id)), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(number(UE2TextField_setText(f, "shown")), 0);
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setText(f, "dropped")), 0);
    UE2TextField_destroy(f);
    EXPECT_EQ(text(other), "shown");
    UE2TextField_destroy(other);
    UE2Button_destroy(b);
  });
}

void onEditing(uintptr_t, uintptr_t control, void *data) {
  int32_t id = 0;
  UE2Error_destroy(UE2Control_getID((UE2Control *)control, &id));
  note(std::string((const char *)data) + " id=" + S(id));
}

TEST_F(UE2TextFieldTest, EditingHandlersHearTheInlineEdit) {
  run([&] {
    UE2TextField *f = field(7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(number(UE2TextField_setOnEditingStartHandler(nullptr, onEditing, (void *)"start")),
              UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2TextField_setOnEditingStartHandler(f, onEditing, (void *)"start")), 0);
    EXPECT_EQ(number(UE2TextField_setOnEditingFinishHandler(f, onEditing, (void *)"finish")), 0);
    Comp_lock(ctx);
    impl(f)->inlineTextEntry = 1; // as with "Quarel_inlineTextEntry" 1
    Comp_unlock(ctx);
    EXPECT_EQ(number(UE2TextField_setEditMode(f, 1)), 0);
    EXPECT_EQ(value(UE2TextField_getEditMode, f), 1);
    Comp_lock(ctx);
    UIControl_Control *c = &impl(f)->interactive.control;
    UIControl_Control_setFocus(c, 1, 0);
    UIControl_UIEvent begin = {UIControl_UIEvent_Key, 0, {0xFFFF05, 0, 0, 0}};
    UIControl_Control_processUIEvent(c, &begin, 2);
    for (char ch : std::string("hi")) {
      UIControl_UIEvent key = {UIControl_UIEvent_Key, 0, {ch, 0, 0, 0}};
      UIControl_Control_processUIEvent(c, &key, 2);
    }
    UIControl_Control_setFocus(c, 0, 0);
    Comp_unlock(ctx);
    EXPECT_EQ(text(f), "hi");
    // A null handler stops the finish events.
    EXPECT_EQ(number(UE2TextField_setOnEditingFinishHandler(f, nullptr, nullptr)), 0);
    Comp_lock(ctx);
    UIControl_Control_setFocus(c, 1, 0);
    UIControl_Control_processUIEvent(c, &begin, 2);
    UIControl_Control_setFocus(c, 0, 0);
    Comp_unlock(ctx);
    UE2TextField_destroy(f);
  });
  drain();
  EXPECT_EQ(take(), (Lines{"start id=7", "finish id=7", "start id=7"}));
}

TEST_F(UE2TextFieldTest, CommonCopiesReachTheFieldAMeshInABatchNowhere) {
  run([&] {
    UE2TextField *f = field();
    ASSERT_NE(f, nullptr);
    UE2Mesh *mesh = nullptr;
    ASSERT_EQ(number(UE2Mesh_create(app, nullptr, &mesh)), 0);
    ASSERT_EQ(number(UE2Mesh_setNumVertices(mesh, 12)), 0);
    // The vertex count of the field's mesh as it reads back.
    auto vertices = [&]() {
      UE2Mesh *now = nullptr;
      int32_t n = -1;
      if (number(UE2TextField_getMesh(f, &now)) == 0) EXPECT_EQ(number(UE2Mesh_getNumVertices(now, &n)), 0);
      UE2Mesh_destroy(now);
      return n;
    };
    int32_t before = vertices();
    ASSERT_EQ(number(UE2TextField_beginPropertyCache(f)), 0);
    EXPECT_EQ(number(UE2TextField_setPosition(f, 12, 34)), 0);
    EXPECT_EQ(number(UE2TextField_setVisible(f, 0)), 0);
    EXPECT_EQ(number(UE2TextField_setMesh(f, mesh)), 0);
    EXPECT_EQ(mesh->elementCache, nullptr);
    EXPECT_EQ(number(UE2TextField_endPropertyCache(f)), 0);
    EXPECT_NE(before, 12);
    EXPECT_EQ(vertices(), before); // applied nowhere
    EXPECT_EQ(number(UE2TextField_setMesh(f, mesh)), 0);
    EXPECT_EQ(vertices(), 12);
    UE2Mesh_destroy(mesh);
    // A first line past the last is kept and laid out without harm.
    EXPECT_EQ(number(UE2TextField_setText(f, "one\ntwo")), 0);
    EXPECT_EQ(number(UE2TextField_setLineNumber(f, -1)), 0);
    EXPECT_EQ(value(UE2TextField_getLineNumber, f), -1);
    int32_t x = 0, y = 0, visible = 1;
    EXPECT_EQ(number(UE2TextField_getPosition(f, &x, &y)), 0);
    EXPECT_EQ(number(UE2TextField_getVisible(f, &visible)), 0);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    EXPECT_EQ(visible, 0);
    UE2TextField_destroy(f);
  });
}

} // namespace
