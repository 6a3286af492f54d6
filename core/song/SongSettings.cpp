// What a song carries besides its music and what it answers about its
// measures: fonts, title and file name, tempo, MIDI channels and programs,
// options, error markers, the step-entry tuplet, and header widths.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/SongErrorMarkers.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CantavoCore {

namespace {

// Stores a song's settings in the form playback and drawing read them, and answers questions about
// beats and measures. Tempo is kept as a beat period in milliseconds; questions about a beat go to
// the beat table once there is one and get a plain fallback before that. Measure questions go to
// the longest staff, with a fixed answer for a song without one. Error markers are kept in
// errorViews whether or not the song is on screen, and the views are added, moved or removed just
// for the current song, so ShowErrorViews can rebuild them from the list.
constexpr int32_t kPercussionChannel = 9;
constexpr int32_t kChordSymbolChannel = 14;
constexpr int32_t kPercussionProgram = 116;
// The largest value of int16_t, the type tempo periods are cast to before they are stored.
constexpr int32_t kMaxTempoPeriod = 32767;
constexpr double kErrorMarkerHalfWidth = 20;
constexpr const wchar_t* kUntitled = L"Untitled";

} // namespace

// ---- fonts ---------------------------------------------------------------------------

void Song::SetTextFontName(const std::string& name) { fonts.textFontName = Platform::WideFromUtf8(name); }

void Song::SetScoreTextFont(FontRef font)
{
    if (!font)
        return;
    // The size is read before the font is moved into the member, after which the parameter can no
    // longer be relied on. Fractions are cut off: 12.7 is stored as 12.
    fonts.scoreTextFontSize = static_cast<int32_t>(std::trunc(font->PointSize()));
    m_scoreTextFont = std::move(font);
}

// ---- title and file name -----------------------------------------------------------------

const std::wstring& Song::GetTitle()
{
    // Asking for an unset title also sets it to the default, which is why this method is not
    // const. GetFileName does the same for the file name.
    if (!document.titleSet) {
        title = kUntitled;
        document.titleSet = 1;
    }
    return title;
}

void Song::SetTitleFromString(const std::wstring& name)
{
    document.fileName = name;
    title = name;
    document.titleSet = document.fileNameSet = 1;
}

const std::wstring& Song::GetFileName()
{
    if (!document.fileNameSet) {
        document.fileName = kUntitled;
        document.fileNameSet = 1;
    }
    return document.fileName;
}

// Reports an unset file name as an empty string and stores nothing, so a caller can tell it from a
// song really named by the default.
std::wstring Song::CopyFileName() const { return document.fileNameSet ? document.fileName : std::wstring(); }

void Song::GetTitleUTF8(char out[64])
{
    // The zero fill supplies the terminator: at most 63 bytes are copied, so the last one stays 0.
    std::memset(out, 0, 64);
    const std::string utf8 = Platform::Utf8FromWide(GetTitle());
    // For example, 62 plain bytes followed by a three-byte character start with length 63. Byte 63
    // is a continuation byte, so length drops to 62, where the lead byte stops the loop, and the
    // 62 plain bytes are copied.
    size_t length = std::min<size_t>(utf8.size(), 63);
    // A cut inside a character drops the whole character: back up over its
    // continuation bytes and its lead byte.
    if (length < utf8.size())
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(out, utf8.data(), length);
}

// ---- tempo ---------------------------------------------------------------------------------

bool Song::SetTempoBPM(int32_t bpm)
{
    // Refusing 0 and below also guards the division. 120 gives a period of 500; 1 would give 60000
    // and is held at 32767. The beat table is not told of the new period here.
    if (bpm <= 0 || bpm > kMaxTempoBPM)
        return false;
    playback.tempoPeriod = static_cast<int16_t>(std::min(60000 / bpm, kMaxTempoPeriod));
    return true;
}

void Song::SetTempoFromSixtieths(uint32_t value)
{
    // Turns sixtieths of a second into milliseconds: 30 gives 500. The product is formed in 64
    // bits because a large uint32_t times 1000 does not fit in 32. A value of 0 gives period 0 and
    // is ignored below, as is the period already set.
    const int64_t period = std::min<int64_t>(int64_t{value} * 1000 / 60, kMaxTempoPeriod);
    if (period <= 0 || period == playback.tempoPeriod)
        return;
    playback.tempoPeriod = static_cast<int16_t>(period);
    // The table is made on first need, so after a change of tempo through this method the beat
    // queries answer from it and no longer from tempoPeriod.
    if (!beatTable)
        beatTable = new BeatTable(this);
    beatTable->ApplyTempoAtBeat(static_cast<int>(period), 1, 2);
    changed = 1;
}

int32_t Song::GetBeatPeriodAt(int32_t beat) const
{
    return beatTable ? beatTable->GetBeatPeriod(beat) : playback.tempoPeriod;
}

int32_t Song::GetDividedTickPeriodAt(int32_t beat) const
{
    // Without a table the answer is half the song's period, 250 for 500.
    return beatTable ? beatTable->GetDividedTickPeriod(beat) : playback.tempoPeriod / 2;
}

void Song::RecomputeBeatTimes()
{
    if (beatTable)
        beatTable->RecomputeTimes();
}

// These four answer 0 as long as the song has no beat table, so a caller cannot take 0 for a
// measured value.
int32_t Song::GetBeatInMeasure(int16_t beat) const { return beatTable ? beatTable->GetBeatInMeasure(beat) : 0; }
int32_t Song::GetBeatValue(int16_t beat) const { return beatTable ? beatTable->GetBeatValue(beat) : 0; }
int32_t Song::GetBeatTicks(int16_t beat) const { return beatTable ? beatTable->GetBeatTicks(beat) : 0; }
int32_t Song::GetBeatTime(int16_t beat) const { return beatTable ? beatTable->GetBeatStartTick(beat) : 0; }

// ---- MIDI channels and programs ---------------------------------------------------------------

void Song::AssignMidiChannels()
{
    chords.chordChannel = kChordSymbolChannel;
    // The counter holds the next channel to hand out. Staves without percussion get 0 to 8, then
    // 10 to 13, as 9 is kept for percussion and 14 for the chord symbols. The fourteenth such
    // staff starts again at 0 and shares that channel with the first.
    int32_t counter = 0;
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        int32_t candidate = counter >= kChordSymbolChannel ? 0 : counter;
        if (candidate == kPercussionChannel)
            candidate = kPercussionChannel + 1;
        if (staff->instrument == kPercussionInstrument) {
            staff->SetMidiChannel(kPercussionChannel);
            // A percussion staff uses up no melodic channel: the candidate is kept for the next
            // staff.
            counter = candidate;
        } else {
            staff->SetMidiChannel(candidate);
            counter = candidate + 1;
        }
    }
}

// The order of the tests decides: percussion, then the chord symbols, then the first staff on the
// channel, whose instrument also speaks for later staves sharing it. A channel nobody uses gives
// 1. The percussion test looks at the low byte alone, the others at the full number.
int32_t Song::GetProgramForChannel(int32_t channel) const
{
    if ((channel & 0xFF) == kPercussionChannel)
        return kPercussionProgram;
    if (channel == chords.chordChannel)
        return chords.chordInstrument;
    for (const Staff* staff : staves)
        if (staff && staff->midiChannel == channel)
            return staff->instrument;
    return 1;
}

// ---- options ------------------------------------------------------------------------------------

void Song::SetShowBeatMarkers(bool shown)
{
    // Changes the one bit and leaves the other options as they are.
    if (shown)
        options.fetch_or(kSongShowBeatMarkers);
    else
        options.fetch_and(~uint32_t{kSongShowBeatMarkers});
}

void Song::SetObserveRepeats(bool observe)
{
    // The setting is held twice, and the option bit has the opposite sense: observing repeats sets
    // the playback flag and clears the ignore bit. Both must change together.
    playback.observeRepeats = observe ? 1 : 0;
    if (observe)
        options.fetch_and(~uint32_t{kSongIgnoreRepeats});
    else
        options.fetch_or(kSongIgnoreRepeats);
}

// ---- error markers ---------------------------------------------------------------------------------

bool ShowsErrorViews(const Song& song) { return ::GetCurrentSong() == &song; }

namespace {

void PlaceErrorMarker(Song& song, ErrorMarker& marker)
{
    const Song::ViewOrigin origin = song.GetErrorViewOrigin(marker.beat);
    marker.x = origin.x;
    marker.y = origin.y;
}

} // namespace

void Song::ShowErrorAtBeat(int32_t beat, uint32_t message)
{
    // The last marker of the beat takes the message; without one a marker is
    // made where its beat puts it. Only the song on screen has views: the
    // markers of another song would stand over this one at its own beats.
    auto marker = std::find_if(errorViews.rbegin(), errorViews.rend(),
                               [beat](const ErrorMarker& m) { return m.beat == beat; });
    // The search runs from the back, so rend means the beat has no marker yet.
    if (marker == errorViews.rend()) {
        const ViewOrigin origin = GetErrorViewOrigin(beat);
        errorViews.push_back(ErrorMarker{beat, {}, origin.x, origin.y});
        if (ShowsErrorViews(*this))
            ::AddErrorView(beat, origin.x, origin.y);
        // push_back may move the vector's storage and so invalidate marker; it is fetched again
        // and points at the new last element.
        marker = errorViews.rbegin();
    }
    // A fault found again at the beat (another voice pair, the end pass) is listed once.
    if (std::find(marker->messages.begin(), marker->messages.end(), message) != marker->messages.end())
        return;
    // Stored even when the song is off screen, so that ShowErrorViews can list the message later.
    marker->messages.push_back(message);
    if (ShowsErrorViews(*this))
        ::AddErrorViewMessage(beat, message);
}

void ShowErrorViews(Song& song)
{
    if (!ShowsErrorViews(song))
        return;
    for (ErrorMarker& marker : song.errorViews) {
        // Positions are worked out anew before the views are added, since those stored may date
        // from another scroll offset or layout.
        PlaceErrorMarker(song, marker);
        ::AddErrorView(marker.beat, marker.x, marker.y);
        for (uint32_t message : marker.messages)
            ::AddErrorViewMessage(marker.beat, message);
    }
}

Song::ViewOrigin Song::GetErrorViewOrigin(int32_t beat)
{
    // Must come first: layout.scrollOffset is read in the sum below.
    FetchScrollOffset();
    ViewOrigin origin;
    // With a margin of 50, a beat position of 200 and a scroll offset of 30, x is 50 + 200 - 30 -
    // 20 = 200. The half width puts the marker's left edge 20 to the left of the beat.
    origin.x = static_cast<double>(GetSystemLeftMarginForBeat(beat)) + GetBeatPosition(beat) -
               static_cast<double>(layout.scrollOffset) - kErrorMarkerHalfWidth;
    const Staff* top = GetNextStaff(0);
    origin.y = static_cast<double>(GetCurrentPageTop()) + (top ? top->yPosition : 0) - 151;
    return origin;
}

float Song::GetSystemLeftMarginForBeat(int32_t beat) const
{
    int32_t margin = layout.firstSystemLeftMargin;
    // The other margin applies in page view to systems after the first, counted from 0. Without a
    // beat table the system is unknown and the first margin is used.
    if (layout.viewMode == kPageView && beatTable && beatTable->GetBeatSystem(beat) > 0)
        margin = layout.systemLeftMargin;
    // The scale is in thousandths: a margin of 80 at scale 500 gives 40.
    return static_cast<float>(layout.scoreScale) * static_cast<float>(margin) / 1000.0f;
}

void Song::RepositionErrorViews()
{
    const bool shown = ShowsErrorViews(*this);
    // Markers are placed again off screen as well; just moving the views depends on the song being
    // shown.
    for (ErrorMarker& marker : errorViews) {
        PlaceErrorMarker(*this, marker);
        if (shown)
            ::MoveErrorView(marker.beat, marker.x, marker.y);
    }
}

void Song::RemoveErrorViews()
{
    // The views on screen belong to another song while this one is off screen.
    if (ShowsErrorViews(*this))
        ::RemoveErrorViews();
    errorViews.clear();
}

void Song::ClearMarks()
{
    for (Staff* staff : staves)
        if (staff)
            staff->ClearMarks();
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->ClearMarks();
    RemoveErrorViews();
}

// ---- step-entry tuplet -----------------------------------------------------------------------------

void Song::StartTupletEntry(uint16_t durationCode)
{
    // Entry starts with an empty item list and the ratio 3:2; ResetComposeState goes back to a
    // zero ratio.
    input.entryTupletDurationCode = durationCode;
    ClearTupletItemList();
    input.entryTupletRatio = RhythmWord{3, 2};
}

uint16_t Song::GetEntryTupletRatio() const
{
    // The word as stored: the numerator in the low byte (3:2 is 515).
    return static_cast<uint16_t>(static_cast<uint8_t>(input.entryTupletRatio.numerator) |
                                 (static_cast<uint8_t>(input.entryTupletRatio.denominator) << 8));
}

void Song::ResetComposeState()
{
    input.entryTupletRatio = RhythmWord{};
    ClearTupletItemList();
}

// ---- measures and widths -----------------------------------------------------------------------------

int32_t Song::CountBars()
{
    Staff* longest = FindLongestStaff();
    return longest ? longest->CountBars() : 0;
}

int32_t Song::GetMeasureStartBeat(int16_t measure)
{
    Staff* longest = FindLongestStaff();
    // Without a staff the answer is 1, the beat the code elsewhere takes as the song's first.
    return longest ? longest->GetMeasureStartBeat(static_cast<uint32_t>(measure)) : 1;
}

void Song::RenumberMeasures()
{
    if (Staff* longest = FindLongestStaff())
        longest->BreakIntoSystems(0, kWholeRange);
    for (Staff* staff : staves)
        if (staff)
            staff->ReindexItems();
}

int32_t Song::GetSongHeaderWidth()
{
    int32_t clefPart = 0;
    int32_t secondPart = 0;
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        clefPart = std::max(clefPart, staff->GetFirstClefWidth());
        const int32_t meterWidth = staff->GetFirstTimeSignatureWidth();
        if (meterWidth > 0)
            secondPart = meterWidth;
        else
            secondPart = std::max(secondPart, staff->GetFirstKeySignatureWidth());
    }
    // The widest clef and the second part are gathered apart, so the sum may join widths from two
    // different staves.
    return clefPart + secondPart;
}

float Song::GetPickupBeatOffset()
{
    int64_t measureLength = 4 * 16 * 945;
    // A start value beyond the times expected of a bar. If no staff has a bar earlier than its
    // full measure it stays in place, and the test after the loop returns 0.
    int64_t earliestBar = 134217727;
    int64_t beatLength = 15120;
    bool any = false;
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        any = true;
        MeterDefinition meter;
        staff->GetMeterAt(&meter, 1);
        measureLength = meter.MeasureTicks();
        if (StaffItem* bar = staff->FirstBar()) {
            const int64_t time = bar->GetTime();
            if (time < measureLength && time < earliestBar) {
                earliestBar = time;
                beatLength = meter.BeatTicks();
            }
        }
    }
    if (!any || measureLength <= earliestBar || beatLength <= 0)
        return 0;
    // The result is the missing part of the first measure in beats. With 60480 ticks to the
    // measure, 15120 to the beat and the first bar at 15120, it is (60480 - 15120) / 15120 = 3.
    return static_cast<float>(measureLength - earliestBar) / static_cast<float>(beatLength);
}

// ---- lead-in and tonic resting points ------------------------------------------------

int32_t Song::GetInitialGraceLeadIn()
{
    // One staff that starts with a slashed grace is enough; the lead-in is then the period of beat
    // 1, whichever staff it was.
    for (Staff* staff : staves)
        if (staff && staff->StartsWithSlashedGrace())
            return static_cast<int16_t>(GetBeatPeriodAt(1));
    return 0;
}

bool Song::IsTonicChordAtBeat(int16_t beat, const KeyDefinition& key)
{
    uint16_t pitches[6];
    CollectPitchesAtBeat(beat, pitches);
    ChordIdentifier identifier(::GetCurrentActivity());
    const int code = identifier.Identify(pitches);
    // The tonic triad of scales 2 to 10 (scale 2 first): minor, else major.
    static constexpr int kTonicChordOfScale[9] = {2, 2, 2, 1, 1, 1, 1, 2, 2};
    // The bounds keep the index within the nine entries: scale 2 reads entry 0 and expects 2,
    // scale 5 reads entry 3 and expects 1. A scale outside 2 to 10 expects 1, major.
    const int expected = key.scale >= 2 && key.scale <= 10 ? kTonicChordOfScale[key.scale - 2] : 1;
    // The kind of chord is not enough: its root must also be the key's tonic, so a major triad on
    // another degree is refused.
    return code == expected && identifier.GetRoot() == GetKeyTonic(&key);
}

int32_t Song::FindNextTonicBeat(int16_t measure)
{
    Staff* longest = FindLongestStaff();
    return longest ? longest->FindNextTonicBarBeat(measure) : 1;
}

} // namespace CantavoCore
