#pragma once
// Every bridge operation, listed once per receiver. Each line is
//   X(C, kind, result, Name, (parameters), (arguments))
// with C the receiver's interface, passed through. From these lists come the
// receiver interfaces with their do-nothing defaults (Receivers.h), the plain
// forwards (kind PLAIN: a free function of the operation's name that hands
// the call to the receiver) and the recording hub of the tests. Operations
// of kind HAND are reached only through hand-written core code that converts
// an answer, splits a call or picks the operation (NotationBridge.cpp ...).
// A new operation is one line here.

#include "framework/bridge/BridgeTypes.h"
#include "framework/bridge/MenuStates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The hub's own state.
#define MELVANE_HUB_STATE_OPERATIONS(X, C) \
    X(C, PLAIN, void, SetMelodyDescription, (MelodyDescription* description), (description)) \
    X(C, PLAIN, void, GetMelodyDescription, (MelodyDescription* out), (out)) \
    X(C, PLAIN, FileHandler*, GetFileHandler, (), ()) \
    X(C, PLAIN, CantavoCore::Song*, GetFileHandlerSong, (), ()) \
    X(C, PLAIN, void, ClearFileHandlerSong, (), ()) \
    X(C, PLAIN, void, SetCurrentSong, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, CantavoCore::Song*, GetCurrentSong, (), ()) \
    X(C, PLAIN, void, SetSongToOpen, (const std::string& url), (url)) \
    X(C, PLAIN, std::string, GetSongToOpen, (), ()) \
    X(C, PLAIN, std::string, GetFileToOpen, (), ()) \
    X(C, PLAIN, void, SetCurrentActivity, (CantavoCore::Activity* activity), (activity)) \
    X(C, PLAIN, void, SetNextActivity, (CantavoCore::Activity* activity), (activity)) \
    X(C, PLAIN, CantavoCore::Activity*, GetMessagedActivity, (), ()) \
    X(C, PLAIN, void, SetRequestedActivityID, (uint32_t identifier), (identifier)) \
    X(C, PLAIN, StudentReport*, GetStudentReport, (), ()) \
    X(C, PLAIN, AppEngine::Timer*, GetActivityTaskTimer, (), ()) \
    X(C, PLAIN, void, SetDoubleDotStatus, (bool on), (on)) \
    X(C, PLAIN, bool, GetDoubleDotStatus, (), ()) \
    X(C, PLAIN, void, SetControlSelectedState, (bool on), (on)) \
    X(C, PLAIN, bool, GetControlSelected, (), ()) \
    X(C, PLAIN, bool, GetShiftState, (), ()) \
    X(C, PLAIN, int8_t, GetStemDirection, (), ()) \
    X(C, PLAIN, int32_t, GetDefaultTupletMarking, (), ()) \
    X(C, PLAIN, int32_t, GetBarsForNothing, (), ()) \
    X(C, PLAIN, void, SetPitchOffset, (int32_t offset), (offset)) \
    X(C, PLAIN, AppEngine::MidiResource*, GetMusicSynth, (), ()) \
    X(C, PLAIN, ExternalMIDI*, GetMIDIHandler, (), ()) \
    X(C, PLAIN, void, SetSongGMInstruments, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, CantavoCore::StaffItem*, GetStaffItemClipboard, (), ()) \
    X(C, PLAIN, void, SetStaffItemClipboard, (CantavoCore::StaffItem* first), (first)) \
    X(C, PLAIN, CantavoCore::ChordObject*, GetChordItemClipboard, (), ()) \
    X(C, PLAIN, void, SetChordItemClipboard, (CantavoCore::ChordObject* first), (first)) \
    X(C, PLAIN, CantavoCore::TextItem*, GetTextItemClipboard, (), ()) \
    X(C, PLAIN, void, SetTextItemClipboard, (CantavoCore::TextItem* first), (first)) \
    X(C, PLAIN, Platform::DrawingContext*, GetCurrentDrawingContext, (), ()) \
    X(C, PLAIN, void, PressPlayBarStopButton, (), ()) \
    X(C, PLAIN, void, SetOrvellesAccount, (const std::wstring& account), (account)) \
    X(C, PLAIN, void, SetUseOrvellesState, (bool on), (on)) \
    /* The hub's running activity, its top header's progress message, its activity */ \
    /* editor and the practice materials of its choice boxes. */ \
    X(C, PLAIN, CantavoCore::Activity*, GetCurrentActivity, (), ()) \
    /* The running activity's effective id, which a song file records; 0 without one. */ \
    X(C, PLAIN, uint32_t, GetCurrentActivityId, (), ()) \
    X(C, PLAIN, void, SetProgressMessage, (const std::string& text), (text)) \
    X(C, PLAIN, void, ShowActivityEditor, (), ()) \
    X(C, PLAIN, void, SetPracticeMaterialsHidden, (bool hidden), (hidden)) \
    /* The user's choice that entered and dragged notes sound. */ \
    X(C, PLAIN, bool, SoundNotesAtEntry, (), ()) \
    /* The activity file's base name for the id, as the main view knows it; empty when unknown. */ \
    X(C, PLAIN, std::string, GetActivityName, (uint32_t identifier), (identifier)) \
    /* The hub's edition code. */ \
    X(C, HAND, int32_t, GetEditionCode, (), ()) \
    X(C, PLAIN, CantavoCore::Keyboard*, GetKeyboardObject, (), ()) \
    X(C, PLAIN, CantavoCore::Notation*, GetNotation, (), ()) \
    /* The hub's timers that the activity drives (made on first use, kept by the hub). */ \
    X(C, PLAIN, AppEngine::Timer*, GetIdleTimer, (), ()) \
    X(C, PLAIN, AppEngine::Timer*, GetBlinkTimer, (), ()) \
    X(C, PLAIN, AppEngine::Timer*, GetDelayedTaskTimer, (), ()) \
    X(C, PLAIN, AppEngine::Timer*, GetDelayedTaskTimer2, (), ()) \
    /* The hub forgets a tempo the user set. */ \
    X(C, PLAIN, void, ClearUserSetTempo, (), ()) \
    /* Whether the user chose a tempo of their own, and the application's tempo in beats per minute. */ \
    X(C, PLAIN, bool, IsUserSetTempo, (), ()) \
    X(C, PLAIN, int32_t, GetDefaultTempo, (), ()) \
    /* The hub closes every floating item information panel, or only the text ones. */ \
    X(C, PLAIN, void, CloseAllInfoPanels, (), ()) \
    X(C, PLAIN, void, CloseTextInfoPanels, (), ()) \
    /* The user's default instrument for a clef number (0: the chord symbols); 0 for none. */ \
    X(C, PLAIN, int32_t, GetDefaultInstrument, (int32_t index), (index)) \
    /* Stores a default instrument (0 chord symbols, else a clef number), kept for later runs. */ \
    X(C, PLAIN, void, SetDefaultInstrument, (int32_t index, int32_t instrument), (index, instrument)) \
    /* The on-screen instrument the hub points to; the user's default keyboard style and animation. */ \
    X(C, PLAIN, void, SetKeyboardObject, (CantavoCore::Keyboard* keyboard), (keyboard)) \
    X(C, PLAIN, int32_t, GetDefaultKeyboardType, (), ()) \
    X(C, PLAIN, int32_t, GetDefaultKeyboardAnimation, (), ()) \
    /* The find-passage options the next panel starts from (the hub's byte, 39 at first). */ \
    X(C, PLAIN, uint8_t, GetFindConditions, (), ()) \
    /* Semitones the sampler adds to every note it starts (0, or -1 for A = 415 Hz). */ \
    X(C, PLAIN, int32_t, GetPitchOffset, (), ()) \
    /* The MIDI options panel's choices, which the hub keeps while the program runs. */ \
    X(C, PLAIN, void, StorePreferredInputIndex, (int32_t index), (index)) \
    X(C, PLAIN, void, StorePreferredOutputIndex, (int32_t index), (index)) \
    /* The user's keyboard defaults: the labelling, and the style, animation and labelling stored for later runs. */ \
    X(C, PLAIN, int32_t, GetDefaultKeyboardLabeling, (), ()) \
    X(C, PLAIN, void, SetDefaultKeyboardType, (uint8_t style), (style)) \
    X(C, PLAIN, void, SetDefaultKeyboardAnimation, (uint8_t animation), (animation)) \
    X(C, PLAIN, void, SetDefaultKeyboardLabeling, (uint8_t labeling), (labeling)) \
    /* The context the drawing pass in progress draws into (null: none); a page image being rendered. */ \
    X(C, PLAIN, void, SetCurrentDrawingContext, (Platform::DrawingContext* context), (context)) \
    X(C, PLAIN, void, SetMessagedActivity, (CantavoCore::Activity* activity), (activity))

// The notation view: text and colours in its context, redraws, markers, item panels.
#define MELVANE_NOTATION_VIEW_OPERATIONS(X, C) \
    X(C, PLAIN, void, DrawNotationText, (const std::wstring& text, const Platform::Font* font, int32_t size, double x, double y), (text, font, size, x, y)) \
    X(C, PLAIN, void, DrawTextAtPoint, (const std::string& text, const Platform::CGPoint& point, const Platform::Font* font), (text, point, font)) \
    X(C, PLAIN, void, DrawWTextInRect, (const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect), (text, font, rect)) \
    X(C, PLAIN, void, DrawTextInRect, (const std::string& text, const Platform::Font* font, const Platform::CGRect& rect), (text, font, rect)) \
    X(C, PLAIN, Platform::CGSize, GetWTextSize, (const std::wstring& text, const Platform::Font* font, int32_t size), (text, font, size)) \
    X(C, PLAIN, Platform::CGSize, GetTextSize, (const std::string& text, const Platform::Font* font), (text, font)) \
    X(C, PLAIN, Platform::DrawingContext*, NotationViewGetContext, (), ()) \
    X(C, PLAIN, void, SetContextColorGreen, (), ()) \
    X(C, PLAIN, void, SetContextColorBlack, (), ()) \
    X(C, PLAIN, void, SetStrokeColorBlackColor, (Platform::DrawingContext* context), (context)) \
    X(C, PLAIN, void, SetStrokeColorRedColor, (Platform::DrawingContext* context), (context)) \
    X(C, PLAIN, void, NotationViewRequestRedraw, (), ()) \
    X(C, PLAIN, void, RequestFullScreenRedraw, (), ()) \
    X(C, PLAIN, void, SetNeedsDisplayInRect, (const Platform::CGRect& rect), (rect)) \
    /* The view's answer; none without a view. */ \
    X(C, HAND, std::optional<bool>, NotationViewNeedsDisplay, (), ()) \
    X(C, PLAIN, bool, Printing, (), ()) \
    X(C, PLAIN, void, ResetScroll, (), ()) \
    X(C, PLAIN, void, ChangeViewSize, (double width, double height), (width, height)) \
    X(C, PLAIN, void, ChangeViewWidth, (int32_t width), (width)) \
    /* The view's frame width as the platform keeps it. */ \
    X(C, HAND, double, NotationViewFrameWidth, (), ()) \
    X(C, PLAIN, bool, DrawPage, (CantavoCore::Song* song, int32_t pageNumber, const Platform::CGRect& dirtyRect), (song, pageNumber, dirtyRect)) \
    X(C, PLAIN, void, DrawChords, (CantavoCore::Song* song, const Platform::CGRect& dirtyRect), (song, dirtyRect)) \
    X(C, PLAIN, void, DrawChordsForPage, (CantavoCore::Song* song, const Platform::CGRect& dirtyRect), (song, dirtyRect)) \
    X(C, PLAIN, void, DrawStartBar, (CantavoCore::Song* song, int32_t staffOffsetIndex), (song, staffOffsetIndex)) \
    X(C, PLAIN, void, DrawInternalStartBar, (CantavoCore::Staff* staff, int32_t staffOffsetIndex, int32_t xPosition, CantavoCore::StaffItem* barItem), (staff, staffOffsetIndex, xPosition, barItem)) \
    X(C, PLAIN, void, DrawSelectionRectangle, (const Platform::CGRect& rect), (rect)) \
    X(C, PLAIN, void, StartInsertionBlinker, (CantavoCore::Song* song, int32_t staffIdentifier), (song, staffIdentifier)) \
    X(C, PLAIN, void, MoveInsertionBlinker, (CantavoCore::Song* song, int32_t staffIdentifier), (song, staffIdentifier)) \
    X(C, PLAIN, void, HideInsertionBlinker, (), ()) \
    X(C, PLAIN, void, SetBeatMarkerTarget, (CantavoCore::Staff* staff), (staff)) \
    X(C, HAND, void, SetBeatMarkerPosition, (float x, float lineDepth), (x, lineDepth)) \
    X(C, HAND, void, SetBeatMarkerXPosition, (int64_t x), (x)) \
    X(C, PLAIN, void, ShowBeatMarker, (), ()) \
    X(C, PLAIN, void, HideBeatMarker, (), ()) \
    X(C, PLAIN, void, ShowUserPositionMarker, (double x, double y), (x, y)) \
    X(C, PLAIN, void, MoveUserPositionMarker, (double x, double y), (x, y)) \
    X(C, PLAIN, void, HideUserPositionMarker, (), ()) \
    X(C, PLAIN, int32_t, GetLeftHiddenAtLastDraw, (), ()) \
    X(C, PLAIN, void, SetLeftHiddenAtLastDraw, (int32_t value), (value)) \
    X(C, PLAIN, void, ShowRhythmPartCount, (int32_t count, int32_t maximum), (count, maximum)) \
    X(C, PLAIN, void, RemoveRhythmPartCount, (), ()) \
    X(C, PLAIN, void, CompletePrinting, (), ()) \
    /* The print command of a view that passes it to the score. */ \
    X(C, PLAIN, void, PrintScore, (), ()) \
    X(C, PLAIN, void, AskPermissionToRemoveStaff, (), ()) \
    X(C, PLAIN, void, AskPermissionToEraseStaff, (), ()) \
    X(C, HAND, void, ShowScoreInfo, (double x, double y), (x, y)) \
    X(C, PLAIN, void, ShowNoteInfo, (CantavoCore::StaffItem* note), (note)) \
    X(C, PLAIN, void, ShowTieInfo, (CantavoCore::StaffItem* note), (note)) \
    X(C, PLAIN, void, ShowSlurInfo, (CantavoCore::StaffItem* note), (note)) \
    X(C, PLAIN, void, NotationViewShowTupletInfo, (CantavoCore::Tuplet* tuplet), (tuplet)) \
    X(C, PLAIN, void, ShowOptionsForSymbol, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowOptionsForBarline, (CantavoCore::StaffItem* barItem), (barItem)) \
    X(C, HAND, void, SetWaitingForTextLocation, (bool waiting), (waiting)) \
    X(C, PLAIN, int32_t, GetTouchCount, (), ()) \
    X(C, HAND, void, EnableSwipeLeftRecognizer, (), ()) \
    X(C, HAND, void, DisableSwipeLeftRecognizer, (), ()) \
    X(C, PLAIN, void, HandleNoHitClick, (), ()) \
    X(C, PLAIN, void, CreateTextEditorAt, (CantavoCore::Song* song, const Platform::CGRect& frame), (song, frame)) \
    /* The red error markers: the view makes the beat's 40 x 40 marker with its top */ \
    /* left corner at (x, y), adds a message to it, moves it, or removes them all. */ \
    X(C, PLAIN, void, AddErrorView, (int32_t beat, double x, double y), (beat, x, y)) \
    X(C, PLAIN, void, AddErrorViewMessage, (int32_t beat, uint32_t message), (beat, message)) \
    X(C, PLAIN, void, MoveErrorView, (int32_t beat, double x, double y), (beat, x, y)) \
    X(C, PLAIN, void, RemoveErrorViews, (), ()) \
    /* Text in its own colour (red, green, blue, alpha), not the black of the plain */ \
    /* text operations: at a point (top left of the line), or on one line aligned in */ \
    /* a rectangle (0 left, 1 centred, 2 right). */ \
    X(C, PLAIN, void, DrawTextWithAttributes, (const std::wstring& text, const Platform::CGPoint& point, const Platform::Font* font, float r, float g, float b, float a), (text, point, font, r, g, b, a)) \
    X(C, PLAIN, void, DrawTextInRectWithAttributes, (const std::wstring& text, const Platform::CGRect& rect, const Platform::Font* font, float r, float g, float b, float a, int32_t alignment), (text, rect, font, r, g, b, a, alignment)) \
    X(C, PLAIN, void, removeSoundView, (), ()) \
    /* The beat marker's rectangles, rebuilt before a play; element i (beat i + 1), */ \
    /* the zero rectangle past the list. The caret shown again (after printing). */ \
    X(C, PLAIN, void, FillBeatMarkerRectArray, (), ()) \
    X(C, PLAIN, Platform::CGRect, GetBeatMarkerRect, (int32_t i), (i)) \
    X(C, PLAIN, void, ShowInsertionBlinker, (), ())

// The scroll and zoom view around the score.
#define MELVANE_NOTATION_SCROLL_VIEW_OPERATIONS(X, C) \
    X(C, PLAIN, int32_t, GetContentXOffset, (), ()) \
    X(C, PLAIN, int32_t, GetUnscaledContentXOffset, (), ()) \
    X(C, PLAIN, int32_t, GetContentYOffset, (), ()) \
    X(C, HAND, void, SetContentXOffset, (int32_t x), (x)) \
    X(C, HAND, void, SetContentYOffset, (int32_t y), (y)) \
    X(C, PLAIN, int32_t, GetLeftHidden, (), ()) \
    X(C, PLAIN, void, SetLeftHidden, (int32_t value), (value)) \
    X(C, PLAIN, float, GetZoomFactor, (), ()) \
    X(C, PLAIN, Platform::CGRect, GetBoundsRect, (), ()) \
    X(C, PLAIN, Platform::CGRect, DocumentVisibleRect, (), ()) \
    X(C, PLAIN, Platform::CGSize, NotationScrollViewFrame, (), ()) \
    X(C, PLAIN, Platform::CGSize, GetNotationContentSize, (), ()) \
    X(C, PLAIN, void, CheckContentSize, (double width, double height), (width, height)) \
    X(C, PLAIN, void, ScrollContentViewToPoint, (double x, double y), (x, y)) \
    X(C, PLAIN, void, ScrollDocumentToPoint, (double x, double y), (x, y)) \
    X(C, PLAIN, void, AutoScrollIfNeeded, (double x, double y), (x, y)) \
    X(C, PLAIN, void, SetScrollGoal, (double x, double y, float duration), (x, y, duration)) \
    X(C, HAND, void, ScrollToGoal, (), ()) \
    X(C, HAND, void, StopPlayScrolling, (bool stop), (stop)) \
    X(C, PLAIN, void, AnimateContentOffset, (), ()) \
    X(C, PLAIN, void, Wiggle, (), ()) \
    /* The scroll view's zoom and its scroll back (SetNotationZoom). */ \
    X(C, HAND, void, SetScrollViewZoomFactor, (float zoom), (zoom)) \
    X(C, HAND, void, ScrollViewResetScroll, (), ()) \
    X(C, PLAIN, void, SetAppropriateCursor, (), ())

// The in-place text editors over the score, addressed by the handle TextEditorCreate returns.
#define MELVANE_TEXT_EDITOR_OPERATIONS(X, C) \
    /* A new editor over the score; the core keeps its handle while the text is edited. */ \
    X(C, PLAIN, TextEditorHandle, TextEditorCreate, (const Platform::CGRect& frame), (frame)) \
    X(C, PLAIN, void, TextEditorAddToNotationView, (TextEditorHandle editor), (editor)) \
    /* Hides the editor, brings it to the front and takes it off the notation view. */ \
    X(C, PLAIN, void, TextEditorRemoveFromNotationView, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, void, TextEditorSetParentTextItem, (TextEditorHandle editor, CantavoCore::TextItem* item), (editor, item)) \
    X(C, PLAIN, void, TextEditorSetYOffsetFromBaseline, (TextEditorHandle editor, int32_t offset), (editor, offset)) \
    X(C, PLAIN, void, TextEditorSetXOffsetFromBeat, (TextEditorHandle editor, int32_t offset), (editor, offset)) \
    X(C, PLAIN, void, TextEditorSetParentStaff, (TextEditorHandle editor, CantavoCore::Staff* staff), (editor, staff)) \
    X(C, PLAIN, void, TextEditorSetFont, (TextEditorHandle editor, const Platform::Font* font), (editor, font)) \
    X(C, PLAIN, void, TextEditorSetText, (TextEditorHandle editor, const std::wstring& text), (editor, text)) \
    X(C, PLAIN, void, TextEditorSetLinkedBeat, (TextEditorHandle editor, int32_t beat), (editor, beat)) \
    X(C, PLAIN, std::wstring, TextEditorGetText, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, std::wstring, TextEditorGetFontName, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, int32_t, TextEditorGetFontSize, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, const Platform::Font*, TextEditorGetFont, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, Platform::CGRect, TextEditorGetFrame, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, int32_t, TextEditorGetYOffsetFromBaseline, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, int32_t, TextEditorGetXOffsetFromBeat, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, int32_t, TextEditorGetLinkedBeat, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, void, TextEditorMove, (TextEditorHandle editor, double dx, double dy), (editor, dx, dy)) \
    X(C, PLAIN, void, TextEditorTransferTextAndPosition, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, void, TextEditorReleaseTextField, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, void, TextEditorRequestRedraw, (TextEditorHandle editor), (editor)) \
    /* A new text's editor (CreateTextEditorAt): its font by name and size, then the text panel for it. */ \
    X(C, PLAIN, void, TextEditorSetFontName, (TextEditorHandle editor, const std::wstring& name), (editor, name)) \
    X(C, PLAIN, void, TextEditorSetFontSize, (TextEditorHandle editor, int32_t size), (editor, size)) \
    X(C, PLAIN, void, TextEditorShowEditor, (TextEditorHandle editor), (editor))

// The main content view: messages, choice boxes, tools, item panels, choosers, beat counters.
#define MELVANE_MAIN_VIEW_OPERATIONS(X, C) \
    /* The main view's zoom (SetNotationZoom). */ \
    X(C, HAND, void, SetNotationZoomFactor, (float zoom), (zoom)) \
    X(C, HAND, void, ShowMessage, (const std::wstring& text), (text)) \
    X(C, PLAIN, void, EndMessage, (), ()) \
    X(C, PLAIN, void, ShowSmallMessage, (const std::wstring& text), (text)) \
    X(C, PLAIN, void, EndSmallMessage, (), ()) \
    /* The song on screen gives way to another: the messages shown over it go \
       (an exercise's question and a message it waits on a click for stay). */ \
    X(C, PLAIN, void, EndSongMessages, (), ()) \
    /* The activity's paused alert, and the main view's steps at an activity's start and end. */ \
    X(C, PLAIN, void, AlertUserActivityPaused, (), ()) \
    X(C, PLAIN, void, DismissPausedAlert, (), ()) \
    /* An alert whose message is the strings table's text of the key. */ \
    X(C, PLAIN, void, ShowLocalizedAlert, (const std::string& key), (key)) \
    X(C, PLAIN, void, BringKeyboardPanelForward, (), ()) \
    X(C, PLAIN, void, LoadPlaceholderActivity, (), ()) \
    /* The running activity ends once the caller has returned, and the score editor \
       comes back for the task: 79 opens the hub's song to open, 13 makes a new song. */ \
    X(C, PLAIN, void, ReturnToEditor, (uint32_t task), (task)) \
    X(C, PLAIN, void, ShowMessagePanel, (const std::wstring& text), (text)) \
    X(C, PLAIN, void, SetMessageBoxPosition, (double x, double y), (x, y)) \
    X(C, PLAIN, void, CreateChoiceBoxes, (const std::vector<std::wstring>& names), (names)) \
    X(C, PLAIN, void, RemoveChoiceBoxes, (), ()) \
    X(C, PLAIN, void, ShowChoiceBoxes, (), ()) \
    X(C, PLAIN, void, HideChoiceBoxes, (), ()) \
    X(C, PLAIN, void, EnableChoiceBoxes, (), ()) \
    X(C, PLAIN, void, ShowCorrectChoiceBox, (int32_t box), (box)) \
    X(C, PLAIN, int32_t, GetNumberOfMatchingBox, (const std::wstring& text), (text)) \
    X(C, PLAIN, void, SetChoiceBoxesStickyState, (bool sticky), (sticky)) \
    X(C, PLAIN, void, HidePracticeMaterialsButton, (), ()) \
    X(C, PLAIN, BeatCounterHandle, CreateBeatCounter, (int32_t count), (count)) \
    X(C, PLAIN, int32_t, GetSelectedTool, (), ()) \
    X(C, PLAIN, int32_t, GetSelectedToolSet, (), ()) \
    X(C, PLAIN, int32_t, GetSelectedNoteTool, (), ()) \
    X(C, PLAIN, int32_t, GetSelectedChordTool, (), ()) \
    X(C, PLAIN, void, SetSelectedTool, (int32_t tool, int32_t palette), (tool, palette)) \
    X(C, PLAIN, void, UnselectCurrentTool, (), ()) \
    X(C, PLAIN, void, UnselectToolForPalette, (int32_t palette), (palette)) \
    X(C, PLAIN, void, UnselectModifier, (), ()) \
    X(C, PLAIN, void, UnselectDoubleDotTool, (), ()) \
    X(C, PLAIN, void, ReformChordPalette, (), ()) \
    X(C, PLAIN, void, SetMetronomeOnForPlayState, (bool on), (on)) \
    X(C, PLAIN, bool, MetronomeOnForPlay, (), ()) \
    X(C, PLAIN, void, ShowInfoForNoteItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForRestItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForClefItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForKeySignatureItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForTextItem, (CantavoCore::StaffItem* item), (item)) \
    /* The text panel for a new text's editor (TextEditorShowEditor). */ \
    X(C, PLAIN, void, ShowInfoForTextView, (TextEditorHandle editor), (editor)) \
    X(C, PLAIN, void, ShowInfoForMeterItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForBarItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForFermataItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForTempoChangeItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForSymbolItem, (CantavoCore::StaffItem* item), (item)) \
    X(C, PLAIN, void, ShowInfoForTuplet, (CantavoCore::Tuplet* tuplet), (tuplet)) \
    X(C, PLAIN, void, ShowChordRootChooserForChord, (CantavoCore::ChordObject* chord), (chord)) \
    X(C, PLAIN, void, ShowChordTypeChooserForChord, (CantavoCore::ChordObject* chord), (chord)) \
    X(C, PLAIN, void, ShowChordPitchChooserForChord, (CantavoCore::ChordObject* chord), (chord)) \
    X(C, PLAIN, void, ShowChordPatternChooserForChord, (CantavoCore::ChordObject* chord), (chord)) \
    X(C, PLAIN, void, ShowChordChooser, (ChooserSubjectHandle object), (object)) \
    X(C, PLAIN, void, ShowIntervalChooser, (ChooserSubjectHandle object), (object)) \
    X(C, PLAIN, void, ShowChordPairChooser, (ChooserSubjectHandle object), (object)) \
    X(C, PLAIN, void, ShowCantusOptionsChooser, (ChooserSubjectHandle object), (object)) \
    X(C, PLAIN, void, ShowMelodyOptionsChooser, (ChooserSubjectHandle object), (object)) \
    /* The counterpoint style editor on the activity's style, floating over the main view. */ \
    X(C, PLAIN, void, ShowCounterpointStyleEditor, (CantavoCore::Activity* activity), (activity)) \
    X(C, PLAIN, void, ShowScoreTransposePanel, (CantavoCore::Song* song), (song)) \
    X(C, HAND, void, ShowInstructionsPage, (const std::string& pageName), (pageName)) \
    X(C, HAND, void, ShowEditionInstructions, (), ()) \
    X(C, PLAIN, void, ShowIdeasPanel, (), ()) \
    X(C, PLAIN, void, ShowMusicLibraryBrowser, (), ()) \
    X(C, PLAIN, void, SetTopHeaderTitle, (), ()) \
    /* Starts the beat counter CreateBeatCounter returned, named by its handle. */ \
    X(C, HAND, void, BeatCounterBegin, (BeatCounterHandle counter, int32_t count, bool reverse), (counter, count, reverse)) \
    /* The menu items' states for the running activity; items not listed keep theirs. */ \
    X(C, PLAIN, void, ApplyMenuStates, (const std::vector<MenuItemState>& states), (states)) \
    /* The tool state a tool button sets: the accidental alone, the stem preference (-1 up, 1 down), */ \
    /* and closing the palette of a tool set. */ \
    X(C, PLAIN, void, SetSelectedAccidental, (int32_t tool), (tool)) \
    X(C, PLAIN, void, SetStemDirection, (int8_t direction), (direction)) \
    X(C, PLAIN, int8_t, MainViewStemDirection, (), ()) \
    X(C, PLAIN, void, RemoveToolsPalette, (int32_t palette), (palette)) \
    /* Opens the palette of the tool set at the frame (the score's coordinates) with the tools. */ \
    X(C, PLAIN, void, CreateToolsPalette, (const std::vector<int32_t>* tools, int32_t palette, const Platform::CGRect& frame), (tools, palette, frame)) \
    /* The score information panel and the tie and slur panels of a note. */ \
    X(C, PLAIN, void, ShowInfoForScore, (), ()) \
    X(C, PLAIN, void, ShowTieInfoForNoteItem, (CantavoCore::StaffItem* note), (note)) \
    X(C, PLAIN, void, ShowSlurInfoForNoteItem, (CantavoCore::StaffItem* note), (note)) \
    /* Hides the beat counter CreateBeatCounter returned, named by its handle (main thread). */ \
    X(C, PLAIN, void, HideBeatCounterOf, (BeatCounterHandle counter), (counter)) \
    /* Steps the beat counter CreateBeatCounter returned by one beat (main thread). */ \
    X(C, PLAIN, void, AdvanceBeatCounterOf, (BeatCounterHandle counter), (counter)) \
    /* The hub's CloseAllInfoPanels and CloseTextInfoPanels, answered by the main view. */ \
    X(C, HAND, void, CloseAllInfoPanelsOfView, (), ()) \
    X(C, HAND, void, CloseTextInfoPanelsOfView, (), ()) \
    /* The current song changed: the panels of the song that went (score, staff, chord, lyric, tempo) close. */ \
    X(C, HAND, void, CloseSongPanelsOfView, (), ()) \
    /* An item is about to go: every item panel and label editor of it closes (Staff::ForgetItem). */ \
    X(C, PLAIN, void, CloseItemPanelsOf, (CantavoCore::StaffItem* item), (item)) \
    /* The arrow keys (28 left, 29 right, 30 up, 31 down) and the digit keys with the modifier flags. */ \
    X(C, PLAIN, void, HandleArrowKey, (int32_t code), (code)) \
    X(C, PLAIN, void, HandleNumberKey, (int32_t keyCode, uint32_t flags), (keyCode, flags)) \
    /* The activity's countdown panel: made (not yet shown); started from the full time with */ \
    /* the limit, the points taken a second over it and their cap; stopped; the whole seconds */ \
    /* used at its last tick; closed for good. A handle the view no longer has does nothing. */ \
    X(C, PLAIN, CountdownHandle, CreateCountdownPanel, (), ()) \
    X(C, PLAIN, void, StartCountdownPanel, (CountdownHandle panel, int32_t limitSeconds, int32_t penaltyPerSecond, int32_t penaltyLimit), (panel, limitSeconds, penaltyPerSecond, penaltyLimit)) \
    X(C, PLAIN, void, StopCountdownPanel, (CountdownHandle panel), (panel)) \
    X(C, PLAIN, float, CountdownPanelSecondsUsed, (CountdownHandle panel), (panel)) \
    X(C, PLAIN, void, CloseCountdownPanelOf, (CountdownHandle panel), (panel)) \
    /* The activity's example list panel: made for the activity; a row added, a row's score */ \
    /* updated (by identifier); shown in front with the row of a number (from 1) selected, */ \
    /* 0 keeping the selection; its window closed (the panel kept); released; the row of a */ \
    /* number (from 1) selected without bringing the panel forward. */ \
    X(C, PLAIN, ExampleListHandle, CreateExampleListPanel, (CantavoCore::Activity* activity), (activity)) \
    X(C, PLAIN, void, AddExampleListRow, (ExampleListHandle panel, uint32_t identifier, uint32_t points, uint32_t possiblePoints, const std::wstring& name), (panel, identifier, points, possiblePoints, name)) \
    X(C, PLAIN, void, UpdateExampleListScore, (ExampleListHandle panel, uint32_t identifier, uint32_t points, uint32_t possiblePoints), (panel, identifier, points, possiblePoints)) \
    X(C, PLAIN, void, ShowExampleListPanelOf, (ExampleListHandle panel, int32_t selectedNumber), (panel, selectedNumber)) \
    X(C, PLAIN, void, CloseExampleListPanelOf, (ExampleListHandle panel), (panel)) \
    X(C, PLAIN, void, ReleaseExampleListPanelOf, (ExampleListHandle panel), (panel)) \
    X(C, PLAIN, void, SelectExampleListNumber, (ExampleListHandle panel, int32_t number), (panel, number))

// The bottom panel: tool palettes, title tabs, keyboard controls.
#define MELVANE_BOTTOM_PANEL_OPERATIONS(X, C) \
    X(C, PLAIN, void, SetToolsList, (const std::vector<int32_t>* tools, int32_t palette), (tools, palette)) \
    X(C, PLAIN, void, ShowToolPalette, (int32_t palette), (palette)) \
    X(C, PLAIN, void, HideToolPalette, (int32_t palette), (palette)) \
    X(C, PLAIN, void, RemoveAllToolPalettes, (), ()) \
    X(C, PLAIN, bool, ToolsShowing, (int32_t palette), (palette)) \
    X(C, HAND, bool, ChordToolsShowing, (), ()) \
    X(C, HAND, void, ShowChordTools, (), ()) \
    X(C, PLAIN, void, HideToolButtons, (), ()) \
    X(C, PLAIN, void, SetToolButtonHidden, (int32_t button, bool hidden), (button, hidden)) \
    X(C, PLAIN, void, UnselectToolButtons, (), ()) \
    X(C, PLAIN, void, SetKeyToolsID, (int32_t palette), (palette)) \
    X(C, HAND, void, HideKeyboardOctaveControl, (), ()) \
    X(C, HAND, void, ShowKeyboardOctaveControl, (), ()) \
    X(C, PLAIN, void, SetZoomSliderHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, SetZoom, (float zoom), (zoom)) \
    X(C, HAND, void, BottomPanelRequestLayout, (), ()) \
    X(C, HAND, void, BottomPanelRequestRedraw, (), ()) \
    X(C, HAND, void, BottomPanelCloseWithAnimation, (), ()) \
    /* How far the bottom panel is open (1.0 fully); none without a panel. */ \
    X(C, HAND, std::optional<float>, BottomPanelPercentOpen, (), ()) \
    X(C, PLAIN, void, ClearCurrentMessage, (), ()) \
    X(C, PLAIN, void, BottomPanelShowTupletInfo, (), ()) \
    X(C, PLAIN, void, ShowTitleTabView, (), ()) \
    /* One tab a song: a song that has its tab already is shown in it. */ \
    X(C, PLAIN, void, AddTitleTab, (CantavoCore::Song* song), (song)) \
    /* The song's tab takes its title again. */ \
    X(C, PLAIN, void, UpdateSongTitleInTabBar, (CantavoCore::Song* song), (song)) \
    /* The song of a tab read from or saved to the file at that path; none when no tab holds it. */ \
    X(C, PLAIN, CantavoCore::Song*, FindOpenSongOfFile, (const std::string& path), (path)) \
    X(C, PLAIN, void, RemoveTitleTabBar, (), ()) \
    X(C, PLAIN, bool, HasTitleTabBar, (), ()) \
    X(C, PLAIN, int32_t, GetTitleTabCount, (), ()) \
    X(C, PLAIN, void, UserRequestedCloseCurrentSong, (), ()) \
    X(C, PLAIN, bool, CloseSongsBeforeQuitting, (), ()) \
    /* The keyboard's octave control: its size in octaves and the octave it shows. */ \
    X(C, PLAIN, void, ChangeOctaveControllerSize, (int32_t octaves), (octaves)) \
    X(C, PLAIN, void, SetOctaveOffset, (int32_t octave), (octave)) \
    X(C, PLAIN, void, UnselectToolButton, (int32_t palette), (palette)) \
    X(C, PLAIN, void, BottomPanelOpenWithAnimation, (), ()) \
    /* What the right panel's slides ask of the bottom panel. */ \
    X(C, PLAIN, void, ShowToolButtons, (), ()) \
    /* A "Reading..." tab that waits for a song being read; the core gives it \
       the song, or takes it away when nothing could be read. */ \
    X(C, PLAIN, LoadingTabHandle, AddLoadingTab, (const std::wstring& title), (title)) \
    X(C, PLAIN, void, SetSongOfLoadingTab, (LoadingTabHandle tab, CantavoCore::Song* song), (tab, song)) \
    X(C, PLAIN, void, RemoveLoadingTab, (LoadingTabHandle tab), (tab)) \
    X(C, PLAIN, void, HideTitleTabView, (), ()) \
    X(C, PLAIN, void, UnhideTitleTabView, (), ()) \
    X(C, PLAIN, void, UpdateTitleTabBar, (), ())

// The right panel: tempo, metronome, undo and redo, view type.
#define MELVANE_RIGHT_PANEL_OPERATIONS(X, C) \
    X(C, PLAIN, int32_t, GetTempoMSecsPerQNote, (), ()) \
    X(C, PLAIN, void, SetTempoMSecsPerQNote, (int32_t msecs), (msecs)) \
    X(C, PLAIN, bool, GetMetronomeState, (), ()) \
    X(C, PLAIN, void, SetMetronomeState, (bool on), (on)) \
    X(C, PLAIN, bool, GetDividedTicksState, (), ()) \
    X(C, PLAIN, int32_t, GetMetronomeVolume, (), ()) \
    X(C, PLAIN, void, SetShowTools, (bool show), (show)) \
    X(C, PLAIN, void, SetViewType, (int32_t viewType), (viewType)) \
    X(C, PLAIN, void, SetActivity, (CantavoCore::Activity* activity), (activity)) \
    X(C, PLAIN, void, EnableUndoButton, (bool enabled), (enabled)) \
    X(C, PLAIN, void, EnableRedoButton, (bool enabled), (enabled)) \
    X(C, PLAIN, void, ResetUndoRedo, (), ()) \
    /* The right panel shows the song's tempo. */ \
    X(C, HAND, void, RightPanelInitTempo, (CantavoCore::Song* song), (song)) \
    X(C, HAND, void, RightPanelCloseWithAnimation, (), ()) \
    X(C, PLAIN, void, QuitProgram, (), ()) \
    X(C, PLAIN, void, QuitButtonPressed, (), ()) \
    X(C, PLAIN, float, RightPanelPercentOpen, (), ()) \
    X(C, PLAIN, void, SetTempoQNotesPerMinute, (int32_t quarterNotesPerMinute), (quarterNotesPerMinute)) \
    X(C, PLAIN, void, SetClosedPanelActivityTask, (int32_t task), (task)) \
    X(C, PLAIN, void, SetChallengeButtonHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, ShowProgress, (ProgressHandle progress), (progress)) \
    /* Whether the activity of the identifier came from the student's instructor. */ \
    X(C, PLAIN, bool, IsFromInstructor, (uint32_t activityId), (activityId)) \
    /* The class account shown under the student's name; empty for none. */ \
    X(C, PLAIN, void, SetOrvellesName, (const std::wstring& account), (account)) \
    /* The connection error line: a class-service transfer failed or was refused. */ \
    X(C, PLAIN, void, ShowConnectionError, (const std::wstring& message), (message))

// The transport bar.
#define MELVANE_PLAY_BAR_OPERATIONS(X, C) \
    X(C, PLAIN, void, PressPlay, (), ()) \
    X(C, PLAIN, void, PressStop, (), ()) \
    X(C, PLAIN, void, PlayStudentWork, (), ()) \
    X(C, PLAIN, void, ShowPlayStarted, (), ()) \
    X(C, PLAIN, void, SetPausedState, (bool paused), (paused)) \
    X(C, PLAIN, void, SetPlayButtonHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, ShowButtons, (), ()) \
    X(C, PLAIN, void, ClearPreviousButtons, (), ()) \
    X(C, PLAIN, void, CreateButton, (int32_t button, int32_t count, const std::wstring& title), (button, count, title)) \
    X(C, HAND, void, SetPlayBarButtonTitle, (int32_t button, int32_t count, const std::wstring& title), (button, count, title)) \
    X(C, HAND, void, SetPlayBarNeedsDisplay, (bool needsDisplay), (needsDisplay)) \
    X(C, PLAIN, void, ShowLevelChooser, (CantavoCore::Activity* activity), (activity)) \
    /* The transport's state: a play paused, a play running. */ \
    X(C, PLAIN, bool, PlayBarPaused, (), ()) \
    X(C, PLAIN, bool, PlayBarPlaying, (), ()) \
    X(C, PLAIN, void, SetPlayingState, (bool playing), (playing))

// The score header with the staff handles.
#define MELVANE_HEADER_VIEW_OPERATIONS(X, C) \
    X(C, HAND, void, HeaderViewConfigure, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, void, HeaderViewRequestRedraw, (), ()) \
    X(C, PLAIN, void, SetActiveStaff, (CantavoCore::Staff* staff), (staff)) \
    X(C, PLAIN, void, SelectTheActiveStaffHandle, (), ()) \
    X(C, PLAIN, void, SetChordHandleActive, (bool active), (active)) \
    X(C, PLAIN, void, HideStaffInfoButtons, (), ()) \
    X(C, PLAIN, void, ShowStaffInfoButtons, (), ()) \
    X(C, PLAIN, void, CloseStaffInfoPanels, (), ()) \
    X(C, PLAIN, StaffSystemControlHandle, GetIndexedStaffSystemControl, (int32_t index), (index)) \
    /* The score header's frame size; empty without a header. */ \
    X(C, PLAIN, Platform::CGSize, HeaderViewFrame, (), ())

// The header above the score: title, page and margin controls.
#define MELVANE_TOP_HEADER_VIEW_OPERATIONS(X, C) \
    X(C, PLAIN, void, SetStandardTitle, (const std::wstring& title), (title)) \
    X(C, PLAIN, bool, TitleIsFileName, (), ()) \
    X(C, PLAIN, void, TopHeaderViewConfigure, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, void, TopHeaderViewRequestRedraw, (), ()) \
    X(C, PLAIN, void, SetPageNumber, (int32_t page), (page)) \
    X(C, PLAIN, void, SetPageCount, (int32_t count), (count)) \
    X(C, PLAIN, void, SetPageControlHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, SetScrollControlsHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, SetLeftMarginControlHidden, (bool hidden), (hidden)) \
    X(C, PLAIN, void, SetRightMarginControlHidden, (bool hidden), (hidden))

// The view of the on-screen instrument.
#define MELVANE_KEYBOARD_VIEW_OPERATIONS(X, C) \
    X(C, PLAIN, void, ChangeKeyboardStyle, (int32_t style), (style)) \
    X(C, PLAIN, void, SetAsFirstResponder, (), ()) \
    /* The view's frame size, and its redraws for the instrument. */ \
    X(C, PLAIN, Platform::CGSize, KeyboardViewFrame, (), ()) \
    X(C, PLAIN, void, KeyboardViewSetNeedsDisplayInRect, (const Platform::CGRect& rect), (rect)) \
    X(C, PLAIN, void, KeyboardViewRequestRedraw, (), ()) \
    X(C, PLAIN, void, KeyboardViewRequestLayout, (), ())

// The on-screen instrument, a core object the hub holds.
#define MELVANE_KEYBOARD_OPERATIONS(X, C) \
    X(C, PLAIN, int32_t, GetKeyboardLowestPitch, (), ()) \
    X(C, PLAIN, int32_t, GetKeyboardHighestPitch, (), ()) \
    X(C, PLAIN, void, ShowKeyboardRange, (int32_t low, int32_t high), (low, high)) \
    X(C, PLAIN, int32_t, GetKeyboardOctaveCount, (), ()) \
    X(C, PLAIN, void, SetKeyboardOctaveCount, (int32_t count), (count)) \
    X(C, PLAIN, int32_t, GetKeyboardKind, (), ()) \
    X(C, PLAIN, bool, GetKeyboardLatch, (), ()) \
    X(C, PLAIN, void, SetKeyboardLatch, (int32_t mode), (mode)) \
    X(C, PLAIN, int32_t, GetKeyboardLabelStyle, (), ()) \
    X(C, PLAIN, void, SetKeyboardLabelStyle, (int32_t style), (style)) \
    X(C, PLAIN, int32_t, GetKeyboardAnimation, (), ()) \
    X(C, PLAIN, void, SetKeyboardKeyContext, (KeyDefinition* key), (key)) \
    X(C, PLAIN, void, ClearKeyboardMarks, (), ()) \
    X(C, PLAIN, void, MarkKeyboardPitch, (int32_t pitch), (pitch)) \
    X(C, PLAIN, void, HighlightKeyboardPitch, (int32_t pitch), (pitch)) \
    X(C, HAND, void, ShowKeyboardKeyDown, (int32_t pitch), (pitch)) \
    X(C, HAND, void, ShowKeyboardKeyUp, (int32_t pitch), (pitch)) \
    X(C, HAND, void, ReleaseAllKeyboardKeys, (), ()) \
    X(C, PLAIN, void, PressPitch, (int32_t note, int32_t velocity, int32_t channel), (note, velocity, channel)) \
    X(C, PLAIN, void, ReleasePitch, (int32_t note, int32_t velocity, int32_t channel), (note, velocity, channel))

// The notation controller, a core object the hub holds, and its play records.
#define MELVANE_NOTATION_OPERATIONS(X, C) \
    X(C, PLAIN, CantavoCore::Song*, GetNotationSong, (), ()) \
    X(C, PLAIN, bool, SetNotationSong, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, void, DetachNotationSong, (), ()) \
    X(C, PLAIN, void, SetNotationPendingTask, (CantavoCore::Activity* activity, int32_t task), (activity, task)) \
    /* The notation controller's play and stop. */ \
    X(C, HAND, void, NotationPlay, (int32_t mode), (mode)) \
    X(C, HAND, void, NotationStop, (bool flag), (flag)) \
    X(C, PLAIN, void, SetNotationPlayMode, (int32_t mode), (mode)) \
    X(C, PLAIN, bool, IsNotationPlaying, (), ()) \
    X(C, PLAIN, void, NotationRecord, (), ()) \
    X(C, PLAIN, void, NotationStopLiveMetronome, (), ()) \
    X(C, PLAIN, void, NotationStartLiveChord, (CantavoCore::ChordObject* chord), (chord)) \
    X(C, PLAIN, void, NotationPlayInvisibly, (CantavoCore::Song* song), (song)) \
    X(C, PLAIN, void, NotationPlaySoundExport, (const std::string& url, CantavoCore::Song* song), (url, song)) \
    X(C, PLAIN, void, SetNotationPlayTime, (int64_t milliseconds), (milliseconds)) \
    X(C, PLAIN, void, SetNotationPlayStartPoint, (double x, double y), (x, y)) \
    X(C, PLAIN, Platform::CGPoint, GetNotationLastClickPoint, (), ()) \
    /* The item the current mouse press placed or holds; deletions leave it. */ \
    X(C, PLAIN, CantavoCore::StaffItem*, GetNotationItemInHand, (), ()) \
    X(C, PLAIN, void, SetNotationStaffY, (int32_t y), (y)) \
    X(C, PLAIN, void, SetSlurHandleNote, (bool on, CantavoCore::StaffItem* note), (on, note)) \
    X(C, PLAIN, void, SetTieHandleNote, (bool on, CantavoCore::StaffItem* note), (on, note)) \
    X(C, PLAIN, void, ClearNotationObjectList, (), ()) \
    /* The play record keeps the play position in sight (main thread). */ \
    X(C, HAND, void, ScrollToPlayPosition, (CantavoCore::PlayRecord* record, int32_t x, int32_t y), (record, x, y)) \
    /* An item (with the members of its chord) is about to go: the controller's gesture forgets it. */ \
    X(C, PLAIN, void, NotationForgetItem, (CantavoCore::StaffItem* item), (item)) \
    /* A chord symbol is about to go: the controller's gesture forgets it. */ \
    X(C, PLAIN, void, NotationForgetChord, (CantavoCore::ChordObject* chord), (chord)) \
    /* The song's items or chord symbols were replaced wholesale: the gesture forgets every one it named. */ \
    X(C, PLAIN, void, NotationForgetAllItems, (), ()) \
    /* The record is going: the notation stops naming it (the caller holds the play lock). */ \
    X(C, PLAIN, void, ForgetNotationPlayRecord, (CantavoCore::PlayRecord* record), (record)) \
    X(C, PLAIN, void, NotationStopLiveChord, (), ()) \
    X(C, PLAIN, void, NotationStartLiveMetronome, (int32_t tempo, uint32_t volume, bool divided), (tempo, volume, divided)) \
    X(C, PLAIN, void, NotationSetLiveMetronomeTempo, (int32_t tempo, uint32_t volume, bool divided), (tempo, volume, divided)) \
    X(C, PLAIN, void, NotationSetDividedTicks, (bool on), (on)) \
    /* An off-line rendering's step count: the elapsed time of the step in progress. */ \
    X(C, PLAIN, uint64_t, GetNotationOfflineSteps, (), ()) \
    /* The song as a Standard MIDI File; empty when nothing could be written. */ \
    X(C, PLAIN, std::vector<uint8_t>, NotationRenderMIDIFile, (CantavoCore::Song* song), (song)) \
    /* A song edit: the page images of page-view playback are stale. */ \
    X(C, PLAIN, void, InvalidateNotationPageImages, (), ())
