// The examples an activity writes onto its staves: the interval of an
// interval question, plain or with the name label of an interval series.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

namespace {

// Writes the two notes of an interval question onto the top editable staff, using the pitches in
// question and the presentation in draws, which must be set beforehand. WriteIntervalExample
// replaces the music, prepares the student staff where the answer is played, and redraws.
// WriteLabelledIntervalExample only appends, so successive calls can build a series, and hangs a
// name label on the first note. Both go through AppendIntervalNotes.
constexpr int32_t kOneAfterTheOther = 2;
constexpr int kHiddenRestCode = 179;
constexpr uint16_t kVoicingActivityType = 34;
constexpr uint32_t kIntervalNameLabelFlags =
    StaffItemLabel::kLabelBox | StaffItemLabel::kLabelCentredBelow | StaffItemLabel::kLabelPlaceholder |
    StaffItemLabel::kLabelFixedSize;

// The range is inclusive: types 13, 14 and 15.
bool PlaysTheAnswer(uint16_t activityType) { return activityType >= 13 && activityType <= 15; }

// Every note of the staff, chord members included, loses its pitch.
void EmptyEveryPitch(Staff* staff)
{
    // The inner loop starts at the item itself, so a single note is emptied by the same path as a
    // chord.
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                member->SetPitch(0);
}

} // namespace

// Returns the first note, which is also the head of the chord when the notes sound together. The
// staff must not be null.
StaffItem* Activity::AppendIntervalNotes(Staff* staff, int firstPitch, int secondPitch, bool oneAfterTheOther)
{
    const int code = settings.exampleNoteCode;
    StaffItem* first = staff->CreateItem(kStaffItemNote, code, firstPitch);
    StaffItem* second = staff->CreateItem(kStaffItemNote, code, secondPitch);
    if (oneAfterTheOther) {
        staff->AppendItem(first);
        staff->AppendItem(second);
    } else {
        // Only the head is appended to the staff; the second note is reached through it.
        first->AddToChord(second);
        staff->AppendItem(first);
        first->ArrangeChord(staff);
    }
    return first;
}

void Activity::WriteIntervalExample()
{
    Song* song = songs.song;
    Staff* example = GetTopEditableStaff();
    if (!song || !example)
        return;
    // Looks below the example first, then from position 0. A student staff may still be missing,
    // so later uses check for it.
    Staff* student = song->FindStudentStaffBelow(example->yPosition);
    if (!student)
        student = song->FindStudentStaffBelow(0);
    example->ClearMusic();
    if (student)
        student->ClearMusic();
    song->ClearStudentChord();
    // Value 2 means two separate notes; any other value gives a chord.
    const bool oneAfterTheOther = draws.intervalPresentation == kOneAfterTheOther;
    AppendIntervalNotes(example, question.startPitch, question.secondPitch, oneAfterTheOther);

    if (PlaysTheAnswer(identity.activityType)) {
        ::SetKeyboardLatch(1);
        if (student && !oneAfterTheOther) {
            // An empty two-note chord waits for the student's keys.
            StaffItem* chord = student->CreateItem(kStaffItemNote, settings.exampleNoteCode, 0);
            chord->AddToChord(student->CreateItem(kStaffItemNote, settings.exampleNoteCode, 0));
            song->PlaceStudentNote(chord);
            // If the staff did not take the chord, it still belongs to this function. The members
            // are deleted before the head, because they are reached through it.
            if (!student->ContainsItem(chord)) {
                chord->DeleteChordMembers();
                delete chord;
            }
        } else if (student) {
            // The copy gives the student the same two notes to fill in. Their pitches are emptied
            // only after the first note has been placed, so that the answer does not remain on the
            // staff.
            student->CopyItems(*example);
            song->PlaceStudentNote(student->FirstNote());
            EmptyEveryPitch(student);
        }
    }

    if (identity.activityType == kVoicingActivityType) {
        // All six slots start at zero, but only the first two pitches are written out.
        int32_t voicing[6] = {};
        GetContrastingVoicing(voicing);
        StaffItem* rest = example->CreateItem(kStaffItemRest, kHiddenRestCode, 0);
        // Between two chords the separating rest is hidden; between notes played in succession it
        // stays visible.
        if (!oneAfterTheOther)
            rest->flags |= kItemHidden;
        example->AppendItem(rest);
        AppendIntervalNotes(example, voicing[0], voicing[1], oneAfterTheOther);
    }

    // Stems and layout are worked out once, after the last note is in place.
    song->AutostemAll();
    song->RelayoutAll();
    song->Refresh();
}

void Activity::WriteLabelledIntervalExample()
{
    Song* song = songs.song;
    Staff* example = GetTopEditableStaff();
    if (!song || !example)
        return;
    StaffItem* first = AppendIntervalNotes(example, question.startPitch, question.secondPitch,
                                           draws.intervalPresentation == kOneAfterTheOther);
    // The entry index was drawn from the list of its time; a new section may
    // have a shorter one.
    const int index = question.chosenEntryIndex;
    const std::vector<std::unique_ptr<IntervalListEntry>>& list = question.intervalList;
    // A negative index, one past the end or an empty entry gives an empty name: index 7 in a list
    // of 5 does not read the list.
    const std::wstring name =
        index >= 0 && static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)]
            ? list[static_cast<size_t>(index)]->name
            : std::wstring();
    // Must come before the next line, which uses the label without a check. The name itself goes
    // into text2.
    first->SetLabelText(std::wstring());
    StaffItemLabel* label = first->Marks().label;
    label->text2 = name;
    // Adds the name label's flags and clears the hidden bit, leaving other flags alone.
    label->flags = (label->flags | kIntervalNameLabelFlags) & ~static_cast<uint32_t>(StaffItemLabel::kLabelHidden);
    label->SetSize(50, 20);
    // Minus half of the 50 set as size, which centres the label on its anchor.
    label->offset.x = -25.0;
    label->kind = static_cast<uint32_t>(::GetNumberOfMatchingBox(name));
}

} // namespace CantavoCore
