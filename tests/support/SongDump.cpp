/*
 * Turns a song into text, so that two songs, such as one and its copy, can be compared as strings
 * and a difference found by its line. Song-level fields come first as labelled values, then the
 * chord symbols, then each staff with its items and text items. Chords and items are put through
 * their own record writers and shown as hex, so the dump covers what those records hold. Chains
 * are walked in their stored order, which makes a changed order show as well.
 */
#include "tests/support/SongDump.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/RecordEncoder.h"

#include <cstdio>
#include <sstream>

namespace TestSupport {

namespace {

// Two digits for each byte, so 10 gives "0a" and byte limits stay clear. The buffer holds both
// digits and the terminating zero.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

// Characters from 0x80 up become "?", so texts that differ just in such characters dump alike,
// though their length still shows.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// A space follows each value: 1 and 2 give "[1 2 ]", an empty list "[]". Values go through the
// stream operator, so 8-bit elements would print as characters, not numbers.
template <typename T>
std::string List(const std::vector<T>& values)
{
    std::ostringstream out;
    out << '[';
    for (const T& value : values)
        out << value << ' ';
    out << ']';
    return out.str();
}

// Collects the bytes that the chord's own Write puts into the buffer supplied by WrittenBy. A
// field that Write leaves out can't show up in the dump.
std::vector<uint8_t> ChordRecord(CantavoCore::ChordObject& chord)
{
    return WrittenBy([&chord](CantavoCore::ChunkedBuffer* first) { chord.Write(*first); });
}

} // namespace

std::string DumpSong(CantavoCore::Song& song)
{
    using namespace CantavoCore;
    // The int() casts below make small fields print as numbers; an 8-bit integer streamed directly
    // would come out as a character.
    std::ostringstream out;
    // The song-level fields that a copy takes over.
    out << "tempo " << song.playback.tempoPeriod << " firstBeat " << song.timing.firstBeatInMeasure << " length "
        << song.timing.songLengthBeats << " timingMax " << song.timing.timingMaximum << " playFrom "
        << song.playback.playFromBeat << " playStart " << song.playback.playStartCode << " metronome "
        << int(song.playback.metronomeOn.load()) << " display " << song.playback.playDisplayFlags << " playChords "
        << int(song.playback.playChordsFlag) << " playbackCode " << song.playback.playbackCode << '\n';
    out << "chordSound " << song.chords.chordChannel << ' ' << song.chords.chordInstrument << ' '
        << song.chords.chordVolume << " chordLine " << song.chords.chordLineY << " hidden "
        << int(song.chords.chordSymbolsHidden) << " chordFont " << Narrow(song.chords.chordFontName) << ' '
        << song.chords.chordFontSize << '\n';
    out << "tuplet " << int(song.input.entryTupletRatio.numerator) << ':' << int(song.input.entryTupletRatio.denominator)
        << ' ' << song.input.entryTupletDurationCode << ' ' << song.input.pendingTupletCount << " liveTime "
        << song.input.liveTime << " quantize " << song.input.quantizeSetting << " queued "
        << List(song.input.queuedTaskCodes) << '\n';
    out << "scaling " << song.layout.scaling << " zoom " << song.layout.zoom << " margins "
        << song.layout.systemLeftMargin << ' ' << song.layout.rightMargin << " spacing " << song.layout.baseNoteSpacing
        << ' ' << song.layout.noteSpacingMode << " numbering " << song.layout.measureNumbering << '\n';
    out << "systems " << List(song.layout.systemStarts.values()) << List(song.layout.systemOffsets)
        << List(song.layout.pageFirstSystems) << List(song.layout.systemHeights) << '\n';
    // Each entry reads "time=offset". The line is ended by the line break that opens the options
    // text below, so it stays a line of its own even without entries.
    out << "keyed";
    for (const auto& [time, offset] : song.layout.keyedOffsets)
        out << ' ' << time << '=' << offset;
    out << "\noptions " << song.options.load() << " nextStaff " << song.nextStaffId << ' ' << song.nextStaffY
        << " title " << Narrow(song.title) << " text " << Narrow(song.fonts.textFontName) << ' '
        << song.fonts.textFontSize << " errors " << song.errorViews.size() << '\n';
    // A song without a beat table gets no line at all, which differs from "beats 0" for an empty
    // one. Just the number of records is compared, not their contents.
    if (song.beatTable)
        out << "beats " << song.beatTable->records.size() << '\n';

    for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out << "chord " << Hex(ChordRecord(*chord)) << '\n';

    for (Staff* staff : song.staves) {
        // kStaffActive is masked out of the flags, so staves that differ only in being active dump
        // alike.
        out << "staff " << staff->staffId << " y " << staff->yPosition << " flags "
            << (staff->flags & ~static_cast<uint32_t>(kStaffActive)) << " options " << staff->options << " sound "
            << staff->instrument << ' ' << staff->volume << ' ' << int(staff->midiChannel) << " bars "
            << int(staff->barConnection) << " clef " << staff->clef.Value() << " key " << int(staff->key.scale) << '/'
            << int(staff->key.keySignature) << " items " << staff->itemCount << " label " << Narrow(staff->label)
            << '\n';
        // This follows the main chain, so chord members show only as far as their head's record
        // includes them.
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            out << "  item " << item->kind << ' ' << Hex(Written(*item)) << '\n';
        // Text items hang on a chain of their own and would be missed by the loop above.
        for (StaffItem* text = staff->firstTextItem; text; text = text->GetNext())
            out << "  text " << Hex(Written(*text)) << '\n';
    }
    return out.str();
}

} // namespace TestSupport
