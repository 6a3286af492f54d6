#pragma once
// The song: its staves, beat table, systems and pages, and the settings that
// score items read. Later work on songs completes this class; what is here
// has its full meaning.

#include "core/items/ItemServices.h"
#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/RhythmWord.h"
#include "core/song/RecordedEvent.h"
#include "core/song/SongUndoPoint.h"
#include "core/song/Staff.h"
#include "core/song/SystemStartList.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace AppEngine {
class ListenerBase;
}

struct Point2D;

namespace CantavoCore {

// The two view modes of `Song::layout.viewMode`.
inline constexpr int32_t kPanoramaView = 1; // one long line
inline constexpr int32_t kPageView = 2;     // systems on pages

class Activity;
class BeatTable;
class ChordObject;
class CounterpointStyle;
class PlayRecord;
struct PlayEvent;
struct SongReadOutcome;
class Staff;
class StaffItem;
class StaffItemBar;

// What a song file's activity chunk says about the activity the song was
// made for.
struct SongActivityRecord {
    uint32_t activityId = 0;    // 0 none
    uint16_t value16a = 0;
    uint16_t kind = 0;          // 1 in the first record
    uint32_t value32a = 0;
    uint32_t value32b = 0;
    uint16_t value16b = 0;
    int32_t value32c = 0;
    std::wstring text;          // up to 30 characters
};

// One red marker of a checking error: the beat it stands at, the messages
// it shows, and the top left corner of its 40 x 40 frame in the view.
struct ErrorMarker {
    int32_t beat = 0;
    std::vector<uint32_t> messages;
    double x = 0;
    double y = 0;
};

// Option bits of Song::options.
enum SongOption : uint32_t {
    kSongEditLockAll = 1u << 0,
    kSongShowBeatMarkers = 1u << 3,
    kSongExampleLayout = 1u << 7,
    kSongIgnoreRepeats = 1u << 13,
    kSongInvisiblePlay = 1u << 17,
    kSongCentredExample = 1u << 18,
};

class Song {
public:
    Song();
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // ---- layout and pages: spacing, relayout state, systems, pages and margins
    struct Layout {
        int32_t viewMode = 1;       // 1 panorama, 2 page view
        uint8_t drawnOnce = 0;      // set by the first drawing of the score
        uint8_t printing = 0;       // set while print or PDF output draws
        uint8_t onScreen = 1;       // the song is shown; redraws only then
        int32_t baseNoteSpacing = 50; // width that note spacing starts from
        // Note spacing rule of the width calculation: 257 every note the spacing
        // base, 258 proportional to the value, 515 by table.
        int32_t noteSpacingMode = 515;
        // Direction of the next stem flip; -1 after reading a note record of the
        // old encoding with a down stem.
        int32_t stemFlipState = 0;
        // Chord arrangement leaves stem directions alone.
        uint8_t noAutoChordStems = 0;
        // Unison heads are set apart by the head glyph's width instead of 12.
        uint8_t unisonByGlyphWidth = 0;
        // Notes and rests draw coloured lines to the previous note or rest of
        // their voice.
        uint8_t showVoices = 0;
        // Page view: the system being drawn and the page's vertical offset, from
        // which the staves take the top of the area being drawn.
        int32_t drawingSystemIndex = 0;
        int32_t drawingYOffset = 0;
        // Sideways offsets shared by every staff's notes and rests at a time.
        std::map<int32_t, int32_t> keyedOffsets;
        uint8_t keyedOffsetsPending = 0;    // the keyed offset table must be built again
        // Measure numbers: 1 every bar line, 2 multiples of 5, 4 of 3, 5 of 4.
        int32_t measureNumbering = 2;
        int32_t scoreScale = 144;
        // Margins in thousandths of the score scale.
        int32_t firstSystemLeftMargin = 500;
        int32_t systemLeftMargin = 500;
        int32_t savedLeftMargin = 500;
        int32_t rightMargin = 500;
        int32_t currentPage = 1;
        double pageHeight = 792;   // page size in points, with pageWidth
        SystemStartList systemStarts;  // increasing start positions
        std::vector<int32_t> systemHeights;
        std::vector<int32_t> pageFirstSystems;
        uint8_t textPlacementMode = 0;
        double pageWidth = 612;        // page size in points
        int32_t scaling = 100;         // display scaling in percent; zoom = scaling / 100
        uint32_t scrollOffset = 0;     // the notation view's horizontal scroll offset when last fetched
        int32_t pageStartSystem = 0;
        int32_t lastRelayoutFirstBeat = 0;
        int32_t firstVisibleBeat = 0;
        int32_t lastRelayoutLastBeat = 0;
        int32_t lastVisibleBeat = INT32_MAX;
        uint8_t pageLayoutPending = 1;
        uint8_t slurLayoutPending = 0;
        uint8_t relayoutAgain = 0;
        // Counts the relayouts: a note's syllable room holds for the one that
        // claimed it; whether the current one gave any note room.
        uint32_t lyricRoomPass = 0;
        // Counts the finished relayouts: what was built from the placement
        // of one holds until the next.
        uint32_t relayoutsDone = 0;
        uint8_t lyricRoomClaimed = 0;
        uint8_t slurCurvesPending = 0;
        int32_t pageCount = 1;
        uint8_t landscape = 0;
        int32_t savedViewMode = 0;
        uint8_t showIntervalsWithBass = 0;
        int32_t totalItemCount = 0;
        std::vector<int32_t> systemOffsets;
        int32_t defaultSystemHeight = 250;
        int32_t savedFirstSystemHeight = 76;
        uint8_t leftMarginAdjusted = 0;
        float zoom = 1.0f;
        int32_t contentExtent = 300;    // right end of the music plus 300, from the last relayout
        float topHidden = 0;            // the height of the score hidden above the view, whole
        int32_t currentMeasureNumber = 0; // page drawing: the number of the last bar line passed
        uint8_t showPageNumbers = 0;    // page view draws the page number under each page
    } layout;

    // ---- fonts of lyrics, text items and score texts
    struct Fonts {
        std::wstring textFontName = L"Helvetica";
        int32_t textFontSize = 16;
        int32_t scoreTextFontSize = 16;
        int32_t textFontStyle = 0;
    } fonts;

    // ---- what the staves' timing passes found
    struct Timing {
        int32_t firstBeatInMeasure = 1; // beat of its measure the piece starts on
        int32_t timingMaximum = 0;      // greatest pickup remainder of the staves, in ticks
        int32_t songLengthBeats = 1;    // greatest beat count of the staves
    } timing;

    // ---- playback and sound; the play timer's thread reads the atomic fields
    struct Playback {
        int16_t tempoPeriod = 600;    // milliseconds per quarter note (1 to 32767)
        StaffItem* positionMarkerItem = nullptr; // the item being played
        StaffItem* positionMarkerTarget = nullptr;
        uint16_t playStartCode = 30000; // 2 while a play from the beginning is asked
        uint8_t playChordsFlag = 1;
        std::atomic<uint8_t> metronomeOn{0};  // read by the play timer's thread
        uint16_t temperament = 0;       // 0 none, 1 to 7 the temperament list
        uint16_t playFromBeat = 1;      // 1 = from the start
        uint8_t playResetFlag = 1;          // set by the playback-state reset
        int32_t heldNoteHandle = 0;         // the note sounding from a key held in live input
        int32_t heldNoteInstrument = 0;
        int32_t heldNotePitch = 0;          // 0 when none sounds
        int32_t heldNoteChannel = 0;
        // Read by the play timer's thread.
        std::atomic<int32_t> playPosition{0};
        uint8_t beatMarkerTarget = 0;
        uint8_t observeRepeats = 1;
        uint8_t liveModePlayRecord = 0;
        PlayRecord* cachedPlayRecord = nullptr; // owned; rebuilt when `changed` is set
        uint16_t playDisplayFlags = 4;
        uint16_t playbackCode = 0;
        uint8_t pickupStart = 0;        // measure 1 starts after beat 1 (a performance's count-in)
        int8_t soundingPitchOffset = 0; // semitones added to every sounded note (-1 for A = 415 Hz)

        uint8_t loopPlayback = 0;       // a play record starts again at its end
        int16_t playToBeat = 30000;     // playback ends before this beat
        uint8_t dividedTicksOn = 0;     // written by the play record builder
        uint8_t continueFlag = 1;       // 0: a play record stops after each slot
        int64_t playLength = 0;         // ms, written by the play record builder
    } playback;

    // ---- chord symbols: their chain, row, font and sound
    struct Chords {
        std::wstring chordFontName = L"Helvetica";
        int32_t chordFontSize = 20;
        uint8_t boxedChords = 0;        // a box is drawn around every chord name
        uint8_t chordDrag = 0;          // a chord symbol is being dragged
        int32_t chordInstrument = 12;   // General MIDI program, from 1
        int32_t chordChannel = 14;
        int32_t chordVolume = 80;
        uint16_t defaultPlayPattern = 212;
        int32_t chordLineY = 14;        // the chord-symbol row above the top staff
        int32_t currentBeat = 1;            // the caret's beat; a new chord symbol goes there
        int32_t chordFontStyle = 0;
        int32_t chordRowSystemLimit = 0;
        ChordObject* firstChord = nullptr;  // owned chain of chord symbols
        ChordObject* lastChord = nullptr;
        uint8_t chordLineShown = 1;
        uint8_t chordSymbolsHidden = 0;
        int32_t chordLineHit = 0;
    } chords;

    // ---- selection, clipboard and staff merging
    struct Selection {
        Staff* staffToMerge = nullptr;
        StaffItem* copiedItemsMark = nullptr;    // the last item entry or a staff copy placed
        uint8_t showTieWarnings = 1;        // the selection commands show their tie warnings
        uint8_t staffMergePending = 0;
    } selection;

    // ---- note entry, live input and recording; the timer thread reads `recording`
    struct Input {
        StaffItem* studentNote = nullptr;        // the student staff's current note
        // The staff a two-staff example leaves for the student to play
        // live; not owned, forgotten when the staff goes.
        Staff* liveInputStaff = nullptr;
        // Items of a tuplet under step entry; the first pendingTupletCount are used.
        StaffItem* pendingTupletItems[32] = {};
        int16_t pendingTupletCount = 0;
        RhythmWord entryTupletRatio{};           // tuplet ratio of step entry; 0:0 none
        int32_t pendingAccidental = 0;      // 1 to 6 for the next clicked note, 0 none
        int32_t liveInputCounter = 0;
        std::vector<uint32_t> queuedTaskCodes;
        int32_t tapCount = 0;
        int32_t tapLimit = 0;
        uint64_t liveTime = 0;              // milliseconds of the last key press of entry or live input
        int32_t liveInputNote = 0;
        uint8_t liveInputFlagC = 0;
        uint8_t liveInputFlagD = 0;
        int32_t liveInputValueA = 0;
        int32_t liveInputValueB = 0;
        int32_t quantizeSetting = 5;
        // Set while a file's notes are transcribed: their onsets are exact,
        // so a beat whose onsets lie on the grid is written as they stand.
        bool transcribingFile = false;
        // Read by the play timer's thread.
        std::atomic<uint8_t> recording{0};
        int32_t recordingStartBeat = 0;
        uint8_t recordingStopped = 0;
        uint64_t recordingStartMs = 0;
        int32_t recordingStartLateness = 0;
        uint8_t liveInputFlagE = 0;
        int32_t liveInputValueC = 0;
        uint16_t entryTupletDurationCode = 0;
        uint8_t liveInputFlagF = 0;
        // The events of the current recording; the first tapCount are used.
        std::vector<std::unique_ptr<RecordedEvent>> recordedEvents;

        uint32_t lastEnteredPitch = 0;      // pitch code of the last note entered from an instrument
    } input;

    // ---- undo snapshots and the change stamps they compare
    struct Undo {
        uint64_t changeStamp = 0;           // time of the last deletion of items
        int32_t redoCount = 0;
        uint64_t structureStamp = 0;        // time of the last change of the staff list
        Song* undoRing[4] = {};             // owned undo snapshots
        int32_t undoCount = 0;
        int32_t undoRingIndex = 0;
        // Bumped by every change of the chord-symbol chain and of the staff
        // list; a snapshot copies what moved since it was taken.
        uint64_t chordGeneration = 0;
        uint64_t staffListGeneration = 0;
    } undo;

    // ---- what the song file's header and chunks keep, and the activity records
    struct Document {
        // The file's scale value: note records restore accidental offsets only
        // when it is 2 (what the writer stores).
        uint16_t fileScale = 2;
        int32_t savedActiveStaffY = 0;      // the active staff's y when written
        uint32_t activeStaffId = 0;
        SongActivityRecord activityRecord;
        SongActivityRecord secondActivityRecord;
        uint8_t headerFlagA = 1;
        int32_t extractedPartCount = 1;
        std::vector<uint16_t> headerValueList;
        uint16_t savedPoints = 0;
        uint16_t savedResult = 0;
        uint8_t headerFlagB = 0;
        uint16_t fileFormatCode = 0;
        int32_t headerValueA = 296;
        uint8_t headerFlagC = 1;
        uint32_t saveTime = 0;
        uint32_t headerActivityId = 0;
        std::wstring fileName;
        std::wstring fileURL;       // where the song was read from or last saved
        uint8_t headerFlagD = 1;
        // Header bytes kept for the song file: a song byte (116), the page
        // layout flag (117) and a flag held as 0 or 255 (175).
        uint8_t headerByteE = 0;
        uint8_t pageLayoutFlag = 1;
        uint8_t headerFlagE = 0;
        uint32_t reserved = 0;
        // The title and the file name were set or made ("Untitled" on first
        // request); a song read or named has both.
        uint8_t titleSet = 0;
        uint8_t fileNameSet = 0;

        // The kind the song's file was read as ('MV2f', 'MV3f' ...); 0 for
        // a song not read from a file. Old formats are never written over.
        uint32_t fileKind = 0;
    } document;

    // ---- fields the items read --------------------------------------------
    // The music changed since the play record was built.
    uint8_t changed = 1;
    uint8_t unsaved = 0;        // changes not yet saved
    // Cleared while a composer writes into the song, set again when it is done.
    uint8_t composingFlag = 1;
    BeatTable* beatTable = nullptr;     // owned
    std::vector<Staff*> staves;         // owned
    // Markers of the counterpoint and grading errors, in the order made.
    std::vector<ErrorMarker> errorViews;

    Staff* activeStaff = nullptr;       // the staff that edits go to; not owned

    // ---- items and staves that the song names without owning them -------------
    // A staff forgets each of these when the item or staff goes.
    Staff* longestStaff = nullptr;

    // ---- playback requests ---------------------------------------------------
    // What the listener of a play from the beginning does: play from beat 1
    // with a play record built again.
    void PlayFromBeginningRequested();
    // Empties the keyed offset table and every staff's note and rest offsets.
    void ResetKeyedPositions();
    // Gives the pending tuplet items their ratio back and empties the list.
    void ClearTupletItemList();
    // Clears every pointer of the song and its staves that names the staff,
    // before the staff goes.
    void ForgetStaff(Staff* staff);

    // ---- staves -------------------------------------------------------------
    // Takes ownership of a staff made elsewhere (a clone, a file's staff):
    // it gets the next id and becomes active; its place stays as it is.
    void AppendStaff(Staff* staff);
    // Appends each of them as AppendStaff does, the last becoming active,
    // with one walk over the list for the active mark.
    void AppendStaves(const std::vector<Staff*>& added);
    // The active staff; the first staff when none was made active.
    Staff* GetActiveStaff() const;

    // ---- placement of items by the pointer (SongPlacement.cpp) ---------------
    void EnableSwipeLeftGesture();
    // On while a text item is dragged: the drawing then shows text positions.
    void SetTextPlacementMode(bool on);
    // The system's left margin in view units (divided by the layout zoom).
    double GetSystemLeftMarginInView(int32_t systemIndex) const;
    // Beat at a horizontal position; 1 below x 1 or without a beat table.
    int32_t GetBeatAtPosition(int32_t x) const;
    // The code of the item a palette tool enters; 0 for a tool that enters none.
    static int32_t GetItemTypeForTool(int32_t tool);
    // Start position of the system; 0x7FFFFFFF past the list.
    int32_t GetSystemStartPosition(int32_t systemIndex) const;
    // The system's top on the current page (page 1's first top, then the
    // page's advances), before the page the sum of the advances less the
    // pages before the current one; no 40 rule.
    int32_t GetSystemYOnPage(int32_t systemIndex) const;
    // Quarter notes per minute from the tempo period, truncated.
    int32_t GetTempoBPM() const;
    // Maps a point of the view to score coordinates and returns the active
    // staff (null for a song without staves).
    Staff* LocatePoint(int32_t* beat, int32_t* system, int32_t* x, int32_t* xFromBeat,
                       int32_t* yFromStaff, double pointX, double pointY);
    void RelayoutAll();
    // The system of the current page that holds y; 0 in panorama view.
    // Reads system tops, which may raise an advance (the 40 rule).
    int32_t SystemAtY(double y);

    // ---- operations ----------------------------------------------------------
    void ApplyMeasureSpacing(StaffItemBar* previousBar, StaffItemBar* bar, int32_t perMille);
    std::vector<std::wstring>* CollectLabelTexts();
    void DeselectStaffItems();
    // The system whose range of starts holds x, looking only while the starts
    // increase; past every range the last system (the last start is the end
    // of the music); 0 for a negative x or no systems.
    int32_t FindSystemForPosition(int32_t x) const;
    int32_t GetBeatPosition(int beat) const;
    int32_t GetCurrentPageFirstSystem() const;
    // The top of the current page's first system (main thread; it also
    // publishes the value for the play timer's thread).
    float GetCurrentPageTop();
    FontRef GetLabelFont();
    // The font new labels of this song start with, and items without a label show.
    void SetLabelFont(FontRef font) { m_labelFont = std::move(font); }
    FontRef GetScoreTextFont();
    int32_t GetSystemHeight(int32_t systemIndex) const;
    int32_t GetSystemLeftMargin(int32_t systemIndex) const;
    void MarkChanged();
    // Every change of the chord-symbol chain or of the staff list calls one.
    void StampChordsChanged() { undo.chordGeneration = NextUndoGeneration(); }
    void StampStaffListChanged() { undo.staffListGeneration = NextUndoGeneration(); }
    int32_t GetKeyedValue(int32_t time) const;
    void SetKeyedValue(int32_t time, int32_t offset);
    void RedrawVisibleArea();
    void Refresh();
    void RelayoutFromStart();
    void ShowErrorAtBeat(int32_t beat, uint32_t message);

    // ---- values that rests read (StaffContext.cpp) ---------------------------
    // The horizontal space of one beat: the spacing base (35 without a
    // staff) x the beat value of the active staff's meter at beat 1 / 16.
    int32_t GetTempoInMeterUnits();
    // Width of the clef and key area that starts a system at the beat.
    int32_t GetSystemHeaderWidth(int32_t beat);
    // The header widths at the beat and at the next one, as two calls of
    // GetSystemHeaderWidth would give them (atNextBeat may be null).
    void GetSystemHeaderWidths(int32_t beat, int32_t* atBeat, int32_t* atNextBeat);
    // While one lives, header widths asked at rising beats resume each
    // staff's search where the last one stopped, so a walk over all the
    // breaks of a song reads each chain once.
    class HeaderWidthSweep {
    public:
        explicit HeaderWidthSweep(Song& song);
        ~HeaderWidthSweep();
        HeaderWidthSweep(const HeaderWidthSweep&) = delete;
        HeaderWidthSweep& operator=(const HeaderWidthSweep&) = delete;

    private:
        Song& m_song;
    };

    // ---- chord symbols and their play patterns (SongChords.cpp) -------------
    // The chord symbols' font, made from the name and size on first use.
    FontRef GetChordFont();
    // Drops the cached chord font, so that a changed name or size shows.
    void ForgetChordFont();
    // Left margin, in view units, of the system that holds the beat.
    float GetBeatLeftMarginInView(int32_t beat) const;
    // Of the beat at x and its two neighbours, the one nearest to x; a
    // neighbour wins only when strictly nearer. 1 below x 1 or without a table.
    int32_t FindNearestBeatAtPosition(int32_t x) const;
    // Milliseconds per quarter in force at the beat.
    int32_t GetTempoAt(int32_t beat) const;
    // The key in force at the beat on the active staff: the key of the key
    // signature item in force there, else the staff's own key; C major
    // without a staff.
    void GetKeyAtBeat(KeyDefinition* out, int32_t beat) const;
    void SetTempoPeriod(int32_t msPerQuarter);
    // Times of every staff's items from their durations, from 0.
    void RecalculateTimingAll();

    // ---- timing and the beat table (SongTiming.cpp) -----------------------------
    // The meter at the beat of the active staff; 4/4 without one.
    void GetMeterAt(int beat, MeterDefinition* out) const;
    // The width of a beat: the note spacing base, scaled by the beat value
    // of the active staff's time signature in force at beat 1.
    int32_t GetDefaultBeatWidth() const;
    // The widest run of items other than notes and rests from beat `from` to
    // beat `to` over all staves (the beat spacing leaves it room).
    int32_t GetWidestNonNoteRun(int from, int to) const;
    bool AnyStaffHasShortFirstMeasure();
    // Every staff's timing pass over the range; the song's length follows.
    void RecalculateTiming(int first, int last);
    // Rewrites the top staff's notes of a play-pattern song, written over a
    // C chord, so that it sounds the chord.
    void FitPatternToChord(ChordObject* chord);
    void SetInstrumentOfAllStaves(int32_t channel, int32_t instrument);
    void SetVolumeOfAllStaves(int32_t volume);

    // ---- text items and lyrics (SongText.cpp) --------------------------------
    struct PageWidthAndZoom {
        int32_t width = 0;         // 2 x page width / zoom, cut
        float zoom = 1.0f;
    };
    PageWidthAndZoom GetPageWidthAndZoom() const;
    // What GetSystemStartPosition gives for a system outside the list.
    static constexpr int32_t kPastSystemList = 0x7FFFFFFF;
    // A system's start, 0 for a system outside the list (a song not broken
    // into systems starts at 0).
    int32_t GetSystemStartOrZero(int32_t systemIndex) const;
    // The font of lyrics and text items, made from the text font name and
    // size and kept until either changes.
    FontRef GetTextFont();
    // Stores the notation view's horizontal scroll offset and returns it.
    uint32_t FetchScrollOffset();
    // Start of the system that holds x; 0 with fewer than two systems.
    int32_t GetSystemStartForPosition(int32_t x) const;
    // Another name of FindSystemForPosition.
    int32_t FindSystemInFirstRunForPosition(int32_t position) const;
    // The beat table's system of the beat at x; 0 before the first beat.
    int32_t GetSystemOfPosition(int32_t x) const;
    // The beat at x counted from the first beat of the system (beats past
    // the table at the default width); 1 below x 1 or without a beat table.
    int32_t GetBeatAtPositionInSystem(int32_t x, int32_t systemIndex) const;

    // ---- chord names as answer choices (SongChoices.cpp) --------------------
    // The distinct chord names of the song's chord symbols (kept names
    // first), sorted, for answer boxes; mode 1 drops the trailing inversion
    // figures. Each chord symbol takes the number of its displayed name.
    void CollectChordNameChoices(std::vector<std::wstring>& choices, uint8_t mode);
    // Numbers the chord symbols whose name is hidden by the first answer
    // equal to the kept name (mode 1: to its numeral and quality mark).
    void AssignChordChoiceNumbers(const std::vector<std::wstring>& choices, uint8_t mode);

    // ---- the rest of the song object: owner links, records, input, pages, undo ----
    int32_t nextStaffY = 130;
    uint32_t nextStaffId = 1;
    Activity* owningActivity = nullptr; // not owned
    // The option bits (SongOption); the timer thread reads bit 17.
    std::atomic<uint32_t> options{0};
    std::wstring title = L"Untitled";

    // Appends this song's own listener to the list of a play from the beginning.
    void RegisterListeners();
    void ClearActivityIdRecords();
    bool HasActivityId() const { return document.activityRecord.activityId != 0; }
    void CopyActivityIdRecord(SongActivityRecord& out) const { out = document.activityRecord; }
    // Deletes every undo snapshot, zeroes the counts and disables the Undo
    // and Redo controls.
    void ClearUndoHistory();
    void EmptyPlayRecordHook() {}
    void EmptyNotationHook() {}
    void EmptyTemperamentHook() {}

    // ---- selection, clipboards and deletion (SongSelection.cpp) ------------------
    // Takes the chord symbol and puts it at currentBeat, in place of one there.
    void AddChord(ChordObject* chord);
    // Links the chord symbol after the last one, whose beat is before its
    // own (a reader's), keeping the last one known: no walk for each.
    void AppendChord(ChordObject* chord);
    void DeselectAll();
    // Every chord but keep's loses its selection; text items stay as they are.
    void DeselectAllExcept(StaffItem* keep);
    void SelectAll();
    void SelectAllText();
    void SelectAllLyricText();
    void SelectAllForTrack();
    void SelectAllChords();
    // The active staff's first selected item or text item, then the other
    // staves' in list order.
    StaffItem* GetFirstSelectedItem();
    StaffItem* GetNoteWithSelectedSlur();
    void CopySelection();
    void PasteClipboard();
    // Delete (Cut is Copy, then Delete); false when nothing went.
    bool DeleteSelection();
    void StartInsertionBlinker();
    void MoveInsertionBlinkerToActiveStaff();
    void DisableSwipeLeftOnMouseDown();
    // Rubber band on mouse up: the staves' items inside it, else the chord
    // symbols inside it.
    void SelectInRect(double originX, double originY, double width, double height);
    void NudgeSelection(int dx, int dy);
    // The song's part of a press in the score: the staff under the point
    // becomes active, else a press near a chord row with chord input ready
    // sets chordLineHit.
    void HandleMouseDown(double x, double y);
    void MouseDraggedOnStaves(Point2D point);
    void MouseUpOnStaves(Point2D point);
    // The active staff's insertion point, left (negative) or right.
    void MoveInsertionPoint(int32_t steps);
    // The active staff's selection command, then a redraw; nothing without one.
    void SelectOnActiveStaff(void (Staff::*select)());

    // ---- systems, pages and view modes (SongSystems.cpp, SongViewModes.cpp) ----
    // System lookups. The last start is the end of the music.
    int32_t GetBeatSystem(int32_t beat) const;
    // Maintenance of the lists by the re-indexing and the breaking pass.
    void ResetSystemLists();
    void AppendSystemStart(float x);
    void AppendSystemOffset(int32_t width);
    void ResetPageList();
    void SetPageFirstSystem(int32_t page, int32_t system);
    void UpdateCurrentPageFirstSystem();
    void StorePageCount(int32_t count);
    void ClearStaffSystemCounters();
    void IncrementStaffSystemCounters();
    void DecrementStaffSystemCounters();
    // Page lookups.
    int32_t GetPageFirstSystem(int32_t page) const;
    // The advance a page's drawing gives a system: the listed one, past the
    // list the song's default, as the drawing lists it.
    int32_t GetSystemAdvanceAsDrawn(int32_t systemIndex) const;
    // The top of a system on the page the pages list gives it, as its
    // page's drawing places it before the 40 rule.
    int64_t GetSystemTopOnItsPage(int32_t systemIndex) const;
    int32_t GetPageFirstBeat(int32_t page) const;
    int32_t GetPageOfPosition(int32_t x) const;
    int32_t GetPlayLimitBeat() const;
    // Vertical placement. A system top below 40 (after at least two
    // advances) raises the last advance so that the top is 40.
    int32_t GetSystemTop(int32_t systemIndex);
    int32_t GetBeatMarkerSystemY(int32_t systemIndex, int32_t page);
    int32_t GetSystemYForBeat(int32_t beat) const;
    int32_t GetSystemLowestY(int32_t systemIndex) const;
    // A page cut into bands one sheet of paper tall: a system taller than
    // its page goes on, on the next sheet, from the gap between two staves.
    // Band k shows the page's drawing from `top` to `bottom` (view units of
    // the page) moved up by `shift`, so that its first staff stands where
    // the page's first staff does. A page that fits is one band from 0 on.
    struct PageBand {
        int32_t top = 0;
        int32_t bottom = INT32_MAX;
        int32_t shift = 0;
    };
    std::vector<PageBand> GetPageBands(int32_t page);
    // The page's last system with music (GetPageLastSystem may name the
    // end-of-music entry of the starts list).
    int32_t GetPageLastDrawnSystem(int32_t page) const;
    // The page view's height: one and a half pages, or more when a page's
    // staves reach further down.
    double GetPageViewHeight();
    // Only for a system that exists.
    void SetSystemHeight(int32_t systemIndex, float advance);
    // In panorama every item of every staff stands in system 0 at its
    // height: set at each relayout and height change.
    void StampPanoramaSystems();
    void AdjustSystemHeight(int32_t systemIndex, float amount);
    // Margins and extents.
    float GetFirstSystemLeftMargin();
    float GetFirstSystemLeftMarginInView();
    float GetRightMarginInView() const;
    int32_t GetSystemExtent(int32_t systemIndex) const;
    PageWidthAndZoom GetPageHeightAndZoom() const;
    int32_t GetPageHeight() const;
    void SetFirstSystemLeftMarginFromOffset(float x);
    void SetSystemLeftMarginFromOffset(float x);
    void SetRightMarginFromOffset(float x);
    // Spacing queries of the staff layout.
    int32_t GetMusicWidthBetweenBeats(int32_t first, int32_t last) const;
    // The width left in the item's beat after the widest run of items at
    // or after its time on any staff. Meant to be asked item after item in
    // time order: each staff keeps where its last walk stopped.
    int32_t GetFreeSpaceInBeat(StaffItem* item);
    // Drawing a page.
    void ResetStaffDrawState();
    void SetPageStartItems();
    void AdvanceDrawingSystem();
    // Lists the default advance for each system before `end` that has none
    // yet, as drawing the pages in turn does.
    void ListSystemAdvancesBefore(int32_t end);
    int32_t GetDrawingSystemOffset() const;
    void DrawSystemStartBar(int32_t systemIndex);
    void AssignBeatSystems();
    // Gives every other staff the break that the longest staff made at the
    // item. Runs SystemBreakPropagation.
    void PropagateSystemBreak(Staff* longest, StaffItem* breakItem);
    // Every staff's automatic system-start items of the range go.
    void RemoveSystemStartItemsAll(int32_t first = 0, int32_t last = 2147483647);
    // The current page's top for the play timer's thread, which must not
    // read the system lists: the main thread keeps it up to date.
    int32_t GetPublishedPageTop() const { return m_publishedPageTop.load(std::memory_order_acquire); }
    void PublishPageTop();

    // View modes, page turning and scrolling.
    void SetViewMode(int32_t mode);
    void ConfigureViewForViewMode();
    void CenterMusicInPanorama();
    bool ShouldClipDrawingToView() const;
    void GoToPage(int32_t page);
    void EnsureVisibleRangeLaidOut();
    void ScrollToPlayStart();
    void SetPageSize(double width, double height);
    void SetPageOrientation(bool landscapeOrientation);

    // ---- staff list and active staff (SongStaffList.cpp) ----------------------
    // Staff flag bits that make AddStaff build a guide staff.
    static constexpr uint32_t kGuideStaffFlags = 0x60;
    // A vertical search never finds a staff this far or farther away.
    static constexpr int32_t kStaffSearchBound = 10000;

    // A new staff below the others, made active; a guide staff for the guide
    // flags. The song owns it.
    Staff* AddStaff(uint32_t flags);
    // Deletes the active staff; the first staff becomes active.
    void RemoveActiveStaff();
    // Takes the student staves out of the list without deleting them.
    void DropStudentStavesFromList();
    Staff* GetStaff(int32_t index) const;
    Staff* GetStaffById(uint32_t id) const;
    Staff* GetStaffAfter(const Staff* staff) const;
    // The nearest staff whose y is greater than y.
    Staff* GetNextStaff(int32_t y) const;
    Staff* GetStaffBelow(const Staff* staff) const;
    // With null the lowest staff.
    Staff* GetStaffAbove(const Staff* staff) const;
    Staff* GetTopStaff() const;
    Staff* GetBottomStaff() const;
    int32_t GetLowestY() const;
    Staff* FindStudentStaffBelow(int32_t y) const;
    Staff* FindReadOnlyStaffBelow(int32_t y) const;
    int32_t CountReadOnlyStaves() const;
    Staff* FindFirstSoundingStaff() const;
    Staff* FindLongestStaff();
    bool IsLongestStaff(Staff* staff);
    int32_t GetScoreWidth() const;
    void UpdateJoinedStaves();
    void SetActiveStaff(Staff* staff);
    void GetActiveKey(KeyDefinition* out) const;
    void GetActiveMeter(MeterDefinition* out) const;
    void GetActiveClef(ClefDefinition* out) const;
    // The active staff's spelling of a MIDI note number; 0 without an active staff.
    int PitchFromMidiNote(int note) const;
    StaffItem* GetActiveStaffFirstNote() const;
    // The first note of the active staff after the 1-based item index; the
    // index becomes the note's. Null at the end or without an active staff.
    StaffItem* NextActiveStaffNoteFromIndex(int* index) const;
    void BeginStaffMerge(Staff* staff);
    void CancelStaffMerge();
    void MergeStaffAtClick(Staff* clicked);
    // Copies the source's notes and rests into the target as further voices;
    // nothing is merged when the two would need more than 8 voices.
    void MergeStaffInto(Staff* source, Staff* target);
    // The widest first clef, key signature and time signature of the staves.
    int32_t GetMaxClefWidth() const;
    int32_t GetMaxKeySignatureWidth() const;
    int32_t GetMaxTimeSignatureWidth() const;

    // ---- relayout (SongRelayout.cpp) ---------------------------------------------
    static constexpr int32_t kWholeRange = 2147483647;
    static constexpr int32_t kFromStartRange = 134217727;
    // How often one relayout repeats itself when a step asks for another pass.
    static constexpr int kMaxRelayoutRepeats = 4;

    void Relayout(int32_t first, int32_t last);
    // While one lives, Relayout leaves the song as it is: a reader or a
    // song-wide command whose steps each ask for a relayout (a clef change,
    // the beaming of one staff) lays the song out once when it is done,
    // instead of after every step, which made long files quadratic. Whoever
    // holds the layout lays the song out after letting it go.
    class LayoutHold {
    public:
        explicit LayoutHold(Song& song) : m_song(song) { ++m_song.m_layoutHolds; }
        ~LayoutHold() { --m_song.m_layoutHolds; }
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        Song& m_song;
    };
    // Holds take no effect: every step lays the song out at once. Kept so
    // that tests compare the one layout at the end with a layout after
    // every step.
    bool layoutAfterEveryStep = false;
    int32_t GetBeatWidthForActiveMeter() const;
    void RebuildKeyedPositions();
    void EraseKeyedValue(int32_t key);
    void SetPageLayoutPending(uint8_t value);
    // Inline: the placement asks it of every bar line and every note inside a beat.
    bool IsPageLayoutPending() const { return layout.viewMode != kPanoramaView && layout.pageLayoutPending; }
    void UpdateVisibleBeats(int32_t scrollOffsetInView);
    // Bar lines at one time on several staves move to the rightmost of them.
    void AlignBarLines();
    // The same as AlignBarLines, walking every other staff from its first
    // item for every bar line; kept as the reference the tests compare with.
    void AlignBarLinesByWalk();
    // The display scaling in percent; a stored value of 0 or less counts as 100.
    int32_t GetScalingPercent() const { return layout.scaling > 0 ? layout.scaling : 100; }
    // The factor every page size and margin is divided by to give view units:
    // the scaling, never the screen's zoom, so that a page holds the same
    // music on the screen at any zoom and on paper.
    float GetLayoutZoom() const { return static_cast<float>(GetScalingPercent()) / 100.0f; }

    // ---- song-wide staff commands (SongStaffCommands.cpp) -----------------------
    // Formatting passes over the active staff or every staff.
    void AutobarActiveStaff();
    void AutobarAll();
    void AutobeamActiveStaff();
    void AutobeamAll();
    void AutostemActiveStaff();
    void AutostemAll();
    void ArrangeChordsAll();
    void LayoutSlursAll();
    // Every staff keeps only its leading clef, key and time signature.
    void ClearAllMusic();
    // Commands on the selection: each staff with selected items runs the
    // staff operation; the apply commands set the staff's current value first.
    void ModifySelectedItems(int16_t code, int32_t value);
    void ApplyItemTypeToSelection(uint32_t itemType);
    void ApplyNoteTypeToSelection(uint32_t itemType);
    void ApplyBarTypeToSelection(uint32_t barType);
    void ApplyClefToSelection(const ClefDefinition& newClef);
    void ApplyKeyToSelection(const KeyDefinition& newKey);
    void ApplyMeterToSelection(const MeterDefinition& newMeter);
    void ApplyVolumeToSelectedNotes(StaffItem* model);
    void ApplyGraceCueToSelected(StaffItem* model);
    // Each staff decides by itself between on and off; nothing at all
    // happens when no staff has a selected note.
    void BeamUnbeam();
    void SlurUnslur();
    void TieUntie();
    // Down on the first call, up on the next, and so on.
    void FlipStems();
    // Selection queries.
    bool HasSelectedNotes() const;
    bool HasSelectedRests() const;
    bool HasSelectedBarLine() const;
    bool HasSelection() const;
    // Kind (3 symbol or 14 performance direction) of the first selected such
    // item in staff order; 0 for none.
    int16_t GetSelectedSymbolKind() const;
    // Key, meter and clef of every staff or of the staff an activity writes into.
    void ChangeKeyAll(const KeyDefinition& newKey);
    void ChangeMeterAll(const MeterDefinition& newMeter);
    void SetTopStaffClef(const ClefDefinition& newClef);
    void SetReadOnlyStaffKey(const KeyDefinition& newKey);
    void SetStudentStaffKey(const KeyDefinition& newKey);
    void SetReadOnlyStaffMeter(const MeterDefinition& newMeter);
    void SetStudentStaffMeter(const MeterDefinition& newMeter);
    void TransposeChords(int16_t delta);
    // Sound, instruments, locks and display of every staff.
    // A staff outside the song still gets its sound on; every staff of the song goes off.
    void SoundOnlyStaff(Staff* only);
    void SoundOnAllStaves();
    void SetInstrumentForAllStaves(int32_t instrumentNumber);
    void SetLyricDragLockAll(bool locked);
    // Locks every staff against editing, or unlocks them all (also staves
    // locked one by one); the song's edit-lock bit follows.
    void SetEditLockAll(bool locked);
    void HideTextControlsAll();
    // The lowest note of every chord of the bottom staff sounds a fifth louder, at most 127.
    void AccentBassNotesOfBottomStaff();
    // Collectors over the sounding staves (the last over every staff).
    int32_t CountSoundingVoices() const;
    // The notes heard from one tick up to another, with full pitch codes
    // (at most 32 entries); nothing for an empty or reversed span. With
    // cursors (one a staff, added as needed), a series of spans that move
    // forward walks each staff once. Without the neighbour flags, the
    // records are the same but for those three flags, left clear.
    void CollectNotesBetween(int32_t from, int32_t to, Staff::NoteWindowRecord records[Staff::kNoteWindowRecords],
                             std::vector<Staff::NoteWindowCursor>* cursors = nullptr,
                             Staff::WindowFlags wanted = Staff::WindowFlags::kAll) const;
    // The same cursors serve its beat windows.
    void CollectSoundingPitches(int32_t* time, int16_t beat, uint8_t shift,
                                Staff::NoteWindowRecord records[Staff::kNoteWindowRecords],
                                std::vector<Staff::NoteBeatCursor>* cursors = nullptr) const;
    void CollectPitchesAtBeat(int16_t beat, uint16_t pitches[6]) const;
    void CollectPitchesStartingAtBeat(int16_t beat, uint16_t pitches[6]) const;
    int32_t CountAllNotes() const;


    // ---- voice lookups and model staves (StaffVoices.cpp) ----------------------
    // Every staff pairs its slurs again (before the score is drawn).
    void LayoutSlurs();

    // ---- recording and transcription (SongRecording.cpp) -----------------------
    static constexpr int32_t kRecordingLimit = 300;
    // Empties the list and makes 300 zeroed records.
    void BeginRecording();
    // A key pressed while recording or in live input.
    void RecordNoteOn(int32_t noteNumber, int32_t pitch);
    // A number key pressed while recording: a chord palette tap.
    void RecordTap(int32_t key);
    // A key released while recording.
    void RecordNoteOff(int32_t noteNumber, int32_t pitch);
    // What the play record's timer thread asks at each step.
    bool IsRecordingInput() const { return input.recording.load() != 0 || playback.liveModePlayRecord != 0; }
    // Writes the recorded events as notes of the active staff; mode: the
    // finest grid and no bar lines (MIDI import). Runs RecordingTranscription.
    void TranscribeRecordedNotes(bool mode);
    // The note spacing base from the shortest note or rest of the staves.
    void ChooseBeatWidth();

    // ---- the live-input follower (playback/SongLiveFollower.cpp) -----------------
    // Prepares live input: slot 0, no answer note, the first press to come.
    void ResetPlaybackState();
    // A key goes down in live play (time in ms, 0 now); returns the pitch in hand.
    int32_t InstrumentNoteOnLive(int32_t noteNumber, uint64_t time);
    // A key goes up; returns the answer note's pitch when one sounded.
    int32_t InstrumentNoteOffLive(int32_t noteNumber, uint64_t time);

    // ---- staff roles and sound for activities (StaffRoles.cpp) -------------------
    // Runs a staff operation on every staff, in list order.
    template <class Operation, class... Args>
    void ForEachStaff(Operation operation, const Args&... args)
    {
        for (Staff* staff : staves)
            (staff->*operation)(args...);
    }
    void MuteInactiveStaves();
    void UnmuteMutedStaves();
    void StashHiddenFlagsOnAllStaves();
    void MarkAllAsExampleStaves();
    void MarkAllAsStudentStaves();
    // Staves that are not student staves.
    void MarkQuestionStaves();
    void UnmarkQuestionStaves();
    void UnlockAllStaves();
    void ClearStaffLabels();
    // After grading: every example staff shows its music again.
    void ResetExampleStaves();
    void RevealExampleAfterEvaluation() { ResetExampleStaves(); }
    // The sound operations mark the song changed, so that the next playback
    // builds its record again. A single staff switched on becomes the beat
    // marker's target.
    void SoundAllButStudentStaves();
    void MuteLockedAndExampleStaves();
    void UnmuteStudentStaves();
    void SoundOnlyExampleStaves();
    // Sums over the staves that the student cannot edit.
    int32_t CountNotesOnReadOnlyStaves() const;
    int32_t CountNotesAndRestsOnReadOnlyStaves() const;
    int32_t CountBarsOnReadOnlyStaves() const;
    int32_t CountTypedLabelsOnReadOnlyStaves() const;

    // ---- labels and hidden music on every staff (StaffLabels.cpp) ----------------
    void HideMusicOnAllStaves();
    // Staves with the example bit.
    void HideExampleStaffMusic();
    void HideTimeSignaturesOnAllStaves();
    void HideEndingDirectionsOnAllStaves();
    void HideTextItemsOnAllStaves();
    void ShowTextItemsOnAllStaves();
    void AddIntervalLabelsAll();
    // Staves that are not student staves.
    void AddNoteLabelsToExampleStaves(int mode);
    void RemoveIntervalLabels();
    void RefreshItemLabelsAll();
    void ShowAllLabels();
    void HideTypedLabelsOnAllStaves();
    void MarkTypedLabelsForExample();
    void AssignLabelKindsFromList(const std::vector<std::wstring>& names);
    // The first staff's non-zero answer; 0 for none.
    int GetFirstLabelKind() const;
    int FindLabelChoiceIndex(const std::vector<std::wstring>& names) const;

    // ---- undo and redo (SongUndo.cpp) ----------------------------------------------
    static constexpr int kUndoRingSize = 4;
    static constexpr int kMaxUndoSteps = 3;
    // Call before an edit: the ring slot at undoRingIndex takes the song as it is.
    void SaveUndoState();
    // What a step saved since leaves behind it: a gesture that turns out to
    // change nothing takes its step back with TakeBackUndoStep, so the song
    // is as unsaved and as undoable as before it.
    using UndoPoint = SongUndoPoint;
    UndoPoint CurrentUndoPoint() const;
    // The generations a point keeps: the staff list's, the chord symbols'
    // and each staff's, as they stand now.
    std::vector<uint64_t> UndoGenerations() const;
    // Only the one step saved since the point is taken back (the ring slot it
    // wrote is reused by the next save), and only while the music is as it
    // was once the step was saved (`before.generations`); anything else
    // leaves the ring alone.
    void TakeBackUndoStep(const UndoPoint& before);
    // Each does nothing when no step is available (undo still marks the song unsaved).
    void Undo();
    void Redo();
    // The full deep copy: settings, beat table, chord symbols and clones of the staves.
    void CopyFrom(const Song& source);
    // The song-level fields that a copy takes over, and no others.
    void CopySettingsFrom(const Song& source);
    // The chord-symbol chain becomes clones of the source's.
    void CopyChordsFrom(const Song& source);
    // Every chord symbol of the chain is deleted (the notation forgets each);
    // the chain is left empty.
    void DeleteChordChain();
    // A generation value never handed out before in this process: equal
    // generations of two copies mean equal content.
    static uint64_t NextUndoGeneration();
    // The current activity's expected events forget the items of the staff
    // that are about to go, and the staff itself when it goes too.
    void ForgetExpectedEvents(const Staff* staff, bool staffGoes);

    // ---- note input from instruments (SongNoteInput.cpp) -------------------------
    // Keys pressed closer together than this after the previous one form a chord.
    static constexpr uint64_t kChordWindowMs = 249;
    // A key goes down (up): recorded, put into the student's chord, or
    // entered at the active staff's insertion point with the chosen note tool.
    void InstrumentNoteOn(uint32_t noteNumber, uint32_t pitch);
    void InstrumentNoteOff(uint32_t noteNumber, uint32_t pitch);
    // The student note operations of an exercise.
    void PlaceStudentNote(StaffItem* note);
    void AppendStudentNote(StaffItem* note);
    void RespellStudentChord(const int16_t pitches[6]);
    void ClearStudentChord();
    void ResetStudentChord();
    void ReleaseStudentNote(uint32_t noteNumber);
    int32_t CountStudentChordPitches();
    StaffItem* GetStudentNote() const { return input.studentNote; }
    // The first note of the top staff that is read-only for the student; null without one.
    StaffItem* GetTopStaffFirstNote() const;
    void DoNothing() {}
    // The play record's key display (any thread; the bridge posts to the main queue).
    void ShowKeyboardKeyDown(int32_t pitch);
    void ShowKeyboardKeyUp(int32_t pitch);
    // Five in the time of four, where the tuplet information panel starts.
    static RhythmWord GetDefaultTupletRatio();
    void PrepareStavesForCantusFirmus(Staff* cantus);
    // Clicks near notes and rests pick nothing and played notes join no chords.
    void BlockItemPickingOnAllStaves();

    // ---- chord-symbol chain: adding, lookups, deletion and commands (SongChords.cpp)
    // Palette tools that place a chord symbol at a click: 572 places palette
    // chord 0, up to 578.
    static constexpr int32_t kFirstPaletteChordTool = 572;
    static constexpr int32_t kLastPaletteChordTool = 578;
    // A panorama click farther than this from the chord row unselects the tool.
    static constexpr double kChordRowReach = 80;
    void AddActivityChordAtClick(int32_t tool, double x, double y);
    // currentBeat from a click; page view answers the system header width
    // at the beat, panorama the beat.
    int32_t SetCurrentBeatAtPoint(double x, double y);
    ChordObject* FindChordAt(int32_t beat) const;
    // Widens the beats between chord symbols until their names stand apart
    // in the chord row: measures are spaced by their notes alone otherwise.
    void KeepChordNamesApart();
    ChordObject* FindChordAfter(int32_t beat) const;
    // The first chord symbol when every one is later; null without any.
    ChordObject* FindChordAtOrBefore(int32_t beat) const;
    int32_t GetLastChordBeat() const;
    ChordObject* FindLastChord();
    int16_t CountChords() const;
    ChordObject* GetSelectedChord() const;
    // Start tick of the first chord symbol after the beat holding the tick; 0 without one.
    uint32_t GetNextChordTime(uint32_t tick) const;
    ChordObject* HitChordAt(double x, double y);
    // A dropped chord symbol of the chain moves to the beat by the rules of
    // AddChord, in place of one there; a symbol outside the chain only takes
    // the beat.
    void MoveChordToBeat(ChordObject* chord, int32_t beat);
    void DeleteAllChords();
    void DeleteSelectedChords();
    void ApplyChordToolToSelection(int16_t kind, int16_t value);
    void AlterSelectedChordsToMatch(const ChordObject& model);
    void ResetChordsForExample();
    void RevealFirstChordName();
    void ClearChordEditMarks();
    void ClearChordPlayMarks();
    void ReleaseChordPlayRecords();
    // Every chord symbol takes the pattern the first one chooses for the meter.
    void FitChordPatternsToMeter();
    bool IsChordLineShown() const { return chords.chordLineShown != 0; }
    bool ShouldDrawChordLine() const;
    void DrawChordSymbols(const Platform::CGRect& dirtyRect);

    // ---- song settings and queries (SongSettings.cpp) ---------------------------
    void SetTextFontName(const std::string& name);
    // Keeps the font; its point size, truncated, becomes the score text size.
    void SetScoreTextFont(FontRef font);
    // "Untitled" when none was set.
    const std::wstring& GetTitle();
    bool HasTitle() const { return document.titleSet != 0; }
    // The title and the file name both become the string.
    void SetTitleFromString(const std::wstring& name);
    const std::wstring& GetFileName();
    // A file the song was read from or written to names it.
    void SetFileName(const std::wstring& name)
    {
        document.fileName = name;
        document.fileNameSet = 1;
    }
    // The empty string when no file name was set (none is made here).
    std::wstring CopyFileName() const;
    // At most 63 bytes of the title in UTF-8, cut before a character that
    // would not fit whole, and zero bytes after.
    void GetTitleUTF8(char out[64]);
    // Tempo limits: a period of 1 to 32767 ms a quarter; 1 to 60000 a minute.
    static constexpr int32_t kMaxTempoBPM = 60000;
    // False (nothing changes) for 0, a negative value or more than 60000.
    bool SetTempoBPM(int32_t bpm);
    // value x 1000 / 60 ms a quarter; a period of 0 changes nothing, a longer
    // one than 32767 is held there.
    void SetTempoFromSixtieths(uint32_t value);
    int32_t GetBeatPeriodAt(int32_t beat) const;
    int32_t GetDividedTickPeriodAt(int32_t beat) const;
    void RecomputeBeatTimes();
    // Of the beat table; 0 without one.
    int32_t GetBeatInMeasure(int16_t beat) const;
    int32_t GetBeatValue(int16_t beat) const;
    int32_t GetBeatTicks(int16_t beat) const;
    int32_t GetBeatTime(int16_t beat) const;
    // Channels 0 to 8 and 10 to 13 in turn, 9 for the percussion kit, 14 for
    // the chord symbols; 15 stays free for the on-screen keyboard.
    static constexpr int32_t kPercussionInstrument = 16385;
    void AssignMidiChannels();
    int32_t GetProgramForChannel(int32_t channel) const;
    void SetShowBeatMarkers(bool shown);
    bool AreBeatMarkersShown() const { return (options.load() & kSongShowBeatMarkers) != 0; }
    void SetObserveRepeats(bool observe);
    bool ObservesRepeats() const { return playback.observeRepeats != 0; }
    struct ViewOrigin {
        double x = 0;
        double y = 0;
    };
    ViewOrigin GetErrorViewOrigin(int32_t beat);
    float GetSystemLeftMarginForBeat(int32_t beat) const;
    void RepositionErrorViews();
    void RemoveErrorViews();
    // Evaluation marks of every staff and chord symbol, and the error markers.
    void ClearMarks();
    void StartTupletEntry(uint16_t durationCode);
    uint16_t GetEntryTupletRatio() const;
    void ResetComposeState();
    int32_t CountBars();
    int32_t GetMeasureStartBeat(int16_t measure);
    void RenumberMeasures();
    int32_t GetSongHeaderWidth();
    // How many beats the first measure lacks.
    float GetPickupBeatOffset();

    // ---- playback support (SongPlayback.cpp; the cached record in
    // playback/SongPlayRecord.cpp, the sound export in files/SongSoundExport.cpp)
    // The cached play record, built again for another mode or after a change.
    PlayRecord* GetPlayRecord(int32_t playMode);
    // Frees the cached record unless a play or export uses it.
    void DeletePlayRecordIfIdle();
    // Any thread.
    bool ShouldPlayMetronome() const;
    void SetPlayDisplayFlags(uint16_t mask);
    int32_t GetPlayFromBeat() const { return playback.playFromBeat; }
    void SetPlayFromBeat(int32_t beat);
    void SetPlayFromCurrentBeat();
    void PlayFromStart();
    // The play timer's thread, holding the play lock (under which the main
    // thread replaces the cached record): stores the position only. The page
    // top that the tick reads is published by the main thread on every change.
    void NotePlayPosition(uint32_t position, PlayEvent* event);
    void MoveUserPositionMarkerToItem(StaffItem* item);
    void GetUserPositionMarkerPoint(double* x, double* y);
    void ClearPositionMarkerItems();
    void SetBeatMarkerTarget(Staff* target);
    void StopLiveInput();
    int32_t GetHeldNoteHandle() const { return playback.heldNoteHandle; }
    // Runs the queued task codes through the running activity, then empties
    // the list; the user position marker hides in any case.
    void RunQueuedTasks();
    void SetChordVolume(uint32_t volume);
    // The song as a Standard MIDI File, or as MusicXML; none when there is
    // no writer or it gave no bytes.
    std::optional<std::vector<uint8_t>> ExportMIDIData();
    std::optional<std::vector<uint8_t>> ExportMusicXMLData();
    void ExportSound();

    // ---- song files (SongFiles.cpp) ------------------------------------------------
    // Each reads through the installed song formats (SongFileFormats.h).
    SongReadOutcome ReadFromData(const std::vector<uint8_t>& data, Activity* owner);
    SongReadOutcome ReadLegacyData(const std::vector<uint8_t>& data);
    SongReadOutcome ImportABC(const std::vector<uint8_t>& data);
    SongReadOutcome ImportMIDIFile(const std::vector<uint8_t>& data);
    SongReadOutcome ImportMusicXML(const std::vector<uint8_t>& data);
    // The song in the current format; empty without a writer.
    std::vector<uint8_t> WriteToData();
    // Renews the stored id that the song file carries.
    void StampSaveTime();

    // ---- lead-in, tonic resting points and counterpoint style (SongSettings.cpp)
    // One beat period of beat 1 (as a 16-bit value) when some staff starts
    // with a slashed grace note, else 0.
    int32_t GetInitialGraceLeadIn();
    // The pitches sounding at the beat form the tonic chord of the key:
    // minor for scales 2 to 4, 9 and 10, major otherwise.
    bool IsTonicChordAtBeat(int16_t beat, const KeyDefinition& key);
    // The longest staff's next tonic beat from the measure on; 1 without staves.
    int32_t FindNextTonicBeat(int16_t measure);
    // The song's own style (made when missing) becomes a copy of the style
    // (beside the style, in counterpoint/style/CounterpointStyle.cpp).
    void SetCounterpointStyle(const CounterpointStyle& style);
    // Saved; null until assigned. Held through a shared pointer, which frees
    // it without its type: the style stands above the song.
    std::shared_ptr<CounterpointStyle> counterpointStyle;

    // ---- accidentals and transposition of every staff (SongStaffCommands.cpp) -------
    void InterpretAccidentalsAll();
    // Every staff by pitch codes, its key signatures with it.
    void TransposeAll(int16_t delta);
    // The staves and the chord symbols; the song is changed and unsaved.
    void TransposeWithChords(int16_t delta);

    // ---- passages between songs (SongPassages.cpp)
    // The sum over the chord symbols of the weighted character sum of the
    // displayed name times the beat, wrapping in 32 bits; 0 without any.
    int32_t ComputeChordProgressionSignature() const;
    // Copies the notes and rests of the source's beats start to start +
    // count - 1 onto the ends of this song's staves (top down, student
    // staves passed over; staves made as needed) and the source's chord
    // symbols of those beats with them. Returns the beat of the last chord
    // symbol added, else the first new beat.
    int32_t AppendPassageFromSong(Song* source, int16_t start, int16_t count);
    // Joins the other song's notes, rests and chord symbols onto the end of
    // this song, staff by staff in list order.
    void AppendMusicFrom(Song* other);

    // ---- accompaniment from chord symbols (SongAccompaniment.cpp)
    // Fills two braced accompaniment staves (made when missing, emptied when
    // there) chord by chord from the pattern songs, re-pitched to each
    // chord; a chord without pitches, or whose pattern song is missing,
    // gets rests. The song is laid out again.
    void GenerateAccompanimentFromChords();
    // Every staff's first bar line comes to the beat of the song's earliest one.
    void AlignFirstBarLines();
    // Every other staff's bar lines take the types of the model's.
    void CopyBarTypesFromStaff(Staff* model);
    // Where the pattern songs come from: the numbered song resources.
    using PatternSongLoader = Song* (*)(int32_t number);
    static PatternSongLoader patternSongLoader;

    // ---- queries of staff drawing (StaffDrawing.cpp) ------------------------------
    // Option bit 7: an answer is displayed and the insertion point is not shown.
    bool IsInsertionPointSuppressed() const { return (options.load() & kSongExampleLayout) != 0; }

    // ---- keyboard editing commands and song settings (SongKeyEditing.cpp)
    // The arrow keys: the staff above (below) the active one becomes active.
    void ActivateStaffAbove();
    void ActivateStaffBelow();
    // A click that hits nothing: the active staff's items between its two
    // insertion points are selected.
    void SelectBetweenCursors();
    // The platform's modifier bit of the Shift key.
    static constexpr uint32_t kShiftModifier = 0x20000;
    // Keys 1 to 7 give the selected notes and rests a value (dotted with
    // Shift down to the sixteenth); every key saves an undo snapshot.
    void ChangeSelectedDurationByNumberKey(int key, uint32_t modifierFlags);
    // A last beat not above the first draws to the end of the song.
    void SetVisibleBeatRange(int first, int last);
    // Modes 1 to 5 also switch the top staff's numbers on.
    void SetMeasureNumbering(int mode);
    // The first staff of that part name, else the first staff; null without staves.
    Staff* FindStaffByPartName(const std::wstring& name) const;
    void MarkSecondaryDominantAnswers();
    void SetShowIntervalsWithBass(bool show);
    // The hub's default instrument of each staff's clef (and entry 0 for the
    // chord symbols), where the hub has one.
    void ApplyDefaultInstruments();
    void SetSelectedTextFont(FontRef font, uint32_t size);
    void SetScaling(int percent);

    // ---- final bars and measure utilities (StaffFinalBars.cpp)
    // Every staff with items ends in a final bar line; then a full relayout.
    void CompleteFinalBars();
    // The student staves' last bar lines take the type of the top read-only
    // staff's last bar line.
    void CopyFinalBarTypeToStudentStaves();
    void RemoveBarLinesOnAllStaves();

    // ---- chord symbol rows and system start bars (SongChordRows.cpp)
    // The beat numbers of the chord row show: the row is asked for, a chord
    // symbol is being dragged or the beat markers are on.
    bool IsChordRowAsked() const;
    // The panorama chord row: beat numbers, the drag line and every chord symbol.
    void DrawChordRow(Platform::DrawingContext* context, const Platform::CGRect& dirtyRect);
    // The chord rows of the current page's systems, system by system.
    void DrawChordRowsForPage(Platform::DrawingContext* context, const Platform::CGRect& dirtyRect);
    // The page's last system: the one before the next page's first, at most
    // the last system known.
    int32_t GetPageLastSystem(int32_t page) const;
    // The joining line, brackets and braces at the start of the system.
    void DrawStartBarGroups(Platform::DrawingContext* context, int32_t systemIndex);

    // ---- staff drawing in page view (StaffPageDrawing.cpp)
    // The index just after the current page's last system: the next page's
    // first system, or the count of systems laid out (at least 1) on the last page.
    int32_t GetCurrentPageEndSystem() const;

    // ---- what the palette tools leave for the next entered note (the entry
    // accidental is input.pendingAccidental)
    struct ToolEntry {
        uint32_t entryArticulation = 0; // articulation flags of the next entered note; 0 none
        uint32_t stemPreference = 0;    // 0 stems up, 16 down
        uint8_t stemPreferenceSet = 0;  // a stem tool chose the preference
    } toolEntry;

    // ---- identity
    // A value no other song of this process has had: a song made at a freed
    // song's address is told apart from it.
    const uint64_t serial = NextUndoGeneration();
    // While one lives (the breaking and placement of a relayout pass), the
    // free-space walks on the other staves start from each staff's chain
    // index, read as far as needed and again after the staff's own
    // placement moved a beat or its chain changed; without one they go on
    // from the staff's cursor.
    class FreeSpaceSweep {
    public:
        explicit FreeSpaceSweep(Song& song);
        ~FreeSpaceSweep();
        FreeSpaceSweep(const FreeSpaceSweep&) = delete;
        FreeSpaceSweep& operator=(const FreeSpaceSweep&) = delete;

    private:
        Song& m_song;
    };
    // Which sweep is under way: a number of its own for each, 0 outside one.
    uint32_t CurrentFreeSpaceSweep() const { return m_freeSpaceSweeps > 0 ? m_freeSpaceSweepSerial : 0; }
    // While one lives (the placement of a relayout pass, inside a
    // FreeSpaceSweep), a free-space walk on another staff is kept per beat
    // and staff with its time, and reused while that staff's items are as
    // they were: its placement and a new reading of its index start again.
    class FreeSpaceMemo {
    public:
        explicit FreeSpaceMemo(Song& song);
        ~FreeSpaceMemo();
        FreeSpaceMemo(const FreeSpaceMemo&) = delete;
        FreeSpaceMemo& operator=(const FreeSpaceMemo&) = delete;

    private:
        Song& m_song;
    };

private:
    // Deletes the snapshots and zeroes the counts, leaving the controls alone.
    void DeleteUndoSnapshots();
    // Links an unlinked chord symbol into the chain at the beat, in beat
    // order, deleting one that stands there (SongChords.cpp).
    void LinkChordAt(ChordObject* chord, int32_t beat);
    // This song's own entry in the listener list of a play from the beginning.
    std::unique_ptr<AppEngine::ListenerBase> m_playFromBeginningListener;
    FontRef m_chordFont;
    FontRef m_labelFont;
    FontRef m_scoreTextFont;
    FontRef m_textFont;
    std::wstring m_textFontMadeName;
    int32_t m_textFontMadeSize = 0;
    std::atomic<int32_t> m_publishedPageTop{0};
    // The top of a system on a page whose first system is given, with the
    // 40 rule.
    int32_t SystemTopOnPage(int32_t systemIndex, int32_t page, int32_t pageFirstSystem);
    // The same top before the 40 rule, with the number of advances summed
    // and the last system summed; past the list at the default advance, or
    // clamped to the list's last system.
    struct PageColumnTop {
        int64_t top = 0;
        int32_t summed = 0;
        int32_t last = 0;
    };
    PageColumnTop SystemTopBeforeRaise(int32_t systemIndex, int32_t page, int32_t pageFirstSystem,
                                       bool pastListAtDefault) const;
    // A staff's clef and key items in force up to the last beat asked, and
    // the item its search stopped at.
    struct HeaderCursor {
        const Staff* staff = nullptr;
        StaffItem* stop = nullptr;
        StaffItem* clef = nullptr;
        StaffItem* key = nullptr;
        uint32_t chainChanges = 0;
        int32_t beat = 0;
    };
    std::vector<HeaderCursor> m_headerCursors;
    int m_headerSweeps = 0;
    void FindHeaderItems(size_t index, Staff* staff, int32_t beat, StaffItem** clefItem, StaffItem** keyItem);
    // The clef and key items of the staff's header at `count` beats from the
    // beat on: from the index or the resumed search inside a sweep, else the
    // plain lookups.
    void HeaderItemsAt(size_t index, Staff* staff, int32_t beat, int count, StaffItem** clefItems,
                       StaffItem** keyItems);
    // FindHeaderItems from the staff's free-space index while a
    // FreeSpaceSweep lives, for `count` beats from the beat on: how many of
    // them, from the first, the index answered.
    int IndexedHeaderItems(Staff* staff, int32_t beat, int count, StaffItem** clefItems, StaffItem** keyItems);
    // The greatest layoutWidth of the staves.
    int32_t GreatestLayoutWidth() const;
    // The view sizes and controls of page view and of panorama.
    void SizeViewForPageView();
    void SizeViewForPanorama(bool scaleLowestY);

    // ---- undo and redo (SongUndo.cpp) ----------------------------------------------
    // This song takes what changed in the source since they last matched:
    // everything after a change of the staff list, else the chord symbols
    // and the staves whose generations differ, then the settings.
    void BringUpToDateFrom(const Song& source);
    // The slot's snapshot (made when empty) is brought up to date from this song.
    void UpdateUndoSlot(int32_t slot);
    // activeStaff from activeStaffId, else the first staff.
    void RestoreActiveStaffById();
    // ---- note input from instruments (SongNoteInput.cpp) -------------------------
    void StepEntryNoteOn(uint32_t noteNumber, uint32_t pitch);
    void StepEntryNoteOff(uint32_t noteNumber, uint32_t pitch);
    // Free-space sweeps alive (FreeSpaceSweep).
    int m_freeSpaceSweeps = 0;
    uint32_t m_freeSpaceSweepSerial = 0;
    // Layout holds alive (LayoutHold), and whether a relayout was asked for
    // while one lived.
    int m_layoutHolds = 0;
    bool m_relayoutAskedWhileHeld = false;
    // The walks kept while a FreeSpaceMemo lives, beat after beat, with one
    // entry per staff in a beat: the queries of one beat read one short run.
    struct FreeSpaceMemoEntry {
        int64_t total = 0;
        int32_t ticks = 0;
        uint32_t generation = 0;  // the staff's FreeSpaceIndex generation
        bool filled = false;
    };
    std::vector<FreeSpaceMemoEntry> m_freeSpaceMemo;
    int m_freeSpaceMemos = 0;
    // What a free-space query found of each staff before walking any:
    // skipped (hidden, or answered by the memo), or where its walk begins.
    struct FreeSpaceProbe {
        enum How : uint8_t { kSkipped, kOwn, kIndexed, kChain };
        size_t entry = 0; // the index entry, of an indexed walk
        How how = kSkipped;
        bool memo = false; // the walk's answer is kept
    };
    std::vector<FreeSpaceProbe> m_freeSpaceProbes;
    // While a FreeSpaceMemo lives, per beat and time asked, every staff's
    // walk in a tree of maxima over the staves' places in the list: a query
    // takes the greatest of the others' from it instead of asking each
    // staff, which made a song of many staves quadratic. A staff's walks are
    // taken again when its index changes (the changes are listed as they
    // come); the staff being placed has none meanwhile. Not used with a
    // staff listed twice or once a beat below 0 was met.
    // The trees lie one after another in one list, and each beat's trees
    // (one for each time asked in it) are chained from the beat's entry:
    // kept from one relayout to the next, they allocate nothing once grown.
    struct FreeSpaceMaxima {
        size_t tree = 0;          // where its nodes start; leaves from the count of staves on
                                  // (and its leaves' entries from half of it on)
        size_t changesTaken = 0;  // how much of m_freeSpaceChanges they took in
        int32_t time = 0;
        uint32_t nextOfBeat = 0;  // the beat's next tree, plus 1; 0 for none
    };
    std::vector<FreeSpaceMaxima> m_freeSpaceMaxima;
    std::vector<uint32_t> m_freeSpaceMaximaOfBeat; // each beat's first tree, plus 1; 0 for none
    std::vector<int64_t> m_freeSpaceTrees;
    // Each leaf's index entry where its staff's walk began, while the
    // staff's index is the reading it was found in: a walk taken again
    // after the staff's placement starts there without searching.
    // A walk that read only a bar line and a firm item after it (or the
    // end) reads nothing a placement that keeps bar walks writes: its leaf
    // stands while the reading, the staff's count of other placements and
    // the relayout do.
    struct FreeSpaceLeaf {
        uint32_t entry = UINT32_MAX; // none found yet
        uint32_t readings = 0;
        uint32_t placements = 0;     // m_freeSpacePlacements of its staff
        uint32_t relayouts = 0;      // layout.relayoutsDone
        bool barWalk = false;        // the walk read a bar line and a firm item after it only
    };
    std::vector<FreeSpaceLeaf> m_freeSpaceLeaves;
    // While a tree is made, which of its staves' searches left a walk to take.
    std::vector<uint8_t> m_freeSpaceLeafWalks;
    // For each staff's place, its placements that did not keep the walks
    // from bar lines (FreeSpacePlacing).
    std::vector<uint32_t> m_freeSpacePlacements;
    std::unordered_map<const Staff*, size_t> m_freeSpacePlaces;
    // The staff a query last looked up in the places, and its place
    // (SIZE_MAX for none); null when none was looked up since they were made.
    const Staff* m_freeSpaceOwnStaff = nullptr;
    size_t m_freeSpaceOwnPlace = SIZE_MAX;
    std::vector<size_t> m_freeSpaceChanges; // the places of the staves changed
    // Which places a replay of the changes walked already: those marked
    // with the replay's serial.
    std::vector<uint32_t> m_freeSpaceReplayed;
    uint32_t m_freeSpaceReplaySerial = 0;
    const Staff* m_freeSpacePlacing = nullptr;
    bool m_freeSpaceMaximaOff = true;
    void StartFreeSpaceMaxima();
    // Beside the trees, per beat the greatest and second greatest of the
    // staves' latest sign times (Staff::LatestSignTimes), with the place of
    // the greatest: a query whose time lies at or after the others' greatest
    // finds every other staff's walk empty without asking any. Made on first
    // use while every staff's table serves the sweep and the staves share
    // one beat length; given up for the rest of the memo once a staff's
    // table stops serving (its chain changed or its placement moved a beat).
    struct FreeSpaceSignMaxima {
        int32_t greatest = INT32_MIN;
        int32_t second = INT32_MIN;
        uint32_t greatestPlace = UINT32_MAX;
    };
    enum class FreeSpaceSigns : uint8_t { kUnmade, kMade, kGivenUp };
    std::vector<FreeSpaceSignMaxima> m_freeSpaceSignMaxima;
    FreeSpaceSigns m_freeSpaceSigns = FreeSpaceSigns::kUnmade;
    int32_t m_freeSpaceSignBeatTicks = 0;
    void MakeFreeSpaceSignMaxima(uint32_t sweep);
    // Whether every other staff's walk for the time is sure to be empty.
    bool NoOtherStaffSignAfter(size_t ownPlace, int32_t time, uint32_t sweep);
    // The query from the maxima; false when they cannot answer it.
    bool FreeSpaceFromMaxima(StaffItem* item, int16_t beat, int32_t time, int64_t* greatest);
    int64_t FreeSpaceWalk(Staff* staff, StaffItem* item, StaffItem* walked, int16_t beat, int32_t time);
    // The walk on another staff from its index entry `entry`, staying within
    // `walkBeat` until its first item. `barWalk`, when given, tells whether
    // it read only a bar line (of the bar line class, with width, after the
    // time) and the item right after it, a firm one (a note or rest, which
    // always has width, or an automatic sign with width) or none.
    int64_t FreeSpaceWalkFromEntry(Staff* staff, StaffItem* item, size_t entry, int16_t beat, int32_t time,
                                   int32_t walkBeat, bool* barWalk = nullptr);

public:
    // The staff's free-space index was read again or its items changed; a
    // beat below 0 was met; its placement begins or ends.
    void FreeSpaceIndexChanged(const Staff* staff);
    void FreeSpaceMetNegativeBeat() { m_freeSpaceMaximaOff = true; }
    // `barWalksKept` at a placement's end: it wrote nothing a walk from a
    // bar line of the staff to a firm item after it reads (the bar line's
    // kind, time, offset and width, the item's beat, automatic mark and
    // width, the chain, the keyed values).
    void FreeSpacePlacing(const Staff* staff, bool placing, bool barWalksKept = false);

private:
    // While a relayout pass runs, the widths of each staff's first clef, key
    // signature and time signature, and per kind how many staves have each
    // width: the leading signs of every staff ask for the widest, and a walk
    // of all staves for each made a song of many staves quadratic. A staff's
    // own layout and placement are what change its signs during a pass (the
    // accidental its first note shows widens the time signature before it),
    // so its widths are read again after them; outside a pass every query
    // walks the staves, so no edit, undo or load can meet stale widths.
    struct LeadingSignWidths {
        int passes = 0;
        bool filled = false;
        std::vector<std::array<int32_t, 3>> ofStaff;              // by index in staves
        std::array<std::map<int32_t, int32_t>, 3> stavesOfWidth;  // per kind: width -> staves
    };
    mutable LeadingSignWidths m_leadingSigns;
    // Kind 0 clef, 1 key signature, 2 time signature.
    int32_t WidestLeadingSign(int kind) const;
    void ForgetLeadingSigns() const;
    // The staff at that index in staves has its widths read again.
    void RereadLeadingSigns(size_t staffIndex) const;
    class LeadingSignPass {
    public:
        explicit LeadingSignPass(const Song& song);
        ~LeadingSignPass();
        LeadingSignPass(const LeadingSignPass&) = delete;
        LeadingSignPass& operator=(const LeadingSignPass&) = delete;

    private:
        const Song& m_song;
    };
};

} // namespace CantavoCore
