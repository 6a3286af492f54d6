#pragma once
// The on-screen instrument. The class itself is the piano keyboard; the
// enharmonic keyboard and the fretboards replace some of its operations.
// Every kind of note input ends here (mouse, letter keys, MIDI, microphone)
// and becomes key presses and releases, which sound through the sampler and
// reach the current song. Playback and activities show keys, marks, labels
// and ranges through it. It is the bridge's keyboard receiver while it lives.
// Main thread only: other threads reach it through the main queue.

#include "core/music/KeyDefinition.h"
#include "framework/bridge/Receivers.h"
#include "framework/geometry/Geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace AppEngine {
class MidiResource;
}

namespace CantavoCore {

class Key;

class Keyboard : public KeyboardReceiver {
public:
    // The piano: sized from the keyboard view's frame; registers with the hub.
    Keyboard();
    ~Keyboard() override;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    virtual void CreateKeys();
    virtual void Draw(const Rect& dirty);
    virtual Point2D MouseDown(Point2D point);
    virtual Point2D MouseDragged(Point2D now, Point2D before);
    virtual void MouseUp(Point2D point);
    virtual void SetScale(float) {}
    // The piano's key images scaled so that the keys made span the width;
    // the scale stays where no key image gives a size.
    void FitToWidth(double width);
    // Width and height the white key images need, unscaled.
    virtual Point2D GetContentSize();
    // Mode: 1 a press, 2 a release, 0 a mark; only the fretboards use it.
    virtual Key* KeyForPitch(int32_t pitch, int32_t mode);
    virtual Key* KeyForNoteNumber(int32_t note, int32_t mode);
    virtual void ReleaseAllKeys();
    virtual void StopAllSounds();
    virtual int32_t GetKeyboardType() const { return type; }
    virtual void Layout();
    void PressPitch(int32_t note, int32_t velocity, int32_t channel) override;
    void ReleasePitch(int32_t note, int32_t velocity, int32_t channel) override;
    virtual void PressFretKey(Key*) {}
    virtual Key* FindKeyOnString(int32_t, int32_t) { return nullptr; }
    virtual void ReplayHeldKeys();
    virtual void SetKeyContext(const KeyDefinition& key);
    virtual Key* KeyAtPoint(Point2D point);
    virtual void SetStringNote(int32_t, int32_t) {}
    virtual bool IsNoteOnString(int32_t) { return false; }
    virtual void ShowKeyDown(int32_t pitch);
    virtual void ShowKeyUp(int32_t pitch);
    // The notes of the first and last key shown.
    virtual int32_t LowestNoteShown() const { return octave * 12 + lowestKey; }
    virtual int32_t HighestNoteShown() const { return octave * 12 + highestKey; }

    void SetLabelStyle(uint32_t style);
    void HighlightPitch(int32_t pitch);
    void MarkPitch(int32_t pitch);
    void ClearMarks();
    void SetInstrument(uint32_t program);
    void SetOctave(uint32_t n);
    void ShowPitchRange(int32_t low, int32_t high);
    void SetLatch(int32_t mode) { latch = mode == 1 ? 1 : 0; }
    // An external MIDI destination chosen or dropped: the sampler routes its notes there or sounds them.
    void SetExternalOutput(bool on);
    void PressLetterKey(int32_t pitch);
    void ReleaseLetterKey(int32_t pitch);

    // ---- the bridge's keyboard receiver
    int32_t GetKeyboardLowestPitch() override { return LowestNoteShown(); }
    int32_t GetKeyboardHighestPitch() override { return HighestNoteShown(); }
    void ShowKeyboardRange(int32_t low, int32_t high) override { ShowPitchRange(low, high); }
    int32_t GetKeyboardOctaveCount() override { return octaveCount; }
    void SetKeyboardOctaveCount(int32_t count) override { octaveCount = count; }
    int32_t GetKeyboardKind() override { return kind; }
    bool GetKeyboardLatch() override { return latch != 0; }
    void SetKeyboardLatch(int32_t mode) override { SetLatch(mode); }
    int32_t GetKeyboardLabelStyle() override { return labelStyle; }
    void SetKeyboardLabelStyle(int32_t style) override { SetLabelStyle(static_cast<uint32_t>(style)); }
    int32_t GetKeyboardAnimation() override { return animation; }
    void SetKeyboardKeyContext(KeyDefinition* key) override
    {
        if (key)
            SetKeyContext(*key);
    }
    void ClearKeyboardMarks() override { ClearMarks(); }
    void MarkKeyboardPitch(int32_t pitch) override { MarkPitch(pitch); }
    void HighlightKeyboardPitch(int32_t pitch) override { HighlightPitch(pitch); }
    void ShowKeyboardKeyDown(int32_t pitch) override { ShowKeyDown(pitch); }
    void ShowKeyboardKeyUp(int32_t pitch) override { ShowKeyUp(pitch); }
    void ReleaseAllKeyboardKeys() override { ReleaseAllKeys(); }

    // The handle a note number sounded with outside the keys; -1 none.
    int32_t HeldNoteHandle(int32_t note) const;

    std::vector<Key*> whiteKeys;
    std::vector<Key*> blackKeys;
    std::vector<Key*> keysByNumber;
    int32_t octaveCount = 5;
    int32_t octave = 2;
    float imageScale = 1.0f;
    KeyDefinition keyContext{};
    int16_t temperament = 0;
    int32_t channel = 15;
    AppEngine::MidiResource* synth = nullptr;
    int32_t instrument = 1;
    int32_t velocity = 100;
    uint8_t soundOn = 1;
    uint8_t latch = 0;
    int32_t pressCount = 0;
    int32_t lowestKey = 5;
    int32_t highestKey = 64;
    int32_t type = 0;
    int32_t kind = 0;
    int32_t labelStyle = 0;
    int32_t animation = 1;
    std::array<int32_t, 128> heldNoteHandles;

    // ---- replaced by the keyboard view
    // Stops every note the instrument sounds, on its keys and outside them.
    void Silence();

    // ---- keyboard options
    // Sticky keys off: every key shown down lets go, silently, and the song
    // releases the student's note of each.
    void LetGoKeptKeys();

protected:
    // Deletes every key and empties the lists.
    void DeleteKeys();
    // Presses or releases a key from note input and remembers which key the
    // note number holds, so that its release finds that key whatever the
    // octave or the song's key have become since.
    void PressKeyForNote(Key* key, int32_t note);
    // The key a note number pressed and has not released; null none.
    Key* TakeKeyHeldByNote(int32_t note);
    // The enharmonic keyboard keeps its octave: its keys are spelled for it.
    virtual bool KeepsOctave() const { return false; }

private:
    std::array<Key*, 128> m_keysHeldByNote{};
};

} // namespace CantavoCore
