/*
 * Takes the place of the program's bridge during a test, writing calls down and giving back
 * prepared answers. An operation turns its arguments into text and passes them to Record; one with
 * a result then looks that result up with Scripted under its own name. Script fills the table of
 * answers beforehand, and the log is read afterwards through Calls, CallNames, CallsTo and
 * CountOf. Log and table are not linked: a setter leaves the answer of the matching getter as it
 * was.
 */
#pragma once
// A bridge target for tests: logs every call it receives, in order, with
// its arguments as text, and answers what the test scripted for that
// operation (the empty answer otherwise).
//
//   RecordingBridgeTarget bridge;
//   ScopedBridgeTarget installed(&bridge);
//   bridge.Script("GetTouchCount", int32_t{2});
//   ... code under test ...
//   EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"GetTouchCount"}));
//   EXPECT_EQ(bridge.Calls()[0].args, ...);
//
// Arguments are logged as: integers and floats in decimal ("12", "0.5"),
// bools "true"/"false", strings as their text (wide ones narrowed, other
// characters as \u{hex}), pointers through RecordingBridgeTarget::Format,
// points "(x,y)", sizes "(w x h)", rectangles "(x,y,w,h)", lists "[a|b]".
// Calls from any thread are logged.

#include "framework/bridge/BridgeTarget.h"

#include <any>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace TestSupport {

// One logged call. The arguments are kept as text and not as values, so an entry can still be read
// and compared after the objects it was made from are gone.
struct BridgeCall {
    std::string name;
    std::vector<std::string> args;
    // Compares the name and then the arguments in order, so {"SetPageNumber", {"3"}} differs from
    // {"SetPageNumber", {"4"}}. Whole lists of calls can be compared with == as well.
    bool operator==(const BridgeCall&) const = default;
};

// An answer depends on the operation's name alone and stays until it is scripted anew, so a getter
// called three times gives the same value three times. Nothing checks that a scripted name exists:
// an answer under a misspelt name is stored without complaint, and the real operation goes on
// giving its empty answer. Objects passed in or scripted by pointer are not owned, so the test
// keeps them alive for as long as the code under test may use them.
class RecordingBridgeTarget : public BridgeTarget {
public:
    // The answer of `operation` from now on; the type must be the operation's
    // result type exactly (int32_t, bool, Platform::CGRect ...).
    template <class T>
    void Script(const std::string& operation, T value)
    {
        // Code under test may be looking up an answer on another thread while the test changes it.
        std::lock_guard<std::mutex> guard(m_mutex);
        // The type deduced for T is the one the any remembers. A literal "abc" is stored as const
        // char*, which does not match std::string, and 1 is stored as int, which does not match
        // bool. A second Script for the same operation replaces the first answer.
        m_scripted[operation] = std::any(std::move(value));
    }

    // Returned by value, so a test can index and compare the list while other threads go on
    // logging.
    std::vector<BridgeCall> Calls() const;
    // Leaves out the arguments, which suits tests that care about the order of operations and not
    // about pointer or coordinate text.
    std::vector<std::string> CallNames() const;
    // The calls of one operation, in order.
    std::vector<BridgeCall> CallsTo(const std::string& operation) const;
    size_t CountOf(const std::string& operation) const;
    void ClearCalls();

    // Overload resolution picks the text form from the argument's static type. Object pointers
    // reach the const void* form and not this one, because C++ ranks a pointer's conversion to
    // bool below its conversion to void*.
    static std::string Format(bool value);
    static std::string Format(int8_t value);
    static std::string Format(int32_t value);
    // An exact form is needed for uint32_t: its conversions to the other number types rank equal,
    // so the call would be ambiguous without it.
    static std::string Format(uint32_t value);
    static std::string Format(int64_t value);
    // Without this form a float would be promoted to double, and 0.1f as a double is about
    // 0.1000000015.
    static std::string Format(float value);
    static std::string Format(double value);
    // Needs a std::string argument: a bare const char* would prefer the const void* form and be
    // logged as a pointer.
    static std::string Format(const std::string& value);
    static std::string Format(const std::wstring& value);
    static std::string Format(const std::vector<std::wstring>& value);
    static std::string Format(const Platform::CGPoint& value);
    static std::string Format(const Platform::CGSize& value);
    static std::string Format(const Platform::CGRect& value);
    // Receives an address without its type, so the text can say nothing of the object's class or
    // contents. A test gets the text to expect by calling Format on the same pointer.
    static std::string Format(const void* pointer);

    // Bridge operations.
    void SetMelodyDescription(MelodyDescription* description) override { Record("SetMelodyDescription", {Format(description)}); }
    // Logs the pointer and leaves *out as it was, so a caller that reads the description
    // afterwards sees what it had put there itself.
    void GetMelodyDescription(MelodyDescription* out) override { Record("GetMelodyDescription", {Format(out)}); }
    FileHandler* GetFileHandler() override
    {
        // An empty brace list makes an empty args vector, so the entry of an operation without
        // parameters equals {"GetFileHandler", {}}.
        Record("GetFileHandler", {});
        // Null unless scripted; a test whose code follows the pointer has to script an object
        // first.
        return Scripted<FileHandler*>("GetFileHandler");
    }
    // After SetCurrentSong(a), GetCurrentSong still gives null or the song that was scripted for
    // it.
    void SetCurrentSong(CantavoCore::Song* song) override { Record("SetCurrentSong", {Format(song)}); }
    CantavoCore::Song* GetCurrentSong() override
    {
        Record("GetCurrentSong", {});
        return Scripted<CantavoCore::Song*>("GetCurrentSong");
    }
    void SetSongToOpen(const std::string& url) override { Record("SetSongToOpen", {Format(url)}); }
    std::string GetSongToOpen() override
    {
        Record("GetSongToOpen", {});
        return Scripted<std::string>("GetSongToOpen");
    }
    std::string GetFileToOpen() override
    {
        Record("GetFileToOpen", {});
        // Answered apart from GetSongToOpen, so a test can script one of the two and leave the
        // other empty.
        return Scripted<std::string>("GetFileToOpen");
    }
    void SetCurrentActivity(CantavoCore::Activity* activity) override { Record("SetCurrentActivity", {Format(activity)}); }
    void SetNextActivity(CantavoCore::Activity* activity) override { Record("SetNextActivity", {Format(activity)}); }
    CantavoCore::Activity* GetMessagedActivity() override
    {
        Record("GetMessagedActivity", {});
        // Neither SetCurrentActivity nor SetNextActivity feeds this answer; those two just add log
        // entries.
        return Scripted<CantavoCore::Activity*>("GetMessagedActivity");
    }
    void SetRequestedActivityID(uint32_t identifier) override { Record("SetRequestedActivityID", {Format(identifier)}); }
    StudentReport* GetStudentReport() override
    {
        Record("GetStudentReport", {});
        return Scripted<StudentReport*>("GetStudentReport");
    }
    AppEngine::Timer* GetActivityTaskTimer() override
    {
        Record("GetActivityTaskTimer", {});
        return Scripted<AppEngine::Timer*>("GetActivityTaskTimer");
    }
    void SetDoubleDotStatus(bool on) override { Record("SetDoubleDotStatus", {Format(on)}); }
    bool GetDoubleDotStatus() override
    {
        Record("GetDoubleDotStatus", {});
        return Scripted<bool>("GetDoubleDotStatus");
    }
    void SetControlSelectedState(bool on) override { Record("SetControlSelectedState", {Format(on)}); }
    bool GetControlSelected() override
    {
        Record("GetControlSelected", {});
        // The names differ by more than Set and Get: the setter is logged as
        // SetControlSelectedState, while this answer is scripted as GetControlSelected.
        return Scripted<bool>("GetControlSelected");
    }
    bool GetShiftState() override
    {
        Record("GetShiftState", {});
        return Scripted<bool>("GetShiftState");
    }
    int8_t GetStemDirection() override
    {
        Record("GetStemDirection", {});
        // Script this one with int8_t{1}; a plain 1 is stored as int, fails the type check and
        // yields 0.
        return Scripted<int8_t>("GetStemDirection");
    }
    int32_t GetDefaultTupletMarking() override
    {
        Record("GetDefaultTupletMarking", {});
        return Scripted<int32_t>("GetDefaultTupletMarking");
    }
    int32_t GetBarsForNothing() override
    {
        Record("GetBarsForNothing", {});
        return Scripted<int32_t>("GetBarsForNothing");
    }
    void SetPitchOffset(int32_t offset) override { Record("SetPitchOffset", {Format(offset)}); }
    AppEngine::MidiResource* GetMusicSynth() override
    {
        Record("GetMusicSynth", {});
        // A test that wants a LoggingSampler here has to script
        // static_cast<AppEngine::MidiResource*>(&sampler): the lookup compares exact types and
        // does not convert a LoggingSampler* to its base.
        return Scripted<AppEngine::MidiResource*>("GetMusicSynth");
    }
    ExternalMIDI* GetMIDIHandler() override
    {
        Record("GetMIDIHandler", {});
        return Scripted<ExternalMIDI*>("GetMIDIHandler");
    }
    void SetSongGMInstruments(CantavoCore::Song* song) override { Record("SetSongGMInstruments", {Format(song)}); }
    CantavoCore::StaffItem* GetStaffItemClipboard() override
    {
        Record("GetStaffItemClipboard", {});
        // The clipboard getters answer from the script and not from what the matching setters were
        // given, so a test that copies and then pastes has to script the copied item between the
        // two steps.
        return Scripted<CantavoCore::StaffItem*>("GetStaffItemClipboard");
    }
    void SetStaffItemClipboard(CantavoCore::StaffItem* first) override { Record("SetStaffItemClipboard", {Format(first)}); }
    CantavoCore::ChordObject* GetChordItemClipboard() override
    {
        Record("GetChordItemClipboard", {});
        return Scripted<CantavoCore::ChordObject*>("GetChordItemClipboard");
    }
    void SetChordItemClipboard(CantavoCore::ChordObject* first) override { Record("SetChordItemClipboard", {Format(first)}); }
    CantavoCore::TextItem* GetTextItemClipboard() override
    {
        Record("GetTextItemClipboard", {});
        return Scripted<CantavoCore::TextItem*>("GetTextItemClipboard");
    }
    void SetTextItemClipboard(CantavoCore::TextItem* first) override { Record("SetTextItemClipboard", {Format(first)}); }
    Platform::DrawingContext* GetCurrentDrawingContext() override
    {
        Record("GetCurrentDrawingContext", {});
        // Separate from NotationViewGetContext, which is scripted on its own; a test whose code
        // draws through both has to script both names.
        return Scripted<Platform::DrawingContext*>("GetCurrentDrawingContext");
    }
    // An operation without a result looks nothing up, so scripting an answer for it has no effect.
    void PressPlayBarStopButton() override { Record("PressPlayBarStopButton", {}); }
    // Wide text is narrowed on its way into the log, so a test states the expected argument as a
    // plain std::string.
    void SetOrvellesAccount(const std::wstring& account) override { Record("SetOrvellesAccount", {Format(account)}); }
    void SetUseOrvellesState(bool on) override { Record("SetUseOrvellesState", {Format(on)}); }
    CantavoCore::Activity* GetCurrentActivity() override
    {
        Record("GetCurrentActivity", {});
        return Scripted<CantavoCore::Activity*>("GetCurrentActivity");
    }
    void SetProgressMessage(const std::string& text) override { Record("SetProgressMessage", {Format(text)}); }
    void ShowActivityEditor() override { Record("ShowActivityEditor", {}); }
    void SetPracticeMaterialsHidden(bool hidden) override { Record("SetPracticeMaterialsHidden", {Format(hidden)}); }
    bool SoundNotesAtEntry() override
    {
        Record("SoundNotesAtEntry", {});
        return Scripted<bool>("SoundNotesAtEntry");
    }
    std::string GetActivityName(uint32_t identifier) override
    {
        Record("GetActivityName", {Format(identifier)});
        // The identifier is logged but plays no part in the answer: identifiers 1 and 2 both get
        // the one scripted name.
        return Scripted<std::string>("GetActivityName");
    }
    int32_t GetEditionCode() override
    {
        Record("GetEditionCode", {});
        return Scripted<int32_t>("GetEditionCode");
    }
    void SetHubResourceManager(AppEngine::ResourceManager* manager) override { Record("SetHubResourceManager", {Format(manager)}); }
    AppEngine::ResourceManager* GetHubResourceManager() override
    {
        Record("GetHubResourceManager", {});
        return Scripted<AppEngine::ResourceManager*>("GetHubResourceManager");
    }
    // Here x and y are logged as two entries after text, font and size, so args has five elements;
    // a position passed as a CGPoint takes one.
    void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t size, double x, double y) override { Record("DrawNotationText", {Format(text), Format(font), Format(size), Format(x), Format(y)}); }
    // The point comes before the font here, while in DrawWTextInRect and DrawTextInRect the font
    // comes before the rectangle. The log keeps the parameter order, so args[1] is the point here
    // and the font there.
    void DrawTextAtPoint(const std::string& text, const Platform::CGPoint& point, const Platform::Font* font) override { Record("DrawTextAtPoint", {Format(text), Format(point), Format(font)}); }
    void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect) override { Record("DrawWTextInRect", {Format(text), Format(font), Format(rect)}); }
    void DrawTextInRect(const std::string& text, const Platform::Font* font, const Platform::CGRect& rect) override { Record("DrawTextInRect", {Format(text), Format(font), Format(rect)}); }
    Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size) override
    {
        Record("GetWTextSize", {Format(text), Format(font), Format(size)});
        // The same size comes back for a short text and for a long one. A test of layout that
        // depends on text width should script a size, and script it again where the code must see
        // a different one.
        return Scripted<Platform::CGSize>("GetWTextSize");
    }
    Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font) override
    {
        Record("GetTextSize", {Format(text), Format(font)});
        // Answered apart from GetWTextSize: a size scripted for wide text does not serve narrow
        // text.
        return Scripted<Platform::CGSize>("GetTextSize");
    }
    Platform::DrawingContext* NotationViewGetContext() override
    {
        Record("NotationViewGetContext", {});
        return Scripted<Platform::DrawingContext*>("NotationViewGetContext");
    }
    void SetContextColorGreen() override { Record("SetContextColorGreen", {}); }
    void SetContextColorBlack() override { Record("SetContextColorBlack", {}); }
    // Logs the context's pointer without touching the context, so the color change shows in this
    // log and not in the state of the context passed.
    void SetStrokeColorBlackColor(Platform::DrawingContext* context) override { Record("SetStrokeColorBlackColor", {Format(context)}); }
    void SetStrokeColorRedColor(Platform::DrawingContext* context) override { Record("SetStrokeColorRedColor", {Format(context)}); }
    // Requests are not merged: two redraw requests in a row give two entries, which lets a test
    // check that the code asks no more often than it needs to.
    void NotationViewRequestRedraw() override { Record("NotationViewRequestRedraw", {}); }
    void RequestFullScreenRedraw() override { Record("RequestFullScreenRedraw", {}); }
    void SetNeedsDisplayInRect(const Platform::CGRect& rect) override { Record("SetNeedsDisplayInRect", {Format(rect)}); }
    std::optional<bool> NotationViewNeedsDisplay() override
    {
        Record("NotationViewNeedsDisplay", {});
        // The empty answer is nullopt, which is not the same as a scripted false. Script
        // std::optional<bool>(true), because a plain true is stored as bool and fails the type
        // check.
        return Scripted<std::optional<bool>>("NotationViewNeedsDisplay");
    }
    bool Printing() override
    {
        Record("Printing", {});
        return Scripted<bool>("Printing");
    }
    void ResetScroll() override { Record("ResetScroll", {}); }
    void ChangeViewSize(double width, double height) override { Record("ChangeViewSize", {Format(width), Format(height)}); }
    void ChangeViewWidth(int32_t width) override { Record("ChangeViewWidth", {Format(width)}); }
    double NotationViewFrameWidth() override
    {
        Record("NotationViewFrameWidth", {});
        // The result is a double: script 600.0 and not 600, which is stored as int.
        return Scripted<double>("NotationViewFrameWidth");
    }
    bool DrawPage(CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect) override
    {
        Record("DrawPage", {Format(song), Format(pageNumber), Format(dirtyRect)});
        // Page number and dirty rectangle do not affect the answer, so with true scripted page 1
        // and page 99 both report true.
        return Scripted<bool>("DrawPage");
    }
    void DrawChords(CantavoCore::Song* song, const Platform::CGRect& dirtyRect) override { Record("DrawChords", {Format(song), Format(dirtyRect)}); }
    void DrawChordsForPage(CantavoCore::Song* song, const Platform::CGRect& dirtyRect) override { Record("DrawChordsForPage", {Format(song), Format(dirtyRect)}); }
    void DrawStartBar(CantavoCore::Song* song, int32_t staffOffsetIndex) override { Record("DrawStartBar", {Format(song), Format(staffOffsetIndex)}); }
    // The two numbers sit between the two pointers: a call with staff, 2, 40 and barItem has "2"
    // in args[1] and "40" in args[2].
    void DrawInternalStartBar(CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition, CantavoCore::StaffItem* barItem) override { Record("DrawInternalStartBar", {Format(staff), Format(staffOffsetIndex), Format(xPosition), Format(barItem)}); }
    void DrawSelectionRectangle(const Platform::CGRect& rect) override { Record("DrawSelectionRectangle", {Format(rect)}); }
    // Starting, moving and hiding the blinker keep no state here, so hiding one that was not
    // started is logged without complaint. A test of the right sequence compares the order of the
    // names.
    void StartInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier) override { Record("StartInsertionBlinker", {Format(song), Format(staffIdentifier)}); }
    void MoveInsertionBlinker(CantavoCore::Song* song, int32_t staffIdentifier) override { Record("MoveInsertionBlinker", {Format(song), Format(staffIdentifier)}); }
    void HideInsertionBlinker() override { Record("HideInsertionBlinker", {}); }
    void SetBeatMarkerTarget(CantavoCore::Staff* staff) override { Record("SetBeatMarkerTarget", {Format(staff)}); }
    // Positions arrive here as floats, while SetBeatMarkerXPosition takes an int64_t, so a
    // fraction such as 10.5 can appear in this entry but not in that one.
    void SetBeatMarkerPosition(float x, float lineDepth) override { Record("SetBeatMarkerPosition", {Format(x), Format(lineDepth)}); }
    void SetBeatMarkerXPosition(int64_t x) override { Record("SetBeatMarkerXPosition", {Format(x)}); }
    void ShowBeatMarker() override { Record("ShowBeatMarker", {}); }
    void HideBeatMarker() override { Record("HideBeatMarker", {}); }
    void ShowUserPositionMarker(double x, double y) override { Record("ShowUserPositionMarker", {Format(x), Format(y)}); }
    void MoveUserPositionMarker(double x, double y) override { Record("MoveUserPositionMarker", {Format(x), Format(y)}); }
    void HideUserPositionMarker() override { Record("HideUserPositionMarker", {}); }
    int32_t GetLeftHiddenAtLastDraw() override
    {
        Record("GetLeftHiddenAtLastDraw", {});
        // Not linked to SetLeftHiddenAtLastDraw, nor to GetLeftHidden, which has its own place in
        // the table.
        return Scripted<int32_t>("GetLeftHiddenAtLastDraw");
    }
    void SetLeftHiddenAtLastDraw(int32_t value) override { Record("SetLeftHiddenAtLastDraw", {Format(value)}); }
    // A call with 2 and 4 logs {"2", "4"}: the count first, then the maximum. A count above the
    // maximum is not caught.
    void ShowRhythmPartCount(int32_t count, int32_t maximum) override { Record("ShowRhythmPartCount", {Format(count), Format(maximum)}); }
    void RemoveRhythmPartCount() override { Record("RemoveRhythmPartCount", {}); }
    void ShowScoreInfo(double x, double y) override { Record("ShowScoreInfo", {Format(x), Format(y)}); }
    // ShowNoteInfo, ShowTieInfo and ShowSlurInfo log the same pointer text for the same note, so
    // the operation's name is what tells them apart.
    void ShowNoteInfo(CantavoCore::StaffItem* note) override { Record("ShowNoteInfo", {Format(note)}); }
    void ShowTieInfo(CantavoCore::StaffItem* note) override { Record("ShowTieInfo", {Format(note)}); }
    void ShowSlurInfo(CantavoCore::StaffItem* note) override { Record("ShowSlurInfo", {Format(note)}); }
    void NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet) override { Record("NotationViewShowTupletInfo", {Format(tuplet)}); }
    void ShowOptionsForSymbol(CantavoCore::StaffItem* item) override { Record("ShowOptionsForSymbol", {Format(item)}); }
    void ShowOptionsForBarline(CantavoCore::StaffItem* barItem) override { Record("ShowOptionsForBarline", {Format(barItem)}); }
    void SetWaitingForTextLocation(bool waiting) override { Record("SetWaitingForTextLocation", {Format(waiting)}); }
    int32_t GetTouchCount() override
    {
        Record("GetTouchCount", {});
        // Stays the same through a gesture: a test that imitates a finger being lifted has to
        // script the new count between the steps.
        return Scripted<int32_t>("GetTouchCount");
    }
    void EnableSwipeLeftRecognizer() override { Record("EnableSwipeLeftRecognizer", {}); }
    void DisableSwipeLeftRecognizer() override { Record("DisableSwipeLeftRecognizer", {}); }
    void HandleNoHitClick() override { Record("HandleNoHitClick", {}); }
    void CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame) override { Record("CreateTextEditorAt", {Format(song), Format(frame)}); }
    int32_t GetContentXOffset() override
    {
        Record("GetContentXOffset", {});
        // The offset is 0 until scripted and does not follow SetContentXOffset or the scroll
        // operations, so code that scrolls and then reads the position back sees the scripted
        // value.
        return Scripted<int32_t>("GetContentXOffset");
    }
    int32_t GetUnscaledContentXOffset() override
    {
        Record("GetUnscaledContentXOffset", {});
        // No zoom is applied between this and GetContentXOffset. A test whose code uses both has
        // to script two values that agree with each other.
        return Scripted<int32_t>("GetUnscaledContentXOffset");
    }
    int32_t GetContentYOffset() override
    {
        Record("GetContentYOffset", {});
        return Scripted<int32_t>("GetContentYOffset");
    }
    void SetContentXOffset(int32_t x) override { Record("SetContentXOffset", {Format(x)}); }
    void SetContentYOffset(int32_t y) override { Record("SetContentYOffset", {Format(y)}); }
    int32_t GetLeftHidden() override
    {
        Record("GetLeftHidden", {});
        return Scripted<int32_t>("GetLeftHidden");
    }
    void SetLeftHidden(int32_t value) override { Record("SetLeftHidden", {Format(value)}); }
    float GetZoomFactor() override
    {
        Record("GetZoomFactor", {});
        // Unscripted this is 0.0f and not 1.0f, so a test of code that multiplies or divides by
        // the zoom should script it. It has to be a float: 1.5f matches, while 1.5 is a double and
        // does not.
        return Scripted<float>("GetZoomFactor");
    }
    Platform::CGRect GetBoundsRect() override
    {
        Record("GetBoundsRect", {});
        return Scripted<Platform::CGRect>("GetBoundsRect");
    }
    Platform::CGRect DocumentVisibleRect() override
    {
        Record("DocumentVisibleRect", {});
        // Not cut to GetBoundsRect: the two rectangles are scripted apart, and the test has to
        // keep them consistent itself.
        return Scripted<Platform::CGRect>("DocumentVisibleRect");
    }
    Platform::CGSize NotationScrollViewFrame() override
    {
        Record("NotationScrollViewFrame", {});
        return Scripted<Platform::CGSize>("NotationScrollViewFrame");
    }
    Platform::CGSize GetNotationContentSize() override
    {
        Record("GetNotationContentSize", {});
        // CheckContentSize and ChangeViewSize do not change this answer, so code that resizes and
        // then reads the size back sees the scripted one.
        return Scripted<Platform::CGSize>("GetNotationContentSize");
    }
    void CheckContentSize(double width, double height) override { Record("CheckContentSize", {Format(width), Format(height)}); }
    void ScrollContentViewToPoint(double x, double y) override { Record("ScrollContentViewToPoint", {Format(x), Format(y)}); }
    void ScrollDocumentToPoint(double x, double y) override { Record("ScrollDocumentToPoint", {Format(x), Format(y)}); }
    void AutoScrollIfNeeded(double x, double y) override { Record("AutoScrollIfNeeded", {Format(x), Format(y)}); }
    // The goal is not kept. ScrollToGoal logs no arguments, so a test that checks where it would
    // lead has to find the last SetScrollGoal before it in the log.
    void SetScrollGoal(double x, double y, float duration) override { Record("SetScrollGoal", {Format(x), Format(y), Format(duration)}); }
    void ScrollToGoal() override { Record("ScrollToGoal", {}); }
    void StopPlayScrolling(bool stop) override { Record("StopPlayScrolling", {Format(stop)}); }
    void AnimateContentOffset() override { Record("AnimateContentOffset", {}); }
    void Wiggle() override { Record("Wiggle", {}); }
    void SetNotationZoomFactor(float zoom) override { Record("SetNotationZoomFactor", {Format(zoom)}); }
    void SetScrollViewZoomFactor(float zoom) override { Record("SetScrollViewZoomFactor", {Format(zoom)}); }
    void ScrollViewResetScroll() override { Record("ScrollViewResetScroll", {}); }
    BridgeView TextEditorCreate(const Platform::CGRect& frame) override
    {
        Record("TextEditorCreate", {Format(frame)});
        // The handle scripted here is the one the code under test gets, so it turns up as the
        // first argument of later TextEditor operations when the code passes it on. Two editors
        // created in one test share the same handle unless Script is called in between.
        return Scripted<BridgeView>("TextEditorCreate");
    }
    void TextEditorAddToNotationView(BridgeView editor) override { Record("TextEditorAddToNotationView", {Format(editor)}); }
    void TextEditorRemoveFromNotationView(BridgeView editor) override { Record("TextEditorRemoveFromNotationView", {Format(editor)}); }
    void TextEditorSetParentTextItem(BridgeView editor, CantavoCore::TextItem* item) override { Record("TextEditorSetParentTextItem", {Format(editor), Format(item)}); }
    void TextEditorSetYOffsetFromBaseline(BridgeView editor, int32_t offset) override { Record("TextEditorSetYOffsetFromBaseline", {Format(editor), Format(offset)}); }
    void TextEditorSetXOffsetFromBeat(BridgeView editor, int32_t offset) override { Record("TextEditorSetXOffsetFromBeat", {Format(editor), Format(offset)}); }
    void TextEditorSetParentStaff(BridgeView editor, CantavoCore::Staff* staff) override { Record("TextEditorSetParentStaff", {Format(editor), Format(staff)}); }
    void TextEditorSetFont(BridgeView editor, const Platform::Font* font) override { Record("TextEditorSetFont", {Format(editor), Format(font)}); }
    void TextEditorSetText(BridgeView editor, const std::wstring& text) override { Record("TextEditorSetText", {Format(editor), Format(text)}); }
    void TextEditorSetLinkedBeat(BridgeView editor, int32_t beat) override { Record("TextEditorSetLinkedBeat", {Format(editor), Format(beat)}); }
    std::wstring TextEditorGetText(BridgeView editor) override
    {
        Record("TextEditorGetText", {Format(editor)});
        // Does not return what TextEditorSetText received. A test of typed text scripts what the
        // user is supposed to have entered, as a std::wstring and not as a bare wide literal.
        return Scripted<std::wstring>("TextEditorGetText");
    }
    std::wstring TextEditorGetFontName(BridgeView editor) override
    {
        Record("TextEditorGetFontName", {Format(editor)});
        return Scripted<std::wstring>("TextEditorGetFontName");
    }
    int32_t TextEditorGetFontSize(BridgeView editor) override
    {
        Record("TextEditorGetFontSize", {Format(editor)});
        // Font name, font size and font pointer are three separate answers, so scripting a font
        // for TextEditorGetFont does not give its size here.
        return Scripted<int32_t>("TextEditorGetFontSize");
    }
    const Platform::Font* TextEditorGetFont(BridgeView editor) override
    {
        Record("TextEditorGetFont", {Format(editor)});
        // The const is part of the type: a Platform::Font* has to be cast to const Platform::Font*
        // before it is scripted, or the type check fails and null is returned.
        return Scripted<const Platform::Font*>("TextEditorGetFont");
    }
    Platform::CGRect TextEditorGetFrame(BridgeView editor) override
    {
        Record("TextEditorGetFrame", {Format(editor)});
        // TextEditorMove does not shift this frame. If the code moves an editor from (10,20) by
        // (5,0) and reads the frame back, the test has to script a frame at (15,20) itself.
        return Scripted<Platform::CGRect>("TextEditorGetFrame");
    }
    int32_t TextEditorGetYOffsetFromBaseline(BridgeView editor) override
    {
        Record("TextEditorGetYOffsetFromBaseline", {Format(editor)});
        return Scripted<int32_t>("TextEditorGetYOffsetFromBaseline");
    }
    int32_t TextEditorGetXOffsetFromBeat(BridgeView editor) override
    {
        Record("TextEditorGetXOffsetFromBeat", {Format(editor)});
        // Not fed by TextEditorSetXOffsetFromBeat; the set and get sides of the editor's offsets
        // and of its linked beat are independent of each other.
        return Scripted<int32_t>("TextEditorGetXOffsetFromBeat");
    }
    int32_t TextEditorGetLinkedBeat(BridgeView editor) override
    {
        Record("TextEditorGetLinkedBeat", {Format(editor)});
        return Scripted<int32_t>("TextEditorGetLinkedBeat");
    }
    void TextEditorMove(BridgeView editor, double dx, double dy) override { Record("TextEditorMove", {Format(editor), Format(dx), Format(dy)}); }
    // No text item is changed here. That the transfer was asked for before
    // TextEditorReleaseTextField can be checked from the order of the two names in the log.
    void TextEditorTransferTextAndPosition(BridgeView editor) override { Record("TextEditorTransferTextAndPosition", {Format(editor)}); }
    void TextEditorReleaseTextField(BridgeView editor) override { Record("TextEditorReleaseTextField", {Format(editor)}); }
    void TextEditorRequestRedraw(BridgeView editor) override { Record("TextEditorRequestRedraw", {Format(editor)}); }
    void ShowMessage(const std::wstring& text) override { Record("ShowMessage", {Format(text)}); }
    void EndMessage() override { Record("EndMessage", {}); }
    // Small and full messages are ended by different operations, and nothing here pairs a start
    // with its end. A test for a message left open compares the counts of ShowSmallMessage and
    // EndSmallMessage.
    void ShowSmallMessage(const std::wstring& text) override { Record("ShowSmallMessage", {Format(text)}); }
    void EndSmallMessage() override { Record("EndSmallMessage", {}); }
    void ShowMessagePanel(const std::wstring& text) override { Record("ShowMessagePanel", {Format(text)}); }
    void SetMessageBoxPosition(double x, double y) override { Record("SetMessageBoxPosition", {Format(x), Format(y)}); }
    // The whole list becomes one argument: the names Yes and No are logged as "[Yes|No]", so
    // args.size() is 1 and not the number of boxes.
    void CreateChoiceBoxes(const std::vector<std::wstring>& names) override { Record("CreateChoiceBoxes", {Format(names)}); }
    void RemoveChoiceBoxes() override { Record("RemoveChoiceBoxes", {}); }
    void ShowChoiceBoxes() override { Record("ShowChoiceBoxes", {}); }
    void HideChoiceBoxes() override { Record("HideChoiceBoxes", {}); }
    void EnableChoiceBoxes() override { Record("EnableChoiceBoxes", {}); }
    void ShowCorrectChoiceBox(int32_t box) override { Record("ShowCorrectChoiceBox", {Format(box)}); }
    int32_t GetNumberOfMatchingBox(const std::wstring& text) override
    {
        Record("GetNumberOfMatchingBox", {Format(text)});
        // The text is not compared with the names given to CreateChoiceBoxes. Unscripted, the
        // answer is 0 whether or not a box carries that text.
        return Scripted<int32_t>("GetNumberOfMatchingBox");
    }
    void SetChoiceBoxesStickyState(bool sticky) override { Record("SetChoiceBoxesStickyState", {Format(sticky)}); }
    void HidePracticeMaterialsButton() override { Record("HidePracticeMaterialsButton", {}); }
    BridgeView CreateBeatCounter(int32_t count) override
    {
        Record("CreateBeatCounter", {Format(count)});
        // A later BeatCounterBegin logs this handle as its first argument when the code passes it
        // on, which ties the two entries together.
        return Scripted<BridgeView>("CreateBeatCounter");
    }
    int32_t GetSelectedTool() override
    {
        Record("GetSelectedTool", {});
        // SetSelectedTool and UnselectCurrentTool do not change this number, so a test that
        // switches tools midway scripts the new one itself.
        return Scripted<int32_t>("GetSelectedTool");
    }
    int32_t GetSelectedToolSet() override
    {
        Record("GetSelectedToolSet", {});
        return Scripted<int32_t>("GetSelectedToolSet");
    }
    int32_t GetSelectedNoteTool() override
    {
        Record("GetSelectedNoteTool", {});
        // GetSelectedTool, GetSelectedNoteTool and GetSelectedChordTool have separate places in
        // the table; scripting one leaves the others at 0.
        return Scripted<int32_t>("GetSelectedNoteTool");
    }
    int32_t GetSelectedChordTool() override
    {
        Record("GetSelectedChordTool", {});
        return Scripted<int32_t>("GetSelectedChordTool");
    }
    // Tool 7 of palette 2 is logged as {"7", "2"}, the tool first, whereas UnselectToolForPalette
    // logs the palette alone.
    void SetSelectedTool(int32_t tool, int32_t palette) override { Record("SetSelectedTool", {Format(tool), Format(palette)}); }
    void UnselectCurrentTool() override { Record("UnselectCurrentTool", {}); }
    void UnselectToolForPalette(int32_t palette) override { Record("UnselectToolForPalette", {Format(palette)}); }
    void UnselectModifier() override { Record("UnselectModifier", {}); }
    void UnselectDoubleDotTool() override { Record("UnselectDoubleDotTool", {}); }
    void ReformChordPalette() override { Record("ReformChordPalette", {}); }
    void SetMetronomeOnForPlayState(bool on) override { Record("SetMetronomeOnForPlayState", {Format(on)}); }
    bool MetronomeOnForPlay() override
    {
        Record("MetronomeOnForPlay", {});
        // Scripted as MetronomeOnForPlay, without a Get in front; GetMetronomeState is a different
        // answer.
        return Scripted<bool>("MetronomeOnForPlay");
    }
    // The info operations take the item as given: its kind is not checked against the operation's
    // name, so a rest passed to this one is logged without complaint.
    void ShowInfoForNoteItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForNoteItem", {Format(item)}); }
    void ShowInfoForRestItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForRestItem", {Format(item)}); }
    void ShowInfoForClefItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForClefItem", {Format(item)}); }
    void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForKeySignatureItem", {Format(item)}); }
    void ShowInfoForTextItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForTextItem", {Format(item)}); }
    void ShowInfoForMeterItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForMeterItem", {Format(item)}); }
    void ShowInfoForBarItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForBarItem", {Format(item)}); }
    void ShowInfoForFermataItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForFermataItem", {Format(item)}); }
    void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForTempoChangeItem", {Format(item)}); }
    void ShowInfoForSymbolItem(CantavoCore::StaffItem* item) override { Record("ShowInfoForSymbolItem", {Format(item)}); }
    void ShowInfoForTuplet(CantavoCore::Tuplet* tuplet) override { Record("ShowInfoForTuplet", {Format(tuplet)}); }
    // The chord choosers log the same argument for the same chord, so a test has to compare names
    // to learn whether root, type, pitch or pattern was asked for.
    void ShowChordRootChooserForChord(CantavoCore::ChordObject* chord) override { Record("ShowChordRootChooserForChord", {Format(chord)}); }
    void ShowChordTypeChooserForChord(CantavoCore::ChordObject* chord) override { Record("ShowChordTypeChooserForChord", {Format(chord)}); }
    void ShowChordPitchChooserForChord(CantavoCore::ChordObject* chord) override { Record("ShowChordPitchChooserForChord", {Format(chord)}); }
    void ShowChordPatternChooserForChord(CantavoCore::ChordObject* chord) override { Record("ShowChordPatternChooserForChord", {Format(chord)}); }
    // The parameter is void*, so the object's type is lost before the call. With several base
    // classes, pointers to one object can hold different addresses; the test should format the
    // same pointer that the code passes.
    void ShowChordChooser(void* object) override { Record("ShowChordChooser", {Format(object)}); }
    void ShowIntervalChooser(void* object) override { Record("ShowIntervalChooser", {Format(object)}); }
    void ShowChordPairChooser(void* object) override { Record("ShowChordPairChooser", {Format(object)}); }
    void ShowCantusOptionsChooser(void* object) override { Record("ShowCantusOptionsChooser", {Format(object)}); }
    void ShowMelodyOptionsChooser(void* object) override { Record("ShowMelodyOptionsChooser", {Format(object)}); }
    void ShowScoreTransposePanel(CantavoCore::Song* song) override { Record("ShowScoreTransposePanel", {Format(song)}); }
    void ShowInstructionsPage(const std::string& pageName) override { Record("ShowInstructionsPage", {Format(pageName)}); }
    void ShowEditionInstructions() override { Record("ShowEditionInstructions", {}); }
    void ShowIdeasPanel() override { Record("ShowIdeasPanel", {}); }
    void ShowMusicLibraryBrowser() override { Record("ShowMusicLibraryBrowser", {}); }
    void SetTopHeaderTitle() override { Record("SetTopHeaderTitle", {}); }
    // The list comes as a pointer, so it goes through the const void* form and the tool numbers do
    // not appear in the log. CreateChoiceBoxes differs: it takes its list by reference and logs
    // the contents.
    void SetToolsList(const std::vector<int32_t>* tools, int32_t palette) override { Record("SetToolsList", {Format(tools), Format(palette)}); }
    void ShowToolPalette(int32_t palette) override { Record("ShowToolPalette", {Format(palette)}); }
    void HideToolPalette(int32_t palette) override { Record("HideToolPalette", {Format(palette)}); }
    void RemoveAllToolPalettes() override { Record("RemoveAllToolPalettes", {}); }
    bool ToolsShowing(int32_t palette) override
    {
        Record("ToolsShowing", {Format(palette)});
        // One answer serves all palettes: with true scripted, palettes 1 and 2 both count as
        // showing, even after HideToolPalette was called for one of them.
        return Scripted<bool>("ToolsShowing");
    }
    bool ChordToolsShowing() override
    {
        Record("ChordToolsShowing", {});
        // Linked neither to ShowChordTools nor to ToolsShowing; a test that expects the chord
        // tools to appear scripts this answer after the call that shows them.
        return Scripted<bool>("ChordToolsShowing");
    }
    void ShowChordTools() override { Record("ShowChordTools", {}); }
    void HideToolButtons() override { Record("HideToolButtons", {}); }
    // The flag says hidden and not shown, so {"3", "false"} is a request to make button 3 visible.
    void SetToolButtonHidden(int32_t button, bool hidden) override { Record("SetToolButtonHidden", {Format(button), Format(hidden)}); }
    void UnselectToolButtons() override { Record("UnselectToolButtons", {}); }
    void SetKeyToolsID(int32_t palette) override { Record("SetKeyToolsID", {Format(palette)}); }
    void HideKeyboardOctaveControl() override { Record("HideKeyboardOctaveControl", {}); }
    void ShowKeyboardOctaveControl() override { Record("ShowKeyboardOctaveControl", {}); }
    void SetZoomSliderHidden(bool hidden) override { Record("SetZoomSliderHidden", {Format(hidden)}); }
    // One of three operations that take a zoom, beside SetNotationZoomFactor and
    // SetScrollViewZoomFactor; none of them changes what GetZoomFactor returns.
    void SetZoom(float zoom) override { Record("SetZoom", {Format(zoom)}); }
    void BottomPanelRequestLayout() override { Record("BottomPanelRequestLayout", {}); }
    void BottomPanelRequestRedraw() override { Record("BottomPanelRequestRedraw", {}); }
    void BottomPanelCloseWithAnimation() override { Record("BottomPanelCloseWithAnimation", {}); }
    std::optional<float> BottomPanelPercentOpen() override
    {
        Record("BottomPanelPercentOpen", {});
        // Unscripted this is nullopt, which differs from 0.0f. Script std::optional<float>(0.5f),
        // since a bare 0.5f has another type.
        return Scripted<std::optional<float>>("BottomPanelPercentOpen");
    }
    void ClearCurrentMessage() override { Record("ClearCurrentMessage", {}); }
    void BottomPanelShowTupletInfo() override { Record("BottomPanelShowTupletInfo", {}); }
    void ShowTitleTabView() override { Record("ShowTitleTabView", {}); }
    void AddTitleTab(CantavoCore::Song* song) override { Record("AddTitleTab", {Format(song)}); }
    void RemoveTitleTabBar() override { Record("RemoveTitleTabBar", {}); }
    bool HasTitleTabBar() override
    {
        Record("HasTitleTabBar", {});
        return Scripted<bool>("HasTitleTabBar");
    }
    int32_t GetTitleTabCount() override
    {
        Record("GetTitleTabCount", {});
        // Does not count the AddTitleTab calls: after two of them the answer is still 0 or the
        // scripted number. CountOf("AddTitleTab") tells how many tabs the code asked for.
        return Scripted<int32_t>("GetTitleTabCount");
    }
    void UserRequestedCloseCurrentSong() override { Record("UserRequestedCloseCurrentSong", {}); }
    bool CloseSongsBeforeQuitting() override
    {
        Record("CloseSongsBeforeQuitting", {});
        return Scripted<bool>("CloseSongsBeforeQuitting");
    }
    int32_t GetTempoMSecsPerQNote() override
    {
        Record("GetTempoMSecsPerQNote", {});
        // Unscripted this is 0, so a test of code that divides by the tempo has to script a value
        // above 0.
        return Scripted<int32_t>("GetTempoMSecsPerQNote");
    }
    void SetTempoMSecsPerQNote(int32_t msecs) override { Record("SetTempoMSecsPerQNote", {Format(msecs)}); }
    bool GetMetronomeState() override
    {
        Record("GetMetronomeState", {});
        return Scripted<bool>("GetMetronomeState");
    }
    void SetMetronomeState(bool on) override { Record("SetMetronomeState", {Format(on)}); }
    bool GetDividedTicksState() override
    {
        Record("GetDividedTicksState", {});
        return Scripted<bool>("GetDividedTicksState");
    }
    int32_t GetMetronomeVolume() override
    {
        Record("GetMetronomeVolume", {});
        // A metronome that is scripted as on still has volume 0 until this answer is scripted as
        // well.
        return Scripted<int32_t>("GetMetronomeVolume");
    }
    void SetShowTools(bool show) override { Record("SetShowTools", {Format(show)}); }
    void SetViewType(int32_t viewType) override { Record("SetViewType", {Format(viewType)}); }
    void SetActivity(CantavoCore::Activity* activity) override { Record("SetActivity", {Format(activity)}); }
    void EnableUndoButton(bool enabled) override { Record("EnableUndoButton", {Format(enabled)}); }
    void EnableRedoButton(bool enabled) override { Record("EnableRedoButton", {Format(enabled)}); }
    // Does not go through EnableUndoButton or EnableRedoButton, so a reset leaves one entry and no
    // "false" for either button.
    void ResetUndoRedo() override { Record("ResetUndoRedo", {}); }
    void RightPanelInitTempo(CantavoCore::Song* song) override { Record("RightPanelInitTempo", {Format(song)}); }
    void RightPanelCloseWithAnimation() override { Record("RightPanelCloseWithAnimation", {}); }
    // Logs and returns. The test process goes on running, so code that follows the call is
    // executed too and may add more entries.
    void QuitProgram() override { Record("QuitProgram", {}); }
    void ShowProgress(void* progress) override { Record("ShowProgress", {Format(progress)}); }
    // Starts nothing, and IsNotationPlaying keeps the answer it had.
    void PressPlay() override { Record("PressPlay", {}); }
    void PressStop() override { Record("PressStop", {}); }
    void PlayStudentWork() override { Record("PlayStudentWork", {}); }
    void ShowPlayStarted() override { Record("ShowPlayStarted", {}); }
    void SetPausedState(bool paused) override { Record("SetPausedState", {Format(paused)}); }
    void SetPlayButtonHidden(bool hidden) override { Record("SetPlayButtonHidden", {Format(hidden)}); }
    void ShowButtons() override { Record("ShowButtons", {}); }
    void ClearPreviousButtons() override { Record("ClearPreviousButtons", {}); }
    // Button 0 of 3 with the title Check is logged as {"0", "3", "Check"}; SetPlayBarButtonTitle
    // uses the same order, so the two entries can be compared argument by argument.
    void CreateButton(int32_t button, int32_t count, const std::wstring& title) override { Record("CreateButton", {Format(button), Format(count), Format(title)}); }
    void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title) override { Record("SetPlayBarButtonTitle", {Format(button), Format(count), Format(title)}); }
    void SetPlayBarNeedsDisplay(bool needsDisplay) override { Record("SetPlayBarNeedsDisplay", {Format(needsDisplay)}); }
    void ShowLevelChooser(CantavoCore::Activity* activity) override { Record("ShowLevelChooser", {Format(activity)}); }
    void HeaderViewConfigure(CantavoCore::Song* song) override { Record("HeaderViewConfigure", {Format(song)}); }
    void HeaderViewRequestRedraw() override { Record("HeaderViewRequestRedraw", {}); }
    void SetActiveStaff(CantavoCore::Staff* staff) override { Record("SetActiveStaff", {Format(staff)}); }
    void SelectTheActiveStaffHandle() override { Record("SelectTheActiveStaffHandle", {}); }
    void SetChordHandleActive(bool active) override { Record("SetChordHandleActive", {Format(active)}); }
    void HideStaffInfoButtons() override { Record("HideStaffInfoButtons", {}); }
    void ShowStaffInfoButtons() override { Record("ShowStaffInfoButtons", {}); }
    void CloseStaffInfoPanels() override { Record("CloseStaffInfoPanels", {}); }
    BridgeView GetIndexedStaffSystemControl(int32_t index) override
    {
        Record("GetIndexedStaffSystemControl", {Format(index)});
        // The index is logged but does not choose the answer, so indexes 0 and 1 get the same
        // control. Where the code must see two different ones, the test has to script again
        // between the calls.
        return Scripted<BridgeView>("GetIndexedStaffSystemControl");
    }
    void SetStandardTitle(const std::wstring& title) override { Record("SetStandardTitle", {Format(title)}); }
    bool TitleIsFileName() override
    {
        Record("TitleIsFileName", {});
        return Scripted<bool>("TitleIsFileName");
    }
    void TopHeaderViewConfigure(CantavoCore::Song* song) override { Record("TopHeaderViewConfigure", {Format(song)}); }
    void TopHeaderViewRequestRedraw() override { Record("TopHeaderViewRequestRedraw", {}); }
    // Logged as given; a page number beyond the one last passed to SetPageCount is not caught
    // here.
    void SetPageNumber(int32_t page) override { Record("SetPageNumber", {Format(page)}); }
    void SetPageCount(int32_t count) override { Record("SetPageCount", {Format(count)}); }
    void SetPageControlHidden(bool hidden) override { Record("SetPageControlHidden", {Format(hidden)}); }
    void SetScrollControlsHidden(bool hidden) override { Record("SetScrollControlsHidden", {Format(hidden)}); }
    void SetLeftMarginControlHidden(bool hidden) override { Record("SetLeftMarginControlHidden", {Format(hidden)}); }
    void SetRightMarginControlHidden(bool hidden) override { Record("SetRightMarginControlHidden", {Format(hidden)}); }
    void ChangeKeyboardStyle(int32_t style) override { Record("ChangeKeyboardStyle", {Format(style)}); }
    void SetAsFirstResponder() override { Record("SetAsFirstResponder", {}); }
    // The counter's handle comes first, so a count of 4 in reverse has "4" in args[1] and "true"
    // in args[2].
    void BeatCounterBegin(BridgeView counter, int32_t count, bool reverse) override { Record("BeatCounterBegin", {Format(counter), Format(count), Format(reverse)}); }
    CantavoCore::Keyboard* GetKeyboardObject() override
    {
        Record("GetKeyboardObject", {});
        return Scripted<CantavoCore::Keyboard*>("GetKeyboardObject");
    }
    int32_t GetKeyboardLowestPitch() override
    {
        Record("GetKeyboardLowestPitch", {});
        // The lowest and highest pitch are both 0 until scripted, and ShowKeyboardRange sets
        // neither. Script the two together, for example 48 and 72, or code that walks from one to
        // the other sees a range of a single pitch.
        return Scripted<int32_t>("GetKeyboardLowestPitch");
    }
    int32_t GetKeyboardHighestPitch() override
    {
        Record("GetKeyboardHighestPitch", {});
        return Scripted<int32_t>("GetKeyboardHighestPitch");
    }
    void ShowKeyboardRange(int32_t low, int32_t high) override { Record("ShowKeyboardRange", {Format(low), Format(high)}); }
    int32_t GetKeyboardOctaveCount() override
    {
        Record("GetKeyboardOctaveCount", {});
        return Scripted<int32_t>("GetKeyboardOctaveCount");
    }
    void SetKeyboardOctaveCount(int32_t count) override { Record("SetKeyboardOctaveCount", {Format(count)}); }
    int32_t GetKeyboardKind() override
    {
        Record("GetKeyboardKind", {});
        return Scripted<int32_t>("GetKeyboardKind");
    }
    bool GetKeyboardLatch() override
    {
        Record("GetKeyboardLatch", {});
        // The getter gives a bool although SetKeyboardLatch takes an int32_t mode: script true or
        // false here, and expect a number such as "1" in the setter's entry.
        return Scripted<bool>("GetKeyboardLatch");
    }
    void SetKeyboardLatch(int32_t mode) override { Record("SetKeyboardLatch", {Format(mode)}); }
    int32_t GetKeyboardLabelStyle() override
    {
        Record("GetKeyboardLabelStyle", {});
        return Scripted<int32_t>("GetKeyboardLabelStyle");
    }
    void SetKeyboardLabelStyle(int32_t style) override { Record("SetKeyboardLabelStyle", {Format(style)}); }
    int32_t GetKeyboardAnimation() override
    {
        Record("GetKeyboardAnimation", {});
        return Scripted<int32_t>("GetKeyboardAnimation");
    }
    void SetKeyboardKeyContext(KeyDefinition* key) override { Record("SetKeyboardKeyContext", {Format(key)}); }
    void ClearKeyboardMarks() override { Record("ClearKeyboardMarks", {}); }
    void MarkKeyboardPitch(int32_t pitch) override { Record("MarkKeyboardPitch", {Format(pitch)}); }
    void HighlightKeyboardPitch(int32_t pitch) override { Record("HighlightKeyboardPitch", {Format(pitch)}); }
    void ShowKeyboardKeyDown(int32_t pitch) override { Record("ShowKeyboardKeyDown", {Format(pitch)}); }
    void ShowKeyboardKeyUp(int32_t pitch) override { Record("ShowKeyboardKeyUp", {Format(pitch)}); }
    // Adds no ShowKeyboardKeyUp for keys that are still down, so a test that pairs key downs with
    // key ups has to take this call into account as well.
    void ReleaseAllKeyboardKeys() override { Record("ReleaseAllKeyboardKeys", {}); }
    CantavoCore::Notation* GetNotation() override
    {
        Record("GetNotation", {});
        return Scripted<CantavoCore::Notation*>("GetNotation");
    }
    CantavoCore::Song* GetNotationSong() override
    {
        Record("GetNotationSong", {});
        // SetNotationSong and DetachNotationSong leave this answer alone. To imitate a detached
        // song the test scripts static_cast<CantavoCore::Song*>(nullptr), since a plain nullptr
        // has a type of its own.
        return Scripted<CantavoCore::Song*>("GetNotationSong");
    }
    bool SetNotationSong(CantavoCore::Song* song) override
    {
        Record("SetNotationSong", {Format(song)});
        // A setter with a result: false comes back unless true is scripted under this name, and
        // the song is not kept in either case.
        return Scripted<bool>("SetNotationSong");
    }
    void DetachNotationSong() override { Record("DetachNotationSong", {}); }
    void SetNotationPendingTask(CantavoCore::Activity* activity, int32_t task) override { Record("SetNotationPendingTask", {Format(activity), Format(task)}); }
    void NotationPlay(int32_t mode) override { Record("NotationPlay", {Format(mode)}); }
    void NotationStop(bool flag) override { Record("NotationStop", {Format(flag)}); }
    void SetNotationPlayMode(int32_t mode) override { Record("SetNotationPlayMode", {Format(mode)}); }
    bool IsNotationPlaying() override
    {
        Record("IsNotationPlaying", {});
        // NotationPlay and NotationStop do not change this. Code that waits for playing to end
        // would wait forever on a scripted true unless another thread scripts false meanwhile,
        // which the mutex in Script and Scripted allows.
        return Scripted<bool>("IsNotationPlaying");
    }
    void NotationRecord() override { Record("NotationRecord", {}); }
    void NotationStopLiveMetronome() override { Record("NotationStopLiveMetronome", {}); }
    void NotationStartLiveChord(CantavoCore::ChordObject* chord) override { Record("NotationStartLiveChord", {Format(chord)}); }
    void NotationPlayInvisibly(CantavoCore::Song* song) override { Record("NotationPlayInvisibly", {Format(song)}); }
    void NotationPlaySoundExport(const std::string& url, CantavoCore::Song* song) override { Record("NotationPlaySoundExport", {Format(url), Format(song)}); }
    // Formatted as int64_t, so times beyond 2147483647 milliseconds, about 24.8 days, keep their
    // value in the log.
    void SetNotationPlayTime(int64_t milliseconds) override { Record("SetNotationPlayTime", {Format(milliseconds)}); }
    void SetNotationPlayStartPoint(double x, double y) override { Record("SetNotationPlayStartPoint", {Format(x), Format(y)}); }
    Platform::CGPoint GetNotationLastClickPoint() override
    {
        Record("GetNotationLastClickPoint", {});
        // SetNotationPlayStartPoint does not feed this answer. It takes two doubles, while the
        // value scripted here must be one Platform::CGPoint.
        return Scripted<Platform::CGPoint>("GetNotationLastClickPoint");
    }
    void SetNotationStaffY(int32_t y) override { Record("SetNotationStaffY", {Format(y)}); }
    // The flag comes first, so args[0] is "true" or "false" and args[1] is the note;
    // SetTieHandleNote has the same order.
    void SetSlurHandleNote(bool on, CantavoCore::StaffItem* note) override { Record("SetSlurHandleNote", {Format(on), Format(note)}); }
    void SetTieHandleNote(bool on, CantavoCore::StaffItem* note) override { Record("SetTieHandleNote", {Format(on), Format(note)}); }
    void ClearNotationObjectList() override { Record("ClearNotationObjectList", {}); }
    // The coordinates are whole numbers here, unlike the doubles of ScrollDocumentToPoint, and
    // they follow the record's pointer as args[1] and args[2].
    void ScrollToPlayPosition(CantavoCore::PlayRecord* record, int32_t x, int32_t y) override { Record("ScrollToPlayPosition", {Format(record), Format(x), Format(y)}); }

private:
    // The arguments come by value, so the strings an override has just built can be moved into the
    // log instead of copied.
    void Record(const char* operation, std::vector<std::string> args);
    // Scripted calls this while it holds m_mutex, so the definition must not lock that mutex
    // again: std::mutex is not recursive, and the thread would wait for itself.
    void ReportWrongType(const std::string& operation, const std::type_info& wanted) const;

    // Gives the stored value when its type is exactly T. With nothing scripted it gives a
    // value-initialized T (null, 0, false, an empty string, nullopt), and with a wrong type it
    // does the same after a report. The overrides log before they look up, so a wrongly typed
    // answer still leaves its log entry.
    template <class T>
    T Scripted(const std::string& operation)
    {
        // Held until the result has been copied out, since value points into the table and a
        // Script on another thread could replace the any behind it.
        std::lock_guard<std::mutex> guard(m_mutex);
        // find leaves the table unchanged, whereas operator[] would insert an empty any, which the
        // cast below would then treat as a wrong type.
        auto it = m_scripted.find(operation);
        if (it == m_scripted.end())
            return T{};
        // The pointer form of any_cast returns null on a mismatch instead of throwing. No
        // conversion takes place: a stored int does not serve as a float.
        if (const T* value = std::any_cast<T>(&it->second))
            return *value;
        ReportWrongType(operation, typeid(T));
        return T{};
    }

    // Mutable so that const readers such as Calls can lock it.
    mutable std::mutex m_mutex;
    // Calls from several threads share this one list, so entries of different threads may
    // interleave.
    std::vector<BridgeCall> m_calls;
    // The key is the operation's name exactly as the override spells it. std::any lets one table
    // hold answers of different types, at the price of the type check in Scripted.
    std::map<std::string, std::any> m_scripted;
};

} // namespace TestSupport
