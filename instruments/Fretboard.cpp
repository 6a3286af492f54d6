/*
 * Draws and plays a fretted neck on which a string holds one note at a time. stringNotes carries
 * that rule: it stores the note each string holds, 0 when free, and the lookups, mouse handlers
 * and key releases read or write it. CreateKeys must come first; it fills stringKeys with a
 * string's frets in rising order and then its open string, and later lookups and layouts count on
 * that position. The left-handed class replaces the placing of keys and inherits the lookup,
 * drawing and mouse handling.
 */
#include "instruments/Fretboard.h"

#include "core/music/Pitch.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "instruments/FretboardGeometry.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"

#include <cmath>

namespace CantavoCore {

namespace FG = FretboardGeometry;

namespace {

constexpr int32_t kRightHanded = 2;
constexpr int32_t kLeftHanded = 3;
constexpr int32_t kPressMode = 1;
constexpr int32_t kReleaseMode = 2;
// The neck's highlight of an open string starts past the nut.
constexpr float kNutWidth = 8;
constexpr double kLabelDiameter = 24;

// Read at each call, so an open string's highlight follows a resized view at once, while the key
// rectangles keep the width of their last layout.
float ViewWidth() { return static_cast<float>(::KeyboardViewFrame().width); }
float ViewHeight() { return static_cast<float>(::KeyboardViewFrame().height); }

bool PlayableNote(int32_t note) { return note >= FG::kLowestNote && note <= FG::kHighestNote; }

} // namespace

// ---- FretboardKey

FretboardKey::FretboardKey(int32_t number, Keyboard* owner, Point2D topLeft, Point2D bottomRight, float scale)
    : Key(owner)
{
    imageScale = scale;
    keyNumber = number;
    rect = Rect(topLeft, bottomRight);
    pressedRect = rect;
    solfegeFontSize = 13;
}

int32_t FretboardKey::GetString() const { return Fretboard::StringOfFretIndex(fretIndex); }

// Frees the string when its key lets go, so that another note can take it.
void FretboardKey::OnRelease()
{
    if (keyboard)
        keyboard->SetStringNote(GetString(), 0);
}

bool FretboardKey::LeftHanded() const { return keyboard && keyboard->kind == kLeftHanded; }

Platform::CGRect FretboardKey::OpenStringArea() const
{
    const float x = LeftHanded() ? 0 : kNutWidth;
    return Platform::MakeCGRect(x, rect.origin.y, ViewWidth() - kNutWidth, rect.corner.y - rect.origin.y);
}

// The 10 extra units of height cover a label that hangs below a key shorter than the label, whose
// size does not scale. An open string repaints its whole length, since its highlight goes far
// beyond its own key.
void FretboardKey::Invalidate()
{
    Platform::CGRect area = Platform::MakeCGRect(rect.origin.x, rect.origin.y, rect.corner.x - rect.origin.x,
                                                 rect.corner.y - rect.origin.y + 10);
    if (IsOpenString()) {
        area = OpenStringArea();
        area.size.height += 10;
    }
    // The pane lies over the whole keyboard view: a redraw of the view's
    // area repaints the pane there.
    ::KeyboardViewSetNeedsDisplayInRect(area);
}

void FretboardKey::Draw()
{
    Platform::DrawingContext* context = Platform::CurrentDrawingContext();
    if (!context)
        return;
    const float left = rect.origin.x;
    const float top = rect.origin.y;
    const float right = rect.corner.x;
    const float height = rect.corner.y - rect.origin.y;
    if (holdCount > 0) {
        if (IsOpenString()) {
            // An open string sounds along its whole length; the highlight
            // runs from the nut to the view's far edge.
            const float x = LeftHanded() ? 0 : kNutWidth;
            const float width = LeftHanded() ? ViewWidth() - kNutWidth : ViewWidth();
            context->SetFillRGBA(0.38, 0.39, 1.0, 0.5);
            context->FillRect(Platform::MakeCGRect(x, top, width, height));
        } else if (keyboard && keyboard->latch) {
            // A latched fret shows a dot as wide as the key is high, 4 units from the key's right
            // edge, or from its left edge on a left-handed neck.
            const float x = LeftHanded() ? left + 4 : right - 4 - height;
            context->SetFillRGBA(0, 0, 0, 1);
            context->FillEllipse(Platform::MakeCGRect(x, top, height, height));
        } else {
            context->SetFillRGBA(0.38, 0.39, 1.0, 0.5);
            context->FillRect(rect.ToCGRect());
        }
    }
    if ((labelStyle == 2 || labelStyle == 3) && !solfegeLabel.empty()) {
        const double x = (left + right) / 2 - kLabelDiameter / 2;
        const Platform::CGRect bubble = Platform::MakeCGRect(x, top, kLabelDiameter, kLabelDiameter);
        context->SetStrokeRGBA(0.6, 0.6, 0.6, 1);
        context->SetFillRGBA(0.95, 0.95, 0.85, 1);
        context->FillEllipse(bubble);
        context->StrokeEllipse(bubble);
        context->SetFillRGBA(0.5, 0.5, 0.5, 1);
        context->DrawTextInRect(solfegeLabel, Platform::MakeCGRect(x, top + 2, kLabelDiameter, kLabelDiameter),
                                Platform::Font::SystemFont(solfegeFontSize));
    }
}

// ---- Fretboard

Fretboard::Fretboard()
{
    kind = kRightHanded;
    octave = 0;
    latch = 0;
    stringNotes.fill(0);
}

Fretboard::~Fretboard() = default;

// Each string owns 19 consecutive indices, counted from 1: 1 to 19 for string 0, 20 to 38 for
// string 1. String 2, fret 5 is 19 * 2 + 5 = 43, which lies under 58. The left-handed neck counts
// its frets backwards, giving 38 + 14 = 52, and stays in the same run.
int32_t Fretboard::StringOfFretIndex(int32_t fretIndex)
{
    if (fretIndex < 20)
        return 0;
    if (fretIndex < 39)
        return 1;
    if (fretIndex < 58)
        return 2;
    if (fretIndex < 77)
        return 3;
    if (fretIndex < 96)
        return 4;
    return 5;
}

void Fretboard::PrepareNewKeys()
{
    // A note still held on an old key (from MIDI, say) would sound for good
    // once its key is gone, and its string would stay taken: its release
    // later finds no key and reaches the song alone.
    StopAllSounds();
    stringNotes.fill(0);
    // mouseKey and stringKeys point at the keys about to be deleted, so they are emptied along
    // with them.
    mouseKey = nullptr;
    DeleteKeys();
    for (auto& keys : stringKeys)
        keys.clear();
    lowestKey = FG::kLowestNote;
    highestKey = FG::kHighestNote;
}

// One pointer goes into both stringKeys and keysByNumber. The fret index must be set here, as
// GetString works out the string from it.
FretboardKey* Fretboard::AddKey(int32_t string, int32_t number, int32_t fretIndex, float left, float top, float right,
                                float bottom)
{
    auto* key = new FretboardKey(number, this, {left, top}, {right, bottom}, imageScale);
    key->SetFretIndex(fretIndex);
    stringKeys[static_cast<size_t>(string)].push_back(key);
    keysByNumber.push_back(key);
    return key;
}

void Fretboard::CreateKeys()
{
    PrepareNewKeys();
    const float k = imageScale;
    const float width = ViewWidth();
    for (int32_t s = 0; s < FG::kStringCount; ++s) {
        const float centre = FG::kStringCentres[static_cast<size_t>(s)];
        const float top = centre - FG::kStringHalfHeight;
        const float bottom = centre + FG::kStringHalfHeight;
        // Frets go in before the open string, so fret f sits at position f - 1 and the open string
        // comes last, where the lookups expect it.
        for (int32_t f = 1; f <= FG::kFretCount; ++f)
            AddKey(s, FG::FirstFretNote(s) + f - 1, 19 * s + f, FG::FretLeft(f, k), top, FG::FretRight(f, k), bottom);
        AddKey(s, FG::kOpenNotes[static_cast<size_t>(s)], 19 * s + 19, FG::OpenStringLeft(k), top, width, bottom);
    }
}

void Fretboard::Layout()
{
    if (stringKeys[0].empty())
        return;
    const float k = imageScale;
    const float height = ViewHeight();
    const float width = ViewWidth();
    for (int32_t s = 0; s < FG::kStringCount; ++s) {
        const float centre = FG::LaidOutStringCentre(s, height, k);
        const float top = centre - FG::kStringHalfHeight * k;
        const float bottom = centre + FG::kStringHalfHeight * k;
        const auto& keys = stringKeys[static_cast<size_t>(s)];
        for (size_t i = 0; i < keys.size(); ++i) {
            const int32_t f = static_cast<int32_t>(i) + 1;
            if (static_cast<int32_t>(i) == FG::kOpenStringPosition)
                keys[i]->rect = Rect({FG::OpenStringLeft(k), top}, {width, bottom});
            else
                keys[i]->rect = Rect({FG::FretLeft(f, k), top}, {FG::FretRight(f, k), bottom});
            keys[i]->SetScale(k);
        }
    }
}

void Fretboard::SetScale(float scale)
{
    if (scale == imageScale)
        return;
    imageScale = scale;
    Layout();
}

void Fretboard::Draw(const Rect& dirty) { DrawInRects(dirty, {dirty}); }

void Fretboard::DrawInRects(const Rect& dirty, const std::vector<Rect>& beingDrawn)
{
    ForEachKey([&](FretboardKey* key) {
        if (!key->rect.Intersects(dirty.origin, dirty.corner))
            return;
        // One touched area is enough: the key is drawn once and the return moves on to the next
        // key. A second pass would darken its half-transparent highlight.
        for (const Rect& area : beingDrawn)
            if (key->rect.Intersects(area.origin, area.corner)) {
                key->Draw();
                return;
            }
    });
}

Key* Fretboard::KeyAtPoint(Point2D point)
{
    for (auto& keys : stringKeys)
        for (FretboardKey* key : keys)
            if (key->rect.Contains(point))
                return key;
    return nullptr;
}

Key* Fretboard::FindKeyOnString(int32_t string, int32_t note)
{
    if (string < 0 || string >= FG::kStringCount)
        return nullptr;
    for (FretboardKey* key : stringKeys[static_cast<size_t>(string)])
        if (key->keyNumber == note)
            return key;
    return nullptr;
}

void Fretboard::SetStringNote(int32_t string, int32_t note)
{
    if (string >= 0 && string < FG::kStringCount)
        stringNotes[static_cast<size_t>(string)] = static_cast<uint8_t>(note);
}

bool Fretboard::IsNoteOnString(int32_t note)
{
    // 0 marks a free string, so without this test it would match whenever a string holds nothing.
    if (note == 0)
        return false;
    for (const uint8_t held : stringNotes)
        if (held == note)
            return true;
    return false;
}

// The spelling is lost on the way: C sharp and D flat end on the same fret.
Key* Fretboard::KeyForPitch(int32_t pitch, int32_t mode)
{
    return KeyForNoteNumber(PitchToMidiNote(static_cast<uint16_t>(pitch)), mode);
}

// A press lookup also claims the string it returns, so asking twice for one note takes two strings
// where both can play it. A release lookup frees the first string found with that note, or leaves
// it claimed when latch is set. A caller must therefore pass the mode that matches what it is
// about to do, and a press with no free string gets null.
Key* Fretboard::KeyForNoteNumber(int32_t note, int32_t mode)
{
    if (!PlayableNote(note))
        return nullptr;
    auto keyAt = [&](int32_t s, int32_t position) -> FretboardKey* {
        const auto& keys = stringKeys[static_cast<size_t>(s)];
        return position >= 0 && static_cast<size_t>(position) < keys.size() ? keys[static_cast<size_t>(position)]
                                                                            : nullptr;
    };
    if (mode == kPressMode) {
        // Free open strings come before fretted places for the same note; within a pass the lowest
        // string index wins.
        for (int32_t s = 0; s < FG::kStringCount; ++s)
            if (note == FG::kOpenNotes[static_cast<size_t>(s)] && stringNotes[static_cast<size_t>(s)] == 0) {
                if (FretboardKey* key = keyAt(s, FG::kOpenStringPosition)) {
                    stringNotes[static_cast<size_t>(s)] = static_cast<uint8_t>(note);
                    return key;
                }
            }
        for (int32_t s = 0; s < FG::kStringCount; ++s) {
            const int32_t first = FG::FirstFretNote(s);
            if (stringNotes[static_cast<size_t>(s)] != 0 || note < first || note > first + FG::kFretCount - 1)
                continue;
            // Positions count from 0: if a string's first fret were note 41, note 45 would be
            // position 4, which is fret 5.
            if (FretboardKey* key = keyAt(s, note - first)) {
                stringNotes[static_cast<size_t>(s)] = static_cast<uint8_t>(note);
                return key;
            }
        }
        return nullptr;
    }
    if (mode == kReleaseMode) {
        for (int32_t s = 0; s < FG::kStringCount; ++s) {
            if (stringNotes[static_cast<size_t>(s)] != note)
                continue;
            // The open string does not follow the note order of the frets in the list, so its
            // position cannot come from the subtraction.
            const bool open = note == FG::kOpenNotes[static_cast<size_t>(s)];
            FretboardKey* key = keyAt(s, open ? FG::kOpenStringPosition : note - FG::FirstFretNote(s));
            if (!latch)
                stringNotes[static_cast<size_t>(s)] = 0;
            return key;
        }
        return nullptr;
    }
    // Marks and highlights have no place on a neck.
    return nullptr;
}

Point2D Fretboard::MouseDown(Point2D point)
{
    mouseKey = nullptr;
    // SetScale lays out at once; this catches a scale stored without it, before the hit test uses
    // outdated rectangles.
    if (!stringKeys[0].empty() && stringKeys[0].front()->imageScale != imageScale)
        Layout();
    // Counted even when no key is hit, since MouseUp counts down in either case.
    ++pressCount;
    auto* key = static_cast<FretboardKey*>(KeyAtPoint(point));
    if (!key)
        return Point2D{};
    mouseKey = key;
    if (!latch) {
        key->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
        key->Invalidate();
    } else {
        PressFretKey(key);
    }
    return key->rect.origin;
}

Point2D Fretboard::MouseDragged(Point2D now, Point2D)
{
    auto* a = static_cast<FretboardKey*>(KeyAtPoint(now));
    if (!a)
        return Point2D{};
    if (mouseKey && mouseKey != a) {
        mouseKey->Release(synth, octave);
        // The counts are zeroed as well, so the key left behind is up even if it was held more
        // than once.
        mouseKey->holdCount = 0;
        mouseKey->pressed = 0;
        mouseKey->Invalidate();
    }
    mouseKey = a;
    const int32_t s = a->GetString();
    // Read after the release above, which can free this same string through OnRelease.
    const int32_t held = stringNotes[static_cast<size_t>(s)];
    if (held == a->keyNumber)
        return Point2D{};
    if (held != 0)
        if (Key* other = FindKeyOnString(s, held)) {
            other->Release(synth, octave);
            other->Invalidate();
        }
    a->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
    a->Invalidate();
    return a->rect.origin;
}

void Fretboard::MouseUp(Point2D)
{
    --pressCount;
    if (mouseKey) {
        if (!latch) {
            if (mouseKey->Release(synth, octave))
                mouseKey->Invalidate();
        } else if (soundOn && synth && mouseKey->noteHandle != -1 && mouseKey->noteHandle != 0) {
            // A sticky fret stays down and silent.
            synth->StopChannelNote(static_cast<uint32_t>(mouseKey->noteHandle), instrument, channel);
            mouseKey->noteHandle = -1;
        }
        mouseKey = nullptr;
    }
    if (pressCount != 0 || latch)
        return;
    // With the last press up and no latch, each key still held gets a release here, whatever
    // pressed it.
    ForEachKey([&](FretboardKey* key) {
        if (key->holdCount > 0) {
            key->Release(synth, octave);
            key->Invalidate();
        }
    });
}

// A tap toggles: if the string holds 45, tapping 45 frees it, while tapping 47 puts 45 up and
// presses 47. The old key's counts are cleared without stopping a sound, since MouseUp silences a
// latched fret when the button is let go.
void Fretboard::PressFretKey(Key* key)
{
    if (!key)
        return;
    const int32_t s = key->GetString();
    const int32_t held = stringNotes[static_cast<size_t>(s)];
    if (held != key->keyNumber) {
        if (held != 0)
            if (Key* other = FindKeyOnString(s, held)) {
                other->holdCount = 0;
                other->pressed = 0;
                other->Invalidate();
            }
        stringNotes[static_cast<size_t>(s)] = 0;
        key->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
    } else {
        key->holdCount = 0;
        key->pressed = 0;
        stringNotes[static_cast<size_t>(s)] = 0;
    }
    key->Invalidate();
}

// Resets each key outright instead of calling Release, so latched and repeatedly held keys come up
// too. StopSound runs before the handle becomes -1, the value MouseUp takes as no note to stop.
void Fretboard::ReleaseAllKeys()
{
    ForEachKey([](FretboardKey* key) {
        key->holdCount = 0;
        key->pressed = 0;
        key->StopSound();
        key->noteHandle = -1;
        key->Invalidate();
    });
    stringNotes.fill(0);
    ::KeyboardViewRequestRedraw();
}

// Silences only: hold counts, pressed flags and string notes stay, which lets ReplayHeldKeys sound
// the pressed keys again.
void Fretboard::StopAllSounds()
{
    ForEachKey([](FretboardKey* key) { key->StopSound(); });
}

void Fretboard::ReplayHeldKeys()
{
    ForEachKey([](FretboardKey* key) {
        if (key->pressed)
            key->Resound();
    });
}

void Fretboard::SetKeyContext(const KeyDefinition& key)
{
    ForEachKey([&](FretboardKey* each) {
        each->labelStyle = labelStyle;
        each->SetSolfegeLabel(key);
        each->Invalidate();
    });
    keyContext = key;
}

// ---- LHFretboard

LHFretboard::LHFretboard() { kind = kLeftHanded; }

// Mirrors the right-handed neck: x becomes width - x, so the left and right edges swap roles. With
// a width of 800, a fret from 100 to 160 lands at 640 to 700.
void LHFretboard::PlaceKey(FretboardKey* key, int32_t string, int32_t position, float width, float height, float k)
{
    const float centre = FG::LaidOutStringCentre(string, height, k);
    const float top = centre - FG::kStringHalfHeight * k;
    const float bottom = centre + FG::kStringHalfHeight * k;
    if (position == FG::kOpenStringPosition) {
        key->rect = Rect({0, top}, {width - FG::kFretBoundaries[FG::kFretCount - 1] * k / 2, bottom});
        return;
    }
    const int32_t f = position + 1;
    const float right = f == 1 ? width - 10 * k : width - FG::FretLeft(f, k);
    key->rect = Rect({width - FG::FretRight(f, k), top}, {right, bottom});
}

void LHFretboard::CreateKeys()
{
    PrepareNewKeys();
    const float k = imageScale;
    const float width = ViewWidth();
    const float height = ViewHeight();
    for (int32_t s = 0; s < FG::kStringCount; ++s) {
        for (int32_t f = 1; f <= FG::kFretCount; ++f) {
            // The fret index falls as the fret rises (fret 1 gets 18 on string 0), but the list
            // order stays the same, so the inherited lookups still find fret f at position f - 1.
            FretboardKey* key = AddKey(s, FG::FirstFretNote(s) + f - 1, 19 * s + (19 - f), 0, 0, 0, 0);
            PlaceKey(key, s, f - 1, width, height, k);
            // The constructor copied the empty rectangle into pressedRect, so it is set again once
            // the key has its place.
            key->pressedRect = key->rect;
        }
        FretboardKey* open = AddKey(s, FG::kOpenNotes[static_cast<size_t>(s)], 19 * s + 19, 0, 0, 0, 0);
        PlaceKey(open, s, FG::kOpenStringPosition, width, height, k);
        open->pressedRect = open->rect;
    }
}

void LHFretboard::Layout()
{
    if (stringKeys[0].empty())
        return;
    const float k = imageScale;
    const float width = ViewWidth();
    const float height = ViewHeight();
    for (int32_t s = 0; s < FG::kStringCount; ++s) {
        const auto& keys = stringKeys[static_cast<size_t>(s)];
        for (size_t i = 0; i < keys.size(); ++i) {
            PlaceKey(keys[i], s, static_cast<int32_t>(i), width, height, k);
            keys[i]->SetScale(k);
        }
    }
}

} // namespace CantavoCore
