#pragma once
// The main view in a window on a resource folder, with its activity
// launched, as the program starts it; File, Open of a built exercise; and
// the queued work of the running activity and the view carried out.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <memory>
#include <string>

struct LaunchedView {
    HeadlessSetUp headless;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    CantavoView* view = new CantavoView(window.get());

    // A song to open is the one the activity opens at its start, as a file
    // named when the program starts.
    explicit LaunchedView(const std::string& folder, const std::string& songToOpen = std::string())
        : headless(folder)
    {
        window->setCentralWidget(view);
        window->resize(1000, 700);
        if (!songToOpen.empty())
            ::SetSongToOpen(songToOpen);
        view->launchActivity();
    }
    ~LaunchedView()
    {
        view->endActivity();
        window.reset();
    }
};

// Runs what the running activity queued and what the view posted, a few
// rounds, so that an activity replaced meanwhile runs its own queue too.
inline void Settle(LaunchedView& launched)
{
    for (int round = 0; round < 6; ++round) {
        CantavoCore::Activity* activity = ::GetCurrentActivity();
        for (int i = 0; activity && i < 20 && !activity->timers.pendingTasks.empty(); ++i)
            activity->RunNextPendingTask();
        launched.headless.mainQueue().Pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// File, Open of a built exercise file, and its queued start: the first
// question asked. Null when no exercise runs.
inline CantavoCore::Activity* OpenExercise(LaunchedView& launched, const std::string& file)
{
    CantavoCore::Activity* editor = ::GetCurrentActivity();
    if (!editor)
        return nullptr;
    // The question a running exercise composed is no work of the user's:
    // they let it go rather than save it.
    if (CantavoCore::Song* song = ::GetCurrentSong(); song && editor->identity.activityType != 1)
        song->unsaved = 0;
    ::SetSongToOpen(TestSupport::BuiltResourceDir() + "Exercises/" + file + ".act");
    editor->DoTask(CantavoCore::Activity::kTaskOpenFromFinder);
    launched.headless.mainQueue().Pump();
    QCoreApplication::processEvents();
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    if (!exercise || exercise == editor)
        return nullptr;
    for (int i = 0; i < 20 && !exercise->timers.pendingTasks.empty(); ++i)
        exercise->RunNextPendingTask();
    launched.headless.mainQueue().Pump();
    QCoreApplication::processEvents();
    return exercise;
}
