// The evaluation marks of the visible notes: red lines from a note to the
// later note of its voice that the mark pairs it with, and the short label
// that names the fault ("||5" parallel fifths, "d5" direct fifths, ...).

#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"

#include <algorithm>
#include <string>

namespace CantavoCore {

namespace {

// How a mark bit finds its partner note.
enum class Partner { Bit14, Bit15, Bit14Or15, Next };

struct MarkRule {
    int bit;
    Partner partner;
    const wchar_t* label;    // null: line only
    int unlessBit;           // the rule is skipped when this bit is also set; -1 never
    bool lineDrawn;
};

// A bit has at most one row, which lets the search in DrawMarksOfNote stop at its first match; a
// bit without a row draws nothing from this table. A row that draws no line must have a label,
// because that branch passes it on unchecked.
constexpr MarkRule kMarkRules[] = {
    {0, Partner::Bit14, L"||5", -1, true},
    {1, Partner::Bit14, L"d5", 0, true},
    {2, Partner::Bit15, L"||8", -1, true},
    {3, Partner::Bit15, L"d8", 2, true},
    {8, Partner::Next, L"L", -1, false},
    {9, Partner::Next, nullptr, -1, true},
    {10, Partner::Next, nullptr, -1, true},
    {11, Partner::Next, nullptr, -1, true},
    {12, Partner::Next, nullptr, -1, true},
    {13, Partner::Next, nullptr, -1, true},
    {20, Partner::Next, nullptr, -1, true},
    {24, Partner::Next, L"||4", -1, true},
    {26, Partner::Bit14Or15, L"||5", 0, true},
    {27, Partner::Bit14Or15, L"||8", 2, true},
    {28, Partner::Bit15, L"||5", -1, true},
    {29, Partner::Bit15, L"||8", -1, true},
};
constexpr int kTwoLineBit = 23;  // note to partner, then partner to its next note

bool Has(uint32_t word, int bit) { return (word >> bit) & 1u; }

// Walks forward through the note's own voice. Next takes the note that follows at once; the other
// kinds pass over notes until one carries the wanted bit in its own highlight word. If A has bit
// 0, B has no bit 14 and C has it, A is paired with C. Null means the voice ended first.
StaffItem* FindPartner(StaffItem* note, Partner partner)
{
    for (StaffItem* later = note->NextNoteInVoice(); later; later = later->NextNoteInVoice()) {
        switch (partner) {
        case Partner::Next:
            return later;
        case Partner::Bit14:
            if (Has(later->Marks().highlight, 14))
                return later;
            break;
        case Partner::Bit15:
            if (Has(later->Marks().highlight, 15))
                return later;
            break;
        case Partner::Bit14Or15:
            if (Has(later->Marks().highlight, 14) || Has(later->Marks().highlight, 15))
                return later;
            break;
        }
    }
    return nullptr;
}

double Right(const Platform::CGRect& r) { return r.origin.x + r.size.width; }
double Bottom(const Platform::CGRect& r) { return r.origin.y + r.size.height; }

// The partner must start right of the note.
bool StartsRightOf(StaffItem* later, StaffItem* note) { return later->Marks().frameRect.origin.x > note->Marks().frameRect.origin.x; }

void DrawConnection(Platform::DrawingContext* context, StaffItem* from, StaffItem* to)
{
    // The line keeps 4 clear of both frames and runs 6 below their tops, so it slants when the
    // notes differ in height. From a frame at 100 of width 12 to one at 160 it goes from 116 to
    // 156.
    context->SaveState();
    context->SetStrokeRGBA(1, 0, 0, 0.5);
    context->SetLineWidth(2);
    context->BeginPath();
    context->MoveTo(Right(from->Marks().frameRect) + 4, from->Marks().frameRect.origin.y + 6);
    context->LineTo(to->Marks().frameRect.origin.x - 4, to->Marks().frameRect.origin.y + 6);
    context->StrokePath();
    context->RestoreState();
}

void DrawMarkLabel(Platform::DrawingContext* context, const wchar_t* text, double x, double y)
{
    ::SetRedDrawingColor();
    // The text takes its colour from the drawing state set around it, not from an argument.
    // Afterwards that colour is black, whatever it was before.
    ItemServices::DrawText(context, text, ItemServices::SystemFont(16), x, y);
    ::SetBlackDrawingColor();
}

void DrawMarksOfNote(Platform::DrawingContext* context, StaffItem* note)
{
    const uint32_t word = note->Marks().highlight;
    // The bits are handled independently, so one note can get several lines and labels.
    for (int bit = 0; bit < 32; ++bit) {
        if (!Has(word, bit))
            continue;
        if (bit == kTwoLineBit) {
            StaffItem* partner = FindPartner(note, Partner::Next);
            if (!partner)
                continue;
            // The two legs are tested separately: the second may be drawn although the first is
            // not. Without a third note in the voice the first stands alone.
            if (StartsRightOf(partner, note))
                DrawConnection(context, note, partner);
            StaffItem* third = partner->NextNoteInVoice();
            if (third && StartsRightOf(third, partner))
                DrawConnection(context, partner, third);
            continue;
        }
        for (const MarkRule& rule : kMarkRules) {
            if (rule.bit != bit)
                continue;
            // The stronger mark hides the weaker one: a note with bits 0 and 1 gets "||5" and no
            // "d5". Leaving the loop is enough, as no other row has this bit.
            if (rule.unlessBit >= 0 && Has(word, rule.unlessBit))
                break;
            StaffItem* partner = FindPartner(note, rule.partner);
            if (!partner || !StartsRightOf(partner, note))
                break;
            if (rule.lineDrawn) {
                DrawConnection(context, note, partner);
                // The label starts at the right edge of the note and lies 8 below the lower of the
                // two frames, so that it clears both notes: bottoms at 200 and 230 put it at 238.
                if (rule.label)
                    DrawMarkLabel(context, rule.label, Right(note->Marks().frameRect),
                                  std::max(Bottom(note->Marks().frameRect), Bottom(partner->Marks().frameRect)) + 8);
            } else {
                DrawMarkLabel(context, rule.label, Right(note->Marks().frameRect), Bottom(note->Marks().frameRect) + 10);
            }
            break;
        }
    }
}

} // namespace

void Staff::DrawEvaluationMarks(Platform::DrawingContext* context)
{
    if (!context)
        return;
    const int32_t lastBeat = lastDrawnItem ? BeatOf(lastDrawnItem) : 0;
    StaffItem* item = firstItem;
    int32_t reached = item ? BeatOf(item) : 0;
    if (firstDrawnItem) {
        const int32_t firstBeat = BeatOf(firstDrawnItem);
        while (item) {
            reached = BeatOf(item);
            item = item->GetNext();
            if (reached >= firstBeat)
                break;
        }
    }
    // With nothing drawn lastBeat is 0, so a staff whose first beat is 0 or more ends here without
    // a walk.
    if (reached >= lastBeat)
        return;
    for (; item; item = item->GetNext()) {
        // Marks belong to single notes, so the chord members are searched as well as the head.
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote && member->Marks().highlight != 0)
                DrawMarksOfNote(context, member);
        // The test follows the drawing, so the first head that reaches the last beat still gets
        // its marks before the walk stops.
        if (BeatOf(item) >= lastBeat)
            break;
    }
}

} // namespace CantavoCore
