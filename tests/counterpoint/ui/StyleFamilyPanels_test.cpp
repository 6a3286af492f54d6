// The rhythmic, independence, dissonance and harmonic panels of the style
// editor, driven through their boxes offscreen. Each panel's boxes are typed
// here a second time, apart from the tables the panels are built from.

#include "counterpoint/ui/StyleFamilyView.h"
#include "tests/counterpoint/ui/StylePanelSupport.h"

#include "counterpoint/style/CounterpointStyle.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;
using namespace StylePanelTests;

namespace {

using WordBit = std::pair<int, int>;

// One box as the panel shows it, in display order: its label, its bit and
// the bits switching it on also sets.
struct TypedBox {
    const char* label;
    // A pair of word index and bit number, not a mask: {4, 18} means bit 18 of ruleWords[4].
    WordBit bit;
    // Holds the full chain of bits above this one, not just the nearest. A box two levels deep
    // lists both its parent and its grandparent, and the tests don't follow links from row to row.
    // Empty for a box that stands by itself.
    std::vector<WordBit> also;
};

// Words 4 and 5. A box's number is its index here plus one, and the edge cases and layout tests
// use those numbers, so inserting or moving a row shifts them. Display order isn't bit order: box
// 4 is bit 15 and box 6 is bit 3. Exceptions mostly sit in word 5, but box 7 is an exception kept
// in word 4, so the word alone doesn't tell a rule from an exception.
const std::vector<TypedBox> kDissonanceBoxes = {
    {"Treat the 3rd and 6th as dissonant (could be used for a very early polyphonic style)", {4, 0}, {}},
    {"Treat a perfect 4th with the bass as dissonant", {4, 1}, {}},
    {"Treat the aug. 4th and dim. 5th as consonant if not involving bass", {4, 2}, {}},
    {"Treat the min. or dim. 7th of a chord as 'essential'", {4, 15}, {}},
    {"Allow free dissonance between essential tones", {5, 26}, {{4, 15}}},
    {"Avoid all dissonance (as in 1st species)", {4, 3}, {}},
    {"Allow 'essential' dissonances", {4, 19}, {{4, 3}}},
    {"Avoid leaping to dissonance", {4, 4}, {}},
    {"Allow an unaccented leap to an anticipation", {5, 0}, {{4, 4}}},
    {"Allow if leap is between essential tones", {5, 1}, {{4, 4}}},
    {"Allow leap to suspension", {5, 6}, {{4, 4}}},
    {"Allow leap to dissonance in cambiata", {5, 2}, {{4, 4}}},
    {"Leap in cambiata must be downward", {4, 18}, {{4, 4}, {5, 2}}},
    {"Allow appoggiatura", {5, 3}, {{4, 4}}},
    {"Allow inverted appoggiatura", {5, 4}, {{4, 4}}},
    {"Allow unaccented appoggiatura", {5, 5}, {{4, 4}}},
    {"Avoid beginning dissonant tones simultaneously", {4, 5}, {}},
    {"Avoid accented dissonances (below exceptions can include those listed above for appoggiatura)", {4, 6}, {}},
    {"Allow suspension", {5, 7}, {{4, 6}}},
    {"Require suspension preparation to be equal to or longer than dissonance", {4, 7}, {{4, 6}, {5, 7}}},
    {"Allow delayed resolution of suspension", {5, 8}, {{4, 6}, {5, 7}}},
    {"Require unaccented preparation of suspension", {4, 8}, {{4, 6}, {5, 7}}},
    {"Allow 'repeated note' suspension", {5, 9}, {{4, 6}, {5, 7}}},
    {"Allow 'consonant fourth' preparation of suspension", {5, 28}, {{4, 6}, {5, 7}}},
    {"Avoid using note of resolution in dissonant sonority if less than 4 parts", {4, 9}, {{4, 6}, {5, 7}}},
    {"Allow upward resolution of suspension", {5, 10}, {{4, 6}, {5, 7}}},
    {"Avoid continued 6th in a 4-3 suspension", {4, 10}, {{4, 6}, {5, 7}}},
    {"Allow accented passing or neighbor tones", {5, 11}, {{4, 6}}},
    {"Accented passing tones must resolve downward", {4, 22}, {{4, 6}, {5, 11}}},
    {"Allowed accented dissonances should resolve to imperfect consonances (3rds or 6ths)", {4, 11}, {{4, 6}}},
    {"Allow 9-8", {5, 12}, {{4, 6}, {4, 11}}},
    {"Allow 2-1", {5, 14}, {{4, 6}, {4, 11}}},
    {"Allow 4-5", {5, 13}, {{4, 6}, {4, 11}}},
    {"Accented dissonances must be at least one beat in value", {4, 12}, {{4, 6}}},
    {"Can be shorter if on weak beat", {5, 15}, {{4, 6}, {4, 12}}},
    {"Upper tone of an accented 7th and lower tone of an accented 2nd should resolve downward", {4, 16}, {{4, 6}}},
    {"Allow pedal tone dissonance", {5, 16}, {{4, 6}}},
    {"Pedal must be tonic or dominant", {4, 13}, {{4, 6}, {5, 16}}},
    {"Resolve dissonance immediately by step", {4, 14}, {}},
    {"Allow cambiata", {5, 18}, {{4, 14}}},
    {"Allow double auxiliary", {5, 19}, {{4, 14}}},
    {"Allow indirect resolution of 4th", {5, 20}, {{4, 14}}},
    {"Allow escape tone", {5, 17}, {{4, 14}}},
    {"Escape must be downward", {4, 17}, {{4, 14}, {5, 17}}},
    {"Allow intervening essential tone", {5, 21}, {{4, 14}}},
    {"Essential dissonance can serve as resolution", {5, 22}, {{4, 14}}},
    {"Allow 2 successive dissonances if rapid, stepwise in same direction, and first is unaccented", {5, 23}, {{4, 14}}},
    {"Allow 2 successive dissonances if rapid and stepwise in same direction", {5, 24}, {{4, 14}}},
    {"Allow 2 successive dissonances if the second is an anticipation", {5, 25}, {{4, 14}}},
    {"Avoid upper auxiliary tones (upper neighbor tones)", {4, 20}, {}},
    {"Allow upper auxiliary if note of return is longer", {5, 29}, {{4, 20}}},
    {"Avoid anticipation (unaccented dissonance resolved by movement of other voices)", {4, 21}, {}},
};

// Words 8 and 9. Box 36 names only {8, 12} as its rule, which holds from an empty style; with the
// crossing bit {8, 13} already set it adds nothing, as IndependenceEdgeCases checks. The same
// label can occur twice, as with boxes 2 and 30, so a label doesn't identify a box but its number
// does.
const std::vector<TypedBox> kIndependenceBoxes = {
    {"Avoid parallel fifths and octaves between adjacent notes", {8, 0}, {}},
    {"Allow if syncopated", {9, 0}, {{8, 0}}},
    {"Allow 5ths if contrary and one voice is inner", {9, 1}, {{8, 0}}},
    {"Allow if at least one voice is 'nonessential'", {9, 2}, {{8, 0}}},
    {"Avoid parallel fifths and octaves between any part of a beat and an accented note on the next beat", {8, 1}, {}},
    {"Allow if first notes do not begin simultaneously", {9, 3}, {{8, 1}}},
    {"Allow if both first notes are offbeat", {9, 4}, {{8, 1}}},
    {"Allow if intervening notes are concords", {9, 5}, {{8, 1}}},
    {"Avoid parallel fifths and octaves between notes on adjacent accents", {8, 2}, {}},
    {"Allow if the faster voice leaps by more than a 3rd from the first perfect interval", {9, 6}, {{8, 2}}},
    {"Allow if an intervening note is concordant", {9, 7}, {{8, 2}}},
    {"Avoid parallel fifths and octaves between notes immediately following adjacent accents", {8, 3}, {}},
    {"Allow if each of the notes forming the parallel is approached from a different direction", {9, 8}, {{8, 3}}},
    {"Allow if either perfect interval is 'nonessential' (not part of the prevailing harmony)", {9, 9}, {{8, 3}}},
    {"Avoid 'direct' or 'hidden' fifths or octaves (similar motion to those intervals)", {8, 4}, {}},
    {"Allow if disguised by syncopation", {9, 10}, {{8, 4}}},
    {"Allow at cadence in 3 or more voices", {9, 11}, {{8, 4}}},
    {"Allow if one voice is inner and exposed voice moves by step", {9, 12}, {{8, 4}}},
    {"Allow direct 5th in outer parts if upper voice moves by step", {9, 13}, {{8, 4}}},
    {"Allow direct 5th or 8va in outer parts if upper voice moves by step", {9, 14}, {{8, 4}}},
    {"Avoid leaping motion in two voices moving to a perfect interval", {8, 5}, {}},
    {"Allow if either is an inner voice", {9, 15}, {{8, 5}}},
    {"Of two voices leaping similarly only one can leap > 4th, unless an 8va", {8, 6}, {}},
    {"Allow if either is an inner voice", {9, 16}, {{8, 6}}},
    {"Avoid similar motion in more than 2 voices at once (can't use this if >4 voices)", {8, 7}, {}},
    {"Avoid similar motion in outer voices", {8, 8}, {}},
    {"Avoid similar motion from a 2nd to a 3rd", {8, 9}, {}},
    {"Avoid parallel fourths", {8, 10}, {}},
    {"Allow if combined with pitch class a 6th above lower tone of the 4th", {9, 17}, {{8, 10}}},
    {"Allow if syncopated", {9, 18}, {{8, 10}}},
    {"Allow if at least one pitch is 'nonessential'", {9, 19}, {{8, 10}}},
    {"Avoid parallel thirds if they produce a tritone", {8, 11}, {}},
    {"Allow if no more than one pair in succession", {9, 20}, {{8, 11}}},
    {"Avoid overlapping voices (a voice rising above or falling below previous pitch in another voice)", {8, 12}, {}},
    {"Avoid crossing voices", {8, 13}, {}},
    {"Allow an overlap or crossing in upper voices if 3 or more parts", {9, 21}, {{8, 12}}},
    {"Avoid more than 3 successive same intervals in the same voices (allowed in 3+ parts or when crossing)",
     {8, 14},
     {}},
    {"Avoid following a perfect consonance with another in the same voices", {8, 15}, {}},
    {"Allow if one moves stepwise", {9, 24}, {{8, 15}}},
    {"Avoid unisons", {8, 16}, {}},
    {"Allow in initial or final sonority", {9, 22}, {{8, 16}}},
    {"Allow if not first note of a measure", {9, 23}, {{8, 16}}},
};

// Words 6 and 7. The last box is bit 15 of word 6, shown after bits 16 and 17. Word 6 bit 18 and
// word 7 bit 17 have no row here, and HarmonicEdgeCases uses them to check that clicks leave such
// bits alone.
const std::vector<TypedBox> kHarmonicBoxes = {
    {"Begin and end each work or major section with perfect unisons, fifths, or octaves", {6, 0}, {}},
    {"Allow full major triad at beginning or end if three parts or more", {7, 0}, {{6, 0}}},
    {"Allow imperfect consonance in a voice entering late, if 3 parts or more", {7, 1}, {{6, 0}}},
    {"Do not place a 5th or third below the cantus firmus at either the beginning or the end", {6, 1}, {}},
    {"Avoid empty fifths/fourths (a triad missing its third)", {6, 2}, {}},
    {"Allow in passing if the missing tone is present in the same beat", {7, 2}, {{6, 2}}},
    {"Allow at the beginning or end", {7, 3}, {{6, 2}}},
    {"Require the major third in a closing sonority even if thirds are not required elsewhere", {6, 3}, {}},
    {"Require the fifth or fourth in each sonority if there are three or more parts", {6, 4}, {}},
    {"Avoid doubling", {6, 5}, {}},
    {"Allow if three voices or more", {7, 4}, {{6, 5}}},
    {"Avoid doubling a major third", {6, 6}, {}},
    {"Allow if neither doubled voice is the highest in sonority", {7, 5}, {{6, 6}}},
    {"Avoid doubling a seventh", {6, 7}, {}},
    {"Require at least three different pitch classes when texture is four or more voices", {6, 8}, {}},
    {"Not required at beginning or end", {7, 6}, {{6, 8}}},
    {"Leading tone should not be doubled when harmony is moving to the tonic chord", {6, 9}, {}},
    {"Allow if syncopated", {7, 7}, {{6, 9}}},
    {"Allow if harmony is not dominant (not V, V7, or vii dim)", {7, 8}, {{6, 9}}},
    {"Leading tone should move to the tonic if harmony is dominant", {6, 10}, {}},
    {"Only necessary if combined with subdominant degree", {7, 9}, {{6, 10}}},
    {"Not required if leading tone is an inner voice", {7, 10}, {{6, 10}}},
    {"Allow if moving to the submediant instead of tonic", {7, 11}, {{6, 10}}},
    {"Avoid chromatic cross relation (using in close proximity both a pitch and its chromatically altered form)",
     {6, 11},
     {}},
    {"Allow if not adjacent", {7, 12}, {{6, 11}}},
    {"Allow if not in the same measure and not adjacent", {7, 13}, {{6, 11}}},
    {"Allow in case of simultaneous differing forms of minor (raised and natural 6th and 7th degrees)",
     {7, 14},
     {{6, 11}}},
    {"Avoid tritone false relation in 2 parts", {6, 12}, {}},
    {"Allow if nonessential", {7, 15}, {{6, 12}}},
    {"Allow if not stepwise", {7, 16}, {{6, 12}}},
    {"Place only perfect consonances in accented positions", {6, 13}, {}},
    {"Avoid harmonic syncopation (beginning a harmony on weak beat and carrying onto strong)", {6, 14}, {}},
    {"Remain in mode, except for conventional departures", {6, 16}, {}},
    {"Require minimum 2 chord changes per measure", {6, 17}, {}},
    {"Write to specified harmony if supplied", {6, 15}, {}},
};

// Words 2 and 3. Box 1 lives in word 3 although it has no rule above it. Boxes 16 to 20 are bits
// 10 to 14 of word 2, the species rhythms, which exclude one another when clicked; the rows can't
// express that, so IsSpecies and RhythmicEdgeCases carry it.
const std::vector<TypedBox> kRhythmicBoxes = {
    {"'Rapid' means 1/2 beat or less (if not checked, 'rapid' means only less than 1/2 beat)", {3, 4}, {}},
    {"Passages should begin with notes a beat or more in value", {2, 0}, {}},
    {"Shorter notes OK if starting offbeat", {3, 0}, {{2, 0}}},
    {"Voices should not enter together", {2, 1}, {}},
    {"Rapid notes should move by step only", {2, 2}, {}},
    {"Allow rapid 4th or 3rd if compensated by step", {3, 1}, {{2, 2}}},
    {"Rapid notes should begin in an unaccented position", {2, 3}, {}},
    {"Avoid anapest (short, short, long) on a beat if beginning a phrase", {2, 4}, {}},
    {"Avoid rapid notes", {2, 5}, {}},
    {"Allow up to value of one beat per measure per voice", {3, 2}, {{2, 5}}},
    {"Allow up to value of one half measure per voice", {3, 3}, {{2, 5}}},
    {"The first note of a tie must be the same length or double the length of the second note", {2, 6}, {}},
    {"The first note of a tie must be longer than the second", {2, 7}, {}},
    {"The first note of a tie must be a beat or more in value", {2, 8}, {}},
    {"The first note of a tie must be no more than half a measure in value", {2, 9}, {}},
    {"Observe 1st Species rhythm (note against note)", {2, 10}, {}},
    {"Observe 2nd Species rhythm (one part moves 2:1* with values of others)", {2, 11}, {}},
    {"Observe 3rd Species rhythm (one part moves 4:1* with values of others)", {2, 12}, {}},
    {"Observe 4th Species rhythm (one part moves 2:1* with others, and syncopated)", {2, 13}, {}},
    {"Observe 5th Species rhythm (one part combines species 1-4 while others remain in 1st species)", {2, 14}, {}},
};

struct Panel {
    const char* name;
    // A function rather than a reference, so the family is fetched when a test runs and not while
    // this file's constants are being initialised.
    const StyleFamily& (*family)();
    const std::vector<TypedBox>* boxes;
    // The two indices into ruleWords that the family edits, compared with the family's own record
    // of them.
    std::array<int, 2> words;
};

// The tests that loop over the panels take their cases from here. The melodic family isn't in it
// and has no typed table in this file; it joins only in HeadingsAndTextLinesFit.
const Panel kPanels[] = {
    {"rhythmic", RhythmicStyleFamily, &kRhythmicBoxes, {2, 3}},
    {"dissonance", DissonanceStyleFamily, &kDissonanceBoxes, {4, 5}},
    {"harmonic", HarmonicStyleFamily, &kHarmonicBoxes, {6, 7}},
    {"independence", IndependenceStyleFamily, &kIndependenceBoxes, {8, 9}},
};

// A view of the family at the panel's width, its boxes numbered from 1.
struct PanelView {
    // The view is built first because Boxes walks it; this relies on view being declared before
    // boxes. Slot 0 of the list isn't a box, which is why the loops start at 1 and sizes are
    // compared with the table's size plus one.
    explicit PanelView(const StyleFamily& family) : view(family, 700, nullptr), boxes(Boxes(&view)) {}
    // Starts from a style whose only set words are those given.
    void Start(std::vector<std::pair<int, uint32_t>> words)
    {
        CounterpointStyle style;
        // Clears whatever words a new CounterpointStyle begins with, so a case that names no words
        // really starts from nothing.
        std::fill(std::begin(style.ruleWords), std::end(style.ruleWords), 0u);
        for (auto [word, value] : words)
            style.ruleWords[word] = value;
        // The style is a local, so the address is good only during this call; the tests read the
        // outcome back through getStyle().
        view.setTargetStyle(&style);
    }
    uint32_t W(int word) const { return view.getStyle().ruleWords[word]; }
    std::vector<int> On() const
    {
        // Built in ascending box number, so it can be compared directly with another ascending
        // list.
        std::vector<int> on;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i]->isChecked())
                on.push_back(static_cast<int>(i));
        return on;
    }

    // Must stay above boxes: members are initialised in declaration order, and the pointers in
    // boxes belong to widgets inside this view.
    StyleFamilyView view;
    std::vector<QAbstractButton*> boxes;
};

// Picks out the one group of bits where a set bit may show as an unchecked box, since a higher
// species hides a lower one. The range has to follow the last five rows of kRhythmicBoxes.
bool IsSpecies(WordBit bit) { return bit.first == 2 && bit.second >= 10 && bit.second <= 14; }

TEST(StyleFamilyPanels, EachPanelHasItsBoxesAndLabelsInOrder)
{
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        PanelView v(panel.family());
        // Checks that the family edits the same word pair as the typed table assumes, before any
        // bits are compared.
        EXPECT_EQ(panel.family().words, panel.words);
        // ASSERT, because the loop below reads the typed table at i - 1 and would run past its end
        // if the view had more boxes.
        ASSERT_EQ(v.boxes.size(), panel.boxes->size() + 1);
        for (size_t i = 1; i < v.boxes.size(); ++i)
            EXPECT_EQ(v.boxes[i]->text().toStdString(), (*panel.boxes)[i - 1].label) << "box " << i;
    }
}

// From an empty style each box sets its bit and the bits it also sets, and
// shows their boxes on; switched off it clears its own bit only.
TEST(StyleFamilyPanels, EveryBoxSetsItsBitAndTheBitsAboveIt)
{
    for (const Panel& panel : kPanels) {
        PanelView v(panel.family());
        const std::vector<TypedBox>& table = *panel.boxes;
        for (size_t i = 0; i < table.size(); ++i) {
            const int box = static_cast<int>(i) + 1;
            SCOPED_TRACE(std::string(panel.name) + " box " + std::to_string(box));
            // The same view serves the whole table, so each round wipes the words left by the box
            // before it.
            v.Start({});
            // Gathers the box's own bit with those above it. For dissonance box 13 that is {4, 4},
            // {4, 18} and {5, 2}.
            std::set<WordBit> set{table[i].bit};
            set.insert(table[i].also.begin(), table[i].also.end());
            // Begins all zero and is compared as a whole, so a bit that a click sets by mistake in
            // another word of the array fails as well.
            StyleWords expected{};
            std::vector<int> shown;
            for (WordBit bit : set)
                expected[bit.first] |= Bit(bit.second);
            // Turns the set of bits back into box numbers by scanning in display order, which
            // gives the ascending order On() returns. For dissonance box 13 the result is 8, 12,
            // 13.
            for (size_t j = 0; j < table.size(); ++j)
                if (set.count(table[j].bit))
                    shown.push_back(static_cast<int>(j) + 1);

            // One click on an empty style has to bring in the whole chain of bits, not just the
            // box's own.
            v.boxes[box]->click();
            EXPECT_EQ(Words(v.view.getStyle()), expected);
            EXPECT_EQ(v.On(), shown);

            v.boxes[box]->click();
            // Only the box's own bit goes. After dissonance box 13 is switched off, word 4 keeps
            // bit 4 and word 5 keeps bit 2, so boxes 8 and 12 stay on.
            expected[table[i].bit.first] &= ~Bit(table[i].bit.second);
            // The search can't miss: the box's own bit is in the set, so its number was put into
            // shown above.
            shown.erase(std::find(shown.begin(), shown.end(), box));
            EXPECT_EQ(Words(v.view.getStyle()), expected);
            EXPECT_EQ(v.On(), shown);
        }
    }
}

// Each box shows its own bit, whatever the rest of the style; of the
// species rhythms only the highest set one shows.
TEST(StyleFamilyPanels, ARandomStyleShowsEachBoxAsItsBit)
{
    // A fixed seed gives the same styles on each run, so a failing round can be repeated. The
    // generator is shared by the panels, so each of them meets different words.
    std::mt19937 random(1077);
    for (const Panel& panel : kPanels) {
        PanelView v(panel.family());
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::string(panel.name) + " round " + std::to_string(round));
            CounterpointStyle style;
            // Fills each word, including those outside the family, so a box that reads the wrong
            // word is likely to show it over the twenty rounds.
            for (uint32_t& word : style.ruleWords)
                word = static_cast<uint32_t>(random());
            v.view.setTargetStyle(&style);
            for (size_t i = 0; i < panel.boxes->size(); ++i) {
                const WordBit bit = (*panel.boxes)[i].bit;
                bool on = (style.ruleWords[bit.first] & Bit(bit.second)) != 0;
                // For a bit that isn't a species the condition is false at once and the loop does
                // nothing. With bits 11 and 13 set, box 17 finds bit 13 above it and must be off,
                // while box 19 finds bit 14 clear and stays on.
                for (int higher = bit.second + 1; IsSpecies(bit) && higher <= 14; ++higher)
                    on = on && (style.ruleWords[2] & Bit(higher)) == 0;
                EXPECT_EQ(v.boxes[i + 1]->isChecked(), on) << "box " << i + 1;
            }
            // Showing a style must not tidy it: a species bit hidden by a higher one, and an
            // exception whose rule is off, have to come back unchanged.
            EXPECT_EQ(Words(v.view.getStyle()), Words(style));
        }
    }
}

struct EdgeCase {
    const char* name;
    // Pairs of word index and whole value; a word not named starts at zero.
    std::vector<std::pair<int, uint32_t>> start;
    // Box numbers from 1, clicked in this order. A number given twice switches the box and
    // switches it back; an empty list checks only how the starting words are shown.
    std::vector<int> clicks;
    std::vector<std::pair<int, uint32_t>> words; // the family's two words afterwards
    // Boxes that must end checked and unchecked. A box in neither list isn't looked at, so a case
    // names just the ones it is about.
    std::vector<int> on, off;
};

// Each case goes through start words, clicks, then words and boxes. The checks are EXPECTs, so one
// failing case doesn't keep the rest from running, and the trace carries its name.
void RunEdgeCases(const StyleFamily& family, const std::vector<EdgeCase>& cases)
{
    PanelView v(family);
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the style left by the case before, which keeps the cases independent although
        // they share one view. Names such as \"then leaping off\" read as a sequence, but each
        // such case repeats its earlier clicks.
        v.Start(c.start);
        for (int box : c.clicks)
            v.boxes[box]->click();
        // Compares whole words rather than single bits, so an extra bit set in a listed word fails
        // too.
        for (auto [word, value] : c.words)
            EXPECT_EQ(v.W(word), value) << "word " << word;
        for (int box : c.on)
            EXPECT_TRUE(v.boxes[box]->isChecked()) << "box " << box;
        for (int box : c.off)
            EXPECT_FALSE(v.boxes[box]->isChecked()) << "box " << box;
    }
}

TEST(StyleFamilyPanels, DissonanceEdgeCases)
{
    // The cases cover a three-level chain, an exception switched on and off, and exceptions that
    // stand without their rule. Box 13 sets word 4 bits 4 and 18 and word 5 bit 2; clicking box 8
    // next clears bit 4 alone, leaving 12 and 13 checked under an unchecked rule. Loading word 5
    // bits 0, 3, 7 and 18 with word 4 at zero shows boxes 9, 14, 19 and 40 and must not switch on
    // boxes 8, 18 or 39.
    RunEdgeCases(DissonanceStyleFamily(),
                 {
                     {"cambiata downward from an empty style", {}, {13}, {{4, Bit(4) | Bit(18)}, {5, Bit(2)}},
                      {8, 12, 13}, {9}},
                     {"then leaping off clears bit 4 only", {}, {13, 8}, {{4, Bit(18)}, {5, Bit(2)}}, {12, 13}, {8}},
                     {"9-8 on", {}, {31}, {{4, Bit(6) | Bit(11)}, {5, Bit(12)}}, {18, 30, 31}, {32, 33}},
                     {"9-8 on and off", {}, {31, 31}, {{4, Bit(6) | Bit(11)}, {5, 0}}, {18, 30}, {31}},
                     {"exceptions whose rule is off show as they are",
                      {{5, Bit(0) | Bit(3) | Bit(7) | Bit(18)}},
                      {},
                      {{4, 0}, {5, Bit(0) | Bit(3) | Bit(7) | Bit(18)}},
                      {9, 14, 19, 40},
                      {8, 18, 39}},
                     {"a rule switched off keeps its exceptions",
                      {{4, Bit(14)}, {5, Bit(18) | Bit(19)}},
                      {39},
                      {{4, 0}, {5, Bit(18) | Bit(19)}},
                      {40, 41},
                      {39}},
                 });
}

TEST(StyleFamilyPanels, IndependenceEdgeCases)
{
    // Box 36 serves two rules, overlapping (box 34, bit 12) and crossing (box 35, bit 13), so its
    // three cases differ in what is set beforehand. If either rule is on, the click sets word 9
    // bit 21 and nothing else; only with both clear does it also set word 8 bit 12. The remaining
    // cases check that a rule and its exceptions don't clear each other, and that box 19 moves bit
    // 13 of word 9 alone.
    RunEdgeCases(IndependenceStyleFamily(),
                 {
                     {"box 2 on sets its rule", {}, {2}, {{8, Bit(0)}, {9, Bit(0)}}, {1, 2}, {3, 4}},
                     {"box 2 off keeps the rule", {}, {2, 2}, {{8, Bit(0)}, {9, 0}}, {1}, {2}},
                     {"box 36 with crossing avoided sets no rule",
                      {{8, Bit(13)}},
                      {36},
                      {{8, Bit(13)}, {9, Bit(21)}},
                      {35, 36},
                      {34}},
                     {"box 36 with overlapping avoided adds nothing",
                      {{8, Bit(12)}},
                      {36},
                      {{8, Bit(12)}, {9, Bit(21)}},
                      {34, 36},
                      {35}},
                     {"box 36 with both clear avoids overlapping", {}, {36}, {{8, Bit(12)}, {9, Bit(21)}}, {34, 36},
                      {35}},
                     {"box 1 off keeps boxes 2 to 4",
                      {{8, Bit(0)}, {9, Bit(0) | Bit(1) | Bit(2)}},
                      {1},
                      {{8, 0}, {9, Bit(0) | Bit(1) | Bit(2)}},
                      {2, 3, 4},
                      {1}},
                     {"box 1 on again leaves them alone",
                      {{8, Bit(0)}, {9, Bit(0) | Bit(1) | Bit(2)}},
                      {1, 1},
                      {{8, Bit(0)}, {9, Bit(0) | Bit(1) | Bit(2)}},
                      {1, 2, 3, 4},
                      {}},
                     {"box 19 shows alone", {{9, Bit(13)}}, {}, {{8, 0}, {9, Bit(13)}}, {19}, {15, 18}},
                     {"box 19 toggles bit 13 only", {{9, Bit(13)}}, {19}, {{8, 0}, {9, 0}}, {}, {15, 18, 19}},
                 });
}

TEST(StyleFamilyPanels, HarmonicEdgeCases)
{
    // The last two cases start with word 6 bit 18 and word 7 bit 17, which no box shows. Box 15
    // off takes bit 8 from word 6 and leaves bit 18. Clicking 15 and then 16 clears bit 8 and sets
    // it again, because box 16 brings its rule with it, so word 6 ends as it began and word 7
    // gains bit 6 beside bit 17.
    RunEdgeCases(HarmonicStyleFamily(),
                 {
                     {"an exception switches its rule on", {}, {18}, {{6, Bit(9)}, {7, Bit(7)}}, {17, 18}, {19}},
                     {"and off again leaves the rule on", {}, {18, 18}, {{6, Bit(9)}, {7, 0}}, {17}, {18}},
                     {"a rule off keeps its exceptions",
                      {{6, Bit(9)}, {7, Bit(7) | Bit(8)}},
                      {17},
                      {{6, 0}, {7, Bit(7) | Bit(8)}},
                      {18, 19},
                      {17}},
                     {"and on again",
                      {{6, Bit(9)}, {7, Bit(7) | Bit(8)}},
                      {17, 17},
                      {{6, Bit(9)}, {7, Bit(7) | Bit(8)}},
                      {17, 18, 19},
                      {}},
                     {"the bits no check reads switch", {}, {14, 32}, {{6, Bit(7) | Bit(14)}, {7, 0}}, {14, 32}, {}},
                     {"the bits without a box stay",
                      {{6, Bit(18) | Bit(8)}, {7, Bit(17)}},
                      {15},
                      {{6, Bit(18)}, {7, Bit(17)}},
                      {},
                      {15, 16}},
                     {"and stay when the rule comes back",
                      {{6, Bit(18) | Bit(8)}, {7, Bit(17)}},
                      {15, 16},
                      {{6, Bit(18) | Bit(8)}, {7, Bit(17) | Bit(6)}},
                      {15, 16},
                      {}},
                 });
}

TEST(StyleFamilyPanels, RhythmicEdgeCases)
{
    // The number of each rhythmic box, to be kept in step with the twenty rows of kRhythmicBoxes;
    // allBut builds its lists of unchecked boxes from it.
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Gives the other nineteen boxes, for cases where a single box may show and any further
    // checked one is an error.
    auto allBut = [&all](int box) {
        std::vector<int> others;
        std::copy_if(all.begin(), all.end(), std::back_inserter(others), [box](int b) { return b != box; });
        return others;
    };
    // A click on a species clears the other species bits, while loading a style leaves them. From
    // bits 11 and 13, box 19 shows alone. Clicking box 17, which looks off, sets bit 11 and drops
    // bit 13. Clicking box 19 instead drops bit 13, and the bit 11 that was hidden now shows as
    // box 17. After bit 10 gives way to bit 12, switching box 18 off leaves no species, since the
    // first one isn't restored.
    RunEdgeCases(RhythmicStyleFamily(),
                 {
                     {"only w3 bit 0 shows only its box", {{3, Bit(0)}}, {}, {{2, 0}, {3, Bit(0)}}, {3}, allBut(3)},
                     {"only w2 bit 3 shows only its box", {{2, Bit(3)}}, {}, {{2, Bit(3)}, {3, 0}}, {7}, allBut(7)},
                     {"rapid 4th or 3rd turns its rule on", {}, {6}, {{2, Bit(2)}, {3, Bit(1)}}, {5, 6}, {}},
                     {"and off keeps the rule", {}, {6, 6}, {{2, Bit(2)}, {3, 0}}, {5}, {6}},
                     {"third species after first", {{2, Bit(10)}}, {18}, {{2, Bit(12)}}, {18}, {16, 17, 19, 20}},
                     {"then off leaves none", {{2, Bit(10)}}, {18, 18}, {{2, 0}}, {}, {16, 17, 18, 19, 20}},
                     {"two species show the higher", {{2, Bit(11) | Bit(13)}}, {}, {{2, Bit(11) | Bit(13)}}, {19},
                      {16, 17, 18, 20}},
                     {"the second chosen under the fourth is alone",
                      {{2, Bit(11) | Bit(13)}},
                      {17},
                      {{2, Bit(11)}},
                      {17},
                      {16, 18, 19, 20}},
                     {"the fourth off shows the second still set",
                      {{2, Bit(11) | Bit(13)}},
                      {19},
                      {{2, Bit(11)}},
                      {17},
                      {16, 18, 19, 20}},
                     {"species leave the other rules alone",
                      {{2, Bit(0) | Bit(5) | Bit(12)}, {3, Bit(2)}},
                      {20},
                      {{2, Bit(0) | Bit(5) | Bit(14)}, {3, Bit(2)}},
                      {2, 9, 10, 20},
                      {18}},
                 });
}

// ---- layout --------------------------------------------------------------------

std::vector<int> SeparatorTops(const StyleFamilyView& view)
{
    std::vector<int> tops;
    // QLabel derives from QFrame, so the search also returns the text labels; the cast drops
    // those, and the height of 1 keeps just the rules.
    for (QFrame* frame : view.findChildren<QFrame*>())
        if (!qobject_cast<QLabel*>(frame) && frame->height() == 1)
            tops.push_back(frame->y());
    // findChildren doesn't promise top-to-bottom order, and callers match the tops with groups by
    // position.
    std::sort(tops.begin(), tops.end());
    return tops;
}

TEST(StyleFamilyPanels, TheRhythmicRowsAndHeight)
{
    StyleFamilyPanel panel(RhythmicStyleFamily(), nullptr);
    // A set, because boxes side by side share a top: boxes 9 and 10 count as the one row at 250.
    std::set<int> tops;
    for (QWidget* child : panel.view()->findChildren<QWidget*>())
        if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child))
            tops.insert(child->y());
    // Within a group rows are 25 apart, as at 315, 340, 365 and 390. Across a rule they are 40
    // apart, as from 10 to 50.
    EXPECT_EQ(std::vector<int>(tops.begin(), tops.end()),
              (std::vector<int>{10, 50, 90, 130, 170, 210, 250, 275, 315, 340, 365, 390, 430, 460, 485, 510, 535, 560,
                                600}));
    // Each rule falls between two of the rows above: the one at 305 is 30 below the row at 275 and
    // 10 above the row at 315.
    EXPECT_EQ(SeparatorTops(*panel.view()), (std::vector<int>{40, 80, 120, 160, 200, 240, 305, 420}));
    // The view is taller than the 570 of the scroll area around it, so part of the panel is
    // reached by scrolling.
    EXPECT_EQ(panel.view()->height(), 740);
    EXPECT_EQ(panel.scrollArea()->height(), 570);
    EXPECT_EQ(panel.heading()->text(), "Rhythmic Style");
}

// A grey rule lies 30 below the last row of each group and 10 above the
// first box of the next; the boxes of a group lie 25 apart.
TEST(StyleFamilyPanels, SeparatorsFollowEachGroup)
{
    // The rhythmic family isn't among these; its rows and rules are listed one by one in the test
    // above.
    struct Groups {
        const StyleFamily& (*family)();
        std::vector<int> firstBoxes; // the first box after each rule
    } panels[] = {
        {DissonanceStyleFamily, {6, 8, 17, 18, 39, 50}},
        {IndependenceStyleFamily, {5, 9, 12, 15, 21, 23, 25, 28, 32, 34, 37, 38, 40}},
        {HarmonicStyleFamily, {4, 5, 8, 10, 12, 14, 15, 17, 20, 24, 28, 31}},
    };
    for (const Groups& groups : panels) {
        SCOPED_TRACE(groups.family().buttonTitle);
        PanelView v(groups.family());
        const std::vector<int> tops = SeparatorTops(v.view);
        // The equal count lets tops[i] and firstBoxes[i] be paired below, and stops the test
        // before either list is read past its end.
        ASSERT_EQ(tops.size(), groups.firstBoxes.size());
        EXPECT_EQ(v.boxes[1]->y(), 10);
        for (size_t i = 0; i < tops.size(); ++i) {
            const int box = groups.firstBoxes[i];
            // Measured from the box just before the rule, which by display order is in the last
            // row of its group. In the dissonance panel the first rule belongs between boxes 5 and
            // 6.
            EXPECT_EQ(v.boxes[box - 1]->y() + 30, tops[i]) << "before box " << box;
            EXPECT_EQ(v.boxes[box]->y(), tops[i] + 10) << "box " << box;
        }
        for (size_t box = 2; box < v.boxes.size(); ++box) {
            // The step into a new group crosses a rule and was measured above, so it's left out of
            // the spacing check.
            if (std::count(groups.firstBoxes.begin(), groups.firstBoxes.end(), static_cast<int>(box)))
                continue;
            const int step = v.boxes[box]->y() - v.boxes[box - 1]->y();
            // 0 means the box shares the row of the one before, 25 the next row, and 50 a row
            // taken by a text line in between, as between dissonance boxes 46 and 47.
            EXPECT_TRUE(step == 0 || step == 25 || step == 50) << "box " << box << " steps " << step;
        }
    }
}

TEST(StyleFamilyPanels, TheRapidLabelTakesARowBeforeTheSuccessiveDissonances)
{
    PanelView v(DissonanceStyleFamily());
    const QLabel* rapid = nullptr;
    // Found by the start of its text; the full wording is compared afterwards, so a changed ending
    // is reported as a difference and not as a missing label.
    for (QLabel* label : v.view.findChildren<QLabel*>())
        if (label->text().startsWith("'Rapid'"))
            rapid = label;
    ASSERT_NE(rapid, nullptr);
    EXPECT_EQ(rapid->text(), "'Rapid' in the following has the meaning specified in the Rhythmic style choices");
    // 10 from the left and 680 wide in a view 700 wide leaves the same margin of 10 on the right.
    EXPECT_EQ(rapid->geometry(), QRect(10, v.boxes[46]->y() + 25, 680, 20));
    // The label uses one row of 25 and box 47 the next, which puts box 47 at 50 below box 46.
    EXPECT_EQ(v.boxes[47]->y(), rapid->y() + 25);
}

// Where a box's label ends, from the box's left edge.
int TextEnd(QAbstractButton* box)
{
    // The option carries the box's state and font into the style query, since the room taken by
    // the indicator depends on the style in use.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    // The contents rectangle starts after the indicator, so its x plus the text's advance gives
    // the end of the label. The box's own width doesn't enter, so a label too long for its box
    // gives a larger number than the width.
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return contents.x() + box->fontMetrics().horizontalAdvance(box->text());
}

// Where a box reaches under the next one in its row, the later box lies
// above and each takes the clicks on its own indicator and label.
TEST(StyleFamilyPanels, OverlappingBoxesBothTakeTheirClicks)
{
    struct Overlap {
        const StyleFamily& (*family)();
        // Box numbers of two neighbours in one row. The later box is the one lying on top.
        int under, over;
    } overlaps[] = {{IndependenceStyleFamily, 30, 31}, {RhythmicStyleFamily, 9, 10}};
    for (const Overlap& overlap : overlaps) {
        SCOPED_TRACE(overlap.family().buttonTitle);
        PanelView v(overlap.family());
        QAbstractButton* under = v.boxes[overlap.under];
        QAbstractButton* over = v.boxes[overlap.over];
        // Makes sure the two frames really overlap. Without that the checks below would pass
        // without testing anything about which box lies above.
        ASSERT_GT(under->geometry().right(), over->x());
        // childAt returns the topmost child at a point. This point is inside both frames' row near
        // the later box's left edge, so getting the earlier box here would mean it takes the later
        // one's clicks.
        EXPECT_EQ(v.view.childAt(over->x() + 5, over->y() + 12), over);
        EXPECT_EQ(v.view.childAt(under->x() + 5, under->y() + 12), under);
        // The earlier box's label ends before the later box begins, so what is covered is only its
        // blank right part.
        EXPECT_LT(under->x() + TextEnd(under), over->x());
    }
}

// Each label fits its box at the panel's font, short of any later box that
// lies over the same row.
TEST(StyleFamilyPanels, EveryLabelFitsItsBox)
{
    for (const Panel& panel : kPanels) {
        SCOPED_TRACE(panel.name);
        PanelView v(panel.family());
        // The scroller, always shown, covers the view's right edge.
        StyleFamilyPanel shown(panel.family(), nullptr);
        // The panel has to be shown before its viewport width is read, so that the scroll area has
        // been laid out with its scroller in place.
        shown.show();
        const int visible = shown.scrollArea()->viewport()->width();
        // Guards against a viewport that was never laid out properly; a tiny width would make each
        // label below appear too long.
        ASSERT_GT(visible, 600);
        for (size_t i = 1; i < v.boxes.size(); ++i) {
            const QRect frame = v.boxes[i]->geometry();
            // The frame may reach under the scroller, so the smaller of the two widths counts. For
            // instance, a frame at x 10 and 680 wide in a viewport of 685 has room for 675.
            int room = std::min(frame.width(), visible - frame.x());
            // Only later boxes matter, as they lie above earlier ones. One in the same row that
            // starts inside this frame cuts the room to the distance between the two left edges.
            for (size_t j = i + 1; j < v.boxes.size(); ++j) {
                const QRect later = v.boxes[j]->geometry();
                if (later.y() == frame.y() && later.x() > frame.x() && later.x() < frame.x() + frame.width())
                    room = std::min(room, later.x() - frame.x());
            }
            // The frame itself must stay within the width of 700 the view was built with, even
            // where its label is short.
            EXPECT_LE(frame.x() + frame.width(), 700) << v.boxes[i]->text().toStdString();
            EXPECT_LE(TextEnd(v.boxes[i]), room) << v.boxes[i]->text().toStdString();
        }
    }
}

// The headings and text lines, in the 13-point font of the layout, fit too.
TEST(StyleFamilyPanels, HeadingsAndTextLinesFit)
{
    // All five families, the melodic one included, because this check needs no typed table of
    // boxes.
    for (const StyleFamily& (*family)() :
         {MelodicStyleFamily, RhythmicStyleFamily, IndependenceStyleFamily, DissonanceStyleFamily, HarmonicStyleFamily}) {
        StyleFamilyPanel panel(family(), nullptr);
        QList<QLabel*> labels = panel.view()->findChildren<QLabel*>();
        // The heading is fetched from the panel and added by hand, since the search covers only
        // what is inside the scrolled view.
        labels.push_back(panel.heading());
        for (QLabel* label : labels) {
            // QFontInfo reports the font actually in use rather than the one asked for, so a
            // substituted font of another size is noticed.
            EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 13) << label->text().toStdString();
            // The size hint is the width the text wants in that font; a label narrower than this
            // would cut its text off.
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
    }
}

} // namespace
