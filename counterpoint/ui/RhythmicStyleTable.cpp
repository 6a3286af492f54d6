// The rhythmic panel's table: rules of w2, exceptions of w3. An exception
// switches its rule on; every box shows its own bit, except that of the
// species rhythms only the highest set one shows, and choosing one clears
// the other four.

#include "counterpoint/ui/StyleFamilyTable.h"

namespace {

using StyleTable::Box;
using StyleTable::kThird;
using StyleTable::Separator;

using namespace CantavoCore;

// As with the melodic bits, the mask must hold a single bit; its position becomes the index within
// the word.
StyleBit W2(RhythmicRuleBits bit) { return StyleTable::NamedBit(2, bit); }
StyleBit W3(RhythmicExceptionBits bit) { return StyleTable::NamedBit(3, bit); }

constexpr int kSpeciesCount = 5;
// Kept in species order, because Species uses the position twice: species n is read at index n -
// 1, and a later position takes precedence over an earlier one when both bits are set.
constexpr RhythmicRuleBits kSpeciesBits[kSpeciesCount] = {kRhythmicFirstSpeciesRhythm, kRhythmicSecondSpeciesRhythm,
                                                          kRhythmicThirdSpeciesRhythm, kRhythmicFourthSpeciesRhythm,
                                                          kRhythmicFifthSpeciesRhythm};

// `species` must be 1 to 5, as it indexes the table unchecked. It also serves as the row, so 3rd
// species lies 50 below the top of its group. These are check boxes, so clicking the chosen one
// off leaves no species set.
StyleFamilyEntry Species(const char* label, int species)
{
    const int own = species - 1;
    StyleFamilyEntry entry = Box(label, W2(kSpeciesBits[own]), 0, 10, 1, -20, species);
    for (int other = 0; other < kSpeciesCount; ++other) {
        if (other != own)
            entry.excludes.push_back(W2(kSpeciesBits[other]));
        // Later species hide earlier ones. For species 3, own is 2: it excludes indexes 0, 1, 3
        // and 4 but is hidden by 3 and 4 only. If a stored style has species 2 and 4 set, just 4
        // shows; clicking 4 off lets 2 show again.
        if (other > own)
            entry.shownUnless.push_back(W2(kSpeciesBits[other]));
    }
    return entry;
}

std::vector<StyleFamilyEntry> RhythmicEntries()
{
    std::vector<StyleFamilyEntry> e;
    // Its bit is in w3, but it names no rule to switch on, so a click changes this bit alone.
    e.push_back(Box("'Rapid' means 1/2 beat or less (if not checked, 'rapid' means only less than 1/2 beat)",
                    W3(kRhythmicDefineRapid), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(
        Box("Passages should begin with notes a beat or more in value", W2(kRhythmicBeginWithLongNote), 0, 10, 0.6, 0));
    // The row has to be written out to reach the last argument, the rule to switch on. With no
    // shownWhile set, the box keeps showing its bit even when a style is loaded whose rule is off.
    e.push_back(Box("Shorter notes OK if starting offbeat", W3(kRhythmicAllowShortBeginningsIfOffbeat), 0.6, 0, 0.4, 0,
                    1, {W2(kRhythmicBeginWithLongNote)}));
    e.push_back(Separator());
    e.push_back(Box("Voices should not enter together", W2(kRhythmicNoSimultaneousBeginning), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(Box("Rapid notes should move by step only", W2(kRhythmicRapidByStepOnly), 0, 10, 0.5, 0));
    e.push_back(Box("Allow rapid 4th or 3rd if compensated by step", W3(kRhythmicAllowRapid4thIfCompensated), 0.5, 0,
                    0.5, 0, 1, {W2(kRhythmicRapidByStepOnly)}));
    e.push_back(Separator());
    e.push_back(
        Box("Rapid notes should begin in an unaccented position", W2(kRhythmicRapidShouldBeginOffbeat), 0, 10, 1, -20));
    e.push_back(Separator());
    e.push_back(Box("Avoid anapest (short, short, long) on a beat if beginning a phrase",
                    W2(kRhythmicAvoidBeginningWithAccentedAnapest), 0, 10, 1, -20));
    e.push_back(Separator());
    // The rule box reaches under the exceptions, which lie above it; its label stays clear.
    e.push_back(Box("Avoid rapid notes", W2(kRhythmicAvoidRapidNotes), 0, 10, 0.5, 0));
    e.push_back(Box("Allow up to value of one beat per measure per voice", W3(kRhythmicAllowRapidTo1Beat), kThird, 0,
                    0.5, 0, 1, {W2(kRhythmicAvoidRapidNotes)}));
    // Row 2 of the same column as the exception above. Both can be on, since neither excludes the
    // other, and either one switches the rule on.
    e.push_back(Box("Allow up to value of one half measure per voice", W3(kRhythmicAllowRapidTo1HalfBar), kThird, 0,
                    0.5, 0, 2, {W2(kRhythmicAvoidRapidNotes)}));
    e.push_back(Separator());
    e.push_back(Box("The first note of a tie must be the same length or double the length of the second note",
                    W2(kRhythmicTieFirstNoteSameOrDouble), 0, 10, 1, -20));
    e.push_back(Box("The first note of a tie must be longer than the second", W2(kRhythmicTieFirstNoteLonger), 0, 10, 1,
                    -20, 2));
    e.push_back(Box("The first note of a tie must be a beat or more in value", W2(kRhythmicTieFirstNoteBeatOrMore), 0,
                    10, 1, -20, 3));
    e.push_back(Box("The first note of a tie must be no more than half a measure in value",
                    W2(kRhythmicTieFirstNoteHalfMeasureLimit), 0, 10, 1, -20, 4));
    e.push_back(Separator());
    e.push_back(StyleTable::Label(
        "Species styles. Normally one voice follows the species while others are all note-against-note:", 0, 10, 1,
        -20));
    // Starts a new group without a line, so the rows count from 1 again. Without it, 1st species
    // in row 1 would lie on top of the label.
    e.push_back(StyleTable::Gap(30));
    e.push_back(Species("Observe 1st Species rhythm (note against note)", 1));
    e.push_back(Species("Observe 2nd Species rhythm (one part moves 2:1* with values of others)", 2));
    e.push_back(Species("Observe 3rd Species rhythm (one part moves 4:1* with values of others)", 3));
    e.push_back(Species("Observe 4th Species rhythm (one part moves 2:1* with others, and syncopated)", 4));
    e.push_back(
        Species("Observe 5th Species rhythm (one part combines species 1-4 while others remain in 1st species)", 5));
    // Measured from row 5, the last species, so the note below starts 100 + 40 = 140 under the top
    // of the species group.
    e.push_back(StyleTable::Gap(40));
    e.push_back(StyleTable::Label(
        "*In the usual duple time. But in triple time 2nd species can be 3:1 and 3rd species 6:1.", 0, 10, 1, -20));
    e.push_back(StyleTable::End(40));
    return e;
}

} // namespace

const StyleFamily& RhythmicStyleFamily()
{
    // Created once, on first use. The {2, 3} must match the words that W2 and W3 address.
    static const StyleFamily family{"RhythmicStylePanel", "Rhythmic aspects of melody", "Rhythmic Style", {2, 3},
                                    RhythmicEntries()};
    return family;
}
