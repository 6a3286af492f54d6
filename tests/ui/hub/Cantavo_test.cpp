/*
 * Tests the program's interface hub and the free bridge functions that reach it once its target is
 * installed. Calls such as GetShiftState go through the installed BridgeHub to the core hub, and
 * view calls go on to a registered receiver or give an empty answer. Cantavo::cantavo() hands out
 * one shared object, so a receiver or switch left changed by one test would be seen by the next.
 */
#include "ui/hub/Cantavo.h"

#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"

#include <gtest/gtest.h>

TEST(Cantavo, OneSharedHubWhoseTargetIsItsCoreHub)
{
    Cantavo* hub = Cantavo::cantavo();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(Cantavo::cantavo(), hub);
    // The cast compares both as BridgeHub pointers, since a base part may lie at another address
    // than the whole object.
    EXPECT_EQ(&hub->bridgeHub(), static_cast<BridgeHub*>(&hub->core()));
    EXPECT_EQ(hub->thisProgram(), 235);
}

// Holds only while no earlier test leaves a receiver registered on the shared hub.
TEST(Cantavo, ViewsAreAbsentUntilTheShellBuildsThem)
{
    Cantavo* hub = Cantavo::cantavo();
    EXPECT_EQ(hub->mainView(), nullptr);
    EXPECT_EQ(hub->notationView(), nullptr);
    EXPECT_EQ(hub->notationScrollView(), nullptr);
    EXPECT_EQ(hub->bottomPanel(), nullptr);
    EXPECT_EQ(hub->rightPanel(), nullptr);
    EXPECT_EQ(hub->playBar(), nullptr);
    EXPECT_EQ(hub->headerView(), nullptr);
    EXPECT_EQ(hub->topHeaderView(), nullptr);
    EXPECT_EQ(hub->keyboardView(), nullptr);
}

TEST(Cantavo, InstalledTargetAnswersForTheHub)
{
    Cantavo* hub = Cantavo::cantavo();
    ScopedBridgeHub installed(&hub->bridgeHub());

    hub->setShiftState(true);
    EXPECT_TRUE(GetShiftState());
    hub->setShiftState(false);
    EXPECT_FALSE(GetShiftState());

    SetRequestedActivityID(42);
    EXPECT_EQ(hub->core().requestedActivityID(), 42u);

    // Views are absent: the view operations answer empty.
    ShowMessage(L"Hello");
    EXPECT_EQ(GetZoomFactor(), 0.0f);
    EXPECT_EQ(GetActivityName(7), "");
    EXPECT_EQ(GetStemDirection(), 0);
}

TEST(Cantavo, SoundNotesAtEntryAnswersTheHubsSwitch)
{
    Cantavo* hub = Cantavo::cantavo();
    ScopedBridgeHub installed(&hub->bridgeHub());
    // The earlier state is put back at the end. Setting false and then true makes at least one of
    // the two calls a real change, whatever the start.
    const bool before = hub->core().SoundNotesAtEntry();
    hub->core().setSoundNotesAtEntryState(false);
    EXPECT_FALSE(SoundNotesAtEntry());
    hub->core().setSoundNotesAtEntryState(true);
    EXPECT_TRUE(SoundNotesAtEntry());
    hub->core().setSoundNotesAtEntryState(before);
}

TEST(Cantavo, WideStringsCrossTheInterfaceEdgeUnchanged)
{
    // The last character lies above U+FFFF: QString holds it as two UTF-16 units, so copying unit
    // by unit would break it where wchar_t has 32 bits.
    const std::wstring text = L"Cmaj7 \u00e9t\u00e9 \U0001D11E";
    const QString platform = Cantavo::NSStringFromWString(text);
    EXPECT_EQ(platform, QString::fromUtf8("Cmaj7 \xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E"));
    EXPECT_EQ(Cantavo::WStringFromNSString(platform), text);
    EXPECT_EQ(Cantavo::NSStringFromWString(L""), QString());
}

TEST(Cantavo, ARegisteredViewReceivesItsOperations)
{
    // A scroll view as the shell would build it: it answers its zoom.
    class ZoomingView : public NotationScrollViewReceiver {
    public:
        float GetZoomFactor() override { return 1.25f; }
    } view;
    Cantavo* hub = Cantavo::cantavo();
    ScopedBridgeHub installed(&hub->bridgeHub());
    EXPECT_EQ(GetZoomFactor(), 0.0f);
    hub->registerReceiver<NotationScrollViewReceiver>(&view);
    EXPECT_EQ(GetZoomFactor(), 1.25f);
    // The view is a local and the hub outlives it, so it must be unregistered before the test
    // ends.
    hub->registerReceiver<NotationScrollViewReceiver>(nullptr);
    EXPECT_EQ(GetZoomFactor(), 0.0f) << "a view that went is no longer asked";
}
