#pragma once
// The edition's activity as the built resource folder ships it: read from
// MVRes/Melvane.act, as the main view makes it. A missing or unreadable file
// fails the calling test and gives an empty activity, so the test goes on
// to its own failures instead of crashing.

#include "activity/engine/Activity.h"
#include "framework/events/EventTable.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<uint8_t> EditionActivityBytes()
{
    std::ifstream in(BuiltResourceDir() + "Melvane.act", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Not started.
inline std::unique_ptr<CantavoCore::Activity> EditionActivity()
{
    const std::vector<uint8_t> bytes = EditionActivityBytes();
    std::unique_ptr<CantavoCore::Activity> activity(
        CantavoCore::Activity::CreateFromDefinition(bytes.data(), static_cast<int32_t>(bytes.size())));
    if (!activity) {
        ADD_FAILURE() << BuiltResourceDir() << "Melvane.act is missing or does not read";
        return std::make_unique<CantavoCore::Activity>();
    }
    return activity;
}

// Started as the main view launches it: the right panel closes and the
// bottom panel opens when the activity says so.
inline std::unique_ptr<CantavoCore::Activity> LaunchedEditionActivity()
{
    std::unique_ptr<CantavoCore::Activity> activity = EditionActivity();
    activity->Start();
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    if (activity->OpensKeyboardPanel())
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
    return activity;
}

} // namespace TestSupport
