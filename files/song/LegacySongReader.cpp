/*
 * Rebuilds a song from the old binary format in one forward pass: header, staves with their items
 * and texts, then chords, and at the end timing and layout for the whole song. A LegacyWalk
 * carries the read position and a damage mark through these steps, and each step must leave the
 * position at the start of the next record. The header goes first because the staves depend on the
 * options it sets. Damage ends a walk early but does not discard the song: what was read so far is
 * still laid out, and the outcome reports the damage.
 */
#include "files/song/LegacySongReader.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/song/SongChunks.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongSystemsAfterReading.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace CantavoCore {

namespace {

constexpr uint32_t kFlagSlurStart = 1u << 12;

// The bytes from `at` to the end, as a reader of their own.
BoundedReader From(const BoundedReader& whole, size_t at)
{
    BoundedReader rest = whole;
    rest.Skip(at);
    return rest;
}

// The cursor shared by the readers of staves, items, texts and chords. RecordLength checks a
// record but does not move; callers advance the position themselves. The damage mark is never
// cleared once set, and the reader is held by reference, so it must outlive the walk.
struct LegacyWalk {
    const BoundedReader& file;
    uint16_t version = 0;
    size_t position = 0;
    bool damaged = false;

    // The signed 16-bit length of the record at the position; 0 when the
    // record ends the walk (a length of 0 or below, or one past the data).
    size_t RecordLength()
    {
        const BoundedReader at = From(file, position);
        if (!at.Has(2)) {
            damaged = true;
            return 0;
        }
        // The length counts from the start of the record, its own two bytes included, so adding it
        // to the position reaches the next record.
        const int16_t length = at.S16At(0);
        if (length <= 0 || !at.Has(static_cast<size_t>(length))) {
            damaged = true;
            return 0;
        }
        return static_cast<size_t>(length);
    }
};

// Copies header fields into the song, with offsets counted from the start of the file. Values out
// of range are replaced by defaults, and fields that came with later versions are read only when
// the version or header length allows; otherwise the song keeps what it had.
void ReadLegacyHeader(Song& song, const BoundedReader& h, uint16_t v, int16_t headerLength)
{
    uint32_t options = h.U16At(24);
    // Which option bits count depends on the version: only bit 0 before 0x2125, all but bits 1 to
    // 3 up to 0x2140, and all but bits 1 and 2 after that.
    if (v < 0x2125)
        options &= 1;
    else if (v <= 0x2140)
        options &= ~0xEu;
    else
        options &= ~0x6u;
    auto& c = song.chords;
    auto& l = song.layout;
    c.chordVolume = h.S16At(26);
    if (c.chordVolume == 0)
        song.playback.playChordsFlag = 0;
    song.document.headerFlagB = h.U8At(28);
    l.measureNumbering = h.U8At(29);
    song.document.headerFlagA = h.U8At(30) ? 1 : 0;
    const uint8_t instrument = h.U8At(31);
    // The high bit moves the instrument to a range of its own at 0x4000 and selects channel 9:
    // 0x8A becomes 0x400A. From version 0x2140 on, the stored channel read further down replaces
    // that 9.
    if (instrument & 0x80) {
        c.chordInstrument = (instrument & 0x7F) | 0x4000;
        c.chordChannel = 9;
    } else {
        c.chordInstrument = instrument ? instrument : 1;
    }
    c.chordLineY = h.S16At(34);
    c.currentBeat = h.S16At(36) > 0 ? h.S16At(36) : 1;
    const int16_t first = h.S16At(52);
    l.savedFirstSystemHeight = first < 0 || first > 500 ? 21 : first;
    song.timing.songLengthBeats = h.S16At(70);
    const int16_t beatWidth = h.S16At(82);
    l.baseNoteSpacing = beatWidth <= 69 ? 70 : beatWidth;
    if (v >= 0x2101) {
        const int16_t scaling = h.S16At(84);
        l.scaling = scaling > 0 ? scaling : 100;
    }
    if (v >= 0x2140) {
        const uint8_t channel = h.U8At(86);
        c.chordChannel = channel > 15 ? 0 : channel;
    }
    song.playback.metronomeOn = h.U8At(96) ? 1 : 0;
    const int16_t tempo = h.S16At(98);
    if (tempo > 0)
        song.SetTempoFromSixtieths(static_cast<uint32_t>(tempo));
    uint8_t shortLength = h.U8At(100);
    // At most seven bytes are taken, since byte 108, right after the seventh, is already the next
    // field. A longer length counts as no text, and the list has eight entries either way.
    if (shortLength >= 8 || v < 0x2001)
        shortLength = 0;
    std::vector<uint16_t> shortText(8, 0);
    for (size_t i = 0; i < shortLength; ++i)
        shortText[i] = h.U8At(101 + i);
    song.document.headerValueList = shortText;
    c.chordSymbolsHidden = h.U8At(108) ? 1 : 0;
    // This has to be settled before the options are stored, because ReadLegacyStaff tests the flag
    // to decide on guide staves.
    if (h.U8At(112) == 255)
        options |= kSongExampleLayout;
    if (headerLength >= 117)
        song.playback.playFromBeat = h.U16At(116);
    if (headerLength >= 119)
        song.playback.playStartCode = h.U16At(118);
    l.firstSystemLeftMargin = 500;
    l.systemLeftMargin = 500;
    l.zoom = 1.0f;
    song.options = options;
}

bool IsNoteOrRestRecord(int16_t kind)
{
    return kind == kStaffItemNote || kind == kStaffItemRest;
}

// What one note passes on to the next within a staff: whether a beam is still open, and whether
// the last note or rest record announced a tie. Each staff starts with a fresh one.
struct ItemState {
    bool beamOn = false;
    bool tiePending = false;
};

// Flags, beams and ties of a note or rest record, as the old format kept them.
void ApplyItemFields(StaffItem* item, const BoundedReader& r, size_t length, uint16_t v, ItemState& state)
{
    // The 32-bit flags end at byte 62, so a shorter record has only the 16-bit word at 4. That
    // word is sign-extended: 0x8000 becomes 0xFFFF8000.
    uint32_t flags = length < 62 ? static_cast<uint32_t>(static_cast<int32_t>(r.S16At(4))) : r.U32At(58);
    if (v >= 0x2151)
        item->EditMarks().markBits |= r.U16At(4);
    // On rests up to version 0x2603, bit 12 is moved to bit 22, so that such a rest is not taken
    // for a slur start.
    if (v <= 0x2603 && item->kind == kStaffItemRest && (flags & kFlagSlurStart))
        flags = (flags & ~kFlagSlurStart) | (1u << 22);
    if (v <= 0x2000)
        flags &= ~(1u << 21);
    item->flags = flags;
    if (item->kind == kStaffItemNote) {
        const uint8_t beam = r.U8At(38);
        // Bit 0x80 opens a beam and 0x40 closes it, and notes in between count as open too. Three
        // notes with 0x80, 0 and 0x40 all get kItemBeamStart, and the third also gets
        // kItemBeamEnd. The closing test comes second so that the last note is still marked as
        // beamed.
        if (beam & 0x80)
            state.beamOn = true;
        if (state.beamOn)
            item->flags |= kItemBeamStart;
        if (beam & 0x40) {
            item->flags |= kItemBeamEnd;
            state.beamOn = false;
        }
        // The pending tie was left by ReadSubRecords for an earlier record. Items without
        // sub-records do not touch it, so a tie carries across a bar line.
        if ((flags & kItemTiedBackward) || state.tiePending)
            item->SetTiedBackwardIfPreviousTies();
        if ((flags & kItemTiedForward) || r.U8At(56))
            item->SetTieForward();
    }
    if (IsNoteOrRestKind(item->kind)) {
        item->SetTupletRatio(StoredTupletRatio(static_cast<int8_t>(r.U8At(26)), static_cast<int8_t>(r.U8At(27))));
        item->SetVoice(std::clamp<int>(r.U8At(55), 1, 8));
    }
}

// The tuplet, slur and tie sub-records after an item record; false when
// one of them does not fit.
bool ReadSubRecords(StaffItem* item, const BoundedReader& r, LegacyWalk& walk, ItemState& state, bool useTuplet)
{
    // Bytes 28, 29 and 56 of the item tell which sub-records follow, in the order tuplet, slur,
    // tie. Each one present must be stepped over even if its content is unused, or the next item
    // would be read from the middle of it.
    if (r.U8At(28)) {
        const size_t length = walk.RecordLength();
        if (!length)
            return false;
        // Chord members pass false here and keep the ratio that ApplyItemFields took from their
        // own record.
        if (useTuplet) {
            const BoundedReader sub = From(walk.file, walk.position);
            item->SetTupletRatio(StoredTupletRatio(static_cast<int8_t>(sub.U8At(30)), static_cast<int8_t>(sub.U8At(31))));
        }
        walk.position += length;
    }
    if (r.U8At(29)) {
        const size_t length = walk.RecordLength();
        if (!length)
            return false;
        item->flags |= kFlagSlurStart;
        walk.position += length;
    }
    // Set for rests too, so a record without a tie clears what an earlier one announced.
    state.tiePending = r.U8At(56) != 0;
    if (r.U8At(56)) {
        const size_t length = walk.RecordLength();
        if (!length)
            return false;
        item->SetTieForward();
        walk.position += length;
    }
    return true;
}

// Creates the item for a record, or returns null for kinds not listed. The result is not yet in
// the staff's list: the caller appends it or joins it to a chord.
StaffItem* MakeItem(Staff& staff, const BoundedReader& r)
{
    const int16_t kind = r.S16At(2);
    int code = r.S16At(18);
    // Drops bits 8 to 12 and bit 15 of a note or rest code: 0x2105 becomes 0x2005.
    if (IsNoteOrRestKind(kind))
        code &= 0x60FF;
    switch (kind) {
    case kStaffItemNote:
    case kStaffItemRest:
    case kStaffItemSymbol:
    case kStaffItemClef:
    case kStaffItemKeySignature:
    case kStaffItemTimeSignature:
    case kStaffItemBar:
    case kStaffItemPerformanceDirection:
        return staff.CreateItem(kind, code, kind == kStaffItemNote ? r.S16At(30) : 0);
    default:
        return nullptr;
    }
}

// One item record with its sub-records and chord members; false when the
// staff's walk ends.
bool ReadLegacyItem(Staff& staff, LegacyWalk& walk, ItemState& state, int& counted)
{
    const size_t length = walk.RecordLength();
    if (!length)
        return false;
    const BoundedReader r = From(walk.file, walk.position);
    const int16_t kind = r.S16At(2);
    // The position moves on before the kind is looked at, so records that yield no item are passed
    // over as well.
    walk.position += length;
    if (kind == kGlyphlessChordHeadKind)
        return true; // not counted
    ++counted;
    StaffItem* item = MakeItem(staff, r);
    if (!item)
        return true; // a kind the factory does not make: skipped, counted
    if (IsNoteOrRestKind(kind) || kind == kStaffItemPerformanceDirection)
        ApplyItemFields(item, r, length, walk.version, state);
    else
        item->flags = length < 62 ? static_cast<uint32_t>(static_cast<int32_t>(r.S16At(4))) : r.U32At(58);
    switch (kind) {
    case kStaffItemClef:
        item->SetClef(ClefDefinition{static_cast<int8_t>(r.U8At(44)), r.U8At(45)});
        break;
    case kStaffItemKeySignature:
        item->SetKey(KeyDefinition{r.U8At(46), r.U8At(47), 0, 0});
        break;
    case kStaffItemTimeSignature:
        item->SetMeter(ValidMeterOr44(MeterDefinition{r.U8At(48), r.U8At(49), r.U8At(50), r.U8At(51)}));
        break;
    default:
        break;
    }
    bool more = true;
    // A performance direction holds no chord: the first member after it
    // stands on its own as a chord head, and the members after it join it.
    StaffItem* standing = nullptr;
    if (IsNoteOrRestKind(kind) || kind == kStaffItemPerformanceDirection) {
        more = ReadSubRecords(item, r, walk, state, true);
        // Byte 54 says that a chord member follows, and each member's own byte 54 says whether the
        // chain goes on. Members do not raise the item count.
        bool chordMark = more && r.U8At(54) != 0;
        StaffItem* head = IsNoteOrRestKind(item->kind) ? item : nullptr;
        while (chordMark) {
            const BoundedReader m = From(walk.file, walk.position);
            // The kind is checked before the record is consumed. Anything but a note or rest ends
            // the chain without a damage mark and is left to be read as the next item.
            if (!IsNoteOrRestRecord(m.S16At(2)))
                break;
            const size_t memberLength = walk.RecordLength();
            if (!memberLength) {
                more = false;
                break;
            }
            walk.position += memberLength;
            StaffItem* member = MakeItem(staff, m);
            if (!member)
                break;
            ApplyItemFields(member, m, memberLength, walk.version, state);
            // After a direction with three notes, the first note becomes both head and standing
            // item, and the other two join it.
            if (head) {
                head->JoinChord(member);
            } else {
                head = member;
                standing = member;
            }
            if (!ReadSubRecords(member, m, walk, state, false)) {
                more = false;
                break;
            }
            chordMark = m.U8At(54) != 0;
        }
    }
    // Appending waits until the chain is read and happens even if the walk broke off, so the notes
    // already read are kept. Joined members are not appended here; they are reached through their
    // head.
    for (StaffItem* placed : {item, standing}) {
        if (!placed)
            continue;
        if (placed->kind == kStaffItemNote && placed->GetChordHead() == placed)
            placed->flags |= kItemOwnStem;
        staff.AppendItem(placed);
    }
    return more;
}

// The text records after a staff's items.
void ReadLegacyTexts(Staff& staff, LegacyWalk& walk, int count)
{
    for (int i = 0; i < count; ++i) {
        const BoundedReader r = From(walk.file, walk.position);
        // Another kind of record ends the texts quietly, with the position left in place for
        // whatever reads next.
        if (!r.Has(4) || r.S16At(2) != kStaffItemText)
            return;
        const size_t length = walk.RecordLength();
        if (!length)
            return;
        const size_t characters = r.U16At(36);
        // The characters follow the record and are padded to an even count: five characters take
        // six bytes.
        const size_t padded = characters + (characters & 1);
        if (!r.HasAt(length, padded)) {
            walk.damaged = true;
            // Moving to the end of the data makes later length checks fail, so no staff or chord
            // is read from a misplaced position.
            walk.position = walk.file.Remaining();
            return;
        }
        if (characters) {
            auto* text = new TextItem(&staff);
            text->flags |= static_cast<uint32_t>(static_cast<int32_t>(r.S16At(4)));
            text->SetPosition(static_cast<uint32_t>(static_cast<int32_t>(r.S16At(22))), r.S16At(24));
            text->beatNumber = r.S16At(24);
            text->SetFontSize(static_cast<uint32_t>(std::clamp<int>(r.S16At(30), 1, 200)));
            const int16_t line = r.S16At(34);
            if (line > 0 && line <= 100) {
                text->line = line;
                text->flags |= 1u | (1u << 10);
            }
            std::string bytes(characters, '\0');
            for (size_t c = 0; c < characters; ++c)
                bytes[c] = static_cast<char>(r.U8At(length + c));
            // The text is passed without a length, so a zero byte among the characters ends it. If
            // nothing is left, the item is deleted here instead of being handed to the staff.
            text->SetTextFromCString(bytes.c_str());
            if (text->text.empty())
                delete text;
            else
                staff.AppendTextItem(text);
        }
        walk.position += length + padded;
    }
}

// Reads one staff record, then its items and texts, and rebuilds what depends on them. Returns
// false when the items fall short of the stored count, which stops the loop over the staves; the
// incomplete staff stays in the song.
bool ReadLegacyStaff(Song& song, LegacyWalk& walk, int16_t activeY, Staff*& remembered)
{
    const size_t length = walk.RecordLength();
    if (!length)
        return false;
    const BoundedReader s = From(walk.file, walk.position);
    const uint16_t v = walk.version;
    // Versions before 0x2122 have no type word here and get 0x10.
    const uint16_t typeWord = v >= 0x2122 ? s.U16At(92) : 0x10;
    uint32_t high = 1;
    if (length >= 98)
        high = v >= 0x2602 ? s.U16At(97) : s.U8At(97);
    const bool guide = !(song.options.load() & kSongExampleLayout) && (typeWord & 0x1100);
    Staff* staff = song.AddStaff(guide ? Song::kGuideStaffFlags : 0);
    // Positions are scaled by 1.5 and cut toward zero: 33 gives 49 and -33 gives -49.
    staff->SetYPosition(static_cast<int32_t>(std::trunc(s.S16At(10) * 1.5)));
    if (staff->yPosition == activeY)
        remembered = staff;
    if (s.S16At(16))
        staff->keptSettingC = s.S16At(16);
    const uint8_t instrument = s.U8At(19);
    // Follows the header's rule for the high bit; a plain 0 becomes 1.
    staff->instrument = instrument & 0x80 ? (instrument & 0x7F) | 0x4000 : std::clamp<int>(instrument, 1, 128);
    staff->options = s.U8At(37);
    const uint8_t channel = s.U8At(39);
    staff->midiChannel = channel > 15 ? 0 : channel;
    staff->connections |= s.U8At(68);
    staff->soundOn = s.U8At(73) ? 1 : 0;
    staff->lyricLineCount = s.S16At(84);
    // Only the low half of the flags is set now. The high half keeps what AddStaff gave it until
    // the items and texts are read.
    staff->flags = (staff->flags & 0xFFFF0000u) | typeWord;
    if (typeWord & 1)
        song.activeStaff = staff;
    const int itemCount = s.S16At(2);
    const int textCount = s.U16At(12);
    walk.position += length;

    staff->ClearItems();
    ItemState state;
    int counted = 0;
    while (counted < itemCount && ReadLegacyItem(*staff, walk, state, counted)) {
    }
    if (counted < itemCount)
        walk.damaged = true;
    ReadLegacyTexts(*staff, walk, textCount);
    // Bit 0x4000 is added when neither bit 0x10 of the type word nor bit 0 of the high word is
    // set: type word 1 with high word 2 gives flags 0x40020001.
    const uint32_t highWord = ((typeWord & 0x10) || (high & 1)) ? high : (high | 0x4000);
    staff->flags = (staff->flags & 0xFFFFu) | (highWord << 16);
    staff->ClampLyricLines();
    // Runs on a staff that was cut short as well, so the items that were read are still beamed,
    // grouped and timed.
    staff->RestoreBeams();
    staff->RestoreTuplets();
    staff->RestoreSlurs();
    staff->RecalculateTiming(0, INT32_MAX);
    return counted >= itemCount;
}

void ReadLegacyChords(Song& song, LegacyWalk& walk, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t length = walk.RecordLength();
        if (!length)
            return;
        const BoundedReader r = From(walk.file, walk.position);
        walk.position += length;
        // Records of other kinds are stepped over but still use up the count.
        if (r.S16At(2) != 6)
            continue;
        auto* chord = new ChordObject;
        chord->SetSong(&song);
        chord->SetFlags(static_cast<uint32_t>(static_cast<int32_t>(r.S16At(4))));
        chord->SetBeat(r.S16At(6));
        chord->SetInstrument(r.S16At(8));
        int type = r.S16At(24);
        // A negative type or one from 59 up becomes kChordTypeByHand, while a stored 0 becomes 1.
        if (type >= 59 || type < 0)
            type = kChordTypeByHand;
        if (type < 1)
            type = 1;
        chord->SetType(type);
        chord->SetRoot(r.S16At(26));
        chord->inversion = r.U8At(28);
        uint16_t pitches[6];
        for (size_t p = 0; p < 6; ++p)
            pitches[p] = r.U16At(10 + 2 * p);
        chord->ReplacePitches(pitches);
        if (pitches[0])
            chord->SetFlags(0x400);
        chord->SetPlayPattern(r.U16At(22));
        chord->SetChoiceNumber(r.U16At(32));
        // At most 31 characters are copied, which leaves the last byte of the zeroed array as the
        // terminator.
        const size_t nameLength = std::min<size_t>(r.U8At(34), 31);
        char name[32] = {};
        for (size_t c = 0; c < nameLength; ++c)
            name[c] = static_cast<char>(r.U8At(35 + c));
        if (nameLength) {
            chord->SetNameText(name);
            chord->SetTypedNameFromMacRoman(name);
        }
        if (length >= 68)
            chord->SetPercent(r.U16At(66));
        // This replaces the beat that the header gave.
        song.chords.currentBeat = chord->GetBeat();
        // Needs the type, root and pitches set above, so it comes after them and before the chord
        // joins the song.
        chord->IdentifyMissingTypeAndRoot();
        song.AddChord(chord);
    }
}

} // namespace

// Accepts data in two ways: by a plausible header length together with a version from 0x2001 to
// 0x2093, or by a signature at byte 58 in either byte order. The values are read first but count
// only if HasAt confirms that the data reaches that far.
bool IsLegacySongData(const std::vector<uint8_t>& data)
{
    const BoundedReader in(data.data(), data.size());
    const int16_t headerLength = in.S16At(4);
    const uint16_t version = in.U16At(6);
    if (in.HasAt(4, 4) && headerLength >= 1 && headerLength <= 120 && version >= 0x2001 && version <= 0x2093)
        return true;
    const uint32_t signature = in.U32At(58);
    return in.HasAt(58, 4) && (signature == kTagLegacySong || signature == kTagLegacySongReversed);
}

SongReadOutcome ReadLegacySongFile(Song& song, const std::vector<uint8_t>& data)
{
    if (!IsLegacySongData(data))
        return SongReadOutcome::Failed(kNotAMusicFileMessage);
    const BoundedReader file(data.data(), data.size());
    song.layout.viewMode = 1;
    song.document.fileScale = 0;
    const int16_t headerLength = file.S16At(4);
    const uint16_t version = file.U16At(6);
    ReadLegacyHeader(song, file, version, headerLength);
    if (song.beatTable)
        song.beatTable->Reinitialize(&song);

    // The walk starts right after the header. A negative length is raised to 0, since as a size_t
    // it would wrap to a huge position.
    LegacyWalk walk{file, version, static_cast<size_t>(std::max<int16_t>(headerLength, 0)), false};
    Staff* remembered = nullptr;
    const int staffCount = file.S16At(12);
    for (int i = 0; i < staffCount; ++i) {
        if (!ReadLegacyStaff(song, walk, file.S16At(32), remembered))
            break;
        // This tag after a staff ends the staves even if the header promised more.
        if (From(file, walk.position).U32At(0) == MakeRecordTag('P', 'S', 'e', 't'))
            break;
    }
    ReadLegacyChords(song, walk, file.S16At(22));
    // The staff matched by position in the header wins over one marked active by its type word;
    // with neither, the first staff is used.
    if (remembered)
        song.activeStaff = remembered;
    if (!song.staves.empty() && !song.activeStaff)
        song.activeStaff = song.staves.front();
    song.RecalculateTiming(0, INT32_MAX);
    song.Relayout(0, Song::kWholeRange);
    ComputeSystemPositions(song);
    FitFirstSystemToContent(song);
    for (Staff* staff : song.staves)
        staff->LayoutTextItemsAll();
    song.unsaved = 0;
    // The old format is never written over: the song has no file of its own.
    song.document.fileURL.clear();
    // Reported only now, so a damaged file still leaves a laid-out song with everything read
    // before the break.
    if (walk.damaged)
        return SongReadOutcome::Damaged(kDamagedSongMessage);
    return SongReadOutcome::Read();
}

} // namespace CantavoCore
