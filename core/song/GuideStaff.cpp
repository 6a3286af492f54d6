/*
 * Lays the guide out as a plain staff, then switches on modes in the staff below and, for a locked
 * model, aligns that staff with it. Hit tests and mouse presses answer false or null, so clicks
 * find nothing here. A staff can also reveal its first note at its guide's pitch.
 */
#include "core/song/GuideStaff.h"

#include "core/items/StaffItem.h"

namespace CantavoCore {

namespace {
constexpr int32_t kGuideSetting = 348;
} // namespace

GuideStaff::GuideStaff(Song* owner) : Staff(owner) { keptSettingF = kGuideSetting; }

void GuideStaff::LayoutRange(int first, int last)
{
    // Runs ahead of the flag check, so a nested call still lays out this staff and skips only the
    // hand-down.
    Staff::LayoutRange(first, last);
    Staff* below = GetStaffBelow();
    // A hand-down already under way (the staff below laid out from here) is
    // not started again.
    if (flags & kGuideHandingDown)
        return;
    flags |= kGuideHandingDown;
    if (below) {
        if (flags & kOneLineGuide)
            below->rangeMode = 1;
        if (flags & kLockedModel) {
            below->voiceLock = 1;
            below->AlignWithGuide(this);
        }
    }
    flags &= ~kGuideHandingDown;
}

// The guide is shown, never edited: every click passes through it.
bool GuideStaff::ContainsPoint(Point2D) { return false; }
bool GuideStaff::AboveStaffContainsY(Point2D) { return false; }
StaffItem* GuideStaff::ItemAtPoint(double, double) { return nullptr; }
StaffItem* GuideStaff::FindNoteNearLine(int) { return nullptr; }
StaffItem* GuideStaff::MouseDown(double, double) { return nullptr; }
StaffItem* GuideStaff::MouseDownInPanorama(double, double) { return nullptr; }

Staff* GuideStaff::Clone(Song* owner) const
{
    auto* copy = new GuideStaff(owner);
    copy->CopySettings(*this);
    copy->CopyItems(*this);
    return copy;
}

// Without a first note nothing changes, not even the modification time. Without a guide note to
// copy, the revealed note keeps its own pitch.
void Staff::RevealFirstNoteFromGuide()
{
    StaffItem* note = FirstNote();
    if (!note)
        return;
    note->flags &= ~static_cast<uint32_t>(kItemHidden);
    if (guideStaff)
        if (StaffItem* guideNote = guideStaff->FirstNote())
            note->SetPitch(guideNote->GetPitch());
    StampModificationTime();
}

} // namespace CantavoCore
