#pragma once
// The controllers of the note and rest panels: what their boxes show, read
// from the item each time, and what each control does to it.

#include "panels/items/ItemPanelController.h"

#include <string>

namespace ItemPanels {

// ---- note ---------------------------------------------------------------------------------------

class NoteController : public ItemPanelController {
public:
    static constexpr int kMaxFieldVolume = 100; // the slider alone reaches 200
    static constexpr int kMaxSliderVolume = 200;
    static constexpr int kMaxTuning = 100;
    static constexpr int kMaxInstrument = 128;
    static constexpr int kMaxAlternatePitch = 375;

    explicit NoteController(CantavoCore::StaffItem* note);

    int Volume() const;
    int Tuning() const;
    int Instrument() const;
    // The General MIDI name of the instrument change, or "(no change)".
    std::wstring InstrumentName() const;
    int GraceMode() const;
    uint32_t Flags() const;
    bool IsCue() const;
    bool IsGrace() const;
    bool SoundsAtFollowing() const;
    bool HasSlash() const;
    bool IsSmall() const;
    bool HasRedCircle() const;
    bool HasBlueCircle() const;
    int Tremolo() const;
    bool StemDown() const;
    bool OffsetLeft() const;
    bool OffsetRight() const;
    bool PlaysAlternate() const;
    bool HasTuplet() const;
    // "Beat number: 3 Track: 1"; a negative beat is set to 0 first.
    std::wstring BeatText();
    std::wstring PitchName() const;
    std::wstring AlternateText() const;

    // The slider's value, as it is.
    bool SetVolume(int velocity);
    bool SetTuning(int cents);
    // A typed value, cut to the field's limits; answers what was stored.
    int TypeVolume(const std::wstring& text);
    int TypeTuning(const std::wstring& text);
    int TypeInstrument(const std::wstring& text);
    int TypeAlternatePitch(const std::wstring& text);

    bool ToggleCue();
    bool ToggleGrace();
    bool ToggleSoundsAtFollowing();
    bool ToggleSlash();
    bool ToggleSmall();
    bool ApplyVolumeToSelected();
    bool ApplyGraceCueToSelected();

    bool ToggleInvisible();
    bool TogglePrecautionary();
    bool ToggleRedCircle();
    bool ToggleBlueCircle();
    bool ChooseTremolo(int strokes);
    bool ToggleStemless();
    bool ToggleVisualOnly();
    bool TogglePercussionHead();
    bool ToggleStemDown();
    bool ToggleCarriesFlag();
    bool ChooseOffsetLeft();
    bool ChooseOffsetRight();
    bool ToggleHeadFlip();
    bool TogglePlayAlternate();

private:
    bool ToggleFlag(uint32_t bit, unsigned steps);
    bool ChangeGrace(const std::function<void()>& change, unsigned steps);
};

// ---- rest ---------------------------------------------------------------------------------------

class RestController : public ItemPanelController {
public:
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 999;

    explicit RestController(CantavoCore::StaffItem* rest);

    bool IsInvisible() const;
    bool IsSmall() const;
    bool HasFullMeasureValue() const;
    bool IsMultiMeasure() const;
    int Count() const;
    bool HasTuplet() const;

    bool ToggleInvisible();
    bool ToggleSmall();
    bool ChooseFullMeasureValue(bool full);
    bool ToggleMultiMeasure();
    // The count typed, cut to 1 to 999: the rest becomes a multi-measure rest
    // of that many measures. Answers the count stored.
    int TypeCount(const std::wstring& text);
};

} // namespace ItemPanels
