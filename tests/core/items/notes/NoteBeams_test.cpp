// Beam groups drawn through the recording context: stems kept at the
// shortest length after the beam is shifted, the primary beam, segments and
// hooks of the shorter values; the walk to the next beamed note of a voice;
// the chord members that carry a beamed stem; stem directions.

#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordedPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

using Points = TestSupport::PathPoints;
using Shapes = TestSupport::RecordedPaths;

Shapes Read(const Platform::RecordingContext& context) { return TestSupport::PathsOf(context); }

// A staff at y 100 whose notes are 12 by 12 heads, drawn at the x they are given.
struct Group {
    Song song;
    Staff* staff = new Staff;
    std::vector<StaffItemNote*> notes;
    Group()
    {
        song.AppendStaff(staff);
        staff->yPosition = 100;
    }
    // The natural pitch on a staff position under the treble clef.
    int PitchAt(int position)
    {
        StaffItemNote probe(3, 180, 3, nullptr);
        return staff->PitchAtStaffPositionForKey(position, probe.keyInForce, probe.clefInForce);
    }
    StaffItemNote* Add(int type, int position, int8_t stem, bool dotted = false)
    {
        const uint16_t code = static_cast<uint16_t>(type | (dotted ? 0x2000 : 0));
        auto* note = new StaffItemNote(type, PitchAt(position), code, staff);
        note->SetFrame(0, 0, 12, 12);
        note->SetStemDirection(stem);
        staff->AppendItem(note);
        notes.push_back(note);
        return note;
    }
    // A member of `head`'s chord, not one of the group's own notes.
    StaffItemNote* Join(StaffItemNote* head, int type, int position, int8_t stem)
    {
        auto* note = new StaffItemNote(type, PitchAt(position), static_cast<uint16_t>(type), staff);
        note->SetStemDirection(stem);
        head->AddToChord(note);
        return note;
    }
    // Beam marks as the staff's beam pass sets them, then every note drawn
    // 50 apart from x 50, then the group's stems and beams.
    Shapes Draw()
    {
        for (size_t i = 0; i < notes.size(); ++i) {
            if (i + 1 < notes.size())
                notes[i]->SetBeamStart(15, true);
            else
                notes[i]->SetBeamEnd(15, true);
        }
        Platform::RecordingContext heads;
        for (size_t i = 0; i < notes.size(); ++i)
            notes[i]->Draw(&heads, static_cast<float>(50 + 50 * i), staff);
        Platform::RecordingContext beams;
        notes.back()->DrawStemAndFlags(&beams, 0, notes.front());
        EXPECT_EQ(beams.State().saveDepth, 0);
        return Read(beams);
    }
};

double StemLength(const Points& stem) { return std::fabs(stem[1].second - stem[0].second); }

struct Bounds {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
};

Bounds BoundsOf(const Points& points)
{
    Bounds b;
    for (const auto& [x, y] : points) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
    }
    return b;
}

} // namespace

TEST(BeamGroup, NoStemIsShorterThanTheMinimumAfterTheShift)
{
    // Heads' tops lie at 129 - 6p; a stem starts 6 inside the head's far
    // edge and is 40 long; so the ends' tips lie where the line is computed
    // below, and the middle stem is what the line leaves it.
    struct Case {
        const char* name;
        std::vector<int> positions;
        int8_t stem;
        std::vector<double> lengths; // expected, from the geometry by hand
    } cases[] = {
        // Tips of the ends at y 35; the middle head's stem base at 15: the
        // line crosses it by 20, so the beam rises 45.
        {"up, high middle", {10, 20, 10}, -1, {85, 25, 85}},
        // Middle base at 51: 16 left, 9 short of the minimum.
        {"up, middle two steps higher", {10, 14, 10}, -1, {49, 25, 49}},
        // Nothing close: no shift.
        {"up, level", {10, 10, 10}, -1, {40, 40, 40}},
        {"up, middle lower", {14, 10, 14}, -1, {40, 64, 40}},
        // Stems down: the ends' tips at y 31, the middle base at 51.
        {"down, low middle", {24, 14, 24}, 1, {85, 25, 85}},
        // The tips from y 55 to 19 would rise 36; the beam rises a staff
        // space, from 55 to 43. At the second stem it lies at 51, 12 below
        // its base at 39, so everything moves 13 down.
        {"down, rising line", {20, 16, 24, 26}, 1, {53, 25, 69, 77}},
    };
    for (const Case& c : cases) {
        Group g;
        for (int p : c.positions)
            g.Add(4, p, c.stem);
        const Shapes shapes = g.Draw();
        ASSERT_EQ(shapes.strokes.size(), c.positions.size()) << c.name;
        for (size_t i = 0; i < shapes.strokes.size(); ++i) {
            const Points& stem = shapes.strokes[i];
            ASSERT_EQ(stem.size(), 2u);
            EXPECT_EQ(stem[0].first, stem[1].first) << c.name << " stems are vertical";
            EXPECT_GE(StemLength(stem), 25) << c.name << " stem " << i;
            EXPECT_DOUBLE_EQ(StemLength(stem), c.lengths[i]) << c.name << " stem " << i;
            // The drawn tip is kept.
            EXPECT_DOUBLE_EQ(g.notes[i]->Rare().stemTip.y, stem[1].second) << c.name;
        }
        // Every stem reaches the beam's outer edge, on one straight line.
        const Points& first = shapes.strokes.front();
        const Points& last = shapes.strokes.back();
        const double slope = (last[1].second - first[1].second) / (last[1].first - first[1].first);
        for (const Points& stem : shapes.strokes)
            EXPECT_NEAR(stem[1].second, first[1].second + slope * (stem[1].first - first[1].first), 1.0) << c.name;
        // The primary beam: from the first tip to the last, 6 thick towards the heads.
        ASSERT_GE(shapes.fills.size(), 1u);
        const Points& beam = shapes.fills.front();
        ASSERT_EQ(beam.size(), 4u);
        EXPECT_DOUBLE_EQ(beam[0].first, first[1].first);
        EXPECT_DOUBLE_EQ(beam[0].second, first[1].second);
        EXPECT_DOUBLE_EQ(beam[1].first, last[1].first);
        EXPECT_DOUBLE_EQ(beam[1].second, last[1].second);
        EXPECT_DOUBLE_EQ(beam[2].second - beam[1].second, -6.0 * c.stem) << c.name;
    }
}

TEST(BeamGroup, StemsAreTheGroupsOnlyStemsAndFlags)
{
    Group g;
    g.Add(4, 10, -1);
    g.Add(4, 12, -1);
    g.Draw();
    // The beam drawing took the stems: a later drawing of the notes draws no
    // stem and no flag of their own.
    for (StaffItemNote* note : g.notes)
        EXPECT_FALSE(note->flags & kItemOwnStem);
    Platform::RecordingContext again;
    g.notes[0]->Draw(&again, 50, g.staff);
    for (const auto& call : again.CallsNamed("MoveTo"))
        EXPECT_NE(call.state.lineWidth, 2);
}

TEST(BeamGroup, NothingForHiddenStemlessOrBackwardGroups)
{
    auto drawn = [](auto setUp) {
        Group g;
        g.Add(4, 10, -1);
        g.Add(4, 10, -1);
        setUp(g);
        for (StaffItemNote* note : g.notes)
            note->SetBeamStart(15, true);
        g.notes[1]->SetBeamEnd(15, true);
        Platform::RecordingContext heads;
        g.notes[0]->Draw(&heads, 50, g.staff);
        g.notes[1]->Draw(&heads, 100, g.staff);
        Platform::RecordingContext beams;
        g.notes[1]->DrawStemAndFlags(&beams, 0, g.notes[0]);
        return Read(beams).strokes.size();
    };
    EXPECT_EQ(drawn([](Group&) {}), 2u);
    EXPECT_EQ(drawn([](Group& g) { g.notes[1]->flags |= kItemHidden; }), 0u);
    EXPECT_EQ(drawn([](Group& g) { g.staff->notationType = 5; }), 0u);
    EXPECT_EQ(drawn([](Group& g) { g.notes[1]->flags |= kItemNoStem; }), 0u);
    EXPECT_EQ(drawn([](Group& g) { g.notes[0]->SetPitch(0); }), 0u);
    // A percussion head keeps its stems on a stemless staff.
    EXPECT_EQ(drawn([](Group& g) {
                  g.staff->notationType = 5;
                  g.notes[1]->flags |= kItemPercussionHead;
              }),
              2u);
    // Drawn right to left (the last note left of the first): nothing.
    Group back;
    back.Add(4, 10, -1);
    back.Add(4, 10, -1);
    back.notes[0]->SetBeamStart(15, true);
    back.notes[1]->SetBeamEnd(15, true);
    Platform::RecordingContext heads;
    back.notes[0]->Draw(&heads, 100, back.staff);
    back.notes[1]->Draw(&heads, 50, back.staff);
    Platform::RecordingContext beams;
    back.notes[1]->DrawStemAndFlags(&beams, 0, back.notes[0]);
    EXPECT_TRUE(beams.Calls().empty());
}

TEST(BeamGroup, SegmentsAndHooksOfTheSixteenthLevel)
{
    // Notes at x 50, 100, 150, 200 with stems up: stem x = x + 11. Level 2
    // lies 9 to 15 below the primary beam's edge at y 35.
    struct Piece {
        int type;
        bool dotted;
    };
    struct Case {
        const char* name;
        std::vector<Piece> notes;
        std::vector<std::pair<double, double>> spans; // x from, x to of each level-2 shape
    } cases[] = {
        {"eighth, sixteenth, eighth: hook right", {{4, false}, {5, false}, {4, false}}, {{111, 118}}},
        {"dotted eighth, sixteenth: hook left", {{4, true}, {5, false}}, {{104, 111}}},
        {"four sixteenths: one segment", {{5, false}, {5, false}, {5, false}, {5, false}}, {{61, 211}}},
        {"sixteenth, eighth, sixteenth: hooks right and left", {{5, false}, {4, false}, {5, false}},
         {{61, 68}, {154, 161}}},
        {"dotted eighth, two sixteenths: three times the next gives a hook left",
         {{4, true}, {5, false}, {5, false}},
         {{104, 111}, {154, 161}}},
        {"eighth, two sixteenths: the pair shares a segment", {{4, false}, {5, false}, {5, false}}, {{111, 161}}},
    };
    for (const Case& c : cases) {
        Group g;
        for (const Piece& p : c.notes)
            g.Add(p.type, 10, -1, p.dotted);
        const Shapes shapes = g.Draw();
        ASSERT_EQ(shapes.fills.size(), 1 + c.spans.size()) << c.name;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            const Points& quad = shapes.fills[1 + i];
            ASSERT_EQ(quad.size(), 4u);
            const Bounds b = BoundsOf(quad);
            EXPECT_DOUBLE_EQ(b.left, c.spans[i].first) << c.name << " shape " << i;
            EXPECT_DOUBLE_EQ(b.right, c.spans[i].second) << c.name << " shape " << i;
            EXPECT_DOUBLE_EQ(b.top, 35 + 9) << c.name;
            EXPECT_DOUBLE_EQ(b.bottom, 35 + 15) << c.name;
        }
    }
}

TEST(BeamGroup, DeeperLevelsLieFurtherFromTheBeam)
{
    // Two thirty-seconds with stems down: levels 1 to 3 share segments,
    // each 9 further towards the heads (upwards) than the last.
    Group g;
    g.Add(6, 24, 1);
    g.Add(6, 24, 1);
    const Shapes shapes = g.Draw();
    ASSERT_EQ(shapes.fills.size(), 3u);
    // Stems down leave the head's top + 6 and run 40 down: the tip of
    // position 24 lies at 129 - 144 + 6 + 40 = 31.
    for (size_t k = 0; k < 3; ++k) {
        const Bounds b = BoundsOf(shapes.fills[k]);
        EXPECT_DOUBLE_EQ(b.bottom, 31 - 9.0 * static_cast<double>(k)) << k;
        EXPECT_DOUBLE_EQ(b.top, 31 - 9.0 * static_cast<double>(k) - 6) << k;
    }
}

TEST(BeamGroup, NextBeamedNoteOfTheVoice)
{
    Group g;
    StaffItemNote* first = g.Add(4, 10, -1);
    StaffItemNote* second = g.Add(4, 12, -1);
    StaffItemNote* third = g.Add(4, 14, -1);
    StaffItemNote* last = g.Add(4, 10, -1);
    // A chord member of another voice sits on the second chord.
    StaffItemNote* other = g.Join(second, 4, 20, -1);
    ASSERT_EQ(other->voice, 2);
    first->SetBeamStart(15, true);
    second->SetBeamStart(15, true);
    other->SetBeamStart(15, true);
    third->SetBeamStart(15, true);
    last->SetBeamEnd(15, true);

    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(first, last), second);
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(second, last), third);
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(third, last), last);
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(last, last), nullptr) << "the last note is in the note's own chord";
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(other, last), last)
        << "voice 2 has no note in the third chord: the walk passes over voice 1's note to the last";

    // An unbeamed note of the voice is passed over.
    third->ClearBeams();
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(second, last), last);
    // A chord without a member of the voice is passed over, whatever its
    // own beamed notes: they belong to another voice's beam.
    third->SetBeamStart(15, true);
    third->voice = 3;
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(second, last), last);
    third->SetStemDirection(1);
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(second, last), last);
    // Nor does the walk run past the last note's time.
    third->voice = 1;
    third->SetStemDirection(-1);
    third->time = last->time + 1;
    EXPECT_EQ(StaffItemNote::NextBeamedInVoice(second, last), last);
}

TEST(BeamGroup, CarriersAreTheOuterFlaggedMembersOfTheDirection)
{
    Group g;
    StaffItemNote* head = g.Add(4, 14, -1);
    auto add = [&](int type, int position, int8_t stem) { return g.Join(head, type, position, stem); };
    StaffItemNote* low = add(5, 10, -1);
    StaffItemNote* lowerQuarter = add(3, 8, -1); // no flag
    StaffItemNote* high = add(4, 20, 1);
    StaffItemNote* higher = add(4, 22, -1);
    (void)lowerQuarter;

    EXPECT_EQ(head->LowestFlaggedMemberWithStem(-1), low);
    EXPECT_EQ(head->HighestFlaggedMemberWithStem(-1), higher);
    EXPECT_EQ(head->HighestFlaggedMemberWithStem(1), high);
    EXPECT_EQ(head->LowestFlaggedMemberWithStem(1), high);
    // Asked of any member the answer is the chord's; none with a flag in
    // that direction: the asking note itself.
    EXPECT_EQ(high->LowestFlaggedMemberWithStem(-1), low);
    high->SetStemDirection(-1);
    EXPECT_EQ(low->HighestFlaggedMemberWithStem(1), low);
    // Equal positions: the first in chord order.
    Group twin;
    StaffItemNote* a = twin.Add(4, 12, -1);
    StaffItemNote* b = twin.Join(a, 4, 12, -1);
    EXPECT_EQ(b->LowestFlaggedMemberWithStem(-1), a);
    EXPECT_EQ(b->HighestFlaggedMemberWithStem(-1), a);
}

TEST(NoteStems, DirectionByPositionWhateverTheVoice)
{
    // Single notes: the middle line and above point down. In a chord the
    // member farther from the middle line decides for every member, of any
    // voice; breves and whole notes keep their stems up.
    struct Case {
        const char* name;
        std::vector<int> positions;
        std::vector<int> voices;
        std::vector<int> types;
        std::vector<int8_t> expected;
    } cases[] = {
        {"middle line", {17}, {1}, {3}, {1}},
        {"just below", {16}, {1}, {3}, {-1}},
        {"voice 2 alone below", {12}, {2}, {3}, {-1}},
        {"voice 2 alone above", {22}, {2}, {3}, {1}},
        {"3 below, 5 above", {14, 22}, {1, 2}, {3, 3}, {1, 1}},
        {"5 below, 3 above", {12, 20}, {1, 2}, {3, 3}, {-1, -1}},
        {"4 and 4", {13, 21}, {2, 1}, {3, 3}, {-1, -1}},
        {"a whole note keeps up", {14, 22, 18}, {1, 2, 3}, {3, 3, 1}, {1, 1, -1}},
    };
    for (const Case& c : cases) {
        Group g;
        StaffItemNote* head = nullptr;
        std::vector<StaffItemNote*> members;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            auto* note = new StaffItemNote(c.types[i], g.PitchAt(c.positions[i]), static_cast<uint16_t>(c.types[i]),
                                           g.staff);
            if (!head) {
                head = note;
                g.staff->AppendItem(note);
            } else {
                head->AddToChord(note);
            }
            note->voice = c.voices[i];
            members.push_back(note);
        }
        head->ChordStemDirection();
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(members[i]->stemDirection, c.expected[i]) << c.name << " member " << i;
    }
}

TEST(BeamMarks, ClearingAGroupReachesFromItsStartToItsEndOnly)
{
    // Two groups side by side: eighth, sixteenth passing, eighth | eighth,
    // eighth; a plain eighth before them. Clearing from the passing note
    // clears the first group from its start to its end and nothing else.
    Group g;
    StaffItemNote* plain = g.Add(4, 15, -1);
    StaffItemNote* start = g.Add(4, 16, -1);
    StaffItemNote* passing = g.Add(5, 17, -1);
    StaffItemNote* end = g.Add(4, 18, -1);
    StaffItemNote* nextStart = g.Add(4, 19, -1);
    StaffItemNote* nextEnd = g.Add(4, 20, -1);
    start->SetBeamStart(15, true);
    passing->flags = (passing->flags | kItemBeamStart) & ~static_cast<uint32_t>(kItemOwnStem);
    end->SetBeamEnd(15, true);
    nextStart->SetBeamStart(15, true);
    nextEnd->SetBeamEnd(15, true);
    for (StaffItemNote* note : g.notes)
        note->stemLength = 55; // a dragged length; clearing resets it

    passing->ClearBeamGroup();
    for (StaffItemNote* note : {start, passing, end}) {
        EXPECT_FALSE(note->IsBeamed());
        EXPECT_TRUE(note->flags & kItemOwnStem);
        EXPECT_EQ(note->beamLevels, 0);
        EXPECT_FALSE(note->BeamStartsAt(0));
        EXPECT_FALSE(note->BeamEndsAt(0));
        EXPECT_EQ(note->stemLength, 40);
    }
    EXPECT_EQ(plain->stemLength, 55);
    EXPECT_TRUE(nextStart->IsBeamed());
    EXPECT_TRUE(nextStart->BeamStartsAt(0));
    EXPECT_EQ(nextStart->stemLength, 55);
    EXPECT_TRUE(nextEnd->HasBeamEnd());
    EXPECT_EQ(nextEnd->stemLength, 55);

    // A start whose next note is not beamed: only the start is cleared.
    Group lone;
    StaffItemNote* first = lone.Add(4, 16, -1);
    StaffItemNote* after = lone.Add(4, 17, -1);
    first->SetBeamStart(15, true);
    after->stemLength = 55;
    first->ClearBeamGroup();
    EXPECT_FALSE(first->IsBeamed());
    EXPECT_EQ(after->stemLength, 55);

    // No start before an unbeamed note: nothing changes.
    plain->ClearBeamGroup();
    EXPECT_EQ(plain->stemLength, 55);
    EXPECT_TRUE(nextStart->IsBeamed());
}
