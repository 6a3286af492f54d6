#pragma once
// A piano keyboard with a key for every spelling of each note: each white
// key is split into three stacked keys (sharp or double sharp above, the
// natural, flat or double flat below) and each black key into two (sharp
// above, flat below). A press enters the exact spelled pitch and sounds it
// with the temperament's cents for that spelling; playback shows each note
// on the key of its written spelling. The keys stand at fixed places (1645
// by 259 units) and keep octave 2, for which they are spelled.

#include "instruments/Keyboard.h"

namespace CantavoCore {

class EnharmonicKeyboard : public Keyboard {
public:
    static constexpr int32_t kKeyCount = 155;
    static constexpr int32_t kLowestSpelledPitch = 35;
    static constexpr int32_t kHighestSpelledPitch = 310;
    static constexpr float kWidth = 1645;
    static constexpr float kHeight = 259;

    EnharmonicKeyboard();

    void CreateKeys() override;
    void Layout() override {}
    Key* KeyForPitch(int32_t pitch, int32_t mode) override;
    Key* KeyForNoteNumber(int32_t note, int32_t mode) override;
    void SetKeyContext(const KeyDefinition&) override {}
    // The notes of the first and last keys: 29 and 88.
    int32_t LowestNoteShown() const override;
    int32_t HighestNoteShown() const override;

    // The spelled pitch (at octave 2) a note number takes without a song: C,
    // C sharp, D, E flat, E, F, F sharp, G, G sharp, A, B flat, B.
    static int32_t DefaultSpelling(int32_t note);

protected:
    bool KeepsOctave() const override { return true; }

private:
    int32_t m_highestSpelledPitch = kHighestSpelledPitch;
};

} // namespace CantavoCore
