// Chords: joining, laying out seconds and unisons, the stem carrier, stem
// lengths across the chord, tie sides and the columns of accidentals.
#include "core/items/ChordMembers.h"
#include "core/music/IntervalArithmetic.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/KeyboardNotationBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

// Columns of three accidentals by the steps of the upper two above the
// lowest; false where no row applies.
bool ThreeColumns(int d1, int d2, bool up, int columns[3], double* space)
{
    auto set = [&](int a, int b, int c, double s) {
        columns[0] = a;
        columns[1] = b;
        columns[2] = c;
        *space = s;
        return true;
    };
    if (d1 == 1 && d2 >= 2 && d2 <= 5)
        return up ? set(23, 23, 0, 23) : set(35, 11, 11, 35);
    if ((d1 == 2 && d2 == 3) || (d1 == 3 && d2 == 4) || (d1 == 4 && d2 == 5))
        return up ? set(23, 11, 11, 23) : set(35, 11, 11, 35);
    if ((d1 == 2 && d2 == 4) || (d1 == 2 && d2 == 5) || (d1 == 3 && d2 == 5))
        return set(11, 23, 0, 23);
    if (d1 == 1 && d2 >= 6 && d2 <= 12)
        return set(11, 11, 0, 11);
    if (d2 == d1 + 1 && d1 >= 5 && d1 <= 11)
        return set(0, 11, 11, 11);
    if ((d1 >= 2 && d1 <= 4 && d2 >= 6 && d2 <= 12) || (d1 == 5 && d2 >= 7 && d2 <= 12) ||
        (d1 == 6 && d2 >= 8 && d2 <= 12))
        return set(0, 11, 0, 11);
    return false;
}

bool FourColumns(int d1, int d2, int d3, bool up, int columns[4], double* space)
{
    auto set = [&](int a, int b, int c, int d, double s) {
        columns[0] = a;
        columns[1] = b;
        columns[2] = c;
        columns[3] = d;
        *space = s;
        return true;
    };
    auto is = [&](int a, int b, int c) { return d1 == a && d2 == b && d3 == c; };
    if (is(2, 3, 5))
        return up ? set(23, 23, 23, 0, 23) : set(23, 23, 11, 0, 23);
    if (is(1, 3, 5) || is(1, 4, 6) || is(1, 5, 7))
        return up ? set(0, 35, 11, 0, 35) : set(23, 23, 11, 0, 23);
    if (is(2, 4, 6) || is(2, 4, 7) || is(2, 5, 7) || is(2, 5, 9) || is(3, 5, 7) || is(3, 5, 10))
        return set(0, 23, 11, 0, 23);
    if (d2 == d1 + 1 && d3 == d1 + 2 && d1 >= 3 && d1 <= 10)
        return up ? set(0, 23, 23, 0, 23) : set(0, 35, 11, 11, 35);
    if (d1 == 4 && d2 == 5 && d3 >= 9 && d3 <= 12)
        return set(0, 11, 11, 0, 11);
    if (is(2, 4, 5))
        return up ? set(0, 23, 11, 11, 23) : set(0, 35, 11, 11, 35);
    return false;
}

// Two voices' unison heads side by side: the gap between them, beyond the
// head width, so that their ink does not touch.
constexpr int kUnisonGap = 2;

// A beam group opens at this note: the mark the drawing starts a group at.
bool OpensBeam(StaffItemNote* note) { return note->BeamStartsAt(0) || (note->beamLevels & 0x2); }

// The chord's note that its voice's beam group runs through: its first
// beamed note member.
StaffItemNote* BeamedMember(StaffItemNote* note)
{
    for (StaffItem* member = note->FirstNoteInChord(); member; member = member->GetNextInChord())
        if (StaffItemNote* beamed = AsNote(member); beamed && beamed->IsBeamed())
            return beamed;
    return nullptr;
}

// The note before this one in its beam group (the group's notes are of one
// voice); null when the note opens the group or stands in none.
StaffItemNote* EarlierInBeam(StaffItemNote* note)
{
    if (!note->IsBeamed() || OpensBeam(note))
        return nullptr;
    StaffItemNote* before = AsNote(note->PreviousNoteInVoice());
    return before && before->IsBeamed() && !before->HasBeamEnd() ? before : nullptr;
}

// The note after this one in its beam group, or null when it ends it.
StaffItemNote* LaterInBeam(StaffItemNote* note)
{
    if (!note->IsBeamed() || note->HasBeamEnd())
        return nullptr;
    StaffItemNote* after = AsNote(note->NextNoteInVoice());
    return after && after->IsBeamed() && !OpensBeam(after) ? after : nullptr;
}

// Where a head stands across from the chord's x: its offset, and the
// move of a head displaced to the other side of the stem.
double HeadLeft(StaffItemNote* note, bool up)
{
    double left = note->headOffset;
    if (note->flags & kItemHeadDisplaced)
        left += up ? 11 : -11;
    return left;
}

// An accidental's box across from the chord's x and its head's top, as the
// note drawing places it with this column.
struct SignBox {
    double left = 0, right = 0, top = 0, bottom = 0;
};

SignBox SignBoxAt(StaffItemNote* note, int column, bool up, double headTop)
{
    const int16_t kept = note->accidentalOffset;
    note->accidentalOffset = static_cast<int16_t>(column);
    const Platform::CGSize placement = note->GetAccidentalPlacement();
    note->accidentalOffset = kept;
    const Platform::CGSize size = ItemServices::GlyphDrawSize(StaffItemNote::AccidentalGlyph(note->accidental));
    const double scale = note->accidental == kSignFlat ? 1.9 : note->accidental == kSignDoubleFlat ? 1.6 : 1.75;
    SignBox box;
    box.left = HeadLeft(note, up) - placement.width;
    box.right = box.left + scale * size.width;
    box.top = headTop - placement.height;
    box.bottom = box.top + scale * size.height;
    return box;
}

// Boxes that share more than a unit both ways: a sign's glyph has a
// little room at its sides, so columns 11 apart stand clear.
bool Meet(const SignBox& a, const SignBox& b)
{
    const double x = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double y = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return x > 1 && y > 1;
}

} // namespace

// The columns of the chord's accidentals stand as the rows give them when
// no sign then meets another or a head of the chord (heads moved to the
// left of the stem, a second voice's head beside the chord). Otherwise the
// signs are set again from the highest down, each as near its head as it
// stands clear of every head and of the signs set before it. Returns the
// farthest column then set (0 when the rows stand), the room the layout
// leaves for the columns.
double StaffItemNote::KeepAccidentalsClear(const std::vector<StaffItemNote*>& notes, const std::vector<size_t>& marked,
                                           bool up)
{
    auto headTop = [&](StaffItemNote* note) { return -6.0 * note->pitch.GetStaffPosition(&clefInForce); };
    auto headBox = [&](StaffItemNote* note) {
        SignBox box;
        box.left = HeadLeft(note, up);
        box.right = box.left + std::max(12, note->DrawnHeadWidth());
        box.top = headTop(note);
        box.bottom = box.top + 12;
        return box;
    };
    auto clear = [&](size_t i, int column, const std::vector<size_t>& placed) {
        const SignBox sign = SignBoxAt(notes[i], column, up, headTop(notes[i]));
        if (sign.right <= sign.left)
            return true;
        for (StaffItemNote* head : notes)
            if (Meet(sign, headBox(head)))
                return false;
        for (size_t k : placed)
            if (Meet(sign, SignBoxAt(notes[k], notes[k]->accidentalOffset, up, headTop(notes[k]))))
                return false;
        return true;
    };
    bool allClear = true;
    for (size_t k = 0; k < marked.size() && allClear; ++k) {
        std::vector<size_t> others;
        for (size_t j = 0; j < marked.size(); ++j)
            if (j != k)
                others.push_back(marked[j]);
        allClear = clear(marked[k], notes[marked[k]]->accidentalOffset, others);
    }
    if (!allClear) {
        std::vector<size_t> placed;
        for (size_t k = marked.size(); k-- > 0;) {
            const size_t i = marked[k];
            int column = 0;
            while (column < 200 && !clear(i, column, placed))
                ++column;
            notes[i]->accidentalOffset = static_cast<int16_t>(column);
            placed.push_back(i);
        }
    }
    double room = 0;
    if (!allClear)
        for (size_t i : marked)
            room = std::max(room, static_cast<double>(notes[i]->accidentalOffset));
    return room;
}

// ---- joining --------------------------------------------------------------------

void StaffItemNote::AddToChord(StaffItem* item)
{
    if (item)
        item->SetChordHead(Head());
    bool someStemmed = false;
    StaffItem* last = Head();
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (!(member->flags & kItemNoStem))
            someStemmed = true;
        last = member;
    }
    if (item && item != last)
        last->SetNextInChord(item);
    if (someStemmed && Head()->kind == kStaffItemNote)
        Head()->flags &= ~static_cast<uint32_t>(kItemNoStem);
    int v = Head()->GetVoice();
    for (StaffItem* member = nextInChord; member; member = member->GetNextInChord())
        if (member->GetVoice() == v)
            member->SetVoice(++v);
}

void StaffItemNote::JoinChord(StaffItem* item)
{
    if (!item || item == this)
        return;
    item->SetChordHead(Head());
    item->clefInForce = clefInForce;
    item->keyInForce = keyInForce;
    item->meterInForce = meterInForce;
    time = Head()->GetTime();
    bool used[9] = {};
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        const int v = member->GetVoice();
        if (v >= 1 && v <= 8)
            used[v] = true;
    }
    const uint32_t* const ends = VoiceEnds();
    for (int k = 1; k <= 8; ++k)
        if (static_cast<int64_t>(ends[k]) > time)
            used[k] = true;
    inChord = true;
    if (StaffItemNote* note = AsNote(item))
        note->inChord = true;
    int v = staff ? staff->currentVoice : 1;
    if (v >= 1 && v <= 8 && used[v]) {
        int free = 0;
        for (int k = 1; k <= 7 && !free; ++k)
            if (!used[k])
                free = k;
        bool all = true;
        for (int k = 1; k <= 8; ++k)
            all = all && used[k];
        if (!all)
            v = free ? free : 8;
    }
    item->SetVoice(v);
    StaffItem* last = Head();
    while (last->GetNextInChord())
        last = last->GetNextInChord();
    last->SetNextInChord(item);
    ArrangeChord(staff);
}

// ---- chord queries ----------------------------------------------------------------

StaffItem* StaffItemNote::FirstNoteInChordChain()
{
    for (StaffItem* member = nextInChord; member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            return member;
    return nullptr;
}

int StaffItemNote::GetChordVoice()
{
    // A chord head without a voice answers as a rest's chord does.
    const int headVoice = Head()->GetVoice();
    return headVoice != 0 ? headVoice : ChordMembers::ShorterMemberVoice(Head());
}

// ---- stem carriers ----------------------------------------------------------------

StaffItem* StaffItemNote::FindStemNote(int direction, bool lowest)
{
    // The notes with the other stem are a voice of their own (a second
    // voice on the staff): their first note stands for them, so that its
    // value, not this note's, decides which of them carries their stem.
    StaffItemNote* reference = this;
    if (stemDirection != direction)
        for (StaffItem* member = FirstNoteInChord(); member; member = member->GetNextInChord())
            if (StaffItemNote* note = AsNote(member); note && note->stemDirection == direction && note->GetPitch() != 0) {
                reference = note;
                break;
            }
    StaffItemNote* best = nullptr;
    int position = lowest ? 500 : 0;
    for (StaffItem* member = FirstNoteInChord(); member; member = member->GetNextInChord()) {
        StaffItemNote* note = AsNote(member);
        if (!note)
            continue;
        const int p = note->pitch.GetStaffPosition(&clefInForce);
        const bool beyond = lowest ? p < position : p > position;
        if (!beyond || note->durationType < kHalf || note->stemDirection != direction)
            continue;
        if (note->headOffset != reference->headOffset && reference->stemDirection == direction) {
            best = reference;
            continue;
        }
        const bool sameValue = note->durationType == reference->durationType && note->dotted == reference->dotted &&
                               note->doubleDotted == reference->doubleDotted;
        if (sameValue || (note->durationType <= kQuarter && reference->durationType <= kQuarter)) {
            best = note;
            position = p;
        }
    }
    if (best)
        best->alternateBits |= 0x80;
    return best;
}

StaffItem* StaffItemNote::FindStemNoteUp(int direction) { return FindStemNote(direction, true); }
StaffItem* StaffItemNote::FindStemNoteDown(int direction) { return FindStemNote(direction, false); }

Point2D StaffItemNote::ComputeStemBase()
{
    if (Marks().frameRect.size.width == 0) {
        const double x = layoutX - (staff ? staff->origin.x : 0);
        const double y = systemHeight + (staff ? staff->yPosition : 0) - 6.0 * pitch.GetStaffPosition(&clefInForce);
        const Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
        SetFrame(x, y, size.width, size.height);
    }
    const bool up = stemDirection == -1;
    const double x = up ? Marks().frameRect.origin.x + Marks().frameRect.size.width - 1 : Marks().frameRect.origin.x + 1;
    const double y = (up ? Marks().frameRect.origin.y + Marks().frameRect.size.height : Marks().frameRect.origin.y) + 6.0 * stemDirection;
    SetRare(&NoteRareFields::stemBase, Point2D{static_cast<float>(std::trunc(x)), static_cast<float>(std::trunc(y))});
    return Rare().stemBase;
}

Point2D StaffItemNote::ComputeStemTip()
{
    if (!glyph)
        SetGlyphForDuration();
    const Point2D base = ComputeStemBase();
    if (durationType <= kWhole)
        return Point2D{static_cast<float>(Marks().frameRect.origin.x), static_cast<float>(Marks().frameRect.origin.y)};
    SetRare(&NoteRareFields::stemTip, Point2D{base.x, static_cast<float>(std::trunc(base.y + stemDirection * stemLength))});
    return Rare().stemTip;
}

// ---- arrangement --------------------------------------------------------------------

// A beam draws one line over stems of one direction: the chords after a
// group's first take its direction, whatever their own would be, and a
// chord that changes direction passes it on to the rest of its group.
void StaffItemNote::ArrangeChord(Staff* onStaff)
{
    // A head without a glyph only holds a voice's notes: they are arranged
    // from their first note, whose value the stem carrier must match. The
    // head's own value is no note's, and a lone eighth of the voice found
    // no carrier and lost its stem.
    if (kind == kStaffItemChordHeadWithoutGlyph)
        if (StaffItemNote* first = AsNote(FirstNoteInChord()); first && first != this) {
            first->ArrangeChord(onStaff);
            return;
        }
    ArrangeOneChord(onStaff);
    StaffItemNote* beamed = BeamedMember(this);
    for (StaffItemNote* next = beamed ? LaterInBeam(beamed) : nullptr;
         next && next->stemDirection != beamed->stemDirection; next = LaterInBeam(next)) {
        StaffItemNote* first = AsNote(next->FirstNoteInChord());
        (first ? first : next)->ArrangeOneChord(onStaff);
        beamed = next;
    }
}

void StaffItemNote::MatchBeamStemDirection(Staff* onStaff)
{
    StaffItemNote* beamed = BeamedMember(this);
    StaffItemNote* before = beamed ? EarlierInBeam(beamed) : nullptr;
    if (before && before->stemDirection != beamed->stemDirection)
        ArrangeChord(onStaff);
}

void StaffItemNote::ArrangeOneChord(Staff* onStaff)
{
    double space = 0;
    inChord = false;
    StaffItemNote* beamed = BeamedMember(this);
    StaffItemNote* before = beamed ? EarlierInBeam(beamed) : nullptr;
    // The beam's direction goes to the notes that share the beamed note's
    // stem; a second voice's notes, on the other stem, keep theirs.
    if (before && !(flags & kItemNoStem) && before->stemDirection != beamed->stemDirection) {
        const int8_t was = beamed->stemDirection;
        for (StaffItem* member = FirstNoteInChord(); member; member = member->GetNextInChord())
            if (StaffItemNote* note = AsNote(member); note && note->stemDirection == was)
                note->SetStemDirection(note->durationType <= kWhole ? -1 : before->stemDirection);
    }
    if (!Head()->ChordHasPitchedMember()) {
        if (!(flags & (kItemBeamStart | kItemNoStem)))
            flags |= kItemOwnStem;
    } else {
        inChord = true;
        staff = onStaff;
        Song* song = onStaff ? onStaff->song : GetSong();
        if (!before && !(flags & (kItemKeepStemDirection | kItemNoStem)) && !(song && song->layout.noAutoChordStems))
            ChordStemDirection();

        std::vector<StaffItemNote*> notes;
        for (StaffItem* member = FirstNoteInChord(); member; member = member->GetNextInChord()) {
            StaffItemNote* note = AsNote(member);
            if (!note || note->GetPitch() == 0)
                continue;
            note->inChord = true;
            note->accidentalOffset = 0;
            note->InvalidateHeadRect();
            note->systemHeight = Head()->systemHeight;
            note->flags &= ~static_cast<uint32_t>(kItemHeadDisplaced | kItemOwnStem);
            notes.push_back(note);
        }
        StaffItem* upCarrier = FindStemNoteUp(-1);
        StaffItem* downCarrier = FindStemNoteDown(1);
        if (upCarrier && (upCarrier->alternateBits & 0x80))
            upCarrier->flags |= kItemOwnStem;
        if (downCarrier && (downCarrier->alternateBits & 0x80))
            downCarrier->flags |= kItemOwnStem;

        std::stable_sort(notes.begin(), notes.end(),
                         [](StaffItemNote* a, StaffItemNote* b) { return a->GetPitch() < b->GetPitch(); });
        const size_t n = notes.size();
        const bool glyphWidths = song && song->layout.unisonByGlyphWidth;
        std::vector<int> offsets(n, 0);
        auto widthOf = [&](StaffItemNote* note) {
            if (!glyphWidths)
                return 12;
            return static_cast<int>(ItemServices::GlyphDrawSize(note->glyph).width);
        };
        auto positionOf = [&](StaffItemNote* note) { return note->pitch.GetStaffPosition(&clefInForce); };
        for (size_t i = 1; i < n; ++i) {
            StaffItemNote* lower = notes[i - 1];
            StaffItemNote* upper = notes[i];
            const int w = widthOf(upper);
            const int step = positionOf(upper) - positionOf(lower);
            if (step == 0) {
                // Two voices' heads side by side stand a head's width and a
                // gap apart, the head with the stem up on the right: neither
                // stem then runs past the other voice's head.
                size_t moved = i - 1;
                int shift = w;
                if (lower->stemDirection != upper->stemDirection) {
                    if (upper->stemDirection == -1)
                        moved = i;
                    shift = w + kUnisonGap;
                }
                offsets[moved] += shift;
                if (lower->GetPitch() != upper->GetPitch()) {
                    lower->accidentalOffset = static_cast<int16_t>(0.9 * w);
                    upper->accidentalOffset = static_cast<int16_t>(2 * 0.9 * w);
                    space = std::max(space, static_cast<double>(upper->accidentalOffset));
                    lower->flags |= kItemShowAccidental;
                    upper->flags |= kItemShowAccidental;
                }
                if (lower->GetDurationTicks() == upper->GetDurationTicks() && upper->durationType > kWhole) {
                    offsets[i - 1] = 0;
                    offsets[i] = 0;
                    lower->headOffset = 0;
                    upper->headOffset = 0;
                    if (lower->stemDirection == upper->stemDirection)
                        upper->SetStemDirection(lower->stemDirection == 1 ? -1 : 1);
                    lower->flags &= ~static_cast<uint32_t>(kItemNoStem);
                    upper->flags &= ~static_cast<uint32_t>(kItemNoStem);
                }
            } else if (step == 1 && n == 2) {
                if (lower->stemDirection == upper->stemDirection) {
                    const int direction = lower->stemDirection;
                    StaffItemNote* displaced = direction == -1 ? upper : lower;
                    StaffItemNote* kept = direction == -1 ? lower : upper;
                    displaced->flags |= kItemHeadDisplaced;
                    kept->flags &= ~static_cast<uint32_t>(kItemHeadDisplaced);
                    if (!displaced->ChordHasBeamWithStem(direction))
                        kept->flags |= kItemOwnStem;
                    else
                        kept->flags &= ~static_cast<uint32_t>(kItemOwnStem);
                } else {
                    offsets[i] += upper->stemDirection == -1 ? -w : w;
                }
            } else if (step == 1) {
                upper->flags |= kItemHeadDisplaced;
                if (i + 1 < n && positionOf(notes[i + 1]) - positionOf(upper) == 1) {
                    if (stemDirection == -1)
                        i += 2;
                    else {
                        notes[i + 1]->flags &= ~static_cast<uint32_t>(kItemNoStem);
                        i += 1;
                    }
                } else {
                    i += 1;
                }
            }
        }
        for (size_t i = 0; i < n; ++i)
            notes[i]->headOffset = static_cast<int8_t>(offsets[i]);

        if (n >= 2) {
            StaffItemNote* up = AsNote(FindStemNoteUp(stemDirection));
            StaffItemNote* down = AsNote(FindStemNoteDown(stemDirection));
            if (up == down) {
                StaffItemNote* lowest = notes.front();
                StaffItemNote* highest = notes.back();
                if (lowest->stemDirection != highest->stemDirection) {
                    lowest->flags |= kItemOwnStem;
                    highest->flags |= kItemOwnStem;
                }
            } else if (up && down && positionOf(up) != positionOf(down)) {
                if (stemDirection == -1) {
                    const Point2D base = up->ComputeStemBase();
                    const Point2D tip = down->ComputeStemTip();
                    const int limit = static_cast<int>(std::fabs(up->Marks().frameRect.origin.y - down->Marks().frameRect.origin.y)) + 42;
                    up->stemLength = static_cast<int16_t>(std::min(static_cast<int>(std::fabs(base.y - tip.y)), limit));
                    if (up->IsTiedBackward())
                        for (StaffItemNote* note : notes)
                            note->tieDirection = note == up ? 15.0f : -15.0f;
                } else {
                    const Point2D base = down->ComputeStemBase();
                    const Point2D tip = up->ComputeStemTip();
                    down->stemLength = static_cast<int16_t>(std::fabs(base.y - tip.y));
                    if (down->IsTiedBackward())
                        for (StaffItemNote* note : notes)
                            note->tieDirection = note == down ? -15.0f : 15.0f;
                }
            }
        }

        // The beam through the chord draws its stem: no member of the
        // beam's direction draws one of its own, nor a flag.
        if (ChordHasBeamWithStem(stemDirection))
            for (StaffItemNote* note : notes)
                if (note->stemDirection == stemDirection && !note->IsBeamed())
                    note->flags &= ~static_cast<uint32_t>(kItemOwnStem);

        // Accidental columns.
        std::vector<size_t> marked;
        for (size_t i = 0; i < n; ++i)
            if (notes[i]->NeedsAccidental(onStaff) != 0)
                marked.push_back(i);
        std::vector<int> columns(n, 0);
        const bool up = stemDirection == -1;
        if (marked.size() == 1) {
            const size_t i = marked[0];
            if (i > 0 && positionOf(notes[i]) - positionOf(notes[i - 1]) == 1) {
                columns[i] = 11;
                space = std::max(space, 11.7);
            }
        } else if (marked.size() == 2) {
            for (size_t k = 0; k < 2; ++k) {
                const size_t i = marked[k];
                if (positionOf(notes[i]) >= 50)
                    continue;
                if (n >= 2 && positionOf(notes[0]) == positionOf(notes[1])) {
                    columns[0] = 11;
                    columns[1] = 11;
                } else {
                    const size_t other = marked[1 - k];
                    const int above = positionOf(notes[other]) - positionOf(notes[i]);
                    const bool besideBelow = i > 0 && positionOf(notes[i]) - positionOf(notes[i - 1]) == 1;
                    if ((above >= 1 && above <= 5) || besideBelow)
                        columns[i] = 11;
                }
            }
            space = std::max(space, 11.7);
        } else if (marked.size() == 3 || marked.size() == 4) {
            const int base = positionOf(notes[marked[0]]);
            int result[4] = {};
            double rowSpace = 0;
            const int d1 = positionOf(notes[marked[1]]) - base;
            const int d2 = positionOf(notes[marked[2]]) - base;
            bool found = false;
            if (marked.size() == 3)
                found = ThreeColumns(d1, d2, up, result, &rowSpace);
            else
                found = FourColumns(d1, d2, positionOf(notes[marked[3]]) - base, up, result, &rowSpace);
            if (found) {
                for (size_t k = 0; k < marked.size(); ++k)
                    columns[marked[k]] = result[k];
                space = std::max(space, rowSpace);
            }
        }
        for (size_t i : marked) {
            notes[i]->accidentalOffset = static_cast<int16_t>(columns[i]);
            notes[i]->accidental = static_cast<uint8_t>(notes[i]->NeedsAccidental(onStaff));
        }
        if (!marked.empty())
            space = std::max(space, KeepAccidentalsClear(notes, marked, up));
    }
    if (horizontalOffset == 0)
        horizontalOffset = static_cast<float>(space);
}

void StaffItemNote::IdentifyChord(ChordIdentifier* identifier)
{
    if (!identifier)
        return;
    uint16_t pitches[6] = {};
    int count = 0;
    for (StaffItem* member = Head(); member && count < 6; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote)
            pitches[count++] = static_cast<uint16_t>(member->GetPitch());
    if (count < 2)
        return;
    identifier->IdentifyAndSpellInKey(pitches, &keyInForce);
    bool changed = false;
    for (StaffItem* member = Head(); member; member = member->GetNextInChord()) {
        if (member->kind != kStaffItemNote)
            continue;
        for (uint16_t spelled : pitches) {
            if (spelled == 0)
                continue;
            const int aligned = AlignEnharmonicOctave(spelled, member->GetPitch());
            if (aligned != member->GetPitch()) {
                member->SetPitch(aligned);
                changed = true;
            }
        }
    }
    if (changed)
        ArrangeChord(staff);
}

// ---- selection ------------------------------------------------------------------------

void StaffItemNote::Deselect()
{
    if ((flags & kItemSelected) && staff)
        staff->currentVoice = static_cast<int8_t>(voice);
    flags &= ~static_cast<uint32_t>(kItemSelected);
    SetHitPart(kHitHead, false);
    if (Rare().hitParts[kHitSlurSelected]) {
        ::SetSlurHandleNote(false, this);
        SetHitPart(kHitSlurSelected, false);
    }
    if (Tie().tieSelected) {
        ::SetTieHandleNote(false, this);
        TieForWrite().tieSelected = false;
    }
}

void StaffItemNote::DeselectChord()
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        member->Deselect();
}

void StaffItemNote::DeselectChordExcept(StaffItem* item)
{
    for (StaffItem* member = this; member; member = member->GetNextInChord())
        if (member != item)
            member->Deselect();
}

} // namespace CantavoCore
