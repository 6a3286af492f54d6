/*
 * Turns the bytes of a song file into the staves, chords, fonts and layout of a Song. ReadSongFile
 * takes the header first, since its version and its word at 157 decide how later values are
 * scaled, and then walks the chunks in file order. Fonts and system offsets count only ahead of
 * the staves, a staff brings its item records with it, and the first other chunk the loop meets
 * after a staff closes the staff part. Damage is gathered in one flag while reading goes on where
 * it can. Timing, layout and zoom are settled after the last chunk.
 */
#include "files/song/SongFileReader.h"

#include "activity/engine/Activity.h"
#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "files/song/LegacySongReader.h"
#include "files/song/SongChunks.h"
#include "files/song/SongSystemsAfterReading.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/files/FileKind.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace CantavoCore {

namespace {

// The value of the header's word at 157 that selects the writer's scaling: staff positions and the
// chord line are stored halved, the first system height whole.
constexpr uint16_t kEncodingMark = 2;
constexpr int32_t kDefaultTextFontSize = 16;
constexpr int32_t kDefaultChordFontSize = 20;

// A font size the file gives, or the font's default outside 1 to 200.
int32_t FontSizeOr(int32_t size, int32_t fallback)
{
    return size >= 1 && size <= 200 ? size : fallback;
}

std::wstring FontNameRead(const BoundedReader& chunk)
{
    // The name field is 64 units from byte 20 and so ends at byte 148, the length of the chunk.
    std::wstring name = ReadUtf16Field(chunk, 20, 64);
    // The name is replaced on reading, so the song holds the new one and a later save writes it.
    if (name == L"Chalkboard")
        name = L"ChalkboardSE-Light";
    return name;
}

void ReadFontChunk(Song& song, const BoundedReader& chunk, uint16_t version)
{
    const uint16_t kind = chunk.U16At(10);
    int32_t size = chunk.S16At(12);
    const std::wstring name = FontNameRead(chunk);
    // The score text font leaves here, before the doubling for versions 9741 to 9743, and takes no
    // style from the file.
    if (kind == kScoreTextFontKind) {
        size = FontSizeOr(size, kDefaultTextFontSize);
        song.SetScoreTextFont(name.empty() ? ItemServices::SystemFont(size)
                                           : ItemServices::NamedFont(Platform::Utf8FromWide(name), size));
        return;
    }
    if (kind != kTextFontKind && kind != kChordFontKind)
        return;
    // These versions store text and chord sizes halved: 8 becomes 16. Doubling comes before the
    // range test, so a stored 120 becomes 240 and falls back to the default.
    if (version >= 9741 && version <= 9743)
        size *= 2;
    const int16_t style = chunk.S16At(18);
    if (kind == kTextFontKind) {
        song.fonts.textFontSize = FontSizeOr(size, kDefaultTextFontSize);
        song.fonts.textFontStyle = style;
        // A chunk without a name still sets size and style; the song keeps the font name it had.
        if (!name.empty())
            song.fonts.textFontName = name;
    } else {
        song.chords.chordFontSize = FontSizeOr(size, kDefaultChordFontSize);
        song.chords.chordFontStyle = style;
        if (!name.empty())
            song.chords.chordFontName = name;
    }
}

void ReadSystemOffsetsChunk(Song& song, const BoundedReader& chunk)
{
    auto& heights = song.layout.systemHeights;
    heights.clear();
    // The count is signed, so a negative one reads nothing. A count larger than the chunk can hold
    // stops at the chunk's end.
    const int32_t count = chunk.S16At(10);
    for (int32_t i = 0; i < count && chunk.HasAt(12 + 2 * static_cast<size_t>(i), 2); ++i)
        heights.push_back(chunk.S16At(12 + 2 * static_cast<size_t>(i)));
}

void ReadPageSetupChunk(Song& song, const BoundedReader& chunk)
{
    if (chunk.U16At(8) < 0x0101)
        return;
    const int16_t width = chunk.S16At(10);
    const int16_t height = chunk.S16At(12);
    // A size of 0 or below would divide the page: the default page stays.
    song.layout.pageWidth = width > 0 ? width : 612;
    song.layout.pageHeight = height > 0 ? height : 792;
    // Equal sides count as portrait: only a page such as 792 by 612 is landscape.
    song.layout.landscape = song.layout.pageWidth > song.layout.pageHeight ? 1 : 0;
}

void ReadActivityRecordChunk(Song& song, const BoundedReader& chunk)
{
    const uint16_t kind = chunk.U16At(14);
    // Kind 1 has its own record. The other kinds share the second one, so a later chunk of such a
    // kind overwrites the numbers of an earlier one; the text is overwritten only by a name that
    // is not empty.
    SongActivityRecord& record = kind == 1 ? song.document.activityRecord : song.document.secondActivityRecord;
    if (kind != 1)
        record.kind = kind;
    record.activityId = chunk.U32At(10);
    record.value16a = chunk.U16At(16);
    record.value32a = chunk.U32At(18);
    record.value32b = chunk.U32At(22);
    record.value16b = chunk.U16At(26);
    record.value32c = chunk.S16At(28);
    const std::wstring name = ReadUtf16Field(chunk, 30, 31);
    if (!name.empty())
        record.text = name;
}

void ReadStyleChunk(Song& song, const BoundedReader& chunk)
{
    if (!song.counterpointStyle)
        song.counterpointStyle = std::make_unique<CounterpointStyle>();
    CounterpointStyleRecord record;
    for (int i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        record.ruleWords[i] = chunk.U32At(10 + 4 * static_cast<size_t>(i));
    record.activityId = chunk.U32At(54);
    // The 16 units from byte 58 end at byte 90, the chunk length that WriteStyleChunk uses.
    for (size_t i = 0; i < 16; ++i)
        record.name[i] = chunk.U16At(58 + 2 * i);
    song.counterpointStyle->CopyFrom(record);
}

void ReadChordChunk(Song& song, const BoundedReader& chunk)
{
    // The chord belongs to this function until AddChord hands it to the song, so a record that
    // cannot be read is deleted here and the song stays as it was.
    auto* chord = new ChordObject;
    chord->SetSong(&song);
    if (!chord->ReadRecord(chunk.Position(), chunk.Remaining())) {
        delete chord;
        return;
    }
    song.chords.currentBeat = chord->GetBeat();
    song.AddChord(chord);
}

// The header's fields, gated by its version.
void ReadHeader(Song& song, const BoundedReader& h, uint16_t v, Activity* owner)
{
    auto& d = song.document;
    auto& l = song.layout;
    auto& c = song.chords;
    auto& p = song.playback;
    // Read first because the chord line and first system height below depend on it. Versions
    // before 9740 have no such word and get 0, the older scaling. ReadSongFile picks the value up
    // again from fileScale for the staves.
    const uint16_t mark = v >= 9740 ? h.U16At(157) : 0;
    d.fileScale = mark;
    if (v >= 9749)
        d.headerActivityId = h.U32At(20);
    d.saveTime = h.U32At(14);
    uint32_t options = h.U16At(30);
    if (v >= 9739)
        d.fileFormatCode = h.U16At(155);
    int32_t viewMode = 1;
    if (v >= 9744) {
        viewMode = h.U8At(118);
        p.observeRepeats = (v >= 9748 && (options & kSongIgnoreRepeats)) ? 0 : 1;
    } else {
        p.observeRepeats = 1;
        l.slurLayoutPending = 1;
    }
    c.chordVolume = h.S16At(32);
    p.playChordsFlag = h.U8At(126);
    // A stored 30 gives 60 with the mark and 18 without it. The writer halves the line, so an odd
    // value comes back one nearer to 0.
    c.chordLineY = mark == kEncodingMark ? 2 * h.S16At(40) : h.S16At(40) - 12;
    c.currentBeat = h.S16At(42);
    l.measureNumbering = h.U8At(35);
    d.headerByteE = h.U8At(116);
    // The pitch standard: 255 is A415 (a semitone lower); anything else A440.
    p.soundingPitchOffset = h.U8At(115) == 255 ? -1 : 0;
    d.headerFlagE = v >= 9746 && h.U8At(175) != 0 ? 255 : 0;
    int32_t firstHeight = h.S16At(44);
    if (mark != kEncodingMark)
        firstHeight *= 2;
    // The cast turns a negative height into a huge number, so one test refuses both ends and keeps
    // 0 to 500. It follows the doubling: an unmarked 260 becomes 520 and gives 21.
    if (static_cast<uint32_t>(firstHeight) > 500)
        firstHeight = 21;
    l.savedFirstSystemHeight = firstHeight;
    d.headerValueA = h.S16At(56);
    song.timing.songLengthBeats = h.S16At(58);
    const int16_t laterMargin = h.S16At(68);
    l.systemLeftMargin = laterMargin >= 100 && laterMargin <= 5000 ? laterMargin : 500;
    l.rightMargin = h.S16At(82);
    p.metronomeOn = h.U8At(84) ? 1 : 0;
    d.headerFlagC = h.U8At(119);
    d.pageLayoutFlag = h.U8At(117);
    // Byte 118 serves twice: from version 9744 it is the view mode, and 255 in it also asks for
    // the example layout. ReadSongFile later turns a view mode other than 1 or 2 into 1.
    if (h.U8At(118) == 255)
        options |= kSongExampleLayout;
    if (owner && owner->NeedsSongOptionBit7())
        options |= kSongExampleLayout;
    d.headerFlagB = h.U8At(34);
    const int16_t tempo = h.S16At(86);
    // A tempo of 0 or below leaves the song's tempo alone.
    if (tempo > 0)
        song.SetTempoFromSixtieths(static_cast<uint32_t>(tempo));
    const uint16_t shortLength = h.U16At(88);
    // All or nothing: a count of 13 reads no entries, not the first 12. Twelve entries from byte
    // 90 end just before byte 114, where the next field starts.
    if (shortLength >= 1 && shortLength <= 12)
        for (size_t i = 0; i < shortLength; ++i)
            d.headerValueList.push_back(h.U16At(90 + 2 * i));
    // The song keeps what the chord panel set: hidden chord symbols and the
    // settings of the otherwise unused word at 151 (off in older files).
    c.chordSymbolsHidden = h.U8At(114) ? 1 : 0;
    const uint16_t settings = h.U16At(kSongSettingBitsOffset);
    l.showPageNumbers = (settings & kSettingPageNumbers) ? 1 : 0;
    l.showVoices = (settings & kSettingVoices) ? 1 : 0;
    l.showIntervalsWithBass = (settings & kSettingIntervalsWithBass) ? 1 : 0;
    p.loopPlayback = (settings & kSettingLoopPlayback) ? 1 : 0;
    c.boxedChords = (settings & kSettingBoxedChords) ? 1 : 0;
    d.headerFlagA = h.U8At(36) ? 1 : 0;
    const uint8_t instrument = h.U8At(37);
    // The top bit selects the second instrument range: 0xA3 becomes 0x4023 on channel 9, and
    // WriteHeaderChunk folds it back to 0xA3. Without that bit 0 is raised to 1, the lowest
    // instrument.
    if (instrument & 0x80) {
        c.chordInstrument = (instrument & 0x7F) | 0x4000;
        c.chordChannel = 9;
    } else {
        c.chordInstrument = instrument ? instrument : 1;
    }
    l.baseNoteSpacing = h.S16At(70);
    const int16_t scaling = h.S16At(72);
    l.scaling = scaling > 0 ? scaling : 100;
    p.playFromBeat = h.U16At(122);
    p.playStartCode = h.U16At(124);
    float zoom = 1.0f;
    if (v >= 9737)
        l.noteSpacingMode = h.S16At(153);
    // Zoom is stored in thousandths: 1500 reads as 1.5. Versions without the field, and results
    // outside 0.25 to 4, give 1.
    if (v >= 9741)
        zoom = static_cast<float>(static_cast<int32_t>(h.U32At(159))) / 1000.0f;
    l.zoom = zoom >= 0.25f && zoom <= 4.0f ? zoom : 1.0f;
    if (v >= 9742) {
        d.savedPoints = h.U16At(163);
        d.savedResult = h.U16At(165);
    }
    if (v >= 9745) {
        c.chordLineShown = h.U8At(173);
        d.headerFlagD = h.U8At(174);
    }
    if (v >= 9747) {
        // Read unsigned, so a word such as 0xFFFF counts as 65535 and is refused with the others
        // above 5000; 0 is allowed. Older versions use the margin of the later systems, which has
        // passed its own range test above.
        const uint16_t firstMargin = h.U16At(176);
        l.firstSystemLeftMargin = firstMargin <= 5000 ? firstMargin : 500;
    } else {
        l.firstSystemLeftMargin = l.systemLeftMargin;
    }
    // The bits are gathered in a local and stored once, after the version, the view byte and the
    // owner have had their say.
    song.options = options;
    l.viewMode = viewMode;
    if (song.beatTable)
        song.beatTable->Reinitialize(&song);
}

// Any one of three signs makes a guide staff: a bit of 0x60 in the word at 10 (WriteStaffChunk
// sets 0x20), bit 8 or 12 of the staff's flags, or an owner whose read flags are exactly 32, which
// makes every staff of the file one. The chunk is only looked at, not consumed.
bool IsGuideStaffChunk(const BoundedReader& chunk, Activity* owner)
{
    if (chunk.U16At(10) & 0x60)
        return true;
    if (chunk.U16At(96) & 0x1100)
        return true;
    return owner && owner->GetSongReadFlags() == 32;
}

// The notation type that the staff's flags give.
uint32_t NotationTypeOf(uint32_t flags)
{
    // The order decides when several bits are set: bits 23 and 3 together give 2, not 5. Bit 24
    // counts only beside bit 23.
    if (flags & (1u << 23))
        return (flags & (1u << 24)) ? 1 : 2;
    if (flags & (1u << 15))
        return 3;
    if (flags & (1u << 6))
        return 4;
    if (flags & (1u << 3))
        return 5;
    return 0;
}

bool IsInstrumentValue(int32_t value)
{
    // The upper range is 0x4000 plus 0 to 127, the same form the chord instrument takes in
    // ReadHeader.
    return (value >= 1 && value <= 128) || (value >= 0x4000 && value <= 0x407F);
}

// Fills the staff from its chunk alone. Later versions made the chunk longer, so the fields toward
// its end are read only when the length reaches them, and the staff otherwise keeps its value or
// gets the default given here.
void ReadStaffChunk(Staff& staff, const BoundedReader& in, uint16_t mark)
{
    const uint32_t length = static_cast<uint32_t>(in.Remaining());
    const uint16_t version = in.U16At(8);
    const auto has = [&](size_t offset, size_t width) { return in.HasAt(offset, width); };

    // The stored number has three scales: 40 means 80 with the mark, 64 in unmarked chunks below
    // version 0x0101, and 88 in the other unmarked ones.
    const int16_t half = in.S16At(20);
    double y = 0;
    if (mark == kEncodingMark)
        y = 2.0 * half;
    else if (version < 0x0101)
        y = half * 1.6;
    else
        y = half + 48.0;
    staff.SetYPosition(static_cast<int32_t>(std::trunc(y)));
    if (version < 0x0105 && mark != kEncodingMark) {
        staff.lyricBaseline = 10.0f;
    } else {
        // The file holds the distance between the staff and its lyric line, so yPosition must be
        // set before this. Marked chunks of versions 0x0101 to 0x0104 store it halved: 20 means
        // 40.
        int32_t rise = in.S16At(24);
        if (version >= 0x0101 && version <= 0x0104 && mark == kEncodingMark)
            rise *= 2;
        staff.lyricBaseline = static_cast<float>(staff.yPosition - rise);
    }
    staff.keptSettingC = in.U16At(26);
    staff.keptSettingA = in.U8At(28);
    staff.keptSettingE = in.U32At(30);
    if (has(34, 2)) {
        staff.clef.offset = static_cast<int8_t>(in.U8At(34));
        staff.clef.number = in.U8At(35);
    }
    if (has(36, 2))
        staff.key = KeyDefinition{in.U8At(36), in.U8At(37), 0, 0};
    if (has(38, 2)) {
        const int32_t instrument = in.U16At(38);
        staff.instrument = IsInstrumentValue(instrument) ? instrument : 1;
    }
    if (has(40, 4))
        staff.meter = ValidMeterOr44(MeterDefinition{in.U8At(40), in.U8At(41), in.U8At(42), in.U8At(43)});
    staff.keptSettingF = in.S16At(44);
    if (version >= 0x0102)
        staff.textDragLock = in.U8At(46);
    staff.options = in.U8At(47);
    staff.hideTextControls = in.U8At(48);
    const uint8_t channel = in.U8At(49);
    staff.midiChannel = channel > 15 ? 0 : channel;
    // Spacing may stand in two places. The word at 106 wins when it is there and at least 1; the
    // one at 50 counts only in marked files; failing both it is 16.
    int32_t spacing = in.S16At(50);
    if (spacing < 1 || mark != kEncodingMark)
        spacing = 16;
    if (length > 106 && in.S16At(106) >= 1)
        spacing = in.S16At(106);
    staff.lyricLineSpacing = spacing;
    staff.beatCount = in.U16At(52);
    staff.connections = in.U8At(72);
    staff.soundOn = in.U8At(77);
    staff.lyricLineCount = in.S16At(88);
    staff.transposition = in.S16At(94);
    // The flags are split: the low half is at 96 and the high half at 101, so bit 18 is bit 2 of
    // the second word. NotationTypeOf and the labelling test below need both halves joined.
    staff.flags = in.U16At(96) | (static_cast<uint32_t>(in.U16At(101)) << 16);
    staff.notationType = NotationTypeOf(staff.flags);
    staff.keptSettingB = in.U8At(98);
    staff.repeatLabel = in.U8At(99);
    staff.volume = in.U16At(103);
    if (length > 105)
        staff.centerLyrics = in.U8At(105);
    if (length > 108)
        staff.startsInSegment = in.U8At(108);
    if (length > 109)
        staff.showMeasureNumbers = in.U8At(109);
    if (length > 110)
        staff.barConnection = in.U8At(110);
    staff.voiceLock = version >= 0x0108 ? in.U8At(111) : 0;
    // Older chunks tell the labelling by flags: bit 18 turns it on, and bit 27 is asked before bit
    // 28. A chunk long enough to hold the word at 112 overrides the result.
    if (staff.flags & (1u << 18))
        staff.labelling = (staff.flags & (1u << 27)) ? 2 : (staff.flags & (1u << 28)) ? 3 : 1;
    if (length > 112)
        staff.labelling = in.U16At(112);
    std::vector<uint16_t> label;
    // A 0 unit is passed over here and does not end the label, unlike in ReadUtf16Field. The 0
    // added afterwards is where Utf16ToWide stops.
    if (length > 114)
        for (size_t i = 0; i < 16; ++i)
            if (const uint16_t unit = in.U16At(114 + 2 * i))
                label.push_back(unit);
    label.push_back(0);
    staff.label = Utf16ToWide(label.data(), label.size());
    staff.labelFontSize = length > 146 ? in.S16At(146) : 24;
    if (length > 146)
        staff.labelStyle = in.S16At(148);
    if (length > 150)
        staff.showLyricLines = in.U8At(150);
}

} // namespace

// Bit 8 of the staff's entry flags: clicked notes keep the staff's voice.
constexpr uint32_t kStaffOwnVoiceBit = 1u << 8;

// Works on its own copy of the reader, so the caller moves on only by the returned count, which
// covers the staff chunk and its item records.
size_t ReadStaffItems(Staff& staff, BoundedReader in, uint16_t encodingMark, bool& damaged)
{
    const size_t start = in.Remaining();
    const uint32_t length = in.U32At(4);
    BoundedReader chunk;
    // A staff chunk cut off by the end of the data uses up all that remains, which ends the
    // caller's loop. The staff itself is already in the song and stays there without items from
    // the file.
    if (!in.Take(length, chunk)) {
        damaged = true;
        return start;
    }
    ReadStaffChunk(staff, chunk, encodingMark);
    staff.ClearItems();
    ItemReadContext context;
    context.staff = &staff;
    context.songFile = true;
    // Staff chunks below version 0x0101 have their item times worked out from the voices.
    context.timesFromVoices = chunk.U16At(8) < 0x0101;
    ReadItemRecords(in, context);
    if (context.skippedBytes || context.truncated)
        damaged = true;
    // The count was read signed, so a negative one becomes 0 before the layout uses it.
    staff.lyricLineCount = std::max(staff.lyricLineCount, 0);
    staff.ReindexItems();
    staff.RecalculateTiming(0, INT32_MAX);
    if (chunk.U16At(8) >= 0x0105)
        staff.StoreItemXByTime();
    if (staff.flags & kStaffGuided)
        staff.RefillMeasuresWithRests();
    staff.ApplyBarlineConnection();
    // The running activity decides whether clicked notes join a neighbour's
    // voice or keep the staff's own, whatever the file says.
    if (const Activity* activity = ::GetCurrentActivity()) {
        if (activity->UsesNeighbourVoices())
            staff.connections &= ~kStaffOwnVoiceBit;
        else
            staff.connections |= kStaffOwnVoiceBit;
    }
    staff.ClampLyricLines();
    return start - in.Remaining();
}

SongReadOutcome ReadSongFile(Song& song, const std::vector<uint8_t>& data, Activity* owner)
{
    const BoundedReader file(data.data(), data.size());
    song.owningActivity = owner;
    // Data without the song tag and a whole chunk head gets one more chance as the old format. The
    // owner is already set at this point, so that path has it too.
    if (file.U32At(0) != kTagSongHeader || !file.HasAt(0, kChunkHeadLength)) {
        if (IsLegacySongData(data))
            return ReadLegacySongFile(song, data);
        return SongReadOutcome::Failed(kNotAMusicFileMessage);
    }
    const uint16_t version = file.U16At(8);
    {
        const uint32_t headerLength = file.U32At(4);
        BoundedReader header;
        BoundedReader rest = file;
        // The length is raised to 10 and cut to the data: a stated 178 in a file of 100 bytes
        // gives a header of 100. Such a file is marked damaged below, but reading goes on.
        rest.Take(std::min<size_t>(std::max<uint32_t>(headerLength, kChunkHeadLength), data.size()), header);
        song.layout.viewMode = 0;
        song.document.fileScale = 0;
        ReadHeader(song, header, version, owner);
    }
    const uint16_t mark = song.document.fileScale;
    bool damaged = file.U32At(4) > data.size();
    bool ended = false;
    bool stavesDone = false;
    // Runs once, either at the first other chunk after a staff or after the loop. It replaces the
    // header's note spacing mode, and from then on a further staff chunk is passed over like an
    // unknown one.
    const auto finishStaves = [&] {
        if (stavesDone)
            return;
        stavesDone = true;
        song.layout.noteSpacingMode = 258;
        if (song.beatTable)
            song.beatTable->Reinitialize(&song);
    };
    BoundedReader at = file;
    at.Skip(std::max<uint32_t>(file.U32At(4), kChunkHeadLength));
    while (!at.AtEnd()) {
        const uint8_t* position = at.Position();
        const uint32_t skipped =
            SkipToNextKnownRecord(position, 0, static_cast<uint32_t>(std::min<size_t>(at.Remaining(), UINT32_MAX)));
        // Bytes that belong to no known record are stepped over and only mark the song as damaged.
        if (skipped) {
            damaged = true;
            at.Skip(skipped);
        }
        if (!at.Has(kChunkHeadLength))
            break;
        const uint32_t tag = at.U32At(0);
        const uint32_t length = at.U32At(4);
        // A length below 10 cannot even hold the chunk head. Moving by one byte lets the search
        // find the next record and keeps the loop from standing still.
        if (length < kChunkHeadLength) {
            damaged = true;
            at.Skip(1);
            continue;
        }
        if (tag == kTagStaff && !stavesDone) {
            Staff* staff = song.AddStaff(IsGuideStaffChunk(at, owner) ? Song::kGuideStaffFlags : 0);
            staff->song = &song;
            const size_t consumed = ReadStaffItems(*staff, at, mark, damaged);
            // At least one byte, so that the loop moves on whatever the staff reader returns.
            at.Skip(std::max<size_t>(consumed, 1));
            // The staff may have become the active one when it was added, before its flags were
            // read. If they do not name it active, the place is cleared, and the first staff fills
            // it after the loop when no other has.
            if (song.activeStaff == staff && !(staff->flags & kStaffActive))
                song.activeStaff = nullptr;
            continue;
        }
        BoundedReader chunk;
        // A chunk that runs past the end of the data ends the reading; what came before it is
        // kept.
        if (!at.Take(length, chunk)) {
            damaged = true;
            break;
        }
        if (tag == kTagFont && !stavesDone && song.staves.empty()) {
            ReadFontChunk(song, chunk, version);
            continue;
        }
        if (tag == kTagSystemOffsets && song.staves.empty()) {
            ReadSystemOffsetsChunk(song, chunk);
            continue;
        }
        if (!song.staves.empty())
            finishStaves();
        if (tag == kTagPageSetup)
            ReadPageSetupChunk(song, chunk);
        else if (tag == kTagActivityRecord)
            ReadActivityRecordChunk(song, chunk);
        else if (tag == kTagChord)
            ReadChordChunk(song, chunk);
        else if (tag == kTagCounterpointStyle)
            ReadStyleChunk(song, chunk);
        else if (tag == kTagMultiTiming) {
            song.title = ReadUtf16Field(chunk, 10, 64);
            song.document.titleSet = 1;
        } else if (tag == kTagEndMarker) {
            // Nothing after the end marker is read. A file without one is reported as damaged even
            // when its chunks were whole.
            ended = true;
            break;
        }
    }
    finishStaves();

    // Files this old store the note spacing halved and take their zoom from the number of staves:
    // one gives 1.0, two 0.9, five 0.6, none or more than five 0.5. Entry 0 of the table only lets
    // the count serve as index.
    if (version <= 9740 && mark != kEncodingMark) {
        song.layout.baseNoteSpacing *= 2;
        song.layout.slurLayoutPending = 1;
        static constexpr float kZoomByStaves[] = {0.5f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
        const size_t count = song.staves.size();
        song.layout.zoom = count >= 1 && count <= 5 ? kZoomByStaves[count] : 0.5f;
    }
    if (owner)
        ::SetZoom(song.layout.zoom);
    if (!song.staves.empty() && !song.activeStaff)
        song.activeStaff = song.staves.front();
    // The order matters from here: times first, then the layout over the whole song, then system
    // positions and text, which build on it.
    song.RecalculateTiming(0, INT32_MAX);
    song.layout.pageLayoutPending = 1;
    song.Relayout(0, Song::kWholeRange);
    if (song.layout.systemHeights.size() <= 11) {
        ComputeSystemPositions(song);
        FitFirstSystemToContent(song);
        for (Staff* staff : song.staves)
            staff->LayoutTextItemsAll();
    }
    if (song.beatTable)
        song.beatTable->RecomputeTimes();
    if (song.layout.viewMode != 1 && song.layout.viewMode != 2)
        song.layout.viewMode = 1;
    // This option switches the metronome on whatever the header's byte 84 said, and tells the
    // player as well as the song.
    if (song.options.load() & (1u << 8)) {
        song.playback.metronomeOn = 1;
        ::SetMetronomeState(true);
        ::SetMetronomeOnForPlayState(true);
    }
    song.unsaved = 0;
    if (song.options.load() & kSongExampleLayout)
        song.options.fetch_or(kSongCentredExample);
    song.layout.onScreen = 1;
    song.layout.firstVisibleBeat = 1;
    song.layout.lastVisibleBeat = INT32_MAX;
    song.layout.scrollOffset = 0;
    if (damaged || !ended)
        return SongReadOutcome::Damaged(kDamagedSongMessage);
    return SongReadOutcome::Read();
}

} // namespace CantavoCore
