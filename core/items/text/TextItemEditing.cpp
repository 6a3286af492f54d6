// Editing a text item in place: the editor view that floats over it, the
// spacing rules of lyric lines, joining continuation items back into their
// head, and the press and drag that start a move.

#include "core/items/text/TextItem.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <cmath>

namespace CantavoCore {

namespace {

// Replaces every `from` by `to` until none is left.
void ReplaceUntilGone(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from))
        s.replace(at, from.size(), to);
}

} // namespace

// ---- spacing and continuations -------------------------------------------------------------

std::string TextItem::NormalizedSpacing(std::string s)
{
    ReplaceUntilGone(s, "  ", " ");
    ReplaceUntilGone(s, "- ", "-");
    return s;
}

void TextItem::NormalizeSpacing() { displayString = NormalizedSpacing(std::move(displayString)); }

void TextItem::MergeContinuations()
{
    uint32_t id = continuedById;
    // The continuations live in the staff's text chain: without a staff
    // there is none to take in.
    while (id != 0 && staff) {
        TextItem* found = nullptr;
        for (StaffItem* t = GetNext(); t; t = t->GetNext()) {
            auto* candidate = static_cast<TextItem*>(t);
            if (candidate->continuesId == id) {
                found = candidate;
                break;
            }
        }
        if (!found || found == this)
            break;
        if (!displayString.empty() && displayString.back() != ' ' && displayString.back() != '-')
            displayString += ' ';
        displayString += found->displayString;
        staff->UnlinkTextItem(found);
        id = found->continuedById;
        delete found;
    }
    continuedById = 0;
    text = Platform::WideFromUtf8(displayString);
}

// ---- the editor view --------------------------------------------------------------------------

void TextItem::SetEditField(TextEditorHandle view)
{
    if (editor && editor != view) {
        ::TextEditorReleaseTextField(editor);
        ::TextEditorRemoveFromNotationView(editor);
    }
    editor = view;
    if (!view)
        return;
    ::TextEditorSetParentTextItem(view, this);
    SetText(::TextEditorGetText(view));
    fontName = ::TextEditorGetFontName(view);
    fontSize = ::TextEditorGetFontSize(view);
    commitPending = 1;
    flags |= kTextNeedsLayout;
}

void TextItem::OpenEditor()
{
    const FontRef measuring = font ? font : ItemServices::SystemFont(fontSize);
    const double height = ItemServices::MeasureText(text, measuring).height;
    Platform::CGRect editing = Marks().frameRect;
    editing.size = Platform::CGSize{400, height};
    TextEditorHandle view = ::TextEditorCreate(editing);
    if (!view)
        return; // no notation view: nothing to edit in, the item stays as it is
    SetMark(&StaffItemMarks::frameRect, editing);
    editor = view;
    ::TextEditorSetParentTextItem(view, this);
    ::TextEditorSetYOffsetFromBaseline(view, yOffsetFromBaseline);
    ::TextEditorSetXOffsetFromBeat(view, xOffsetFromBeat);
    ::TextEditorSetParentStaff(view, staff);
    ::TextEditorSetFont(view, measuring.get());
    ::TextEditorSetText(view, text);
    ::TextEditorSetLinkedBeat(view, beatNumber);
    ::TextEditorAddToNotationView(view);
    ::TextEditorRequestRedraw(view);
}

void TextItem::CommitEditor()
{
    if (!editor)
        return;
    if (const Platform::Font* editorFont = ::TextEditorGetFont(editor))
        font = std::make_shared<const Platform::Font>(*editorFont);
    fontSize = ::TextEditorGetFontSize(editor);
    fontName = ::TextEditorGetFontName(editor);
    SetMark(&StaffItemMarks::frameRect, ::TextEditorGetFrame(editor));
    yOffsetFromBaseline = ::TextEditorGetYOffsetFromBaseline(editor);
    xOffsetFromBeat = ::TextEditorGetXOffsetFromBeat(editor);
    beatNumber = static_cast<int16_t>(::TextEditorGetLinkedBeat(editor));
    if (text.empty())
        SetText(::TextEditorGetText(editor));
    SetEditField(nullptr);
    commitPending = 0;
}

// ---- the mouse ---------------------------------------------------------------------------------

bool TextItem::MouseDown(double x, double y)
{
    if (::GetControlSelected())
        return false;
    const Platform::CGRect& r = Marks().frameRect;
    // A syllable is hit on its letters only: the staff under a lyric line
    // takes the clicks around it.
    const double margin = line > 0 ? 0 : 4;
    const bool hit = x >= r.origin.x && x <= r.origin.x + r.size.width && y >= r.origin.y - margin &&
                     y <= r.origin.y + r.size.height + margin;
    if (hit)
        dragOffsetX = dragOffsetY = 0;
    return hit;
}

void TextItem::MouseDraggedTo(Point2D point) { MouseDragged(point.x, point.y); }

void TextItem::MouseDragged(double dx, double dy)
{
    if (staff && staff->textDragLock)
        return;
    dragOffsetX += dx;
    dragOffsetY += dy;
    if (!editor) {
        if (::GetTouchCount() >= 2)
            return;
        const bool hidden = (flags & kItemHidden) != 0;
        OpenEditor();
        // The editor stands in for the item while it moves; without one the
        // item must stay visible, or it would be saved hidden.
        if (editor) {
            hiddenBeforeDrag = hidden ? 1 : 0;
            flags |= kItemHidden;
            if (Song* song = GetSong())
                song->SetTextPlacementMode(true);
        }
        return;
    }
    ::TextEditorMove(editor, dx, dy);
    EditMarks().frameRect.origin.x += dx;
    EditMarks().frameRect.origin.y += dy;
    xOffsetFromBeat = static_cast<int32_t>(xOffsetFromBeat + dx);
    yOffsetFromBaseline = static_cast<int32_t>(yOffsetFromBaseline - dy);
    layoutX = static_cast<int32_t>(layoutX + dx);
}

void TextItem::TakeDrop(double x, double y, const std::wstring& droppedText)
{
    SetLocation(x, y);
    SetText(droppedText);
    // An invisible text stays invisible after it was moved.
    if (!hiddenBeforeDrag)
        flags &= ~static_cast<uint32_t>(kItemHidden);
    hiddenBeforeDrag = 0;
}

void TextItem::MouseUp()
{
    Song* song = GetSong();
    if (editor) {
        // The editor hands back where it was dropped and what it holds.
        const Platform::CGRect dropped = ::TextEditorGetFrame(editor);
        TakeDrop(dropped.origin.x, dropped.origin.y, ::TextEditorGetText(editor));
        SetEditField(nullptr);
    } else {
        Select();
        if (song)
            song->DeselectStaffItems();
        if (staff)
            staff->textSelection = 1;
    }
    if (song)
        song->SetTextPlacementMode(false);

    auto finish = [this, song] {
        dragOffsetX = dragOffsetY = 0;
        if (song)
            song->EnableSwipeLeftGesture();
    };
    const bool click = std::fabs(dragOffsetX) <= 4 && std::fabs(dragOffsetY) <= 4;
    if ((staff && staff->textDragLock) || click || !staff) {
        finish();
        return;
    }

    // The move is an edit of the staff: the snapshot taken at the press
    // must not count as holding it, or undo and redo would skip the staff.
    staff->StampModificationTime();
    // Where the user drops it is the user's: the directions' spacing keeps it.
    SetMark(&StaffItemMarks::placedByHand, true);
    SetMark(&StaffItemMarks::spacedX, 0);
    anchorNote = nullptr;
    anchorTime = -1;
    if (!(flags & kTextForceFree)) {
        line = staff->LyricLineAtY(static_cast<float>(Marks().frameRect.origin.y + fontSize - fontSize / 3));
        if (line > 0) {
            UpdateAnchor();
            flags |= kTextNeedsLayout;
            finish();
            return;
        }
    } else {
        line = 0;
    }

    if (song) {
        beatNumber = static_cast<int16_t>(staff->BeatAtPoint(Marks().frameRect.origin.x, Marks().frameRect.origin.y));
        const int32_t b = song->GetBeatPosition(beatNumber);
        systemIndex = song->FindSystemForPosition(b);
        layoutX = static_cast<int32_t>(
            std::trunc(::IsLeftHidden() + Marks().frameRect.origin.x - song->GetSystemLeftMarginInView(systemIndex)));
        if (song->layout.viewMode == 2) {
            layoutX += song->GetSystemStartForPosition(b);
        } else if (flags & kTextLeftAligned) {
            layoutX = b;
            systemIndex = song->GetSystemOfPosition(b);
        }
        xOffsetFromBeat = layoutX - b;
        yOffsetFromBaseline = static_cast<int32_t>(std::trunc(staff->GetYPositionAt(layoutX) - Marks().frameRect.origin.y));
    }
    flags |= kTextNeedsLayout;
    finish();
}

void TextItem::ShowInfoPanel()
{
    if (line > 0) {
        // The panel edits the words as typed; the line is spread under its
        // notes again before it is next drawn, so that opening the panel
        // changes nothing on the score.
        NormalizeSpacing();
        text = Platform::WideFromUtf8(displayString);
        flags |= kTextNeedsLayout;
    }
    ::ShowInfoForTextItem(this);
}

} // namespace CantavoCore
