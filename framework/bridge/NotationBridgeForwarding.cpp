// Plain hand-offs to the installed bridge target.
#include "framework/bridge/NotationBridge.h"

#include "framework/bridge/BridgeTarget.h"

void NotationViewRequestRedraw()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationViewRequestRedraw();
}

void RequestFullScreenRedraw()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->RequestFullScreenRedraw();
}

void SetNeedsDisplayInRect(const Platform::CGRect& rect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNeedsDisplayInRect(rect);
}

bool Printing()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->Printing();
    return {};
}

void ResetScroll()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ResetScroll();
}

void ChangeViewSize(double width, double height)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ChangeViewSize(width, height);
}

void ChangeViewWidth(int32_t width)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ChangeViewWidth(width);
}

bool DrawPage(CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->DrawPage(song, pageNumber, dirtyRect);
    return {};
}

void DrawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawChords(song, dirtyRect);
}

void DrawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawChordsForPage(song, dirtyRect);
}

void DrawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawStartBar(song, staffOffsetIndex);
}

void DrawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition, CantavoCore::StaffItem* barItem)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawInternalStartBar(staff, staffOffsetIndex, xPosition, barItem);
}

void DrawSelectionRectangle(const Platform::CGRect& rect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawSelectionRectangle(rect);
}

void StartInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->StartInsertionBlinker(song, staffIdentifier);
}

void MoveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->MoveInsertionBlinker(song, staffIdentifier);
}

void HideInsertionBlinker()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideInsertionBlinker();
}

void SetBeatMarkerTarget(CantavoCore::Staff* staff)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetBeatMarkerTarget(staff);
}

void ShowBeatMarker()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowBeatMarker();
}

void HideBeatMarker()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideBeatMarker();
}

void ShowUserPositionMarker(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowUserPositionMarker(x, y);
}

void MoveUserPositionMarker(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->MoveUserPositionMarker(x, y);
}

void HideUserPositionMarker()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideUserPositionMarker();
}

int32_t GetLeftHiddenAtLastDraw()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetLeftHiddenAtLastDraw();
    return {};
}

void SetLeftHiddenAtLastDraw(int32_t value)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetLeftHiddenAtLastDraw(value);
}

void ShowRhythmPartCount(int32_t count, int32_t maximum)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowRhythmPartCount(count, maximum);
}

void RemoveRhythmPartCount()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->RemoveRhythmPartCount();
}

void ShowNoteInfo(CantavoCore::StaffItem* note)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowNoteInfo(note);
}

void ShowTieInfo(CantavoCore::StaffItem* note)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowTieInfo(note);
}

void ShowSlurInfo(CantavoCore::StaffItem* note)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowSlurInfo(note);
}

void NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationViewShowTupletInfo(tuplet);
}

void ShowOptionsForSymbol(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowOptionsForSymbol(item);
}

void ShowOptionsForBarline(CantavoCore::StaffItem* barItem)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowOptionsForBarline(barItem);
}

int32_t GetTouchCount()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetTouchCount();
    return {};
}

void HandleNoHitClick()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HandleNoHitClick();
}

void CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->CreateTextEditorAt(song, frame);
}

int32_t GetContentXOffset()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetContentXOffset();
    return {};
}

int32_t GetUnscaledContentXOffset()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetUnscaledContentXOffset();
    return {};
}

int32_t GetContentYOffset()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetContentYOffset();
    return {};
}

int32_t GetLeftHidden()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetLeftHidden();
    return {};
}

void SetLeftHidden(int32_t value)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetLeftHidden(value);
}

float GetZoomFactor()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetZoomFactor();
    return {};
}

Platform::CGRect GetBoundsRect()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetBoundsRect();
    return {};
}

Platform::CGRect DocumentVisibleRect()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->DocumentVisibleRect();
    return {};
}

Platform::CGSize NotationScrollViewFrame()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->NotationScrollViewFrame();
    return {};
}

Platform::CGSize GetNotationContentSize()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetNotationContentSize();
    return {};
}

void CheckContentSize(double width, double height)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->CheckContentSize(width, height);
}

void ScrollContentViewToPoint(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ScrollContentViewToPoint(x, y);
}

void ScrollDocumentToPoint(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ScrollDocumentToPoint(x, y);
}

void AutoScrollIfNeeded(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->AutoScrollIfNeeded(x, y);
}

void SetScrollGoal(double x, double y, float duration)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetScrollGoal(x, y, duration);
}

void AnimateContentOffset()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->AnimateContentOffset();
}

void Wiggle()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->Wiggle();
}

BridgeView TextEditorCreate(const Platform::CGRect& frame)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorCreate(frame);
    return {};
}

void TextEditorAddToNotationView(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorAddToNotationView(editor);
}

void TextEditorRemoveFromNotationView(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorRemoveFromNotationView(editor);
}

void TextEditorSetParentTextItem(BridgeView editor, CantavoCore::TextItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetParentTextItem(editor, item);
}

void TextEditorSetYOffsetFromBaseline(BridgeView editor, int32_t offset)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetYOffsetFromBaseline(editor, offset);
}

void TextEditorSetXOffsetFromBeat(BridgeView editor, int32_t offset)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetXOffsetFromBeat(editor, offset);
}

void TextEditorSetParentStaff(BridgeView editor, CantavoCore::Staff* staff)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetParentStaff(editor, staff);
}

void TextEditorSetFont(BridgeView editor, const Platform::Font* font)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetFont(editor, font);
}

void TextEditorSetText(BridgeView editor, const std::wstring& text)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetText(editor, text);
}

void TextEditorSetLinkedBeat(BridgeView editor, int32_t beat)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorSetLinkedBeat(editor, beat);
}

std::wstring TextEditorGetText(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetText(editor);
    return {};
}

std::wstring TextEditorGetFontName(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetFontName(editor);
    return {};
}

int32_t TextEditorGetFontSize(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetFontSize(editor);
    return {};
}

const Platform::Font* TextEditorGetFont(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetFont(editor);
    return {};
}

Platform::CGRect TextEditorGetFrame(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetFrame(editor);
    return {};
}

int32_t TextEditorGetYOffsetFromBaseline(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetYOffsetFromBaseline(editor);
    return {};
}

int32_t TextEditorGetXOffsetFromBeat(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetXOffsetFromBeat(editor);
    return {};
}

int32_t TextEditorGetLinkedBeat(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TextEditorGetLinkedBeat(editor);
    return {};
}

void TextEditorMove(BridgeView editor, double dx, double dy)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorMove(editor, dx, dy);
}

void TextEditorTransferTextAndPosition(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorTransferTextAndPosition(editor);
}

void TextEditorReleaseTextField(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorReleaseTextField(editor);
}

void TextEditorRequestRedraw(BridgeView editor)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TextEditorRequestRedraw(editor);
}
