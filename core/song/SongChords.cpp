// The song's chord symbols: their chain (adding, lookups, deletion and
// commands on the selected ones), the chord row's clicks and drawing rule,
// their font and row geometry, the nearest beat of a drop, tempo look-ups
// and the fitting of play patterns to the meter and to a chord.

#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CantavoCore {

namespace {

// Keeps the song's chord symbols as a singly linked chain in beat order, which the song owns, and
// does the work that depends on it. Clicks set the current beat, and AddChord and MoveChordToBeat
// both go through LinkChordAt, which holds the order and one symbol for each beat. Deletions make
// the notation view forget a symbol before it is freed, and edits stamp the chain as changed. The
// lookups stop early and so rely on the order. The rest covers the chord row's drawing rule and
// font, key and tempo by beat, and FitPatternToChord, which moves the top staff's pattern onto a
// chord.
constexpr int kCNatural = 18;
constexpr int kCodesPerOctave = 54;
constexpr uint16_t kPassingNoteMark = 1u << 6;
// Lives only inside FitPatternToChord: set on each note that found a pitch, then read and cleared
// by its last pass.
constexpr uint16_t kFittedMark = 1u << 15;
constexpr uint32_t kCueFlag = 1u << 30;
// The hub's edition draws the chord row by its own options.
constexpr int32_t kHubEdition = 60;
constexpr uint32_t kHideChordRowOption = 1u << 4;
// Half a note head: heads are drawn 12 high and about as wide.
constexpr double kHalfNoteHead = 6;

// Beats of the chain compare as the 16-bit values they are stored as.
int16_t Beat16(int32_t beat) { return static_cast<int16_t>(beat); }

// A system without a stored offset counts as 0, so callers may pass an index beyond the list.
int32_t SystemOffset(const Song& song, int32_t system)
{
    const auto& offsets = song.layout.systemOffsets;
    return system >= 0 && static_cast<size_t>(system) < offsets.size() ? offsets[static_cast<size_t>(system)] : 0;
}

// Visits each selected symbol and tells whether there was one. The next link is read after the
// visit, so the visitor may change a symbol but must not delete or relink it.
template <typename Visit>
bool ForEachSelectedChord(ChordObject* first, Visit visit)
{
    bool any = false;
    for (ChordObject* chord = first; chord; chord = chord->next)
        if (chord->IsSelected()) {
            visit(chord);
            any = true;
        }
    return any;
}

int PitchClass(int pitch)
{
    // In C++ the remainder of a negative number is negative: -10 leaves -10, which becomes 44.
    const int c = pitch % kCodesPerOctave;
    return c < 0 ? c + kCodesPerOctave : c;
}

// Every note of the staff, chord members after their head, in order.
template <typename Visit>
void ForEachNote(Staff* staff, Visit visit)
{
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                visit(member);
}

} // namespace

// ---- adding ------------------------------------------------------------------------------

void Song::AddChord(ChordObject* chord)
{
    if (!chord)
        return;
    chord->SetSong(this);
    chords.chordLineShown = 1;
    // The symbol goes to the current beat, which AddActivityChordAtClick sets just before. From
    // here the chain owns it, and a symbol already on that beat is deleted.
    LinkChordAt(chord, chords.currentBeat);
    // First and last are the same when the chain holds a single symbol, which is when the header
    // has to be configured again.
    if (chords.firstChord == chords.lastChord)
        ::HeaderViewConfigure(this);
    changed = 1;
}

// Puts a symbol at the end with the beat it already has. Neither order nor duplicates are checked,
// so the caller has to append in ascending beats, or the lookups that stop early give wrong
// answers.
void Song::AppendChord(ChordObject* chord)
{
    if (!chord)
        return;
    chord->next = nullptr;
    // lastChord is used only if it really ends the chain. It can be null while symbols remain, for
    // example after DeleteSelectedChords removed the end, and then the walk starts from the first
    // symbol.
    ChordObject* last = chords.firstChord && chords.lastChord && !chords.lastChord->next ? chords.lastChord : chords.firstChord;
    while (last && last->next)
        last = last->next;
    (last ? last->next : chords.firstChord) = chord;
    chords.lastChord = chord;
}

// Links the symbol in beat order and takes ownership of it. With symbols on beats 1, 5 and 9, beat
// 7 goes between 5 and 9, while beat 5 replaces the symbol there and deletes it. lastChord changes
// only if the new symbol ends the chain.
void Song::LinkChordAt(ChordObject* chord, int32_t beatNumber)
{
    const int16_t beat = Beat16(beatNumber);
    chord->beat = beat;
    chord->next = nullptr;
    ChordObject* before = nullptr;
    ChordObject* at = chords.firstChord;
    while (at && at->beat < beat) {
        before = at;
        at = at->next;
    }
    if (at && at->beat == beat) {
        // The chord symbol at the same beat is replaced.
        chord->next = at->next;
        if (chords.lastChord == at || !at->next)
            chords.lastChord = chord;
        // Cuts the old symbol off before it is freed; its follower now belongs to the new one.
        at->next = nullptr;
        ::NotationForgetChord(at);
        delete at;
    } else {
        chord->next = at;
        if (!at)
            chords.lastChord = chord;
    }
    (before ? before->next : chords.firstChord) = chord;
    StampChordsChanged();
}

// Takes the symbol out and links it again, which keeps the order and replaces a symbol on the
// target beat. A symbol that is not in the chain only gets its beat changed.
void Song::MoveChordToBeat(ChordObject* chord, int32_t beat)
{
    if (!chord)
        return;
    ChordObject* before = nullptr;
    ChordObject* at = chords.firstChord;
    while (at && at != chord) {
        before = at;
        at = at->next;
    }
    if (!at) {
        chord->beat = Beat16(beat);
        return;
    }
    // Returns before anything is unlinked, so that a drop on the same beat does not mark the song
    // as changed.
    if (chord->beat == Beat16(beat))
        return;
    (before ? before->next : chords.firstChord) = chord->next;
    const bool wasLast = chords.lastChord == chord;
    // LinkChordAt sets lastChord only when the symbol ends the chain again. Moving 9 to 3 in the
    // chain 1, 5, 9 leaves it null, and FindLastChord then sets it to the symbol on 5.
    if (wasLast)
        chords.lastChord = nullptr;
    LinkChordAt(chord, beat);
    // The symbol that ended the chain moved before others: the chain's end
    // is its last symbol again.
    if (wasLast && chords.lastChord != chord)
        FindLastChord();
    changed = 1;
}

void Song::AddActivityChordAtClick(int32_t tool, double x, double y)
{
    if (tool < kFirstPaletteChordTool || tool > kLastPaletteChordTool)
        return;
    // The first palette tool gives 1, so 0 is free to mean that no symbol is placed.
    int32_t index = tool - (kFirstPaletteChordTool - 1);
    const double scroll = FetchScrollOffset();
    // Outside the page view, a click too far above or below the chord row puts the tool away and
    // adds nothing, but it still moves the current beat.
    if (layout.viewMode != kPageView &&
        std::fabs(y - (GetSystemHeight(0) + chords.chordLineY)) > kChordRowReach) {
        ::UnselectCurrentTool();
        index = 0;
    }
    // The symbol goes on the beat nearest the click, found as the caret's
    // beat is: the system's left margin taken off. Positions from the beat
    // table's own origin would put a click on a measure's first note one
    // beat later. A beat stands at the left edge of its notes' heads, where
    // the symbol is centred, but the eye aims at a head's middle: judged from
    // there, a click up to half-way to the next note stays on its note.
    SetCurrentBeatAtPoint(scroll + x - kHalfNoteHead, y);
    if (index == 0)
        return;
    const Activity* activity = ::GetCurrentActivity();
    const ChordObject* palette = activity ? RunningActivity::PaletteChord(*activity, index - 1) : nullptr;
    // The song gets its own copy, because the palette's symbol stays in use for further clicks.
    if (palette)
        AddChord(palette->Clone());
}

// Sets the current beat to the one nearest the point. The return value depends on the view: the
// beat itself outside the page view, but the header width for that beat in the page view. Callers
// that need the beat in both should read chords.currentBeat.
int32_t Song::SetCurrentBeatAtPoint(double x, double y)
{
    auto nearest = [this](double at) {
        // Clamped while still a double, since converting a value outside the range of int32_t is
        // undefined. Without a beat table the answer is beat 1.
        const auto position = static_cast<int32_t>(std::clamp<double>(std::trunc(at), INT32_MIN, INT32_MAX));
        return beatTable ? beatTable->FindNearestBeat(position) : 1;
    };
    if (layout.viewMode != kPageView) {
        // The margin is scaled in thousandths: a margin of 40 at a scale of 1500 takes 60 off x.
        chords.currentBeat = nearest(x - layout.scoreScale * static_cast<double>(layout.systemLeftMargin) / 1000.0);
        return chords.currentBeat;
    }
    if (layout.currentPage < 1)
        layout.currentPage = 1;
    int32_t system = GetCurrentPageFirstSystem();
    // Where the system's left edge lies along the whole song, so that x within the system can be
    // turned into a beat table position.
    int64_t offset = int64_t{GetSystemStartOrZero(system)} - SystemOffset(*this, system);
    // With y at 0 or above the page, the page's first system is used as it is.
    if (y > 0) {
        // The system whose band holds y, as the rows are drawn: each
        // system from its top to the next one's, its chord row just below
        // its top. The walk stops at the page's last system (and the last there is).
        const int32_t last = std::min<int64_t>(GetPageLastSystem(layout.currentPage),
                                               static_cast<int64_t>(layout.systemHeights.size()) - 1);
        // With a top of 100 and a stored height of 200 for the next system, y = 350 moves on,
        // because the next band begins at 300. `last` is kept below the size of the heights list,
        // which makes the index system + 1 valid.
        double top = GetSystemTop(system);
        while (system < last && top + layout.systemHeights[static_cast<size_t>(system + 1)] <= y) {
            ++system;
            offset += int64_t{GetSystemExtent(system)} - SystemOffset(*this, system);
            top += layout.systemHeights[static_cast<size_t>(system)];
        }
    }
    // The song's very first system has a left margin of its own.
    const int32_t margin = system == 0 ? layout.firstSystemLeftMargin : layout.systemLeftMargin;
    const double left = std::trunc(x - layout.scoreScale * static_cast<double>(margin) / 1000.0);
    chords.currentBeat = nearest(left + static_cast<double>(offset));
    return GetSystemHeaderWidth(chords.currentBeat);
}

// ---- lookups --------------------------------------------------------------------------------

ChordObject* Song::FindChordAt(int32_t beat) const
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        if (chord->beat == Beat16(beat))
            return chord;
    return nullptr;
}

// The chain is in beat order, so the first later symbol is also the nearest.
ChordObject* Song::FindChordAfter(int32_t beat) const
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        if (chord->beat > Beat16(beat))
            return chord;
    return nullptr;
}

// Gives the symbol in force at a beat. With symbols on 5 and 9, beat 7 gives the one on 5, and so
// does beat 3, because before the first symbol the first one is returned. Only an empty chain
// gives null.
ChordObject* Song::FindChordAtOrBefore(int32_t beat) const
{
    ChordObject* found = chords.firstChord;
    for (ChordObject* chord = chords.firstChord; chord && chord->beat <= Beat16(beat); chord = chord->next)
        found = chord;
    return found;
}

// Walks the links instead of reading lastChord, which can be null while symbols remain. An empty
// chain gives 0.
int32_t Song::GetLastChordBeat() const
{
    const ChordObject* last = chords.firstChord;
    while (last && last->next)
        last = last->next;
    return last ? last->beat : 0;
}

// Besides returning the last symbol, it sets lastChord to it, so it serves to restore the end of
// the chain after a change.
ChordObject* Song::FindLastChord()
{
    ChordObject* last = chords.firstChord;
    while (last && last->next)
        last = last->next;
    chords.lastChord = last;
    return last;
}

int16_t Song::CountChords() const
{
    int16_t count = 0;
    for (const ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        ++count;
    return count;
}

ChordObject* Song::GetSelectedChord() const
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        if (chord->IsSelected())
            return chord;
    return nullptr;
}

// Start tick of the first symbol after the beat sounding at the tick. 0 stands for no answer: no
// beat table, no symbols, a tick too large for int, or no later symbol.
uint32_t Song::GetNextChordTime(uint32_t tick) const
{
    if (!beatTable || !chords.firstChord || tick > static_cast<uint32_t>(INT32_MAX))
        return 0;
    const int32_t beat = beatTable->FindBeatAtTick(static_cast<int>(tick));
    if (beat == 0)
        return 0;
    const ChordObject* next = FindChordAfter(beat);
    if (!next || next->beat <= 0)
        return 0;
    return static_cast<uint32_t>(beatTable->GetBeatStartTick(next->beat));
}

// More than a test: a hit activates the chord handle, sets chordLineHit, which ShouldDrawChordLine
// reads, and may rename the symbol. Where symbols overlap, the earlier one in the chain wins.
ChordObject* Song::HitChordAt(double x, double y)
{
    ChordObject* hit = chords.firstChord;
    while (hit && !hit->HitTest(x, y))
        hit = hit->next;
    if (!hit)
        return nullptr;
    ::SetChordHandleActive(true);
    chords.chordLineHit = 1;
    // A chord-naming activity names the clicked chord symbol with the chosen
    // answer, whatever tool is selected.
    if (const Activity* activity = ::GetCurrentActivity()) {
        const std::wstring text = RunningActivity::ChosenChordText(*activity);
        uint32_t chosenBox = 0;
        RunningActivity::ChosenAnswer(&chosenBox, nullptr, activity);
        // An activity that offers no chord text leaves the symbol as it was.
        if (!text.empty()) {
            hit->SetAnswerIndex(static_cast<uint16_t>(chosenBox));
            hit->SetDisplayNameText(text);
            if (layout.onScreen)
                ::NotationViewRequestRedraw();
        }
    }
    return hit;
}

// ---- deleting -------------------------------------------------------------------------------------

void Song::DeleteAllChords()
{
    if (!chords.firstChord)
        return;
    DeleteChordChain();
    StampChordsChanged();
    ::HeaderViewConfigure(this);
}

// Frees the whole chain and nulls both ends, without stamping the change or touching the header;
// DeleteAllChords adds those.
void Song::DeleteChordChain()
{
    for (ChordObject* chord = chords.firstChord; chord;) {
        // The follower is read first, since the symbol holding the link is freed in this pass.
        ChordObject* following = chord->next;
        chord->next = nullptr;
        ::NotationForgetChord(chord);
        delete chord;
        chord = following;
    }
    chords.firstChord = chords.lastChord = nullptr;
}

void Song::DeleteSelectedChords()
{
    bool deleted = false;
    ChordObject* before = nullptr;
    for (ChordObject* chord = chords.firstChord; chord;) {
        ChordObject* following = chord->next;
        if (chord->IsSelected()) {
            (before ? before->next : chords.firstChord) = following;
            // lastChord never names a chord symbol that is gone.
            if (chords.lastChord == chord)
                chords.lastChord = following;
            chord->next = nullptr;
            ::NotationForgetChord(chord);
            delete chord;
            deleted = true;
        } else {
            // `before` moves on only past symbols that stay, so a run of deleted neighbours is
            // unlinked from the same survivor.
            before = chord;
        }
        chord = following;
    }
    if (!deleted)
        return;
    StampChordsChanged();
    changed = 1;
}

// ---- commands on the chain ---------------------------------------------------------------------------

namespace {

// A change of every selected chord symbol; the song changed when any was.
template <typename Change>
void ChangeSelectedChords(Song& song, Change change)
{
    if (!ForEachSelectedChord(song.chords.firstChord, change))
        return;
    song.StampChordsChanged();
    song.changed = 1;
    song.Refresh();
}

} // namespace

void Song::ApplyChordToolToSelection(int16_t kind, int16_t value)
{
    ChangeSelectedChords(*this, [&](ChordObject* chord) { chord->ApplyChordTool(kind, value); });
}

void Song::AlterSelectedChordsToMatch(const ChordObject& model)
{
    ChangeSelectedChords(*this, [&](ChordObject* chord) { chord->AlterToMatch(model); });
}

// Changes how names are shown for a question. Like RevealFirstChordName and ClearChordEditMarks,
// it stamps the chain as changed but does not mark the song itself as changed.
void Song::ResetChordsForExample()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->HideNameForQuestion();
    if (chords.firstChord)
        StampChordsChanged();
}

void Song::RevealFirstChordName()
{
    if (!chords.firstChord)
        return;
    chords.firstChord->RevealName();
    StampChordsChanged();
}

void Song::ClearChordEditMarks()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->ClearEditMark();
    if (chords.firstChord)
        StampChordsChanged();
}

void Song::ClearChordPlayMarks()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->ClearPlayMark();
}

void Song::ReleaseChordPlayRecords()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->ReleasePlayRecord();
}

// The first symbol chooses a pattern for the meter at beat 1 of the active staff, and the whole
// chain then takes that pattern, overwriting what the other symbols had. Without an active staff a
// default meter is used.
void Song::FitChordPatternsToMeter()
{
    ChordObject* first = chords.firstChord;
    if (!first)
        return;
    MeterDefinition meter;
    if (Staff* staff = GetActiveStaff())
        staff->GetMeterAt(&meter, 1);
    first->ChoosePatternForMeter(&meter);
    const uint16_t pattern = first->GetPlayPattern();
    for (ChordObject* chord = first; chord; chord = chord->next)
        chord->SetPlayPattern(pattern);
    StampChordsChanged();
    changed = 1;
}

// ---- drawing -------------------------------------------------------------------------------------------

bool Song::ShouldDrawChordLine() const
{
    const bool chordToolSelected = ::GetSelectedChordTool() != 0;
    if (Forward(&HubStateReceiver::GetEditionCode) == kHubEdition) {
        // In this edition the hide option wins even over a selected chord tool.
        if (options.load() & kHideChordRowOption)
            return false;
        return chordToolSelected || (options.load() & kSongShowBeatMarkers) != 0;
    }
    if (chordToolSelected)
        return true;
    // Without a chord tool, the line appears only while a chord is on the clipboard and a symbol
    // has been hit, as noted by HitChordAt.
    return ::GetChordItemClipboard() != nullptr && chords.chordLineHit == 1;
}

// The hidden setting is tested here only outside the page view; DrawChordRowsForPage tests it
// itself, since beat numbers may be due even with the symbols hidden.
void Song::DrawChordSymbols(const Platform::CGRect& dirtyRect)
{
    if (layout.viewMode == kPageView)
        ::DrawChordsForPage(this, dirtyRect);
    else if (!chords.chordSymbolsHidden)
        ::DrawChords(this, dirtyRect);
}

// ---- fonts, row geometry and tempo look-ups -------------------------------------------------------------

FontRef Song::GetChordFont()
{
    // The font is made once and kept, so a new font name or size takes effect only after
    // ForgetChordFont.
    if (!m_chordFont) {
        std::string name;
        // The font lookup takes a narrow string, so each character outside ASCII becomes a
        // question mark. If no font has the resulting name, the system font of the same size is
        // used.
        for (wchar_t c : chords.chordFontName)
            name.push_back(static_cast<char>(c < 0x80 ? c : '?'));
        m_chordFont = ItemServices::NamedFont(name, chords.chordFontSize);
        if (!m_chordFont)
            m_chordFont = ItemServices::SystemFont(chords.chordFontSize);
    }
    return m_chordFont;
}

void Song::ForgetChordFont() { m_chordFont.reset(); }

float Song::GetBeatLeftMarginInView(int32_t beat) const
{
    int32_t system = 0;
    if (layout.viewMode == 2 && beatTable && beat >= 0)
        system = beatTable->GetBeatSystem(beat);
    return static_cast<float>(GetSystemLeftMargin(system) / GetLayoutZoom());
}

// Compares the beat found at x with its two neighbours. With beats at 100 and 160, x = 135 is 35
// from the first and 25 from the second and gives the second. A tie, as at 130, stays with the
// beat found.
int32_t Song::FindNearestBeatAtPosition(int32_t x) const
{
    if (x < 1 || !beatTable)
        return 1;
    const int32_t beat = GetBeatAtPosition(x);
    const int32_t own = std::abs(x - GetBeatPosition(beat));
    if (beat > 1 && std::abs(x - GetBeatPosition(beat - 1)) < own)
        return beat - 1;
    if (std::abs(GetBeatPosition(beat + 1) - x) < own)
        return beat + 1;
    return beat;
}

// Works from the general to the particular: a default key without an active staff, else the
// staff's own key, replaced by that of a key item found for the beat.
void Song::GetKeyAtBeat(KeyDefinition* out, int32_t beat) const
{
    if (!out)
        return;
    *out = KeyDefinition{};
    Staff* staff = GetActiveStaff();
    if (!staff)
        return;
    *out = staff->key;
    if (StaffItem* keyItem = staff->FindKeyItemAt(beat))
        keyItem->GetKey(out);
}

int32_t Song::GetTempoAt(int32_t beat) const
{
    if (beatTable && beat >= 0 && static_cast<size_t>(beat) < beatTable->records.size()) {
        const int16_t period = beatTable->records[static_cast<size_t>(beat)].tempoPeriod;
        // A record with a period of 0 or less carries no tempo of its own, so the song's tempo
        // applies, as it does for beats outside the table.
        if (period > 0)
            return period;
    }
    return playback.tempoPeriod;
}

// The period is the length of a quarter in milliseconds, so 500 means 120 quarters a minute. The
// value is first brought to a valid one. The song counts as changed only if the period differs,
// but the beat table gets it in either case and is created if there is none.
void Song::SetTempoPeriod(int32_t msPerQuarter)
{
    if (!beatTable)
        beatTable = new BeatTable(this);
    const int period = ValidTempoPeriod(msPerQuarter);
    if (period != playback.tempoPeriod) {
        playback.tempoPeriod = static_cast<uint16_t>(period);
        changed = 1;
    }
    beatTable->ApplyTempoAtBeat(period, 1, 2);
}

// Moves the top staff's pattern, written on C, onto the chord. The first pass collects the
// pattern's pitch classes, which are then stacked in thirds so that they line up with the chord's
// pitches. The second pass gives each chord note the matching pitch and shifts passing notes along
// with the root. The last pass marks notes that found no place as cues.
void Song::FitPatternToChord(ChordObject* chord)
{
    Staff* top = GetTopStaff();
    if (!chord || !top)
        return;
    uint16_t chordPitches[6] = {};
    chord->GetPitches(chordPitches);
    const int rootClass = PitchClass(chord->GetRoot());

    // C comes first because it is the pattern's root, even if no note plays it. Up to seven
    // further classes are added, each once, with passing notes left out.
    int16_t classes[8] = {kCNatural, 0, 0, 0, 0, 0, 0, 0};
    int classCount = 1;
    ForEachNote(top, [&](StaffItem* note) {
        if (note->Marks().markBits & kPassingNoteMark)
            return;
        const int c = PitchClass(note->GetPitch());
        for (int k = 0; k < classCount; ++k)
            if (classes[k] == c)
                return;
        if (classCount < 8)
            classes[classCount++] = static_cast<int16_t>(c);
    });
    int16_t stacked[8] = {};
    StackChordInThirds(classes, kCNatural, stacked);

    int shift = rootClass - kCNatural;
    // Takes the shorter way round the octave: a root class of 50 is 32 above C, so the shift
    // becomes 32 - 54 = -22.
    if (std::abs(shift) > 24)
        shift += rootClass <= kCNatural ? kCodesPerOctave : -kCodesPerOctave;

    // The pitch last given out for each chord member; 0 means not yet used.
    int used[8] = {};
    ForEachNote(top, [&](StaffItem* note) {
        const int pitch = note->GetPitch();
        // The written pitch is stored before SetPitch replaces it.
        note->SetAlternatePitch(static_cast<int16_t>(pitch));
        if (!(note->Marks().markBits & kPassingNoteMark)) {
            for (int k = 0; k < 8 && stacked[k] != 0; ++k) {
                // Entry k of the stack answers to entry k of the chord's pitches. There are only
                // six of those, so k is tested before it is used as an index; a pitch of 0 means
                // that the chord lacks the member.
                if (stacked[k] != PitchClass(pitch) || k >= 6 || chordPitches[k] == 0)
                    continue;
                const int candidate = NearestOctaveEquivalent(pitch, chordPitches[k]);
                if (used[k] != 0) {
                    bool refused = false;
                    // When a member is used again, the new pitch has to equal a placed pitch or
                    // lie at least 15 codes from it. With 200 placed, 210 is refused while 200 and
                    // 216 pass. The first use of a member is not tested.
                    for (int u : used)
                        if (u != 0 && u != candidate && std::abs(u - candidate) < 15)
                            refused = true;
                    if (refused)
                        continue;
                }
                note->SetPitch(candidate);
                used[k] = candidate;
                note->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(note->Marks().markBits | kFittedMark));
                break;
            }
            // A chord note that found no pitch keeps the written one and has no fitted mark, so
            // the last pass turns it into a cue.
            return;
        }
        int moved = pitch;
        // Notes are visited in order, so the note before already has its fitted pitch while the
        // one after still has its written pitch. A passing note follows a neighbour no more than
        // 14 codes away, and the one before is tried first.
        StaffItem* before = note->PreviousNoteOrRest();
        StaffItem* after = note->GetNextNote();
        if (before && std::abs(before->GetAlternatePitch2() - pitch) <= 14)
            moved = NearestOctaveEquivalent(before->GetPitch(), pitch);
        else if (after && std::abs(after->GetPitch() - pitch) <= 14)
            moved = NearestOctaveEquivalent(after->GetPitch(), pitch);
        // Passing notes belong to no chord member, so they move by the distance between the roots.
        note->SetPitch(moved + shift);
        note->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(note->Marks().markBits | kFittedMark));
    });

    ForEachNote(top, [](StaffItem* note) {
        if (note->Marks().markBits & kFittedMark) {
            note->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(note->Marks().markBits & ~kFittedMark));
            note->flags &= ~kCueFlag;
        } else {
            note->flags |= kCueFlag;
        }
    });
}

void Song::SetInstrumentOfAllStaves(int32_t channelNumber, int32_t program)
{
    // Null entries in the list are passed over, here and in SetVolumeOfAllStaves.
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        staff->SetMidiChannel(channelNumber);
        staff->instrument = program;
    }
}

void Song::SetVolumeOfAllStaves(int32_t volume)
{
    for (Staff* staff : staves)
        if (staff)
            staff->SetVolume(static_cast<uint32_t>(volume));
}

} // namespace CantavoCore
