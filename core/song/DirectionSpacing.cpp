#include "core/song/DirectionSpacing.h"

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "core/items/ItemServices.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

// Each performance direction of the staff in chain order: from the list the
// last reindexing kept while the chain is unchanged since, else by a walk.
template <typename Each>
void ForEachDirection(Staff& staff, Each each)
{
    if (const std::vector<StaffItem*>* known = staff.KnownDirections()) {
        for (StaffItem* item : *known)
            each(item);
        return;
    }
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemPerformanceDirection)
            each(item);
}

// The ink of a staff's notes, on the scale of a mark's vertical offset: y
// down from the staff's base, where a head on staff position p spans
// 29 - 6p to 41 - 6p (the bottom line, position 13, lies at -43, the top
// line, position 21, at -91) and its stem starts at its middle, 35 - 6p.
// The notes are placed from their pitches and clefs, as drawing places
// them: nothing of them has been drawn yet.
constexpr double kStemBaseAtPositionZero = 35;
constexpr double kHeadHalf = 6;
constexpr double kShortestBeamedStem = 25;
// A flag reaches past its stem's tip, downwards more than upwards.
constexpr double kFlagPastDownTip = 8;
constexpr double kFlagPastUpTip = 4;
// Articulations stand on the head's side away from the stem.
constexpr double kArticulationReach = 14;
// Between a mark and the nearest ink of the notes it stands by.
constexpr double kMarkClearance = 4;
// A tempo mark's ink: its note glyph and figures, as drawn into its frame.
constexpr double kTempoMarkHeight = 26;
// A dynamic drawn from two glyphs, which has no frame of its own.
constexpr double kDynamicHeight = 30;
constexpr double kTopLineOffset = -91;
constexpr double kBottomLineOffset = -43;
// A dynamic or tempo mark stands by the notes that start in the quarter
// from the note it hangs on: that note, and those its glyph reaches in a
// quick run. A dynamic of three letters reaches past the next quarter's
// stem: it stands by the notes of a half note.
constexpr int32_t kMarkReach = kTicksPerQuarter;
constexpr int32_t kWideDynamicReach = 2 * kTicksPerQuarter;
constexpr int kDynamicPPP = 246;
constexpr int kDynamicFFF = 253;
constexpr int kDynamicSFZ = 254;

int32_t MarkReachOf(const StaffItem* item)
{
    const int code = item->itemCode;
    return code == kDynamicPPP || code == kDynamicFFF || code == kDynamicSFZ ? kWideDynamicReach : kMarkReach;
}

struct Ink {
    double top = std::numeric_limits<double>::max();
    double bottom = std::numeric_limits<double>::lowest();
    void Take(double a, double b)
    {
        top = std::min({top, a, b});
        bottom = std::max({bottom, a, b});
    }
    bool Empty() const { return top > bottom; }
};

double Middle(int position) { return kStemBaseAtPositionZero - 6.0 * position; }

int PositionOf(StaffItemNote* note)
{
    const int position = note->pitch.GetStaffPosition(&note->clefInForce);
    return position >= 50 ? 0 : position;
}

bool Drawn(StaffItemNote* note) { return note && note->GetPitch() != 0 && !(note->flags & kItemHidden); }

bool Stemmed(StaffItemNote* note) { return note->durationType >= kHalf && !(note->flags & kItemNoStem); }

// The positions of a note's chord members of its voice and stem direction:
// the stem starts at the one nearest its tip's opposite side and passes
// the farthest.
std::pair<int, int> StemPositions(StaffItemNote* note)
{
    const int direction = note->stemDirection == 1 ? 1 : -1;
    int nearest = PositionOf(note), farthest = nearest;
    for (StaffItem* item = note->GetChordHead(); item; item = item->GetNextInChord()) {
        StaffItemNote* member = AsNote(item);
        if (!Drawn(member) || member->voice != note->voice || (member->stemDirection == 1 ? 1 : -1) != direction)
            continue;
        const int position = PositionOf(member);
        // Down stems reach below the lowest head, up stems above the highest.
        farthest = direction == 1 ? std::min(farthest, position) : std::max(farthest, position);
        nearest = direction == 1 ? std::max(nearest, position) : std::min(nearest, position);
    }
    return {nearest, farthest};
}

double NaturalTip(StaffItemNote* note)
{
    const int direction = note->stemDirection == 1 ? 1 : -1;
    const double length = note->stemLength > 0 ? note->stemLength : 40;
    return Middle(StemPositions(note).second) + direction * length;
}

// The tips of a beam group's stems: the beam runs from the first stem's
// natural tip to the last's and moves out until no stem is shorter than
// the shortest a beam allows (as the group is drawn).
void BeamTips(const std::vector<StaffItemNote*>& group, std::map<StaffItemNote*, double>& tips)
{
    const int direction = group.front()->stemDirection == 1 ? 1 : -1;
    const double firstTip = NaturalTip(group.front()), lastTip = NaturalTip(group.back());
    const double x0 = group.front()->GetChordHead()->layoutX, x1 = group.back()->GetChordHead()->layoutX;
    auto line = [&](double x) { return x1 > x0 ? firstTip + (lastTip - firstTip) * (x - x0) / (x1 - x0) : firstTip; };
    double shortest = kShortestBeamedStem;
    for (size_t i = 1; i + 1 < group.size(); ++i) {
        const double base = Middle(StemPositions(group[i]).first);
        shortest = std::min(shortest, direction * (line(group[i]->GetChordHead()->layoutX) - base));
    }
    const double shift = kShortestBeamedStem - shortest;
    for (StaffItemNote* note : group)
        tips[note] = line(note->GetChordHead()->layoutX) + direction * shift;
}

// The tips of the staff's beamed stems, group by group of each voice.
std::map<StaffItemNote*, double> BeamedStemTips(Staff& staff)
{
    std::map<StaffItemNote*, double> tips;
    std::map<int, std::vector<StaffItemNote*>> open;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            StaffItemNote* note = AsNote(member);
            if (!note || note->GetPitch() == 0)
                continue;
            std::vector<StaffItemNote*>& group = open[note->voice];
            if (!group.empty() && note->IsBeamed() && note->stemDirection == group.front()->stemDirection)
                group.push_back(note);
            if (note->HasBeamEnd()) {
                if (group.size() >= 2)
                    BeamTips(group, tips);
                group.clear();
            }
            if (note->BeamStartsAt(0) || (note->beamLevels & 0x2))
                group = {note};
        }
    return tips;
}

Ink NoteInkOf(StaffItemNote* note, const std::map<StaffItemNote*, double>& beamTips)
{
    Ink ink;
    const int position = PositionOf(note);
    const double middle = Middle(position);
    const int direction = note->stemDirection == 1 ? 1 : -1;
    // The head, its ledger lines and dots.
    ink.Take(middle - kHeadHalf, middle + kHeadHalf);
    if (note->accidental >= kSignNatural && note->accidental <= kSignDoubleFlat) {
        const Platform::CGSize placement = note->GetAccidentalPlacement();
        const Platform::CGSize size = ItemServices::GlyphDrawSize(StaffItemNote::AccidentalGlyph(note->accidental));
        const double scale = note->accidental == kSignFlat ? 1.9 : note->accidental == kSignDoubleFlat ? 1.6 : 1.75;
        const double top = middle - kHeadHalf - placement.height;
        ink.Take(top, top + size.height * scale);
    }
    if ((note->articulations & 0xFF) == 0 && (note->articulations >> 8) != 0)
        ink.Take(middle, middle - direction * (kHeadHalf + kArticulationReach));
    if (Stemmed(note)) {
        if (auto beamed = beamTips.find(note); beamed != beamTips.end()) {
            ink.Take(middle, beamed->second);
        } else {
            // A chord member without the beam's marks stands with its chord's beamed note.
            double tip = NaturalTip(note);
            for (StaffItem* item = note->GetChordHead(); item; item = item->GetNextInChord())
                if (StaffItemNote* member = AsNote(item); member && member->voice == note->voice)
                    if (auto found = beamTips.find(member); found != beamTips.end())
                        tip = found->second;
            const bool flagged = note->durationType >= kEighth && !note->IsBeamed();
            ink.Take(middle, tip + (flagged ? direction * (direction == 1 ? kFlagPastDownTip : kFlagPastUpTip) : 0));
        }
    }
    return ink;
}

enum class MarkSide { kNone, kBelow, kAbove };

// An imported dynamic, wedge, tempo mark or fermata where the import put
// it, and the side of the staff it stands on.
MarkSide SideOfImportedMark(const StaffItem* item)
{
    if (item->kind != kStaffItemPerformanceDirection || item->Marks().placedByHand)
        return MarkSide::kNone;
    const int code = item->itemCode;
    const int offset = item->Marks().verticalOffset;
    const auto sideOf = [offset](int below, int above) {
        return offset == below ? MarkSide::kBelow : offset == above ? MarkSide::kAbove : MarkSide::kNone;
    };
    if (code >= 240 && code <= 255)
        return sideOf(kDynamicBelowStaff, kDynamicAboveStaff);
    if (code == StaffItemPerformanceDirection::kCrescendo || code == StaffItemPerformanceDirection::kDecrescendo)
        return sideOf(kWedgeBelowStaff, kWedgeAboveStaff);
    if (code == StaffItemPerformanceDirection::kTempoChange && offset == kTempoMarkAboveStaff)
        return MarkSide::kAbove;
    if (code == kFermataOver && offset == kFermataOverStaff)
        return MarkSide::kAbove;
    if (code == kFermataUnder && offset == kFermataUnderStaff)
        return MarkSide::kBelow;
    return MarkSide::kNone;
}

// The height of a mark's ink from its offset down.
double MarkHeight(const StaffItem* item)
{
    if (item->itemCode == StaffItemPerformanceDirection::kTempoChange)
        return kTempoMarkHeight;
    // A fermata's frame is its glyph's until something else sizes it.
    if ((item->itemCode == kFermataOver || item->itemCode == kFermataUnder) && item->frameHeight > 0)
        return item->frameHeight;
    if (item->Marks().frameRect.size.height > 0)
        return item->Marks().frameRect.size.height;
    return item->frameHeight > 0 ? item->frameHeight : kDynamicHeight;
}


// Each imported dynamic, wedge, tempo mark and fermata stands clear of the
// notes it stands by: one below the staff under their lowest ink, one above
// over their highest, never nearer the staff than the import's place for
// it. A wedge stands by the notes under its whole length (to the time it
// reaches, that note included), a fermata by its own notes, the others by
// those starting in a quarter from the note they hang on.
bool IsWedge(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection &&
           (item->itemCode == StaffItemPerformanceDirection::kCrescendo ||
            item->itemCode == StaffItemPerformanceDirection::kDecrescendo);
}

// The time of the last note, rest or bar line a wedge's width reaches on
// the layout; -1 for other marks.
int32_t WedgeReach(const StaffItem* wedge)
{
    if (!IsWedge(wedge))
        return -1;
    const double end = wedge->layoutX + std::max(wedge->Marks().frameRect.size.width, 0.0);
    int32_t reached = -1;
    for (StaffItem* item = wedge->next; item && item->layoutX <= end; item = item->next)
        if (IsNoteOrRestKind(item->kind) || item->kind == kStaffItemBar)
            reached = item->GetTime();
    return reached;
}

} // namespace

namespace {

// A lyric line's letters reach this far over its line at the lyric font's
// size, and this far under it.
constexpr double kLyricAscentPerPoint = 22.0 / 16;
constexpr double kLyricDescentPerPoint = 5.0 / 16;

// The lyric lines a staff uses and their largest font size.
std::pair<int32_t, double> LyricLinesOf(const Staff& staff)
{
    int32_t lines = 0;
    double fontSize = 0;
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
        const auto* text = static_cast<const TextItem*>(item);
        if (text->line > 0 && !(text->flags & TextItem::kTextForceFree)) {
            lines = std::max(lines, text->line);
            fontSize = std::max(fontSize, static_cast<double>(text->fontSize));
        }
    }
    return {lines, fontSize};
}

// The staff's lyric lines move down under the marks below the staff, which
// stood in the words, and the marks' reach takes in the lines in use, so
// that the staff below moves down in turn.
void KeepLyricsUnderMarks(Staff& staff, MarkReach& reach)
{
    if (reach.below == MarkReach{}.below)
        return;
    const auto [lines, fontSize] = LyricLinesOf(staff);
    if (lines == 0)
        return;
    // The first line's letters start under the marks: its line (at
    // -lyricBaseline from the staff's base) lies an ascent lower.
    const double firstLine = reach.below + kMarkClearance + kLyricAscentPerPoint * fontSize;
    if (-staff.lyricBaseline >= firstLine)
        return;
    staff.lyricBaseline = static_cast<float>(-std::ceil(firstLine));
    const double lastLine = -staff.lyricBaseline + static_cast<double>(lines - 1) * staff.lyricLineSpacing;
    reach.below = std::max(reach.below, lastLine + kLyricDescentPerPoint * fontSize);
}

} // namespace

MarkReach StandMarksClearOfNotes(Staff& staff, const std::map<const StaffItem*, int32_t>& wedgeEnds)
{
    // Most staves have none: their notes are not measured at every layout.
    bool any = false;
    ForEachDirection(staff, [&any](StaffItem* item) { any = any || SideOfImportedMark(item) != MarkSide::kNone; });
    if (!any)
        return MarkReach{};
    const std::map<StaffItemNote*, double> beamTips = BeamedStemTips(staff);
    std::vector<std::pair<int32_t, Ink>> notes;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (StaffItemNote* note = AsNote(member); Drawn(note))
                notes.emplace_back(item->GetTime(), NoteInkOf(note, beamTips));
    MarkReach reach;
    ForEachDirection(staff, [&](StaffItem* item) {
        const MarkSide side = SideOfImportedMark(item);
        if (side == MarkSide::kNone)
            return;
        // From the note it hangs on, the one drawing places it by.
        StaffItem* note = item->PreviousSpacedItem();
        const int32_t from = note ? note->GetTime() : item->GetTime();
        // A fermata holds its own note only.
        const bool fermata = item->itemCode == kFermataOver || item->itemCode == kFermataUnder;
        int32_t to = fermata ? from : from + MarkReachOf(item) - 1;
        if (auto end = wedgeEnds.find(item); end != wedgeEnds.end())
            to = std::max(from, end->second);
        else if (const int32_t reached = WedgeReach(item); reached >= 0)
            to = std::max(from, reached);
        Ink ink;
        for (const auto& [time, noteInk] : notes)
            if (time >= from && time <= to)
                ink.Take(noteInk.top, noteInk.bottom);
        const double height = MarkHeight(item);
        if (side == MarkSide::kBelow) {
            if (!ink.Empty())
                item->EditMarks().verticalOffset =
                    std::max(item->Marks().verticalOffset, static_cast<int>(std::ceil(ink.bottom + kMarkClearance)));
            reach.below = std::max(reach.below, item->Marks().verticalOffset + height);
        } else {
            if (!ink.Empty())
                item->EditMarks().verticalOffset =
                    std::min(item->Marks().verticalOffset, static_cast<int>(std::floor(ink.top - kMarkClearance - height)));
            reach.above = std::min(reach.above, static_cast<double>(item->Marks().verticalOffset));
        }
    });
    KeepLyricsUnderMarks(staff, reach);
    return reach;
}

namespace {

// Between two marks side by side.
constexpr double kMarkGap = 4;
// A wedge stands in the way of the marks after it only by its start.
constexpr double kWedgeStart = 12;
// A wedge moved right stays at least this long.
constexpr double kShortestWedge = 16;
constexpr int kSegno = 154;
constexpr int kCoda = 155;

bool IsSideBySideMark(const StaffItem* item)
{
    if (item->kind != kStaffItemPerformanceDirection)
        return false;
    const int code = item->itemCode;
    return (code >= 240 && code <= 255) || code == kSegno || code == kCoda ||
           code == StaffItemPerformanceDirection::kCrescendo || code == StaffItemPerformanceDirection::kDecrescendo;
}

struct MarkBox {
    double left, right, top, bottom;
    bool Touches(const MarkBox& o) const
    {
        return left < o.right + kMarkGap && o.left < right + kMarkGap && top < o.bottom && o.top < bottom;
    }
};

} // namespace

void KeepMarksApart(Staff& staff)
{
    // Each mark and free text with its box on the layout's x and the
    // staff's offsets, taken by the x of the note it hangs on (a mark) or its
    // own: the marks of one note in the order they were written.
    struct Standing {
        StaffItem* item;
        MarkBox box;
        bool wedge;
        double anchorX;
    };
    std::vector<Standing> standing;
    ForEachDirection(staff, [&standing](StaffItem* item) {
        StaffItem* note = IsSideBySideMark(item) && !(item->flags & kItemHidden) ? item->PreviousSpacedItem() : nullptr;
        if (!note)
            return;
        auto* mark = static_cast<StaffItemPerformanceDirection*>(item);
        const bool wedge = mark->itemCode == StaffItemPerformanceDirection::kCrescendo ||
                           mark->itemCode == StaffItemPerformanceDirection::kDecrescendo;
        const double left = note->layoutX + mark->horizontalOffset;
        const double width = wedge ? std::min(kWedgeStart, mark->DrawnWidth()) : mark->DrawnWidth();
        const double top = mark->Marks().verticalOffset;
        standing.push_back({item, {left, left + width, top, top + MarkHeight(mark)}, wedge,
                            static_cast<double>(note->layoutX)});
    });
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        const uint32_t placedApart = TextItem::kTextCentred | TextItem::kTextLeftAligned | TextItem::kTextRightAligned;
        if (text->line != 0 || text->beatNumber <= 0 || (text->flags & (placedApart | kItemHidden)))
            continue;
        // Where its layout will put it: free text is laid out and measured
        // only once the score has been drawn.
        Song* song = staff.song;
        if (!song)
            continue;
        const Platform::CGSize size =
            ::GetWTextSize(text->text, text->font ? text->font.get() : song->GetTextFont().get(), text->fontSize);
        const double left = song->GetBeatPosition(text->beatNumber) + text->xOffsetFromBeat;
        const double top = -text->yOffsetFromBaseline;
        standing.push_back({item, {left, left + size.width, top, top + size.height}, false, left});
    }
    std::stable_sort(standing.begin(), standing.end(),
                     [](const Standing& a, const Standing& b) { return a.anchorX < b.anchorX; });
    // The boxes placed, in that order and by right edge. A box only moves
    // right, so one placed that ends left of it (with the gap) never
    // touches it: each is tried against the few near it, in the order they
    // were placed, not against every one of the staff placed before.
    std::vector<MarkBox> placed;
    std::multimap<double, size_t> byRight;
    std::vector<size_t> near;
    const auto place = [&](const MarkBox& box) {
        byRight.emplace(box.right, placed.size());
        placed.push_back(box);
    };
    for (Standing& s : standing) {
        MarkBox& box = s.box;
        const double from = box.left;
        // A mark the user placed stays, and the others keep clear of it.
        if (s.item->Marks().placedByHand) {
            place(box);
            continue;
        }
        auto reach = byRight.upper_bound(from - kMarkGap);
        while (reach != byRight.begin() && std::prev(reach)->first + kMarkGap > from)
            --reach;
        while (reach != byRight.end() && !(reach->first + kMarkGap > from))
            ++reach;
        near.clear();
        for (; reach != byRight.end(); ++reach)
            near.push_back(reach->second);
        std::sort(near.begin(), near.end());
        for (bool moved = true; moved;) {
            moved = false;
            for (const size_t k : near)
                if (const MarkBox& other = placed[k]; box.Touches(other)) {
                    box.right += other.right + kMarkGap - box.left;
                    box.left = other.right + kMarkGap;
                    moved = true;
                }
        }
        place(box);
        const double shift = std::ceil(box.left - from);
        if (shift <= 0)
            continue;
        if (s.item->kind == kStaffItemText) {
            auto* text = static_cast<TextItem*>(s.item);
            text->xOffsetFromBeat += static_cast<int32_t>(shift);
            text->layoutX += static_cast<int32_t>(shift);
            continue;
        }
        s.item->horizontalOffset += static_cast<float>(shift);
        if (s.wedge) {
            const double kept = std::max(kShortestWedge, s.item->Marks().frameRect.size.width - shift);
            s.item->SetDrawWidth(static_cast<int32_t>(kept));
            s.item->EditMarks().frameRect.size.width = kept;
        }
    }
}

// The staves stand a fixed distance apart: where a mark moved clear of its
// notes would reach into the staff below it (or a mark over that staff into
// the one above), that staff and those under it move down to make room.
void MakeRoomForMarks(std::vector<Staff*> staves, const std::map<const Staff*, MarkReach>& reaches)
{
    std::erase(staves, nullptr);
    std::stable_sort(staves.begin(), staves.end(),
                     [](const Staff* a, const Staff* b) { return a->yPosition < b->yPosition; });
    int32_t moved = 0;
    for (size_t i = 0; i < staves.size(); ++i) {
        if (i > 0) {
            const MarkReach& upper = reaches.at(staves[i - 1]);
            const MarkReach& lower = reaches.at(staves[i]);
            const double distance = staves[i]->yPosition + moved - staves[i - 1]->yPosition;
            // A staff under lyrics keeps its notes clear of the words.
            const double lowerTop = std::min(kTopLineOffset, lower.notesTop);
            const double needed = std::max(upper.below + kMarkClearance - lowerTop,
                                           kBottomLineOffset + kMarkClearance - lower.above);
            if (needed > distance)
                moved += static_cast<int32_t>(std::ceil(needed - distance));
        }
        if (moved)
            staves[i]->SetYPosition(staves[i]->yPosition + moved);
    }
}

namespace {

// Each direction of a staff the spacing may move, with its offsets before.
struct SpacedMark {
    StaffItem* item;
    float x;
    int32_t y;
    double width;
};


template <typename Each>
void ForEachMarkAndText(Staff& staff, Each each)
{
    ForEachDirection(staff, each);
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext())
        each(item);
}

float OffsetXOf(StaffItem* item)
{
    return item->kind == kStaffItemText ? static_cast<float>(static_cast<TextItem*>(item)->xOffsetFromBeat)
                                        : item->horizontalOffset;
}

} // namespace

void TakeBackDirectionSpacing(Song& song)
{
    for (Staff* staff : song.staves) {
        if (!staff)
            continue;
        ForEachMarkAndText(*staff, [](StaffItem* item) {
            if (item->Marks().spacedX == 0 && item->Marks().spacedY == 0 && item->Marks().spacedWidth == 0)
                return;
            if (item->kind == kStaffItemText) {
                auto* text = static_cast<TextItem*>(item);
                text->xOffsetFromBeat -= static_cast<int32_t>(item->Marks().spacedX);
                text->layoutX -= static_cast<int32_t>(item->Marks().spacedX);
            } else {
                item->horizontalOffset -= item->Marks().spacedX;
                item->EditMarks().verticalOffset -= item->Marks().spacedY;
                if (item->Marks().spacedWidth != 0) {
                    const double width = item->Marks().frameRect.size.width + item->Marks().spacedWidth;
                    item->SetDrawWidth(static_cast<int32_t>(width));
                    item->EditMarks().frameRect.size.width = width;
                }
            }
            item->SetMark(&StaffItemMarks::spacedX, 0);
            item->SetMark(&StaffItemMarks::spacedY, 0);
            item->SetMark(&StaffItemMarks::spacedWidth, 0);
        });
    }
}

namespace {

// The letters of the staff's lyric lines reach down to here; nothing when
// it has none.
void TakeInLyricLines(const Staff& staff, MarkReach& reach)
{
    const auto [lines, fontSize] = LyricLinesOf(staff);
    if (lines == 0)
        return;
    const double lastLine = -staff.lyricBaseline + static_cast<double>(lines - 1) * staff.lyricLineSpacing;
    reach.below = std::max(reach.below, lastLine + kLyricDescentPerPoint * fontSize);
}

// The highest ink of the staff's notes.
double NotesTop(Staff& staff)
{
    const std::map<StaffItemNote*, double> beamTips = BeamedStemTips(staff);
    double top = kTopLineOffset;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (StaffItemNote* note = AsNote(member); Drawn(note))
                top = std::min(top, NoteInkOf(note, beamTips).top);
    return top;
}

} // namespace

void SpaceDirections(Song& song, const std::map<const StaffItem*, int32_t>& wedgeEnds)
{
    TakeBackDirectionSpacing(song);
    std::map<const Staff*, MarkReach> reaches;
    for (Staff* staff : song.staves) {
        if (!staff)
            continue;
        std::vector<SpacedMark> before;
        ForEachMarkAndText(*staff, [&before](StaffItem* item) {
            before.push_back({item, OffsetXOf(item), item->Marks().verticalOffset, item->Marks().frameRect.size.width});
        });
        reaches[staff] = StandMarksClearOfNotes(*staff, wedgeEnds);
        TakeInLyricLines(*staff, reaches[staff]);
        KeepMarksApart(*staff);
        for (const SpacedMark& mark : before) {
            mark.item->SetMark(&StaffItemMarks::spacedX, OffsetXOf(mark.item) - mark.x);
            if (mark.item->kind == kStaffItemText)
                continue;
            mark.item->SetMark(&StaffItemMarks::spacedY, mark.item->Marks().verticalOffset - mark.y);
            if (IsWedge(mark.item))
                mark.item->SetMark(&StaffItemMarks::spacedWidth, static_cast<int32_t>(std::lround(mark.width - mark.item->Marks().frameRect.size.width)));
        }
    }
    // The notes of a staff under another's lyric lines.
    std::vector<Staff*> byHeight;
    for (Staff* staff : song.staves)
        if (staff)
            byHeight.push_back(staff);
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const Staff* a, const Staff* b) { return a->yPosition < b->yPosition; });
    for (size_t i = 1; i < byHeight.size(); ++i)
        if (LyricLinesOf(*byHeight[i - 1]).first > 0)
            reaches[byHeight[i]].notesTop = NotesTop(*byHeight[i]);
    MakeRoomForMarks(song.staves, reaches);
}

} // namespace CantavoCore
