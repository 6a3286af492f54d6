/*
 * Builds a song file in a chain of buffers and flattens it into one array of bytes. WriteFile puts
 * the header, system heights, page and fonts ahead of the staves, because ReadSongFile accepts
 * heights and fonts only there. Each staff is followed by its items, and chords, style and end
 * marker close the file. A writing step takes the buffer to append to and returns the one to go on
 * with, so its result must be passed to the next step. The embedded form leaves out text items,
 * chords and the style. Saving also updates a few fields of the song itself.
 */
#include "files/song/SongFileWriter.h"

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "files/song/SongChunks.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "platform/graphics/Font.h"

#include <cmath>
#include <memory>

namespace CantavoCore {

namespace {

// Keeps the low 16 bits, so a negative number survives: -5 is written as 0xFFFB, which a signed
// read turns back into -5.
uint16_t U16(int64_t value)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(value));
}

// Truncated toward zero, then its low 16 bits.
uint16_t Truncated16(double value)
{
    // Infinity and NaN give 0, and the limits below keep the value in the range of the integer
    // cast, which would otherwise be undefined. 70000.9 becomes 70000 and is then cut to 4464.
    if (!std::isfinite(value))
        return 0;
    return U16(static_cast<int64_t>(std::trunc(std::fmax(std::fmin(value, 2147483647.0), -2147483648.0))));
}

int32_t CountTextItems(const Staff& staff)
{
    int32_t count = 0;
    for (StaffItem* text = staff.firstTextItem; text; text = text->GetNext())
        ++count;
    return count;
}

int32_t CountChords(const Song& song)
{
    int32_t count = 0;
    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        ++count;
    return count;
}

// ReadHeader unpacks the same bits from the same word, so a new setting needs its line in both
// places.
uint16_t SongSettingBits(const Song& song)
{
    uint16_t bits = 0;
    const auto set = [&bits](bool on, SongSettingBit bit) {
        if (on)
            bits |= bit;
    };
    set(song.layout.showPageNumbers, kSettingPageNumbers);
    set(song.layout.showVoices, kSettingVoices);
    set(song.layout.showIntervalsWithBass, kSettingIntervalsWithBass);
    set(song.playback.loopPlayback, kSettingLoopPlayback);
    set(song.chords.boxedChords, kSettingBoxedChords);
    return bits;
}

// The header refreshes a few song fields first, as the file records them.
void RefreshBeforeWriting(Song& song)
{
    // A song names the activity it was first saved from.
    if (!song.document.headerActivityId)
        song.document.headerActivityId = ::GetCurrentActivityId();
    // Without an active staff the position saved earlier stays and is written again.
    if (song.activeStaff)
        song.document.savedActiveStaffY = song.activeStaff->yPosition;
    if (!song.layout.systemHeights.empty())
        song.layout.savedFirstSystemHeight = song.layout.systemHeights.front();
    // The playback field decides and the option bit follows as its opposite, since the header
    // carries only the bit.
    if (song.playback.observeRepeats)
        song.options.fetch_and(~static_cast<uint32_t>(kSongIgnoreRepeats));
    else
        song.options.fetch_or(kSongIgnoreRepeats);
}

// The offsets are a contract with ReadHeader, and bytes that are not put stay 0. The last word, at
// 176, fills the 178 bytes exactly. RefreshBeforeWriting must have run, as several fields are
// taken as it left them.
ChunkedBuffer* WriteHeaderChunk(Song& song, ChunkedBuffer* chunk)
{
    RecordWriter w(kTagSongHeader, kSongHeaderLength, kSongHeaderVersion);
    const auto& d = song.document;
    const auto& l = song.layout;
    const auto& c = song.chords;
    const auto& p = song.playback;
    const int32_t firstHeight = l.savedFirstSystemHeight;
    w.Put32(14, d.saveTime);
    w.Put16(18, U16(static_cast<int64_t>(song.staves.size())));
    w.Put32(20, d.headerActivityId);
    w.Put16(28, U16(CountChords(song)));
    w.Put16(30, static_cast<uint16_t>(song.options.load()));
    w.Put16(32, U16(c.chordVolume));
    w.Put8(34, d.headerFlagB);
    w.Put8(35, static_cast<uint8_t>(l.measureNumbering));
    w.Put8(36, d.headerFlagA);
    // Fits both instrument ranges in one byte, with the top bit for the upper one: 0x4023 becomes
    // 0xA3, while 5 stays 5.
    const auto instrumentByte = static_cast<uint8_t>(
        c.chordInstrument >= 0x4000 ? 0x80 | (c.chordInstrument & 0x7F) : c.chordInstrument);
    w.Put8(37, instrumentByte);
    w.Put16(38, U16(d.savedActiveStaffY));
    // Halved, as the mark written at 157 promises; the first system height at 44 goes out whole
    // under the same mark.
    w.Put16(40, U16(c.chordLineY / 2));
    w.Put16(42, U16(c.currentBeat));
    w.Put16(44, U16(firstHeight));
    // This word and the next, like those at 60 to 66 and 76 to 80, hold derived or fixed numbers
    // that ReadHeader does not read back.
    w.Put16(46, U16(firstHeight - 5));
    w.Put16(48, 170);
    w.Put16(56, U16(d.headerValueA));
    w.Put16(58, U16(song.timing.songLengthBeats));
    w.Put16(60, U16(d.headerValueA - 5));
    w.Put16(62, 170);
    w.Put16(64, U16(d.headerValueA + 5));
    w.Put16(66, 180);
    w.Put16(68, U16(l.systemLeftMargin));
    w.Put16(70, U16(l.baseNoteSpacing));
    w.Put16(72, U16(l.scaling));
    w.Put8(74, static_cast<uint8_t>(c.chordChannel));
    w.Put8(75, static_cast<uint8_t>(song.timing.firstBeatInMeasure));
    // Widened before the multiplication so that no height can overflow it: 500 gives 36.
    w.Put16(76, U16(static_cast<int64_t>(firstHeight) * 72 / 1000));
    w.Put16(78, U16(l.systemLeftMargin));
    w.Put16(80, 36);
    w.Put16(82, U16(l.rightMargin));
    w.Put8(84, p.metronomeOn.load() ? 1 : 0);
    w.Put8(85, instrumentByte);
    // To the nearest sixtieth: a truncated value would read back a faster
    // tempo and speed the song up at every save and open.
    w.Put16(86, U16((static_cast<int64_t>(p.tempoPeriod) * 60 + 500) / 1000));
    // Twelve entries fill the room up to byte 114, where the next field starts, and ReadHeader
    // refuses a list with a larger count.
    const size_t shortLength = std::min<size_t>(d.headerValueList.size(), 12);
    w.Put16(88, static_cast<uint16_t>(shortLength));
    for (size_t i = 0; i < shortLength; ++i)
        w.Put16(90 + 2 * i, d.headerValueList[i]);
    w.Put8(114, c.chordSymbolsHidden);
    w.Put8(115, p.soundingPitchOffset == -1 ? 255 : 0);
    w.Put8(116, d.headerByteE);
    w.Put8(117, d.pageLayoutFlag);
    w.Put8(118, static_cast<uint8_t>(l.viewMode));
    w.Put8(119, d.headerFlagC);
    w.Put16(120, U16(l.baseNoteSpacing));
    w.Put16(122, p.playFromBeat);
    w.Put16(124, p.playStartCode);
    w.Put8(126, p.playChordsFlag);
    const int16_t paper[12] = {612, 792, 720, 612, 0, 0, 792, 612, 36, 0, 0, 0};
    // Nine words fill bytes 127 to 144. A tenth would run into the margin at 145.
    for (int i = 0; i < 9; ++i)
        w.Put16(127 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(paper[i]));
    w.Put16(145, U16(l.systemLeftMargin));
    w.Put16(147, U16(792 - l.systemLeftMargin));
    w.Put16(149, U16(612 - l.systemLeftMargin));
    w.Put16(kSongSettingBitsOffset, SongSettingBits(song));
    w.Put16(153, U16(l.noteSpacingMode));
    w.Put16(155, d.fileFormatCode);
    // The reader's kEncodingMark. It makes ReadHeader and ReadStaffChunk double the halved
    // positions, so it must change together with the halving at 40 and in WriteStaffChunk.
    w.Put16(157, 2);
    // In thousandths: 1.25 becomes 1250. A zoom that is not finite is written as 1000, and the
    // limits keep the integer cast defined.
    w.Put32(159, static_cast<uint32_t>(static_cast<int32_t>(
                     std::isfinite(l.zoom) ? std::trunc(std::fmax(std::fmin(l.zoom * 1000.0, 2e9), -2e9)) : 1000)));
    w.Put16(163, d.savedPoints);
    w.Put16(165, d.savedResult);
    w.Put16(167, d.activityRecord.kind);
    w.Put32(169, d.activityRecord.activityId);
    w.Put8(173, c.chordLineShown);
    w.Put8(174, d.headerFlagD);
    w.Put8(175, d.headerFlagE);
    w.Put16(176, U16(l.firstSystemLeftMargin));
    return w.AppendTo(chunk);
}

ChunkedBuffer* WriteSystemOffsetsChunk(const Song& song, ChunkedBuffer* chunk)
{
    const auto& heights = song.layout.systemHeights;
    // No heights, no chunk: the reader then leaves its own list untouched.
    if (heights.empty())
        return chunk;
    // The count is 16 bits: a longer list keeps its first 32767 entries.
    const size_t count = std::min<size_t>(heights.size(), 32767);
    RecordWriter w(kTagSystemOffsets, static_cast<uint32_t>(12 + 2 * count), 0x0100);
    w.Put16(10, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i)
        w.Put16(12 + 2 * i, U16(heights[i]));
    return w.AppendTo(chunk);
}

ChunkedBuffer* WritePageSetupChunk(const Song& song, ChunkedBuffer* chunk)
{
    RecordWriter w(kTagPageSetup, 14, 0x0101);
    w.Put16(10, Truncated16(song.layout.pageWidth));
    w.Put16(12, Truncated16(song.layout.pageHeight));
    return w.AppendTo(chunk);
}

ChunkedBuffer* WriteFont(ChunkedBuffer* chunk, uint16_t kind, int32_t size, int32_t style, const std::wstring& name)
{
    RecordWriter w(kTagFont, kFontChunkLength, 0x0100);
    w.Put16(10, kind);
    w.Put16(12, U16(size));
    // Derived from the size and not read back by ReadFontChunk: 16 gives 4 for the score text font
    // and 2 for the others.
    w.Put16(16, U16(kind == kScoreTextFontKind ? size / 4 : size / 8));
    w.Put16(18, U16(style));
    PutUtf16Field(w, 20, name, 64);
    return w.AppendTo(chunk);
}

ChunkedBuffer* WriteTextFontChunk(const Song& song, ChunkedBuffer* chunk)
{
    return WriteFont(chunk, kTextFontKind, song.fonts.textFontSize, song.fonts.textFontStyle, song.fonts.textFontName);
}

ChunkedBuffer* WriteFontChunks(Song& song, ChunkedBuffer* chunk)
{
    chunk = WriteFont(chunk, kChordFontKind, song.chords.chordFontSize, song.chords.chordFontStyle,
                      song.chords.chordFontName);
    chunk = WriteTextFontChunk(song, chunk);
    const FontRef scoreFont = song.GetScoreTextFont();
    std::wstring name;
    // The size kept in the song stands in, with an empty name, when there is no score text font;
    // the reader then uses the system font at that size.
    int32_t size = song.fonts.scoreTextFontSize;
    if (scoreFont) {
        name.assign(scoreFont->Name().begin(), scoreFont->Name().end());
        size = static_cast<int32_t>(Truncated16(scoreFont->PointSize()));
        // Truncated16 returns an unsigned word; this gives its value the sign back.
        size = static_cast<int16_t>(size);
    }
    return WriteFont(chunk, kScoreTextFontKind, size, 0, name);
}

ChunkedBuffer* WriteTextItems(const Staff& staff, ChunkedBuffer* chunk)
{
    // A syllable's record asks for its note; writing changes no note.
    const Staff::LyricLookupPass lookups(staff);
    for (StaffItem* text = staff.firstTextItem; text && chunk; text = text->GetNext())
        chunk = text->WriteRecord(chunk);
    return chunk;
}

ChunkedBuffer* WriteStyleChunk(const Song& song, ChunkedBuffer* chunk)
{
    // The chunk is optional, and reading a file without it creates no style.
    if (!song.counterpointStyle)
        return chunk;
    CounterpointStyleRecord record;
    song.counterpointStyle->CopyTo(&record);
    RecordWriter w(kTagCounterpointStyle, kStyleChunkLength, kStyleChunkVersion);
    for (int i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        w.Put32(10 + 4 * static_cast<size_t>(i), record.ruleWords[i]);
    w.Put32(54, record.activityId);
    for (size_t i = 0; i < 16; ++i)
        w.Put16(58 + 2 * i, record.name[i]);
    return w.AppendTo(chunk);
}

// Takes over the whole chain and deletes it, so no buffer may be used after this call. The flat
// copy is released on return, once its bytes are in the vector.
std::vector<uint8_t> Flatten(ChunkedBuffer* first)
{
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(first->Flatten(&length));
    ChunkedBuffer::DeleteChain(first);
    std::vector<uint8_t> file(bytes.get(), bytes.get() + length);
    // The file's total length goes into bytes 10 to 13, high byte first, which the header chunk
    // left empty because the length is known only now. A file of 0x1A2C4 bytes gets 00 01 A2 C4.
    if (file.size() >= 14) {
        file[10] = static_cast<uint8_t>(length >> 24);
        file[11] = static_cast<uint8_t>(length >> 16);
        file[12] = static_cast<uint8_t>(length >> 8);
        file[13] = static_cast<uint8_t>(length);
    }
    return file;
}

// What follows each staff chunk: every item and text item, or only the leading items. The second
// choice also drops the chords and the style from the end of the file.
enum class StaffContent { kWhole, kLeadingItems };

std::vector<uint8_t> WriteFile(Song& song, StaffContent content)
{
    // The start of the chain is kept apart from the moving end, because Flatten has to begin at,
    // and delete from, the first buffer.
    auto* first = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    // Must come before the header, which records the fields refreshed here.
    RefreshBeforeWriting(song);
    ChunkedBuffer* chunk = WriteHeaderChunk(song, first);
    chunk = WriteSystemOffsetsChunk(song, chunk);
    chunk = WritePageSetupChunk(song, chunk);
    chunk = WriteFontChunks(song, chunk);
    for (Staff* staff : song.staves) {
        chunk = WriteStaffChunk(*staff, chunk);
        // This copy stands between the staff chunk and its items, so on reading it is met by
        // ReadItemRecords and not by the loop of ReadSongFile.
        chunk = WriteTextFontChunk(song, chunk);
        if (content == StaffContent::kLeadingItems) {
            chunk = WriteLeadingItemRecords(chunk, staff->firstItem);
        } else {
            chunk = WriteItemRecords(chunk, staff->firstItem);
            chunk = WriteTextItems(*staff, chunk);
        }
    }
    if (content == StaffContent::kWhole) {
        for (ChordObject* chord = song.chords.firstChord; chord && chunk; chord = chord->next)
            chunk = chord->Write(*chunk);
        chunk = WriteStyleChunk(song, chunk);
    }
    // Both forms need the marker, since ReadSongFile reports a file without it as damaged.
    const RecordWriter end(kTagEndMarker, kChunkHeadLength, 0x0100);
    end.AppendTo(chunk);
    return Flatten(first);
}

} // namespace

// Writes the staff's own settings at the offsets that ReadStaffChunk expects; the items are
// written separately after it. The item and text counts and the insertion position are not read
// back there.
ChunkedBuffer* WriteStaffChunk(const Staff& staff, ChunkedBuffer* chunk)
{
    RecordWriter w(kTagStaff, kStaffChunkLength, kStaffChunkVersion);
    // Halving drops an odd unit: 81 is stored as 40 and reads back as 80. The lyric line is stored
    // as a distance, so it moves along: a baseline of 21 gives a rise of 60 and reads back as 20.
    const int32_t half = staff.yPosition / 2;
    const auto lyricRise = static_cast<int32_t>(std::trunc(staff.yPosition - staff.lyricBaseline));
    // IsGuideStaffChunk looks for this bit when the file is opened, so the staff becomes a guide
    // staff again.
    w.Put16(10, dynamic_cast<const GuideStaff*>(&staff) ? 0x20 : 0);
    w.Put16(14, U16(staff.itemCount));
    w.Put32(16, static_cast<uint32_t>(staff.GetInsertionX()));
    w.Put16(20, U16(half));
    w.Put16(22, U16(CountTextItems(staff)));
    w.Put16(24, U16(lyricRise));
    w.Put16(26, U16(staff.keptSettingC));
    w.Put8(28, staff.keptSettingA);
    w.Put32(30, static_cast<uint32_t>(staff.keptSettingE));
    w.Put8(34, static_cast<uint8_t>(staff.clef.offset));
    w.Put8(35, staff.clef.number);
    w.Put8(36, staff.key.scale);
    w.Put8(37, staff.key.keySignature);
    w.Put16(38, U16(staff.instrument));
    w.Put8(40, staff.meter.numerator);
    w.Put8(41, staff.meter.denominator);
    w.Put8(42, staff.meter.beatsPerMeasure);
    w.Put8(43, staff.meter.beatValueIn64ths);
    w.Put16(44, U16(staff.keptSettingF));
    w.Put8(46, staff.textDragLock);
    w.Put8(47, static_cast<uint8_t>(staff.options));
    w.Put8(48, staff.hideTextControls);
    w.Put8(49, staff.midiChannel);
    w.Put16(50, U16(staff.lyricLineSpacing));
    w.Put16(52, U16(staff.beatCount));
    // Eight derived words from 54 to 69, between the beat count and the connections.
    // ReadStaffChunk does not use them, nor the four at 78.
    const int16_t marks[8] = {static_cast<int16_t>(half - 5), 170, static_cast<int16_t>(half), 180,
                              static_cast<int16_t>(lyricRise - 5), 170, static_cast<int16_t>(lyricRise), 180};
    for (size_t i = 0; i < 8; ++i)
        w.Put16(54 + 2 * i, static_cast<uint16_t>(marks[i]));
    w.Put8(72, static_cast<uint8_t>(staff.connections));
    w.Put8(73, 1);
    w.Put8(77, staff.soundOn);
    const int16_t lyricMarks[4] = {static_cast<int16_t>(half - 5), 154, static_cast<int16_t>(half), 164};
    for (size_t i = 0; i < 4; ++i)
        w.Put16(78 + 2 * i, static_cast<uint16_t>(lyricMarks[i]));
    w.Put8(86, staff.vocalStyle);
    w.Put16(88, U16(staff.lyricLineCount));
    w.Put16(94, U16(staff.transposition));
    w.Put16(96, static_cast<uint16_t>(staff.flags));
    w.Put8(98, staff.keptSettingB);
    w.Put8(99, staff.repeatLabel);
    // The high half of the flags; the low half is at 96, and the reader joins the two.
    w.Put16(101, static_cast<uint16_t>(staff.flags >> 16));
    w.Put16(103, U16(staff.volume));
    w.Put8(105, staff.centerLyrics);
    // Written a second time: the reader prefers this word to the one at 50 when it is at least 1.
    w.Put16(106, U16(staff.lyricLineSpacing));
    w.Put8(108, staff.startsInSegment);
    w.Put8(109, staff.showMeasureNumbers);
    w.Put8(110, staff.barConnection);
    w.Put8(111, staff.voiceLock);
    w.Put16(112, staff.labelling);
    // Fifteen units at most, so the last of the field's 16 stays 0 and the label ends before the
    // font size at 146.
    PutUtf16Field(w, 114, staff.label, 15);
    w.Put16(146, U16(staff.labelFontSize));
    w.Put16(148, U16(staff.labelStyle));
    w.Put8(150, staff.showLyricLines);
    return w.AppendTo(chunk);
}

std::vector<uint8_t> WriteSongFile(Song& song)
{
    return WriteFile(song, StaffContent::kWhole);
}

// RefreshBeforeWriting runs for this form too, so the song's saved fields and repeat option may
// change here as well.
std::vector<uint8_t> WriteEmbeddedSongFile(Song& song)
{
    return WriteFile(song, StaffContent::kLeadingItems);
}

} // namespace CantavoCore
