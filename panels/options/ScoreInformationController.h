#pragma once
// What the score information panel does apart from its widgets: which of
// its optional controls the running activity offers and where they stand,
// and each control's action on the song, the hub or the activity, with the
// write-back steps it needs. Plain C++: the panel is a thin Qt layer.

#include "panels/options/transpose/TransposeControllers.h"

#include <functional>
#include <string>

namespace CantavoCore {
class Activity;
}

namespace OptionPanels {

class ScoreInformationController : public SongPanelController {
public:
    // Whether the activity offers an optional control (by feature number).
    using FeatureTest = std::function<bool(int32_t feature)>;
    // The features of `activity` (every one without an activity), unless a test is given.
    ScoreInformationController(CantavoCore::Song* song, CantavoCore::Activity* activity, FeatureTest features = {});

    CantavoCore::Activity* activity() const { return m_activity; }
    bool offers(int32_t feature) const;

    // Where the rows below the fixed grid stand for the offered controls.
    struct Layout {
        int32_t transposeY = -1;        // the transposition note; -1 when not offered
        int32_t reinterpretY = -1;      // "Reinterpret accidentals according to key"
        int32_t chordCommandsY = -1;    // "Suggest chords" and "Convert chords"
        int32_t optionsRemovedY = -1;   // "(Some options may be left out ...)"
        int32_t pitchStandardY = 0;     // A440 and A415
        int32_t panelHeight = 0;
    };
    Layout layout() const;

    // ---- the song's values as the controls show them
    int32_t noteSpacing() const;
    int32_t scaling() const;
    int32_t measureNumbering() const;
    int32_t barsForNothing() const;
    bool soundNotesAtEntry() const;
    int32_t pitchOffset() const;

    // ---- actions; each answers false when the song went (the panel closes)
    bool noteSpacingStepped(int32_t value);
    bool noteSpacingChanged(int32_t value);
    // The stepper's scaling: the zoom follows the step.
    bool printScalingStepped(int32_t value);
    bool printScalingEdited();
    // The typed scaling once editing ends, limited to 10 to 400 (no number reads 0).
    bool printScalingTyped(const std::wstring& text);
    bool setMeasureNumbering(int32_t mode);
    bool setScoreTextFont(const std::string& family, double size);
    bool toggleBeatMarkers();
    bool toggleIntervalsWithBass();
    bool toggleVoiceLeading();
    void toggleSoundNotesAtEntry();
    bool toggleObserveRepeats();
    bool toggleLoopPlayback();
    // The count-in: the box turns its count on, or off when it is already on.
    void toggleBarsForNothing(int32_t bars);
    bool togglePageNumbers();
    bool toggleChordLineControl();
    bool reinterpretAccidentals();
    bool suggestChords();
    bool convertChords();
    // 0 for A440, -1 for A415: the hub sounds it and the song keeps it.
    bool setPitchOffset(int32_t offset);

private:
    CantavoCore::Activity* m_activity;
    FeatureTest m_features;
};

} // namespace OptionPanels
