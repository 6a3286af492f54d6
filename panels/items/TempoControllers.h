#pragma once
// The controllers of the tempo settings panel, the tempo change panel and
// the chord pitches panel: their state and actions without a widget.

#include "panels/items/ItemPanelController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace CantavoCore {
class ChordObject;
class Song;
} // namespace CantavoCore

namespace ItemPanels {

// ---- tempo settings ----------------------------------------------------------------------------

// What the tempo panel reads and stores outside the song: the right panel's
// tempo and metronome settings and the hub's default tempo, as the
// application gives them. An empty one reads as 0 or off and stores nothing.
struct TempoSettingsHost {
    std::function<int()> tempoQNotesPerMinute;
    std::function<int()> metronomeVolume;
    std::function<bool()> metronomeState;
    std::function<bool()> dividedTicksState;
    std::function<bool()> beatMarkersState;
    // Keeps the tempo and its period and gives the current song that period.
    std::function<void(int)> setTempoQNotesPerMinute;
    std::function<void(int)> setMetronomeVolume;
    std::function<void(bool)> setMetronomeState;
    std::function<void(bool)> setDividedTicksState;
    std::function<void(bool)> setBeatMarkersState;
    std::function<void(int)> setDefaultTempo;
};

// The overall tempo and the metronome: read from the current song and the
// right panel, written at once to the song, the right panel, the hub and the
// live metronome.
class TempoSettingsController {
public:
    static constexpr int kMinTempo = 10;
    static constexpr int kMaxTempo = 300;
    static constexpr int kStepperFallback = 60;

    explicit TempoSettingsController(TempoSettingsHost host);

    int tempo() const { return m_tempo_setting; }
    int volume() const { return m_metronome_volume; }
    bool metronomeOn() const { return m_metronome_on; }
    bool dividedTicks() const { return m_use_divided_ticks; }
    bool beatMarkers() const { return m_show_beat_markers; }

    // The slider and the stepper take one road; a stepper value below 1 is 60.
    void SlideTempo(int tempo);
    void StepTempo(int tempo);
    void ChangeVolume(int volume);
    void ToggleMetronome(bool on);
    void ToggleDividedTicks(bool on);
    void ToggleBeatMarkers(bool on);

private:
    void SetTempo(int tempo);
    // Clicks at the panel's tempo, starting the metronome when it is silent.
    void FollowWithLiveMetronome() const;

    TempoSettingsHost m_host;
    int m_tempo_setting = 0;
    int m_metronome_volume = 0;
    bool m_metronome_on = false;
    bool m_use_divided_ticks = false;
    bool m_show_beat_markers = false;
};

// ---- tempo change ------------------------------------------------------------------------------

class TempoChangeController : public ItemPanelController {
public:
    static constexpr int kMinPercent = 5;
    static constexpr int kMaxPercent = 400;

    explicit TempoChangeController(CantavoCore::StaffItem* item);

    int Percent() const;
    // Quarter notes per minute of `percent` at the tempo of the item's song.
    int QNotesPerMinute(int percent) const;
    // The beat it begins on; a negative beat is set to 0 first.
    int Beat();
    bool ShowsPercent() const;
    bool IsPrinted() const;

    bool SetPercent(int percent);
    // The mark shows the percent, or the quarter notes per minute.
    bool ChooseDisplay(bool asPercent, int percent);
    bool ToggleNotPrinted();
};

// ---- chord pitches -----------------------------------------------------------------------------

// Where a chord symbol lives now, as the main view finds it: in the current
// song's chord row (`song` set), in the running activity's palette, or gone.
struct ChordPlace {
    bool found = false;
    CantavoCore::Song* song = nullptr;
};

class ChordPitchesController {
public:
    // What the chord record keeps of a name.
    static constexpr std::size_t kMaxNameUnits = 31;
    using Locate = std::function<ChordPlace(const CantavoCore::ChordObject*)>;
    using Alter = std::function<void(CantavoCore::ChordObject&)>;

    ChordPitchesController(CantavoCore::ChordObject* chord, Locate locate, Alter alter);

    bool IsAlive() const;
    std::wstring Name() const { return m_name; }
    const std::array<uint16_t, 6>& pitches() const { return m_chord_pitches; }
    // The pitch as a name with octave, empty for none.
    static std::wstring PitchText(uint16_t code);

    // The shown name changes at once (cut to what the record keeps); the
    // answer is the name kept.
    std::wstring SetName(const std::wstring& name);
    // The working copy only: 0 for a text that is no pitch name.
    void SetPitchText(int index, const std::wstring& text);
    // Writes name and pitches into the chord and has the main view alter the
    // selected chord symbols to match.
    bool Apply(const std::wstring& name);

    // Called when the chord was found gone (the view closes itself).
    std::function<void()> onGone;

private:
    // The chord while it is still there; otherwise calls onGone.
    CantavoCore::ChordObject* Live();

    CantavoCore::ChordObject* m_current_chord;
    Locate m_locate;
    Alter m_alter;
    std::wstring m_name;
    std::array<uint16_t, 6> m_chord_pitches{};
    bool m_gone = false;
};

} // namespace ItemPanels
