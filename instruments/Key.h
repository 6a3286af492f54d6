#pragma once
// One playable spot of an on-screen instrument: a piano key, a spelled key of
// the enharmonic keyboard or a fret position. A key knows where it is drawn,
// which note it sounds, how many sources hold it and the sampler handle of
// its sounding note. Keys are made, owned and laid out by their keyboard and
// read its settings through a back pointer.

#include "core/music/KeyDefinition.h"
#include "framework/geometry/Geometry.h"

#include <cstdint>
#include <string>

namespace AppEngine {
class MidiResource;
class PDFResource;
} // namespace AppEngine

namespace CantavoCore {

class Keyboard;

class Key {
public:
    // The piano key: images looked up by resource file name.
    Key(const char* upImageName, const char* downImageName, int32_t keyNumber, Point2D origin, float scale,
        Keyboard* keyboard);
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Keys are deleted through their keyboard as the class they are.
    virtual ~Key() = default;

    virtual void Draw();
    virtual void SetScale(float scale) { imageScale = scale; }
    // Asks the keyboard view to redraw the key's area.
    virtual void Invalidate();
    virtual void SetFretIndex(int32_t) {}
    virtual int32_t GetFretIndex() const { return 0; }
    virtual int32_t GetString() const { return 0; }
    virtual void OnRelease() {}
    virtual void SetSolfegeLabel(const KeyDefinition& key);

    void Press(AppEngine::MidiResource* sampler, int32_t velocity, int32_t temperament, int32_t program,
               bool soundOn, int32_t octave);
    // True when the key had been held.
    bool Release(AppEngine::MidiResource* sampler, int32_t octave);
    // Starts the key's note again with the keyboard's settings; the song is not told.
    void Resound();
    // Stops the key's sounding note; the handle keeps its value.
    void StopSound();
    // Sets both rects' corners from their origins.
    void SetRects(Point2D size);
    // Moves both rects so that their top-left corners stand at (x, y).
    void MoveTo(float x, float y);

    // The note number the key sounds at the octave.
    int32_t NoteNumber(int32_t octave) const { return octave * 12 + keyNumber; }
    // The temperament's cents of this key: by spelling when it has one.
    int32_t Cents(int32_t temperament) const;

    Rect rect;
    Rect pressedRect;
    AppEngine::PDFResource* upImage = nullptr;
    AppEngine::PDFResource* downImage = nullptr;
    uint8_t pressed = 0;
    int32_t noteHandle = -1;
    int32_t instrument = 1;
    int32_t keyNumber = 0;
    int32_t spelledPitch = 0;
    int32_t holdCount = 0;
    float imageScale = 1.0f;
    Keyboard* keyboard = nullptr;
    int32_t kind = 0;
    int32_t labelStyle = 0;
    uint8_t highlighted = 0;
    uint8_t marked = 0;
    uint8_t isBlack = 0;
    std::string letterName;
    std::string octaveLabel;
    std::string solfegeLabel;
    // Point size of the solfege text: 15 on black keys, 16 on white ones,
    // 13 on fret keys; 0 for none (enharmonic keys).
    double solfegeFontSize = 0;

protected:
    // A key without images: the subclasses start from it.
    explicit Key(Keyboard* keyboard);
};

// A spelled key of the enharmonic keyboard.
class EnharmonicKey : public Key {
public:
    EnharmonicKey(const char* upImageName, const char* downImageName, int32_t spelledPitch, Keyboard* keyboard,
                  Point2D topLeft, Point2D bottomRight, float scale);
};

} // namespace CantavoCore
