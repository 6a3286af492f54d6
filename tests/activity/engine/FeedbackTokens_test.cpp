// Feedback tokens: matching, the expansion loop and every token's value,
// and the Roman-numeral chord symbols against numerals worked out from the
// key's scale.

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/LocalizedText.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace CantavoCore;

namespace {

// Expected words come from the same localized lists that the expansion reads, so a row names a
// list and an index instead of spelling out a word that changes with the language.
std::wstring List(int list, int index)
{
    return GetLocalizedListString(list, index);
}

// The slot of a letter (A 0 ... G 6) with an accidental (-2 to +2).
int Slot(int letter, int accidental)
{
    // An octave has 54 slots, so a pitch is 54 times its octave plus a slot. An accidental moves
    // the slot by one step per sharp or flat and is not wrapped here.
    return NaturalSlotOfLetter(letter) + accidental;
}

// The numbering starts at A because the arrays indexed by letter below, such as the semitone
// table, start there, and because letter sums are wrapped modulo 7. Changing the order breaks
// both.
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6;

using Setup = std::function<void(Activity&)>;

// One row of the value table: prepare an activity, expand the text, compare with the expected
// string. The `what` text is printed only when the comparison fails.
struct TokenCase {
    const char* what;
    // May be null for a row that tests a new activity as it stands, so the loop checks it before
    // calling.
    Setup setup;
    std::wstring text;
    // A function rather than a string, so a row that needs a localized list looks it up when it is
    // compared, not while the table is being built.
    std::function<std::wstring()> expected;
};

// Wraps a fixed text as an expected value. The text is captured by copy, since the returned
// function outlives the argument.
std::function<std::wstring()> Is(std::wstring text)
{
    return [text] { return text; };
}

} // namespace

// The lookup takes a text and the index of an opening bracket, and gives the token's number,
// counted from 1, or 0 for no match. What stands in the brackets may be just the beginning of a
// name, and the first name in order wins: "Points" fits several entries and gives 3, and empty
// brackets fit the first entry. Case and spaces count.
TEST(FeedbackTokens, MatchingByPrefixUpToTheClosingBracket)
{
    struct Case {
        std::wstring text;
        int token;
    } cases[] = {
        {L"[CurrentLevel]", 1},
        {L"[RequestedIntervalDisplayName]", 53},
        {L"[Points]", 3},          // the first entry that begins with it
        {L"[ExampleKey]", 28},     // the entry without its closing bracket
        {L"[ExampleKeyboard]", 28},
        {L"[]", 1},
        {L"[", 1},
        {L"[Current Level]", 0},
        {L"[currentlevel]", 0},
        {L"[CurrentSublevel", 2},
        {L"[PointsX]", 0},
    };
    // The failure message narrows the text character by character, which works because these rows
    // hold only ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(Activity::LookUpFeedbackToken(c.text, 0), c.token) << std::string(c.text.begin(), c.text.end());
    // An index past the end of the text, here 5 in a text of two characters, must give 0.
    EXPECT_EQ(Activity::LookUpFeedbackToken(L"ab", 5), 0);
    // Every token written in full is its own entry.
    const wchar_t* names[] = {
        L"CurrentLevel", L"CurrentSublevel", L"PointsEarnedForAnswer", L"PointsPossibleForAnswer", L"TotalPointsEarned",
        L"PointsRequiredToPass", L"PointsRemainingToPass", L"PointsSubtracted", L"RequestedPitch", L"RequestedInterval",
        L"RequestedChord", L"RequestedRoot", L"RequestedStartNote", L"RequestedDirection", L"RequestedQuality",
        L"RequestedInversion", L"RequestedScale", L"RequestedKey", L"StudentPitch", L"FullAnalysis", L"ShortAnalysis",
        L"StudentChord", L"StudentRoot", L"StudentStartNote", L"StudentDirection", L"StudentQuality",
        L"StudentInversion", L"ExampleKey", L"PointsAdded", L"WholeStepOrHalfStep", L"RequestedDegreeName",
        L"RequestedDegreeNumber", L"StudentDegreeName", L"StudentDegreeNumber", L"RequestedTonic", L"ImpliedTonic",
        L"RequestedChordRomanNumeral", L"StudentChordRomanNumeral", L"StudentWholeStepOrHalfStep",
        L"CurrentScoreAsPercentage", L"ItemsRemainingInSequence", L"TransposingInstrumentName",
        L"RequestedNumeral+Fourth", L"StudentNumeral+Fourth", L"ExamplePreviousScore", L"ChordOrTriadRequested",
        L"ChordOrTriadStudent", L"AOrAn", L"TotalSubactivityPoints", L"NextMilestone", L"StudentInterval", L"Octave",
        L"RequestedIntervalDisplayName",
    };
    // Fatal on purpose: the loop reads `names[token - 1]` up to token 53 and would run past the
    // array if a name were removed. The order of the names is the token numbering, so a new one
    // can't be put in the middle without renumbering.
    ASSERT_EQ(std::size(names), 53u);
    for (int token = 1; token <= 53; ++token) {
        // Two characters in front put the bracket at index 2, and the words behind show that the
        // match stops at the closing bracket.
        const std::wstring text = L"..[" + std::wstring(names[token - 1]) + L"] after";
        EXPECT_EQ(Activity::LookUpFeedbackToken(text, 2), token);
    }
}

// Each row expands one text in an activity of its own. Rows that expect "<>" put the token between
// angle brackets so that an empty value can be told from a text that vanished altogether.
TEST(FeedbackTokens, ValuesAndEdgeCases)
{
    TestSupport::RecordingHub bridge;
    // Declared after the hub it points to, so it is destroyed first and never refers to a hub that
    // is already gone.
    ScopedBridgeHub installed(&bridge);
    // Some results worked out. Milestones are tens strictly above the points: 25 gives 30, 30
    // gives 40. Percentage: 30 points at 10 per item are 3 right, with 1 wrong 3 / 4 = 75%; 0
    // points per item counts as 1, so 3 points give the same. Implied tonic: 49 + 23 = 72, less an
    // octave of 54 is 18; 49 + 16 = 65 gives 11. Key names: minor keys lie 16 after major ones, so
    // signature 3 in minor is 16 + 3 = 19.
    const TokenCase cases[] = {
        {"[Points] is token 3", [](Activity& a) { a.results.examplePoints = 5; }, L"[Points] points", Is(L"5 points")},
        {"a text naming no token goes with its brackets", nullptr, L"a[Current Level]b", Is(L"ab")},
        {"token 2 without its bracket at the end", [](Activity& a) { a.exercise.currentSubactivity = 2; },
         L"Sublevel [CurrentSublevel", Is(L"Sublevel 3")},
        {"an unclosed text that names no token takes the rest away", [](Activity& a) { a.exercise.currentSubactivity = 2; },
         L"x[CurrentSublevel y", Is(L"x")},
        {"tokens one after another, the first empty", [](Activity& a) { a.exercise.currentSubactivity = 2; },
         L"<[AOrAn][CurrentSublevel]>", Is(L"<3>")},
        {"empty brackets are token 1", nullptr, L"<[]>", Is(L"<0>")},
        {"a lone bracket at the end is token 1", nullptr, L"Level [", Is(L"Level 0")},
        {"token 1 with a list", [](Activity& a) {
             // Only the second of the three records has `levelStart` 1, and with position 3 behind
             // it the level is expected to be 2. Without a list, as in the rows just above, the
             // same token gives 0.
             a.exercise.subactivityList = new SubactivityList(&a);
             for (int i = 0; i < 3; ++i) {
                 SubactivityRecord record;
                 record.advanceCondition.levelStart = i == 1 ? 1 : 0;
                 a.exercise.subactivityList->AddRecord(record, 100);
             }
             a.exercise.currentSubactivity = 3;
         },
         L"[CurrentLevel]", Is(L"2")},
        {"next milestone above 25", [](Activity& a) { a.scoring.levelPoints = 25; a.scoring.passThreshold = 10; },
         L"[NextMilestone]", Is(L"30")},
        {"next milestone on 30", [](Activity& a) { a.scoring.levelPoints = 30; a.scoring.passThreshold = 10; },
         L"[NextMilestone]", Is(L"40")},
        {"no milestone without a threshold", [](Activity& a) { a.scoring.levelPoints = 30; }, L"<[NextMilestone]>", Is(L"<>")},
        {"no milestone with a negative threshold", [](Activity& a) { a.scoring.passThreshold = -5; }, L"[NextMilestone]", Is(L"")},
        {"remaining from the level points", [](Activity& a) { a.scoring.levelPoints = 7; a.scoring.runningScore = 5; a.scoring.passThreshold = 10; },
         L"[PointsRemainingToPass]", Is(L"3")},
        {"remaining from the running score", [](Activity& a) { a.scoring.levelPoints = 12; a.scoring.runningScore = 5; a.scoring.passThreshold = 10; },
         L"[PointsRemainingToPass]", Is(L"5")},
        {"remaining never below 0", [](Activity& a) { a.scoring.runningScore = 25; a.scoring.passThreshold = 10; },
         L"[PointsRemainingToPass]", Is(L"0")},
        {"percentage", [](Activity& a) { a.scoring.runningScore = 30; a.exercise.pointsPerItem = 10; a.exercise.wrongNoteCount = 1; },
         L"[CurrentScoreAsPercentage]", Is(L"75%")},
        {"percentage before the first answer", nullptr, L"[CurrentScoreAsPercentage]", Is(L"0%")},
        {"percentage with points per item 0", [](Activity& a) { a.scoring.runningScore = 3; a.exercise.pointsPerItem = 0; a.exercise.wrongNoteCount = 1; },
         L"[CurrentScoreAsPercentage]", Is(L"75%")},
        {"implied tonic a fourth above", [](Activity& a) { a.question.expectedChordType = 5; a.question.expectedRoot = 49; },
         L"[ImpliedTonic]", [] { return List(256, 18); }},
        {"implied tonic a third above", [](Activity& a) { a.question.expectedChordType = 26; a.question.expectedRoot = 49; },
         L"[ImpliedTonic]", [] { return List(256, 11); }},
        {"implied tonic of root 0", [](Activity& a) { a.question.expectedChordType = 1; }, L"[ImpliedTonic]", Is(L"")},
        {"student chord from the chosen box", [](Activity& a) {
             // Three choices with different names, so the result shows which one was picked. Box 2
             // must give "second", which means that boxes count from 1 while the vector counts
             // from 0.
             for (const wchar_t* name : {L"first", L"second", L"third"}) {
                 auto entry = std::make_unique<ChordEntry>();
                 // The display name is an array of 16-bit units, so the characters are copied one
                 // at a time. The loop stops before the terminator, so the rest of the array must
                 // already be zero.
                 for (size_t i = 0; name[i]; ++i)
                     entry->displayName[i] = static_cast<uint16_t>(name[i]);
                 a.playBar.chordChoices.push_back(std::move(entry));
             }
             a.answerBoxes.chosenBox = 2;
         },
         L"[StudentChord]", Is(L"second")},
        {"student chord past the choices", [](Activity& a) {
             // Box 4 with a single choice points past the list, so the name has to come from the
             // identified code instead. In the rows after this one, codes from 501 up lose 500 and
             // are read from the interval names: 507 gives entry 7 and 572 gives entry 72.
             a.playBar.chordChoices.push_back(std::make_unique<ChordEntry>());
             a.answerBoxes.chosenBox = 4;
             a.question.identifiedCode = 2;
         },
         L"[StudentChord]", [] { return List(800, 2); }},
        {"student chord of an interval", [](Activity& a) { a.question.identifiedCode = 507; }, L"[StudentChord]",
         [] { return List(3100, 7); }},
        {"student chord 501 and up from the interval names", [](Activity& a) { a.question.identifiedCode = 572; },
         L"[StudentChord]", [] { return List(3100, 72); }},
        {"degree 21 in a major key is the leading tone", [](Activity& a) { a.question.expectedDegree = 21; },
         L"[RequestedDegreeName]", [] { return List(3950, 24); }},
        {"degree 22 in a minor key is the leading tone", [](Activity& a) { a.question.expectedDegree = 22; a.practice.requestedKey.scale = 2; },
         L"[RequestedDegreeName]", [] { return List(3950, 24); }},
        {"degree 22 in a major key", [](Activity& a) { a.question.expectedDegree = 22; },
         L"[RequestedDegreeName]", [] { return List(3950, 22); }},
        {"degree 21 in a minor key", [](Activity& a) { a.question.expectedDegree = 21; a.practice.requestedKey.scale = 2; },
         L"[RequestedDegreeName]", [] { return List(3950, 21); }},
        {"no degree", nullptr, L"<[RequestedDegreeName][RequestedDegreeNumber]>", Is(L"<>")},
        {"degree number", [](Activity& a) { a.question.expectedDegree = 15; }, L"[RequestedDegreeNumber]", [] { return List(3960, 15); }},
        {"the four tokens without a value", nullptr, L"<[ShortAnalysis][StudentQuality][ItemsRemainingInSequence][AOrAn]>", Is(L"<>")},
        {"Bb instrument", [](Activity& a) { a.question.expectedIntervalCode = 15; }, L"[TransposingInstrumentName]",
         Is(L"Bb clarinet or other Bb instrument")},
        {"D instrument", [](Activity& a) { a.question.expectedIntervalCode = -15; }, L"[TransposingInstrumentName]",
         Is(L"D piccolo trumpet or clarinet")},
        {"no instrument", [](Activity& a) { a.question.expectedIntervalCode = 16; }, L"<[TransposingInstrumentName]>", Is(L"<>")},
        {"example key of a minor key", [](Activity& a) { a.question.exampleKey = KeyDefinition{2, 3, 0, 0}; },
         L"[ExampleKey]", [] { return List(3280, 19); }},
        {"requested key of a major key", [](Activity& a) { a.practice.requestedKey = KeyDefinition{1, 10, 0, 0}; },
         L"[RequestedKey]", [] { return List(3280, 10); }},
        {"a key outside the key names", [](Activity& a) { a.practice.requestedKey = KeyDefinition{1, 32, 0, 0}; },
         L"<[RequestedKey]>", Is(L"<>")},
        {"without a chord identifier", nullptr, L"<[FullAnalysis][StudentWholeStepOrHalfStep][Octave]>", Is(L"<>")},
        {"requested interval by magnitude", [](Activity& a) { a.question.expectedIntervalCode = -23; },
         L"[RequestedInterval]", [] { return List(3100, 23); }},
        {"interval display name of the drawn entry", [](Activity& a) {
             // The name is longer than the value may be: 31 characters are kept, which cuts "long"
             // after its first letter.
             auto entry = std::make_unique<IntervalListEntry>();
             entry->name = L"Major third, the one with the long name of forty";
             a.question.intervalList.push_back(std::move(entry));
         },
         L"[RequestedIntervalDisplayName]", Is(L"Major third, the one with the l")},
        {"interval display name without an entry", [](Activity& a) {
             // The list does hold an entry, but index -1 selects none, so the name falls back to
             // the interval code, entry 15 of the interval names.
             a.question.chosenEntryIndex = -1;
             a.question.expectedIntervalCode = 15;
             a.question.intervalList.push_back(std::make_unique<IntervalListEntry>());
         },
         L"[RequestedIntervalDisplayName]", [] { return List(3100, 15); }},
        {"inversion from the low 16 bits", [](Activity& a) { a.question.expectedInversion = 0x10001; },
         L"[RequestedInversion]", [] { return List(667, 1); }},
        {"inversion outside the list", [](Activity& a) { a.question.expectedInversion = -1; }, L"<[RequestedInversion]>", Is(L"<>")},
        {"student interval outside the list", [](Activity& a) { a.question.identifiedCode = -3; }, L"<[StudentInterval]>", Is(L"<>")},
        {"quality", [](Activity& a) { a.question.expectedQuality = 4; }, L"[RequestedQuality]", [] { return LocalizedWString("perfect"); }},
        {"no quality", [](Activity& a) { a.question.expectedQuality = 8; }, L"<[RequestedQuality]>", Is(L"<>")},
        {"directions", [](Activity& a) { a.question.answerDirection = 2; },
         L"[RequestedDirection]/[StudentDirection]", [] { return LocalizedWString("descending") + L"/" + LocalizedWString("ascending"); }},
        {"requested pitch", [](Activity& a) { a.exercise.expectedPitches[0] = 54 * 3 + 26; }, L"[RequestedPitch]", [] { return List(256, 26); }},
        {"student pitch also when 0", nullptr, L"[StudentPitch]", [] { return List(256, 0); }},
        {"student start note", [](Activity& a) { a.exercise.firstAnswerPitch = 18; }, L"[StudentStartNote]", [] { return List(256, 18); }},
        {"chord or triad", [](Activity& a) { a.question.expectedChordCode = 5; a.question.identifiedCode = 4; },
         L"[ChordOrTriadRequested] [ChordOrTriadStudent]", Is(L"chord triad")},
        {"points fields", [](Activity& a) {
             // Every field gets the number of the token that shows it (`possiblePoints` is token
             // 4, `totalPoints` token 49). The values all differ, so two fields that were mixed up
             // would show in the result.
             a.results.possiblePoints = 4;
             a.scoring.levelPoints = 5;
             a.scoring.passThreshold = 6;
             a.results.deductions = 8;
             a.scoring.earnedPoints = 29;
             a.results.bestPoints = 45;
             a.scoring.totalPoints = 49;
         },
         L"[PointsPossibleForAnswer] [TotalPointsEarned] [PointsRequiredToPass] [PointsSubtracted] [PointsAdded] "
         L"[ExamplePreviousScore] [TotalSubactivityPoints]",
         Is(L"4 5 6 8 29 45 49")},
        {"the numeral of the asked chord", [](Activity& a) { a.question.expectedChordType = 5; a.question.expectedRoot = Slot(G, 0); },
         L"[RequestedChordRomanNumeral]", Is(L"V 7")},
        {"the numeral of a chord given by pitches is its text", [](Activity& a) {
             // Type 1000 marks a chord given by its pitches. The token then returns the chord's
             // own text, whereas `ChordSymbolText` called directly with type 1000 still gives a
             // numeral, as a later test shows.
             a.question.expectedChordType = 1000;
             a.question.expectedChordText = L"C/E";
         },
         L"[RequestedChordRomanNumeral]", Is(L"C/E")},
        {"no numeral for an identified interval", [](Activity& a) { a.question.identifiedCode = 501; },
         L"[StudentChordRomanNumeral]", [] { return LocalizedWString("?"); }},
        {"the student's numeral in the example's key", [](Activity& a) {
             // E minor is the fifth degree of A minor, hence "v". The example's key differs from
             // the default C major on purpose: there the same chord would be "iii", so using the
             // wrong key would be noticed.
             a.question.identifiedCode = 2;
             a.question.identifiedRoot = Slot(E, 0);
             a.question.exampleKey = KeyDefinition{2, 0, 0, 0}; // A minor
         },
         L"[StudentChordRomanNumeral]", Is(L"v")},
        {"the numeral a fourth above", [](Activity& a) { a.question.expectedRoot = Slot(G, 0); a.question.identifiedRoot = Slot(D, 0); },
         L"[RequestedNumeral+Fourth] [StudentNumeral+Fourth]", Is(L"I V")},
        {"a value that brings in a token is expanded after it", [](Activity& a) {
             // The first replacement leaves "sublevel [CurrentSublevel]!", and the inserted token
             // must then be expanded too: position 4 counts from 0 and is shown as 5.
             a.question.expectedChordText = L"sublevel [CurrentSublevel]";
             a.exercise.currentSubactivity = 4;
         },
         L"[RequestedChord]!", Is(L"sublevel 5!")},
        {"a value that brings itself in again ends", [](Activity& a) { a.question.expectedChordText = L"[RequestedChord]"; },
         L"[RequestedChord]", Is(L"[RequestedChord]")},
        {"a value keeps 239 characters", [](Activity& a) { a.question.expectedChordText = std::wstring(300, L'x'); },
         L"[RequestedChord]", Is(std::wstring(239, L'x'))},
    };
    for (const TokenCase& c : cases) {
        // A new activity per row keeps the fields set by one setup out of the next row.
        Activity activity;
        // Calling an empty `std::function` throws, so rows without a setup skip the call.
        if (c.setup)
            c.setup(activity);
        EXPECT_EQ(activity.ExpandFeedbackText(c.text), c.expected()) << c.what;
    }
}

// The order of the steps matters. Asking for the requested step word creates the chord identifier,
// and the student tokens after it rely on that object; in the table above they give nothing
// without one.
TEST(FeedbackTokens, StepWordsMakeTheChordIdentifierWhenAsked)
{
    Activity activity;
    // The negative code must give the same word as 15, so the direction of the interval has no
    // effect on it.
    activity.question.expectedIntervalCode = -15;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[WholeStepOrHalfStep]"), LocalizedWString("whole step"));
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(activity.music.chordIdentifier, nullptr);
    EXPECT_EQ(activity.music.chordIdentifier->intervalMode, 2);
    // Codes above 500 drop 500 before the step is judged, so 514 is judged as 14, a half step.
    activity.question.identifiedCode = 514;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[StudentWholeStepOrHalfStep]"), LocalizedWString("half step"));
    // Without a step word, the interval's name.
    activity.question.identifiedCode = 23;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[StudentWholeStepOrHalfStep]"), LocalizedWString("whole step"));
    // Interval 72 has no step word, so the token gives its name from the interval list.
    activity.question.identifiedCode = 72;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[StudentWholeStepOrHalfStep]"), List(3100, 72));
    // Both the sign and the 500 are dropped: -572 becomes 572, then 72.
    activity.question.identifiedCode = -572;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[Octave]"), List(3100, 72));
}

// The degree of the last single pitch is worked out in the requested key when a degree token is
// expanded, and the result is written back to `identifiedDegree`, where 0 stands for not yet
// known.
TEST(FeedbackTokens, StudentDegreesAreWorkedOutAndKept)
{
    Activity activity;
    activity.exercise.lastSinglePitch = 54 * 4 + Slot(B, 0); // B in C major: the leading tone
    const int degree = GetDegreeCodeInKey(&activity.practice.requestedKey, Slot(B, 0));
    // The list entries and stored values below are written for degree 21, so the test stops here
    // if the key arithmetic gives another code.
    ASSERT_EQ(degree, 21);
    // The name comes from entry 24, the leading tone, instead of entry 21. The swap is for the
    // name alone: the stored degree stays 21, and the number token below reads entry 21 of its own
    // list.
    EXPECT_EQ(activity.ExpandFeedbackText(L"[StudentDegreeName]"), List(3950, 24));
    EXPECT_EQ(activity.question.identifiedDegree, 21);
    // Back to unknown, so that the number token has to work out the degree itself instead of
    // reading what the name token left behind.
    activity.question.identifiedDegree = 0;
    EXPECT_EQ(activity.ExpandFeedbackText(L"[StudentDegreeNumber]"), List(3960, 21));
    EXPECT_EQ(activity.question.identifiedDegree, 21);
}

// Random texts check two things about the expansion loop: it comes to an end, and its result stays
// within the length cap, even when values bring in further tokens.
TEST(FeedbackTokens, ExpansionEndsWithinItsCapOnAnyText)
{
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    // The pieces include lone brackets, token names without their closing bracket and a token
    // whose value can contain itself. Joined at random they also form tokens across piece
    // boundaries. The last piece is one `wchar_t` or two, depending on the platform.
    const std::wstring pieces[] = {L"[", L"]", L"[RequestedChord]", L"[CurrentLevel]", L"[Points", L"x", L"[]",
                                   L"[ExampleKey", L"[NextMilestone]", L"[StudentChord]", L"\U0001D11E"};
    for (int round = 0; round < 300; ++round) {
        Activity activity;
        // Captures the generator by reference, so each call continues the one sequence. A copy
        // would yield the same pieces again.
        auto piecesText = [&](int count) {
            std::wstring text;
            for (int i = 0; i < count; ++i)
                text += pieces[random() % std::size(pieces)];
            return text;
        };
        // The chord's text is itself made of 0 to 11 pieces, so expanding it can bring in more
        // tokens, itself included.
        activity.question.expectedChordText = piecesText(static_cast<int>(random() % 12));
        // Gives -3 to 3, so rounds also run with no threshold and with a negative one. The cast
        // comes before the subtraction because the generator's result is unsigned and would wrap
        // below 0.
        activity.scoring.passThreshold = static_cast<int16_t>(random() % 7) - 3;
        // From -50 to 49, so milestones are also asked for with negative points.
        activity.scoring.levelPoints = static_cast<int32_t>(random() % 100) - 50;
        const std::wstring text = piecesText(static_cast<int>(random() % 40));
        const std::wstring result = activity.ExpandFeedbackText(text);
        EXPECT_LE(result.size(), Activity::kMaxExpandedLength);
    }
    // A value that grows the text on every pass stops at the caps.
    Activity activity;
    // Each replacement puts the token back with two more characters in front. The text starts with
    // 16 characters, so a length above 1000 takes at least 493 replacements, which shows that the
    // loop doesn't give up early.
    activity.question.expectedChordText = L"xx[RequestedChord]";
    const std::wstring result = activity.ExpandFeedbackText(L"[RequestedChord]");
    EXPECT_LE(result.size(), Activity::kMaxExpandedLength);
    EXPECT_GT(result.size(), 1000u);
    Activity wide;
    // 200 + 16 = 216 characters fit within the 239 that a value keeps, so the token at the end
    // survives and each replacement adds 200. After 21 replacements the text would have 16 + 4200
    // characters, past the length cap.
    wide.question.expectedChordText = std::wstring(200, L'y') + L"[RequestedChord]";
    EXPECT_EQ(wide.ExpandFeedbackText(L"[RequestedChord]").size(), Activity::kMaxExpandedLength);
    // A text without tokens is cut as well, and this pins the cap at 4096 characters.
    EXPECT_EQ(wide.ExpandFeedbackText(std::wstring(5000, L'z')), std::wstring(4096, L'z'));
}

// ---- the chord symbols ---------------------------------------------------------

namespace {

// A key written out by hand, so that the expected numerals don't depend on the key arithmetic
// under test.
struct OracleKey {
    const char* name;
    int tonicLetter;
    // Used only to check the row against `GetKeyTonic`. The chords take their accidentals from the
    // signature.
    int tonicAccidental;
    bool minor;
    uint8_t keySignature; // the key definition's byte: count, 8 for flats
};

// The accidental the key signature gives a letter.
int SignatureAccidental(uint8_t keySignature, int letter)
{
    // The order in which signatures add their sharps. The flats below are the same letters in
    // reverse.
    static const int sharps[7] = {F, C, G, D, A, E, B};
    static const int flats[7] = {B, E, A, D, G, C, F};
    // The low three bits are the count and bit 8 selects flats: 10 is 8 + 2, so B and E are flat.
    // The count is at most 7, the length of both tables.
    const int count = keySignature & 7;
    const bool flat = keySignature & 8;
    for (int i = 0; i < count; ++i)
        if ((flat ? flats : sharps)[i] == letter)
            return flat ? -1 : 1;
    return 0;
}

// Semitones above A, not wrapped: A flat gives -1. Callers take differences and wrap those.
int Semitones(int letter, int accidental)
{
    static const int natural[7] = {0, 2, 3, 5, 7, 8, 10};
    return natural[letter] + accidental;
}

// What a chord on degree `degree` (0-6) of the key's scale is, from its
// intervals: the chord type number, and the expected symbol worked out from
// the third, fifth and seventh.
struct OracleChord {
    int rootSlot;
    // The number that `ChordSymbolText` expects, or -1 for a seventh chord whose intervals fit
    // none of the known types.
    int type;
    std::wstring symbol;
};

// Stacks thirds on a scale degree. The seventh chord on degree 4 of C major takes letters 6, 1, 3,
// 5 (G, B, D, F) with semitones 10, 2, 5, 8. Above the root that makes 4, 7 and 10, so type 5 and
// "V 7". Minor keys use the natural scale, since nothing but the signature alters a letter.
// `inversion` must be 0 to 2 for triads and 0 to 3 for sevenths, as it indexes the figure tables.
OracleChord DiatonicChord(const OracleKey& key, int degree, bool seventh, int inversion)
{
    static const wchar_t* romans[7] = {L"I", L"II", L"III", L"IV", L"V", L"VI", L"VII"};
    int letters[4];
    int semis[4];
    for (int i = 0; i < 4; ++i) {
        letters[i] = (key.tonicLetter + degree + 2 * i) % 7;
        semis[i] = Semitones(letters[i], SignatureAccidental(key.keySignature, letters[i]));
    }
    // In C++ the remainder of a negative number is negative or zero, so 12 is added before the
    // second remainder: 2 - 10 = -8 becomes 4.
    auto above = [&](int i) { return ((semis[i] - semis[0]) % 12 + 12) % 12; };
    const int third = above(1), fifth = above(2), sev = above(3);
    std::wstring numeral = romans[degree];
    // The case of the numeral follows the third alone: three semitones make a minor or diminished
    // chord, written in lower case.
    const bool lower = third == 3;
    if (lower)
        for (wchar_t& c : numeral)
            c = static_cast<wchar_t>(c - L'A' + L'a');
    static const wchar_t* triadFigures[3] = {L"", L" 6", L" 6/4"};
    static const wchar_t* seventhFigures[4] = {L" 7", L" 6/5", L" 4/3", L" 4/2"};
    OracleChord chord;
    chord.rootSlot = Slot(letters[0], SignatureAccidental(key.keySignature, letters[0]));
    if (!seventh) {
        // The type follows from third and fifth. The last branch, augmented, isn't reached from
        // major and natural minor scales, whose triads are major, minor or diminished.
        if (third == 4 && fifth == 7) { chord.type = 1; chord.symbol = numeral; }
        else if (third == 3 && fifth == 7) { chord.type = 2; chord.symbol = numeral; }
        else if (third == 3 && fifth == 6) { chord.type = 3; chord.symbol = numeral + L"\u00B0"; }
        else { chord.type = 4; chord.symbol = numeral + L"+"; }
        chord.symbol += triadFigures[inversion];
        return chord;
    }
    // The fifth isn't tested for types 5 and 9, because in these scales a major third always comes
    // with a fifth of 7 semitones. The quality mark goes before the figure, as in "I M 7".
    if (third == 4 && sev == 10) { chord.type = 5; chord.symbol = numeral; }
    else if (third == 3 && fifth == 7 && sev == 10) { chord.type = 6; chord.symbol = numeral; }
    else if (third == 3 && fifth == 6 && sev == 10) { chord.type = 11; chord.symbol = numeral + L"\u00F8"; }
    else if (third == 3 && fifth == 6 && sev == 9) { chord.type = 7; chord.symbol = numeral + L"\u00B0"; }
    else if (third == 4 && sev == 11) { chord.type = 9; chord.symbol = numeral + L" M"; }
    else { chord.type = -1; }
    chord.symbol += seventhFigures[inversion];
    return chord;
}

// Twelve major keys and then twelve minor keys, with the same signature bytes in the same order:
// up to six sharps, then one to five flats (9 to 13).
const OracleKey kKeys[] = {
    {"C", C, 0, false, 0}, {"G", G, 0, false, 1}, {"D", D, 0, false, 2}, {"A", A, 0, false, 3},
    {"E", E, 0, false, 4}, {"B", B, 0, false, 5}, {"F#", F, 1, false, 6}, {"F", F, 0, false, 9},
    {"Bb", B, -1, false, 10}, {"Eb", E, -1, false, 11}, {"Ab", A, -1, false, 12}, {"Db", D, -1, false, 13},
    {"a", A, 0, true, 0}, {"e", E, 0, true, 1}, {"b", B, 0, true, 2}, {"f#", F, 1, true, 3},
    {"c#", C, 1, true, 4}, {"g#", G, 1, true, 5}, {"d#", D, 1, true, 6}, {"d", D, 0, true, 9},
    {"g", G, 0, true, 10}, {"c", C, 0, true, 11}, {"f", F, 0, true, 12}, {"bb", B, -1, true, 13},
};

} // namespace

// Checks 24 keys with 7 degrees and 7 forms each, three triad and four seventh positions, which
// makes 1176 symbols, and then one symbol of type 0 per degree.
TEST(ChordSymbolText, DiatonicTriadsAndSeventhsInEveryMajorAndMinorKey)
{
    for (const OracleKey& k : kKeys) {
        // The first byte is the scale, 1 for major and 2 for minor, and the second the signature.
        const KeyDefinition key{static_cast<uint8_t>(k.minor ? 2 : 1), k.keySignature, 0, 0};
        // Ties the handwritten row to the key definition. If they disagreed, every numeral after
        // this would be compared with the wrong key.
        ASSERT_EQ(GetKeyTonic(&key) % 54, Slot(k.tonicLetter, k.tonicAccidental)) << k.name;
        for (int degree = 0; degree < 7; ++degree) {
            for (bool seventh : {false, true}) {
                for (int inversion = 0; inversion < (seventh ? 4 : 3); ++inversion) {
                    const OracleChord chord = DiatonicChord(k, degree, seventh, inversion);
                    // Stops on a chord without a known type, whose symbol would be a bare figure.
                    ASSERT_GT(chord.type, 0) << k.name << " " << degree;
                    // Any octave: only the pitch class counts.
                    const int16_t root = static_cast<int16_t>(54 * 3 + chord.rootSlot);
                    EXPECT_EQ(Activity::ChordSymbolText(root, chord.type, inversion, &key), chord.symbol)
                        << k.name << " degree " << degree + 1 << " type " << chord.type << " inversion " << inversion;
                }
            }
            // Type 0: the case follows the scale; the dominant is major in minor keys too.
            OracleChord triad = DiatonicChord(k, degree, false, 0);
            // In root position the symbol has no figure, so a quality mark, if there is one, is
            // the last character and can be stripped from the back. The call below passes
            // inversion 2 all the same, which shows that type 0 adds no figure either.
            std::wstring numeral = triad.symbol;
            while (!numeral.empty() && (numeral.back() == L'\u00B0' || numeral.back() == L'+'))
                numeral.pop_back();
            if (degree == 4)
                numeral = L"V";
            EXPECT_EQ(Activity::ChordSymbolText(static_cast<int16_t>(triad.rootSlot), 0, 2, &key), numeral)
                << k.name << " degree " << degree + 1;
        }
    }
}

// A root whose degree code in the key is `degree`.
int16_t RootWithDegree(const KeyDefinition& key, int degree)
{
    // One octave of slots covers every pitch class. If several slots share the code, the lowest is
    // returned.
    for (int slot = 0; slot < 54; ++slot)
        if (GetDegreeCodeInKey(&key, slot) == degree)
            return static_cast<int16_t>(slot);
    // `ADD_FAILURE` records the failure and carries on. The fatal assertions can't be used here,
    // since they return without a value.
    ADD_FAILURE() << "no root of degree " << degree;
    return 0;
}

// Covers what the diatonic test can't reach: roots outside the scale, types with suffixes of their
// own, figures out of range and other scales.
TEST(ChordSymbolText, RaisedDegreesTypesAndScales)
{
    const KeyDefinition cMajor{1, 0, 0, 0};
    const KeyDefinition aMinor{2, 0, 0, 0};
    const KeyDefinition cMinor{2, 11, 0, 0};
    // Here 11 is the scale byte, whereas in the C minor key above it is the signature, 8 + 3 for
    // three flats.
    const KeyDefinition lydian{11, 0, 0, 0};
    const KeyDefinition phrygian{10, 0, 0, 0};
    // Accidentals are relative to the key's own scale: B is plain "vii" in C major but "#vii" in C
    // minor, whose seventh degree is B flat. Degree codes run in threes, 3 for I, 6 for II, 21 for
    // VII, with one less for a lowered degree, so 5 gives "bII". For type 0 the scale decides the
    // case of the numeral, and otherwise the chord type does. Type 77 has no suffix but still gets
    // its figure.
    struct Case {
        int16_t root;
        int type, inversion;
        // Points at one of the key definitions above, which must therefore stay alive as long as
        // the table.
        const KeyDefinition* key;
        std::wstring symbol;
    } cases[] = {
        {static_cast<int16_t>(Slot(G, 0)), 5, 1, &cMajor, L"V 6/5"},
        {static_cast<int16_t>(Slot(D, 0)), 2, 0, &cMajor, L"ii"},
        {static_cast<int16_t>(Slot(B, 0)), 24, 0, &cMajor, L"vii\u00B0 7"},
        {static_cast<int16_t>(Slot(F, 0)), 0, 0, &cMajor, L"IV"},
        {static_cast<int16_t>(Slot(D, 0)), 0, 0, &aMinor, L"iv"},
        {static_cast<int16_t>(Slot(C, 0)), 9, 0, &cMajor, L"I M 7"},
        // Raised and lowered degrees against the key.
        {static_cast<int16_t>(Slot(F, 1)), 1, 0, &cMajor, L"#IV"},
        {static_cast<int16_t>(Slot(B, -1)), 1, 1, &cMajor, L"bVII 6"},
        {static_cast<int16_t>(Slot(G, 1)), 3, 0, &aMinor, L"#vii\u00B0"},
        {static_cast<int16_t>(Slot(B, 0)), 7, 0, &cMinor, L"#vii\u00B0 7"},
        {static_cast<int16_t>(Slot(B, 0)), 7, 0, &cMinor, L"#vii\u00B0 7"},
        {static_cast<int16_t>(Slot(B, 0)), 0, 0, &cMinor, L"#VII"},
        // Types 7 and 11 carry the figure in their suffix, nothing above 3.
        {static_cast<int16_t>(Slot(B, 0)), 7, 1, &cMajor, L"vii\u00B0 6/5"},
        {static_cast<int16_t>(Slot(B, 0)), 7, 4, &cMajor, L"vii\u00B0"},
        {static_cast<int16_t>(Slot(B, 0)), 11, 3, &cMajor, L"vii\u00F8 4/2"},
        {static_cast<int16_t>(Slot(B, 0)), 11, 7, &cMajor, L"vii\u00F8"},
        {static_cast<int16_t>(Slot(B, 0)), 24, 2, &cMajor, L"vii\u00B0 4/3"},
        // Given by pitches, and a type without a row.
        {static_cast<int16_t>(Slot(G, 0)), 1000, 1, &cMajor, L"V"},
        {static_cast<int16_t>(Slot(G, 0)), 77, 1, &cMajor, L"V 6"},
        {static_cast<int16_t>(Slot(G, 0)), 58, 1, &cMajor, L"V"},
        {static_cast<int16_t>(Slot(G, 0)), 31, 2, &cMajor, L"V7+5 6/4"},
        {static_cast<int16_t>(Slot(D, 0)), 20, 0, &cMajor, L"ii9,6"},
        // A scale byte above 10 is in none of the case sets.
        {RootWithDegree(lydian, 3), 0, 0, &lydian, L"I"},
        {RootWithDegree(lydian, 9), 0, 0, &lydian, L"iii"},
        {RootWithDegree(lydian, 18), 0, 0, &lydian, L"vi"},
        {RootWithDegree(lydian, 6), 0, 0, &lydian, L"ii"},
        {RootWithDegree(lydian, 21), 0, 0, &lydian, L"vii"},
        // Scale 10: II is upper case.
        {RootWithDegree(phrygian, 6), 0, 0, &phrygian, L"II"},
        {RootWithDegree(phrygian, 5), 0, 0, &phrygian, L"bII"},
        // Far off the key: no numeral, only the suffix.
        {static_cast<int16_t>(Slot(F, 2)), 4, 0, &cMinor, L"+"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Activity::ChordSymbolText(c.root, c.type, c.inversion, c.key), c.symbol)
            << c.root << " type " << c.type << " inversion " << c.inversion;
}
