/*
 * Holds a key, either a standard signature or custom accidentals per letter, and draws, measures,
 * transposes and stores it. DrawAccidentals does the glyph work for both the score and the header,
 * which differ in the scales, advances and step size they pass in. Widths are first worked out
 * from the signature when a key is set or read, and are replaced by the drawn advance once Draw
 * has run. Draw also records the item's frame before it draws the label, which is placed relative
 * to it. The clef in force decides where the accidentals stand, so it has to be current before
 * drawing.
 */
#include "core/items/signs/StaffItemKeySignature.h"

#include "core/items/ItemRecords.h"
#include "core/music/KeyArithmetic.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "core/music/RandomPitch.h"
#include "framework/system/Random.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// How far each accidental is raised, per unit of its drawing scale.
constexpr double kSharpLift = 5.0 / 1.75;
// At the score's flat scale of 2.0 this lifts by 3 * 2 = 6, and at the header's 1.0 by 3. The
// sharp's lift comes out as 5 and 2.5 in the same way.
constexpr double kFlatLift = 6.0 / 2.0;

// Indexed by the count of accidentals, 0 to 7: 12 per sharp and 8 per flat, with 2 for an empty
// signature so that its frame keeps some width.
constexpr int kSharpWidths[8] = {2, 12, 24, 36, 48, 60, 72, 84};
constexpr int kFlatWidths[8] = {2, 8, 16, 24, 32, 40, 48, 56};

// Step rows: the steps from each accidental to the next.
enum Row { A, B, C, D, E, F, P, Q, R, S, T, U };
// A positive step moves down the page, since y grows downward. Seven accidentals need six steps.
// Row A from a first offset of -4 gives the heights -4, -1, -5, -2, 1, -3, 0.
constexpr int kRows[12][6] = {
    {3, -4, 3, 3, -4, 3},  // A
    {-3, 4, -3, 4, -3, 4}, // B
    {-4, 3, -4, 3, -4, 3}, // C
    {-3, 4, -3, -3, 4, -3}, // D
    {3, -4, 3, -4, 3, -4}, // E
    {4, -3, 4, -3, 4, -3}, // F
    {-3, 4, -3, 4, -3, 4}, // P
    {4, -3, 4, -3, 4, -3}, // Q
    {-3, 4, -3, 4, -3, -3}, // R
    {4, -3, -3, 4, -3, 4}, // S
    {4, -3, 4, -3, -3, 4}, // T
    {-3, -3, 4, -3, 4, -3}, // U
};

// The first offsets count in steps from the starting height in DrawAccidentals, and the rows lead
// on from there. The custom pair follows kCustomLetterOrder, so its first offset is the place of
// the letter A even when A carries no accidental.
struct Placement {
    int sharpFirst;
    Row sharpRow;
    int flatFirst;
    Row flatRow;
    int customFirst;
    Row customRow;
};

// By clef number 1-11.
constexpr Placement kPlacement[11] = {
    {-4, A, 0, B, 1, P},  // treble
    {-2, A, 2, B, -4, Q}, // bass
    {-3, A, 1, B, 2, R},  // alto
    {2, C, -1, B, 0, P},  // tenor
    {1, E, -2, B, -1, T}, // soprano
    {-1, A, 3, D, -3, Q}, // mezzo-soprano
    {-4, A, 0, B, 1, P},  // octave treble
    {-2, A, 2, B, 3, U},  // French violin
    {0, A, 4, D, -2, Q},  // baritone F
    {-2, A, 0, B, 1, P},  // sub-bass
    {0, A, -3, F, -2, S}, // baritone C
};

// Letters of a custom key in drawing order, as letter indices (A = 0).
constexpr int kCustomLetterOrder[7] = {0, 3, 6, 2, 5, 1, 4};

const Placement& PlacementForClef(int clefNumber)
{
    // A clef number outside the table places as the treble clef.
    if (clefNumber < 1 || clefNumber > 11)
        clefNumber = 1;
    return kPlacement[clefNumber - 1];
}

// Two bits per letter, the lower for a sharp and the upper for a flat, with A in the lowest pair.
// F sharp (letter 5) is bit 10, 0x400; B flat (letter 1) is bit 3, 0x8.
bool LetterHasSharp(uint16_t bits, int letter) { return (bits >> (2 * letter)) & 1; }
bool LetterHasFlat(uint16_t bits, int letter) { return (bits >> (2 * letter + 1)) & 1; }

} // namespace

// A custom key gets a provisional width of 12 that Draw replaces. A standard key has its custom
// fields cleared, so no stale accidentals travel with it into copies or records.
StaffItemKeySignature::StaffItemKeySignature(const KeyDefinition& newKey, Staff* onStaff) : key(newKey)
{
    kind = kStaffItemKeySignature;
    staff = onStaff;
    beatNumber = 0;
    frameHeight = 24;
    SetMark(&StaffItemMarks::labelDrag, 0);
    if (key.IsCustom()) {
        frameWidth = 12;
        width = 12;
    } else {
        key.customKeySignature = 0;
        key.customKeyTonic = 0;
        SetTableWidths();
    }
}

StaffItemKeySignature::~StaffItemKeySignature()
{
    if (staff)
        staff->ForgetKeySignatureItem(this);
}

// The low three bits hold the count, so the index stays inside the eight-entry tables whatever the
// signature byte is. Three sharps give a frame of 36 and a width of 50. The custom fields are not
// looked at, so callers use this for standard keys.
void StaffItemKeySignature::SetTableWidths()
{
    const int count = key.keySignature & 7;
    frameWidth = (key.keySignature & kKeySignatureFlats) ? kFlatWidths[count] : kSharpWidths[count];
    width = frameWidth + 14;
}

// Walks a height y from one accidental to the next by relative steps while the advance moves
// right. A result of 0 means that nothing was drawn, which Draw uses to pick a fallback width; top
// then stays at the starting height, 14 steps above y0.
double StaffItemKeySignature::DrawAccidentals(Platform::DrawingContext* context, double x, double y0,
                                              const Pass& pass, double* top)
{
    const Placement& place = PlacementForClef(clefInForce.number);
    AppEngine::PDFResource* sharp = ItemServices::LoadGlyph("FON242.pdf");
    AppEngine::PDFResource* flat = ItemServices::LoadGlyph("FON243.pdf");
    // The steps give where each accidental's page starts; the glyphs reach
    // higher over their line than that leaves room for (a sharp a space and
    // a half, a flat nearly two): each is raised to stand on its line.
    const double sharpLift = kSharpLift * pass.sharpScale;
    const double flatLift = kFlatLift * pass.flatScale;
    double advance = 0;
    *top = y0 - 84 * pass.stepUnit / 6;

    if (key.IsCustom()) {
        const uint16_t bits = key.customKeySignature;
        // Finds the last letter in drawing order that has an accidental, so the walk can stop
        // there. With none it stays -1, the drawing loop does not run and the advance remains 0.
        int lastDrawn = -1;
        for (int i = 0; i < 7; ++i)
            if (bits & (3u << (2 * kCustomLetterOrder[i])))
                lastDrawn = i;
        double y = y0 - 84 * pass.stepUnit / 6 + pass.stepUnit * place.customFirst;
        for (int i = 0; i <= lastDrawn; ++i) {
            const int letter = kCustomLetterOrder[i];
            if (LetterHasFlat(bits, letter)) {
                ItemServices::DrawGlyphAt(context, flat, x + advance, y - flatLift,
                                          static_cast<float>(pass.flatScale));
                *top = std::min(*top, y - flatLift);
                advance += pass.customFlatAdvance;
            } else if (LetterHasSharp(bits, letter)) {
                // The custom walk starts at the flats' height of 84, while standard sharps start
                // at 80. The added 4 (at a step of 6) makes up that difference for a custom sharp.
                const double sharpY = y + 4 * pass.stepUnit / 6 - sharpLift;
                ItemServices::DrawGlyphAt(context, sharp, x + advance, sharpY,
                                          static_cast<float>(pass.sharpScale));
                *top = std::min(*top, sharpY);
                advance += pass.sharpAdvance;
            }
            // y also moves on past letters without an accidental, because each step is relative to
            // the letter before. For G sharp alone in the treble clef the heights run 1, -2, 2 for
            // A, D and G, with nothing drawn for the first two. The last letter has no step after
            // it, as a row holds six.
            if (i < 6)
                y += pass.stepUnit * kRows[place.customRow][i];
        }
        return advance;
    }

    const int count = key.keySignature & 7;
    // Signatures from 9 up are flats, with the count in the low three bits: 11 is three flats, 3
    // is three sharps.
    const bool sharps = key.keySignature < 9;
    double y = y0 - (sharps ? 80 : 84) * pass.stepUnit / 6;
    for (int i = 0; i < count; ++i) {
        // The first accidental takes its offset from the clef's placement, and later ones take the
        // step that leads to them, hence i - 1. With at most seven accidentals that index ends at
        // 5.
        const int step = i == 0 ? (sharps ? place.sharpFirst : place.flatFirst)
                                : kRows[sharps ? place.sharpRow : place.flatRow][i - 1];
        y += pass.stepUnit * step;
        const double drawnY = y - (sharps ? sharpLift : flatLift);
        ItemServices::DrawGlyphAt(context, sharps ? sharp : flat, x + advance, drawnY,
                                  static_cast<float>(sharps ? pass.sharpScale : pass.flatScale));
        *top = std::min(*top, drawnY);
        advance += sharps ? pass.sharpAdvance : pass.flatAdvance;
    }
    return advance;
}

void StaffItemKeySignature::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    // A hidden item is still drawn while it is selected. On this early return the frame and widths
    // keep their earlier values.
    if ((flags & kItemHidden) && !(flags & kItemSelected))
        return;
    Staff* on = onStaff ? onStaff : staff;
    const double y0 = (on ? on->yPosition : 0) + systemHeight;
    const Pass pass{1.75, 2.0, 12, 7, 9, 6};
    double top = 0;
    const double advance = DrawAccidentals(context, x, y0, pass, &top);
    // A key without accidentals still needs a frame and a width: 10 if custom, 14 if standard.
    // Otherwise the drawn advance counts, so three flats give a frame of 21 and a width of 31 in
    // place of the table's 24 and 38.
    if (advance == 0) {
        frameWidth = key.IsCustom() ? 10 : 14;
        width = frameWidth;
    } else {
        frameWidth = static_cast<int32_t>(advance);
        width = frameWidth + 10;
    }
    EditMarks().frame.origin = Point2D{x, static_cast<float>(top)};
    EditMarks().frame.corner = Point2D{static_cast<float>(x + frameWidth), static_cast<float>(y0 - 46)};
    // Has to come before DrawLabel, because a label places its box relative to the origin of its
    // owner's frameRect.
    SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(x, top, frameWidth, 48));

    const Platform::CGRect grown = Platform::MakeCGRect(Marks().frameRect.origin.x - 4, Marks().frameRect.origin.y - 4,
                                                        Marks().frameRect.size.width + 8, Marks().frameRect.size.height + 8);
    if (flags & kItemSelected)
        ItemServices::HighlightRect(context, grown);
    if (Marks().markBits & (0x40 | 0x800))
        ItemServices::StrokeMarkerEllipse(context, grown);
    DrawLabel(context);
}

void StaffItemKeySignature::DrawInHeader(Platform::DrawingContext* context, Staff* onStaff)
{
    if (flags & kItemHidden)
        return;
    Staff* on = onStaff ? onStaff : staff;
    if (!on)
        return;
    const double pageTop = on->song ? on->song->GetCurrentPageTop() : 0;
    // Turns the staff's page position into a view position: the scroll offset comes off first,
    // then the magnification applies, then a fixed 40 is added.
    const double y = (on->yPosition + pageTop - 84 - ItemServices::VisibleTop()) * ItemServices::Magnification() + 40;
    // The header draws at half the score's size: half scales, half steps.
    const Pass pass{0.875, 1.0, 6, 4, 5, 3};
    double top = 0;
    // For flats and custom keys DrawAccidentals starts 84 * 3 / 6 = 42 above the height it is
    // given, so adding 42 brings that start back to y. The advance and top are dropped here, which
    // leaves the frame and width used in the score as they were.
    DrawAccidentals(context, 20, y + 42, pass, &top);
}

int32_t StaffItemKeySignature::CalculateWidth() { return width; }
int32_t StaffItemKeySignature::CalculateChordWidth() { return CalculateWidth(); }

StaffItem* StaffItemKeySignature::Duplicate() const
{
    auto* copy = new StaffItemKeySignature(key, staff);
    copy->CopyBaseFieldsFrom(*this);
    copy->key = key;
    copy->CopyLabelFrom(*this);
    return copy;
}

void StaffItemKeySignature::SetKey(const KeyDefinition& newKey)
{
    // A custom key is not taken over here: the panel opens for it and the present key stays. To
    // store a custom key directly, use SetKeyAndWidth, as ReadRecord does.
    if (newKey.IsCustom()) {
        ItemServices::ShowKeySignaturePanel(this);
        ItemServices::UnselectCurrentTool();
        return;
    }
    key = newKey;
    key.customKeySignature = 0;
    key.customKeyTonic = 0;
    SetTableWidths();
}

// Stores custom and standard keys alike without opening a panel. Custom fields are kept as given,
// so ReadRecord clears them itself before it passes in a standard key.
void StaffItemKeySignature::SetKeyAndWidth(const KeyDefinition& newKey)
{
    key = newKey;
    if (key.IsCustom()) {
        int sharps = 0;
        int flatsOnly = 0;
        for (int letter = 0; letter < 7; ++letter) {
            if (LetterHasSharp(key.customKeySignature, letter))
                ++sharps;
            else if (LetterHasFlat(key.customKeySignature, letter))
                ++flatsOnly;
        }
        // An estimate that holds until Draw measures the real advance. One sharp and two flats
        // give 11 + 14 = 25 and a width of 35.
        frameWidth = 11 * sharps + 7 * flatsOnly;
        width = frameWidth + 10;
    } else {
        const int count = key.keySignature & 7;
        frameWidth = count * ((key.keySignature & kKeySignatureFlats) ? 8 : 12);
        width = frameWidth + 14;
    }
}

void StaffItemKeySignature::GetKey(KeyDefinition* out)
{
    if (out)
        *out = key;
}

bool StaffItemKeySignature::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    // The base part is read first, and a failure there leaves the key untouched.
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    KeyDefinition read = key;
    read.scale = in.U8At(42, key.scale);
    read.keySignature = in.U8At(43, key.keySignature);
    read.customKeySignature = in.U16At(44, 0);
    read.customKeyTonic = in.U16At(46, 0);
    if (!read.IsCustom()) {
        read.customKeySignature = 0;
        read.customKeyTonic = 0;
    }
    SetKeyAndWidth(read);
    return true;
}

ChunkedBuffer* StaffItemKeySignature::WriteRecord(ChunkedBuffer* chunk)
{
    // Set before the record head is written, because the head takes its vertical offset from the
    // marks.
    SetMark(&StaffItemMarks::verticalOffset, (key.keySignature & kKeySignatureFlats) ? -23 : -22);
    RecordWriter writer(kTagKeySignature, kRecordLength, kRecordVersion);
    WriteItemRecordHead(writer, *this, static_cast<int16_t>(Marks().verticalOffset));
    writer.Put8(42, key.scale);
    writer.Put8(43, key.keySignature);
    writer.Put16(44, key.customKeySignature);
    writer.Put16(46, key.customKeyTonic);
    return WriteLabelRecord(writer.AppendTo(chunk));
}

void StaffItemKeySignature::MouseDraggedTo(Point2D point) { MouseDragged(point.x, point.y); }

void StaffItemKeySignature::MouseDragged(double dx, double dy)
{
    // A label being dragged takes the movement and the item stays put. Otherwise the item's own
    // offset changes and the song is laid out again.
    if (DragLabel(dx, dy))
        return;
    horizontalOffset += static_cast<float>(dx);
    if (Song* song = GetSong()) {
        song->RelayoutFromStart();
        song->Refresh();
    }
}

void StaffItemKeySignature::ShowInfoPanel() { ItemServices::ShowKeySignaturePanel(this); }

// The search starts at the item after this one, so it does not return itself. The result is null
// when no later key signature follows.
StaffItemKeySignature* StaffItemKeySignature::NextKeySignature()
{
    StaffItem* item = next;
    while (item && item->kind != kStaffItemKeySignature)
        item = item->GetNext();
    return static_cast<StaffItemKeySignature*>(item);
}

void StaffItemKeySignature::TransposeBy(int delta)
{
    if (key.IsCustom())
        return;
    // The key of the moved tonic, or of its enharmonic neighbour where that
    // tonic has no signature (A sharp major as B flat major); a tonic on a
    // slot that spells nothing leaves the key as it was.
    if (const int tonic = SpellableTonic(&key, PitchSlot(GetKeyTonic(&key) + delta)))
        SetKeyTonic(tonic, &key);
}

void StaffItemKeySignature::Randomize()
{
    if (key.IsCustom())
        return;
    // Both values go in, but the new signature alone is read back, so the scale stays as it was.
    // SetKey then brings the table widths in line with the new signature.
    uint8_t choice[2] = {key.scale, key.keySignature};
    RandomizeKeyChoice(choice);
    KeyDefinition newKey = key;
    newKey.keySignature = choice[1];
    SetKey(newKey);
}

} // namespace CantavoCore
