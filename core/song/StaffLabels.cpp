// Music shown in part and the labels an activity hangs on notes: hiding the
// notes of a question, the time signatures, endings or bar lines; interval,
// note-name and degree labels, some of which the student fills in; the
// staff's notation type; and the song-wide forms of each.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/LocalizedLists.h"

#include <memory>

namespace CantavoCore {

namespace {

// AddIntervalLabels subtracts this base from an interval code to get the entry in the name list:
// code 507 reads entry 7. A code of 500 or less names no interval and gets no label.
constexpr int kIntervalCodeBase = 500;
constexpr int kIntervalNameList = 3700;
constexpr int kSolfegeList = 3970;
constexpr int kFixedDoList = 381;
constexpr int kDegreeList = 3980;
constexpr int kPitchNameList = 256;
// Labels sit this far above the staff's line position.
constexpr int32_t kLabelRise = 133;

// SetNotationType clears these bits before it sets the new ones, so the mask has to hold every bit
// NotationBitsOfType can return. A bit missing here would survive a change of type.
constexpr uint32_t kNotationBits = (1u << 3) | (1u << 6) | (1u << 15) | (1u << 23) | (1u << 24);

// Types 1 and 2 share bit 23 and differ only in bit 24, so a test of bit 23 alone matches both. A
// type outside 1 to 5 sets no bit.
uint32_t NotationBitsOfType(int type)
{
    switch (type) {
    case 1: return (1u << 23) | (1u << 24);
    case 2: return 1u << 23;
    case 3: return 1u << 15;
    case 4: return 1u << 6;
    case 5: return 1u << 3;
    default: return 0;
    }
}

bool IsEndingBracket(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection &&
           (item->itemCode == StaffItemPerformanceDirection::kEndingOpen ||
            item->itemCode == StaffItemPerformanceDirection::kEndingClosed);
}

// The walk starts at the item itself, so an item that has no further chord members is still
// hidden.
void HideWithChord(StaffItem* item)
{
    for (StaffItem* member = item; member; member = member->GetNextInChord())
        member->flags |= kItemHidden;
}

// An answer label of an activity: a boxed, fixed-size label with no answer
// yet, whose kind is the answer box that shows its name.
void MakeAnswerLabel(StaffItemLabel* label, const std::wstring& name, double width, double height,
                     double xOffset, double yOffset)
{
    // The label must already exist: both callers run SetLabelText on the note first. Only the
    // named flags change; the others on the label stay as they were.
    label->flags |= StaffItemLabel::kLabelBox | StaffItemLabel::kLabelPlaceholder | StaffItemLabel::kLabelFixedSize;
    label->flags &= ~StaffItemLabel::kLabelHidden;
    label->SetSize(width, height);
    label->offset.x = xOffset;
    label->offset.y = yOffset;
    // ForEachTypedLabel and the label searches skip a label of kind 0, so this number decides
    // whether the later steps see the label at all.
    label->kind = static_cast<uint32_t>(::GetNumberOfMatchingBox(name));
    label->chosenAnswer = 0;
}

// Every chain item whose label has a kind.
template <class Visit>
void ForEachTypedLabel(StaffItem* first, Visit visit)
{
    // The next item is read from the current one after the visit, so a visitor may change the
    // label but must not remove the item from the chain.
    for (StaffItem* item = first; item; item = item->GetNext())
        if (item->Marks().label && item->Marks().label->kind != 0)
            visit(item->Marks().label);
}

} // namespace

// ---- hiding music -------------------------------------------------------------------

void Staff::HideMusic()
{
    // A one-line staff hides its pitches too: the notes go back onto the line.
    if (flags & kOneLineDisplay)
        flags &= ~kPitchesShown;
    // The pass also rebuilds the back links from the forward ones, so after it the previous
    // pointers and lastItem agree with the next chain. On an empty staff lastItem becomes null.
    StaffItem* previous = nullptr;
    for (StaffItem* item = firstItem; item; item = item->next) {
        // What stays visible is the frame of the music: clef, key, time, bar lines and ending
        // brackets. Everything else is hidden along with its chord members.
        const bool stays = item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature ||
                           item->kind == kStaffItemTimeSignature || item->kind == kStaffItemBar ||
                           IsEndingBracket(item);
        if (!stays)
            HideWithChord(item);
        item->previous = previous;
        previous = item;
    }
    lastItem = previous;
    options |= kOptionMusicHidden;
    StampModificationTime();
}

void Staff::HideTimeSignatures()
{
    // The signs are only flagged and stay in the chain, so item positions do not change. The
    // modification time is stamped even when no time signature was found, unlike in the label
    // methods below.
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemTimeSignature)
            item->flags |= kItemHidden;
    StampModificationTime();
}

void Staff::HideBarLines()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            item->flags |= kItemHidden;
    StampModificationTime();
}

void Staff::HideEndingDirections()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (IsEndingBracket(item))
            item->flags |= kItemHidden;
    StampModificationTime();
}

// ---- labels -----------------------------------------------------------------------

void Staff::AddIntervalLabels()
{
    // The running activity's identifier; the interval code depends only on
    // the two pitches, so a song outside an activity labels the same way.
    ChordIdentifier local;
    ChordIdentifier* identifier = &local;
    if (Activity* activity = ::GetCurrentActivity())
        identifier = RunningActivity::ChordIdentifierOf(*activity);
    // A label's offset counts from its note's frame, so the frame's y is taken off this height
    // below. With yPosition 300 the height is 167, and a note whose frame starts at 200 gets
    // offset -33; the labels thus line up whatever the notes' heights.
    const int32_t baseY = yPosition - kLabelRise;
    bool labelled = false;
    for (StaffItem* note = FirstNote(); note; note = note->GetNextNote()) {
        // The label hangs on the first note of each pair and names the step to the next one. The
        // last note has no partner and ends the loop, so four notes get at most three labels.
        StaffItem* following = note->GetNextNote();
        if (!following)
            break;
        // Two slots hold the pair and the remaining four are zero.
        uint16_t pitches[6] = {static_cast<uint16_t>(note->GetPitch()), static_cast<uint16_t>(following->GetPitch())};
        const int code = identifier->IntervalCode(pitches);
        if (code <= kIntervalCodeBase)
            continue;
        const std::wstring name = GetLocalizedListString(kIntervalNameList, code - kIntervalCodeBase);
        if (name.empty())
            continue;
        note->SetLabelText(std::wstring());
        note->Marks().label->SetAnswerText(name);
        // The box takes half the gap between the notes and starts a quarter of it in: a gap of 60
        // gives width 30 at offset 15. The divisions are whole-number ones, so a gap of 50 gives
        // 25 and 12.
        const int32_t width = following->layoutX - note->layoutX;
        MakeAnswerLabel(note->Marks().label, name, width / 2, 20, width / 4, baseY - note->Marks().frameRect.origin.y);
        labelled = true;
    }
    if (labelled)
        StampModificationTime();
}

void Staff::AddNoteLabels(int mode)
{
    // Modes 2 and the default look up the pitch slot itself, while modes 1 and 4 look up a degree
    // in the key that holds at the note. Mode 1 further adjusts that degree for the key's scale.
    const int list = mode == 1 ? kSolfegeList : mode == 2 ? kFixedDoList : mode == 4 ? kDegreeList : kPitchNameList;
    const int32_t baseY = yPosition - kLabelRise;
    bool labelled = false;
    for (StaffItem* note = FirstNote(); note; note = note->GetNextNote()) {
        KeyDefinition noteKey;
        note->GetKeyDefinition(&noteKey);
        // The remainder drops the octave, so the same note in different octaves gets the same
        // name. The degree lookups below run before the test for slot 0 and so receive 0 as well.
        const int slot = note->GetPitch() % kPitchCodesPerOctave;
        int entry = slot;
        if (mode == 4)
            entry = GetDegreeCodeInKey(&noteKey, slot);
        else if (mode == 1)
            entry = AdjustSlotForKind(noteKey.scale, GetDegreeCodeInKey(&noteKey, slot));
        // A note without a pitch has no name to show.
        if (slot == 0)
            continue;
        const std::wstring name = GetLocalizedListString(list, entry);
        if (name.empty())
            continue;
        note->SetLabelText(std::wstring());
        note->Marks().label->SetText(name);
        MakeAnswerLabel(note->Marks().label, name, 30, 20, 0, baseY - note->Marks().frameRect.origin.y);
        labelled = true;
    }
    if (labelled)
        StampModificationTime();
}

// This deletes separate direction items coded as interval labels. Labels attached to notes, such
// as those AddIntervalLabels makes, are not touched.
void Staff::RemoveIntervalLabels()
{
    bool removed = false;
    for (StaffItem* item = firstItem; item;) {
        // The successor is fetched before the deletion, because the item must not be read
        // afterwards.
        StaffItem* following = item->GetNext();
        if (item->kind == kStaffItemPerformanceDirection &&
            item->itemCode == StaffItemPerformanceDirection::kIntervalLabel) {
            DeleteItem(item);
            removed = true;
        }
        item = following;
    }
    if (removed) {
        ReindexItems();
        StampModificationTime();
    }
    // The song is refreshed even when nothing was removed; a staff without a song skips it.
    if (song)
        song->Refresh();
}

void Staff::RefreshItemLabels()
{
    ForEachTypedLabel(firstItem, [](StaffItemLabel* label) {
        label->SetSize(45, 18);
        // The text becomes the answer before it is cleared. The test for empty text keeps a second
        // call from overwriting that answer with nothing.
        if (!label->text.empty())
            label->SetAnswerText(label->text);
        label->text.clear();
        label->flags &= ~StaffItemLabel::kLabelRevealed;
        label->flags |= StaffItemLabel::kLabelPlaceholder;
    });
}

void Staff::ShowAllLabels()
{
    // Labels of kind 0 are shown too, so this is wider than the reverse of HideTypedLabels.
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (!item->Marks().label)
            continue;
        item->Marks().label->SetVisible(true);
        item->Marks().label->Measure();
    }
}

void Staff::HideTypedLabels()
{
    ForEachTypedLabel(firstItem, [](StaffItemLabel* label) { label->SetVisible(false); });
}

void Staff::MarkTypedLabelsForExample()
{
    ForEachTypedLabel(firstItem, [](StaffItemLabel* label) {
        label->flags &= ~StaffItemLabel::kLabelBox;
        label->flags |= StaffItemLabel::kLabelPlaceholder;
    });
}

int Staff::GetFirstLabelKind() const
{
    // Kind 0 is passed over, so a result of 0 can only mean that no label has a kind.
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->Marks().label && item->Marks().label->kind != 0)
            return static_cast<int>(item->Marks().label->kind);
    return 0;
}

int Staff::CountTypedLabels() const
{
    int count = 0;
    ForEachTypedLabel(firstItem, [&count](StaffItemLabel*) { ++count; });
    return count;
}

void Staff::CollectLabelTexts(std::vector<std::wstring>& texts) const
{
    // Texts are appended without clearing the vector, so one vector can gather several staves.
    // Duplicates are kept.
    ForEachTypedLabel(firstItem, [&texts](StaffItemLabel* label) {
        for (const std::wstring& text : {label->GetDisplayText(), label->text2, label->text3, label->text4})
            if (!text.empty())
                texts.push_back(text);
    });
}

void Staff::AssignLabelKindsFromList(const std::vector<std::wstring>& names)
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->Marks().label && item->Marks().label->HasExtraTexts())
            item->Marks().label->SetKindFromList(names);
}

int Staff::FindLabelChoiceIndex(const std::vector<std::wstring>& names) const
{
    int found = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (!item->Marks().label)
            continue;
        const std::wstring shown = item->Marks().label->GetDisplayText();
        if (shown.empty())
            continue;
        // The break leaves only the inner loop, so a later matching label replaces an earlier
        // result. With names A, B, C and labels showing C and then A, the result is 1. Indexes
        // count from 1, which leaves 0 for no match.
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == shown) {
                found = static_cast<int>(i + 1);
                break;
            }
        }
    }
    return found;
}

// ---- notation type ------------------------------------------------------------------

void Staff::SetNotationType(int type)
{
    // The type is stored as given, even when it maps to no flag bits. Note glyphs are not updated
    // here; RefreshNoteGlyphs does that separately.
    notationType = static_cast<uint32_t>(type);
    flags = (flags & ~kNotationBits) | NotationBitsOfType(type);
}

void Staff::RefreshNoteGlyphs()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                member->SetGlyphForDuration();
}

// ---- song-wide forms ----------------------------------------------------------------

void Song::HideMusicOnAllStaves() { ForEachStaff(&Staff::HideMusic); }

void Song::HideExampleStaffMusic()
{
    for (Staff* staff : staves)
        if (staff->flags & kStaffExample)
            staff->HideMusic();
}

void Song::HideTimeSignaturesOnAllStaves() { ForEachStaff(&Staff::HideTimeSignatures); }

void Song::HideEndingDirectionsOnAllStaves() { ForEachStaff(&Staff::HideEndingDirections); }

void Song::HideTextItemsOnAllStaves() { ForEachStaff(&Staff::HideTextItems); }

void Song::ShowTextItemsOnAllStaves() { ForEachStaff(&Staff::ShowTextItems); }

void Song::AddIntervalLabelsAll() { ForEachStaff(&Staff::AddIntervalLabels); }

void Song::AddNoteLabelsToExampleStaves(int mode)
{
    // The test is for staves not marked as the student's, so a staff with neither mark is labelled
    // here although HideExampleStaffMusic passes it over.
    for (Staff* staff : staves)
        if (!(staff->flags & kStaffStudent))
            staff->AddNoteLabels(mode);
}

void Song::RemoveIntervalLabels() { ForEachStaff(&Staff::RemoveIntervalLabels); }

void Song::RefreshItemLabelsAll() { ForEachStaff(&Staff::RefreshItemLabels); }

void Song::ShowAllLabels() { ForEachStaff(&Staff::ShowAllLabels); }

void Song::HideTypedLabelsOnAllStaves() { ForEachStaff(&Staff::HideTypedLabels); }

void Song::MarkTypedLabelsForExample() { ForEachStaff(&Staff::MarkTypedLabelsForExample); }

void Song::AssignLabelKindsFromList(const std::vector<std::wstring>& names)
{
    ForEachStaff(&Staff::AssignLabelKindsFromList, names);
}

int Song::GetFirstLabelKind() const
{
    for (const Staff* staff : staves)
        if (const int kind = staff->GetFirstLabelKind())
            return kind;
    return 0;
}

int Song::FindLabelChoiceIndex(const std::vector<std::wstring>& names) const
{
    // The first staff with a match decides and later staves are not asked, whereas within a staff
    // the last matching label decides.
    for (const Staff* staff : staves)
        if (const int index = staff->FindLabelChoiceIndex(names))
            return index;
    return 0;
}

} // namespace CantavoCore
