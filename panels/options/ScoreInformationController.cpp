/*
 * Carries out the score options on the song, the hub and the activity without touching a widget.
 * Edits to the song go through WriteBack as a set of step flags plus a lambda that makes the
 * change, and its answer is handed back so that the caller knows whether the song was still there.
 * The lambdas use song() unchecked, so they depend on WriteBack to find the song alive first. The
 * count-in and the entry sound belong to the hub and bypass WriteBack.
 */
#include "panels/options/ScoreInformationController.h"

#include "activity/engine/Activity.h"
#include "core/items/ItemServices.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/NotationBridge.h"
#include "hub/CoreHub.h"

#include <algorithm>
#include <cwctype>

namespace OptionPanels {

using namespace ItemPanels;

namespace {

// Null when no hub is installed or the installed one is not a CoreHub; the toggles that use it
// then do nothing.
CoreHub* Hub() { return dynamic_cast<CoreHub*>(BridgeHub::Installed()); }

// The optional controls by feature: each missing one leaves a note.
constexpr int32_t kOptionalFeatures[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 51};

} // namespace

// The activity is kept as a plain pointer and used by later actions, so it has to outlive the
// controller; null is allowed.
ScoreInformationController::ScoreInformationController(CantavoCore::Song* song, CantavoCore::Activity* activity,
                                                       FeatureTest features)
    : SongPanelController(song), m_activity(activity), m_features(std::move(features))
{
}

bool ScoreInformationController::offers(int32_t feature) const
{
    // A given test decides alone. The activity is asked only without one, and with neither, every
    // feature counts as offered.
    if (m_features)
        return m_features(feature);
    return !m_activity || m_activity->IsFeatureAvailable(feature);
}

// Stacks the optional rows from y 347 downwards, each offered row pushing the next ones down. With
// everything offered the rows land at 347, 399 and 425, the pitch row at 449, and the height is
// 509. With nothing offered the note stands at 347, the pitch row at 372, and the height is 432.
ScoreInformationController::Layout ScoreInformationController::layout() const
{
    Layout l;
    int32_t y = 347;
    if (offers(38)) {
        l.transposeY = y;
        y = 399;
    }
    if (offers(39)) {
        l.reinterpretY = y;
        y += 26;
    }
    // The two chord commands share one row, so either of them is enough to reserve it.
    if (offers(40) || offers(41)) {
        l.chordCommandsY = y;
        y += 24;
    }
    // One refused feature is enough for the note, even if its check box lies in the fixed grid and
    // moves no row here.
    const bool allOffered =
        std::all_of(std::begin(kOptionalFeatures), std::end(kOptionalFeatures), [this](int32_t f) { return offers(f); });
    if (!allOffered) {
        l.optionsRemovedY = y;
        y += 25;
    }
    l.pitchStandardY = y;
    l.panelHeight = y + 60;
    return l;
}

int32_t ScoreInformationController::noteSpacing() const { return song() ? song()->layout.baseNoteSpacing : 0; }
int32_t ScoreInformationController::scaling() const { return song() ? song()->layout.scaling : 100; }
int32_t ScoreInformationController::measureNumbering() const { return song() ? song()->layout.measureNumbering : 0; }
int32_t ScoreInformationController::barsForNothing() const { return ::GetBarsForNothing(); }
bool ScoreInformationController::soundNotesAtEntry() const { return ::SoundNotesAtEntry(); }
int32_t ScoreInformationController::pitchOffset() const { return ::GetPitchOffset(); }

bool ScoreInformationController::noteSpacingStepped(int32_t value)
{
    // IsAlive comes first because song() is dereferenced next; a lost song falls through to
    // WriteBack, which answers false.
    if (IsAlive() && value == song()->layout.baseNoteSpacing)
        return true;
    // The spacing is kept in the song file: unsaved as with the slider.
    return WriteBack(kUnsaved | kRelayout | kRefresh | kMarkChanged, [&] { song()->layout.baseNoteSpacing = value; });
}

bool ScoreInformationController::noteSpacingChanged(int32_t value)
{
    return WriteBack(kUnsaved | kRelayout | kRefresh | kMarkChanged, [&] { song()->layout.baseNoteSpacing = value; });
}

bool ScoreInformationController::printScalingStepped(int32_t value)
{
    if (IsAlive() && value == song()->layout.scaling)
        return true;
    return WriteBack(kUnsaved | kRelayout | kRefresh | kMarkChanged, [&] {
        // The old scaling must be read before SetScaling replaces it. The zoom then moves by the
        // same number of points: 100 to 110 at zoom 1.0 gives (100 + 10) / 100 = 1.1.
        const int32_t old = song()->layout.scaling;
        song()->SetScaling(value);
        const float zoom = ::GetZoomFactor();
        ::SetNotationZoom((zoom * 100.0f - static_cast<float>(old - value)) / 100.0f);
        ::HeaderViewRequestRedraw();
        ::TopHeaderViewRequestRedraw();
    });
}

// Runs the write-back steps with no change of its own: the typed number is not read until editing
// ends.
bool ScoreInformationController::printScalingEdited() { return WriteBack(kUnsaved | kRelayout | kRefresh, nullptr); }

bool ScoreInformationController::printScalingTyped(const std::wstring& text)
{
    // The leading number of the text, as a platform text field reads it.
    long value = 0;
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        ++i;
    // Reading stops once the value reaches 100000, so it stays below a million and cannot
    // overflow; the clamp cuts such values to 400 anyway.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && value < 100000; ++i)
        value = value * 10 + (text[i] - L'0');
    if (negative)
        value = -value;
    // A text of "85%" gives 85, "900" gives 400, and both "-5" and "abc" end as 10.
    const auto percent = static_cast<int32_t>(std::clamp<long>(value, 10, 400));
    return WriteBack(kUnsaved | kRelayout | kRefresh, [&] {
        song()->SetScaling(percent);
        ::TopHeaderViewRequestRedraw();
    });
}

bool ScoreInformationController::setMeasureNumbering(int32_t mode)
{
    return WriteBack(kUnsaved | kRefresh, [&] { song()->SetMeasureNumbering(mode); });
}

bool ScoreInformationController::setScoreTextFont(const std::string& family, double size)
{
    return WriteBack(kUnsaved | kRefresh, [&] {
        // An unknown family gives a null font; the system font then stands in at the same size.
        CantavoCore::FontRef font = CantavoCore::ItemServices::NamedFont(family, size);
        if (!font)
            font = CantavoCore::ItemServices::SystemFont(size);
        song()->SetScoreTextFont(font);
    });
}

bool ScoreInformationController::toggleBeatMarkers()
{
    return WriteBack(kUnsaved | kRefresh, [&] { song()->SetShowBeatMarkers(!song()->AreBeatMarkersShown()); });
}

bool ScoreInformationController::toggleIntervalsWithBass()
{
    return WriteBack(kUnsaved, [&] {
        CantavoCore::Song* s = song();
        // Turning off also removes the labels and refreshes here, as the flags above ask for no
        // refresh; turning on only sets the flag.
        if (s->layout.showIntervalsWithBass) {
            s->SetShowIntervalsWithBass(false);
            s->RemoveIntervalLabels();
            s->Refresh();
        } else {
            s->SetShowIntervalsWithBass(true);
        }
    });
}

bool ScoreInformationController::toggleVoiceLeading()
{
    return WriteBack(kUnsaved | kRefresh, [&] { song()->layout.showVoices = song()->layout.showVoices ? 0 : 1; });
}

void ScoreInformationController::toggleSoundNotesAtEntry()
{
    if (CoreHub* hub = Hub())
        hub->setSoundNotesAtEntryState(!hub->SoundNotesAtEntry());
}

bool ScoreInformationController::toggleObserveRepeats()
{
    return WriteBack(kUnsaved | kMarkChanged, [&] { song()->SetObserveRepeats(!song()->ObservesRepeats()); });
}

bool ScoreInformationController::toggleLoopPlayback()
{
    return WriteBack(kUnsaved | kMarkChanged,
                     [&] { song()->playback.loopPlayback = song()->playback.loopPlayback ? 0 : 1; });
}

void ScoreInformationController::toggleBarsForNothing(int32_t bars)
{
    // The hub holds a single count, so choosing 1 while 2 is on replaces it, and choosing 1 again
    // gives 0.
    if (CoreHub* hub = Hub())
        hub->setBarsForNothing(hub->GetBarsForNothing() == bars ? 0 : bars);
}

bool ScoreInformationController::togglePageNumbers()
{
    return WriteBack(kUnsaved | kRefresh,
                     [&] { song()->layout.showPageNumbers = song()->layout.showPageNumbers ? 0 : 1; });
}

bool ScoreInformationController::toggleChordLineControl()
{
    return WriteBack(kUnsaved, [&] {
        song()->chords.chordLineShown = song()->chords.chordLineShown ? 0 : 1;
        ::HeaderViewRequestRedraw();
    });
}

bool ScoreInformationController::reinterpretAccidentals()
{
    // The only action here that asks WriteBack for an undo snapshot.
    return WriteBack(kUndoSnapshot | kUnsaved | kRelayout | kRefresh, [&] { song()->InterpretAccidentalsAll(); });
}

bool ScoreInformationController::suggestChords()
{
    return WriteBack(kUnsaved, [&] {
        if (m_activity)
            m_activity->QueueTask(CantavoCore::Activity::kTaskSuggestChords);
    });
}

bool ScoreInformationController::convertChords()
{
    // The task takes its own undo step (which leaves the song unsaved).
    return WriteBack(0, [&] {
        if (m_activity)
            m_activity->QueueTask(CantavoCore::Activity::kTaskConvertChords);
    });
}

bool ScoreInformationController::setPitchOffset(int32_t offset)
{
    // Any offset other than -1 is kept as 0, and the hub and the song get the same value.
    const auto kept = static_cast<int8_t>(offset == -1 ? -1 : 0);
    // The song file keeps the pitch standard: unsaved.
    return WriteBack(kUnsaved, [&] {
        ::SetPitchOffset(kept);
        song()->playback.soundingPitchOffset = kept;
    });
}

} // namespace OptionPanels
