#pragma once
// The receiver of every bridge operation. The program installs the Qt
// implementation, which hands each call to the hub or the view it names;
// tests install a recording target; a headless tool installs the core hub
// alone. Every default body does nothing and answers 0, false, null, an
// empty string or an all-zero size: the answer of a hub that has no such
// receiver yet.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BridgeTarget {
public:
    virtual ~BridgeTarget() = default;

    // The installed target, or null. Not owned; install null before the target goes.
    static BridgeTarget* Installed();
    static void Install(BridgeTarget* target);

    // Hub
    virtual void SetMelodyDescription(MelodyDescription* /*description*/) {}
    virtual void GetMelodyDescription(MelodyDescription* /*out*/) {}
    virtual FileHandler* GetFileHandler() { return {}; }
    virtual void SetCurrentSong(CantavoCore::Song* /*song*/) {}
    virtual CantavoCore::Song* GetCurrentSong() { return {}; }
    virtual void SetSongToOpen(const std::string& /*url*/) {}
    virtual std::string GetSongToOpen() { return {}; }
    virtual std::string GetFileToOpen() { return {}; }
    virtual void SetCurrentActivity(CantavoCore::Activity* /*activity*/) {}
    virtual void SetNextActivity(CantavoCore::Activity* /*activity*/) {}
    virtual CantavoCore::Activity* GetMessagedActivity() { return {}; }
    virtual void SetRequestedActivityID(uint32_t /*identifier*/) {}
    virtual StudentReport* GetStudentReport() { return {}; }
    virtual AppEngine::Timer* GetActivityTaskTimer() { return {}; }
    virtual void SetDoubleDotStatus(bool /*on*/) {}
    virtual bool GetDoubleDotStatus() { return {}; }
    virtual void SetControlSelectedState(bool /*on*/) {}
    virtual bool GetControlSelected() { return {}; }
    virtual bool GetShiftState() { return {}; }
    virtual int8_t GetStemDirection() { return {}; }
    virtual int32_t GetDefaultTupletMarking() { return {}; }
    virtual int32_t GetBarsForNothing() { return {}; }
    virtual void SetPitchOffset(int32_t /*offset*/) {}
    virtual AppEngine::MidiResource* GetMusicSynth() { return {}; }
    virtual ExternalMIDI* GetMIDIHandler() { return {}; }
    virtual void SetSongGMInstruments(CantavoCore::Song* /*song*/) {}
    virtual CantavoCore::StaffItem* GetStaffItemClipboard() { return {}; }
    virtual void SetStaffItemClipboard(CantavoCore::StaffItem* /*first*/) {}
    virtual CantavoCore::ChordObject* GetChordItemClipboard() { return {}; }
    virtual void SetChordItemClipboard(CantavoCore::ChordObject* /*first*/) {}
    virtual CantavoCore::TextItem* GetTextItemClipboard() { return {}; }
    virtual void SetTextItemClipboard(CantavoCore::TextItem* /*first*/) {}
    virtual Platform::DrawingContext* GetCurrentDrawingContext() { return {}; }
    virtual void PressPlayBarStopButton() {}
    virtual void SetOrvellesAccount(const std::wstring& /*account*/) {}
    virtual void SetUseOrvellesState(bool /*on*/) {}
    virtual CantavoCore::Activity* GetCurrentActivity() { return {}; }
    virtual void SetProgressMessage(const std::string& /*text*/) {}
    virtual void ShowActivityEditor() {}
    virtual void SetPracticeMaterialsHidden(bool /*hidden*/) {}
    virtual bool SoundNotesAtEntry() { return {}; }
    virtual std::string GetActivityName(uint32_t /*identifier*/) { return {}; }
    // The hub's edition code.
    virtual int32_t GetEditionCode() { return {}; }
    virtual void SetHubResourceManager(AppEngine::ResourceManager* /*manager*/) {}
    virtual AppEngine::ResourceManager* GetHubResourceManager() { return {}; }

    // Text and colours through the notation view
    virtual void DrawNotationText(const std::wstring& /*text*/, const Platform::Font* /*font*/, int32_t /*size*/, double /*x*/, double /*y*/) {}
    virtual void DrawTextAtPoint(const std::string& /*text*/, const Platform::CGPoint& /*point*/, const Platform::Font* /*font*/) {}
    virtual void DrawWTextInRect(const std::wstring& /*text*/, const Platform::Font* /*font*/, const Platform::CGRect& /*rect*/) {}
    virtual void DrawTextInRect(const std::string& /*text*/, const Platform::Font* /*font*/, const Platform::CGRect& /*rect*/) {}
    virtual Platform::CGSize GetWTextSize(const std::wstring& /*text*/, const Platform::Font* /*font*/, int32_t /*size*/) { return {}; }
    virtual Platform::CGSize GetTextSize(const std::string& /*text*/, const Platform::Font* /*font*/) { return {}; }
    virtual Platform::DrawingContext* NotationViewGetContext() { return {}; }
    virtual void SetContextColorGreen() {}
    virtual void SetContextColorBlack() {}
    virtual void SetStrokeColorBlackColor(Platform::DrawingContext* /*context*/) {}
    virtual void SetStrokeColorRedColor(Platform::DrawingContext* /*context*/) {}

    // Notation view, scroll view and text editor
    virtual void NotationViewRequestRedraw() {}
    virtual void RequestFullScreenRedraw() {}
    virtual void SetNeedsDisplayInRect(const Platform::CGRect& /*rect*/) {}
    // The view's answer; none without a view.
    virtual std::optional<bool> NotationViewNeedsDisplay() { return {}; }
    virtual bool Printing() { return {}; }
    virtual void ResetScroll() {}
    virtual void ChangeViewSize(double /*width*/, double /*height*/) {}
    virtual void ChangeViewWidth(int32_t /*width*/) {}
    // The view's frame width as the platform keeps it.
    virtual double NotationViewFrameWidth() { return {}; }
    virtual bool DrawPage(CantavoCore::Song* /*song*/, int32_t /*pageNumber*/, const Platform::CGRect& /*dirtyRect*/) { return {}; }
    virtual void DrawChords(CantavoCore::Song* /*song*/, const Platform::CGRect& /*dirtyRect*/) {}
    virtual void DrawChordsForPage(CantavoCore::Song* /*song*/, const Platform::CGRect& /*dirtyRect*/) {}
    virtual void DrawStartBar(CantavoCore::Song* /*song*/, int32_t /*staffOffsetIndex*/) {}
    virtual void DrawInternalStartBar(CantavoCore::Staff* /*staff*/, int32_t /*staffOffsetIndex*/, int32_t /*xPosition*/, CantavoCore::StaffItem* /*barItem*/) {}
    virtual void DrawSelectionRectangle(const Platform::CGRect& /*rect*/) {}
    virtual void StartInsertionBlinker(CantavoCore::Song* /*song*/, int32_t /*staffIdentifier*/) {}
    virtual void MoveInsertionBlinker(CantavoCore::Song* /*song*/, int32_t /*staffIdentifier*/) {}
    virtual void HideInsertionBlinker() {}
    virtual void SetBeatMarkerTarget(CantavoCore::Staff* /*staff*/) {}
    virtual void SetBeatMarkerPosition(float /*x*/, float /*lineDepth*/) {}
    virtual void SetBeatMarkerXPosition(int64_t /*x*/) {}
    virtual void ShowBeatMarker() {}
    virtual void HideBeatMarker() {}
    virtual void ShowUserPositionMarker(double /*x*/, double /*y*/) {}
    virtual void MoveUserPositionMarker(double /*x*/, double /*y*/) {}
    virtual void HideUserPositionMarker() {}
    virtual int32_t GetLeftHiddenAtLastDraw() { return {}; }
    virtual void SetLeftHiddenAtLastDraw(int32_t /*value*/) {}
    virtual void ShowRhythmPartCount(int32_t /*count*/, int32_t /*maximum*/) {}
    virtual void RemoveRhythmPartCount() {}
    virtual void ShowScoreInfo(double /*x*/, double /*y*/) {}
    virtual void ShowNoteInfo(CantavoCore::StaffItem* /*note*/) {}
    virtual void ShowTieInfo(CantavoCore::StaffItem* /*note*/) {}
    virtual void ShowSlurInfo(CantavoCore::StaffItem* /*note*/) {}
    virtual void NotationViewShowTupletInfo(CantavoCore::Tuplet* /*tuplet*/) {}
    virtual void ShowOptionsForSymbol(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowOptionsForBarline(CantavoCore::StaffItem* /*barItem*/) {}
    virtual void SetWaitingForTextLocation(bool /*waiting*/) {}
    virtual int32_t GetTouchCount() { return {}; }
    virtual void EnableSwipeLeftRecognizer() {}
    virtual void DisableSwipeLeftRecognizer() {}
    virtual void HandleNoHitClick() {}
    virtual void CreateTextEditorAt(CantavoCore::Song* /*song*/, const Platform::CGRect& /*frame*/) {}
    virtual int32_t GetContentXOffset() { return {}; }
    virtual int32_t GetUnscaledContentXOffset() { return {}; }
    virtual int32_t GetContentYOffset() { return {}; }
    virtual void SetContentXOffset(int32_t /*x*/) {}
    virtual void SetContentYOffset(int32_t /*y*/) {}
    virtual int32_t GetLeftHidden() { return {}; }
    virtual void SetLeftHidden(int32_t /*value*/) {}
    virtual float GetZoomFactor() { return {}; }
    virtual Platform::CGRect GetBoundsRect() { return {}; }
    virtual Platform::CGRect DocumentVisibleRect() { return {}; }
    virtual Platform::CGSize NotationScrollViewFrame() { return {}; }
    virtual Platform::CGSize GetNotationContentSize() { return {}; }
    virtual void CheckContentSize(double /*width*/, double /*height*/) {}
    virtual void ScrollContentViewToPoint(double /*x*/, double /*y*/) {}
    virtual void ScrollDocumentToPoint(double /*x*/, double /*y*/) {}
    virtual void AutoScrollIfNeeded(double /*x*/, double /*y*/) {}
    virtual void SetScrollGoal(double /*x*/, double /*y*/, float /*duration*/) {}
    virtual void ScrollToGoal() {}
    virtual void StopPlayScrolling(bool /*stop*/) {}
    virtual void AnimateContentOffset() {}
    virtual void Wiggle() {}
    // The main view's zoom; the scroll view's zoom and scroll reset.
    virtual void SetNotationZoomFactor(float /*zoom*/) {}
    virtual void SetScrollViewZoomFactor(float /*zoom*/) {}
    virtual void ScrollViewResetScroll() {}
    virtual BridgeView TextEditorCreate(const Platform::CGRect& /*frame*/) { return {}; }
    virtual void TextEditorAddToNotationView(BridgeView /*editor*/) {}
    // Hides the editor, brings it to the front and takes it off the notation view.
    virtual void TextEditorRemoveFromNotationView(BridgeView /*editor*/) {}
    virtual void TextEditorSetParentTextItem(BridgeView /*editor*/, CantavoCore::TextItem* /*item*/) {}
    virtual void TextEditorSetYOffsetFromBaseline(BridgeView /*editor*/, int32_t /*offset*/) {}
    virtual void TextEditorSetXOffsetFromBeat(BridgeView /*editor*/, int32_t /*offset*/) {}
    virtual void TextEditorSetParentStaff(BridgeView /*editor*/, CantavoCore::Staff* /*staff*/) {}
    virtual void TextEditorSetFont(BridgeView /*editor*/, const Platform::Font* /*font*/) {}
    virtual void TextEditorSetText(BridgeView /*editor*/, const std::wstring& /*text*/) {}
    virtual void TextEditorSetLinkedBeat(BridgeView /*editor*/, int32_t /*beat*/) {}
    virtual std::wstring TextEditorGetText(BridgeView /*editor*/) { return {}; }
    virtual std::wstring TextEditorGetFontName(BridgeView /*editor*/) { return {}; }
    virtual int32_t TextEditorGetFontSize(BridgeView /*editor*/) { return {}; }
    virtual const Platform::Font* TextEditorGetFont(BridgeView /*editor*/) { return {}; }
    virtual Platform::CGRect TextEditorGetFrame(BridgeView /*editor*/) { return {}; }
    virtual int32_t TextEditorGetYOffsetFromBaseline(BridgeView /*editor*/) { return {}; }
    virtual int32_t TextEditorGetXOffsetFromBeat(BridgeView /*editor*/) { return {}; }
    virtual int32_t TextEditorGetLinkedBeat(BridgeView /*editor*/) { return {}; }
    virtual void TextEditorMove(BridgeView /*editor*/, double /*dx*/, double /*dy*/) {}
    virtual void TextEditorTransferTextAndPosition(BridgeView /*editor*/) {}
    virtual void TextEditorReleaseTextField(BridgeView /*editor*/) {}
    virtual void TextEditorRequestRedraw(BridgeView /*editor*/) {}

    // Main view
    virtual void ShowMessage(const std::wstring& /*text*/) {}
    virtual void EndMessage() {}
    virtual void ShowSmallMessage(const std::wstring& /*text*/) {}
    virtual void EndSmallMessage() {}
    virtual void ShowMessagePanel(const std::wstring& /*text*/) {}
    virtual void SetMessageBoxPosition(double /*x*/, double /*y*/) {}
    virtual void CreateChoiceBoxes(const std::vector<std::wstring>& /*names*/) {}
    virtual void RemoveChoiceBoxes() {}
    virtual void ShowChoiceBoxes() {}
    virtual void HideChoiceBoxes() {}
    virtual void EnableChoiceBoxes() {}
    virtual void ShowCorrectChoiceBox(int32_t /*box*/) {}
    virtual int32_t GetNumberOfMatchingBox(const std::wstring& /*text*/) { return {}; }
    virtual void SetChoiceBoxesStickyState(bool /*sticky*/) {}
    virtual void HidePracticeMaterialsButton() {}
    virtual BridgeView CreateBeatCounter(int32_t /*count*/) { return {}; }
    virtual int32_t GetSelectedTool() { return {}; }
    virtual int32_t GetSelectedToolSet() { return {}; }
    virtual int32_t GetSelectedNoteTool() { return {}; }
    virtual int32_t GetSelectedChordTool() { return {}; }
    virtual void SetSelectedTool(int32_t /*tool*/, int32_t /*palette*/) {}
    virtual void UnselectCurrentTool() {}
    virtual void UnselectToolForPalette(int32_t /*palette*/) {}
    virtual void UnselectModifier() {}
    virtual void UnselectDoubleDotTool() {}
    virtual void ReformChordPalette() {}
    virtual void SetMetronomeOnForPlayState(bool /*on*/) {}
    virtual bool MetronomeOnForPlay() { return {}; }
    virtual void ShowInfoForNoteItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForRestItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForClefItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForTextItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForMeterItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForBarItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForFermataItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForSymbolItem(CantavoCore::StaffItem* /*item*/) {}
    virtual void ShowInfoForTuplet(CantavoCore::Tuplet* /*tuplet*/) {}
    virtual void ShowChordRootChooserForChord(CantavoCore::ChordObject* /*chord*/) {}
    virtual void ShowChordTypeChooserForChord(CantavoCore::ChordObject* /*chord*/) {}
    virtual void ShowChordPitchChooserForChord(CantavoCore::ChordObject* /*chord*/) {}
    virtual void ShowChordPatternChooserForChord(CantavoCore::ChordObject* /*chord*/) {}
    virtual void ShowChordChooser(void* /*object*/) {}
    virtual void ShowIntervalChooser(void* /*object*/) {}
    virtual void ShowChordPairChooser(void* /*object*/) {}
    virtual void ShowCantusOptionsChooser(void* /*object*/) {}
    virtual void ShowMelodyOptionsChooser(void* /*object*/) {}
    virtual void ShowScoreTransposePanel(CantavoCore::Song* /*song*/) {}
    virtual void ShowInstructionsPage(const std::string& /*pageName*/) {}
    virtual void ShowEditionInstructions() {}
    virtual void ShowIdeasPanel() {}
    virtual void ShowMusicLibraryBrowser() {}
    virtual void SetTopHeaderTitle() {}

    // Panels, bars, headers and keyboard view
    virtual void SetToolsList(const std::vector<int32_t>* /*tools*/, int32_t /*palette*/) {}
    virtual void ShowToolPalette(int32_t /*palette*/) {}
    virtual void HideToolPalette(int32_t /*palette*/) {}
    virtual void RemoveAllToolPalettes() {}
    virtual bool ToolsShowing(int32_t /*palette*/) { return {}; }
    virtual bool ChordToolsShowing() { return {}; }
    virtual void ShowChordTools() {}
    virtual void HideToolButtons() {}
    virtual void SetToolButtonHidden(int32_t /*button*/, bool /*hidden*/) {}
    virtual void UnselectToolButtons() {}
    virtual void SetKeyToolsID(int32_t /*palette*/) {}
    virtual void HideKeyboardOctaveControl() {}
    virtual void ShowKeyboardOctaveControl() {}
    virtual void SetZoomSliderHidden(bool /*hidden*/) {}
    virtual void SetZoom(float /*zoom*/) {}
    virtual void BottomPanelRequestLayout() {}
    virtual void BottomPanelRequestRedraw() {}
    virtual void BottomPanelCloseWithAnimation() {}
    // How far the bottom panel is open (1.0 fully); none without a panel.
    virtual std::optional<float> BottomPanelPercentOpen() { return {}; }
    virtual void ClearCurrentMessage() {}
    virtual void BottomPanelShowTupletInfo() {}
    virtual void ShowTitleTabView() {}
    virtual void AddTitleTab(CantavoCore::Song* /*song*/) {}
    virtual void RemoveTitleTabBar() {}
    virtual bool HasTitleTabBar() { return {}; }
    virtual int32_t GetTitleTabCount() { return {}; }
    virtual void UserRequestedCloseCurrentSong() {}
    virtual bool CloseSongsBeforeQuitting() { return {}; }
    virtual int32_t GetTempoMSecsPerQNote() { return {}; }
    virtual void SetTempoMSecsPerQNote(int32_t /*msecs*/) {}
    virtual bool GetMetronomeState() { return {}; }
    virtual void SetMetronomeState(bool /*on*/) {}
    virtual bool GetDividedTicksState() { return {}; }
    virtual int32_t GetMetronomeVolume() { return {}; }
    virtual void SetShowTools(bool /*show*/) {}
    virtual void SetViewType(int32_t /*viewType*/) {}
    virtual void SetActivity(CantavoCore::Activity* /*activity*/) {}
    virtual void EnableUndoButton(bool /*enabled*/) {}
    virtual void EnableRedoButton(bool /*enabled*/) {}
    virtual void ResetUndoRedo() {}
    // The right panel shows the song's tempo.
    virtual void RightPanelInitTempo(CantavoCore::Song* /*song*/) {}
    virtual void RightPanelCloseWithAnimation() {}
    virtual void QuitProgram() {}
    virtual void ShowProgress(void* /*progress*/) {}
    virtual void PressPlay() {}
    virtual void PressStop() {}
    virtual void PlayStudentWork() {}
    virtual void ShowPlayStarted() {}
    virtual void SetPausedState(bool /*paused*/) {}
    virtual void SetPlayButtonHidden(bool /*hidden*/) {}
    virtual void ShowButtons() {}
    virtual void ClearPreviousButtons() {}
    virtual void CreateButton(int32_t /*button*/, int32_t /*count*/, const std::wstring& /*title*/) {}
    virtual void SetPlayBarButtonTitle(int32_t /*button*/, int32_t /*count*/, const std::wstring& /*title*/) {}
    virtual void SetPlayBarNeedsDisplay(bool /*needsDisplay*/) {}
    virtual void ShowLevelChooser(CantavoCore::Activity* /*activity*/) {}
    virtual void HeaderViewConfigure(CantavoCore::Song* /*song*/) {}
    virtual void HeaderViewRequestRedraw() {}
    virtual void SetActiveStaff(CantavoCore::Staff* /*staff*/) {}
    virtual void SelectTheActiveStaffHandle() {}
    virtual void SetChordHandleActive(bool /*active*/) {}
    virtual void HideStaffInfoButtons() {}
    virtual void ShowStaffInfoButtons() {}
    virtual void CloseStaffInfoPanels() {}
    virtual BridgeView GetIndexedStaffSystemControl(int32_t /*index*/) { return {}; }
    virtual void SetStandardTitle(const std::wstring& /*title*/) {}
    virtual bool TitleIsFileName() { return {}; }
    virtual void TopHeaderViewConfigure(CantavoCore::Song* /*song*/) {}
    virtual void TopHeaderViewRequestRedraw() {}
    virtual void SetPageNumber(int32_t /*page*/) {}
    virtual void SetPageCount(int32_t /*count*/) {}
    virtual void SetPageControlHidden(bool /*hidden*/) {}
    virtual void SetScrollControlsHidden(bool /*hidden*/) {}
    virtual void SetLeftMarginControlHidden(bool /*hidden*/) {}
    virtual void SetRightMarginControlHidden(bool /*hidden*/) {}
    virtual void ChangeKeyboardStyle(int32_t /*style*/) {}
    virtual void SetAsFirstResponder() {}
    virtual void BeatCounterBegin(BridgeView /*counter*/, int32_t /*count*/, bool /*reverse*/) {}

    // Keyboard and notation controller
    virtual CantavoCore::Keyboard* GetKeyboardObject() { return {}; }
    virtual int32_t GetKeyboardLowestPitch() { return {}; }
    virtual int32_t GetKeyboardHighestPitch() { return {}; }
    virtual void ShowKeyboardRange(int32_t /*low*/, int32_t /*high*/) {}
    virtual int32_t GetKeyboardOctaveCount() { return {}; }
    virtual void SetKeyboardOctaveCount(int32_t /*count*/) {}
    virtual int32_t GetKeyboardKind() { return {}; }
    virtual bool GetKeyboardLatch() { return {}; }
    virtual void SetKeyboardLatch(int32_t /*mode*/) {}
    virtual int32_t GetKeyboardLabelStyle() { return {}; }
    virtual void SetKeyboardLabelStyle(int32_t /*style*/) {}
    virtual int32_t GetKeyboardAnimation() { return {}; }
    virtual void SetKeyboardKeyContext(KeyDefinition* /*key*/) {}
    virtual void ClearKeyboardMarks() {}
    virtual void MarkKeyboardPitch(int32_t /*pitch*/) {}
    virtual void HighlightKeyboardPitch(int32_t /*pitch*/) {}
    virtual void ShowKeyboardKeyDown(int32_t /*pitch*/) {}
    virtual void ShowKeyboardKeyUp(int32_t /*pitch*/) {}
    virtual void ReleaseAllKeyboardKeys() {}
    virtual CantavoCore::Notation* GetNotation() { return {}; }
    virtual CantavoCore::Song* GetNotationSong() { return {}; }
    virtual bool SetNotationSong(CantavoCore::Song* /*song*/) { return {}; }
    virtual void DetachNotationSong() {}
    virtual void SetNotationPendingTask(CantavoCore::Activity* /*activity*/, int32_t /*task*/) {}
    // The notation controller's play and stop.
    virtual void NotationPlay(int32_t /*mode*/) {}
    virtual void NotationStop(bool /*flag*/) {}
    virtual void SetNotationPlayMode(int32_t /*mode*/) {}
    virtual bool IsNotationPlaying() { return {}; }
    virtual void NotationRecord() {}
    virtual void NotationStopLiveMetronome() {}
    virtual void NotationStartLiveChord(CantavoCore::ChordObject* /*chord*/) {}
    virtual void NotationPlayInvisibly(CantavoCore::Song* /*song*/) {}
    virtual void NotationPlaySoundExport(const std::string& /*url*/, CantavoCore::Song* /*song*/) {}
    virtual void SetNotationPlayTime(int64_t /*milliseconds*/) {}
    virtual void SetNotationPlayStartPoint(double /*x*/, double /*y*/) {}
    virtual Platform::CGPoint GetNotationLastClickPoint() { return {}; }
    virtual void SetNotationStaffY(int32_t /*y*/) {}
    virtual void SetSlurHandleNote(bool /*on*/, CantavoCore::StaffItem* /*note*/) {}
    virtual void SetTieHandleNote(bool /*on*/, CantavoCore::StaffItem* /*note*/) {}
    virtual void ClearNotationObjectList() {}
    // The play record keeps the play position in sight (main thread).
    virtual void ScrollToPlayPosition(CantavoCore::PlayRecord* /*record*/, int32_t /*x*/, int32_t /*y*/) {}
};

// Installs a target for the lifetime of the guard (tests, tools).
class ScopedBridgeTarget {
public:
    explicit ScopedBridgeTarget(BridgeTarget* target) : m_previous(BridgeTarget::Installed())
    {
        BridgeTarget::Install(target);
    }
    ~ScopedBridgeTarget() { BridgeTarget::Install(m_previous); }
    ScopedBridgeTarget(const ScopedBridgeTarget&) = delete;
    ScopedBridgeTarget& operator=(const ScopedBridgeTarget&) = delete;

private:
    BridgeTarget* m_previous;
};
