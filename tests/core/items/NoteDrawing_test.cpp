// Note drawing through the recording context: ledger lines, dots, stems,
// articulations, ties between notes, selection and hidden notes.

#include "core/items/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/RecordingContext.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

namespace {

// One staff in a song, with notes appended to it. The staff sits at y 100, so the vertical values
// expected below are computed from that number. The fixture deletes neither the staff nor the
// notes it creates with new.
struct Line {
    Song song;
    Staff* staff = new Staff;
    Line()
    {
        song.AddStaff(staff);
        staff->yPosition = 100;
    }
    StaffItemNote* Add(int pitch, int type = 3, uint16_t dots = 0)
    {
        // The dot bits lie above the bits of the type, so one value carries both: type 3 with
        // 0x2000 gives 0x2003.
        auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type | dots), staff);
        note->SetFrame(0, 0, 12, 12); // the head's size, as a glyph of 12 by 12 gives it
        staff->AppendItem(note);
        return note;
    }
};

// Counts by pen width, because stems are also drawn with MoveTo but at width 2. A ledger line is
// taken to start with one MoveTo at width 1.
size_t ThinLines(const Platform::RecordingContext& context)
{
    size_t count = 0;
    for (const auto& call : context.CallsNamed("MoveTo"))
        if (call.state.lineWidth == 1)
            ++count;
    return count;
}

} // namespace

TEST(NoteDrawing, LedgerLinesByPosition)
{
    // Position 11 needs one ledger line and position 9 needs two, while 12 needs none. Above the
    // staff, 23 lies on the first ledger line and 24 rests on top of it, so both give one.
    struct Case {
        int pitch;
        int position;
        size_t lines;
    } cases[] = {{227, 17, 0}, {273, 23, 1}, {281, 24, 1}, {165, 9, 2}, {180, 11, 1}, {188, 12, 0}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        EXPECT_EQ(note->staffPosition, c.position) << c.pitch;
        EXPECT_EQ(ThinLines(context), c.lines) << c.pitch;
        // The head's top: staff y + 29 - 6 x position.
        EXPECT_EQ(note->frameRect.origin.y, 100 + 29 - 6 * c.position) << c.pitch;
        // A depth of 0 means that Draw restored the context as often as it saved it.
        EXPECT_EQ(context.State().saveDepth, 0);
    }
}

TEST(NoteDrawing, DotsSitInTheSpace)
{
    // A dot is 4 high, so offset 4 centres it on the middle of the 12-high head. Offset -2 centres
    // it 6 higher, one position up, which moves it off the line that pitch 227 sits on.
    struct Case {
        int pitch;
        double dotOffset; // from the head's top
    } cases[] = {{227, -2}, {219, 4}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(c.pitch, 3, 0x2000);
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u) << c.pitch;
        EXPECT_EQ(dots[0].args[1], note->frameRect.origin.y + c.dotOffset);
        EXPECT_EQ(dots[0].args[0], 50 + 12 + 4); // right edge + a third of the width
        EXPECT_EQ(dots[0].args[2], 4);
    }
    Line line;
    // Bit 0x4000 stands for two dots, where 0x2000 above gave one.
    StaffItemNote* twice = line.Add(227, 3, 0x4000);
    Platform::RecordingContext context;
    twice->Draw(&context, 50, line.staff);
    const auto dots = context.CallsNamed("FillEllipse");
    ASSERT_EQ(dots.size(), 2u);
    // With dots 4 wide, a distance of 5 leaves a gap of 1 between them.
    EXPECT_EQ(dots[1].args[0] - dots[0].args[0], 5);
}

TEST(NoteDrawing, StemAndStaccatoFollowTheDirection)
{
    // Direction -1 draws the stem upwards: from 6, the middle of the head, to 6 - 40 = -34. The
    // staccato dot goes to the side away from the stem, at 14 below the head or at -6 above it.
    struct Case {
        int8_t stem;
        double stemStartOffset; // from the head's top
        double stemEndOffset;
        double dotTop;
    } cases[] = {{-1, 12 - 6, 12 - 6 - 40, 14}, {1, 6, 46, -6}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* note = line.Add(196);
        note->SetStemDirection(c.stem);
        note->articulations = kArticulationStaccato;
        Platform::RecordingContext context;
        note->Draw(&context, 50, line.staff);
        const double top = note->frameRect.origin.y;
        std::vector<Platform::RecordedCall> stems;
        for (const auto& call : context.CallsNamed("MoveTo"))
            if (call.state.lineWidth == 2)
                stems.push_back(call);
        ASSERT_EQ(stems.size(), 1u) << int(c.stem);
        EXPECT_EQ(stems[0].args[1], top + c.stemStartOffset);
        const auto lines = context.CallsNamed("LineTo");
        ASSERT_FALSE(lines.empty());
        // Taking the last LineTo works because the stem is the last line drawn; a line added after
        // it would break this check.
        EXPECT_EQ(lines.back().args[1], top + c.stemEndOffset);
        // The stored length has no sign: it is 40 for both directions.
        EXPECT_EQ(note->drawnStemLength, 40);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].args[1], top + c.dotTop);
    }
}

TEST(NoteDrawing, TieFromThePreviousNoteOfTheVoice)
{
    Line line;
    StaffItemNote* first = line.Add(196);
    StaffItemNote* second = line.Add(196);
    first->SetTieForward();
    second->SetTiedBackward(true);
    Platform::RecordingContext context;
    // The order of drawing matters. The first note leaves itself on the staff as the last drawn
    // note of voice 1, and the second looks there for the start of its tie.
    first->Draw(&context, 50, line.staff);
    EXPECT_EQ(line.staff->GetLastDrawnNoteForVoice(1), first);
    second->Draw(&context, 100, line.staff);
    const auto curves = context.CallsNamed("CurveTo");
    ASSERT_EQ(curves.size(), 1u);
    // Arguments 4 and 5 of CurveTo are the end point, after the two control points.
    EXPECT_EQ(curves[0].args[4], 100 + 6); // ends at the middle of this head
    EXPECT_EQ(line.staff->GetLastDrawnNoteForVoice(1), nullptr);
    EXPECT_GT(second->tieFrame.size.width, 0);

    // Another pitch: no tie.
    Line other;
    // Both tie flags are set here as well, so only the differing pitches 196 and 203 prevent the
    // curve.
    StaffItemNote* a = other.Add(196);
    StaffItemNote* b = other.Add(203);
    a->SetTieForward();
    b->SetTiedBackward(true);
    Platform::RecordingContext none;
    a->Draw(&none, 50, other.staff);
    b->Draw(&none, 100, other.staff);
    EXPECT_TRUE(none.CallsNamed("CurveTo").empty());
}

TEST(NoteDrawing, SelectionHiddenAndPitchless)
{
    Line line;
    StaffItemNote* note = line.Add(196);
    note->Select();
    Platform::RecordingContext context;
    note->Draw(&context, 50, line.staff);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    // The selection extends 4 beyond the head: 50 - 4 = 46.
    EXPECT_EQ(fills[0].args[0], 46);

    StaffItemNote* hidden = line.Add(196);
    hidden->flags |= kItemHidden;
    Platform::RecordingContext nothing;
    hidden->Draw(&nothing, 50, line.staff);
    EXPECT_TRUE(nothing.Calls().empty());

    StaffItemNote* pitchless = line.Add(196);
    // Pitch 0 marks a note without a pitch, and Draw leaves before recording a single call.
    pitchless->SetPitch(0);
    Platform::RecordingContext empty;
    pitchless->Draw(&empty, 50, line.staff);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST(NoteDrawing, AccidentalNeededIsStored)
{
    Line line;
    StaffItemNote* note = line.Add(204); // F sharp
    Platform::RecordingContext context;
    note->Draw(&context, 50, line.staff);
    EXPECT_EQ(note->accidental, kSignSharp);
}
