#pragma once
// The on-screen instrument as a six-string guitar neck with 18 frets, and
// its mirror image for left-handed players. A key per fret of each string
// plus one per open string; key numbers are MIDI note numbers (the octave
// stays 0). A string sounds one note at a time: the fretboard remembers the
// note each string holds, gives an incoming note to the highest free string
// that can play it (an open string first), and moves a string's note from
// fret to fret under the mouse. The keys draw only held frets and labels,
// into a transparent pane over a picture of the neck.

#include "instruments/Key.h"
#include "instruments/Keyboard.h"

#include <array>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class FretboardKey : public Key {
public:
    FretboardKey(int32_t keyNumber, Keyboard* keyboard, Point2D topLeft, Point2D bottomRight, float scale);

    void Draw() override;
    // Redraws the key's area of the pane; an open string's spans the neck.
    void Invalidate() override;
    void SetFretIndex(int32_t index) override { fretIndex = index; }
    int32_t GetFretIndex() const override { return fretIndex; }
    int32_t GetString() const override;
    // The string no longer holds a note.
    void OnRelease() override;

    bool IsOpenString() const { return fretIndex != 0 && fretIndex % 19 == 0; }

    // 19 x string + the key's place 1 to 19 on its string; 0 none.
    int32_t fretIndex = 0;

private:
    bool LeftHanded() const;
    // Where an open string's highlight runs: the width of the neck.
    Platform::CGRect OpenStringArea() const;
};

class Fretboard : public Keyboard {
public:
    Fretboard();
    ~Fretboard() override;

    // Makes the keys for the view's width and the scale. Keys that notes
    // still hold fall silent first: a resize makes the keys again.
    void CreateKeys() override;
    void Draw(const Rect& dirty) override;
    // Draws the keys that meet the dirty rect and one of the areas being painted.
    void DrawInRects(const Rect& dirty, const std::vector<Rect>& beingDrawn);
    Point2D MouseDown(Point2D point) override;
    Point2D MouseDragged(Point2D now, Point2D before) override;
    void MouseUp(Point2D point) override;
    void SetScale(float scale) override;
    Key* KeyForPitch(int32_t pitch, int32_t mode) override;
    Key* KeyForNoteNumber(int32_t note, int32_t mode) override;
    void ReleaseAllKeys() override;
    void StopAllSounds() override;
    void Layout() override;
    void PressFretKey(Key* key) override;
    Key* FindKeyOnString(int32_t string, int32_t note) override;
    void ReplayHeldKeys() override;
    void SetKeyContext(const KeyDefinition& key) override;
    Key* KeyAtPoint(Point2D point) override;
    void SetStringNote(int32_t string, int32_t note) override;
    bool IsNoteOnString(int32_t note) override;

    // The string 0 to 5 of a fret index.
    static int32_t StringOfFretIndex(int32_t fretIndex);

    std::array<uint8_t, 6> stringNotes{};
    std::array<std::vector<FretboardKey*>, 6> stringKeys;
    FretboardKey* mouseKey = nullptr;

protected:
    // The key numbers are note numbers: an octave shift would sound every
    // fret an octave away from the note it finds.
    bool KeepsOctave() const override { return true; }
    // Silences and forgets every key before new ones are made.
    void PrepareNewKeys();
    // Every key of every string, strings 0 to 5, frets then open string.
    template <class F>
    void ForEachKey(F&& f)
    {
        for (auto& keys : stringKeys)
            for (FretboardKey* key : keys)
                f(key);
    }
    FretboardKey* AddKey(int32_t string, int32_t keyNumber, int32_t fretIndex, float left, float top, float right,
                         float bottom);
};

class LHFretboard : public Fretboard {
public:
    LHFretboard();

    void CreateKeys() override;
    void Layout() override;

private:
    // The left-handed place of a key: mirrored about the view.
    static void PlaceKey(FretboardKey* key, int32_t string, int32_t position, float width, float height, float k);
};

} // namespace CantavoCore
