// The song's staff list: making, taking in and removing staves, finding them
// by list place, id, role and vertical position, the active staff and what
// it answers for the song, and merging one staff into another as voices.

#include "core/song/RunningActivity.h"
#include "core/items/StaffItem.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

namespace CantavoCore {

namespace {

constexpr uint16_t kLastVersionWritingIntoFirstStaff = 0x6498;
constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kMaxVoices = 8;

// Wall-clock time in nanoseconds since the clock's epoch, used to stamp changes to the staff list.
// The system clock can be set back, so a later stamp is not certain to be larger.
uint64_t Now()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The nearest staff strictly below y, no farther than the search bound, that
// passes the test; on equal distance the earlier staff of the list.
template <typename Accept>
Staff* NearestBelow(const std::vector<Staff*>& staves, int32_t y, const Staff* skip, Accept accept)
{
    Staff* found = nullptr;
    int64_t best = Song::kStaffSearchBound;
    for (Staff* staff : staves) {
        // A staff at exactly y does not count as below it, so two staves at the same height are
        // not each other's neighbours.
        if (!staff || staff == skip || staff->yPosition <= y || !accept(staff))
            continue;
        // Widened before subtracting, so that two positions far apart cannot overflow 32 bits.
        const int64_t distance = static_cast<int64_t>(staff->yPosition) - y;
        // The strict comparison keeps the earlier staff on a tie. It also means that a staff
        // exactly kStaffSearchBound away is not found.
        if (distance < best) {
            best = distance;
            found = staff;
        }
    }
    return found;
}

// Bit 0 of the flags marks the active staff and no other.
void MarkOnlyActive(const std::vector<Staff*>& staves, Staff* active)
{
    // The bit is cleared on every staff first, which also removes marks that arrived with copied
    // flags. A null active staff leaves none marked.
    for (Staff* staff : staves)
        if (staff)
            staff->flags &= ~static_cast<uint32_t>(kStaffActive);
    if (active)
        active->flags |= kStaffActive;
}

StaffItem* FirstNoteOf(const Staff* staff)
{
    for (StaffItem* item = staff ? staff->firstItem : nullptr; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            return item;
    return nullptr;
}

StaffItem* FirstNoteOrRestOf(const Staff* staff)
{
    // The chord head without a glyph is accepted as well, since it can stand at the start of a
    // chord whose members follow it. A null staff gives null.
    for (StaffItem* item = staff ? staff->firstItem : nullptr; item; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind) || item->kind == kKindChordHeadWithoutGlyph)
            return item;
    return nullptr;
}

int ChordSize(StaffItem* head)
{
    int count = 0;
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        ++count;
    return count;
}

bool InChord(StaffItem* member, const StaffItem* wanted)
{
    // Compares by identity, starting at the head so that it does not matter which member is
    // passed. The merge uses it to learn whether a copy was taken into a chord or is still its own
    // to delete.
    for (StaffItem* m = member->GetChordHead(); m; m = m->GetNextInChord())
        if (m == wanted)
            return true;
    return false;
}

} // namespace

// ---- making and removing staves ------------------------------------------------

Staff* Song::AddStaff(uint32_t flags)
{
    // The new staff belongs to the song from here on; RemoveActiveStaff is where it is deleted
    // again.
    Staff* staff = (flags & kGuideStaffFlags) ? new GuideStaff(this) : new Staff(this);
    staff->SetYPosition(nextStaffY);
    activeStaff = staff;
    // Read before the increment on the next line, so document and staff get the same id: with
    // nextStaffId at 5 both hold 5 and the next staff gets 6.
    document.activeStaffId = nextStaffId;
    staff->staffId = static_cast<int32_t>(nextStaffId++);
    nextStaffY += 100;
    staves.push_back(staff);
    MarkOnlyActive(staves, staff);
    undo.structureStamp = Now();
    StampStaffListChanged();
    return staff;
}

void Song::AppendStaff(Staff* staff) { AppendStaves({staff}); }

// Takes staves made elsewhere into the list, giving each a fresh id and this song as its owner.
// Their vertical positions are left as they came, and the last non-null one ends up active.
void Song::AppendStaves(const std::vector<Staff*>& added)
{
    bool appended = false;
    for (Staff* staff : added) {
        if (!staff)
            continue;
        staff->song = this;
        activeStaff = staff;
        document.activeStaffId = nextStaffId;
        staff->staffId = static_cast<int32_t>(nextStaffId++);
        staves.push_back(staff);
        appended = true;
    }
    // A list that is empty or holds only null leaves the active staff and the stamps alone.
    if (!appended)
        return;
    // A clone arrives with the flags of its original, the active bit included.
    MarkOnlyActive(staves, activeStaff);
    undo.structureStamp = Now();
    StampStaffListChanged();
}

// Deletes the active staff and hands the role to the first list entry, or to none if the list is
// now empty. The hand-over and the stamps also happen when there was nothing to remove.
void Song::RemoveActiveStaff()
{
    auto found = std::find(staves.begin(), staves.end(), activeStaff);
    if (activeStaff && found != staves.end()) {
        // Kept in a local because ForgetStaff clears activeStaff. The iterator found above is used
        // after that call, so ForgetStaff must not alter the staff list.
        Staff* removed = activeStaff;
        // Every pointer that names the staff (active, longest, merge source,
        // guides) is cleared before the staff goes.
        ForgetStaff(removed);
        staves.erase(found);
        delete removed;
    }
    activeStaff = staves.empty() ? nullptr : staves.front();
    MarkOnlyActive(staves, activeStaff);
    undo.structureStamp = Now();
    StampStaffListChanged();
}

// Student staves only leave the list; the objects are not deleted here. Null entries are kept in
// their places.
void Song::DropStudentStavesFromList()
{
    std::vector<Staff*> kept;
    for (Staff* staff : staves)
        if (!staff || !(staff->flags & kStaffStudent))
            kept.push_back(staff);
    staves.swap(kept);
    undo.structureStamp = Now();
    StampStaffListChanged();
}

// ---- finding staves --------------------------------------------------------------

Staff* Song::GetStaff(int32_t index) const
{
    // Negative values are refused before the cast, which would turn them into huge indexes. A
    // valid index can still return null for an empty entry.
    if (index < 0 || static_cast<size_t>(index) >= staves.size())
        return nullptr;
    return staves[static_cast<size_t>(index)];
}

Staff* Song::GetStaffById(uint32_t id) const
{
    for (Staff* staff : staves)
        if (staff && static_cast<uint32_t>(staff->staffId) == id)
            return staff;
    return nullptr;
}

// Follows list order, not height; GetStaffBelow is the one that goes by position.
Staff* Song::GetStaffAfter(const Staff* staff) const
{
    if (!staff)
        return nullptr;
    auto found = std::find(staves.begin(), staves.end(), staff);
    if (found == staves.end() || found + 1 == staves.end())
        return nullptr;
    return *(found + 1);
}

Staff* Song::GetNextStaff(int32_t y) const
{
    return NearestBelow(staves, y, nullptr, [](Staff*) { return true; });
}

Staff* Song::GetStaffBelow(const Staff* staff) const
{
    // Without a staff the search starts at y 0, which gives the nearest staff with a positive
    // position.
    return NearestBelow(staves, staff ? staff->yPosition : 0, staff, [](Staff*) { return true; });
}

Staff* Song::GetStaffAbove(const Staff* staff) const
{
    // A staff is above this one if this one is its nearest neighbour below. With staves at 100,
    // 200 and 300, asking for 300 passes over 100, whose neighbour is 200, and returns 200. A null
    // staff asks for the one with nothing below it, here 300.
    const int32_t y = staff ? staff->yPosition : kStaffSearchBound;
    for (Staff* other : staves)
        if (other && other != staff && other->yPosition < y && GetStaffBelow(other) == staff)
            return other;
    return nullptr;
}

Staff* Song::GetTopStaff() const
{
    Staff* top = nullptr;
    int32_t bound = kStaffSearchBound;
    for (Staff* staff : staves)
        if (staff && staff->yPosition < bound) {
            bound = staff->yPosition;
            top = staff;
        }
    // Reached when no staff lies under the search bound; any staff then serves, so null means that
    // the list has none at all.
    if (!top)
        for (Staff* staff : staves)
            if (staff)
                return staff;
    return top;
}

Staff* Song::GetBottomStaff() const
{
    Staff* bottom = nullptr;
    // Only positions greater than 0 compete. If all staves lie at 0 or higher up, the first one of
    // the list is returned.
    int32_t bound = 0;
    for (Staff* staff : staves)
        if (staff && staff->yPosition > bound) {
            bound = staff->yPosition;
            bottom = staff;
        }
    if (!bottom)
        for (Staff* staff : staves)
            if (staff)
                return staff;
    return bottom;
}

int32_t Song::GetLowestY() const
{
    // Y grows downward, so the lowest place is the largest value. The chord line counts too, and
    // the result is never negative.
    int32_t lowest = 0;
    for (Staff* staff : staves)
        if (staff)
            lowest = std::max(lowest, staff->yPosition);
    return std::max(lowest, chords.chordLineY);
}

Staff* Song::FindStudentStaffBelow(int32_t y) const
{
    return NearestBelow(staves, y, nullptr,
                        [](Staff* staff) { return (staff->flags & kStaffStudent) && !staff->IsEditLocked(); });
}

Staff* Song::FindReadOnlyStaffBelow(int32_t y) const
{
    Staff* found = NearestBelow(staves, y, nullptr, [](Staff* staff) { return staff->IsReadOnlyForStudent(); });
    // Only a search from the top may fall back. A search continued from some staff's own position
    // must end in null, or a loop over the read-only staves would come round to the first staff
    // again.
    if (found || y != 0 || staves.empty())
        return found;
    // Activities written before read-only staves existed write into the first staff.
    return RunningActivity::DefinitionVersion() <= kLastVersionWritingIntoFirstStaff ? staves.front() : nullptr;
}

int32_t Song::CountReadOnlyStaves() const
{
    return static_cast<int32_t>(
        std::count_if(staves.begin(), staves.end(), [](Staff* staff) { return staff && staff->IsReadOnlyForStudent(); }));
}

Staff* Song::FindFirstSoundingStaff() const
{
    for (Staff* staff : staves)
        if (staff && staff->soundOn)
            return staff;
    return nullptr;
}

Staff* Song::FindLongestStaff()
{
    // Starting from the active staff lets it win a tie, since others must be strictly wider. The
    // result is kept in longestStaff for IsLongestStaff.
    Staff* best = activeStaff;
    int32_t width = activeStaff ? activeStaff->layoutWidth : 0;
    for (Staff* staff : staves)
        if (staff && staff->layoutWidth > width) {
            width = staff->layoutWidth;
            best = staff;
        }
    longestStaff = best;
    return best;
}

bool Song::IsLongestStaff(Staff* staff)
{
    // The search runs only while no longest staff is remembered. After a change of widths the
    // answer stays the same until longestStaff is cleared or FindLongestStaff is called again.
    if (!longestStaff)
        FindLongestStaff();
    return staff == longestStaff;
}

int32_t Song::GetScoreWidth() const
{
    int32_t widest = 0;
    for (Staff* staff : staves)
        if (staff)
            widest = std::max(widest, staff->layoutWidth);
    return widest;
}

// Clearing needs a loop of its own: in a single loop, a staff marked from an earlier guide would
// lose its mark when its own turn came.
void Song::UpdateJoinedStaves()
{
    for (Staff* staff : staves)
        if (staff)
            staff->rangeMode = 0;
    for (Staff* staff : staves)
        if (staff && (staff->flags & Staff::kOneLineGuide))
            if (Staff* below = GetStaffBelow(staff))
                below->rangeMode = 1;
}

namespace {

// A staff's first clef, key signature and time signature widths, by kind.
int (Staff::*const kFirstWidths[])() = {&Staff::GetFirstClefWidth, &Staff::GetFirstKeySignatureWidth,
                                         &Staff::GetFirstTimeSignatureWidth};

// The widest first item of one kind over the staves.
int32_t WidestFirst(const std::vector<Staff*>& staves, size_t kind)
{
    int32_t widest = 0;
    for (Staff* staff : staves)
        if (staff)
            widest = std::max(widest, (staff->*kFirstWidths[kind])());
    return widest;
}

std::array<int32_t, 3> FirstWidthsOf(Staff* staff)
{
    // A null entry gets zeros and not nothing, so that the widths stay aligned with the staff
    // indexes.
    if (!staff)
        return {0, 0, 0};
    return {(staff->*kFirstWidths[0])(), (staff->*kFirstWidths[1])(), (staff->*kFirstWidths[2])()};
}

// Keeps a tally of how many staves have each width. Entries that fall to 0 must go, because the
// largest key of the map is read as the widest sign still in use.
void CountWidth(std::map<int32_t, int32_t>& stavesOfWidth, int32_t width, int32_t by)
{
    auto at = stavesOfWidth.try_emplace(width, 0).first;
    at->second += by;
    if (at->second == 0)
        stavesOfWidth.erase(at);
}

} // namespace

// Outside a LeadingSignPass the staves are measured afresh on each query. Within one, the widths
// are read once and tallied, so a query only looks up the largest key: widths of 20, 20 and 35 are
// held as 20 twice and 35 once, and the answer is 35.
int32_t Song::WidestLeadingSign(int kind) const
{
    const auto index = static_cast<size_t>(kind);
    LeadingSignWidths& kept = m_leadingSigns;
    if (kept.passes == 0)
        return WidestFirst(staves, index);
    // A different number of staves means the kept widths no longer match the list, so they are all
    // read again.
    if (!kept.filled || kept.ofStaff.size() != staves.size()) {
        ForgetLeadingSigns();
        for (Staff* staff : staves) {
            kept.ofStaff.push_back(FirstWidthsOf(staff));
            for (size_t k = 0; k < 3; ++k)
                CountWidth(kept.stavesOfWidth[k], kept.ofStaff.back()[k], 1);
        }
        kept.filled = true;
    }
    const std::map<int32_t, int32_t>& widths = kept.stavesOfWidth[index];
    return widths.empty() ? 0 : std::max(0, widths.rbegin()->first);
}

void Song::ForgetLeadingSigns() const
{
    m_leadingSigns.filled = false;
    m_leadingSigns.ofStaff.clear();
    for (auto& widths : m_leadingSigns.stavesOfWidth)
        widths.clear();
}

// Updates the tally for one staff whose leading signs may have changed during a pass. Without this
// call the queries of that pass keep answering with the old width.
void Song::RereadLeadingSigns(size_t staffIndex) const
{
    LeadingSignWidths& kept = m_leadingSigns;
    if (!kept.filled)
        return; // read whole at the next query
    // An index outside the list or a changed staff count cannot be matched to a kept entry, so
    // everything is dropped and the next query reads it anew.
    if (kept.ofStaff.size() != staves.size() || staffIndex >= staves.size()) {
        ForgetLeadingSigns();
        return;
    }
    const std::array<int32_t, 3> now = FirstWidthsOf(staves[staffIndex]);
    std::array<int32_t, 3>& before = kept.ofStaff[staffIndex];
    for (size_t k = 0; k < 3; ++k) {
        if (now[k] == before[k])
            continue;
        // The old width leaves the tally before the new one enters. If the only staff of width 35
        // shrinks to 18 beside two of 20, the key 35 disappears and the widest becomes 20.
        CountWidth(kept.stavesOfWidth[k], before[k], -1);
        CountWidth(kept.stavesOfWidth[k], now[k], 1);
    }
    before = now;
}

Song::LeadingSignPass::LeadingSignPass(const Song& song) : m_song(song)
{
    // Passes are counted, so they can be nested, and the tally stays in use until the outermost
    // ends. Each start and end drops the kept widths, so an inner pass costs the outer one a new
    // reading.
    ++m_song.m_leadingSigns.passes;
    m_song.ForgetLeadingSigns();
}

Song::LeadingSignPass::~LeadingSignPass()
{
    --m_song.m_leadingSigns.passes;
    m_song.ForgetLeadingSigns();
}

int32_t Song::GetMaxClefWidth() const { return WidestLeadingSign(0); }

int32_t Song::GetMaxKeySignatureWidth() const { return WidestLeadingSign(1); }

int32_t Song::GetMaxTimeSignatureWidth() const { return WidestLeadingSign(2); }

// ---- the active staff --------------------------------------------------------------

void Song::SetActiveStaff(Staff* staff)
{
    if (!staff)
        return;
    // Clears only the bit of the previous active staff, relying on the rule that no other staff
    // carries it. The list changes above use MarkOnlyActive instead, since there copied flags can
    // break that rule.
    if (activeStaff)
        activeStaff->flags &= ~static_cast<uint32_t>(kStaffActive);
    staff->flags |= kStaffActive;
    activeStaff = staff;
    document.activeStaffId = static_cast<uint32_t>(staff->staffId);
    // The palette is rekeyed only while the selected chord tool is 0, and after activeStaff is
    // set, since it is given this song. The call after it needs its leading colons; without them
    // this method would call itself.
    if (::GetSelectedChordTool() == 0)
        RunningActivity::RekeyChordPalette(this);
    ::SetActiveStaff(staff);
    if (layout.onScreen)
        ::NotationViewRequestRedraw();
}

void Song::GetActiveKey(KeyDefinition* out) const
{
    // Without an active staff the caller gets a default value, never leftovers of its own. Meter
    // and clef answer the same way.
    if (out)
        *out = activeStaff ? activeStaff->key : KeyDefinition{};
}

void Song::GetActiveMeter(MeterDefinition* out) const
{
    if (out)
        *out = activeStaff ? activeStaff->meter : MeterDefinition{};
}

void Song::GetActiveClef(ClefDefinition* out) const
{
    if (out)
        *out = activeStaff ? activeStaff->clef : ClefDefinition{};
}

int Song::PitchFromMidiNote(int note) const
{
    return activeStaff ? activeStaff->PitchFromMidiNote(note) : 0;
}

StaffItem* Song::GetActiveStaffFirstNote() const
{
    // The active staff is preferred, but if it has no note the first note found in list order on
    // another staff is returned. Rests are not accepted.
    if (StaffItem* note = FirstNoteOf(activeStaff))
        return note;
    for (Staff* staff : staves)
        if (StaffItem* note = FirstNoteOf(staff))
            return note;
    return nullptr;
}

StaffItem* Song::NextActiveStaffNoteFromIndex(int* index) const
{
    Staff* staff = GetActiveStaff();
    if (!staff || !index)
        return nullptr;
    // The staff's search starts at a 0-based position, which is the item
    // after the 1-based index.
    return staff->NextNoteFromIndex(index);
}

// ---- merging two staves --------------------------------------------------------------

void Song::BeginStaffMerge(Staff* staff)
{
    ::CloseStaffInfoPanels();
    // From now on the next staff to be made active completes the merge. The staff remembered here
    // is the one that receives the music.
    selection.staffMergePending = 1;
    selection.staffToMerge = staff;
    ::ShowMessage(L" Please click anywhere in the staff you'd like to merge with this one, or press the spacebar to cancel.");
}

void Song::CancelStaffMerge()
{
    // Without a pending merge the message is left alone, as it may belong to something else.
    if (!selection.staffMergePending)
        return;
    selection.staffMergePending = 0;
    ::EndMessage();
}

// MakeActive calls this on every activation, so without a pending merge it must leave the staves
// unchanged. The clicked staff is the source and the remembered one the target. The pending mark
// is cleared in either case, so one click cannot merge twice.
void Song::MergeStaffAtClick(Staff* clicked)
{
    if (selection.staffToMerge && selection.staffMergePending) {
        SaveUndoState();
        MergeStaffInto(clicked, selection.staffToMerge);
    }
    selection.staffMergePending = 0;
    ::EndMessage();
}

// Copies the source's music into the target as a further voice, item by item: a copy joins a
// target item at the same time, or is linked in on its own. The source keeps its items and stays
// in the list. A null staff or a staff merged with itself changes no music.
void Song::MergeStaffInto(Staff* source, Staff* target)
{
    if (source && target && source != target) {
        unsaved = 1;
        source->Reformat();
        target->Reformat();
        const int targetVoices = std::min<int>(target->highestVoice, kMaxVoices);
        StaffItem* item = FirstNoteOrRestOf(source);
        // The voices of both staves together must fit into 8: 3 and 2 are merged, with the copies
        // in voice 3 if the target has 2, while 5 and 4 are refused as a whole.
        if (item && source->highestVoice + targetVoices <= kMaxVoices) {
            // Every copy goes into the new voice, joined or not, so the
            // target's own voices keep their music and their times.
            const int voice = targetVoices < kMaxVoices ? targetVoices + 1 : kMaxVoices;
            StaffItem* previous = nullptr;
            for (; item; item = item->NextNoteOrRest()) {
                // Negative beats are raised to 0 here and in the target below, so that items at
                // the very start can match each other.
                if (item->beatNumber < 0)
                    item->beatNumber = 0;
                const int beat = item->beatNumber;
                const int32_t key = item->GetBeatOffset();
                StaffItem* copy = item->Duplicate();
                if (item->kind == kKindChordHeadWithoutGlyph && copy) {
                    // The glyphless head stays behind; its first member leads the copy.
                    StaffItem* member = copy->GetNextInChord();
                    // The link is cut first, so that the head being deleted no longer leads to the
                    // members that are kept. If there were none, copy becomes null and the item is
                    // skipped.
                    copy->SetNextInChord(nullptr);
                    if (member)
                        member->SetChordHead(member);
                    delete copy;
                    copy = member;
                }
                if (!copy)
                    continue;
                StaffItem* match = nullptr;
                for (StaffItem* t = target->firstItem; t; t = t->GetNext()) {
                    if (t->beatNumber < 0)
                        t->beatNumber = 0;
                    // Stopping here relies on the target's items being in beat order.
                    if (t->beatNumber > beat)
                        break;
                    // A glyphless head cannot be joined itself, so its first member stands in for
                    // it. A match needs the same beat and the same offset within it.
                    StaffItem* stand = t->kind == kKindChordHeadWithoutGlyph ? t->GetNextInChord() : t;
                    if (stand && t->beatNumber == beat && IsNoteOrRestKind(stand->kind) && stand->GetBeatOffset() == key) {
                        match = stand;
                        break;
                    }
                }
                if (match) {
                    // A join that would number a voice past 8 is refused.
                    if (match->GetVoice() + voice - 1 <= kMaxVoices && ChordSize(match->GetChordHead()) < kMaxVoices)
                        match->MergeChordVoices(copy, voice);
                    // A copy that was refused, or not taken into the chord, still belongs to this
                    // method. Its members are deleted before the head, since they are reached
                    // through it.
                    if (!InChord(match, copy)) {
                        copy->DeleteChordMembers();
                        delete copy;
                    }
                    // The next copy without a match is linked after this item, which keeps the new
                    // voice in the order of the source.
                    previous = match;
                } else {
                    target->currentVoice = static_cast<int8_t>(voice);
                    for (StaffItem* member = copy; member; member = member->GetNextInChord())
                        member->SetVoice(voice);
                    // Without a merged item yet, the copy goes after the
                    // target's leading clef, key and meter.
                    StaffItem* after = previous;
                    // The walk stops at the first note, rest, bar or glyphless head. If the target
                    // starts with one of these or is empty, after stays null.
                    if (!after)
                        for (StaffItem* t = target->firstItem; t && !IsNoteOrRestKind(t->kind) &&
                                                               t->kind != kStaffItemBar && t->kind != kKindChordHeadWithoutGlyph;
                             t = t->GetNext())
                            after = t;
                    target->LinkItemAfter(after, copy);
                    copy->ArrangeChord(target);
                    previous = copy;
                }
                // Done after each item and not once at the end, so that the search for the next
                // one runs over a target that already includes this copy.
                target->Reformat();
            }
        }
    }
    // Runs even if nothing was merged, so a refused merge still ends with a laid out song.
    Relayout(0, kWholeRange);
    if (layout.onScreen)
        ::NotationViewRequestRedraw();
}

// ---- the staff's side --------------------------------------------------------------

void Staff::MakeActive()
{
    // A staff outside a song cannot be active. Activation comes first, then a waiting merge is
    // completed with this staff as its source.
    if (!song)
        return;
    song->SetActiveStaff(this);
    song->MergeStaffAtClick(this);
}

} // namespace CantavoCore
