/*
 * Calls the free bridge functions and checks which hub messages they turn into, with which
 * arguments and in what order, and how the hub's answers are converted on the way back. A test
 * installs a hub through ScopedBridgeHub or HeadlessSetUp, may script answers on a RecordingHub,
 * makes the calls and compares the hub's log. Where a function posts its work, the test pumps a
 * main queue by hand, so what happens during the call can be told apart from what happens later.
 * The first two tests run shared lists of calls with no hub and with a hub that has no views.
 */
#include "core/items/signs/StaffItemClef.h"
#include "hub/CoreHub.h"
#include "core/items/ItemInfoPanel.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

namespace {

// Distinct addresses standing for core objects the bridge only passes along.
alignas(16) char g_objects[8][16];
// The storage holds plain bytes, not a T, so the result may be passed and compared but must not be
// dereferenced. The index must stay within 0 to 7. The type plays no part in the address:
// Fake<Song>(0) and Fake<StaffItem>(0) are equal, so a test that needs two different objects must
// use two indexes.
template <class T>
T* Fake(int i)
{
    return reinterpret_cast<T*>(g_objects[i]);
}
// Gives the text that a pointer argument has in the log, by running the same slot through the
// hub's own formatter. A call made with Fake<T>(2) is therefore expected as Ptr(2); the indexes
// have to agree.
std::string Ptr(int i)
{
    return RecordingHub::Format(static_cast<const void*>(g_objects[i]));
}

// Compares exactly, without a tolerance, because an empty answer is a literal zero and not the
// result of a calculation.
bool IsZero(const Platform::CGRect& r)
{
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}
bool IsZero(const Platform::CGSize& s)
{
    return s.width == 0 && s.height == 0;
}

// Every answer a missing receiver gives: checked with no target and with a
// hub that has no views yet.
void ExpectEmptyAnswers()
{
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(GetZoomFactor(), 0.0f);
    EXPECT_TRUE(IsZero(NotationScrollViewFrame()));
    EXPECT_TRUE(IsZero(GetNotationContentSize()));
    EXPECT_TRUE(IsZero(GetBoundsRect()));
    EXPECT_TRUE(IsZero(DocumentVisibleRect()));
    EXPECT_TRUE(IsZero(GetWTextSize(L"abc", nullptr, 16)));
    EXPECT_TRUE(IsZero(GetTextSize("abc", nullptr)));
    EXPECT_EQ(NotationViewFrame(), 0);
    // False here is not just the opposite of a missing "needs display" flag. With a view, a flag
    // of false means the drawing is done, so a missing view has to be told apart from a view that
    // needs no redraw.
    EXPECT_FALSE(NotationViewDrawingDone());
    EXPECT_FALSE(Printing());
    EXPECT_EQ(GetContentXOffset(), 0);
    EXPECT_EQ(GetContentXOffsetForText(), 0);
    EXPECT_EQ(GetContentYOffset(), 0);
    EXPECT_EQ(IsLeftHidden(), 0);
    EXPECT_EQ(GetLeftHiddenAtLastDraw(), 0);
    // 0 stands for no panel at all; a panel that exists but is fully closed answers 2.
    EXPECT_EQ(PercentOpen(), 0);
    EXPECT_FALSE(ToolsShowing(2004));
    EXPECT_FALSE(HasTitleTabBar());
    EXPECT_EQ(GetTitleTabCount(), 0);
    EXPECT_FALSE(CloseSongsBeforeQuitting());
    EXPECT_EQ(GetTempoMSecsPerQNote(), 0);
    EXPECT_FALSE(GetMetronomeState());
    EXPECT_EQ(GetMetronomeVolume(), 0);
    EXPECT_FALSE(TitleIsFileName());
    EXPECT_EQ(GetIndexedStaffSystemControl(1), nullptr);
    EXPECT_EQ(CreateBeatCounter(4), nullptr);
    EXPECT_EQ(GetSelectedTool(), 0);
    EXPECT_EQ(GetSelectedChordTool(), 0);
    EXPECT_EQ(GetNumberOfMatchingBox(L"C major"), 0);
    EXPECT_FALSE(MetronomeOnForPlay());
    EXPECT_EQ(GetStemDirection(), 0);
    EXPECT_EQ(GetActivityName(12), "");
    EXPECT_EQ(TextEditorCreate(Platform::MakeCGRect(0, 0, 400, 20)), nullptr);
    EXPECT_EQ(TextEditorGetText(nullptr), L"");
    EXPECT_EQ(GetKeyboardObject(), nullptr);
    EXPECT_EQ(GetNotation(), nullptr);
    EXPECT_EQ(GetKeyboardLowestPitch(), 0);
    EXPECT_FALSE(IsNotationPlaying());
    EXPECT_EQ(GetNotationSong(), nullptr);
    Platform::CGPoint click = GetNotationLastClickPoint();
    EXPECT_EQ(click.x, 0);
    EXPECT_EQ(click.y, 0);
}

// Calls that would reach a view must do nothing at all, even posting.
void CallViewOperations()
{
    // Both texts are needed: a filled text and an empty one lead to different messages, so each
    // path must cope with a missing receiver.
    ShowMessage(L"Well done");
    ShowMessage(L"");
    ShowInstructions("intervals");
    ShowInfoForItemOfKind(Fake<CantavoCore::StaffItem>(0), 1, 0);
    NotationViewRequestRedraw();
    SetNotationZoom(1.5f);
    SetContentXOffset(12.7f);
    BottomPanelRelayout();
    BottomPanelCloseWithAnimation();
    RightPanelCloseWithAnimation();
    ScrollToGoal();
    ShowKeyboardKeyDown(200);
    ShowKeyboardKeyUp(200);
    ReleaseAllKeyboardKeys();
    PlayNotation(1);
    // The record is a fake address, so nothing on this path may look inside it when no view is
    // there to receive it.
    ScrollToPlayPositionOnMainQueue(Fake<CantavoCore::PlayRecord>(1), 10, 20);
    FillNotationRect(Platform::MakeCGRect(0, 0, 10, 10), 1, 0, 0, 1);
    DrawNotationText(L"12", nullptr, 16, 3, 4);
}

} // namespace

TEST(BridgeWithoutTarget, EveryFunctionAnswersEmptyAndPostsNothing)
{
    // Installs a null hub, so the functions find no target for as long as this object lives.
    ScopedBridgeHub none(nullptr);
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue scopedQueue(&queue);
    CallViewOperations();
    // Checked before the getters run, so a count above zero can only come from the view
    // operations. A job posted here would have no receiver when it ran.
    EXPECT_EQ(queue.Pending(), 0u);
    ExpectEmptyAnswers();
    // These questions stay out of the shared list, which also has to hold for a hub that exists
    // but has no views. Here there is no hub, so they too must come back empty.
    EXPECT_EQ(GetCurrentSong(), nullptr);
    EXPECT_EQ(GetFileHandler(), nullptr);
    EXPECT_EQ(GetSongToOpen(), "");
    EXPECT_FALSE(GetShiftState());
    EXPECT_FALSE(SoundNotesAtEntry());
    EXPECT_EQ(GetCurrentDrawingContext(), nullptr);
}

TEST(BridgeWithHubAlone, ViewGettersAnswerEmptyBeforeAnyViewExists)
{
    // A plain CoreHub rather than a recording one: its own handling of absent views is what gets
    // exercised.
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue scopedQueue(&queue);
    CallViewOperations();
    // With a hub installed, posting is allowed, so the pending count is not checked. Pumping runs
    // whatever was posted, which must also cope with absent views, before the getters are asked.
    queue.Pump();
    ExpectEmptyAnswers();
}

// One row of the table below. The script prepares the hub's answers before the call and may be
// null when the defaults will do. The expected list is the whole log in order, so an extra or
// reordered message fails the row just as a missing one does; an empty list means that nothing may
// be sent.
struct ForwardingCase {
    const char* what;
    std::function<void(RecordingHub&)> script;
    std::function<void()> call;
    std::vector<BridgeCall> expected;
};

// Runs the table row by row. Questions the bridge asks the hub are logged too, so they belong in
// the expected list: ShowScoreInfo for a song that is not the current one still leaves a
// GetCurrentSong entry, and ShowInstructions asks for the edition code before it picks between its
// two messages.
TEST(BridgeForwarding, EachFunctionSendsItsMessagesWithItsArguments)
{
    // Several rows use numbers chosen to expose a wrong conversion. Offsets are cut toward zero,
    // so -3.9 gives -3 and not -4, and 1e20 must be clamped to 2147483647 because a plain cast of
    // an out-of-range float to an integer is undefined. The reverse flag 256 has a zero low byte,
    // so narrowing it to 8 bits before testing it would turn true into false. The play time
    // 5000000000 is above 4294967296 and would be damaged by passing through 32 bits.
    const std::vector<ForwardingCase> cases = {
        {"ShowMessage with text", nullptr, [] { ShowMessage(L"Try again"); },
         {{"ShowMessage", {"Try again"}}}},
        {"ShowMessage with an empty text ends the message", nullptr, [] { ShowMessage(L""); },
         {{"EndMessage", {}}}},
        {"ShowSmallMessage keeps the wide text", nullptr, [] { ShowSmallMessage(L"\u00e9t\u00e9"); },
         {{"ShowSmallMessage", {"\\u{e9}t\\u{e9}"}}}},
        {"CreateChoiceBoxes keeps the names in order", nullptr,
         [] { CreateChoiceBoxes({L"Major", L"Minor", L""}); },
         {{"CreateChoiceBoxes", {"[Major|Minor|]"}}}},
        {"ShowInstructions in this edition drops the page name",
         [](RecordingHub& b) { b.Script("GetEditionCode", int32_t{235}); },
         [] { ShowInstructions("intervals"); },
         {{"GetEditionCode", {}}, {"ShowEditionInstructions", {}}}},
        {"ShowInstructions in another edition passes the page name",
         [](RecordingHub& b) { b.Script("GetEditionCode", int32_t{230}); },
         [] { ShowInstructions("intervals"); },
         {{"GetEditionCode", {}}, {"ShowInstructionsPage", {"intervals"}}}},
        {"SetNotationZoom reaches the main view, the scroll view twice, then the zoom slider", nullptr,
         [] { SetNotationZoom(1.25f); },
         {{"SetNotationZoomFactor", {"1.25"}},
          {"SetScrollViewZoomFactor", {"1.25"}},
          {"ScrollViewResetScroll", {}},
          {"SetZoom", {"1.25"}}}},
        {"SetContentXOffset cuts 12.7 to 12", nullptr, [] { SetContentXOffset(12.7f); },
         {{"SetContentXOffset", {"12"}}}},
        {"SetContentXOffset cuts -3.9 to -3", nullptr, [] { SetContentXOffset(-3.9f); },
         {{"SetContentXOffset", {"-3"}}}},
        {"SetContentYOffset cuts toward zero", nullptr, [] { SetContentYOffset(-0.5f); },
         {{"SetContentYOffset", {"0"}}}},
        {"SetContentXOffset of a value no 32-bit number holds is clamped", nullptr,
         [] { SetContentXOffset(1e20f); }, {{"SetContentXOffset", {"2147483647"}}}},
        {"SetBeatMarkerPosition sends floats", nullptr, [] { SetBeatMarkerPosition(40, 48); },
         {{"SetBeatMarkerPosition", {"40", "48"}}}},
        {"SetBeatMarkerXPosition widens to 64 bits", nullptr, [] { SetBeatMarkerXPosition(-7); },
         {{"SetBeatMarkerXPosition", {"-7"}}}},
        {"GetContentXOffsetForText asks the same message", nullptr, [] { GetContentXOffsetForText(); },
         {{"GetContentXOffset", {}}}},
        {"IsLeftHidden asks getLeftHidden", nullptr, [] { IsLeftHidden(); }, {{"GetLeftHidden", {}}}},
        {"SetWaitingForTextLocation always sends false", nullptr, [] { SetWaitingForTextLocation(); },
         {{"SetWaitingForTextLocation", {"false"}}}},
        {"StopPlayScrolling sends true", nullptr, [] { StopPlayScrolling(); },
         {{"StopPlayScrolling", {"true"}}}},
        {"EnableSwipeLeftRecognizer true", nullptr, [] { EnableSwipeLeftRecognizer(true); },
         {{"EnableSwipeLeftRecognizer", {}}}},
        {"EnableSwipeLeftRecognizer false", nullptr, [] { EnableSwipeLeftRecognizer(false); },
         {{"DisableSwipeLeftRecognizer", {}}}},
        {"ShowScoreInfo for the current song opens at (200, 25)",
         [](RecordingHub& b) { b.Script("GetCurrentSong", Fake<CantavoCore::Song>(0)); },
         [] { ShowScoreInfo(Fake<CantavoCore::Song>(0)); },
         {{"GetCurrentSong", {}}, {"ShowScoreInfo", {"200", "25"}}}},
        {"ShowScoreInfo for another song does nothing",
         [](RecordingHub& b) { b.Script("GetCurrentSong", Fake<CantavoCore::Song>(0)); },
         [] { ShowScoreInfo(Fake<CantavoCore::Song>(1)); }, {{"GetCurrentSong", {}}}},
        {"DrawPage passes the page number and the dirty area", nullptr,
         [] { DrawPage(Fake<CantavoCore::Song>(2), 3, Platform::MakeCGRect(1, 2, 300, 400)); },
         {{"DrawPage", {Ptr(2), "3", "(1,2,300,400)"}}}},
        {"DrawNotationText passes the point and keeps the unused size", nullptr,
         [] { DrawNotationText(L"12", nullptr, 16, 3.5, 4); },
         {{"DrawNotationText", {"12", "null", "16", "3.5", "4"}}}},
        {"ShowChordToolsIfHidden while the chord tools show asks only",
         [](RecordingHub& b) { b.Script("ChordToolsShowing", true); },
         [] { ShowChordToolsIfHidden(); }, {{"ChordToolsShowing", {}}}},
        {"ShowChordToolsIfHidden while hidden shows them", nullptr, [] { ShowChordToolsIfHidden(); },
         {{"ChordToolsShowing", {}}, {"ShowChordTools", {}}}},
        {"SetKeyboardOctaveControlHidden true", nullptr, [] { SetKeyboardOctaveControlHidden(true); },
         {{"HideKeyboardOctaveControl", {}}}},
        {"SetKeyboardOctaveControlHidden false", nullptr,
         [] { SetKeyboardOctaveControlHidden(false); }, {{"ShowKeyboardOctaveControl", {}}}},
        {"BottomPanelRelayout lays out, then redraws", nullptr, [] { BottomPanelRelayout(); },
         {{"BottomPanelRequestLayout", {}}, {"BottomPanelRequestRedraw", {}}}},
        {"EnableUndoRedoButtons false disables both", nullptr, [] { EnableUndoRedoButtons(false); },
         {{"EnableUndoButton", {"false"}}, {"EnableRedoButton", {"false"}}}},
        {"SetPlayBarButtonTitle retitles, then redraws the bar", nullptr,
         [] { SetPlayBarButtonTitle(2, 3, L"Next"); },
         {{"SetPlayBarButtonTitle", {"2", "3", "Next"}}, {"SetPlayBarNeedsDisplay", {"true"}}}},
        {"HeaderViewConfigure with a null song sends nothing", nullptr,
         [] { HeaderViewConfigure(nullptr); }, {}},
        {"HeaderViewConfigure with a song", nullptr,
         [] { HeaderViewConfigure(Fake<CantavoCore::Song>(3)); }, {{"HeaderViewConfigure", {Ptr(3)}}}},
        {"BeatCounterBegin turns the reverse flag into a bool", nullptr,
         [] { BeatCounterBegin(Fake<BeatCounterView>(4), 4, 256); }, {{"BeatCounterBegin", {Ptr(4), "4", "true"}}}},
        {"BeatCounterBegin without a counter sends nothing", nullptr,
         [] { BeatCounterBegin(nullptr, 4, 0); }, {}},
        {"SetKeyboardLatch passes the mode", nullptr, [] { SetKeyboardLatch(2); },
         {{"SetKeyboardLatch", {"2"}}}},
        {"SetNotationPlayTime keeps 64 bits", nullptr, [] { SetNotationPlayTime(5000000000LL); },
         {{"SetNotationPlayTime", {"5000000000"}}}},
        {"SetSlurHandleNote", nullptr, [] { SetSlurHandleNote(true, Fake<CantavoCore::StaffItem>(5)); },
         {{"SetSlurHandleNote", {"true", Ptr(5)}}}},
        // The hub's right panel follows a new song (without one it hears
        // nothing), and the main view closes the panels of the song that went.
        {"SetCurrentSong reaches the hub", [](RecordingHub& b) { b.Remove<RightPanelReceiver>(); },
         [] { SetCurrentSong(Fake<CantavoCore::Song>(6)); },
         {{"SetCurrentSong", {Ptr(6)}}, {"CloseSongPanelsOfView", {}}}},
        {"SetProgressMessage", nullptr, [] { SetProgressMessage("3 of 10"); },
         {{"SetProgressMessage", {"3 of 10"}}}},
        {"SetPracticeMaterialsHidden", nullptr, [] { SetPracticeMaterialsHidden(true); },
         {{"SetPracticeMaterialsHidden", {"true"}}}},
    };
    // A new hub for each row keeps scripted answers, removed receivers and logged calls from
    // reaching the next row.
    for (const ForwardingCase& c : cases) {
        // Adds the row's description to a failure, since all rows share the same assertion.
        SCOPED_TRACE(c.what);
        RecordingHub bridge;
        // Declared after the hub, so it is destroyed first and the bridge lets go of the hub
        // before the hub itself is destroyed.
        ScopedBridgeHub installed(&bridge);
        // Calling an empty std::function throws, so rows with a null script have to be skipped
        // here.
        if (c.script)
            c.script(bridge);
        c.call();
        EXPECT_EQ(bridge.Calls(), c.expected);
    }
}

// The kind picks the panel, and for kind 14 the code decides further: 138 and 139 open the fermata
// panel, 207 the tempo change panel, and 154 falls back to the symbol panel. Kinds 0 and 6 fall
// back to it as well. The row 0/207 shows that the code 207 does not select the tempo change panel
// without kind 14.
TEST(BridgeForwarding, InfoPanelFollowsTheItemKind)
{
    struct Case {
        int32_t kind;
        int32_t code;
        const char* panel;
    };
    const Case cases[] = {
        {1, 0, "ShowInfoForNoteItem"},          {2, 0, "ShowInfoForRestItem"},
        {3, 120, "ShowInfoForSymbolItem"},      {4, 0, "ShowInfoForClefItem"},
        {5, 0, "ShowInfoForKeySignatureItem"},  {7, 0, "ShowInfoForTextItem"},
        {8, 0, "ShowInfoForMeterItem"},         {9, 162, "ShowInfoForBarItem"},
        {14, 138, "ShowInfoForFermataItem"},    {14, 139, "ShowInfoForFermataItem"},
        {14, 207, "ShowInfoForTempoChangeItem"}, {14, 154, "ShowInfoForSymbolItem"},
        {6, 0, "ShowInfoForSymbolItem"},        {0, 207, "ShowInfoForSymbolItem"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its two numbers, for example 14/138.
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.code));
        RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        ShowInfoForItemOfKind(Fake<CantavoCore::StaffItem>(7), c.kind, c.code);
        // Comparing the whole log proves that a single panel opens, and Ptr(7) that it receives
        // the item that was passed in.
        EXPECT_EQ(bridge.Calls(), (std::vector<BridgeCall>{{c.panel, {Ptr(7)}}}));
    }
}

// Despite the name, the answer is a three-way state and not a percentage: 0 without a panel, 1
// when the panel reports exactly 1.0, and 2 for any other value tried here. The comparison has no
// tolerance, so 0.9999 and 1.0001 both give 2, the same as a closed panel at 0.0.
TEST(BridgeForwarding, PercentOpenIsOneOnlyWhenFullyOpen)
{
    struct Case {
        std::optional<float> panel;
        int32_t expected;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {1.0f, 1}, {0.5f, 2}, {0.0f, 2}, {0.9999f, 2}, {1.0001f, 2},
    };
    for (const Case& c : cases) {
        RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        bridge.Script("BottomPanelPercentOpen", c.panel);
        // An absent panel is printed as -1 in a failure message, a value that none of the rows
        // uses.
        EXPECT_EQ(PercentOpen(), c.expected) << (c.panel ? *c.panel : -1.0f);
    }
}

// One hub serves the whole test; scripting the same name again replaces the earlier answer.
TEST(BridgeForwarding, ScriptedAnswersComeBackConverted)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);

    // The fraction is dropped, not rounded: 812.9 gives 812, where rounding would give 813.
    bridge.Script("NotationViewFrameWidth", 812.9);
    EXPECT_EQ(NotationViewFrame(), 812);

    // The answer is turned around: a view that still needs display has not finished drawing. The
    // optional leaves room for the case without a view, which answers false.
    bridge.Script("NotationViewNeedsDisplay", std::optional<bool>(true));
    EXPECT_FALSE(NotationViewDrawingDone());
    bridge.Script("NotationViewNeedsDisplay", std::optional<bool>(false));
    EXPECT_TRUE(NotationViewDrawingDone());

    bridge.Script("GetZoomFactor", 1.5f);
    EXPECT_EQ(GetZoomFactor(), 1.5f);
    bridge.Script("NotationScrollViewFrame", Platform::CGSize{640, 480});
    EXPECT_EQ(NotationScrollViewFrame().width, 640);
    // A negative 8-bit answer must keep its sign when widened; read as unsigned, -1 would come
    // back as 255.
    bridge.Script("GetStemDirection", int8_t{-1});
    EXPECT_EQ(GetStemDirection(), -1);
    bridge.Script("GetActivityName", std::string("Intervals1"));
    EXPECT_EQ(GetActivityName(3), "Intervals1");
    bridge.Script("TextEditorGetText", std::wstring(L"la la"));
    EXPECT_EQ(TextEditorGetText(Fake<TextEditorView>(0)), L"la la");
    // Getters forward their arguments as well, so the 3 passed above must appear in the log.
    EXPECT_EQ(bridge.CallsTo("GetActivityName")[0].args, std::vector<std::string>{"3"});
}

// Part of the work happens during the call and part is posted. The bridge asks whether a play is
// running, stops it, announces the start and sets the mode at once; NotationPlay follows from the
// main queue. Stopping in the posted part instead would let the announcement and the new mode
// reach the old play.
TEST(BridgeForwarding, PlayNotationStopsARunningPlayBeforeTheNewOneStarts)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();
    bridge.Script("IsNotationPlaying", true);

    PlayNotation(3);
    EXPECT_EQ(bridge.Calls(), (std::vector<BridgeCall>{{"IsNotationPlaying", {}},
                                                       {"NotationStop", {"false"}},
                                                       {"ShowPlayStarted", {}},
                                                       {"SetNotationPlayMode", {"3"}}}));
    // The play itself starts on the main thread, later.
    EXPECT_EQ(queue.Pump(), 1);
    // The mode must survive from the call to the posted job, so the late message carries the same
    // 3.
    EXPECT_EQ(bridge.Calls().back(), (BridgeCall{"NotationPlay", {"3"}}));

    bridge.ClearCalls();
    bridge.Script("IsNotationPlaying", false);
    PlayNotation(1);
    // The question is still asked, but the answer false must suppress the stop. The queue is not
    // pumped again, so this looks only at what the call does directly.
    EXPECT_EQ(bridge.CountOf("NotationStop"), 0u);
}

// The bridge looks for a keyboard at the time of the call and posts nothing if there is none.
TEST(BridgeForwarding, KeyboardKeysArePostedOnlyWhenTheHubHasAKeyboard)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();

    // The recording hub has no scripted keyboard yet and answers null, which is why both calls
    // leave the queue empty.
    ShowKeyboardKeyDown(200);
    ShowKeyboardKeyUp(200);
    EXPECT_EQ(queue.Pending(), 0u);

    // A non-null address is enough to open the gate; the recording hub only logs the key messages
    // that follow.
    bridge.Script("GetKeyboardObject", Fake<CantavoCore::Keyboard>(0));
    // Different pitches for down and up, so a mix-up of the two messages shows in the arguments.
    ShowKeyboardKeyDown(201);
    ShowKeyboardKeyUp(202);
    // Still zero although the job has been posted: delivery waits for the pump.
    EXPECT_EQ(bridge.CountOf("ShowKeyboardKeyDown"), 0u);
    EXPECT_EQ(queue.Pump(), 2);
    EXPECT_EQ(bridge.CallsTo("ShowKeyboardKeyDown")[0].args, std::vector<std::string>{"201"});
    EXPECT_EQ(bridge.CallsTo("ShowKeyboardKeyUp")[0].args, std::vector<std::string>{"202"});
}

// Posted jobs must look up the hub when they run, not keep the one that was installed when they
// were posted. Otherwise a job that outlives its hub would call into a destroyed object.
TEST(BridgeForwarding, PostedWorkFindsNoTargetOnceItIsGone)
{
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue scopedQueue(&queue);
    RecordingHub bridge;
    {
        // The inner scope ends the installation while both jobs are still waiting. The hub itself
        // lives on, so its log can prove that nothing reached it.
        ScopedBridgeHub installed(&bridge);
        ScrollToGoal();
        ReleaseAllKeyboardKeys();
    }
    // Both jobs still run and count as pumped; they simply find no target. ReleaseAllKeyboardKeys
    // was posted even though no keyboard was scripted, unlike the key down and key up calls.
    EXPECT_EQ(queue.Pump(), 2);
    EXPECT_TRUE(bridge.Calls().empty());
}

TEST(BridgeForwarding, InfoPanelOfAnItemFollowsItsOwnKindAndCode)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);

    // Real items instead of fake addresses, because ShowInfoForItem reads the kind and code from
    // the object. The clef keeps the values it was constructed with.
    CantavoCore::StaffItemClef clef;
    CantavoCore::StaffItem fermata;
    fermata.kind = 14;
    fermata.itemCode = 139;
    bridge.ClearCalls(); // making the items may ask the hub for glyphs
    ShowInfoForItem(&clef);
    ShowInfoForItem(&fermata);
    ShowInfoForItem(nullptr);
    // Two names for three calls: the null item must send nothing.
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"ShowInfoForClefItem", "ShowInfoForFermataItem"}));
    EXPECT_EQ(bridge.Calls()[1].args[0], RecordingHub::Format(static_cast<const void*>(&fermata)));
}
