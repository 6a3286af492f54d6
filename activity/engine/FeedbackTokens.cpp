// Feedback tokens: the bracketed placeholders of feedback texts, their
// values from the question, the answer and the scores, and the two word
// builders that only the tokens use.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/KeyArithmetic.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/LocalizedText.h"

#include <algorithm>
#include <cstdlib>

namespace CantavoCore {

namespace {

// A token's number is its place in the table plus one, and the cases of FeedbackTokenValue use
// these numbers, so an entry may not be moved or inserted without renumbering them. The count must
// equal the number of entries: a missing one would leave a null pointer for LookUpFeedbackToken to
// read.
constexpr int kTokenCount = 53;

// In table order; entry 28 has no closing bracket and matches all the same.
constexpr const wchar_t* kTokens[kTokenCount] = {
    L"[CurrentLevel]", L"[CurrentSublevel]", L"[PointsEarnedForAnswer]", L"[PointsPossibleForAnswer]",
    L"[TotalPointsEarned]", L"[PointsRequiredToPass]", L"[PointsRemainingToPass]", L"[PointsSubtracted]",
    L"[RequestedPitch]", L"[RequestedInterval]", L"[RequestedChord]", L"[RequestedRoot]",
    L"[RequestedStartNote]", L"[RequestedDirection]", L"[RequestedQuality]", L"[RequestedInversion]",
    L"[RequestedScale]", L"[RequestedKey]", L"[StudentPitch]", L"[FullAnalysis]",
    L"[ShortAnalysis]", L"[StudentChord]", L"[StudentRoot]", L"[StudentStartNote]",
    L"[StudentDirection]", L"[StudentQuality]", L"[StudentInversion]", L"[ExampleKey",
    L"[PointsAdded]", L"[WholeStepOrHalfStep]", L"[RequestedDegreeName]", L"[RequestedDegreeNumber]",
    L"[StudentDegreeName]", L"[StudentDegreeNumber]", L"[RequestedTonic]", L"[ImpliedTonic]",
    L"[RequestedChordRomanNumeral]", L"[StudentChordRomanNumeral]", L"[StudentWholeStepOrHalfStep]",
    L"[CurrentScoreAsPercentage]", L"[ItemsRemainingInSequence]", L"[TransposingInstrumentName]",
    L"[RequestedNumeral+Fourth]", L"[StudentNumeral+Fourth]", L"[ExamplePreviousScore]",
    L"[ChordOrTriadRequested]", L"[ChordOrTriadStudent]", L"[AOrAn]", L"[TotalSubactivityPoints]",
    L"[NextMilestone]", L"[StudentInterval]", L"[Octave]", L"[RequestedIntervalDisplayName]",
};

constexpr int kPitchNamesList = 256;
constexpr int kInversionNamesList = 667;
constexpr int kChordQualitiesList = 800;
constexpr int kIntervalNamesList = 3100;
constexpr int kKeyNamesList = 3280;
constexpr int kScaleNamesList = 3600;
constexpr int kDegreeNamesList = 3950;
constexpr int kDegreeNumbersList = 3960;
constexpr int kLeadingToneDegree = 24;
// An octave is 54 pitch codes, the same scale as the chord palette's root offsets. There the major
// row has its third chord at 16 and its fourth at 23, which are the major third and perfect fourth
// below.
constexpr int kPitchesPerOctave = 54;
constexpr int kPerfectFourthCodes = 23;
constexpr int kMajorThirdCodes = 16;
constexpr size_t kListTextLength = 127;
constexpr size_t kIntervalDisplayNameLength = 31;
constexpr size_t kChordSymbolLength = 64;

std::wstring Number(int64_t value)
{
    return std::to_wstring(value);
}

// Entry `index` of a localised list; empty outside the list.
std::wstring ListText(int list, int64_t index)
{
    // The range is tested on the 64-bit value, because the cast below would turn a larger index
    // into some other entry.
    if (index < 0 || index > INT32_MAX)
        return {};
    std::wstring text = GetLocalizedListString(list, static_cast<int32_t>(index));
    if (text.size() > kListTextLength)
        text.resize(kListTextLength);
    return text;
}

std::wstring KeyText(const char* key)
{
    return LocalizedWString(key);
}

int64_t Magnitude(int32_t value)
{
    // Widening comes before taking the absolute value, since the magnitude of the lowest 32-bit
    // number does not fit in 32 bits.
    return std::llabs(static_cast<int64_t>(value));
}

// The pitch name of a pitch code; with `zeroIsNothing`, code 0 has none.
std::wstring PitchName(int64_t pitch, bool zeroIsNothing = true)
{
    // Only code 0 itself counts as nothing; 54 is also a multiple of the octave but still takes
    // entry 0. Code 62 takes entry 62 % 54 = 8.
    if ((zeroIsNothing && pitch == 0) || pitch < 0)
        return {};
    return ListText(kPitchNamesList, pitch % kPitchesPerOctave);
}

// The key name of a key: major keys by key-signature byte, minor keys 16 on.
std::wstring KeyName(const KeyDefinition& key)
{
    // Signature byte 3 gives entry 3 for a major key and 19 for any other scale. The or equals an
    // addition only while the byte is below 16.
    return ListText(kKeyNamesList, key.keySignature | (key.scale != 1 ? 16 : 0));
}

// The degree-name entry of a degree code: the raised seventh of a minor key
// and the seventh of a major key are the leading tone.
int DegreeNameIndex(int degree, const KeyDefinition& key)
{
    // In ChordSymbolText's numerals, degree 21 is VII and 22 is #VII. The leading tone is
    // therefore 21 in major and 22 elsewhere, and both share the extra entry 24.
    if ((degree == 22 && key.scale != 1) || (degree == 21 && key.scale == 1))
        return kLeadingToneDegree;
    return degree;
}

std::wstring StepName(ChordIdentifier& identifier, int64_t code)
{
    // The interval has to be described first, as GetStepName is given no interval of its own. The
    // clamp matters because a caller may add 500 to a magnitude that is already at the 32-bit
    // limit. One unit fewer than the buffer holds is read.
    identifier.DescribeInterval(static_cast<int>(std::min<int64_t>(code, INT32_MAX)));
    uint16_t units[256] = {};
    identifier.GetStepName(units);
    return UniStrToWString(units, 255);
}

} // namespace

// Returns the token number from 1 on, or 0 when nothing matches. Comparison stops at the text's
// closing bracket or end, so a shortened token takes the first entry that starts with it:
// "[Requested]" gives 9. Table order decides such cases. A longer token does not match a shorter
// entry, because that entry's own bracket differs from the text's next letter:
// "[RequestedIntervalDisplayName]" passes 10 and reaches 53.
int Activity::LookUpFeedbackToken(const std::wstring& text, size_t at)
{
    if (at >= text.size())
        return 0;
    for (int token = 1; token <= kTokenCount; ++token) {
        const std::wstring_view entry = kTokens[token - 1];
        bool same = true;
        for (size_t i = 0; i < entry.size() && at + i < text.size() && text[at + i] != L']'; ++i) {
            if (text[at + i] != entry[i]) {
                same = false;
                break;
            }
        }
        if (same)
            return token;
    }
    return 0;
}

// Replaces the first '[' token again and again, searching from the start each time, so a token
// inside an inserted value is expanded too unless the value begins with it. The replacement cap
// ends chains in which values keep bringing in new tokens.
std::wstring Activity::ExpandFeedbackText(const std::wstring& text)
{
    // A text ends at its first 0 character, and it is never longer than the cap.
    std::wstring buffer = text.substr(0, std::min(text.find(L'\0'), kMaxExpandedLength));
    // A '[' found again where the last token began stops the loop when the
    // last value brought it in; after a token that was removed it is the
    // next token of the text.
    size_t last = std::wstring::npos;
    int replacements = 0;
    for (size_t at = buffer.find(L'['); at != std::wstring::npos && at != last && replacements < kMaxTokenReplacements;
         at = buffer.find(L'[')) {
        std::wstring value = FeedbackTokenValue(LookUpFeedbackToken(buffer, at));
        if (value.size() > kMaxTokenValueLength)
            value.resize(kMaxTokenValueLength);
        // Without a closing bracket the token runs to the end of the text, and all of that is
        // replaced. A token with no value is replaced by nothing, so it disappears from the text.
        const size_t close = buffer.find(L']', at);
        buffer.replace(at, close == std::wstring::npos ? std::wstring::npos : close - at + 1, value);
        if (buffer.size() > kMaxExpandedLength)
            buffer.resize(kMaxExpandedLength);
        // A value can bring in a 0 character, so the rule that the text ends there is applied
        // again after each replacement.
        const size_t end = buffer.find(L'\0');
        if (end != std::wstring::npos)
            buffer.resize(end);
        // For "[A][B]" with an empty first value, the second token moves to the place of the
        // first. Clearing the mark lets the loop go on to it.
        last = value.empty() ? std::wstring::npos : at;
        ++replacements;
    }
    return buffer;
}

int Activity::GetCurrentLevelStart()
{
    SubactivityList* list = exercise.subactivityList;
    return list ? list->FindLevelStart(exercise.currentSubactivity) : 0;
}

// The sign of the code counts here, while token 10 names an interval by its magnitude: 15 is the
// Bb clarinet and -15 the D piccolo trumpet. A code without a row gives no text.
std::wstring Activity::TransposingInstrumentName() const
{
    switch (question.expectedIntervalCode) {
    case 123:
        return L"Bb bass saxophone or contrabass clarinet";
    case 120:
        return L"Eb baritone saxophone";
    case 82:
        return L"Bb bass clarinet";
    case 53:
        return L"Eb alto clarinet or saxophone";
    case 43:
        return L"F horn";
    case 34:
        return L"Alto flute in G";
    case 24:
        return L"A clarinet";
    case 15:
        return L"Bb clarinet or other Bb instrument";
    case -15:
        return L"D piccolo trumpet or clarinet";
    case -24:
        return L"Eb piccolo trumpet or sopranino sax";
    case -52:
        return L"Ab piccolo clarinet";
    default:
        return {};
    }
}

// Types 0 and 1000 have no symbol to build, so the question's own chord text is used. Other types
// are written relative to the requested key, whereas IdentifiedChordNumeralText uses the example's
// key.
std::wstring Activity::ExpectedChordNumeralText()
{
    const QuestionValues& q = question;
    if (q.expectedChordType == 0 || q.expectedChordType == 1000)
        return q.expectedChordText.substr(0, kMaxTokenValueLength);
    return ChordSymbolText(static_cast<int16_t>(q.expectedRoot), q.expectedChordType, q.expectedInversion, &practice.requestedKey);
}

std::wstring Activity::IdentifiedChordNumeralText()
{
    const QuestionValues& q = question;
    // Codes from 501 on stand for intervals, as token 22 also reads them, and an interval has no
    // chord numeral.
    if (q.identifiedCode >= 501)
        return KeyText("?");
    return ChordSymbolText(static_cast<int16_t>(q.identifiedRoot), q.identifiedCode, q.identifiedInversion, &q.exampleKey);
}

// Takes the running score in items as the right answers and adds the wrong notes for the total.
// With 10 points per item, a score of 70 and 3 wrong notes, 7 of 10 gives 70%. Both divisions drop
// the remainder, so 2 of 3 gives 66%. With 0 points per item the score itself is the count.
std::wstring Activity::ScorePercentageText() const
{
    const int64_t perItem = static_cast<int16_t>(exercise.pointsPerItem);
    const int64_t running = scoring.runningScore;
    const int64_t q = perItem != 0 ? running / perItem : running;
    const int64_t whole = q + static_cast<int64_t>(exercise.wrongNoteCount);
    // Before the first answer there is nothing to divide by.
    return Number(whole == 0 ? 0 : q * 100 / whole) + L"%";
}

// Gives the text for a table number, or an empty text, which removes the token. It is not a pure
// lookup: tokens 33 and 34 store the degree they find in the question, and token 30 can set up the
// chord identifier.
std::wstring Activity::FeedbackTokenValue(int token)
{
    const QuestionValues& q = question;
    const Scoring& s = scoring;
    const KeyDefinition& requestedKey = practice.requestedKey;
    auto direction = [](int64_t value) { return KeyText(value == 2 ? "descending" : "ascending"); };
    switch (token) {
    case 1:
        return Number(GetCurrentLevelStart());
    case 2:
        return Number(static_cast<int64_t>(exercise.currentSubactivity) + 1);
    case 3:
        return Number(results.examplePoints);
    case 4:
        return Number(results.possiblePoints);
    case 5:
        return Number(s.levelPoints);
    case 6:
        return Number(s.passThreshold);
    case 7: {
        // The level points count only when they are ahead of the running score and not past the
        // threshold. With a threshold of 100, 80 level points and a running score of 60, 20
        // remain; with 120 level points the running score is used and 40 remain. A base past the
        // threshold gives 0.
        const int32_t base = s.runningScore < s.levelPoints && s.levelPoints <= s.passThreshold ? s.levelPoints : s.runningScore;
        return Number(std::max<int64_t>(static_cast<int64_t>(s.passThreshold) - base, 0));
    }
    case 8:
        return Number(results.deductions);
    case 9:
        return PitchName(exercise.expectedPitches[0]);
    case 10:
        return ListText(kIntervalNamesList, Magnitude(q.expectedIntervalCode));
    case 11:
        // Only the part that can show is copied: a long text, brought in
        // again by each of many tokens, would otherwise be copied whole each time.
        return q.expectedChordText.substr(0, kMaxTokenValueLength);
    case 12:
        return PitchName(q.expectedRoot);
    case 13:
        return PitchName(q.startPitch);
    case 14:
        return direction(q.answerDirection);
    case 15: {
        static constexpr const char* kQualities[] = {"minor", "major", "diminished", "perfect", "augmented",
                                                     "doubly diminished", "doubly augmented"};
        return q.expectedQuality >= 1 && q.expectedQuality <= 7 ? KeyText(kQualities[q.expectedQuality - 1]) : std::wstring();
    }
    case 16:
        return ListText(kInversionNamesList, static_cast<int16_t>(q.expectedInversion));
    case 17:
        return ListText(kScaleNamesList, static_cast<int16_t>(q.expectedScaleType));
    case 18:
        return KeyName(requestedKey);
    case 19:
        return PitchName(exercise.lastSinglePitch, false);
    case 20: {
        if (!music.chordIdentifier)
            return {};
        uint16_t units[129] = {};
        music.chordIdentifier->GetDescriptionUniStr(units);
        return UniStrToWString(units, 128);
    }
    case 22: {
        // Box numbers start at 1, and a chosen box with an entry wins over the identified code.
        // Without one, codes up to 500 index the chord qualities and higher ones the intervals, so
        // 572 is interval 72.
        const uint32_t box = answerBoxes.chosenBox;
        if (box >= 1 && playBar.chordChoices.size() >= box)
            return UniStrToWString(playBar.chordChoices[box - 1]->displayName, 32);
        if (q.identifiedCode <= 500)
            return q.identifiedCode < 0 ? std::wstring() : ListText(kChordQualitiesList, q.identifiedCode);
        return ListText(kIntervalNamesList, static_cast<int64_t>(q.identifiedCode) - 500);
    }
    case 23:
        return PitchName(q.identifiedRoot);
    case 24:
        return PitchName(exercise.firstAnswerPitch);
    case 25:
        return direction(q.identifiedDirection);
    case 27:
        return ListText(kInversionNamesList, static_cast<int16_t>(q.identifiedInversion));
    case 28:
        return KeyName(q.exampleKey);
    case 29:
        return Number(s.earnedPoints);
    case 30: {
        // The mode is set only when the identifier is first needed here; one that exists keeps its
        // own mode. Tokens 20, 39 and 52 do not ask for one and stay empty without it.
        if (!music.chordIdentifier) {
            GetChordIdentifier()->intervalMode = 2;
        }
        return StepName(*music.chordIdentifier, Magnitude(q.expectedIntervalCode) + 500);
    }
    case 31:
        return q.expectedDegree ? ListText(kDegreeNamesList, DegreeNameIndex(q.expectedDegree, requestedKey)) : std::wstring();
    case 32:
        return q.expectedDegree ? ListText(kDegreeNumbersList, q.expectedDegree) : std::wstring();
    case 33:
    case 34: {
        const int degree = GetDegreeCodeInKey(&requestedKey, static_cast<int>(exercise.lastSinglePitch % kPitchesPerOctave));
        // Stored even when it is 0, so that an earlier answer's degree does not stay behind.
        question.identifiedDegree = degree;
        if (!degree)
            return {};
        return token == 33 ? ListText(kDegreeNamesList, DegreeNameIndex(degree, requestedKey)) : ListText(kDegreeNumbersList, degree);
    }
    case 35:
        return PitchName(GetKeyTonic(&requestedKey));
    case 36: {
        int64_t root = static_cast<int16_t>(q.expectedRoot);
        // Finds the tonic the chord leads to. A root at offset 31, the fifth chord of the palette,
        // plus a fourth of 23 makes 54, the tonic an octave up. The types written with "+6" lie a
        // major third below it: 38 + 16 is 54 as well. Other types count as their own tonic.
        switch (q.expectedChordType) {
        case 5: case 13: case 17: case 21: case 39: case 46: case 56:
            root += kPerfectFourthCodes;
            break;
        case 26: case 27: case 28: case 29:
            root += kMajorThirdCodes;
            break;
        default:
            break;
        }
        return PitchName(root);
    }
    case 37:
        return ExpectedChordNumeralText();
    case 38:
        return IdentifiedChordNumeralText();
    case 39: {
        if (!music.chordIdentifier)
            return {};
        // The identified code goes in as it stands, while token 30 adds 500 to the expected one.
        std::wstring step = StepName(*music.chordIdentifier, Magnitude(q.identifiedCode));
        return step.empty() ? ListText(kIntervalNamesList, static_cast<int16_t>(q.identifiedCode)) : step;
    }
    case 40:
        return ScorePercentageText();
    case 42:
        return TransposingInstrumentName();
    case 43:
    case 44: {
        const int64_t root = token == 43 ? q.expectedRoot : q.identifiedRoot;
        // The second modulus keeps a negative root within 0 to 53; a root of 40 gives 63 % 54 = 9.
        // Chord type 0 then asks for a bare numeral whose case follows the key.
        const int64_t above = ((root + kPerfectFourthCodes) % kPitchesPerOctave + kPitchesPerOctave) % kPitchesPerOctave;
        return ChordSymbolText(static_cast<int16_t>(above), 0, 0, &requestedKey);
    }
    case 45:
        return Number(results.bestPoints);
    case 46:
        return q.expectedChordCode > 4 ? L"chord" : L"triad";
    case 47:
        return q.identifiedCode > 4 ? L"chord" : L"triad";
    case 49:
        return Number(s.totalPoints);
    case 50:
        // Without a positive threshold NextMilestoneAbove returns 0, which would be shown as a
        // milestone, so the token is left empty.
        return s.passThreshold > 0 ? Number(NextMilestoneAbove(s.levelPoints, s.passThreshold)) : std::wstring();
    case 51:
        return ListText(kIntervalNamesList, static_cast<int16_t>(q.identifiedCode));
    case 52:
        // 572 is interval 72 in the numbering from 500 on; any other answer leaves the token
        // empty.
        return music.chordIdentifier && Magnitude(q.identifiedCode) == 572 ? ListText(kIntervalNamesList, 72) : std::wstring();
    case 53:
        // The chosen entry's own name is preferred; an index outside the list or an empty slot
        // falls back to the general interval name.
        if (q.chosenEntryIndex >= 0 && static_cast<size_t>(q.chosenEntryIndex) < q.intervalList.size() && q.intervalList[static_cast<size_t>(q.chosenEntryIndex)])
            return q.intervalList[static_cast<size_t>(q.chosenEntryIndex)]->name.substr(0, kIntervalDisplayNameLength);
        return ListText(kIntervalNamesList, Magnitude(q.expectedIntervalCode));
    default:
        // 21, 26, 41 and 48 have no value, and neither has a text that names no token.
        return {};
    }
}

// The result is strictly above the points: with a step of 100, 250 gives 300 and 300 gives 400.
int64_t Activity::NextMilestoneAbove(int64_t points, int64_t step)
{
    if (step <= 0)
        return 0;
    // The smallest multiple of the step above the points, negative points included.
    int64_t below = points / step;
    // Integer division rounds toward zero, so -150 / 100 is -1 and has to be lowered to -2 for the
    // milestone to be -100; without this it would be 0.
    if (points < 0 && points % step != 0)
        --below;
    return (below + 1) * step;
}

// Joins the numeral of the root's degree, the suffix of the chord type and the inversion figures.
// Degree 15 with type 5 in first inversion gives "V 6/5"; degree 6 with type 2 in first inversion
// gives "ii 6". Without a key, C major is used.
std::wstring Activity::ChordSymbolText(int16_t root, int chordType, int inversion, const KeyDefinition* key)
{
    static constexpr const wchar_t* kNumerals[21] = {
        L"bI", L"I", L"#I", L"bII", L"II", L"#II", L"bIII", L"III", L"#III", L"bIV", L"IV",
        L"#IV", L"bV", L"V", L"#V", L"bVI", L"VI", L"#VI", L"bVII", L"VII", L"#VII",
    };
    static constexpr const wchar_t* kSeventhFigures[4] = {L" 7", L" 6/5", L" 4/3", L" 4/2"};
    static constexpr const wchar_t* kTriadFigures[3] = {L"", L" 6", L" 6/4"};
    static const KeyDefinition kCMajor;
    if (!key)
        key = &kCMajor;
    const int pitch = ((root % kPitchesPerOctave) + kPitchesPerOctave) % kPitchesPerOctave;
    const int d = GetDegreeCodeInKey(key, pitch);
    enum Figures { kNone, kTriad, kSeventh };
    bool upper = true;
    std::wstring suffix;
    Figures figures = kNone;
    // Types 7 and 11 put this figure straight into their suffix and leave `figures` at kNone,
    // otherwise it would be written twice. An inversion outside 0 to 3 has no figure.
    auto seventhFigure = [inversion] { return inversion >= 0 && inversion <= 3 ? std::wstring(kSeventhFigures[inversion]) : std::wstring(); };
    if (chordType == 0) {
        const int s = key->scale;
        // These two differ only for scale 3, which has minor first and fourth chords but keeps its
        // seventh numeral in lower case.
        const bool minorish = s == 2 || s == 3 || s == 4 || s == 6 || s == 8 || s == 9 || s == 10;
        const bool minorSeventh = s == 2 || s == 4 || s == 6 || s == 8 || s == 9 || s == 10;
        if ((d >= 2 && d <= 4) || (d >= 11 && d <= 13))
            upper = !minorish;
        else if ((d >= 8 && d <= 10) || (d >= 17 && d <= 19))
            upper = minorish;
        else if (d >= 5 && d <= 7)
            upper = s == 10;
        else if (d >= 14 && d <= 16)
            upper = true;
        else if (d >= 20 && d <= 22)
            upper = minorSeventh;
    } else {
        // A row that leaves `figures` alone shows no inversion beyond what its suffix holds. The
        // default row treats an unlisted type as a plain major triad, so a new type needs its own
        // row to look different.
        switch (chordType) {
        case 2: upper = false; figures = kTriad; break;
        case 3: upper = false; suffix = L"\u00B0"; figures = kTriad; break;
        case 4: suffix = L"+"; figures = kTriad; break;
        case 5: figures = kSeventh; break;
        case 6: upper = false; figures = kSeventh; break;
        case 7: upper = false; suffix = L"\u00B0" + seventhFigure(); break;
        case 8: suffix = L"6"; break;
        case 9: suffix = L" M"; figures = kSeventh; break;
        case 10: upper = false; suffix = L" M"; figures = kSeventh; break;
        case 11: upper = false; suffix = L"\u00F8" + seventhFigure(); break;
        case 12: upper = false; suffix = L"6"; break;
        case 13: suffix = L"9"; break;
        case 14: upper = false; suffix = L"-9"; break;
        case 15: suffix = L"sus4"; break;
        case 16: suffix = L"9,6"; break;
        case 17: suffix = L"#11"; break;
        case 18: upper = false; suffix = L"11"; break;
        case 19: case 23: suffix = L"7sus4"; break;
        case 20: upper = false; suffix = L"9,6"; break;
        case 21: suffix = L"13"; break;
        case 22: upper = false; suffix = L"b13"; break;
        case 24: upper = false; suffix = L"\u00B0"; figures = kSeventh; break;
        case 25: suffix = L"'Tristan'"; break;
        case 26: case 27: case 28: suffix = L"+6"; break;
        case 29: suffix = L"++4+6"; break;
        case 30: suffix = L"M-5"; figures = kTriad; break;
        case 31: suffix = L"7+5"; figures = kTriad; break;
        case 32: suffix = L"7-5"; figures = kTriad; break;
        case 33: suffix = L"7m9"; figures = kTriad; break;
        case 34: suffix = L"7+9"; figures = kTriad; break;
        case 35: suffix = L"M7,9"; figures = kTriad; break;
        case 36: suffix = L"mM7,9"; figures = kTriad; break;
        case 37: suffix = L"13m9"; figures = kTriad; break;
        case 38: suffix = L"M9"; figures = kTriad; break;
        case 39: case 40: suffix = L"11"; figures = kTriad; break;
        case 41: suffix = L"#11"; figures = kTriad; break;
        case 42: suffix = L"m9"; figures = kTriad; break;
        case 44: suffix = L"7"; figures = kTriad; break;
        case 45: suffix = L" M7"; figures = kTriad; break;
        case 46: suffix = L"9"; figures = kTriad; break;
        case 47: suffix = L"9#11"; figures = kTriad; break;
        case 48: suffix = L"9+11"; figures = kTriad; break;
        case 49: suffix = L"7m9+5"; figures = kTriad; break;
        case 50: suffix = L"9+5"; figures = kTriad; break;
        case 51: suffix = L"9-5"; figures = kTriad; break;
        case 52: suffix = L"M7m9"; figures = kTriad; break;
        case 53: suffix = L"12m9-5"; figures = kTriad; break;
        case 55: suffix = L"m9"; figures = kTriad; break;
        case 56: suffix = L"m13"; figures = kTriad; break;
        case 57: suffix = L"+11"; figures = kTriad; break;
        case 58: case 1000: break;
        default: figures = kTriad; break; // 1, 43, 54 and every type without a row of its own
        }
    }
    std::wstring out;
    // A degree outside 2 to 22 has no numeral, and the symbol is then only suffix and figures.
    // Lowering is done before the suffix is added, so the M in " M" keeps its case: type 10 on
    // degree 6 gives "ii M 7".
    if (d >= 2 && d <= 22) {
        out = kNumerals[d - 2];
        if (!upper)
            for (wchar_t& c : out)
                if (c >= L'A' && c <= L'Z')
                    c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    out += suffix;
    if (figures == kTriad && inversion >= 0 && inversion <= 2)
        out += kTriadFigures[inversion];
    else if (figures == kSeventh)
        out += seventhFigure();
    if (out.size() > kChordSymbolLength)
        out.resize(kChordSymbolLength);
    return out;
}

} // namespace CantavoCore
