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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->Printing() : bool{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->DrawPage(song, pageNumber, dirtyRect) : bool{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetLeftHiddenAtLastDraw() : int32_t{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetTouchCount() : int32_t{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetContentXOffset() : int32_t{};
}

int32_t GetUnscaledContentXOffset()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetUnscaledContentXOffset() : int32_t{};
}

int32_t GetContentYOffset()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetContentYOffset() : int32_t{};
}

int32_t GetLeftHidden()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetLeftHidden() : int32_t{};
}

void SetLeftHidden(int32_t value)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetLeftHidden(value);
}

float GetZoomFactor()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetZoomFactor() : float{};
}

Platform::CGRect GetBoundsRect()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetBoundsRect() : Platform::CGRect{};
}

Platform::CGRect DocumentVisibleRect()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->DocumentVisibleRect() : Platform::CGRect{};
}

Platform::CGSize NotationScrollViewFrame()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->NotationScrollViewFrame() : Platform::CGSize{};
}

Platform::CGSize GetNotationContentSize()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetNotationContentSize() : Platform::CGSize{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorCreate(frame) : BridgeView{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetText(editor) : std::wstring{};
}

std::wstring TextEditorGetFontName(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetFontName(editor) : std::wstring{};
}

int32_t TextEditorGetFontSize(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetFontSize(editor) : int32_t{};
}

const Platform::Font* TextEditorGetFont(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetFont(editor) : const Platform::Font*{};
}

Platform::CGRect TextEditorGetFrame(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetFrame(editor) : Platform::CGRect{};
}

int32_t TextEditorGetYOffsetFromBaseline(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetYOffsetFromBaseline(editor) : int32_t{};
}

int32_t TextEditorGetXOffsetFromBeat(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetXOffsetFromBeat(editor) : int32_t{};
}

int32_t TextEditorGetLinkedBeat(BridgeView editor)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->TextEditorGetLinkedBeat(editor) : int32_t{};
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
