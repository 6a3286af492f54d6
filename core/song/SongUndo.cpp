// Undo and redo: a ring of four whole-song snapshots owned by the song. A
// snapshot that exists is brought up to date only where the song moved on
// since: the generations of the staff list, the chord-symbol chain and each
// staff say what changed. Generations are drawn from one counter for the
// whole process, so a value never names two different contents, and a copy
// carries the generation of what it copied.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/GuideStaff.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace CantavoCore {

namespace {

std::atomic<uint64_t> g_undoGeneration{0};

// Flags of a staff whose clone leads the clones of guided staves after it.
constexpr uint32_t kGuideCandidateFlags = Staff::kOneLineGuide | Staff::kLockedModel;

// The same staves, by id, in the same order.
bool SameStaffList(const Song& a, const Song& b)
{
    if (a.staves.size() != b.staves.size())
        return false;
    for (size_t i = 0; i < a.staves.size(); ++i)
        if (!a.staves[i] || !b.staves[i] || a.staves[i]->staffId != b.staves[i]->staffId)
            return false;
    return true;
}

// A copy of the staff of the same class, owned by `owner` (not yet in its list).
Staff* CloneStaff(const Staff& source, Song* owner)
{
    Staff* copy = dynamic_cast<const GuideStaff*>(&source) ? new GuideStaff(owner) : new Staff(owner);
    copy->CopySettings(source);
    copy->CopyItems(source);
    copy->song = owner;
    copy->generation = source.generation;
    return copy;
}

// What the song's and staves' panels set beyond the copied settings, so
// that a snapshot keeps it and Undo takes a panel's change back.
void TakePanelSettings(Song& to, const Song& from)
{
    to.chords.boxedChords = from.chords.boxedChords;
    to.chords.chordLineShown = from.chords.chordLineShown;
    to.playback.loopPlayback = from.playback.loopPlayback;
    to.playback.observeRepeats = from.playback.observeRepeats;
    to.layout.showPageNumbers = from.layout.showPageNumbers;
    to.layout.showVoices = from.layout.showVoices;
    to.layout.showIntervalsWithBass = from.layout.showIntervalsWithBass;
    if (!SameStaffList(to, from))
        return;
    for (size_t i = 0; i < from.staves.size(); ++i) {
        Staff& staff = *to.staves[i];
        const Staff& source = *from.staves[i];
        staff.lyricLineSpacing = source.lyricLineSpacing;
        staff.centerLyrics = source.centerLyrics;
        staff.textDragLock = source.textDragLock;
        staff.labelling = source.labelling;
        staff.notationType = source.notationType;
    }
}

void AssignBeatTable(BeatTable& to, const BeatTable& from)
{
    to.CopyRecordsFrom(from);
    to.defaultBeatWidth = from.defaultBeatWidth;
    to.firstBeatPartial = from.firstBeatPartial;
}

// An item as the caret's place after a restore compares it: what it is,
// its pitch, its time and how many notes its chord holds.
struct ItemMark {
    int16_t kind;
    int16_t code;
    int32_t pitch;
    int32_t ticks;
    int members;
    bool operator==(const ItemMark&) const = default;
};

ItemMark MarkOf(StaffItem* item)
{
    int members = 0;
    for (const StaffItem* member = item; member; member = member->GetNextInChord())
        ++members;
    return ItemMark{item->kind, item->itemCode, item->GetPitch(), item->GetDurationTicks(), members};
}

struct StaffMarks {
    int32_t staffId;
    std::vector<ItemMark> marks;
    size_t caret; // items up to the insertion point's, 0 at the front
};

std::vector<StaffMarks> MarksOf(const Song& song)
{
    std::vector<StaffMarks> staves;
    for (const Staff* staff : song.staves) {
        if (!staff)
            continue;
        StaffMarks& marks = staves.emplace_back(StaffMarks{staff->staffId, {}, 0});
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            marks.marks.push_back(MarkOf(item));
            if (item == staff->insertionItem)
                marks.caret = marks.marks.size();
        }
    }
    return staves;
}

// After an undo or redo the caret of each staff the step changed stands
// before its first item that changed, so that the next note entered goes
// where the step's music was. The others keep their carets' places; the
// active staff stays the remembered one.
void PlaceCaretsAtTheChange(Song& song, const std::vector<StaffMarks>& before)
{
    for (Staff* staff : song.staves) {
        if (!staff)
            continue;
        const auto old = std::find_if(before.begin(), before.end(),
                                      [staff](const StaffMarks& marks) { return marks.staffId == staff->staffId; });
        if (old == before.end())
            continue;
        size_t index = 0;
        StaffItem* kept = nullptr;
        StaffItem* item = staff->firstItem;
        while (item && index < old->marks.size() && MarkOf(item) == old->marks[index]) {
            kept = item;
            item = item->GetNext();
            ++index;
        }
        if (!item && index == old->marks.size()) {
            // The same music (a copy after a change of its texts, say):
            // the caret keeps its place.
            StaffItem* at = nullptr;
            for (size_t i = 0; i < old->caret; ++i)
                at = at ? at->GetNext() : staff->firstItem;
            staff->PlaceInsertionPointAfter(at);
            continue;
        }
        staff->PlaceInsertionPointAfter(kept);
    }
}

} // namespace

uint64_t Song::NextUndoGeneration() { return ++g_undoGeneration; }

void Song::ForgetExpectedEvents(const Staff* staff, bool staffGoes)
{
    Activity* activity = ::GetCurrentActivity();
    if (!activity || !staff)
        return;
    RunningActivity::ForgetExpectedEvents(*activity, staff, staffGoes);
}

// ---- copies ---------------------------------------------------------------------------

void Song::CopySettingsFrom(const Song& source)
{
    if (&source == this)
        return;
    // Tempo, timing and playback.
    playback.tempoPeriod = source.playback.tempoPeriod;
    timing.firstBeatInMeasure = source.timing.firstBeatInMeasure;
    timing.songLengthBeats = source.timing.songLengthBeats;
    timing.timingMaximum = source.timing.timingMaximum;
    playback.playFromBeat = source.playback.playFromBeat;
    playback.playStartCode = source.playback.playStartCode;
    playback.metronomeOn.store(source.playback.metronomeOn.load());
    playback.playDisplayFlags = source.playback.playDisplayFlags;
    playback.playChordsFlag = source.playback.playChordsFlag;
    playback.playResetFlag = source.playback.playResetFlag;
    playback.heldNoteHandle = source.playback.heldNoteHandle;
    playback.heldNoteInstrument = source.playback.heldNoteInstrument;
    playback.heldNotePitch = source.playback.heldNotePitch;
    playback.heldNoteChannel = source.playback.heldNoteChannel;
    playback.playPosition.store(source.playback.playPosition.load());
    playback.beatMarkerTarget = source.playback.beatMarkerTarget;
    playback.liveModePlayRecord = source.playback.liveModePlayRecord;
    playback.playbackCode = source.playback.playbackCode;
    playback.pickupStart = source.playback.pickupStart;
    // The copy's marker items would name the source's items.
    playback.positionMarkerItem = nullptr;
    playback.positionMarkerTarget = nullptr;
    chords.chordChannel = source.chords.chordChannel;
    chords.chordInstrument = source.chords.chordInstrument;
    chords.chordVolume = source.chords.chordVolume;
    chords.chordLineY = source.chords.chordLineY;
    chords.chordSymbolsHidden = source.chords.chordSymbolsHidden;

    // Tuplet entry and live input.
    input.entryTupletRatio = source.input.entryTupletRatio;
    input.entryTupletDurationCode = source.input.entryTupletDurationCode;
    input.pendingTupletCount = source.input.pendingTupletCount;
    input.liveInputCounter = source.input.liveInputCounter;
    input.queuedTaskCodes = source.input.queuedTaskCodes;
    input.liveTime = source.input.liveTime;
    input.liveInputNote = source.input.liveInputNote;
    input.liveInputFlagC = source.input.liveInputFlagC;
    input.liveInputFlagD = source.input.liveInputFlagD;
    input.liveInputFlagE = source.input.liveInputFlagE;
    input.liveInputFlagF = source.input.liveInputFlagF;
    input.liveInputValueA = source.input.liveInputValueA;
    input.liveInputValueB = source.input.liveInputValueB;
    input.liveInputValueC = source.input.liveInputValueC;
    input.quantizeSetting = source.input.quantizeSetting;
    selection.showTieWarnings = source.selection.showTieWarnings;

    // View, margins, systems and pages.
    layout.viewMode = source.layout.viewMode;
    layout.scaling = source.layout.scaling;
    layout.zoom = source.layout.zoom;
    layout.systemLeftMargin = source.layout.systemLeftMargin;
    layout.rightMargin = source.layout.rightMargin;
    layout.pageLayoutPending = source.layout.pageLayoutPending;
    layout.relayoutAgain = source.layout.relayoutAgain;
    layout.slurLayoutPending = source.layout.slurLayoutPending;
    layout.systemStarts = source.layout.systemStarts;
    layout.systemOffsets = source.layout.systemOffsets;
    layout.pageFirstSystems = source.layout.pageFirstSystems;
    layout.systemHeights = source.layout.systemHeights;
    layout.drawingSystemIndex = source.layout.drawingSystemIndex;
    layout.keyedOffsets = source.layout.keyedOffsets;
    layout.measureNumbering = source.layout.measureNumbering;
    layout.baseNoteSpacing = source.layout.baseNoteSpacing;
    layout.noteSpacingMode = source.layout.noteSpacingMode;
    layout.savedFirstSystemHeight = source.layout.savedFirstSystemHeight;

    // Fonts: a changed name or size makes the cached font again.
    if (chords.chordFontName != source.chords.chordFontName || chords.chordFontSize != source.chords.chordFontSize)
        ForgetChordFont();
    chords.chordFontName = source.chords.chordFontName;
    chords.chordFontSize = source.chords.chordFontSize;
    chords.chordFontStyle = source.chords.chordFontStyle;
    fonts = source.fonts;
    m_scoreTextFont.reset();

    // The document, the option word and the rest.
    options.store(source.options.load());
    document.saveTime = source.document.saveTime;
    document.savedActiveStaffY = source.document.savedActiveStaffY;
    document.headerValueList = source.document.headerValueList;
    document.fileFormatCode = source.document.fileFormatCode;
    document.headerFlagD = source.document.headerFlagD;
    changed = source.changed;
    unsaved = source.unsaved;
    nextStaffId = source.nextStaffId;
    nextStaffY = source.nextStaffY;
    title = source.title;
    errorViews = source.errorViews;
}

void Song::CopyChordsFrom(const Song& source)
{
    if (&source == this)
        return;
    DeleteChordChain();
    for (const ChordObject* chord = source.chords.firstChord; chord; chord = chord->next) {
        ChordObject* clone = chord->Clone();
        clone->next = nullptr;
        clone->SetSong(this);
        (chords.lastChord ? chords.lastChord->next : chords.firstChord) = clone;
        chords.lastChord = clone;
    }
    // The chain is the source's again, so it is as new as the source's.
    undo.chordGeneration = source.undo.chordGeneration;
}

void Song::CopyFrom(const Song& source)
{
    if (&source == this)
        return;
    CopySettingsFrom(source);
    if (!beatTable)
        beatTable = new BeatTable(this);
    if (source.beatTable)
        AssignBeatTable(*beatTable, *source.beatTable);
    CopyChordsFrom(source);

    // Every pointer that names a staff or its items is cleared before it goes.
    for (Staff* staff : staves) {
        ForgetExpectedEvents(staff, true);
        ForgetStaff(staff);
    }
    std::vector<Staff*> old;
    old.swap(staves);
    activeStaff = longestStaff = selection.staffToMerge = nullptr;
    for (Staff* staff : old)
        delete staff;

    Staff* guideCandidate = nullptr;
    for (const Staff* from : source.staves) {
        if (!from)
            continue;
        Staff* copy = CloneStaff(*from, this);
        if (from->flags & kGuideCandidateFlags)
            guideCandidate = copy;
        else if (from->HasGuideStaff())
            copy->guideStaff = guideCandidate;
        staves.push_back(copy);
        activeStaff = copy;
    }
    undo.staffListGeneration = source.undo.staffListGeneration;
}

void Song::BringUpToDateFrom(const Song& source)
{
    if (undo.staffListGeneration != source.undo.staffListGeneration || !SameStaffList(*this, source)) {
        CopyFrom(source);
        TakePanelSettings(*this, source);
        return;
    }
    if (undo.chordGeneration != source.undo.chordGeneration)
        CopyChordsFrom(source);
    for (size_t i = 0; i < source.staves.size(); ++i) {
        const Staff* from = source.staves[i];
        Staff* to = staves[i];
        if (to->generation == from->generation)
            continue;
        ForgetExpectedEvents(to, false);
        to->CopySettings(*from);
        to->CopyItems(*from);
        to->song = this;
        to->generation = from->generation;
        to->generationBeforeAppends = Song::NextUndoGeneration();
    }
    CopySettingsFrom(source);
    TakePanelSettings(*this, source);
    if (!beatTable)
        beatTable = new BeatTable(this);
    if (source.beatTable)
        AssignBeatTable(*beatTable, *source.beatTable);
}

// ---- the ring ---------------------------------------------------------------------------

void Song::UpdateUndoSlot(int32_t slot)
{
    Song*& snapshot = undo.undoRing[slot];
    if (!snapshot) {
        snapshot = new Song;
        // A snapshot is never shown.
        snapshot->layout.onScreen = 0;
        snapshot->CopyFrom(*this);
        TakePanelSettings(*snapshot, *this);
        return;
    }
    snapshot->BringUpToDateFrom(*this);
}

void Song::RestoreActiveStaffById()
{
    activeStaff = GetStaffById(document.activeStaffId);
    if (!activeStaff)
        activeStaff = staves.empty() ? nullptr : staves.front();
    for (Staff* staff : staves)
        staff->flags = staff == activeStaff ? (staff->flags | kStaffActive) : (staff->flags & ~static_cast<uint32_t>(kStaffActive));
}

void Song::SaveUndoState()
{
    // The page images show the score before this edit.
    ::InvalidateNotationPageImages();
    unsaved = 1;
    undo.redoCount = 0;
    UpdateUndoSlot(undo.undoRingIndex);
    ::EnableUndoButton(true);
    ::EnableRedoButton(false);
    undo.undoRingIndex = (undo.undoRingIndex + 1) % kUndoRingSize;
    undo.undoCount = std::min(undo.undoCount + 1, kMaxUndoSteps);
}

Song::UndoPoint Song::CurrentUndoPoint() const
{
    return UndoPoint{undo.undoRingIndex, undo.undoCount, undo.redoCount, unsaved, {}};
}

std::vector<uint64_t> Song::UndoGenerations() const
{
    std::vector<uint64_t> generations{undo.staffListGeneration, undo.chordGeneration};
    for (const Staff* staff : staves)
        generations.push_back(staff ? staff->generation : 0);
    return generations;
}

void Song::TakeBackUndoStep(const UndoPoint& before)
{
    // Anything edited since the step was saved keeps it.
    if (UndoGenerations() != before.generations)
        return;
    // One save since: the ring index one further, the redo steps gone.
    if (undo.undoRingIndex != (before.ringIndex + 1) % kUndoRingSize || undo.redoCount != 0 ||
        undo.undoCount != std::min(before.undoCount + 1, kMaxUndoSteps))
        return;
    // The save wrote only the slot at the old index; the slots undo and redo
    // reach from there are as they were.
    undo.undoRingIndex = before.ringIndex;
    undo.undoCount = before.undoCount;
    undo.redoCount = before.redoCount;
    unsaved = before.unsaved;
    ::EnableUndoButton(undo.undoCount > 0);
    ::EnableRedoButton(undo.redoCount > 0);
}

void Song::Undo()
{
    unsaved = 1;
    if (undo.undoCount < 1)
        return;
    // An undone edit leaves no recorded input behind.
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::ClearInputEvents(*activity);
    // The counterpoint error markers of the undone state go with it.
    RemoveErrorViews();
    ++undo.redoCount;
    const int32_t viewMode = layout.viewMode;
    // The present state stays in the ring for redo.
    UpdateUndoSlot(undo.undoRingIndex);
    undo.undoRingIndex = (undo.undoRingIndex + kUndoRingSize - 1) % kUndoRingSize;
    const std::vector<StaffMarks> before = MarksOf(*this);
    if (const Song* snapshot = undo.undoRing[undo.undoRingIndex]) {
        // The restored state has items and chord symbols of its own: the
        // panels open on the freed ones go first.
        ::CloseAllInfoPanels();
        ::NotationForgetAllItems();
        BringUpToDateFrom(*snapshot);
        if (layout.viewMode != viewMode)
            SetViewMode(viewMode);
        RelayoutAll();
        Refresh();
        changed = 1;
    }
    RestoreActiveStaffById();
    PlaceCaretsAtTheChange(*this, before);
    if (--undo.undoCount <= 0) {
        undo.undoCount = 0;
        ::EnableUndoButton(false);
    }
    ::HeaderViewConfigure(this);
    ::EnableRedoButton(true);
}

void Song::Redo()
{
    if (undo.redoCount < 1)
        return;
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::ClearInputEvents(*activity);
    RemoveErrorViews();
    unsaved = 1;
    --undo.redoCount;
    undo.undoRingIndex = (undo.undoRingIndex + 1) % kUndoRingSize;
    const std::vector<StaffMarks> before = MarksOf(*this);
    if (const Song* snapshot = undo.undoRing[undo.undoRingIndex]) {
        const int32_t viewMode = layout.viewMode;
        const bool wholeCopy = undo.staffListGeneration != snapshot->undo.staffListGeneration;
        // The restored state has items and chord symbols of its own: the
        // panels open on the freed ones go first.
        ::CloseAllInfoPanels();
        ::NotationForgetAllItems();
        BringUpToDateFrom(*snapshot);
        if (!wholeCopy && layout.viewMode != viewMode)
            SetViewMode(viewMode);
        // The snapshot's items keep their places, but the song's pages are
        // not part of it: without a relayout page view drew the redone
        // staves on pages laid out for the state before.
        RelayoutAll();
        Refresh();
        changed = 1;
    }
    ++undo.undoCount;
    RestoreActiveStaffById();
    PlaceCaretsAtTheChange(*this, before);
    if (undo.redoCount > 0) {
        ::HeaderViewConfigure(this);
        ::EnableUndoButton(true);
    } else {
        ::EnableRedoButton(false);
        ::HeaderViewConfigure(this);
        ::EnableUndoButton(true);
    }
}

} // namespace CantavoCore
