// The small questions the score, the panels and the menus ask the running
// activity before they act. They change nothing.

#include "activity/engine/Activity.h"
#include "activity/engine/ActivityIds.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace CantavoCore {

namespace {
constexpr int32_t kCounterpointEdition = 567;
constexpr int32_t kSongwritingEdition = 235;
constexpr int32_t kPlayBarTipList = 3300;

// The hub's instructor options: this edition has none.
bool HasInstructorOptions()
{
    return false;
}
} // namespace

bool Activity::AcceptsNotationClicks() const
{
    return identity.activityId != 0x173D0689;
}

// Items of kind 9 may be edited in every activity; the other kinds are refused in a single one.
bool Activity::AllowsItemEdit(int32_t kind) const
{
    return kind == 9 || GetActivityId() != 0x3BBEC1CF;
}

bool Activity::AllowsSignatureEdits() const
{
    const uint32_t id = GetActivityId();
    const bool allowed = id != 0xA33CCBBF && id != 0xA3392786;
    // In this edition just three consecutive ids allow signature edits. In other editions
    // everything but the two ids excluded above does.
    if (Forward(&HubStateReceiver::GetEditionCode) == kCounterpointEdition)
        return allowed && id >= 0x1C0582ED && id <= 0x1C0582EF;
    return allowed;
}

bool Activity::AllowsDeletingSelection() const
{
    return GetActivityId() != 0xA3BAACD3;
}

bool Activity::IsInLockedStaffSet() const
{
    static constexpr uint32_t kBases[] = {0xF2E49AE2, 0xF34CD755, 0xF351CF47, 0xF3A67AD9, 0xF3AA0CA3,
                                          0xF3B72FDE, 0xF3DFB180, 0xF3E039D1, 0xF3E0C788, 0xF3E1EA80,
                                          0xF3E250D0, 0xF3E25589, 0xF40E85CC, 0xF420F1E4, 0xF420FA67};
    const uint32_t id = GetActivityId();
    // Each base stands for itself and the id after it, so 0xF2E49AE2 also covers 0xF2E49AE3. An id
    // belongs in the table only if its successor should match too.
    return std::any_of(std::begin(kBases), std::end(kBases),
                       [id](uint32_t base) { return id == base || id == base + 1; });
}

bool Activity::DrawsBeatMarker() const
{
    return identity.activityType != 35;
}

// Looks the activity type up in a table and writes both coordinates: type 28 gives (200, 400), and
// a type in no row gives (400, 500). Both pointers are written without a test, so the caller must
// pass valid ones.
void Activity::GetChoiceBoxesOrigin(double* x, double* y) const
{
    struct Origin {
        std::initializer_list<uint16_t> types;
        double x, y;
    };
    static const Origin kOrigins[] = {
        {{1}, 100, 400},
        {{2, 8, 11, 20, 27, 28, 29, 30, 31, 37, 43, 47}, 200, 400},
        {{3, 9, 14, 15, 16, 17, 18, 42}, 100, 300},
        {{6, 26}, 400, 320},
        {{21}, 600, 400},
        {{33}, 500, 400},
        {{34}, 400, 300},
    };
    // The first matching row wins, so a type must stay in one row only.
    for (const Origin& origin : kOrigins) {
        if (std::find(origin.types.begin(), origin.types.end(), identity.activityType) != origin.types.end()) {
            *x = origin.x;
            *y = origin.y;
            return;
        }
    }
    *x = 400;
    *y = 500;
}

uint32_t Activity::GetSongReadFlags() const
{
    if (songs.exampleListMode == 2 && OneOf(identity.activityId, {0xE780A5B7, 0x57950B4F, 0x359000D7}))
        return 32;
    return 0;
}

bool Activity::MayPlayExample() const
{
    // Marking mode 3 holds the example back until the question is answered; the other modes let it
    // play at once.
    return exercise.answered || exercise.playMarkingMode != 3;
}

// Maps a feature number to a rule on the activity id, the activity type or the edition. Numbers
// without a case are available, so a new feature that needs a restriction must get its own case
// here.
bool Activity::IsFeatureAvailable(int32_t feature) const
{
    const uint32_t id = GetActivityId();
    const bool document = IsDocumentId(id);
    switch (feature) {
    case 1:
        return !OneOf(id, {0x35900245, 0x3590C823, 0x42CA380B, 0x9FBD84AC, 0xCF4C145F, 0xFCDF0DEE});
    case 2: case 4: case 5:
        return !OneOf(id, {0x42CA380B, 0xCF4C145F, 0xFCDF0DEE});
    case 8:
        return document || HasInstructorOptions();
    case 9: case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 24: case 26: case 28: case 29:
    case 30: case 31:
        // Besides documents, four neighbouring ids and two single ones have these features.
        return document || (id >= 0x1C0582EC && id <= 0x1C0582EF) || id == 0x12C62589 || id == 0x1BEFC175 ||
               HasInstructorOptions();
    case 11: case 14: case 23: case 25: case 38: case 39: case 40: case 41: case 43: case 44: case 45: case 46:
    case 47: case 48: case 49: case 50:
        return document;
    case 15:
        // This depends on the instructor options alone, so the answer is false in every activity.
        return HasInstructorOptions();
    case 42:
        return identity.activityType == 31;
    case 51:
        return Forward(&HubStateReceiver::GetEditionCode) == kSongwritingEdition;
    default:
        return true; // 3, 6, 7, 10, 12, 13, 27, 32 to 37 and features outside 1..51
    }
}

std::wstring Activity::GetPlayButtonTip(int32_t button) const
{
    // The count comes from the definition and may pass the six buttons there are.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(playBar.playBarButtonCount, 6));
    if (button < 1 || button > count)
        return std::wstring();
    // Buttons are numbered from 1 and the task array from 0: button 3 reads playBarTasks[2]. Codes
    // 1 to 78 index the tip list directly; the ideas panel has its own text, and other codes give
    // an empty tip.
    const uint16_t code = playBar.playBarTasks[button - 1];
    if (code >= 1 && code <= 78)
        return GetLocalizedListString(kPlayBarTipList, code);
    if (code == kTaskShowIdeasPanel)
        return L"Show ideas panel";
    return std::wstring();
}

// Returns true when the key has been dealt with and false when the caller may still use it. The
// tests run from the most pressing state to the ordinary one, so their order matters.
bool Activity::HandleReturnKey()
{
    // An open right panel swallows the key, so Return neither evaluates nor moves on behind it.
    if (::RightPanelPercentOpen() > 0)
        return true;
    if (results.timedRun && exercise.exampleResultState == 5) {
        // Stopping and replacing the activity waits until this call has returned.
        PostToActivity([](Activity& activity) {
            activity.Stop();
            ::LoadPlaceholderActivity();
            ::QuitButtonPressed();
        });
        return true;
    }
    // These two types get their Return key back and queue no task.
    if (identity.activityType == 1 || identity.activityType == 31)
        return false;
    // List mode comes before the answered test: there Return moves to the next list example even
    // when the current one is unanswered.
    if (songs.exampleListMode == 2)
        QueueTask(kTaskNextListExample);
    else if (exercise.answered)
        QueueTask(kTaskNextExample);
    else
        QueueTask(kTaskEvaluate);
    return true;
}

// Keeps one entry for each view id: a known id is updated in place, a new one is appended.
// Coordinates lose their fraction toward zero, so 12.9 becomes 12 and -3.7 becomes -3, and they
// must fit in 32 bits.
void Activity::SetDraggableViewPosition(int32_t viewId, double x, double y)
{
    const int32_t whole_x = static_cast<int32_t>(std::trunc(x));
    const int32_t whole_y = static_cast<int32_t>(std::trunc(y));
    for (ViewPosition& position : playBar.viewPositions) {
        if (position.viewId == viewId) {
            position.x = whole_x;
            position.y = whole_y;
            return;
        }
    }
    playBar.viewPositions.push_back(ViewPosition{viewId, whole_x, whole_y});
}

} // namespace CantavoCore
