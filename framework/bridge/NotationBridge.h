#pragma once
// The notation view, its scroll view and the in-place text editor over the score.
// Each function hands its call to the installed bridge target; with none
// installed it does nothing and answers 0, false, null or zero.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

void NotationViewRequestRedraw();
void RequestFullScreenRedraw();
void SetNeedsDisplayInRect(const Platform::CGRect& rect);
bool Printing();
void ResetScroll();
void ChangeViewSize(double width, double height);
void ChangeViewWidth(int32_t width);
bool DrawPage(CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect);
void DrawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect);
void DrawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect);
void DrawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex);
void DrawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition, CantavoCore::StaffItem* barItem);
void DrawSelectionRectangle(const Platform::CGRect& rect);
void StartInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier);
void MoveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier);
void HideInsertionBlinker();
void SetBeatMarkerTarget(CantavoCore::Staff* staff);
void ShowBeatMarker();
void HideBeatMarker();
void ShowUserPositionMarker(double x, double y);
void MoveUserPositionMarker(double x, double y);
void HideUserPositionMarker();
int32_t GetLeftHiddenAtLastDraw();
void SetLeftHiddenAtLastDraw(int32_t value);
void ShowRhythmPartCount(int32_t count, int32_t maximum);
void RemoveRhythmPartCount();
void ShowNoteInfo(CantavoCore::StaffItem* note);
void ShowTieInfo(CantavoCore::StaffItem* note);
void ShowSlurInfo(CantavoCore::StaffItem* note);
void NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet);
void ShowOptionsForSymbol(CantavoCore::StaffItem* item);
void ShowOptionsForBarline(CantavoCore::StaffItem* barItem);
int32_t GetTouchCount();
void HandleNoHitClick();
void CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame);
int32_t GetContentXOffset();
int32_t GetUnscaledContentXOffset();
int32_t GetContentYOffset();
int32_t GetLeftHidden();
void SetLeftHidden(int32_t value);
float GetZoomFactor();
Platform::CGRect GetBoundsRect();
Platform::CGRect DocumentVisibleRect();
Platform::CGSize NotationScrollViewFrame();
Platform::CGSize GetNotationContentSize();
void CheckContentSize(double width, double height);
void ScrollContentViewToPoint(double x, double y);
void ScrollDocumentToPoint(double x, double y);
void AutoScrollIfNeeded(double x, double y);
void SetScrollGoal(double x, double y, float duration);
void AnimateContentOffset();
void Wiggle();
// The in-place text editor over the score, addressed by the handle it returns.
BridgeView TextEditorCreate(const Platform::CGRect& frame);
void TextEditorAddToNotationView(BridgeView editor);
void TextEditorRemoveFromNotationView(BridgeView editor);
void TextEditorSetParentTextItem(BridgeView editor, CantavoCore::TextItem* item);
void TextEditorSetYOffsetFromBaseline(BridgeView editor, int32_t offset);
void TextEditorSetXOffsetFromBeat(BridgeView editor, int32_t offset);
void TextEditorSetParentStaff(BridgeView editor, CantavoCore::Staff* staff);
void TextEditorSetFont(BridgeView editor, const Platform::Font* font);
void TextEditorSetText(BridgeView editor, const std::wstring& text);
void TextEditorSetLinkedBeat(BridgeView editor, int32_t beat);
std::wstring TextEditorGetText(BridgeView editor);
std::wstring TextEditorGetFontName(BridgeView editor);
int32_t TextEditorGetFontSize(BridgeView editor);
const Platform::Font* TextEditorGetFont(BridgeView editor);
Platform::CGRect TextEditorGetFrame(BridgeView editor);
int32_t TextEditorGetYOffsetFromBaseline(BridgeView editor);
int32_t TextEditorGetXOffsetFromBeat(BridgeView editor);
int32_t TextEditorGetLinkedBeat(BridgeView editor);
void TextEditorMove(BridgeView editor, double dx, double dy);
void TextEditorTransferTextAndPosition(BridgeView editor);
void TextEditorReleaseTextField(BridgeView editor);
void TextEditorRequestRedraw(BridgeView editor);
// True once the view no longer needs display; false without a view.
bool NotationViewDrawingDone();
// The view's frame width cut to a whole number.
int32_t NotationViewFrame();
void SetBeatMarkerPosition(int32_t x, int32_t lineDepth);
void SetBeatMarkerXPosition(int32_t x);
// Only for the hub's current song.
void ShowScoreInfo(CantavoCore::Song* song);
void SetWaitingForTextLocation();
void EnableSwipeLeftRecognizer(bool enable);
int32_t GetContentXOffsetForText();
// The offset is cut toward zero to a whole number.
void SetContentXOffset(float x);
void SetContentYOffset(float y);
int32_t IsLeftHidden();
// Posted to the main thread; returns at once.
void ScrollToGoal();
void StopPlayScrolling();
// The main view takes the zoom, then the scroll view takes it and scrolls back.
void SetNotationZoom(float zoom);
