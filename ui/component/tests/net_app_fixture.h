// A fixture for applications that reach the network: the engine's threads,
// TCP, the legacy file services (local files in a temporary folder as
// "file:///x", and http) with a fresh property store, the component manager
// with the application manager, the URL engine and a small news-feed
// engine, the UE2 command thread, one client and one application.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/core/tests/support/test_folder.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/start/file_registrars.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/ierror.h"
#include "ui/component/newsfeed_class.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/url_engine.h"

namespace netapp {

// The news-feed engine: a component whose slot 8 makes readers.
inline InterfaceID feedEngineId(IUnknownBaseClass *) { return INewsfeedEngine_ID; }
inline IErrorClass *feedEngineCreate(IUnknownBaseClass *engine, INewsfeedClass **out) {
  *out = INewsfeedClass_new(engine->context);
  return *out != nullptr ? nullptr : IError_createNoMemError(engine->context);
}
inline void fillFeedEngine(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  IComponent_Methods *c = (IComponent_Methods *)table;
  c->getID = feedEngineId;
  c->initialise = IComponent_initialiseNothing;
  c->save = IComponent_nothing;
  c->restore = IComponent_nothing;
  ((INewsfeedEngine_Methods *)table)->create = feedEngineCreate;
}

} // namespace netapp

class NetAppTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    char pattern[] = "/tmp/netapp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    savedProperties = ctx->properties;
    savedFs = Files_slot(ctx)->fileSystem;
    Files_slot(ctx)->fileSystem = nullptr;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"ue2nettest");
    std::filesystem::create_directories(dir + "/settings");
    std::u16string settings = u"/settings"; // a file URL path, in dir
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", (const uint16_t *)settings.c_str(), 0);
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    });
    if (!modelFolder.empty()) {
      // A system UI model of one file: its folder is the root of "res://model/".
      std::filesystem::create_directories(dir + "/" + modelFolder);
      std::ofstream(dir + "/" + modelFolder + "/system.model") << "#metadata {\n name: system;\n}\n";
      std::u16string name = u"file:///" + std::u16string(modelFolder.begin(), modelFolder.end());
      Pal_Properties_setString(ctx, ctx->properties, "Quarel_uiModelDirectory", (const uint16_t *)name.c_str(), 0);
    }
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    run([&] { ASSERT_EQ(UE2Event_initialise(ctx), 0); });
    ASSERT_EQ(ComponentManager_create(ctx, 0, &components), 0);
    ASSERT_EQ(ApplicationManager_create(ctx, &manager), 0);
    ASSERT_EQ(UrlEngine_create(ctx, &urlEngine), 0);
    feedEngine = IUnknownBaseClass_new(ctx, sizeof(IUnknownBaseClass), 0x10F7010, 9, netapp::fillFeedEngine, nullptr);
    ASSERT_NE(feedEngine, nullptr);
    Comp_lock(ctx);
    EXPECT_EQ(ComponentManager_registerComponent(components, &manager->base), nullptr);
    EXPECT_EQ(ComponentManager_registerComponent(components, &urlEngine->base), nullptr);
    EXPECT_EQ(ComponentManager_registerComponent(components, feedEngine), nullptr);
    Comp_unlock(ctx);
    run([&] {
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "net", 31, &app), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      UE2Application_destroy(app);
      UE2Client_finaliseAll(ctx);
    });
    Comp_lock(ctx);
    ComponentManager_unregisterComponent(components, feedEngine);
    ComponentManager_unregisterComponent(components, &urlEngine->base);
    ComponentManager_unregisterComponent(components, &manager->base);
    IUnknown_release(feedEngine);
    IUnknown_release(urlEngine);
    IUnknown_release(manager);
    Comp_unlock(ctx);
    ComponentManager_destroy(ctx, components);
    run([&] { UE2Event_finalise(ctx); });
    VTableManager_finalise(ctx);
    run([&] { Fs_finalise(ctx, Fs_Systems_registerLegacy); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Pal_Thread_threadsExist(s) && std::chrono::steady_clock::now() < deadline) enter();
    Files_slot(ctx)->fileSystem = savedFs;
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
    Tcp_finalise(ctx);
    EXPECT_EQ(Tablet_Tcp_waitForConnectionsClosed(30000), 1);
    KeldaTest_dropFolder(dir);
    EngineThreads::TearDown();
  }
  // Drives the engine until done() holds or 30 s passed; done()'s answer.
  bool until(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    return done();
  }

  // Waits until every handler call queued so far has run; the command
  // thread keeps taking calls afterwards.
  void drain() {
    std::atomic<bool> ran{false};
    run([&] {
      ASSERT_EQ(UE2Event_post(ctx, [](void *flag) { *(std::atomic<bool> *)flag = true; }, nullptr, &ran), 0);
    });
    ASSERT_TRUE(until([&] { return ran.load(); }));
  }

  std::string dir;
  std::string modelFolder; // set before SetUp for a system UI model in dir
  Pal_Properties *savedProperties = nullptr;
  Fs *savedFs = nullptr;
  IComponentMgrClass *components = nullptr;
  IApplicationMgrClass *manager = nullptr;
  IUrlEngineClass *urlEngine = nullptr;
  IUnknownBaseClass *feedEngine = nullptr;
  UE2ClientContext *client = nullptr;
  UE2Application *app = nullptr;
};
