// Resource dialogs built from a resource file over real controls: which
// controls get handlers (disabled ones and plain labels do not, nested ones
// do), the events each reports, and closing, also from the owner's own
// callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/popups/resource_dialog.h"
#include "app/blades/tests/blades_fixture.h"
#include "ui/ue2/base/ue2_members.h"

using namespace bladestest;

namespace {

// Buttons 1 (top level), 2 (disabled) and 3 (in a nested panel) and 4 (in
// a grid), a check box 5, a radio button 6, a text field 7 and a label 8.
const char Dialogs[] =
    "BEGIN;id=1010;position=0,0;size=300,200:panel\n"
    "BEGIN;id=1;position=0,0;size=90,40:button\n"
    "button:OK\n"
    "END:button\n"
    "BEGIN;id=2;position=100,0;size=90,40:button\n"
    "display;enabled=0:1\n"
    "button:Never\n"
    "END:button\n"
    "BEGIN;id=10;position=0,50;size=300,50:panel\n"
    "BEGIN;id=3;position=0,0;size=90,40:button\n"
    "button:Inner\n"
    "END:button\n"
    "END:panel\n"
    "BEGIN;id=11;position=0,100;size=300,50:grid\n"
    "BEGIN;id=4;position=0,0;size=90,40:button\n"
    "button:Cell\n"
    "END:button\n"
    "END:grid\n"
    "BEGIN;id=5;position=0,150;size=20,20:checkbox\n"
    "END:checkbox\n"
    "BEGIN;id=6;position=30,150;size=20,20:radiobutton\n"
    "END:radiobutton\n"
    "BEGIN;id=7;position=60,150;size=100,20:textfield\n"
    "END:textfield\n"
    "BEGIN;id=8;position=200,150;size=90,20:label\n"
    "label:Note\n"
    "END:label\n"
    "END:panel\n"
    "BEGIN;id=1020;position=0,0;size=10,10:label\n"
    "END:label\n";

std::vector<std::string> heard;
int closeOnEvent = 0, closeAgainOnClose = 0;
UE2Application *theApp = nullptr;

void onEvent(UE2Application *, UE2Panel *panel, UE2Control *, int32_t id, const ResourceDialog_Event *event,
             void *) {
  std::string value = event->kind == ResourceDialog_TextFinished ? std::string("'") + (const char *)event->value + "'"
                      : event->kind == ResourceDialog_ButtonPressed ? "-"
                                                                    : std::to_string(event->value);
  heard.push_back(std::to_string(id) + " kind " + std::to_string(event->kind) + " " + value);
  if (closeOnEvent) ResourceDialog_close(theApp, panel);
}

void onClose(UE2Application *application, void *userData, ResourceDialog *dialog) {
  heard.push_back(std::string("closed ") + (const char *)userData);
  if (closeAgainOnClose) ResourceDialog_close(application, dialog->dialogPanel);
}

class ResourceDialogTest : public BladesTest {
protected:
  void SetUp() override {
    BladesTest::SetUp();
    heard.clear();
    closeOnEvent = closeAgainOnClose = 0;
    theApp = app;
    write("app/dialogs.rsc", Dialogs);
  }
  void TearDown() override {
    run([&] { ResourceDialog_close(app, panel); });
    BladesTest::TearDown();
  }
  void make() {
    run([&] {
      ASSERT_EQ(text(ResourceDialog_create(app, "file:///app/dialogs.rsc", 1010, parent, onEvent, onClose,
                                           (void *)"owner", &panel)),
                "");
    });
    ASSERT_NE(panel, nullptr);
    intptr_t data = 0;
    run([&] { UE2Error_destroy(UE2Control_getData((UE2Control *)panel, &data)); });
    dialog = (ResourceDialog *)data;
    ASSERT_NE(dialog, nullptr);
  }
  // The kept control of an ID (inside run).
  UE2Control *keptIn(int32_t id) {
    for (ResourceDialog_Node *n = dialog->controls; n != nullptr; n = n->next) {
      int32_t got = 0;
      UE2Error_destroy(UE2Control_getID(n->control, &got));
      if (got == id) return n->control;
    }
    return nullptr;
  }
  UE2Control *kept(int32_t id) {
    UE2Control *c = nullptr;
    run([&] { c = keptIn(id); });
    return c;
  }

  UE2Panel *panel = nullptr;
  ResourceDialog *dialog = nullptr;
};

TEST_F(ResourceDialogTest, EnabledControlsAtAnyDepthReportToTheOwner) {
  make();
  EXPECT_EQ(children(parent), 1);
  // Hooked: the buttons but the disabled one, the nested containers, the
  // check box, radio button and text field; not the label.
  for (int32_t id : {1, 3, 4, 5, 6, 7, 10, 11}) EXPECT_NE(kept(id), nullptr) << id;
  for (int32_t id : {2, 8}) EXPECT_EQ(kept(id), nullptr) << id;

  run([&] {
    ResourceDialog_buttonCb((uintptr_t)app, (uintptr_t)keptIn(1), 4, 0, dialog);
    ResourceDialog_buttonCb((uintptr_t)app, (uintptr_t)keptIn(1), 8, 0, dialog); // a release reports nothing
    ResourceDialog_buttonCb((uintptr_t)app, (uintptr_t)keptIn(3), 4, 0, dialog);
    ResourceDialog_buttonCb((uintptr_t)app, (uintptr_t)keptIn(4), 4, 0, dialog);
    ResourceDialog_checkCb((uintptr_t)app, (uintptr_t)keptIn(5), 1, dialog);
    ResourceDialog_radioCb((uintptr_t)app, (uintptr_t)keptIn(6), 0, dialog);
    ResourceDialog_textCb((uintptr_t)app, (uintptr_t)keptIn(7), dialog);
  });
  EXPECT_EQ(heard, (std::vector<std::string>{"1 kind 0 -", "3 kind 0 -", "4 kind 0 -", "5 kind 1 1", "6 kind 2 0",
                                             "7 kind 3 ''"}));
  heard.clear();
  run([&] { ResourceDialog_close(app, panel); });
  panel = nullptr;
  EXPECT_EQ(heard, (std::vector<std::string>{"closed owner"}));
  EXPECT_EQ(children(parent), 0);
}

TEST_F(ResourceDialogTest, TheOwnerMayCloseFromItsCallbacks) {
  // From the button's event, and again from the close callback that closing
  // runs: one close, and the handler touches nothing after.
  make();
  closeOnEvent = closeAgainOnClose = 1;
  UE2Control *ok = kept(1);
  run([&] { UE2Control_addRef(ok); }); // the delivering handle outlives the dialog, as the event's own does
  run([&] { ResourceDialog_buttonCb((uintptr_t)app, (uintptr_t)ok, 4, 0, dialog); });
  run([&] { UE2Control_destroy(ok); });
  panel = nullptr;
  EXPECT_EQ(heard, (std::vector<std::string>{"1 kind 0 -", "closed owner"}));
  EXPECT_EQ(children(parent), 0);
}

TEST_F(ResourceDialogTest, FailuresLeaveNothingAndBarePanelsAreOnlyDestroyed) {
  run([&] {
    UE2Panel *out = (UE2Panel *)1;
    EXPECT_NE(text(ResourceDialog_create(app, "file:///app/dialogs.rsc", 999, parent, onEvent, onClose, nullptr, &out)),
              "");
    EXPECT_EQ(out, nullptr);
    // A definition that is not a panel.
    out = (UE2Panel *)1;
    EXPECT_EQ(text(ResourceDialog_create(app, "file:///app/dialogs.rsc", 1020, parent, onEvent, onClose, nullptr,
                                         &out)),
              "ResourceDialog_create invalid resource");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(ResourceDialog_create(app, "file:///app/dialogs.rsc", 1010, nullptr, onEvent, onClose, nullptr,
                                         &out)),
              "ResourceDialog_create invalid params");
    // A panel whose data was never set.
    UE2Panel *bare = nullptr;
    ASSERT_EQ(number(UE2Panel_create(app, nullptr, 5, 0, 0, &bare)), 0);
    ResourceDialog_close(app, bare);
    ResourceDialog_close(app, nullptr);
  });
  EXPECT_EQ(children(parent), 0);
  EXPECT_TRUE(heard.empty());
}

} // namespace
