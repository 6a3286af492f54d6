// The rest's width for the layout, the centring of a measure rest, and its
// drawing: glyph, count or dots, grading ellipse, selection and drag
// feedback, the line to the previous note or rest of its voice, the label.
#include "core/items/ChordMembers.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/ValueSpacing.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace CantavoCore {

namespace {

// Works out the space a rest takes in the layout, then places and paints it. CalculateWidth
// supplies the width by the staff's spacing mode, and ComputeCentringShift needs the neighbours'
// layoutX before it can store the shift that Draw later adds to x. Draw picks a height by
// duration, asks ClearanceFromOtherVoices for a step aside and stores the outcome with SetFrame.
// The painting helpers read that stored frame and voiceShift instead of taking them as arguments,
// so they must run after it.
Platform::CGRect Grown(const Platform::CGRect& r, double by)
{
    return Platform::MakeCGRect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

void VoiceColour(int voice, float rgb[3])
{
    static constexpr float kColours[7][3] = {
        {0.5f, 0.42f, 0.0f}, {0.1f, 1.0f, 0.1f}, {0.1f, 0.1f, 1.0f}, {1.0f, 0.1f, 0.1f},
        {0.2f, 0.2f, 0.2f},  {0.95f, 0.95f, 0.2f}, {0.6f, 0.6f, 0.6f},
    };
    // Row 0 serves every voice outside 1 to 6, so voices 7 and 8, which ReadRecord lets through,
    // share its colour and the index stays within the seven rows.
    const int row = voice >= 1 && voice <= 6 ? voice : 0;
    for (int i = 0; i < 3; ++i)
        rgb[i] = kColours[row][i];
}

} // namespace

// ---- width and centring ----------------------------------------------------------

int32_t StaffItemRest::SpacingForOneBeat()
{
    Song* song = GetSong();
    return song ? song->GetTempoInMeterUnits() : 35;
}

// The result is stored in width as well as returned. A spacing mode not handled here, or a rest
// without a staff, keeps the starting width of 35.
int32_t StaffItemRest::CalculateWidth()
{
    Song* song = GetSong();
    const int32_t base = song ? song->layout.baseNoteSpacing : 35;
    // The value helpers get 0 for a duration out of range, while the kRestBeat test below still
    // looks at durationType itself.
    const int type = durationType >= 0 && durationType <= kRestHundredTwentyEighth ? durationType : 0;
    const int32_t mode = staff ? staff->GetSpacingValue() : 0;
    int32_t w = 35;
    if (durationType == kRestBeat) {
        w = SpacingForOneBeat();
    } else if (mode == 257) {
        w = base;
    } else if (mode == 258) {
        if (flags & kItemRestState) {
            // A rest standing for the whole measure is as wide as its beats together: 4 beats of
            // 35 give 140.
            w = meterInForce.beatsPerMeasure * SpacingForOneBeat();
        } else {
            w = ProportionalValueWidth(base, type, dotted, doubleDotted, tupletRatio);
        }
    } else if (mode == 515) {
        w = GradedValueWidth(base, type, dotted, doubleDotted, tupletRatio);
    }
    // Integer division drops the fraction, so 35 at 500 per mille gives 17. A perMille of 0 or
    // above 1000 leaves the width alone, so this step can't widen a rest.
    if (perMille >= 1 && perMille <= 1000)
        w = w * perMille / 1000;
    width = w;
    return w;
}

int32_t StaffItemRest::CalculateChordWidth() { return ChordMembers::CalculateWidest(this); }

// Half the free space between the neighbours becomes the shift: with a left edge at 100, the next
// item at 300 and a frame 20 wide it is (300 - 100 - 20) / 2 = 90. Without a next item it is 0.
void StaffItemRest::ComputeCentringShift()
{
    double left = 0;
    StaffItem* before = PreviousSpacedItem();
    // A system header is stepped over to the item before it. If nothing stands there, the left
    // edge comes from the song's header width instead.
    if (before && (before->flags & kItemSystemHeader))
        before = before->PreviousSpacedItem();
    if (before) {
        left = before->layoutX + before->GetDrawWidth();
    } else if (Song* song = GetSong()) {
        left = song->GetSystemHeaderWidth(beatNumber);
    }
    StaffItem* after = NextSpacedItem();
    // A measure wider than the shift can hold (a long measure of a file)
    // centres the rest as far as it reaches.
    const double shift = after ? std::trunc((after->layoutX - left - frameWidth) * 0.5) : 0;
    // The clamp has to come before the cast, because converting a double that int16_t can't hold
    // is undefined.
    centringShift = static_cast<int16_t>(std::clamp(shift, double{INT16_MIN}, double{INT16_MAX}));
}

// The stored shift counts only for a flagged rest that is multi-measure or has a durationType up
// to kQuarter. For others centringShift keeps its value but doesn't move the drawing.
double StaffItemRest::DrawnCentringShift() const
{
    const bool centred = (flags & kItemBeamStart) && (itemCode == kRestCodeMultiMeasure || durationType <= kQuarter);
    return centred ? centringShift : 0;
}

// ---- place beside other voices ------------------------------------------------------------

int16_t StaffItemRest::ClearanceFromOtherVoices(double top, double bottom, double staffY)
{
    constexpr double kSpace = 12;
    constexpr double kGap = 2;
    const int32_t start = time;
    // The rest covers start up to but not including end. At least one tick is needed, or a rest of
    // no length would miss even a note that starts with it.
    const int32_t end = time + std::max<int32_t>(1, GetDurationTicks());
    // The lowest point of the voices above the rest, the highest of those below.
    double aboveBottom = -1e9;
    // These far-off starting values mean "no voice on this side": the distances computed at the
    // end then fall below zero and are cut to 0.
    double belowTop = 1e9;
    // Staff position 17 is the middle line (a one-line staff's line).
    const double middleLine = staffY + 35 - 6.0 * 17;
    auto takeChord = [&](StaffItem* chord) {
        for (StaffItem* member = chord; member; member = member->GetNextInChord()) {
            // The walk can start at the rest's own head, so this test also keeps the rest from
            // stepping aside for itself.
            if (member->GetVoice() == voice || (member->flags & (kItemHidden | kItemMeasureFiller)))
                continue;
            // Two voices resting together share the staff at its middle line.
            if (auto* rest = dynamic_cast<StaffItemRest*>(member)) {
                if (rest->itemCode == kRestCodeMultiMeasure || rest->time >= end ||
                    rest->time + rest->GetDurationTicks() <= start)
                    continue;
                // A lower voice number counts as lying above, whatever the pitches are. The same
                // rule sorts the notes below.
                if (rest->voice < voice)
                    aboveBottom = std::max(aboveBottom, middleLine);
                else
                    belowTop = std::min(belowTop, middleLine);
                continue;
            }
            auto* note = dynamic_cast<StaffItemNote*>(member);
            if (!note || note->GetPitch() == 0)
                continue;
            if (note->time >= end || note->time + note->GetDurationTicks() <= start)
                continue;
            // Each position is 6 units higher. Position 17 puts the head's top at staffY + 29 -
            // 102 = staffY - 73, and its centre, 6 lower, on the middle line at staffY - 67.
            int position = note->pitch.GetStaffPosition(&note->clefInForce);
            if (position >= 50)
                position = 0;
            if (staff && staff->DrawsNotesOnTheLine())
                position = 17;
            // The head as the note draws it; its stem when it points the rest's way.
            const double headTop = staffY + 29 - 6.0 * position;
            const bool stem = note->durationType >= kHalf && !(note->flags & kItemNoStem);
            if (note->voice < voice) {
                double low = headTop + kSpace;
                // Stem length is measured from the head's centre, 6 below its top. Only a stem
                // pointing down (direction 1) can bring an upper voice closer to the rest.
                if (stem && note->stemDirection == 1)
                    low = std::max(low, headTop + 6 + note->stemLength);
                aboveBottom = std::max(aboveBottom, low);
            } else {
                double high = headTop;
                if (stem && note->stemDirection == -1)
                    high = std::min(high, headTop + 6 - note->stemLength);
                belowTop = std::min(belowTop, high);
            }
        }
    };
    StaffItem* head = Head();
    takeChord(head);
    // Notes still sounding from earlier in the measure, and those that start
    // while the rest lasts.
    for (StaffItem* item = head->GetPrevious(); item && item->kind != kStaffItemBar; item = item->GetPrevious())
        takeChord(item);
    // Going forward, the first item at or after end stops the search. The backward search has no
    // such stop, since a long note far back may still sound, and runs to the bar.
    for (StaffItem* item = head->GetNext(); item && item->kind != kStaffItemBar && item->time < end;
         item = item->GetNext())
        takeChord(item);

    // Overlap plus gap is rounded up to whole spaces of 12, so the rest keeps its relation to the
    // staff lines. With top at 100 and a voice above reaching 105, the overlap of 7 moves it by
    // 12.
    const double down = std::ceil(std::max(0.0, aboveBottom + kGap - top) / kSpace) * kSpace;
    const double up = std::ceil(std::max(0.0, bottom + kGap - belowTop) / kSpace) * kSpace;
    // Between two voices, an upper (odd) voice's rest rises and a lower one's falls.
    if (down > 0 && (up == 0 || voice % 2 == 0))
        return static_cast<int16_t>(down);
    // Upward is negative because y grows downward. This also returns 0 when no voice is in the
    // way.
    return static_cast<int16_t>(-up);
}

// ---- drawing -------------------------------------------------------------------------

Platform::CGSize StaffItemRest::DrawnGlyphSize()
{
    Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
    // A glyph without a usable page size falls back on the metrics of its item code.
    if (size.width <= 0 || size.height <= 0) {
        int w = 0, h = 0;
        GlyphMetrics(itemCode, &w, &h);
        size = Platform::CGSize{static_cast<double>(w), static_cast<double>(h)};
    }
    const bool multi = itemCode == kRestCodeMultiMeasure;
    // The eighth to the sixty-fourth are drawn slightly larger: a page of 10 by 20 becomes 21 by
    // 42 for an eighth, but 20 by 40 for a half.
    const double scale = !multi && durationType >= kEighth && durationType <= kSixtyFourth ? 2.1 : 2.0;
    return Platform::CGSize{size.width * scale, size.height * scale};
}

void StaffItemRest::DrawAgain(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    Draw(context, x, onStaff);
}

// Besides painting, this updates staff, frameWidth, voiceShift and the frame, which mouse handling
// and the record read afterwards. A null onStaff keeps the present staff.
void StaffItemRest::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    if (onStaff)
        staff = onStaff;
    const double base = (staff ? staff->yPosition : 0) + systemHeight;
    const bool multi = itemCode == kRestCodeMultiMeasure;

    // The frame: its height above the staff's base by type, centred in the
    // measure when asked; the one-hundred-twenty-eighth keeps its place.
    bool keepsFrame = false;
    double y = base;
    if (multi || durationType == kBreve || durationType == kWhole)
        y = base - 79;
    else if (durationType == kHalf)
        y = base - 73;
    else if (durationType == kQuarter)
        y = base - 85;
    else if (durationType == kEighth || durationType == kSixteenth)
        y = base - 77;
    else if (durationType == kThirtySecond || durationType == kSixtyFourth)
        y = base - 89;
    else if (durationType == kRestBeat)
        y = base - 78;
    else
        keepsFrame = true;
    const double left = x + DrawnCentringShift();

    const Platform::CGSize size = DrawnGlyphSize();
    const double w = size.width;
    const double h = size.height;
    frameWidth = static_cast<int32_t>(w);
    // A rest the user moved keeps the place given; any other steps aside
    // for the notes of the voices sounding with it.
    voiceShift = !keepsFrame && !multi && yOffset == 0 ? ClearanceFromOtherVoices(y, y + h, base) : 0;
    // A kept frame takes only the new size and leaves its origin, such as one restored by
    // ReadRecord, where it is.
    if (keepsFrame)
        SetFrame(Marks().frameRect.origin.x, Marks().frameRect.origin.y, w, h);
    else
        SetFrame(std::round(left), std::round(y + yOffset + voiceShift), w, h);

    // The frame is already set here, so an unpainted rest still has a current place. Selecting a
    // hidden rest makes it visible, but a measure filler stays unpainted.
    if (((flags & kItemHidden) && !(flags & kItemSelected)) || (flags & kItemMeasureFiller)) {
        DrawLabel(context);
        return;
    }
    const Platform::CGRect f = Marks().frameRect;
    ContextSaveState(context);
    // A grace rest is drawn at half size in the middle of its frame: in a frame of 20 by 40 the
    // glyph is 10 by 20, inset by 5 and 10. The frame itself stays full size for the dots and the
    // selection.
    if (flags & kItemGrace)
        ItemServices::DrawGlyphInRect(context, glyph,
                                      Platform::MakeCGRect(f.origin.x + w / 4, f.origin.y + h / 4, w / 2, h / 2));
    else
        ItemServices::DrawGlyphInRect(context, glyph, f);
    DrawCountOrDots(context, base);
    DrawSelection(context);
    if (!multi)
        DrawVoiceLine(context);
    ContextRestoreState(context);
    DrawLabel(context);
}

void StaffItemRest::DrawCountOrDots(Platform::DrawingContext* context, double base)
{
    const Platform::CGRect f = Marks().frameRect;
    if (itemCode == kRestCodeMultiMeasure) {
        // A text given for the count replaces the number of measures.
        const std::wstring& countText = Rare().countText;
        const std::wstring text = countText.empty() ? std::to_wstring(measureCount) : countText;
        ItemServices::DrawTextInRect(context, text, ItemServices::BoldSystemFont(30),
                                     Platform::MakeCGRect(f.origin.x, f.origin.y - 30, f.size.width, f.size.height + 30));
        return;
    }
    if (dotted || doubleDotted) {
        const double dotX = f.origin.x + f.size.width + 4;
        // The dots hang from the staff's base and not from the glyph's frame, so they sit at one
        // height for all durations. Both offsets are added so that they follow a moved rest: base
        // 200 with yOffset -12 gives 113.
        const double dotY = base + yOffset + voiceShift - 75;
        ContextSetFillRGBA(context, 0, 0, 0, 1);
        ContextFillEllipse(context, Platform::MakeCGRect(dotX, dotY, 4, 4));
        // 5 apart like a note's dots: the dots are 4 wide, so 3 ran them
        // together into a dash.
        if (doubleDotted)
            ContextFillEllipse(context, Platform::MakeCGRect(dotX + 5, dotY, 4, 4));
    }
    if (Marks().markBits & 0x40) {
        ContextSetLineWidth(context, 2);
        ContextSetStrokeRGBA(context, 1, 0, 0, 0.4f);
        ContextStrokeEllipse(context, Grown(f, 4));
    }
}

void StaffItemRest::DrawSelection(Platform::DrawingContext* context)
{
    const Platform::CGRect box = Grown(Marks().frameRect, 4);
    // Selection wins over drag feedback, so a selected rest shows no axis bar while dragged.
    if (flags & kItemSelected) {
        ItemServices::HighlightRect(context, box);
        return;
    }
    if (!Rare().dragHighlight)
        return;
    ContextSetLineWidth(context, 2);
    ContextSetStrokeRGBA(context, 0.1f, 0.1f, 1.0f, 0.5f);
    ContextStrokeRect(context, box);
    const double midX = box.origin.x + box.size.width / 2;
    const double midY = box.origin.y + box.size.height / 2;
    if (Rare().dragAxis == 1)
        ContextStrokeRect(context, Platform::MakeCGRect(box.origin.x - 8, midY - 1, box.size.width + 16, 2));
    else if (Rare().dragAxis == 2)
        ContextStrokeRect(context, Platform::MakeCGRect(midX - 1, box.origin.y - 8, 2, box.size.height + 16));
}

void StaffItemRest::DrawVoiceLine(Platform::DrawingContext* context)
{
    Song* song = GetSong();
    if (!song || !song->layout.showVoices)
        return;
    StaffItem* before = PreviousInVoiceWithinMeasure();
    // The line needs the earlier item's frame to be current, and is left out unless that frame
    // begins further left.
    if (!before || !(before->Marks().frameRect.origin.x < Marks().frameRect.origin.x))
        return;
    const Platform::CGRect& p = before->Marks().frameRect;
    float rgb[3];
    VoiceColour(voice, rgb);
    ContextSetLineWidth(context, 4);
    ContextSetStrokeRGBA(context, rgb[0], rgb[1], rgb[2], 0.5f);
    ContextBeginPath(context);
    ContextMoveTo(context, static_cast<float>(p.origin.x + p.size.width + 4), static_cast<float>(p.origin.y + 6));
    ContextLineTo(context, static_cast<float>(Marks().frameRect.origin.x - 4), static_cast<float>(Marks().frameRect.origin.y + 6));
    ContextStrokePath(context);
}

} // namespace CantavoCore
