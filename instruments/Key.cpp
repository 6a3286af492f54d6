/*
 * Sounds, labels and draws a single key of the on-screen instrument. Press starts a note through
 * the sampler or the song's live input and counts the holds; Release counts them down and stops
 * the note at the last one, using the handle and program kept from the start. The song is told of
 * notes alongside the sampler, so it can follow what is played even when the sound is off. Draw
 * reads the resulting pressed state, the marks and the labels, and takes the label style from the
 * keyboard each time.
 */
#include "instruments/Key.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/Temperament.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ImageResource.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/ResourceManager.h"
#include "instruments/Keyboard.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"

#include <cmath>
#include <cstdio>

namespace CantavoCore {

namespace {

constexpr int32_t kNoHandle = -1;
constexpr int32_t kMiddleC = 60;
constexpr int32_t kMiddleCCode = 288; // octave 2 x 54 + 180
constexpr int32_t kTypeWithoutPressedShift = 12;
constexpr int32_t kFixedDo = 3;
constexpr const char* kXMarkImage = "Res/Keyboard Images/xmark.png";

AppEngine::PDFResource* LookUpPdf(const char* name)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    return manager && name ? manager->GetPDFResource(name) : nullptr;
}

// Both -1 and 0 count as no note, so a handle of either value is not passed on to be stopped.
bool HasHandle(int32_t handle) { return handle != kNoHandle && handle != 0; }

// The octave count of the key's keyboard; a key without one counts as a full keyboard.
int32_t OctaveCountOf(const Keyboard* keyboard) { return keyboard ? keyboard->octaveCount : 5; }

Platform::CGRect ToCG(float x, float y, float w, float h) { return Platform::MakeCGRect(x, y, w, h); }

} // namespace

Key::Key(Keyboard* owner) : keyboard(owner) {}

// Makes a key from its pictures and its number. Without either image name it returns before the
// keyboard, scale and rectangles are set.
Key::Key(const char* upImageName, const char* downImageName, int32_t number, Point2D origin, float scale,
         Keyboard* owner)
    : keyNumber(number)
{
    if (!upImageName && !downImageName)
        return;
    keyboard = owner;
    imageScale = scale;
    static const char* const kLetters[12] = {"C", nullptr, "D", nullptr, "E", "F", nullptr, "G", nullptr, "A", nullptr, "B"};
    // The second remainder keeps negative numbers in range: -1 gives 11, which is B.
    const int pitchClass = ((number % 12) + 12) % 12;
    if (kLetters[pitchClass])
        letterName = kLetters[pitchClass];
    else
        isBlack = 1;
    upImage = LookUpPdf(upImageName);
    downImage = LookUpPdf(downImageName);
    if (upImage) {
        const Point2D size = upImage->GetDrawSize();
        rect = Rect(origin, origin + size);
        rect.origin *= imageScale;
        rect.corner *= imageScale;
    }
    const Platform::CGSize frame = ::KeyboardViewFrame();
    // The view's height replaces the picture's: in a view 260 high a white key reaches 260 and a
    // black one about 172. A keyboard of fewer than two octaves then halves the key's height.
    rect.corner.y = static_cast<float>(isBlack ? frame.height * 0.66 : frame.height);
    if (OctaveCountOf(keyboard) < 2)
        rect.corner.y = rect.origin.y + (rect.corner.y - rect.origin.y) / 2;
    pressedRect = rect;
    if (!keyboard || keyboard->GetKeyboardType() != kTypeWithoutPressedShift) {
        // The pressed picture sits lower, its top by 4 and its bottom by 5.
        pressedRect.origin.y += 4;
        pressedRect.corner.y += 5;
    }
    solfegeFontSize = isBlack ? 15 : 16;
}

// Makes a key that has a spelling of its own as well as a key number. The corners are used as
// given: the scale is stored but not applied to them, unlike in the other constructor.
EnharmonicKey::EnharmonicKey(const char* upImageName, const char* downImageName, int32_t pitch, Keyboard* owner,
                             Point2D topLeft, Point2D bottomRight, float scale)
    : Key(owner)
{
    imageScale = scale;
    spelledPitch = pitch;
    switch (PitchSlot(pitch)) {
    case 2: case 4: case 10: case 19: case 25: case 27: case 33: case 42: case 48: case 50:
        isBlack = 1;
        break;
    default:
        break;
    }
    upImage = LookUpPdf(upImageName);
    downImage = LookUpPdf(downImageName);
    if (upImage) {
        rect = Rect(topLeft, bottomRight);
        pressedRect = rect;
    }
    // E sharp and F share a key number: C of the keyboard's octave 0 is 0.
    keyNumber = PitchToKeyNumber(static_cast<uint16_t>(pitch)) - 4;
}

// A spelled key is tuned by its spelling, so two spellings that share a key number can differ in
// tuning. A spelledPitch of 0 means the key has none, and its number decides.
int32_t Key::Cents(int32_t temperament) const
{
    if (spelledPitch != 0)
        return TemperamentCentsForPitch(spelledPitch, temperament);
    return TemperamentCentsForKey(keyboard ? NoteNumber(keyboard->octave) : keyNumber, temperament);
}

// The extra 1 makes up for the fraction cut off the width, and the extra 10 below covers a pressed
// picture that reaches past the released one.
void Key::Invalidate()
{
    ::KeyboardViewSetNeedsDisplayInRect(ToCG(rect.origin.x, rect.origin.y, std::trunc(rect.corner.x - rect.origin.x) + 1,
                                             std::trunc(rect.corner.y - rect.origin.y) + 10));
}

void Key::SetRects(Point2D size)
{
    if (OctaveCountOf(keyboard) < 2)
        size.y /= 2;
    rect.corner = rect.origin + size;
    // The added 3 comes after the released corner is set, so only the pressed rectangle grows. On
    // a one-octave keyboard a height of 200 gives 100 released and 103 pressed.
    if (!keyboard || keyboard->GetKeyboardType() != kTypeWithoutPressedShift)
        size.y += 3;
    pressedRect.corner = pressedRect.origin + size;
}

void Key::MoveTo(float x, float y)
{
    // Both sizes are taken before the rectangles are replaced. Afterwards the two share a top left
    // corner and differ only in size.
    const Point2D size = rect.GetSize();
    const Point2D pressedSize = pressedRect.GetSize();
    rect = Rect({x, y}, Point2D{x, y} + size);
    pressedRect = Rect({x, y}, Point2D{x, y} + pressedSize);
}

// Only the first hold starts a note; further presses just raise holdCount, so two presses need two
// releases before the note stops.
void Key::Press(AppEngine::MidiResource* sampler, int32_t velocity, int32_t temperament, int32_t program, bool soundOn,
                int32_t octave)
{
    const int32_t n = NoteNumber(octave);
    Song* song = ::GetCurrentSong();
    // A sticky key shown down lets go at the next press, without sound.
    if (keyboard && keyboard->latch && pressed) {
        if (song)
            song->ReleaseStudentNote(static_cast<uint32_t>(n));
        pressed = 0;
        // With latch set, the release of the first press takes holdCount to 0 but leaves pressed
        // at 1. The next press clears pressed here, and the release after it finds holdCount 0 and
        // returns false.
        if (holdCount > 0)
            --holdCount;
        return;
    }
    // Kept for stopping the note later, since the keyboard may have changed its instrument by
    // then.
    instrument = program;
    bool live = false;
    if (song) {
        if (song->playback.liveModePlayRecord && holdCount == 0) {
            // The live input takes over the note, so the sampler start and the ordinary note-on
            // below are both skipped.
            song->InstrumentNoteOnLive(n, 0);
            live = true;
        } else if (song->input.recording.load() && song->input.tapCount == 0 && holdCount != 0) {
            // A recording starts with every key up; a key still sounding
            // from before stops first, or its note would sound for good.
            StopSound();
            noteHandle = kNoHandle;
            // With the count back at 0 the block below starts the note afresh and reports it to
            // the song.
            holdCount = 0;
        }
    }
    if (!live && holdCount == 0) {
        if (soundOn && sampler) {
            const int32_t channel = keyboard ? keyboard->channel : 15;
            noteHandle = static_cast<int32_t>(sampler->StartNote(n, velocity, Cents(temperament), program, channel));
        }
        if (song) {
            // Moves the spelling to the octave played, 54 per octave, with octave 2 as the base:
            // octave 2 leaves spelledPitch as it is and octave 3 adds 54. A key without a spelling
            // sends 0.
            const int32_t pitch = spelledPitch != 0 ? octave * 54 + spelledPitch - 108 : 0;
            song->InstrumentNoteOn(static_cast<uint32_t>(n), static_cast<uint32_t>(pitch));
        }
    }
    pressed = 1;
    ++holdCount;
    // Tells the fretboard which string now holds the note. Indexes run from 1 to 114, six strings
    // of 19 keys, so 1 is subtracted before dividing: 19 still belongs to string 0 and 20 to
    // string 1. An index of 0 is a key that is on no string.
    if (const int32_t fret = GetFretIndex(); fret != 0 && fret <= 114 && keyboard)
        keyboard->SetStringNote((fret - 1) / 19, static_cast<int8_t>(keyNumber));
}

// Answers whether the key was held at all, also when other holds keep it sounding. The octave
// should be the one used for the press, because the song's note-off is named by it; the sampler
// goes by the handle instead.
bool Key::Release(AppEngine::MidiResource* sampler, int32_t octave)
{
    if (holdCount == 0)
        return false;
    if (holdCount > 0)
        --holdCount;
    if (holdCount > 0)
        return true;
    const int32_t n = NoteNumber(octave);
    const bool latch = keyboard && keyboard->latch;
    Song* song = ::GetCurrentSong();
    // The key's note stops on every path: a note started before live input
    // began would otherwise sound for good.
    if (HasHandle(noteHandle) && sampler)
        sampler->StopChannelNote(static_cast<uint32_t>(noteHandle), instrument, keyboard ? keyboard->channel : 15);
    if (song && song->playback.liveModePlayRecord) {
        song->InstrumentNoteOffLive(n, 0);
        // A sticky key stays shown down and its ordinary note-off is held back; the next Press
        // ends it.
        if (!latch) {
            song->InstrumentNoteOff(static_cast<uint32_t>(n), static_cast<uint32_t>(spelledPitch));
            pressed = 0;
        }
    } else if (!latch) {
        if (song)
            song->InstrumentNoteOff(static_cast<uint32_t>(n), static_cast<uint32_t>(spelledPitch));
        pressed = 0;
    }
    // Runs once the pressed state is settled, so that a fretboard key can let its string forget
    // the note.
    OnRelease();
    noteHandle = kNoHandle;
    return true;
}

// Starts the note again with the keyboard's present octave, velocity and instrument. The hold
// count is untouched and the song is not told, so the next Release still ends the note as usual.
void Key::Resound()
{
    if (!keyboard || !keyboard->synth)
        return;
    // The key's note sounding now stops first: Return while a key is held
    // would otherwise leave it sounding with no handle to stop it.
    StopSound();
    noteHandle = static_cast<int32_t>(keyboard->synth->StartNote(NoteNumber(keyboard->octave), keyboard->velocity,
                                                                 Cents(keyboard->temperament), keyboard->instrument,
                                                                 keyboard->channel));
    // Updated only after StopSound, which needs the program the old note was started with.
    instrument = keyboard->instrument;
}

// Leaves noteHandle as it is, so a caller must clear or replace it: Press resets it and Resound
// stores the new note's handle.
void Key::StopSound()
{
    if (!HasHandle(noteHandle) || !keyboard || !keyboard->synth)
        return;
    keyboard->synth->StopChannelNote(static_cast<uint32_t>(noteHandle), instrument, keyboard->channel);
}

void Key::SetSolfegeLabel(const KeyDefinition& key)
{
    solfegeLabel.clear();
    KeyDefinition context = key;
    // Style 3 ignores the key passed in and uses one fixed key instead, so a syllable stays on its
    // key when the music modulates.
    if (labelStyle == kFixedDo) {
        context = KeyDefinition{};
        context.scale = 1;
        context.keySignature = 0;
    }
    const int degree = ScaleDegreeOfKeyNote(((keyNumber % 12) + 12) % 12, &context);
    static const char* const kSyllables[8] = {nullptr, "Do", "Re", "Mi", "Fa", "Sol", "La", "Ti"};
    // A note outside the scale keeps the empty label, and Draw then leaves out the disc too.
    if (degree < 1 || degree > 7)
        return;
    solfegeLabel = degree == 7 && labelStyle == kFixedDo ? "Si" : kSyllables[degree];
}

// Paints from the bottom up: picture, middle C dot, mark, then label, so each later layer stays
// visible over the earlier ones.
void Key::Draw()
{
    Platform::DrawingContext* context = Platform::CurrentDrawingContext();
    if (!context)
        return;
    const int32_t octave = keyboard ? keyboard->octave : 2;
    if (keyboard) {
        kind = keyboard->kind;
        labelStyle = keyboard->labelStyle;
    }
    const Rect& current = pressed ? pressedRect : rect;
    const float w = rect.corner.x - rect.origin.x;
    const float currentWidth = current.corner.x - current.origin.x;

    if (AppEngine::PDFResource* image = pressed ? downImage : upImage)
        image->DrawInContext(context, current.ToCGRect());

    // A spelled key must match the spelling as well, so another spelling of the same sounding note
    // gets no dot.
    const bool middleC = spelledPitch == 0 ? NoteNumber(octave) == kMiddleC : octave * 54 + spelledPitch == kMiddleCCode;
    if (middleC) {
        context->SetFillRGBA(0.5, 0.5, 0.5, 0.7);
        context->FillEllipse(ToCG(rect.origin.x + w / 9, rect.origin.y + (pressed ? 5 : 2), w / 3, w / 3));
    }

    // The cross wins over the disc when both flags are set. A missing or unsuitable image draws
    // nothing.
    if (highlighted) {
        AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
        auto* mark = manager ? dynamic_cast<AppEngine::ImageResource*>(manager->GetResource(kXMarkImage)) : nullptr;
        if (mark && mark->GetImage())
            context->DrawImageInRectWithOpacity(*mark->GetImage(),
                                                ToCG(current.origin.x, current.corner.y - w, w, w), 0.6);
    } else if (marked) {
        context->SetFillRGBA(0.38, 0.39, 1.0, 0.7);
        context->FillEllipse(ToCG(pressedRect.origin.x + w / 4, pressedRect.corner.y - w, w / 2, w / 2));
    }

    if (labelStyle == 1 && !letterName.empty()) {
        // Light grey on a released key, white on a pressed one.
        const double shade = pressed ? 1.0 : 2.0 / 3.0;
        context->SetFillRGBA(shade, shade, shade, 1);
        context->DrawTextInRect(letterName, ToCG(current.origin.x, current.corner.y - 80, currentWidth, 50),
                                Platform::Font::BoldSystemFont(40));
        // Only C keys carry an octave number. A C whose sum is 60 gives 60 / 12 - 1, so it is
        // labelled 4.
        if (((keyNumber % 12) + 12) % 12 == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", (keyNumber + octave * 12) / 12 - 1);
            octaveLabel = text;
            context->DrawTextInRect(octaveLabel,
                                    ToCG(current.origin.x + 2 * currentWidth / 3, current.corner.y - 86,
                                         currentWidth / 4, 50),
                                    Platform::Font::BoldSystemFont(14));
        }
    }

    if ((labelStyle == 2 || labelStyle == 3) && !solfegeLabel.empty() && solfegeFontSize > 0) {
        float d, x, y;
        if (!pressed) {
            // The disc is centred across the key: a white key 50 wide gets a disc of 42 with 4 on
            // each side, and a pressed one 40 with 5.
            d = isBlack ? w : w - 8;
            x = rect.origin.x + (isBlack ? 0 : 4);
            // Subtracting half the diameter keeps the centre 68 above the key's bottom whatever
            // the disc's size; on a pressed key it is 65, so the label moves down by 3.
            y = rect.corner.y - 68 - d / 2;
        } else {
            d = isBlack ? w - 2 : w - 10;
            x = rect.origin.x + (isBlack ? 1 : 5);
            y = rect.corner.y - 65 - d / 2;
        }
        context->SetStrokeRGBA(0.6, 0.6, 0.6, 1);
        context->SetFillRGBA(0.95, 0.95, 0.85, 1);
        context->FillEllipse(ToCG(x, y, d, d));
        context->StrokeEllipse(ToCG(x, y, d, d));
        context->SetFillRGBA(0.5, 0.5, 0.5, 1);
        context->DrawTextInRect(solfegeLabel, ToCG(x, y + 6, d, d), Platform::Font::SystemFont(solfegeFontSize));
    }
}

} // namespace CantavoCore
