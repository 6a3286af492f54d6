// Plain hand-offs to the installed bridge target.
#include "framework/bridge/NotationBridge.h"

#include "framework/bridge/Forward.h"

// Names no area; use SetNeedsDisplayInRect when the changed part is known.
void NotationViewRequestRedraw()
{
    Forward(&BridgeTarget::NotationViewRequestRedraw);
}

void RequestFullScreenRedraw()
{
    Forward(&BridgeTarget::RequestFullScreenRedraw);
}

void SetNeedsDisplayInRect(const Platform::CGRect& rect)
{
    Forward(&BridgeTarget::SetNeedsDisplayInRect, rect);
}

bool Printing()
{
    return Forward(&BridgeTarget::Printing);
}

void ResetScroll()
{
    Forward(&BridgeTarget::ResetScroll);
}

void ChangeViewSize(double width, double height)
{
    Forward(&BridgeTarget::ChangeViewSize, width, height);
}

// Takes a whole number, unlike ChangeViewSize: a width of 612.7 becomes 612 when the argument is
// converted.
void ChangeViewWidth(int32_t width)
{
    Forward(&BridgeTarget::ChangeViewWidth, width);
}

// The one Draw function here that answers; its bool comes from the target unchanged. The page
// number is passed on without a range check.
bool DrawPage(CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect)
{
    return Forward(&BridgeTarget::DrawPage, song, pageNumber, dirtyRect);
}

void DrawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    Forward(&BridgeTarget::DrawChords, song, dirtyRect);
}

void DrawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect)
{
    Forward(&BridgeTarget::DrawChordsForPage, song, dirtyRect);
}

void DrawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex)
{
    Forward(&BridgeTarget::DrawStartBar, song, staffOffsetIndex);
}

// The staff offset index and the x position are neighbouring integers, so a swapped pair would
// still compile.
void DrawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition, CantavoCore::StaffItem* barItem)
{
    Forward(&BridgeTarget::DrawInternalStartBar, staff, staffOffsetIndex, xPosition, barItem);
}

void DrawSelectionRectangle(const Platform::CGRect& rect)
{
    Forward(&BridgeTarget::DrawSelectionRectangle, rect);
}

// The staff is named by a number, not a pointer, so the song has to go with it.
// MoveInsertionBlinker takes the same pair.
void StartInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    Forward(&BridgeTarget::StartInsertionBlinker, song, staffIdentifier);
}

void MoveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier)
{
    Forward(&BridgeTarget::MoveInsertionBlinker, song, staffIdentifier);
}

void HideInsertionBlinker()
{
    Forward(&BridgeTarget::HideInsertionBlinker);
}

// Sets the staff alone. The position goes through SetBeatMarkerPosition, and showing the marker is
// a further call.
void SetBeatMarkerTarget(CantavoCore::Staff* staff)
{
    Forward(&BridgeTarget::SetBeatMarkerTarget, staff);
}

void ShowBeatMarker()
{
    Forward(&BridgeTarget::ShowBeatMarker);
}

void HideBeatMarker()
{
    Forward(&BridgeTarget::HideBeatMarker);
}

// Takes doubles, so fractions survive; the beat marker's position functions take whole numbers.
void ShowUserPositionMarker(double x, double y)
{
    Forward(&BridgeTarget::ShowUserPositionMarker, x, y);
}

void MoveUserPositionMarker(double x, double y)
{
    Forward(&BridgeTarget::MoveUserPositionMarker, x, y);
}

void HideUserPositionMarker()
{
    Forward(&BridgeTarget::HideUserPositionMarker);
}

// A separate query from GetLeftHidden. This layer does not copy one value to the other, so whoever
// needs them equal must call the setter.
int32_t GetLeftHiddenAtLastDraw()
{
    return Forward(&BridgeTarget::GetLeftHiddenAtLastDraw);
}

void SetLeftHiddenAtLastDraw(int32_t value)
{
    Forward(&BridgeTarget::SetLeftHiddenAtLastDraw, value);
}

// Neither number is clamped here: a count of 5 with a maximum of 4 goes on as given.
void ShowRhythmPartCount(int32_t count, int32_t maximum)
{
    Forward(&BridgeTarget::ShowRhythmPartCount, count, maximum);
}

void RemoveRhythmPartCount()
{
    Forward(&BridgeTarget::RemoveRhythmPartCount);
}

void ShowNoteInfo(CantavoCore::StaffItem* note)
{
    Forward(&BridgeTarget::ShowNoteInfo, note);
}

// The tie is identified by a note, not by an object of its own; ShowSlurInfo works the same way.
void ShowTieInfo(CantavoCore::StaffItem* note)
{
    Forward(&BridgeTarget::ShowTieInfo, note);
}

void ShowSlurInfo(CantavoCore::StaffItem* note)
{
    Forward(&BridgeTarget::ShowSlurInfo, note);
}

// Leads to a different operation from ShowInfoForTuplet, although both take just the tuplet.
void NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet)
{
    Forward(&BridgeTarget::NotationViewShowTupletInfo, tuplet);
}

void ShowOptionsForSymbol(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowOptionsForSymbol, item);
}

void ShowOptionsForBarline(CantavoCore::StaffItem* barItem)
{
    Forward(&BridgeTarget::ShowOptionsForBarline, barItem);
}

int32_t GetTouchCount()
{
    return Forward(&BridgeTarget::GetTouchCount);
}

void HandleNoHitClick()
{
    Forward(&BridgeTarget::HandleNoHitClick);
}

// Returns no handle. Code that must work on the editor afterwards needs the BridgeView from
// TextEditorCreate.
void CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame)
{
    Forward(&BridgeTarget::CreateTextEditorAt, song, frame);
}

// GetContentXOffsetForText does not come through here; it asks the scroll view's receiver for its
// own GetContentXOffset.
int32_t GetContentXOffset()
{
    return Forward(&BridgeTarget::GetContentXOffset);
}

int32_t GetUnscaledContentXOffset()
{
    return Forward(&BridgeTarget::GetUnscaledContentXOffset);
}

int32_t GetContentYOffset()
{
    return Forward(&BridgeTarget::GetContentYOffset);
}

// The answer is a number, not a yes or no. IsLeftHidden, despite its name, also returns an
// int32_t.
int32_t GetLeftHidden()
{
    return Forward(&BridgeTarget::GetLeftHidden);
}

void SetLeftHidden(int32_t value)
{
    Forward(&BridgeTarget::SetLeftHidden, value);
}

// Reading is one call, but a change should go through SetNotationZoom, which tells the main view,
// the scroll view and the zoom slider together.
float GetZoomFactor()
{
    return Forward(&BridgeTarget::GetZoomFactor);
}

Platform::CGRect GetBoundsRect()
{
    return Forward(&BridgeTarget::GetBoundsRect);
}

// A copy by value: ask again after scrolling, since a stored rectangle does not follow the view.
Platform::CGRect DocumentVisibleRect()
{
    return Forward(&BridgeTarget::DocumentVisibleRect);
}

// Despite the name, the result is a size, with no origin.
Platform::CGSize NotationScrollViewFrame()
{
    return Forward(&BridgeTarget::NotationScrollViewFrame);
}

Platform::CGSize GetNotationContentSize()
{
    return Forward(&BridgeTarget::GetNotationContentSize);
}

void CheckContentSize(double width, double height)
{
    Forward(&BridgeTarget::CheckContentSize, width, height);
}

// Keeps fractions, whereas SetContentXOffset cuts 10.9 to 10 before handing it on.
void ScrollContentViewToPoint(double x, double y)
{
    Forward(&BridgeTarget::ScrollContentViewToPoint, x, y);
}

void ScrollDocumentToPoint(double x, double y)
{
    Forward(&BridgeTarget::ScrollDocumentToPoint, x, y);
}

void AutoScrollIfNeeded(double x, double y)
{
    Forward(&BridgeTarget::AutoScrollIfNeeded, x, y);
}

// Set the goal before calling ScrollToGoal, which posts its request without any coordinates.
void SetScrollGoal(double x, double y, float duration)
{
    Forward(&BridgeTarget::SetScrollGoal, x, y, duration);
}

void AnimateContentOffset()
{
    Forward(&BridgeTarget::AnimateContentOffset);
}

void Wiggle()
{
    Forward(&BridgeTarget::Wiggle);
}

// Returns the handle that the other TextEditor functions take as their first argument. Only the
// frame is given here; parent, font, text and offsets are set by separate calls, as is adding the
// editor to the notation view.
BridgeView TextEditorCreate(const Platform::CGRect& frame)
{
    return Forward(&BridgeTarget::TextEditorCreate, frame);
}

void TextEditorAddToNotationView(BridgeView editor)
{
    Forward(&BridgeTarget::TextEditorAddToNotationView, editor);
}

// Does not call TextEditorReleaseTextField; taking the editor out of the view and releasing its
// field are two requests.
void TextEditorRemoveFromNotationView(BridgeView editor)
{
    Forward(&BridgeTarget::TextEditorRemoveFromNotationView, editor);
}

// The editor receives a raw pointer, and this layer does nothing to keep the item alive.
void TextEditorSetParentTextItem(BridgeView editor, CantavoCore::TextItem* item)
{
    Forward(&BridgeTarget::TextEditorSetParentTextItem, editor, item);
}

void TextEditorSetYOffsetFromBaseline(BridgeView editor, int32_t offset)
{
    Forward(&BridgeTarget::TextEditorSetYOffsetFromBaseline, editor, offset);
}

void TextEditorSetXOffsetFromBeat(BridgeView editor, int32_t offset)
{
    Forward(&BridgeTarget::TextEditorSetXOffsetFromBeat, editor, offset);
}

void TextEditorSetParentStaff(BridgeView editor, CantavoCore::Staff* staff)
{
    Forward(&BridgeTarget::TextEditorSetParentStaff, editor, staff);
}

void TextEditorSetFont(BridgeView editor, const Platform::Font* font)
{
    Forward(&BridgeTarget::TextEditorSetFont, editor, font);
}

void TextEditorSetText(BridgeView editor, const std::wstring& text)
{
    Forward(&BridgeTarget::TextEditorSetText, editor, text);
}

void TextEditorSetLinkedBeat(BridgeView editor, int32_t beat)
{
    Forward(&BridgeTarget::TextEditorSetLinkedBeat, editor, beat);
}

// The caller gets a string of its own, which later typing does not change.
std::wstring TextEditorGetText(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetText, editor);
}

std::wstring TextEditorGetFontName(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetFontName, editor);
}

int32_t TextEditorGetFontSize(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetFontSize, editor);
}

// A raw pointer to a font that this layer does not own; the caller must not delete it.
const Platform::Font* TextEditorGetFont(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetFont, editor);
}

Platform::CGRect TextEditorGetFrame(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetFrame, editor);
}

int32_t TextEditorGetYOffsetFromBaseline(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetYOffsetFromBaseline, editor);
}

int32_t TextEditorGetXOffsetFromBeat(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetXOffsetFromBeat, editor);
}

int32_t TextEditorGetLinkedBeat(BridgeView editor)
{
    return Forward(&BridgeTarget::TextEditorGetLinkedBeat, editor);
}

// The distances are doubles and go on unrounded, so a half-unit move is not lost here, while the
// offset functions deal in whole numbers.
void TextEditorMove(BridgeView editor, double dx, double dy)
{
    Forward(&BridgeTarget::TextEditorMove, editor, dx, dy);
}

// Takes nothing but the editor, so the text and position have to be set on it before this call.
void TextEditorTransferTextAndPosition(BridgeView editor)
{
    Forward(&BridgeTarget::TextEditorTransferTextAndPosition, editor);
}

void TextEditorReleaseTextField(BridgeView editor)
{
    Forward(&BridgeTarget::TextEditorReleaseTextField, editor);
}

// Concerns the given editor; NotationViewRequestRedraw is the request for the score's view.
void TextEditorRequestRedraw(BridgeView editor)
{
    Forward(&BridgeTarget::TextEditorRequestRedraw, editor);
}
