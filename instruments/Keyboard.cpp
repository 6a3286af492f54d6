/*
 * Turns mouse, letter-key and numbered note input into presses and releases of piano keys, and
 * makes, scales and draws those keys. CreateKeys fills the key lists and Layout gives the keys
 * their rects, so both must have run before a point can hit a key. A note number is matched to a
 * key through the octave and lowestKey; a note that no key covers goes to the live-recording song,
 * or else to the sampler and the song. Such a note's handle waits in heldNoteHandles for its
 * release, while m_keysHeldByNote remembers which key a note number pressed.
 */
#include "instruments/Keyboard.h"

#include "core/music/Pitch.h"
#include "core/music/Temperament.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/Forward.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/ResourceManager.h"
#include "instruments/Key.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace CantavoCore {

namespace {

// With this edition code the constructor takes animation 1 and type 0 instead of asking for the
// defaults.
constexpr int32_t kMainProductEdition = 60;
constexpr float kWideViewWidth = 1440;
// Where a black key stands after its white key, as a part of the white key's width.
constexpr float kBlackKeyOffsets[7] = {0.48f, 0.66f, 0.84f, 0, 0.59f, 0.74f, 0};

// The row starts on F (key number 5), so white indexes 0 to 6 are F G A B C D E. Indexes 3 (B) and
// 6 (E) have no black key after them.
bool HasBlackKeyAfter(int whiteIndex)
{
    const int w = whiteIndex % 7;
    return w == 0 || w == 1 || w == 2 || w == 4 || w == 5;
}

// Guards the two 128-entry tables indexed by note number; a number masked with 0xFF can still be
// as high as 255.
bool ValidNote(int32_t note) { return note >= 0 && note < 128; }

// The scale at which that many white keys, a unit apart, span the width; 0
// for a view narrower than a unit per key or a key image without width.
float ImageScaleForWidth(double width, size_t whiteKeyCount)
{
    // The first white key's image stands for the width of them all. The unit taken off per key is
    // the gap Layout leaves: a width of 1440 over 36 keys gives 40 each, less 1 is 39, so an image
    // 26 wide gets scale 1.5.
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    AppEngine::PDFResource* white = manager ? manager->GetPDFResource("WhiteKey0.pdf") : nullptr;
    const float drawWidth = white ? white->GetDrawSize().x : 0;
    if (drawWidth <= 0 || whiteKeyCount == 0)
        return 0;
    const double scale = (width / static_cast<double>(whiteKeyCount) - 1) / drawWidth;
    return scale > 0 ? static_cast<float>(scale) : 0;
}

} // namespace

void Keyboard::SetExternalOutput(bool on)
{
    if (synth)
        synth->SetExternalOutput(on);
}

Keyboard::Keyboard()
{
    // The array has no initializer in the class, and 0 would pass for a handle to stop; -1 means
    // no note.
    heldNoteHandles.fill(-1);
    animation = Forward(&HubStateReceiver::GetEditionCode) == kMainProductEdition ? 1 : ::GetDefaultKeyboardAnimation();
    octave = 2;
    synth = ::GetMusicSynth();
    if (synth)
        synth->SelectInstrument(1);
    octaveCount = 5;
    imageScale = 1.0f;
    const double width = ::KeyboardViewFrame().width;
    int32_t whiteKeyCount = octaveCount * 7;
    if (width > kWideViewWidth) {
        octaveCount = 6;
        whiteKeyCount = 42;
    }
    // A scale of 0 means there was nothing to measure, and imageScale then stays at 1.
    if (const float scale = ImageScaleForWidth(width, static_cast<size_t>(whiteKeyCount)); scale > 0)
        imageScale = scale;
    type = Forward(&HubStateReceiver::GetEditionCode) == kMainProductEdition ? 0 : ::GetDefaultKeyboardType();
    kind = type;
    pressCount = 0;
    soundOn = 1;
    latch = 0;
    instrument = 1;
    velocity = 100;
    channel = 15;
    temperament = 0;
    lowestKey = 5;
    // Five octaves give key numbers 5 to 64, which is 60 keys; at octave 2 they sound notes 29 to
    // 88.
    highestKey = octaveCount * 12 + 4;
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<KeyboardReceiver>(this);
    ::SetKeyboardObject(this);
}

Keyboard::~Keyboard()
{
    // A newer keyboard may have registered itself since, so the global pointer and the hub's
    // receiver are cleared only where they still point here.
    if (::GetKeyboardObject() == this)
        ::SetKeyboardObject(nullptr);
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<KeyboardReceiver>() == this)
        hub->setReceiver<KeyboardReceiver>(nullptr);
    DeleteKeys();
}

void Keyboard::DeleteKeys()
{
    // These entries point at the keys about to be deleted, so a later release must not find them.
    m_keysHeldByNote.fill(nullptr);
    // keysByNumber holds every key that CreateKeys makes, white and black, so deleting through it
    // frees each key once. The other two lists share the same pointers and are merely emptied.
    for (Key* key : keysByNumber)
        delete key;
    whiteKeys.clear();
    blackKeys.clear();
    keysByNumber.clear();
}

void Keyboard::CreateKeys()
{
    DeleteKeys();
    // k numbers the keys in semitone order across both colours: 5 is white, 6 black, 7 white, and
    // so on. The keys get their places later, in Layout.
    int32_t k = lowestKey;
    for (int32_t i = 0; i < octaveCount * 7; ++i) {
        const int w = i % 7;
        const std::string up = "WhiteKey" + std::to_string(w) + ".pdf";
        const std::string down = "WhiteKeyDown" + std::to_string(w) + ".pdf";
        Key* white = new Key(up.c_str(), down.c_str(), k++, Point2D{}, imageScale, this);
        whiteKeys.push_back(white);
        keysByNumber.push_back(white);
        if (HasBlackKeyAfter(i)) {
            Key* black = new Key("BlackKey.pdf", "BlackKeyDown.pdf", k++, Point2D{}, imageScale, this);
            blackKeys.push_back(black);
            keysByNumber.push_back(black);
        }
    }
    // KeyForNoteNumber uses a note's distance from the lowest note as an index into this list, so
    // it must rise by key number without gaps.
    std::stable_sort(keysByNumber.begin(), keysByNumber.end(),
                     [](const Key* a, const Key* b) { return a->keyNumber < b->keyNumber; });
}

// Changes the scale but no rects; the next Draw, or a MouseDown that sees the new scale, lays the
// keys out. Before any keys exist, the count comes from octaveCount.
void Keyboard::FitToWidth(double width)
{
    const size_t whiteKeyCount = whiteKeys.empty() ? static_cast<size_t>(octaveCount) * 7 : whiteKeys.size();
    if (const float scale = ImageScaleForWidth(width, whiteKeyCount); scale > 0)
        imageScale = scale;
}

void Keyboard::Layout()
{
    if (whiteKeys.empty())
        return;
    const Key* first = whiteKeys.front();
    const float w = (first->upImage ? first->upImage->GetDrawSize().x : 0) * imageScale;
    const float height = static_cast<float>(::KeyboardViewFrame().height);
    // Keys made for fewer octaves than now set end the walk at the last one.
    const size_t whiteCount = std::min(whiteKeys.size(), static_cast<size_t>(std::max(2, octaveCount) * 7));
    // Counts the black keys placed so far, as blackKeys has no entries for the places after B and
    // E.
    size_t black = 0;
    float x = 0;
    for (size_t i = 0; i < whiteCount; ++i) {
        Key* white = whiteKeys[i];
        // Each white key starts one unit past the whole-number right edge of the one before. With
        // keys 40 wide the starts are 0, 41, 82.
        if (i > 0)
            x = std::trunc(whiteKeys[i - 1]->rect.corner.x) + 1;
        const float width = white->upImage ? std::trunc(white->upImage->GetDrawSize().x * imageScale) : 0;
        white->SetRects({width, height});
        white->MoveTo(x, 0);
        // MouseDown compares the first white key's scale with the keyboard's to tell whether the
        // layout is out of date.
        white->SetScale(imageScale);
        if (HasBlackKeyAfter(static_cast<int>(i)) && black < blackKeys.size()) {
            Key* key = blackKeys[black++];
            const float blackWidth = key->upImage ? key->upImage->GetDrawSize().x * imageScale : 0;
            key->SetRects({blackWidth, height / 2});
            // The offset counts from the white key's left edge. With w at 40, the black key after
            // index 0 stands at 19 (0.48 * 40 = 19.2) and the one after index 4, whose x is 164,
            // at 187.
            key->MoveTo(std::trunc(x + w * kBlackKeyOffsets[i % 7]), 0);
        }
    }
}

void Keyboard::Draw(const Rect& dirty)
{
    // Laying out on every draw picks up a changed scale or view height before the rects are tested
    // against the dirty area.
    Layout();
    for (Key* key : whiteKeys)
        if (key->rect.Intersects(dirty.origin, dirty.corner))
            key->Draw();
    // Black keys overlap the white ones, so they are drawn last to lie on top.
    for (Key* key : blackKeys)
        if (key->rect.Intersects(dirty.origin, dirty.corner))
            key->Draw();
}

// Adds up the image widths without the gaps Layout puts between keys, and takes the tallest image
// as the height. With one octave only the first seven white keys count, and the height is halved.
Point2D Keyboard::GetContentSize()
{
    size_t n = whiteKeys.size();
    if (octaveCount == 1)
        n = std::min<size_t>(n, 7);
    Point2D size;
    for (size_t i = 0; i < n; ++i) {
        if (!whiteKeys[i]->upImage)
            continue;
        const Point2D image = whiteKeys[i]->upImage->GetDrawSize();
        size.x += image.x;
        size.y = std::max(size.y, image.y);
    }
    if (octaveCount < 2)
        size.y /= 2;
    return size;
}

Key* Keyboard::KeyForNoteNumber(int32_t note, int32_t)
{
    // At octave 2 the first note is 29, so note 60 gives index 31, the key with number 36. Notes
    // outside the shown range give null.
    const int32_t first = octave * 12 + lowestKey;
    if (note < first || note > octave * 12 + highestKey)
        return nullptr;
    // The list can be shorter than highestKey suggests, for instance before CreateKeys has run, so
    // the index is checked as well.
    const size_t index = static_cast<size_t>(note - first);
    return index < keysByNumber.size() ? keysByNumber[index] : nullptr;
}

Key* Keyboard::KeyForPitch(int32_t pitch, int32_t mode)
{
    return KeyForNoteNumber(PitchToMidiNote(static_cast<uint16_t>(pitch)), mode);
}

Key* Keyboard::KeyAtPoint(Point2D point)
{
    // Black keys are tested first because their rects lie over those of the white keys.
    for (Key* key : blackKeys)
        if (key->rect.Contains(point))
            return key;
    for (Key* key : whiteKeys)
        if (key->rect.Contains(point))
            return key;
    return nullptr;
}

Point2D Keyboard::MouseDown(Point2D point)
{
    if (!whiteKeys.empty() && whiteKeys.front()->imageScale != imageScale)
        Layout();
    // Counted even when no key is hit, because MouseUp takes one off for every call.
    ++pressCount;
    Key* key = KeyAtPoint(point);
    if (!key)
        return Point2D{};
    key->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
    key->Invalidate();
    return key->rect.origin;
}

Point2D Keyboard::MouseDragged(Point2D now, Point2D before)
{
    Key* a = KeyAtPoint(now);
    Key* b = KeyAtPoint(before);
    // Also covers a move between two points that are both off the keys. pressCount is left alone,
    // since a drag continues the same press.
    if (a == b)
        return Point2D{};
    if (b) {
        b->Release(synth, octave);
        b->Invalidate();
    }
    if (!a)
        return Point2D{};
    a->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
    a->Invalidate();
    return a->rect.origin;
}

void Keyboard::MouseUp(Point2D point)
{
    --pressCount;
    auto releaseNear = [&](const std::vector<Key*>& keys) {
        // The margin of 5 can take in neighbouring keys too; Release returns true only for a key
        // that was held, so the others are not redrawn.
        for (Key* key : keys)
            if (key->rect.ContainsWithMargin(5, point) && key->Release(synth, octave))
                key->Invalidate();
    };
    releaseNear(blackKeys);
    releaseNear(whiteKeys);
    // While another press is still down, the remaining held keys are left to it. When the last one
    // ends, every key still held is let go, including keys put down by ShowKeyDown or by note
    // input.
    if (pressCount != 0)
        return;
    auto releaseHeld = [&](const std::vector<Key*>& keys) {
        // A key may have several holds, so it is released until none is left; the loop relies on
        // Release lowering holdCount.
        for (Key* key : keys)
            while (key->holdCount > 0) {
                key->Release(synth, octave);
                key->Invalidate();
            }
    };
    releaseHeld(blackKeys);
    releaseHeld(whiteKeys);
}

void Keyboard::PressKeyForNote(Key* key, int32_t note)
{
    key->Press(synth, velocity, temperament, instrument, soundOn != 0, octave);
    key->Invalidate();
    // A second press of the same note replaces the remembered key. A note outside the table still
    // presses its key, but its release has to look the key up by number.
    if (ValidNote(note))
        m_keysHeldByNote[static_cast<size_t>(note)] = key;
}

Key* Keyboard::TakeKeyHeldByNote(int32_t note)
{
    if (!ValidNote(note))
        return nullptr;
    Key* key = m_keysHeldByNote[static_cast<size_t>(note)];
    // Taking the key clears its entry, so a second release of the same note falls back to the
    // lookup by number.
    m_keysHeldByNote[static_cast<size_t>(note)] = nullptr;
    return key;
}

int32_t Keyboard::HeldNoteHandle(int32_t note) const
{
    return ValidNote(note) ? heldNoteHandles[static_cast<size_t>(note)] : -1;
}

// Tries in turn a waiting activity, a key on screen, a live-recording song and finally a bare
// sampler note; the first that applies ends the call, though the last also tells the song. The
// velocity and channel passed in are ignored in favour of the keyboard's own.
void Keyboard::PressPitch(int32_t note, int32_t, int32_t)
{
    // An activity waiting for a click takes the press as that click, so no note sounds.
    if (Activity* activity = ::GetCurrentActivity(); activity && RunningActivity::IsWaitingForClick(*activity)) {
        RunningActivity::ContinueAfterClick(*activity);
        return;
    }
    const int32_t n = note & 0xFF;
    if (Key* key = KeyForNoteNumber(n, 1)) {
        PressKeyForNote(key, n);
        return;
    }
    Song* song = ::GetCurrentSong();
    if (song && song->playback.liveModePlayRecord) {
        song->InstrumentNoteOnLive(n, 0);
        return;
    }
    // With sound off, a note without a key is neither played nor reported to the song.
    if (!soundOn)
        return;
    if (ValidNote(n) && synth) {
        int32_t& handle = heldNoteHandles[static_cast<size_t>(n)];
        // A repeated note-on replaces the note it started before.
        if (handle != -1)
            synth->StopChannelNote(static_cast<uint32_t>(handle), instrument, channel);
        handle = static_cast<int32_t>(synth->StartNote(n, velocity, TemperamentCentsForKey(n, temperament), instrument,
                                                       channel));
    }
    if (song)
        song->InstrumentNoteOn(static_cast<uint32_t>(n), 0);
}

// Mirrors PressPitch, but asks first for the key the note pressed. If note 60 pressed key 36 at
// octave 2 and the octave is now 3, key 36 is still the one let go, not key 24, which has that
// number now.
void Keyboard::ReleasePitch(int32_t note, int32_t, int32_t)
{
    const int32_t n = note;
    Key* key = TakeKeyHeldByNote(n & 0xFF);
    if (!key)
        key = KeyForNoteNumber(n, 2);
    if (key) {
        if (!latch) {
            key->Release(synth, octave);
            // With latch on, the key keeps its pressed look and hold count and just its sound
            // ends. Clearing the handle keeps the same note from being stopped twice.
            key->Invalidate();
        } else if (soundOn && synth && key->noteHandle != -1 && key->noteHandle != 0) {
            synth->StopChannelNote(static_cast<uint32_t>(key->noteHandle), instrument, channel);
            key->noteHandle = -1;
        }
        return;
    }
    Song* song = ::GetCurrentSong();
    if (song && song->playback.liveModePlayRecord) {
        song->InstrumentNoteOffLive(n, 0);
        return;
    }
    if (!soundOn)
        return;
    const int32_t index = n & 0xFF;
    if (ValidNote(index) && synth) {
        int32_t& handle = heldNoteHandles[static_cast<size_t>(index)];
        if (handle != -1)
            synth->StopChannelNote(static_cast<uint32_t>(handle), instrument, channel);
        // Marks the note as ended, so that a repeated release or a later press does not stop an
        // old handle.
        handle = -1;
    }
    if (song)
        song->InstrumentNoteOff(static_cast<uint32_t>(n), 0);
}

void Keyboard::PressLetterKey(int32_t pitch)
{
    const int32_t n = PitchToMidiNote(static_cast<uint16_t>(pitch));
    // With latch on, a second press of a note already on a string takes it off again. The piano's
    // IsNoteOnString returns false, so there the press goes on to PressPitch.
    if (latch == 1 && IsNoteOnString(n)) {
        if (Key* key = KeyForNoteNumber(n, 2)) {
            key->OnRelease();
            key->holdCount = 0;
            key->pressed = 0;
            key->Invalidate();
        }
        return;
    }
    PressPitch(n & 0xFF, velocity, channel);
}

void Keyboard::ReleaseLetterKey(int32_t pitch)
{
    ReleasePitch(PitchToMidiNote(static_cast<uint16_t>(pitch)) & 0xFF, velocity, channel);
}

void Keyboard::ShowKeyDown(int32_t pitch)
{
    if (pitch == 0)
        return;
    if (Key* key = KeyForPitch(pitch, 1)) {
        // Sets the count instead of adding to it, so repeated calls need just one ShowKeyUp. Only
        // the look changes; no sound starts. Pitch 0 is ignored.
        key->holdCount = 1;
        key->pressed = 1;
        key->Invalidate();
    }
}

void Keyboard::ShowKeyUp(int32_t pitch)
{
    if (pitch == 0)
        return;
    if (Key* key = KeyForPitch(pitch, 2)) {
        // Drops every hold at once, whoever made it, and leaves any sounding note alone.
        key->holdCount = 0;
        key->pressed = 0;
        key->Invalidate();
    }
}

void Keyboard::ReleaseAllKeys()
{
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* key : *keys) {
            key->holdCount = 0;
            key->pressed = 0;
            // StopSound comes before the handle is cleared, as it leaves the handle's value in
            // place. Notes in heldNoteHandles are not touched here; Silence stops those.
            key->StopSound();
            key->noteHandle = -1;
            key->Invalidate();
        }
    ::KeyboardViewRequestRedraw();
}

// Leaves the pressed flags as they are, so ReplayHeldKeys can start the same keys again.
void Keyboard::StopAllSounds()
{
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* key : *keys)
            key->StopSound();
}

void Keyboard::ReplayHeldKeys()
{
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* key : *keys)
            if (key->pressed)
                key->Resound();
}

void Keyboard::SetKeyContext(const KeyDefinition& key)
{
    keyContext = key;
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* each : *keys) {
            // The key gets the current style before its label is set again.
            each->labelStyle = labelStyle;
            each->SetSolfegeLabel(key);
            each->Invalidate();
        }
}

void Keyboard::SetLabelStyle(uint32_t style)
{
    labelStyle = static_cast<int32_t>(style);
    // Scale 1 with no signature is the key used when there is no current song to ask.
    KeyDefinition key{};
    key.scale = 1;
    key.keySignature = 0;
    if (Song* song = ::GetCurrentSong())
        song->GetActiveKey(&key);
    SetKeyContext(key);
    ::KeyboardViewRequestRedraw();
}

void Keyboard::HighlightPitch(int32_t pitch)
{
    // A pitch outside the shown keys is ignored. The flag stays set until ClearMarks.
    if (Key* key = KeyForPitch(pitch, 0)) {
        key->highlighted = 1;
        key->Invalidate();
    }
}

void Keyboard::MarkPitch(int32_t pitch)
{
    if (Key* key = KeyForPitch(pitch, 0)) {
        key->marked = 1;
        key->Invalidate();
    }
}

void Keyboard::ClearMarks()
{
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* key : *keys) {
            key->highlighted = 0;
            key->marked = 0;
        }
    ::KeyboardViewRequestRedraw();
}

// Takes effect with later presses; notes already sounding are not restarted.
void Keyboard::SetInstrument(uint32_t program)
{
    instrument = static_cast<int32_t>(program);
}

void Keyboard::SetOctave(uint32_t n)
{
    // The octave may be negative: -1 passed as unsigned becomes -1 again through the cast.
    if (KeepsOctave() || static_cast<int32_t>(n) == octave)
        return;
    octave = static_cast<int32_t>(n);
    ::KeyboardViewRequestRedraw();
}

void Keyboard::ShowPitchRange(int32_t low, int32_t high)
{
    const int32_t lo = PitchToMidiNote(static_cast<uint16_t>(low));
    const int32_t hi = PitchToMidiNote(static_cast<uint16_t>(high));
    bool changed = false;
    // One octave spans 12 semitones, so notes 60 to 74, 14 apart, widen the keyboard to two
    // octaves, while a span of exactly 12 does not.
    if (octaveCount < 2 && hi - lo > 12) {
        ::ChangeOctaveControllerSize(2);
        octaveCount = 2;
        changed = true;
    }
    if (!KeepsOctave()) {
        // Both limits are read before any shift, so the second test compares with the range shown
        // at the start.
        const int32_t first = LowestNoteShown();
        const int32_t last = HighestNoteShown();
        if (lo < first && octave >= 0) {
            int32_t steps = 0;
            // Shifts down by whole octaves until the low note fits, but never below octave -1. At
            // octave 2 the first note is 29, so a low note of 20 takes one step, to octave 1,
            // whose first note is 17.
            while (lo + 12 * steps < first && octave - steps > -1)
                ++steps;
            if (steps > 0) {
                octave -= steps;
                changed = true;
            }
        }
        if (hi > last && octave <= 0) {
            int32_t steps = 0;
            // The upward shift runs only from octave 0 or below and stops at 1. With five octaves
            // at octave 0 the last note is 64, so a high note of 70 moves the keyboard to octave
            // 1.
            while (hi - 12 * steps > last && octave + steps < 1)
                ++steps;
            if (steps > 0) {
                octave += steps;
                changed = true;
            }
        }
    }
    // A range that already fits causes no new layout or redraw.
    if (changed) {
        ::SetOctaveOffset(octave);
        ::KeyboardViewRequestLayout();
        ::KeyboardViewRequestRedraw();
    }
}

} // namespace CantavoCore

namespace CantavoCore {

// Unlike StopAllSounds, this also forgets the handles and ends the notes sounding outside the
// keys. The pressed flags stay, so held keys still look held.
void Keyboard::Silence()
{
    for (auto* keys : {&blackKeys, &whiteKeys})
        for (Key* key : *keys) {
            key->StopSound();
            key->noteHandle = -1;
        }
    if (!synth)
        return;
    for (int32_t& handle : heldNoteHandles) {
        if (handle != -1)
            synth->StopChannelNote(static_cast<uint32_t>(handle), instrument, channel);
        handle = -1;
    }
}

} // namespace CantavoCore
