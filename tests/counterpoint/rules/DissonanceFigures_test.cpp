// The figures that excuse a dissonance, one score each: suspensions with
// their preparation and resolution, appoggiaturas, the cambiata and the
// double auxiliary; and that no figure test moves the analysis walk.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using AnalyzerTest::AnalyzerFixture;

namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

// Selects which figure test a row calls. The cambiata and double auxiliary tests return only yes
// or no, so their rows always expect the code to stay 0.
enum class Figure { kSuspension, kAccompanies, kAppoggiatura, kCambiata, kDoubleAuxiliary };

// Notes are counted from 0 within the staff, and other items such as the clef are passed over.
// Each half of a tied pair counts separately. A staff of -1 is valid only for a suspension's other
// note.
struct Place {
    int staff = -1; // -1: none
    int note = 0;
};

// A row is one question about one note. The result and the code are separate: a figure may be
// allowed and still leave a code behind, as the 9-8 does with 75, so both are compared.
struct FigureRow {
    const char* what;
    Figure figure;
    std::vector<std::string> staves;
    uint32_t w4;
    uint32_t w5;
    Place note;
    bool allowed;
    uint32_t code = 0; // the code variable afterwards (it starts at 0)
    Place other = {};  // the suspension's other note
    std::function<void(Song&, Analyzer&)> setup = nullptr;
};

// The analyzer's walk state as the figure tests must leave it.
struct WalkState {
    uint32_t searchTick, previousSearchTick, guessValidUntil, voiceCount;
    uint8_t guessRetried;
    uint16_t carriedRoot;
    bool operator==(const WalkState&) const = default;
};

// The struct is filled by position, so the order here has to follow the order of its fields. A
// field added there needs its value here, or the comparison will not notice a change in it.
WalkState StateOf(const Analyzer& analyzer)
{
    return {analyzer.searchTick,  analyzer.previousSearchTick, analyzer.guessValidUntil,
            analyzer.voiceCount, analyzer.guessRetried,       analyzer.carriedRoot};
}

// Two ways of testing share this fixture. RunRows asks one figure test about one note, and
// LookInPassAndApart calls a comparison function on every slice, both during a pass and outside
// one, where the analyzer may answer from different data.
class DissonanceFiguresTest : public AnalyzerFixture {
protected:
    // `look` on every slice of the song under the dissonance word: as the
    // only rule of a silent pass, and on the slices cut outside a pass.
    void LookInPassAndApart(uint32_t w4, RuleCheck look)
    {
        SCOPED_TRACE(w4);
        CounterpointStyleRecord style;
        // Bit 4 of word 0 switches on the rule whose check is replaced by `look` below. It has to
        // match the 4 given to SetRuleCheck, or the function would not be called during the pass.
        style.ruleWords[0] = 1u << 4;
        style.ruleWords[4] = w4;
        Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&style);
        analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, look);
        analyzer.SetOptions(kAnalyzerSilentMode);
        analyzer.Analyze(song.get());
        // A second analyzer that is only prepared and never runs a pass, so nothing kept from the
        // walk above can help with its answers.
        Analyzer apart(nullptr);
        apart.SetStyleRecord(&style);
        apart.Prepare(song.get());
        for (AnalyzerSlice& slice : Slices(apart))
            look(apart, slice);
    }

    // Gives null when the staff has too few notes. The staff index is not checked, so callers must
    // test for -1 first.
    StaffItem* NoteAt(const Place& place)
    {
        int index = 0;
        for (StaffItem* item = song->staves[place.staff]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote && index++ == place.note)
                return item;
        return nullptr;
    }

    void RunRows(const std::vector<FigureRow>& rows)
    {
        for (const FigureRow& row : rows) {
            SCOPED_TRACE(row.what);
            song = std::make_unique<Song>();
            Write(row.staves);
            Analyzer analyzer(nullptr);
            if (row.setup)
                row.setup(*song, analyzer);
            // The setup has already run, so a chord symbol it adds is in the song by the time the
            // song is prepared.
            analyzer.Prepare(song.get());
            analyzer.workingWords[Analyzer::kDissonanceRules] = row.w4;
            analyzer.workingWords[Analyzer::kDissonanceExceptions] = row.w5;
            StaffItem* note = NoteAt(row.note);
            ASSERT_NE(note, nullptr);
            // A held note appears in several slices. The test on `voice` keeps the first one,
            // which for a suspension is the slice of the held half itself, because the tied-on
            // note is an item of its own. The slice is copied because the candidates are gone
            // after the loop.
            AnalyzerSlice slice;
            int voice = -1;
            for (const AnalyzerSlice& candidate : Slices(analyzer))
                for (int i = 0; i < kSliceVoiceCount; ++i)
                    if (candidate.voices[i].item == note && voice < 0) {
                        slice = candidate;
                        voice = i;
                    }
            ASSERT_GE(voice, 0);
            StaffItem* other = row.other.staff >= 0 ? NoteAt(row.other) : nullptr;

            // Somewhere in the middle of a walk.
            analyzer.searchTick = 40000;
            // The values are all different and none is 0, so a test that resets, swaps or advances
            // one of them shows up in the comparison afterwards.
            analyzer.previousSearchTick = 30000;
            analyzer.guessValidUntil = 45000;
            analyzer.guessRetried = 1;
            analyzer.carriedRoot = 34;
            analyzer.voiceCount = 7;
            const WalkState before = StateOf(analyzer);

            DissonanceFigures figures(analyzer);
            // Starts at 0 for each row, so an expected code of 0 means that the figure test wrote
            // none.
            uint32_t code = 0;
            bool allowed = false;
            switch (row.figure) {
            case Figure::kSuspension: allowed = figures.CheckSuspension(slice, voice, other, &code); break;
            case Figure::kAccompanies: allowed = figures.AccompaniesSuspension(slice, voice, &code); break;
            case Figure::kAppoggiatura: allowed = figures.CheckAppoggiatura(slice, voice, &code); break;
            case Figure::kCambiata: allowed = figures.IsCambiataFigure(slice, voice); break;
            case Figure::kDoubleAuxiliary: allowed = figures.IsDoubleAuxiliaryFigure(slice, voice); break;
            }
            EXPECT_EQ(allowed, row.allowed);
            EXPECT_EQ(code, row.code);
            EXPECT_TRUE(StateOf(analyzer) == before) << "the walk state is as it was";
        }
    }
};

// A 4-3 in 2/2: C5 prepared over C4 on the weak half, held over G3.
const std::vector<std::string> kFourThree = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                             "clef key 2/2 h@180 h@180 | w@157 |"};
// The third note of the upper staff: the C tied over the barline, counted apart from the C that
// prepares it.
const Place kHeld = {0, 2};
// The whole-note G under the held C, which is the note the C clashes with.
const Place kBassOfSuspension = {1, 2};

// The held 234 over 157 is a fourth plus an octave (54 + 23), dissonant only because bit 1 of the
// rule word makes fourths over the bass so. It falls to 227, a tenth over the same bass. Without
// that bit the figure would have no dissonance to excuse.
TEST_F(DissonanceFiguresTest, SuspensionsAndTheirResolution)
{
    const uint32_t fourth = Bit(1);
    // The failures differ in their codes: rising instead of falling gives 88, and bit 10 lifts it,
    // while leaving by a leap gives 91. A C struck afresh on the accent is refused with no code,
    // because it is not a suspension at all and another figure may still explain it.
    RunRows({
        {"a 4-3 over an accented bass", Figure::kSuspension, kFourThree, fourth, Bit(7), kHeld, true, 0,
         kBassOfSuspension},
        {"the bass accompanies it", Figure::kAccompanies, kFourThree, fourth, Bit(7), kBassOfSuspension, true},
        {"resolving upward", Figure::kSuspension,
         {"clef key 2/2 h@234 h@234~ | h@234 h@242 |", "clef key 2/2 h@180 h@180 | w@157 |"}, fourth, Bit(7), kHeld,
         false, 88},
        {"resolving upward, allowed", Figure::kSuspension,
         {"clef key 2/2 h@234 h@234~ | h@234 h@242 |", "clef key 2/2 h@180 h@180 | w@157 |"}, fourth,
         Bit(7) | Bit(10), kHeld, true},
        {"leaving by a leap", Figure::kSuspension,
         {"clef key 2/2 h@234 h@234~ | h@234 h@211 |", "clef key 2/2 h@180 h@180 | w@157 |"}, fourth, Bit(7), kHeld,
         false, 91},
        {"an attacked note in an accented slice is no suspension", Figure::kSuspension,
         {"clef key 2/2 h@234 h@219 | h@234 h@227 |", "clef key 2/2 h@180 h@180 | w@157 |"}, fourth, Bit(7), kHeld,
         false},
    });
}

// These rows look back at the slice where the held note was first struck. That slice must be
// consonant and, with bit 8 on, unaccented.
TEST_F(DissonanceFiguresTest, ThePreparation)
{
    // The F at 203 is already a fourth over 180 when it is prepared, and the bass repeats 180
    // under the held note. The preparation is thus as dissonant as the suspension, and only bit 28
    // accepts that.
    const std::vector<std::string> overFourth = {"clef key 2/2 h@211 h@203~ | h@203 h@196 |",
                                                 "clef key 2/2 h@180 h@180 | w@180 |"};
    // In the first row 234 is prepared over 188, a minor seventh of 46, which gives 89. The second
    // row puts the same fault at the very start of the song, where a preparation at time 0 must
    // not be mistaken for a missing one. The whole-note preparation begins on a downbeat and gives
    // 92, while the half note of the 4-3 begins on the weak half and passes.
    RunRows({
        {"a dissonant preparation", Figure::kSuspension,
         {"clef key 2/2 h@234 h@234~ | h@234 h@227 |", "clef key 2/2 h@180 h@188 | w@157 |"}, Bit(1), Bit(7), kHeld,
         false, 89},
        {"a dissonant preparation at tick 0", Figure::kSuspension,
         {"clef key 2/2 w@234~ | h@234 h@227 |", "clef key 2/2 w@188 | w@157 |"}, Bit(1), Bit(7), {0, 1}, false, 89},
        {"a fourth over an unchanged bass", Figure::kSuspension, overFourth, Bit(1), Bit(7), kHeld, false, 89},
        {"a fourth over an unchanged bass, allowed", Figure::kSuspension, overFourth, Bit(1), Bit(7) | Bit(28), kHeld,
         true},
        {"an accented preparation", Figure::kSuspension,
         {"clef key 2/2 w@234~ | h@234 h@227 |", "clef key 2/2 w@180 | w@157 |"}, Bit(1) | Bit(8), Bit(7), {0, 1},
         false, 92},
        {"an unaccented preparation", Figure::kSuspension, kFourThree, Bit(1) | Bit(8), Bit(7), kHeld, true},
    });
}

// With bit 11 the note of resolution must form an imperfect consonance such as a third. An octave
// or unison then needs an exception: bit 12 for the 9-8 and bit 14 for the 2-1.
TEST_F(DissonanceFiguresTest, ResolutionToAnImperfectConsonance)
{
    // Over 180 the 242 is a ninth (54 + 8) and falls to 234, the octave. The staves below do the
    // same one octave lower, from a second to a unison.
    const std::vector<std::string> nineEight = {"clef key 2/2 h@242 h@242~ | h@242 h@234 |",
                                                "clef key 2/2 h@157 h@157 | w@180 |"};
    const std::vector<std::string> twoOne = {"clef key 2/2 h@188 h@188~ | h@188 h@180 |",
                                             "clef key 2/2 h@157 h@157 | w@180 |"};
    // This one rises, from 227 over 180 to the octave at 234. Its row sets bit 10, which allows
    // upward resolution, so the refusal comes from the interval reached and not from the
    // direction.
    const std::vector<std::string> sevenEight = {"clef key 2/2 h@227 h@227~ | h@227 h@234 |",
                                                 "clef key 2/2 h@157 h@157 | w@180 |"};
    const uint32_t imperfect = Bit(11);
    // An allowed 9-8 or 2-1 still leaves 75 in the code variable, so the code alone does not show
    // whether the figure was accepted; the returned value does. The 7-8 is refused with 138
    // although each resolution exception used here is set.
    RunRows({
        {"a 4-3 reaches a third", Figure::kSuspension, kFourThree, Bit(1) | imperfect, Bit(7), kHeld, true},
        {"9-8", Figure::kSuspension, nineEight, imperfect, Bit(7), kHeld, false, 75},
        {"9-8 allowed", Figure::kSuspension, nineEight, imperfect, Bit(7) | Bit(12), kHeld, true, 75},
        {"2-1", Figure::kSuspension, twoOne, imperfect, Bit(7), kHeld, false, 139},
        {"2-1 allowed", Figure::kSuspension, twoOne, imperfect, Bit(7) | Bit(14), kHeld, true, 75},
        {"7-8", Figure::kSuspension, sevenEight, imperfect, Bit(7) | Bit(10) | Bit(12) | Bit(13) | Bit(14), kHeld,
         false, 138},
        // F over D is a third: only the written G7 makes it a dissonance, and
        // no sounding voice clashes with it.
        {"a chord seventh without a partner", Figure::kSuspension,
         {"clef key 2/2 h@203 h@203~ | h@203 h@196 |", "clef key 2/2 h@157 h@188 | w@188 |"}, imperfect, Bit(7),
         kHeld, false, 75, {},
         [](Song& target, Analyzer& analyzer) {
             TestSupport::AddChordSymbol(target, 3, 157, 5);
             analyzer.workingWords[Analyzer::kHarmonicRules] |= Bit(15);
         }},
    });
}

// Each sub-rule has a bit of its own in the rule word, and most scores run beside a near twin that
// passes, so that the single detail the rule looks for stands out.
TEST_F(DissonanceFiguresTest, TheSubRulesOfTheSuspension)
{
    // The middle staff sounds 173 under the held 234. That is the B an octave below the 227 the
    // suspension resolves to, so the resolution is heard before it happens.
    const std::vector<std::string> threeParts = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                                 "clef key 2/2 h@211 h@211 | w@173 |",
                                                 "clef key 2/2 h@180 h@180 | w@157 |"};
    // The 234 over 188 is a seventh of 46 and falls to 227, a sixth of 39. It contains no fourth
    // to be judged, so the continued-sixth rule leaves it alone.
    const std::vector<std::string> sevenSix = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                               "clef key 2/2 h@180 h@180 | w@188 |"};
    // The 196 is a sixth over 157 and stays there while the fourth resolves. In the next score it
    // moves down to 188, a fifth, together with the resolution, and that motion is what makes the
    // 4-3 acceptable.
    const std::vector<std::string> heldSixth = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                                "clef key 2/2 h@196 h@196 | w@196 |",
                                                "clef key 2/2 h@180 h@180 | w@157 |"};
    const std::vector<std::string> fallingSixth = {"clef key 2/2 h@234 h@234~ | h@234 h@227 |",
                                                   "clef key 2/2 h@196 h@196 | h@196 h@188 |",
                                                   "clef key 2/2 h@180 h@180 | w@157 |"};
    // In the last row the C is held for the whole measure while the G below it is struck again at
    // the half. The note it clashes with ends before the suspension does, which bit 7 forbids; the
    // refusal leaves the code at 0.
    RunRows({
        {"three parts sound the note of resolution", Figure::kSuspension, threeParts, Bit(1) | Bit(9), Bit(7), kHeld,
         false, 90},
        {"the same without the rule", Figure::kSuspension, threeParts, Bit(1), Bit(7), kHeld, true},
        {"a 7-6 under the continued-sixth rule", Figure::kSuspension, sevenSix, Bit(10), Bit(7), kHeld, true},
        {"a 4-3 with the sixth held", Figure::kSuspension, heldSixth, Bit(1) | Bit(10), Bit(7), kHeld, false, 93},
        {"a 4-3 with the sixth falling", Figure::kSuspension, fallingSixth, Bit(1) | Bit(10), Bit(7), kHeld, true},
        {"the suspension must end first", Figure::kSuspension,
         {"clef key 2/2 h@234 h@234~ | w@234 | w@227 |", "clef key 2/2 h@180 h@180 | h@157 h@157 | w@165 |"},
         Bit(1) | Bit(7), Bit(7), kHeld, false},
    });
}

// An appoggiatura is recognised by its motion: a leap in and a step out in the opposite direction.
// The normal form leaps up and falls. Bit 4 of the exception word admits the inverted form and bit
// 5 an unaccented one.
TEST_F(DissonanceFiguresTest, Appoggiaturas)
{
    // The 211 is a fifth plus an octave over this 126, so it is not even dissonant. The figure
    // test judges the line alone and leaves the question of dissonance to its caller.
    const std::string bass = "clef:bass key 2/2 w@126 | w@126 |";
    // A good appoggiatura returns true and code 68. A wrong direction of leaving gives 73 after a
    // leap up or 74 after a leap down. If the approach or the accent already rules the figure out,
    // the code stays 0. Bit 4 does not free the direction: a leap down from 234 to 211 must still
    // be followed by a step up.
    RunRows({
        {"leapt into upward, resolved downward", Figure::kAppoggiatura, {"clef key 2/2 w@180 | h@211 h@203 |", bass},
         0, 0, {0, 1}, true, 68},
        {"leapt into upward, resolved upward", Figure::kAppoggiatura, {"clef key 2/2 w@180 | h@211 h@219 |", bass}, 0,
         0, {0, 1}, false, 73},
        {"leapt into downward", Figure::kAppoggiatura, {"clef key 2/2 w@234 | h@203 h@211 |", bass}, 0, 0, {0, 1},
         false},
        {"leapt into downward, inverted allowed", Figure::kAppoggiatura, {"clef key 2/2 w@234 | h@203 h@211 |", bass},
         0, Bit(4), {0, 1}, true, 68},
        {"inverted, resolved downward", Figure::kAppoggiatura, {"clef key 2/2 w@234 | h@211 h@203 |", bass}, 0,
         Bit(4), {0, 1}, false, 74},
        {"reached by step", Figure::kAppoggiatura, {"clef key 2/2 w@203 | h@211 h@203 |", bass}, 0, 0, {0, 1},
         false},
        {"unaccented", Figure::kAppoggiatura, {"clef key 2/2 h@180 h@211 | w@203 |", bass}, 0, 0, {0, 1}, false},
        {"unaccented, allowed", Figure::kAppoggiatura, {"clef key 2/2 h@180 h@211 | w@203 |", bass}, 0, Bit(5),
         {0, 1}, true, 68},
    });
}

// Both figures are asked about their first dissonant note, 188, and look both ways from it. For
// the cambiata the line is 196, 188, a leap down to 173 and a step back to 180. The double
// auxiliary starts from 180, touches 188 and 173, and must return to 180.
TEST_F(DissonanceFiguresTest, CambiataAndDoubleAuxiliary)
{
    const std::string bass = "clef:bass key 4/4 w@126 |";
    // The upward cambiata row and the double auxiliary row use the same score: being reached from
    // below rules out the first figure and is required by the second. Length matters as well,
    // since the cambiata is accepted in eighths and refused when its dissonance lasts a full beat.
    RunRows({
        {"a cambiata in eighths", Figure::kCambiata, {"clef key 4/4 q@196 e@196 e@188 e@173 e@180 q@180 |", bass}, 0,
         0, {0, 2}, true},
        {"a cambiata of a beat", Figure::kCambiata, {"clef key 4/4 q@196 q@188 q@173 q@180 |", bass}, 0, 0, {0, 1},
         false},
        {"a cambiata reached upward", Figure::kCambiata, {"clef key 4/4 q@180 e@180 e@188 e@173 e@180 q@180 |", bass},
         0, 0, {0, 2}, false},
        {"a double auxiliary", Figure::kDoubleAuxiliary,
         {"clef key 4/4 q@180 e@180 e@188 e@173 e@180 q@180 |", bass}, 0, 0, {0, 2}, true},
        {"going on past the lower auxiliary", Figure::kDoubleAuxiliary,
         {"clef key 4/4 q@180 e@180 e@188 e@173 e@165 q@165 |", bass}, 0, 0, {0, 2}, false},
    });
}


// Whether a dissonant note stays dissonant while it is held, against a walk
// written here: every slice from its start while it (or the note it is tied
// on into) sounds, against the lowest pitch heard so far. Random songs with
// held and tied notes, read during the walk of a pass and outside one.
struct HeldWalk {
    // Counts the dissonant records compared. The other counters show which kinds of case came up
    // among them, so that a run of easy cases cannot pass for a thorough test.
    int asked = 0;
    int heldOn = 0;   // answers read past the note's first slice
    int turned = 0;   // held notes that turn consonant later
    int atOwnOnset = 0; // struck at the judged slice's onset, answered from its outline
    int mismatches = 0;
};

// The check receives only the analyzer and the slice, so its counts have to be kept outside it.
// The test resets them before it starts.
HeldWalk heldWalk;

// Builds slice after slice from the note's start and stops at the first one where the note clashes
// with nothing, answering false. If the note or the song ends first, it was dissonant throughout
// and the answer is true. It uses none of the analyzer's kept answers about held notes, which
// makes it an independent measure.
bool StaysDissonantByWalking(Analyzer& analyzer, const SliceVoice& record, bool* readPast)
{
    StaffItem* note = record.item;
    Song* owner = record.staff->song;
    // BuildNextSlice moves this local position on, so the analyzer's own walk is not disturbed by
    // the reading ahead.
    uint32_t search = record.startTick;
    // The lowest pitch is kept from slice to slice and never goes up again: a bass note that has
    // stopped still decides whether a later fourth counts as one over the bass. It starts at 375,
    // so higher pitches do not become the bass.
    int bass = 375;
    for (int read = 0;; ++read) {
        AnalyzerSlice later;
        analyzer.BuildNextSlice(owner, &search, &later);
        if (later.IsEmpty())
            return true;
        int k = -1;
        for (int i = 0; i < kSliceVoiceCount && k < 0; ++i)
            if (later.voices[i].item == note)
                k = i;
        // Runs only if the note itself is not in the slice. The note it is tied into is a
        // different item, recognised by its backward tie together with the same voice and pitch;
        // without this step a tied note would seem to end at the tie.
        for (int i = 0; i < kSliceVoiceCount && k < 0 && note->IsTiedForward(); ++i) {
            StaffItem* item = later.voices[i].item;
            if (item && item->IsTiedBackward() && item->GetVoice() == note->GetVoice() &&
                item->GetPitch() == note->GetPitch())
                k = i;
        }
        if (k < 0)
            return true;
        // Read 0 is the slice in which the note starts. Only later ones show that the answer
        // depended on the note being held.
        if (read > 0)
            *readPast = true;
        for (const SliceVoice& voice : later.voices)
            if (voice.pitch != 0 && voice.pitch < bass)
                bass = voice.pitch;
        bool dissonant = false;
        for (int i = 0; i < kSliceVoiceCount; ++i)
            dissonant = dissonant || (i != k && analyzer.IsDissonantPair(later.voices[k].pitch, later.voices[i].pitch, bass));
        // One consonant slice settles the matter, even if the note would clash again later.
        if (!dissonant)
            return false;
    }
}

// Compares both answers for each sounding record that clashes with something. Consonant records
// are skipped, as the question is only about a dissonance that is already there.
void CompareHeldWalks(Analyzer& analyzer, AnalyzerSlice& slice)
{
    DissonanceFigures figures(analyzer);
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        if (slice.voices[v].pitch == 0 || !analyzer.IsDissonantWithAny(&slice, v))
            continue;
        const bool stays = figures.StaysDissonantWhileHeld(slice, v);
        bool readPast = false;
        const bool walked = StaysDissonantByWalking(analyzer, slice.voices[v], &readPast);
        size_t outline = 0;
        // Counts the records for which the analyzer has an outline of the judged slice and the
        // note is struck right at its onset. This shortcut needs its own count, because a random
        // song might otherwise never reach it.
        if (slice.voices[v].startTick == slice.time && analyzer.JudgedSliceOutline(&slice, &outline))
            ++heldWalk.atOwnOnset;
        ++heldWalk.asked;
        heldWalk.heldOn += readPast ? 1 : 0;
        heldWalk.turned += readPast && !walked ? 1 : 0;
        if (stays != walked) {
            ++heldWalk.mismatches;
            ADD_FAILURE() << "slice at " << slice.time << ", record " << v << ": " << stays;
        }
    }
}

// Random songs reach combinations of ties, entries and crossing lengths that no hand-written row
// covers. The fixed seed makes every run use the same songs.
TEST_F(DissonanceFiguresTest, AHeldDissonanceIsJudgedInEverySliceItSoundsIn)
{
    std::mt19937 random(91);
    const char* values[] = {"w", "h", "q", "e", "q.", "h."};
    // Offsets of the seven major-scale steps within an octave, added to a base for each staff: 234
    // at the top, 126 at the bottom and 180 between. Keeping to the scale gives a mixture of
    // consonances and dissonances.
    const int scale[] = {0, 8, 16, 23, 31, 39, 47};
    heldWalk = HeldWalk{};
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        song = std::make_unique<Song>();
        std::vector<std::string> scripts;
        const int staves = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < staves; ++s) {
            std::string script = "clef key 4/4";
            int pitch = 0;
            for (int n = 0; n < 12; ++n) {
                // A tie keeps the pitch and adds "~" to the note already written, giving for
                // example "q@234~ h@234". The first note cannot be tied, since the pitch is still
                // 0 and there is nothing before it.
                const bool tie = pitch != 0 && random() % 4 == 0;
                if (tie)
                    script += "~";
                else
                    pitch = (s == 0 ? 234 : s == staves - 1 ? 126 : 180) + scale[random() % 7];
                script += std::string(" ") + values[random() % 6] + "@" + std::to_string(pitch);
            }
            scripts.push_back(script);
        }
        Write(scripts);
        // Each word makes different intervals dissonant, so the same held notes turn consonant at
        // different moments, or not at all.
        for (uint32_t w4 : {uint32_t{0}, uint32_t{kDissonanceP4thWithBassIsDissonant},
                             uint32_t{kDissonance3rdAnd6thAreDissonant}})
            LookInPassAndApart(w4, CompareHeldWalks);
    }
    EXPECT_EQ(heldWalk.mismatches, 0);
    // The songs hold what the walks are there for.
    EXPECT_GT(heldWalk.heldOn, 20) << heldWalk.asked;
    // Without notes that turn consonant, a method that always answered true would pass.
    EXPECT_GT(heldWalk.turned, 5) << heldWalk.asked;
    EXPECT_GT(heldWalk.atOwnOnset, 20) << heldWalk.asked;
}


// The records held into a slice, against the notes themselves: a record
// whose note began before the slice's onset or is tied from the note
// before. Asked twice of each slice, in a pass (where the judged slice's
// answer is kept while it is judged) and outside one.
struct HeldCount {
    // Besides the slices seen and the held records found, this counts the harder kind of held
    // record separately.
    int slices = 0;
    int held = 0;
    int tied = 0; // held records struck at the onset, tied on from before
    int mismatches = 0;
};

HeldCount heldCount;

// Builds the expected mask with one bit for each record, from the notes' own times and ties.
// Silent records and records without a note get no bit.
void CompareHeldRecords(Analyzer& analyzer, AnalyzerSlice& slice)
{
    uint32_t expected = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& record = slice.voices[i];
        if (record.pitch == 0 || !record.item)
            continue;
        // Two tests are needed: a tied-on note begins exactly at the slice's onset, so its time
        // alone makes it look newly struck.
        const bool before = static_cast<uint32_t>(record.item->GetTime()) < slice.time;
        const bool tied = record.item->IsTiedBackward();
        if (before || tied)
            expected |= 1u << i;
        heldCount.tied += !before && tied ? 1 : 0;
    }
    ++heldCount.slices;
    heldCount.held += std::popcount(expected);
    // The second request may be answered from what the first one stored, and it has to give the
    // same mask.
    for (int ask = 0; ask < 2; ++ask)
        if (analyzer.HeldRecords(&slice) != expected) {
            ++heldCount.mismatches;
            ADD_FAILURE() << "slice at " << slice.time << ", ask " << ask;
        }
}

TEST_F(DissonanceFiguresTest, TheHeldRecordsAreThoseOfNotesSoundingOnFromBefore)
{
    heldCount = HeldCount{};
    // The songs hold notes over moving voices, tie them across barlines in the top and middle
    // staves, and in the last one tie a lower voice in triple time. The 234 held over the quarters
    // 180 and 188 is the simple case, and the second 234 of the tied pair is the tied case.
    const std::vector<std::vector<std::string>> songs = {
        {"clef key 4/4 h@234 h@234~ | h@234 h@227 |", "clef key 4/4 q@180 q@188 q@196 q@180 | w@157 |"},
        {"clef key 4/4 w@234~ | h@234 q@227 q@219 |", "clef key 4/4 h@188 h@180~ | q@180 q@173 h@165 |",
         "clef:bass key 4/4 q@126 q@134 q@142 q@126 | w@126 |"},
        {"clef key 3/4 h.@211 | q@203 h@196 |", "clef key 3/4 q@180 q@180 q@180~ | h.@180 |"},
    };
    for (const std::vector<std::string>& scripts : songs) {
        song = std::make_unique<Song>();
        Write(scripts);
        LookInPassAndApart(0, CompareHeldRecords);
    }
    // Both the pass and the separately cut slices add to this one total.
    EXPECT_EQ(heldCount.mismatches, 0);
    // The songs hold notes held on and tied on.
    EXPECT_GT(heldCount.held, 10) << heldCount.slices;
    // Tied records are the ones a check by time alone would miss, so some have to be present.
    EXPECT_GT(heldCount.tied, 3) << heldCount.slices;
}

// The records that clash with a record, as the dissonance checks read them
// from the pairs the classifications work out once: each pair judged here
// against the slice's lowest pitch (under the bass ceiling), for the judged
// slice, a slice the walk keeps, a slice cut outside a pass and one with an
// empty record between sounding ones.
struct ClashCount {
    // Counts records compared and, apart from them, those with at least one clash. If nothing
    // clashed, empty masks would agree on both sides and prove nothing.
    int compared = 0;
    int clashing = 0;
    int mismatches = 0;
};

ClashCount clashCount;

// Works out each record's mask of clashing partners pair by pair and compares it with the
// analyzer's answer. `which` names the kind of slice in a failure message. A record with pitch 0
// must clash with nothing and must not appear in another record's mask.
void CompareClashes(Analyzer& analyzer, const AnalyzerSlice& slice, const char* which)
{
    // Unlike the walk over a held note above, the lowest pitch here is that of this one slice. It
    // decides whether a fourth lies over the bass.
    int lowest = 375;
    for (const SliceVoice& voice : slice.voices)
        if (voice.pitch != 0 && voice.pitch < lowest)
            lowest = voice.pitch;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        uint32_t expected = 0;
        for (int i = 0; i < kSliceVoiceCount; ++i)
            if (i != v && slice.voices[i].pitch != 0 && slice.voices[v].pitch != 0 &&
                analyzer.IsDissonantPair(slice.voices[v].pitch, slice.voices[i].pitch, lowest))
                expected |= 1u << i;
        const uint32_t found = analyzer.ClashingRecords(&slice, v);
        ++clashCount.compared;
        clashCount.clashing += expected != 0 ? 1 : 0;
        if (found != expected) {
            ++clashCount.mismatches;
            ADD_FAILURE() << which << " slice at " << slice.time << ", record " << v << ": " << found << " for "
                          << expected;
        }
    }
}

// Asks the same question of four forms of one slice, because the analyzer may take the pairs from
// a different place for each: worked out afresh, made by a classification, kept by the walk, or
// belonging to a changed copy.
void CompareClashesInWalk(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Once before and once after a classification has made the pairs.
    CompareClashes(analyzer, slice, "given");
    // Called only for what it does to the stored pairs; its outputs are not wanted, hence the null
    // pointers.
    analyzer.ClassifyDissonance(&slice, 0, nullptr, nullptr);
    CompareClashes(analyzer, slice, "classified");
    // The slice returned below may be built in here, so this has to live as long as the reference
    // to it is used.
    std::optional<AnalyzerSlice> scratch;
    const AnalyzerSlice& kept = analyzer.SliceAt(slice.time, analyzer.song, scratch);
    CompareClashes(analyzer, kept, "kept");
    // The copy has the same time as the original but different pitches. An answer looked up by
    // time alone would still include the silenced record. More than two voices are required so
    // that at least one pair is left.
    AnalyzerSlice gapped = slice;
    if (gapped.CountVoices() > 2) {
        gapped.voices[1].pitch = 0;
        CompareClashes(analyzer, gapped, "gapped");
    }
}

TEST_F(DissonanceFiguresTest, TheClashingRecordsAreThoseOfEachPair)
{
    std::mt19937 random(17);
    const char* values[] = {"h", "q", "e", "q."};
    clashCount = ClashCount{};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        song = std::make_unique<Song>();
        std::vector<std::string> scripts;
        const int staves = 3 + static_cast<int>(random() % 2);
        for (int s = 0; s < staves; ++s) {
            std::string script = "clef key 4/4";
            for (int n = 0; n < 8; ++n)
                script += std::string(" ") + values[random() % 4] + "@" + std::to_string(126 + 27 * s + static_cast<int>(random() % 60));
            // Each staff starts 27 above the one below, while its pitches spread over 60 steps, so
            // neighbouring staves often cross. The bass is then not always in the lowest staff,
            // and the pitches are not limited to a scale.
            scripts.push_back(script);
        }
        Write(scripts);
        // The words cover the plain case and each bit that changes what a pair counts as. The
        // third sets the fourth and tritone bits together, since both depend on where the bass is.
        for (uint32_t w4 : {uint32_t{0}, uint32_t{kDissonanceP4thWithBassIsDissonant},
                            uint32_t{kDissonanceP4thWithBassIsDissonant | kDissonanceAug4thAndDim5ConsonantWithoutBass},
                            uint32_t{kDissonance3rdAnd6thAreDissonant}})
            LookInPassAndApart(w4, CompareClashesInWalk);
    }
    EXPECT_EQ(clashCount.mismatches, 0);
    EXPECT_GT(clashCount.clashing, 50) << clashCount.compared;
}

TEST_F(DissonanceFiguresTest, TheClashingRecordsFollowTheWordAndThePitchesPassAfterPass)
{
    // One analyzer over one song, pass after pass: a pass with the word
    // changed, then passes with notes moved, find the pairs of each pair as
    // the slices then stand, not those an earlier pass found.
    std::mt19937 random(23);
    const char* values[] = {"h", "q", "e", "q."};
    std::vector<std::string> scripts;
    for (int s = 0; s < 4; ++s) {
        std::string script = "clef key 4/4";
        for (int n = 0; n < 10; ++n)
            script += std::string(" ") + values[random() % 4] + "@" + std::to_string(126 + 27 * s + static_cast<int>(random() % 60));
        scripts.push_back(script);
    }
    Write(scripts);
    clashCount = ClashCount{};
    // One analyzer serves all the passes on purpose: pairs left over from an earlier pass can only
    // do harm if the analyzer lives on.
    Analyzer analyzer(nullptr);
    analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, CompareClashesInWalk);
    analyzer.SetOptions(kAnalyzerSilentMode);
    // Each changed word appears twice in a row. Passes 1 and 3 change only the word, and passes 2
    // and 4 keep it and change only the notes, so a failure tells which change went unnoticed.
    const uint32_t words[] = {0, kDissonanceP4thWithBassIsDissonant, kDissonanceP4thWithBassIsDissonant,
                              kDissonance3rdAnd6thAreDissonant, kDissonance3rdAnd6thAreDissonant};
    for (int pass = 0; pass < 5; ++pass) {
        SCOPED_TRACE(pass);
        CounterpointStyleRecord style;
        style.ruleWords[0] = 1u << 4;
        style.ruleWords[4] = words[pass];
        analyzer.SetStyleRecord(&style);
        if (pass == 2 || pass == 4) {
            // Every third note of each staff a fourth, a tritone or a step off.
            for (int staff = 0; staff < 4; ++staff) {
                int index = 0;
                for (StaffItem* item = song->staves[staff]->firstItem; item; item = item->GetNext()) {
                    // The index counts notes only. Pass 2 moves the third, sixth and later notes
                    // in steps of three, and pass 4 starts from the second, so a different group
                    // moves each time.
                    if (item->kind == kStaffItemNote && index++ % 3 == pass % 3) {
                        // Odd staves go up by 23. Even ones go down, the first by 24 and the third
                        // by 22, so the intervals between the staves change and not just their
                        // height.
                        ASSERT_TRUE(Analyzer::SetNotePitch(item, item->GetPitch() + (staff % 2 ? 23 : -24 + staff)));
                    }
                }
            }
            // The song is timed again after the edits and before the next pass reads it.
            TestSupport::RetimeSong(*song);
        }
        const int before = clashCount.compared;
        analyzer.Analyze(song.get());
        // Shows that the check ran in this very pass. If a pass skipped it, the final count of
        // mismatches would stay 0 for the wrong reason.
        EXPECT_GT(clashCount.compared, before);
    }
    EXPECT_EQ(clashCount.mismatches, 0);
    EXPECT_GT(clashCount.clashing, 50) << clashCount.compared;
}

} // namespace
