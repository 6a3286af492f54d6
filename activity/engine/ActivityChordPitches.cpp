// The pitches of a chord question: the entry drawn from the level's chord
// choices, its root in the drawn key, its inversion and voicing, and its
// place in the clef's range and on the keyboard.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// Turns a chord choice into the tones of a question. DrawChordEntry picks an entry and its
// inversion, DrawChordRoot draws the clef, the key and a start pitch, and BuildChordPitches moves
// the tones to that pitch, voices them and fits them to staff and keyboard. They hand data on
// through question and draws.examplePitches, so they depend on that order. Chords are six slots in
// which 0 means empty, and many loops stop at the first 0. GetChordEntryPitches and
// GetContrastingVoicing then voice other chords for comparison with the example.
constexpr int kOctave = kPitchCodesPerOctave;
// Bits 0 to 4 of the voicing word; when none of them is set, DrawInversion falls back to root
// position.
constexpr uint16_t kPositionBits = 0x1F;

// Rounds up to whole octaves and ignores the sign. With 55 codes to the octave, which the literal
// 55s and the limits of 27 below rely on, 0 gives 0, 1 and 55 give 1, and 56 gives 2.
int OctavesFor(int distance) { return (std::abs(distance) + kOctave - 1) / kOctave; }

// These codes get their own treatment of root, start pitch and extensions throughout the drawing
// and building steps.
bool IsAugmentedSixth(int code) { return code >= 26 && code <= 29; }

// The pitch raised by whole octaves to `floor` or above.
int RaiseTo(int pitch, int floor) { return pitch < floor ? pitch + OctavesFor(floor - pitch) * kOctave : pitch; }
// The pitch lowered by whole octaves to `ceiling` or below.
int LowerTo(int pitch, int ceiling) { return pitch > ceiling ? pitch - OctavesFor(pitch - ceiling) * kOctave : pitch; }

// A negative pitch becomes 0, which is also the mark of an empty slot, so callers lift tones above
// zero first where they must not vanish.
uint16_t ToPitch(int pitch) { return static_cast<uint16_t>(std::clamp(pitch, 0, 0xFFFF)); }

// The generic interval (1-7) of a tone above a root class: 2, 4 and 6 are
// the ninth, eleventh and thirteenth of a chord.
int GenericAboveRoot(int pitch, int rootClass)
{
    const int a = DiatonicStepOfCode(PitchSlot(pitch));
    const int b = DiatonicStepOfCode(PitchSlot(rootClass));
    // A code without a diatonic step has no interval; 0 also keeps it from counting as an
    // extension.
    if (a == 0 || b == 0)
        return 0;
    // The added 7 keeps the remainder positive when the tone's step is lower than the root's: step
    // 1 over step 6 gives -5, then 2, and so 3, a third.
    return ((a - b) % 7 + 7) % 7 + 1;
}
bool IsExtension(int generic) { return generic == 2 || generic == 4 || generic == 6; }

int DrawIndexOf(Activity& activity, size_t count)
{
    // The upper limit handed to RandomUpTo is the last index. Lists of one skip the draw, and an
    // empty list also yields 0, so callers must rule out emptiness before they index.
    return count < 2 ? 0 : activity.RandomUpTo(static_cast<int>(count) - 1);
}

// Root position when bit 0 or no position bit is set, then the inversions
// the bits allow; one of them drawn.
int DrawInversion(Activity& activity, uint16_t voicing)
{
    std::vector<int> candidates;
    // With bits 0 and 2 set the candidates are 0 and 2; with only bit 1 set, root position is not
    // among them.
    if ((voicing & kChordOptionRootPosition) || !(voicing & kPositionBits))
        candidates.push_back(0);
    for (int k = 1; k <= 3; ++k)
        if (voicing & (1u << k))
            candidates.push_back(k);
    if (candidates.empty())
        return 0; // only the unnamed bit 4: root position
    return candidates[static_cast<size_t>(DrawIndexOf(activity, candidates.size()))];
}

// Presentation by play type: 3 drawn (0 gives 2), 2 melodic, any other
// value harmonic.
int DrawPresentation(Activity& activity, int playType)
{
    if (playType == 3)
        return activity.RandomUpTo(1) == 0 ? 2 : 1;
    return playType == 2 ? 2 : 1;
}

// The shift from one class to another by the shorter way (-27..27).
int ShorterShift(int to, int from)
{
    // Octaves play no part, only the classes do. From slot 18 to slot 50 the plain difference is
    // 32, which becomes -23: the chord goes down 23 codes rather than up 32.
    int shift = PitchSlot(to) - PitchSlot(from);
    if (shift > 27)
        shift -= kOctave;
    else if (shift < -27)
        shift += kOctave;
    return shift;
}

template <typename T>
void CopySix(const T* from, uint16_t to[6])
{
    for (int i = 0; i < 6; ++i)
        to[i] = ToPitch(from[i]);
}

} // namespace

// ---- inversion and voicing ------------------------------------------------------------------

int Activity::RaiseAboveFirstPitch(uint16_t pitches[6])
{
    int walked = 0;
    // Stops at the first empty slot, so tones behind a gap are not touched, and the return value
    // is the number of leading tones. With a first tone of 180, a following 20 rises three octaves
    // to 185.
    for (; walked < 6 && pitches[walked] != 0; ++walked)
        pitches[walked] = ToPitch(RaiseTo(pitches[walked], pitches[0]));
    return walked;
}

void Activity::ApplyInversion(uint16_t pitches[6], int root, int inversion)
{
    (void)root; // the tones' order names the inversion
    RaiseAboveFirstPitch(pitches);
    const int oldFirst = pitches[0];
    // A swap with an empty slot would drop a tone: a triad's third inversion
    // stays in root position.
    if (inversion < 1 || inversion > 3 || pitches[inversion] == 0)
        return;
    // Only two slots trade places and nothing is sorted, so slot 0 holds the bass while the others
    // may be out of order. Tones 180, 196, 211 in second inversion become 211, 196, 180 here, and
    // 156, 196, 180 once the bass is lowered.
    std::swap(pitches[0], pitches[inversion]);
    const int first = pitches[0];
    // Below 55 there is no octave left to take off, so the swapped tone then stays where it is.
    if (first > oldFirst && first >= 55) {
        const int toOld = OctavesFor(first - oldFirst);
        const int toFloor = (first - 55) / kOctave + 1;
        // Takes the octaves needed to get to the old bass or below, but no more than the height of
        // the tone permits. For 196 over an old bass of 180, toOld is 1 and toFloor is 3, so one
        // octave comes off and the bass is 141.
        pitches[0] = ToPitch(first - std::max(1, std::min(toOld, toFloor)) * kOctave);
    }
}

// Converts through ToPitch and back, so negative input comes out as 0 and is treated as an empty
// slot.
void Activity::ApplyInversionToIntPitches(int32_t pitches[6], int root, int inversion)
{
    uint16_t own[6];
    CopySix(pitches, own);
    ApplyInversion(own, root, inversion);
    std::copy(own, own + 6, pitches);
}

void Activity::CloseVoicing(uint16_t pitches[6])
{
    const int first = pitches[0];
    if (first == 0)
        return;
    // Raising before lowering leaves each tone between the bass and one octave above it. Over a
    // bass of 156, a tone of 234 exceeds the ceiling of 211 and drops to 179. Empty slots are
    // skipped, since raising a 0 would create a tone.
    for (int i = 1; i < 6; ++i)
        if (pitches[i] != 0)
            pitches[i] = ToPitch(LowerTo(RaiseTo(pitches[i], first), first + kOctave));
}

int Activity::PlacePitchInClefRange(int pitch)
{
    const RangeDefinition& range = playBar.exampleRange;
    int low = 0, high = 0;
    // A clef or range index that the table lacks (read from a file) gives no
    // range to place the pitch in.
    if (!GetRangeBounds(draws.exampleClef.number, range.maxLowerLedgers, range.maxUpperLedgers, &low, &high))
        return pitch;
    // Moves by one octave at most in each direction. The check against low comes last, so in a
    // range narrower than an octave the lower limit wins.
    auto byDefault = [low, high](int p) {
        if (p > high)
            p -= kOctave;
        if (p < low)
            p += kOctave;
        return p;
    };
    // From here the original octave no longer counts: the candidates are all octaves of the same
    // class from low up to, but not including, high.
    const int pitchClass = PitchSlot(pitch);
    if (pitchClass == 0 || pitchClass >= high)
        return byDefault(pitch);
    std::vector<int> candidates;
    for (int candidate = RaiseTo(pitchClass, low); candidate < high; candidate += kOctave)
        candidates.push_back(candidate);
    // With one candidate or none there is nothing to draw, and the pitch keeps its own octave
    // apart from the default correction.
    if (candidates.size() < 2)
        return byDefault(pitch);
    return byDefault(candidates[static_cast<size_t>(DrawIndexOf(*this, candidates.size()))]);
}

void Activity::OpenVoicing(uint16_t pitches[6], int rootClass)
{
    // Intervals are stored by slot, so they must be used before SortPitchSet below rearranges the
    // tones.
    int generic[6] = {};
    for (int j = 0; j < 6; ++j)
        generic[j] = pitches[j] == 0 ? 0 : GenericAboveRoot(pitches[j], rootClass);
    for (int j = 0; j < 6 && pitches[j] != 0; ++j)
        pitches[j] = ToPitch(PlacePitchInClefRange(pitches[j]));
    int low = 0, high = 0;
    // Asks for a range with no upper ledger lines because only the lower limit is used, as the
    // floor for the bass. Without a range the floor is 0.
    if (!GetRangeBounds(draws.exampleClef.number, playBar.exampleRange.maxLowerLedgers, 0, &low, &high))
        low = 0;
    if (pitches[0] != 0) {
        // Undoes the random octave for the first tone and puts it in the lowest octave at or above
        // the floor. Later tones that lie under it rise by one octave.
        pitches[0] = ToPitch(RaiseTo(PitchSlot(pitches[0]), low));
        for (int j = 1; j < 6 && pitches[j] != 0; ++j)
            if (pitches[j] < pitches[0])
                pitches[j] = ToPitch(pitches[j] + kOctave);
    }
    // The last matching slot wins. If the chord holds no tone of the root's class, this stays 0
    // and the extensions are measured from there.
    int rootTone = 0;
    for (int j = 0; j < 6; ++j)
        if (pitches[j] != 0 && PitchSlot(pitches[j]) == PitchSlot(rootClass))
            rootTone = pitches[j];
    for (int j = 0; j < 6; ++j) {
        if (pitches[j] == 0 || !IsExtension(generic[j]))
            continue;
        int tone = pitches[j];
        // Brings a far extension back within an octave of the root before the octave is added, so
        // near and far ones end alike. With the root at 100, a ninth at 109 goes to 164, and one
        // at 164 goes to 109 and back to 164.
        if (tone >= rootTone + 55)
            tone = LowerTo(tone, rootTone + kOctave);
        pitches[j] = ToPitch(tone + kOctave);
    }
    SortPitchSet(pitches);
    int current = pitches[0];
    // Widens narrow gaps from the bottom up and stops once the current tone is above 148. For 100,
    // 116, 131 the gap of 16 sends 116 to 171, which ends the walk with 100, 171, 131. The result
    // may therefore be out of order.
    for (int j = 0; j < 5 && current <= 148; ++j) {
        if (pitches[j + 1] != 0 && pitches[j + 1] - current < 31)
            pitches[j + 1] = ToPitch(pitches[j + 1] + kOctave);
        current = pitches[j + 1];
    }
}

// ---- the chord entry ---------------------------------------------------------------------

namespace {

// Must run before the identifier is used, since the object is shared; comparison modes 3 and 4
// select interval mode 2, all others 1.
void SetIdentifierMode(Activity& activity)
{
    const uint16_t matching = activity.exercise.pitchComparisonMode;
    activity.GetChordIdentifier()->intervalMode = matching == 3 || matching == 4 ? 2 : 1;
}

// The entry's tones after the first raised to the first or above, up to
// the first empty slot (a raised empty slot would sound).
void RaiseEntryPitches(ChordEntry& entry)
{
    uint16_t own[6];
    CopySix(entry.pitches, own);
    // The result goes back into the entry itself, so the raised tones persist in the list. Running
    // it again changes nothing, because the tones already lie at or above the first.
    Activity::RaiseAboveFirstPitch(own);
    for (int i = 0; i < 6; ++i)
        entry.pitches[i] = static_cast<int16_t>(own[i]);
}

} // namespace

void Activity::DrawChordEntry()
{
    SetIdentifierMode(*this);
    QuestionValues& q = question;
    q.expectedChordCode = 0;
    q.chordVoicing = 0;
    q.expectedChordText.clear();
    // Cleared on every draw and set again only in the practice branch, so a former augmented sixth
    // cannot mark the next chord.
    exercise.c3Word &= ~kC3RequestedChordIsAnAug6;
    uint16_t pitches[6] = {};
    if (!exercise.practiceMode) {
        if (playBar.chordChoices.empty()) {
            // An empty list sets just the direction; the example tones, the correct box and the
            // root keep their previous values.
            q.answerDirection = 1;
        } else {
            const int index = DrawIndexOf(*this, playBar.chordChoices.size());
            ChordEntry& entry = *playBar.chordChoices[static_cast<size_t>(index)];
            q.chosenEntryIndex = index;
            q.expectedChordCode = q.expectedChordType = entry.chordType;
            q.expectedRoot = entry.root;
            q.chordVoicing = entry.voicing;
            // The entry's own number is the right answer here, whereas practice mode uses the
            // position in the list plus one.
            draws.correctBox = entry.answerId;
            RaiseEntryPitches(entry);
            CopySix(entry.pitches, pitches);
            q.exampleNoteCount = static_cast<int32_t>(std::count_if(pitches, pitches + 6, [](uint16_t p) { return p != 0; }));
            // The inversion goes first and close voicing second, because CloseVoicing gathers the
            // tones around whatever bass slot 0 holds by then.
            q.expectedInversion = DrawInversion(*this, entry.voicing);
            ApplyInversion(pitches, q.expectedRoot, q.expectedInversion);
            if (q.chordVoicing & kChordOptionCloseVoicing)
                CloseVoicing(pitches);
            q.expectedChordText = UniStrToWString(entry.displayName, 32);
            draws.intervalPresentation = DrawPresentation(*this, entry.playType);
            bool descending = (entry.voicing & kChordOptionDescending) != 0;
            // With both direction bits set the direction is drawn; with neither, the chord
            // ascends.
            if ((entry.voicing & kChordOptionDescending) && (entry.voicing & kChordOptionAscending))
                descending = RandomUpTo(1) != 0;
            q.answerDirection = descending ? 2 : 1;
            for (int i = 0; i < 6; ++i)
                draws.examplePitches[i] = static_cast<int16_t>(pitches[i]);
        }
    } else if (!practice.practiceChordList.empty()) {
        const int index = DrawIndexOf(*this, practice.practiceChordList.size());
        const ChordEntry& entry = *practice.practiceChordList[static_cast<size_t>(index)];
        q.expectedChordCode = entry.chordType;
        q.chordVoicing = entry.voicing;
        // The practice entry is const, so the default position is added only to the question's
        // copy of the voicing word.
        if (!(q.chordVoicing & kPositionBits))
            q.chordVoicing |= kChordOptionRootPosition;
        practice.practiceIntervalPresentation = static_cast<uint32_t>(entry.playType);
        draws.correctBox = index + 1;
        q.expectedChordType = entry.chordType;
        q.expectedInversion = DrawInversion(*this, q.chordVoicing);
        // Practice entries contribute a type and not their tones: a temporary chord object works
        // out the pitches from type, inversion and root.
        ChordObject chord(q.expectedChordType);
        chord.inversion = static_cast<uint8_t>(q.expectedInversion);
        // Augmented sixths are asked over A flat, every other chord over C.
        if (IsAugmentedSixth(q.expectedChordType)) {
            exercise.c3Word |= kC3RequestedChordIsAnAug6;
            q.expectedRoot = 2;
        } else {
            q.expectedRoot = 18;
        }
        chord.RealizePitches(q.expectedRoot);
        for (int i = 0; i < 6; ++i)
            draws.examplePitches[i] = static_cast<int16_t>(chord.pitches[i]);
        q.expectedChordText = GetLocalizedListString(800, q.expectedChordType);
        draws.intervalPresentation = DrawPresentation(*this, static_cast<int>(practice.practiceIntervalPresentation));
    }
    q.chordPresentation = draws.intervalPresentation == 1 ? 300 : 309;
    if (IsAugmentedSixth(q.expectedChordCode)) {
        const int tonic = GetKeyTonic(&music.questionKey);
        // Sixteen codes below the tonic, wrapped up an octave when that would reach 0 or less: a
        // tonic of 18 gives 2, a tonic of 10 gives 49. DrawChordRoot resets startPitch, so the
        // value lasts only until that runs.
        if (tonic != 0)
            q.startPitch = tonic <= 16 ? tonic + kOctave - 16 : tonic - 16;
    }
}

// ---- the chord's root -----------------------------------------------------------------------

namespace {

// Degrees D1-D7 of the key's scale from its tonic.
struct Degrees {
    uint16_t d[12] = {};
    // Counts degrees from 1 and does not check the range, so n has to be at least 1 and at most
    // 12.
    uint16_t operator()(int n) const { return d[n - 1]; }
};

// The appropriate roots of a chord code in major (1) and the three minors
// (2-4); `second` is the second inversion's list where it differs.
std::vector<uint16_t> AppropriateRoots(int code, int scale, bool secondInversion, const Degrees& D)
{
    // Codes handled through row return an empty list for a scale outside 1 to 4, while the default
    // case offers all seven degrees whatever the scale.
    const bool known = scale >= 1 && scale <= 4;
    auto row = [&](std::vector<uint16_t> major, std::vector<uint16_t> natural, std::vector<uint16_t> harmonic,
                   std::vector<uint16_t> melodic) -> std::vector<uint16_t> {
        switch (scale) {
        case 1: return major;
        case 2: return natural;
        case 3: return harmonic;
        case 4: return melodic;
        default: return {};
        }
    };
    switch (code) {
    case 1:
        // D(1) fills three of the five places. The list is passed on with its repeats, so removing
        // duplicates would change what the draw receives.
        if (secondInversion && scale == 1)
            return {D(1), D(1), D(1), D(4), D(5)};
        return row({D(1), D(4), D(5)}, {D(3), D(6), D(7)}, {D(3), D(5), D(6)}, {D(3), D(6), D(7)});
    case 2:
        if (secondInversion && (scale == 2 || scale == 3))
            return {D(1), D(1), D(1), D(4)};
        return row({D(2), D(3), D(6)}, {D(1), D(4), D(5)}, {D(1), D(4)}, {D(1)});
    case 3: return row({D(7)}, {D(2)}, {D(2), D(7)}, {D(2), D(6), D(7)});
    case 4: return row({D(1), D(4), D(5)}, {D(3), D(6), D(7)}, {D(3)}, {D(3), D(6), D(7)});
    case 5: case 13: case 21: return row({D(5)}, {D(5)}, {D(5)}, {D(5)});
    case 6: case 10: return row({D(2), D(3), D(6)}, {D(1), D(4), D(5)}, {D(1), D(4)}, {D(1)});
    case 7: case 11: return row({D(7)}, {D(2)}, {D(2)}, {D(7)});
    case 9: return row({D(1), D(4)}, {D(3), D(6)}, {D(3)}, {D(3)});
    case 26: case 27: case 28: case 29: {
        // One code under the sixth degree, used in scales 1 and 4; scales 2 and 3 take their sixth
        // degree as it is.
        const uint16_t lowered = static_cast<uint16_t>(D(6) - 1);
        return row({lowered}, {D(6)}, {D(6)}, {lowered});
    }
    default:
        (void)known;
        return {D(1), D(2), D(3), D(4), D(5), D(6), D(7)};
    }
}

std::vector<uint16_t> SecondaryRoots(int code, int scale, const Degrees& D)
{
    if (IsAugmentedSixth(code))
        return AppropriateRoots(code, scale, false, D);
    // In major this leaves out degrees 4 and 5, and in the minors 5 and 6, rather than offering
    // the full scale as for other codes.
    if (code == 1 || code == 5 || code == 13 || code == 21) {
        switch (scale) {
        case 1: return {D(1), D(2), D(3), D(6), D(7)};
        case 2: case 4: return {D(1), D(2), D(3), D(4), D(7)};
        // The seventh degree is lowered by one code. The test for at least 2 keeps a degree of 1
        // from becoming 0, the empty pitch.
        case 3: return {D(1), D(2), D(3), D(4), static_cast<uint16_t>(D(7) >= 2 ? D(7) - 1 : D(7))};
        default: return {};
        }
    }
    return {D(1), D(2), D(3), D(4), D(5), D(6), D(7)};
}

std::vector<uint16_t> StartPitchWords(const Activity& activity)
{
    std::vector<uint16_t> words;
    for (const auto& entry : activity.playBar.startPitchList) {
        // Only the first 24 entries of the start list take part in the draw.
        if (words.size() == 24)
            break;
        words.push_back(entry.pitch);
    }
    return words;
}

} // namespace

void Activity::DrawChordRoot()
{
    // Clef and key come first: the degrees are built on the drawn key, and the pitch draw needs
    // both.
    DrawClef();
    DrawKey();
    question.startPitch = 0;
    Degrees degrees;
    degrees.d[0] = static_cast<uint16_t>(GetKeyTonic(&music.questionKey));
    FillScaleFromTonic(music.questionKey.scale, degrees.d);
    // Practice in a fixed key forces roots that belong to that key, whatever the entry's voicing
    // says.
    if (exercise.practiceMode && music.keyFixed)
        question.chordVoicing |= kChordOptionAppropriateRoot;
    const uint16_t voicing = question.chordVoicing;
    // Without transposition startPitch stays 0, and BuildChordPitches skips its shift under the
    // same bit.
    if (!(voicing & kChordOptionTranspose))
        return;
    const int code = question.expectedChordCode;
    const int scale = music.questionKey.scale;
    const RangeDefinition range = music.melodyDescription ? music.melodyDescription->range : RangeDefinition{};
    const auto drawOver = [&](const std::vector<uint16_t>& candidates) {
        question.startPitch = DrawPitchInRange(draws.exampleClef, music.questionKey, range.maxUpperLedgers,
                                               range.maxLowerLedgers, candidates);
    };
    // The order of the tests sets the priority: appropriate roots win over secondary ones when
    // both bits are set, and the player's start list is used only when neither bit applies and the
    // chord is no augmented sixth.
    if (voicing & kChordOptionAppropriateRoot) {
        if (IsAugmentedSixth(code))
            question.expectedRoot = 18;
        drawOver(AppropriateRoots(code, scale, question.expectedInversion == 2, degrees));
    } else if (voicing & kChordOptionSecondaryRoot) {
        drawOver(SecondaryRoots(code, scale, degrees));
    } else if (IsAugmentedSixth(code)) {
        drawOver(AppropriateRoots(code, scale, false, degrees));
        // Matches the root over which DrawChordEntry realizes these chords in practice, so the
        // shift in BuildChordPitches is measured from that root.
        question.expectedRoot = 2;
    } else {
        drawOver(StartPitchWords(*this));
    }
}

// ---- the chord's pitches --------------------------------------------------------------------

void Activity::BuildChordPitches()
{
    SetIdentifierMode(*this);
    const int lowestKey = ::GetKeyboardLowestPitch();
    const int highestKey = ::GetKeyboardHighestPitch();
    QuestionValues& q = question;
    int p[6];
    for (int i = 0; i < 6; ++i)
        p[i] = draws.examplePitches[i];
    // A reference, so the option bits dropped below disappear from the question itself and not
    // just from this method.
    uint16_t& voicing = q.chordVoicing;

    // 2.
    if (voicing & kChordOptionTranspose) {
        // The root moves by the same shift as the tones, which keeps root and chord in step for
        // the rootClass comparisons that follow. Lifting to 0 or above protects low tones from
        // being clamped away as empty slots.
        const int shift = ShorterShift(q.startPitch, q.expectedRoot);
        for (int& pitch : p)
            if (pitch != 0)
                pitch = RaiseTo(pitch + shift, 0);
        q.expectedRoot = RaiseTo(q.expectedRoot + shift, 0);
    }
    // 3.
    if ((voicing & kChordOptionOpenVoicing) && (voicing & kChordOptionCloseVoicing)) {
        if (RandomUpTo(1) == 0)
            voicing &= static_cast<uint16_t>(~kChordOptionOpenVoicing);
        else
            voicing &= static_cast<uint16_t>(~kChordOptionCloseVoicing);
    }
    const int rootClass = PitchSlot(q.expectedRoot);
    const bool close = (voicing & kChordOptionCloseVoicing) != 0;
    // 4.
    if (close) {
        // Close voicing excludes spread voicing, so the spread branches here and in the range step
        // cannot run for a close chord.
        voicing &= static_cast<uint16_t>(~kChordOptionSpreadVoicing);
        int rootPitch = 0;
        // Finds the lowest tone of the root's class as the base for extensions; a chord without
        // its root uses the first tone instead.
        for (int i = 0; i < 6; ++i)
            if (p[i] != 0 && PitchSlot(p[i]) == rootClass && (rootPitch == 0 || p[i] < rootPitch))
                rootPitch = p[i];
        if (rootPitch == 0)
            rootPitch = p[0];
        for (int i = 1; i < 6; ++i) {
            if (p[i] == 0)
                continue;
            const int generic = GenericAboveRoot(p[i], rootClass);
            const bool ninthOrEleventh = generic == 2 || generic == 4;
            const bool thirteenth = generic == 6;
            // For chord types 8 and 12 the sixth above the root is an ordinary chord tone here and
            // stays in the close group with the others.
            const bool keptLow = thirteenth && (q.expectedChordType == 8 || q.expectedChordType == 12);
            if ((ninthOrEleventh || thirteenth) && !keptLow) {
                // The extension lands within an octave above the root and then goes one octave
                // higher. With the root at 100, a tone at 109 or 164 becomes 109 and then 164.
                // Augmented sixths skip the extra octave.
                p[i] = LowerTo(RaiseTo(p[i], rootPitch), rootPitch + kOctave);
                if (!IsAugmentedSixth(q.expectedChordCode))
                    p[i] += kOctave;
            } else {
                // Ordinary tones are gathered above the bass and not above the root, so an
                // inverted chord keeps its bass.
                p[i] = LowerTo(RaiseTo(p[i], p[0]), p[0] + kOctave);
            }
        }
    } else if (voicing & kChordOptionSpreadVoicing) {
        uint16_t own[6];
        CopySix(p, own);
        OpenVoicing(own, rootClass);
        std::copy(own, own + 6, p);
    }
    // 5.
    const RangeDefinition& range = playBar.exampleRange;
    const auto outside = [&](int pitch) { return GetDistanceOutsideRange(pitch, draws.exampleClef, range); };
    const auto moveAll = [&p](int by) {
        for (int& pitch : p)
            if (pitch != 0)
                pitch += by;
    };
    // The distance is negative below the range and positive above it, so the move goes the
    // opposite way: -3 gives one octave up, 60 gives two down, and 0 gives no move.
    const auto towardRange = [&](int distance) { return distance < 0 ? OctavesFor(distance) * kOctave : -OctavesFor(distance) * kOctave; };
    if (!(voicing & kChordOptionSpreadVoicing)) {
        if ((voicing & kChordOptionTranspose) && p[0] != 0) {
            // The whole chord moves at once, which keeps the voicing intact. The bass is placed
            // first; if the top tone then sticks out, the chord shifts one octave and the bass is
            // checked again, so the bass has the last word.
            moveAll(towardRange(outside(p[0])));
            const int highest = *std::max_element(p, p + 6);
            if (const int d = outside(highest)) {
                moveAll(d < 0 ? kOctave : -kOctave);
                moveAll(towardRange(outside(p[0])));
            }
        }
    } else {
        for (int i = 0; i < 6; ++i) {
            if (p[i] == 0)
                continue;
            const int by = towardRange(outside(p[i]));
            // Later slots move along with slot i and so keep their distance from it, after which
            // each one is checked in its own turn.
            for (int j = i; j < 6; ++j)
                if (p[j] != 0)
                    p[j] += by;
        }
        uint16_t own[6];
        CopySix(p, own);
        SortPitchSet(own);
        // Puts the root in the bass when another tone is lowest. The first root tone found drops
        // by enough octaves to lie under it: from 180 over a bass of 100 that is two octaves, to
        // 70. The second sort then brings it to slot 0.
        if (own[0] != 0 && PitchSlot(own[0]) != rootClass)
            for (int i = 1; i < 6; ++i)
                if (own[i] != 0 && PitchSlot(own[i]) == rootClass) {
                    own[i] = ToPitch(own[i] - OctavesFor(own[i] - own[0] + 1) * kOctave);
                    break;
                }
        SortPitchSet(own);
        std::copy(own, own + 6, p);
        // A chord that ended up within one octave of its bass would no longer be spread, so its
        // second tone is raised an octave. This can break the order, which the later sort
        // restores.
        if (p[0] != 0 && std::all_of(p + 1, p + 6, [&p](int pitch) { return pitch == 0 || pitch - p[0] <= kOctave; }) &&
            p[1] != 0)
            p[1] += kOctave;
    }
    // 6.
    for (int& pitch : p)
        pitch = std::max(pitch, 0);
    // Seven slots, so a zero always follows the six tones for the helpers that work on the list.
    uint16_t list[7] = {};
    CopySix(p, list);
    RemoveRepeatedPitches(list);
    CompactPitchList(list);
    int count = static_cast<int>(std::count_if(list, list + 6, [](uint16_t v) { return v != 0; }));
    // A sixth tone is dropped before sorting, so it is the one in the last slot that goes, not
    // necessarily the highest.
    if (count > 5) {
        count = 5;
        list[5] = 0;
    }
    q.exampleNoteCount = count;
    // From here list[0] is the bass and list[count - 1] the top, as the staff and keyboard checks
    // below expect.
    SortPitchSet(list);
    // 7.
    Song* song = songs.song;
    const auto midi = [](int pitch) { return PitchToMidiNote(ToPitch(pitch)); };
    if (identity.activityType == 2) {
        const Staff* exampleStaff = song ? song->FindReadOnlyStaffBelow(-1) : nullptr;
        int low = 0, high = 0;
        // Activity type 2 fits the chord to the clef of the example's staff, with two ledger lines
        // on either side, instead of to the keyboard.
        if (exampleStaff && list[0] != 0 && GetRangeBounds(exampleStaff->clef.number, 2, 2, &low, &high)) {
            if (list[0] < low)
                for (int i = 0; i < count; ++i)
                    list[i] = ToPitch(list[i] + kOctave);
            // After the common move, upper tones above the range come down one by one, but only
            // where they remain above the bass.
            for (int i = 1; i < count; ++i)
                if (list[i] > high && list[i] - kOctave > list[0])
                    list[i] = ToPitch(list[i] - kOctave);
        }
    } else if (highestKey > 0 && count > 0) {
        // The comparison is in MIDI notes, the unit of the keyboard limits, while the tones
        // themselves move by pitch codes. The chord moves one octave only, even if it lies further
        // out.
        const int bass = midi(list[0]);
        const int top = midi(list[count - 1]);
        if (bass < lowestKey || top < lowestKey) {
            for (int i = 0; i < count; ++i)
                list[i] = ToPitch(list[i] + kOctave);
        } else if (bass > highestKey || top > highestKey) {
            for (int i = 0; i < count; ++i)
                if (list[i] >= kOctave)
                    list[i] = ToPitch(list[i] - kOctave);
        }
    }
    // 8.
    if (highestKey > 0) {
        if (::GetKeyboardOctaveCount() < 2)
            ::SetKeyboardOctaveCount(2);
        // A reference to the stored panel option, so the shift outlives this method and the next
        // question starts from it.
        int16_t& shift = playBar.keyboardOption4;
        for (int i = 0; i < count; ++i) {
            const int note = midi(list[i]);
            // The limits are asked for again on each pass because the relayout is what moves them.
            // The sign tests bound the loops: starting from 0, the shift goes no lower than -1
            // here and no higher than 1 in the loop below.
            while (note < ::GetKeyboardLowestPitch() && shift >= 0) {
                --shift;
                BottomPanelRelayout();
            }
            // Notes of 108 and above do not move the keyboard upwards.
            while (note > ::GetKeyboardHighestPitch() && note < 108 && shift <= 0) {
                ++shift;
                BottomPanelRelayout();
            }
        }
    }
    // 9.
    if (q.answerDirection == 2 && draws.intervalPresentation == 2)
        ReversePitchList(list);
    for (int i = 0; i < 6; ++i)
        draws.examplePitches[i] = static_cast<int16_t>(list[i]);
}

// ---- entries of the list --------------------------------------------------------------------

ChordEntry* Activity::GetChordEntry(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= playBar.chordChoices.size())
        return nullptr;
    ChordEntry& entry = *playBar.chordChoices[static_cast<size_t>(index)];
    question.expectedChordCode = entry.chordType;
    RaiseEntryPitches(entry);
    return &entry;
}

void Activity::GetChordEntryPitches(uint16_t pitches[6], int index)
{
    // Slot 0 is input as well as output: it carries the pitch the voicing shall start on, so it is
    // read before the array is overwritten. An invalid index leaves the whole array unchanged.
    const int g = pitches[0];
    const ChordEntry* entry = GetChordEntry(index);
    if (!entry)
        return;
    const int rootClass = PitchSlot(entry->root);
    const bool reversed = draws.intervalPresentation == 2 && question.answerDirection == 2;
    int16_t sorted[7] = {};
    std::copy(std::begin(entry->pitches), std::end(entry->pitches), sorted);
    SortZeroTerminatedPitches(sorted);
    uint16_t P[7] = {};
    CopySix(sorted, P);
    // Uses the inversion drawn for the question, so the comparison chord stands in the same
    // position as the example, provided it has a tone in that slot.
    ApplyInversion(P, rootClass, question.expectedInversion);
    if (entry->voicing & kChordOptionCloseVoicing)
        CloseVoicing(P);
    if (reversed)
        ReversePitchList(P);
    // 3. The voicing moved to start on g.
    int moved[6];
    // Slot 0 lands exactly on g and the rest keep their intervals. With g at 200, the tones 141,
    // 180, 211 move by 59 to 200, 239, 270.
    const int d = g - P[0];
    for (int i = 0; i < 6; ++i)
        moved[i] = i == 0 ? (P[0] == 0 ? 0 : g) : (P[i] == 0 ? 0 : P[i] + d);
    // Remembers where the root went, for the open voicing at the end; without a root tone the bare
    // class is used.
    int r = rootClass;
    for (int i = 0; i < 6; ++i)
        if (P[i] != 0 && PitchSlot(P[i]) == rootClass) {
            r = moved[i];
            break;
        }
    // 4.
    for (int& pitch : moved)
        if (pitch < 0)
            pitch = RaiseTo(pitch, 0);
    // 5. Each later tone goes next to the example's tone of the nearest class.
    const int16_t* example = draws.examplePitches;
    if (moved[1] != 0) {
        for (int i = 1; i < 6 && moved[i] != 0; ++i) {
            int k = 0, best = -1;
            // Starts at slot 1, so the bass is never matched. The distance is a plain difference
            // of slots that does not wrap at the octave, and on a tie the earlier tone is kept.
            for (int j = 1; j < 6 && example[j] != 0; ++j) {
                const int distance = std::abs(PitchSlot(example[j]) - PitchSlot(moved[i]));
                if (best < 0 || distance < best) {
                    best = distance;
                    k = j;
                }
            }
            // Without an example tone there is nothing to fit to; a slot
            // past the voicing's tones would drop one: no swap there.
            if (k == 0)
                continue;
            const int target = example[k];
            int tone = moved[i];
            // First brought within an octave of the tone it is matched with, then exchanged into
            // that tone's slot; the tone displaced from there takes slot i.
            if (tone > target + kOctave)
                tone = LowerTo(tone, target + kOctave);
            if (tone < target - kOctave)
                tone = RaiseTo(tone, target - kOctave);
            if (moved[k] != 0) {
                moved[i] = moved[k];
                moved[k] = tone;
            } else {
                moved[i] = tone;
            }
        }
        // A second pass compares slot by slot. The window of 27 codes on each side covers 55
        // codes, one octave, so each pitch class has exactly one place in it.
        for (int i = 1; i < 6 && moved[i] != 0; ++i) {
            const int e = example[i];
            if (e == 0)
                continue;
            if (e > moved[i] + 27)
                moved[i] = RaiseTo(moved[i], e - 27);
            if (moved[i] > e + 27)
                moved[i] = LowerTo(moved[i], e + 27);
        }
    }
    // 6.
    int16_t result[7] = {};
    // Clamping keeps the values within int16_t before the sort; the sorted tones are turned round
    // afterwards for a descending example.
    for (int i = 0; i < 6; ++i)
        result[i] = static_cast<int16_t>(std::clamp(moved[i], 0, 0x7FFF));
    SortZeroTerminatedPitches(result);
    CopySix(result, pitches);
    if (reversed) {
        uint16_t list[7] = {};
        std::copy(pitches, pitches + 6, list);
        ReversePitchList(list);
        std::copy(list, list + 6, pitches);
    }
    // 7.
    if ((entry->voicing & kChordOptionOpenVoicing) && (entry->voicing & kChordOptionSpreadVoicing)) {
        // When close voicing is allowed as well, a draw decides between the close result already
        // in place and the open one.
        if ((entry->voicing & kChordOptionCloseVoicing) && RandomUpTo(1) != 0)
            return;
        OpenVoicing(pitches, PitchSlot(RaiseTo(r, 0)));
    }
}

void Activity::GetContrastingVoicing(int32_t out[6])
{
    // Zeros come first, so each early return leaves an empty voicing that callers can recognise.
    std::fill(out, out + 6, 0);
    switch (CurrentQuestionMode()) {
    case 1: {
        const auto& list = playBar.startPitchList;
        if (list.empty())
            return;
        int pitch = list.front().pitch;
        // Takes the first listed pitch that differs from the one asked. If all entries are equal,
        // the asked pitch itself is returned.
        if (pitch == question.startPitch)
            for (const auto& entry : list)
                if (entry.pitch != question.startPitch) {
                    pitch = entry.pitch;
                    break;
                }
        out[0] = pitch;
        return;
    }
    case 2: {
        const auto& list = question.intervalList;
        if (list.empty())
            return;
        const int asked = std::abs(question.expectedIntervalCode);
        int code = list.front()->intervalCode;
        // Sizes are compared without sign, so an interval and its descending form count as the
        // same. The last entry stands in if no other size is found.
        if (std::abs(code) == asked) {
            code = list.back()->intervalCode;
            for (const auto& entry : list)
                if (std::abs(entry->intervalCode) != asked) {
                    code = entry->intervalCode;
                    break;
                }
        }
        const int distance = IntervalCodeDistance(code);
        if (distance < 0)
            return; // no distance: nothing to contrast with
        out[0] = question.startPitch;
        out[1] = question.startPitch + (question.answerDirection == 2 ? -distance : distance);
        return;
    }
    case 4: {
        const auto& list = playBar.chordChoices;
        if (list.empty())
            return;
        // The last entry is the fallback when every choice has the expected type; otherwise the
        // first one of a different type is taken.
        const ChordEntry* chosen = list.back().get();
        for (const auto& entry : list)
            if (entry->chordType != question.expectedChordCode) {
                chosen = entry.get();
                break;
            }
        // Puts the other chord on the question's root, so the two differ in chord type and not in
        // key.
        const int shift = ShorterShift(question.expectedRoot, chosen->root);
        int p[6];
        for (int i = 0; i < 6; ++i)
            p[i] = chosen->pitches[i] == 0 ? 0 : RaiseTo(chosen->pitches[i] + shift, 0);
        for (int i = 1; i < 6; ++i)
            if (p[i] != 0 && p[0] != 0)
                p[i] = RaiseTo(p[i], p[0]);
        uint32_t aligned[6];
        for (int i = 0; i < 6; ++i)
            aligned[i] = static_cast<uint32_t>(p[i]);
        AlignExpectedPitchesToChord(aligned);
        for (int i = 0; i < 6; ++i)
            out[i] = static_cast<int32_t>(aligned[i]);
        return;
    }
    default:
        return;
    }
}

namespace {

template <typename List>
std::vector<uint16_t> TypesOf(const List& list)
{
    std::vector<uint16_t> types;
    // An empty list gives an empty vector without the closing 0, so a reader has to check for that
    // before looking for the terminator. Types 1 and 5 would give 1, 5, 0.
    if (list.empty())
        return types;
    for (const auto& entry : list)
        types.push_back(static_cast<uint16_t>(entry->chordType));
    types.push_back(0);
    return types;
}

} // namespace

std::vector<uint16_t> Activity::NewChordTypeArray() const { return TypesOf(playBar.chordChoices); }

std::vector<uint16_t> Activity::NewPracticeChordTypeArray() const { return TypesOf(practice.practiceChordList); }

} // namespace CantavoCore
