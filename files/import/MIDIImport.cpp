#include "files/import/MIDIImport.h"

#include "core/items/StaffItem.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/text/TextItem.h"
#include "core/song/RecordedEvent.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ImportText.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace CantavoCore {

namespace {

constexpr int32_t kLastBeat = 32767;
constexpr int32_t kDrumChannel = 9;
// More note tracks than a score can sensibly show (and lay out in time) are
// left out, with a word.
constexpr int kMaxNoteTracks = 64;

const wchar_t kNotMidiMessage[] = L"This is not a MIDI file.";
const wchar_t kFormat2Message[] =
    L"This MIDI file holds independent patterns (format 2), which cannot be imported.";
const wchar_t kNoTimingMessage[] = L"This MIDI file gives no usable timing (its division is 0).";
const wchar_t kNoNotesMessage[] = L"This MIDI file holds no notes.";
const wchar_t kDamagedMessage[] = L"This MIDI file is damaged: the notes before the damage were imported.";
const wchar_t kTooLongMessage[] = L"This MIDI file runs past the longest score: the notes past it were left out.";
const wchar_t kTooManyTracksMessage[] =
    L"This MIDI file has more than 64 tracks with notes: only the first 64 were imported.";

bool TagIs(uint32_t tag, uint32_t wanted)
{
    const uint32_t swapped = (wanted >> 24) | ((wanted >> 8) & 0xFF00) | ((wanted << 8) & 0xFF0000) | (wanted << 24);
    return tag == wanted || tag == swapped;
}

struct ImportEvent {
    uint16_t kind = 0; // kRecordedNoteOn or kRecordedNoteOff
    uint16_t velocity = 0;
    int64_t time = 0;
    uint16_t key = 0;
};

struct TrackResult {
    std::vector<ImportEvent> events;
    std::vector<std::string> names;
    int program = -1;           // the last program change, 0-127
    int programChannel = 0;
    int lastNoteChannel = -1;
    bool hasNoteOn = false;
    bool damaged = false;       // ran out of bytes inside an event
    bool cutAtLastBeat = false; // an event lay past the longest score
};

// Rests that fill `ticks` after `after`, longest values first; the last
// one linked, or `after` when none was.
StaffItem* LinkRests(Staff& staff, StaffItem* after, int64_t ticks, const MeterDefinition& meter)
{
    while (ticks >= kTicksPerSixtyFourth) {
        StaffItem* rest = staff.CreateItem(kStaffItemRest, kRestCodeBase + kWhole, 0);
        if (!rest)
            break;
        ticks = rest->SetDurationFromTicks(static_cast<int32_t>(ticks));
        rest->meterInForce = meter;
        staff.LinkItemAfter(after, rest);
        after = rest;
    }
    return after;
}

// The staff's notes and rests (chord heads for chords) with where they
// start and end, in song ticks; `overlapping` when two overlap, as voices do.
struct Span {
    StaffItem* item = nullptr;
    int64_t start = 0;
    int64_t end = 0;
};
std::vector<Span> SpansOf(Staff& staff, bool& overlapping)
{
    std::vector<Span> spans;
    overlapping = false;
    for (StaffItem* item = staff.firstItem; item; item = item->next) {
        if (!IsNoteOrRestKind(item->kind) && item->kind != kStaffItemChordHeadWithoutGlyph)
            continue;
        const int64_t start = item->GetTime();
        if (!spans.empty() && start < spans.back().end)
            overlapping = true;
        spans.push_back({item, start, start + item->GetChordDurationTicks()});
    }
    return spans;
}

// Whether the staff's first `end` ticks can become a pickup that starts
// `lead` ticks into its first beat: nothing sounds before `lead`, and no
// note sounds across `end`.
bool CanStartWithPickup(Staff& staff, int64_t lead, int64_t end)
{
    bool overlapping = false;
    const std::vector<Span> spans = SpansOf(staff, overlapping);
    if (overlapping)
        return false;
    bool leading = true; // only rests so far
    for (const Span& span : spans) {
        const bool rest = span.item->kind == kStaffItemRest;
        leading = leading && rest;
        if (!rest && span.start < lead)
            return false;
        // Only the rests the staff opens with are parted.
        if (!leading && span.start < end && span.end > end)
            return false;
    }
    return true;
}

// The staff opens with a pickup: its first `lead` ticks become one hidden
// rest that brings the pickup to its place inside the beat, as a pickup
// written in the score has, and a bar line closes the pickup `end` ticks
// in. The rests it opens with are written again around those two points.
void StartWithPickup(Staff& staff, int64_t lead, int64_t end, const MeterDefinition& meter)
{
    bool overlapping = false;
    const std::vector<Span> spans = SpansOf(staff, overlapping);
    if (spans.empty())
        return;
    StaffItem* at = spans.front().item->previous;
    int64_t restsEnd = 0;
    size_t kept = 0;
    for (; kept < spans.size() && spans[kept].item->kind == kStaffItemRest && spans[kept].start < end; ++kept) {
        restsEnd = spans[kept].end;
        staff.DeleteItem(spans[kept].item);
    }
    if (lead > 0) {
        if (StaffItem* filler = staff.CreateItem(kStaffItemRest, kRestCodeBase + kWhole, 0)) {
            filler->flags |= kItemHidden;
            filler->SetFillerLength(static_cast<uint32_t>(lead));
            filler->meterInForce = meter;
            staff.LinkItemAfter(at, filler);
            at = filler;
        }
    }
    at = LinkRests(staff, at, std::min(restsEnd, end) - lead, meter);
    if (restsEnd >= end) {
        StaffItem* bar = staff.CreateItem(kStaffItemBar, kBarSingle, 0);
        if (bar)
            staff.LinkItemAfter(at, bar);
        LinkRests(staff, bar ? bar : at, restsEnd - end, meter);
    } else {
        // Before the first note or rest at or after the bar line's place.
        for (size_t k = kept; k < spans.size(); ++k)
            if (spans[k].start >= end) {
                if (StaffItem* bar = staff.CreateItem(kStaffItemBar, kBarSingle, 0))
                    staff.LinkItemAfter(spans[k].item->previous, bar);
                break;
            }
    }
    staff.ReindexItems();
}

class MidiImporter {
public:
    explicit MidiImporter(Song& song) : m_song(song) {}
    SongReadOutcome Import(const std::vector<uint8_t>& data);

private:
    TrackResult ReadTrack(BoundedReader track);
    void ReadMeta(uint8_t type, BoundedReader body, TrackResult& result, int64_t time);
    void ApplyTimeSignature(BoundedReader body, int64_t time);
    int64_t PickupTicks() const;
    void ApplyKeySignature(BoundedReader body);
    int32_t TicksPerBeat() const { return std::max(1, m_division * m_meter.beatValueIn64ths / 16); }
    void AddTrackName(Staff* staff, const std::string& bytes);
    void Transcribe(Staff* staff, const TrackResult& track, const MeterDefinition& counted, int64_t lead);
    int NextChannel();

    Song& m_song;
    int32_t m_division = 0;
    KeyDefinition m_key;
    MeterDefinition m_meter;
    // Each time signature's time and measure, in the file's ticks.
    struct MeterMark {
        int64_t time = 0;
        int64_t measure = 0;
    };
    std::vector<MeterMark> m_meterMarks;
    int64_t m_pickup = 0; // the pickup's length, in the file's ticks; 0 without one
    int64_t m_lead = 0;   // how far into its first beat the pickup starts, in the file's ticks
    int32_t m_tempo = 0; // ms a quarter; 0 none read
    int m_noteTracks = 0;
    // Where the next name on the last named staff starts.
    Staff* m_namedStaff = nullptr;
    double m_nextNameX = 0;
};

// The staff channels count 0, 1, ... 15, then 1 again, passing over the
// drum channel, which only tracks playing on it get.
int MidiImporter::NextChannel()
{
    int channel = 0;
    for (int i = 0; i < m_noteTracks; ++i) {
        ++channel;
        if (channel == kDrumChannel)
            ++channel;
        if (channel > 15)
            channel = 1;
    }
    return channel;
}

void MidiImporter::ApplyTimeSignature(BoundedReader body, int64_t time)
{
    const int nn = body.U8At(0);
    const int dd = body.U8At(1);
    int click = body.U8At(2);
    if (!body.HasAt(0, 3) || nn == 0 || dd >= 7)
        return;
    m_meterMarks.push_back({time, int64_t{nn} * 4 * m_division / (int64_t{1} << dd)});
    const int denominator = 1 << dd;
    if (click == 0)
        click = 24;
    if (denominator == 4)
        click = std::max(click, 24);
    if (denominator == 2)
        click = std::max(click, 48);
    const int noteValue = 64 >> dd;
    const int measure = nn * noteValue;
    int beatValue = static_cast<int>((static_cast<int64_t>(click) * 87382) >> 17);
    // A click that is no note value, plain or dotted, or does not divide
    // the measure (9/8 with 27 clocks gives 18 sixty-fourths) beats nothing
    // the transcription can write: the denominator's value beats instead,
    // dotted in a compound meter (9/8 beats in dotted quarters).
    const auto noteValueOrDotted = [](int value) {
        const int plain = value % 3 == 0 ? value / 3 : value;
        return plain > 0 && (plain & (plain - 1)) == 0 && value <= 64;
    };
    if (measure / 2 < beatValue)
        beatValue = noteValue;
    else if (beatValue > 0 && (!noteValueOrDotted(beatValue) || measure % beatValue != 0))
        beatValue = nn > 3 && nn % 3 == 0 ? 3 * noteValue : noteValue;
    // The transcription writes beats of an eighth, or of a quarter or
    // longer (a beat of a sixteenth or a dotted eighth came out as a staff
    // without notes): such a beat counts in eighths where the measure holds
    // whole ones.
    if (beatValue > 0 && beatValue < 16 && beatValue != 8 && measure % 8 == 0)
        beatValue = 8;
    if (beatValue == 0)
        return;
    MeterDefinition meter;
    int numerator = nn;
    int denom = denominator;
    int beats = measure / beatValue;
    if (beatValue == 64) {
        numerator *= 2;
        denom *= 2;
        beatValue = 32;
        beats = numerator;
    }
    if (numerator > 255 || beats < 1 || beats > 255)
        return;
    meter.numerator = static_cast<uint8_t>(numerator);
    meter.denominator = static_cast<uint8_t>(denom);
    meter.beatsPerMeasure = static_cast<uint8_t>(beats);
    meter.beatValueIn64ths = static_cast<uint8_t>(beatValue);
    if (meter.IsValid())
        m_meter = meter;
}

// A file that opens with one measure in a meter of its own, shorter than
// the meter it keeps after it (3/8 before 4/4, as notation programs write
// a pickup), starts with a pickup of that measure.
int64_t MidiImporter::PickupTicks() const
{
    std::vector<MeterMark> marks = m_meterMarks;
    std::stable_sort(marks.begin(), marks.end(), [](const MeterMark& a, const MeterMark& b) { return a.time < b.time; });
    // Of several at one time the last holds.
    std::vector<MeterMark> held;
    for (const MeterMark& mark : marks) {
        if (!held.empty() && held.back().time == mark.time)
            held.back() = mark;
        else
            held.push_back(mark);
    }
    if (held.size() < 2 || held[0].time != 0 || held[1].time != held[0].measure || held[0].measure >= held[1].measure)
        return 0;
    for (size_t k = 2; k < held.size(); ++k)
        if (held[k].measure != held[1].measure)
            return 0;
    // The meter the notes are barred in is the one after the pickup.
    const int64_t kept = int64_t{m_meter.numerator} * 4 * m_division / std::max(1, int{m_meter.denominator});
    return kept == held[1].measure ? held[0].measure : 0;
}

void MidiImporter::ApplyKeySignature(BoundedReader body)
{
    if (!body.HasAt(0, 2))
        return;
    const int sf = static_cast<int8_t>(body.U8At(0));
    const int mi = body.U8At(1);
    if (sf < -7 || sf > 7 || mi > 1)
        return;
    m_key = KeyDefinition{};
    m_key.keySignature = static_cast<uint8_t>(sf >= 0 ? sf : 8 - sf);
    m_key.scale = static_cast<uint8_t>(mi + 1);
}

void MidiImporter::ReadMeta(uint8_t type, BoundedReader body, TrackResult& result, int64_t time)
{
    switch (type) {
    case 0x03:
        if (!body.AtEnd())
            result.names.emplace_back(reinterpret_cast<const char*>(body.Position()), body.Remaining());
        break;
    case 0x51:
        if (m_tempo == 0 && body.HasAt(0, 3)) {
            const uint32_t micro = (uint32_t(body.U8At(0)) << 16) | (uint32_t(body.U8At(1)) << 8) | body.U8At(2);
            m_tempo = static_cast<int32_t>(std::min<uint32_t>(micro / 1000, 32767));
        }
        break;
    case 0x58:
        ApplyTimeSignature(body, time);
        break;
    case 0x59:
        ApplyKeySignature(body);
        break;
    default:
        break;
    }
}

TrackResult MidiImporter::ReadTrack(BoundedReader r)
{
    TrackResult result;
    int64_t time = 0;
    uint8_t running = 0;
    bool statusPending = false; // a data byte with bit 7 set ended the last message
    uint8_t pendingStatus = 0;
    // The data bytes of a channel message; a byte with bit 7 set ends the
    // message unread and becomes the next status.
    auto dataByte = [&](uint8_t& out) {
        if (r.AtEnd()) {
            result.damaged = true;
            return false;
        }
        const uint8_t b = r.U8At(0);
        if (b & 0x80) {
            r.Skip(1);
            statusPending = true;
            pendingStatus = b;
            return false;
        }
        r.Skip(1);
        out = b;
        return true;
    };
    while (!r.AtEnd()) {
        uint8_t status = 0;
        if (statusPending) {
            statusPending = false;
            status = pendingStatus;
        } else {
            uint32_t delta = 0;
            if (!r.ReadVariableLength(delta)) {
                result.damaged = true;
                break;
            }
            time += delta;
            if (r.AtEnd()) {
                result.damaged = true;
                break;
            }
            if (r.U8At(0) & 0x80) {
                status = r.ReadU8();
            } else if (running) {
                status = running;
            } else {
                // A data byte with no status to apply it to is an empty
                // event; the byte is read again as the next delta time.
                continue;
            }
        }
        if (status < 0xF0) {
            running = status;
            const int channel = status & 0x0F;
            uint8_t a = 0;
            uint8_t b = 0;
            switch (status & 0xF0) {
            case 0x80:
            case 0x90: {
                if (!dataByte(a) || !dataByte(b))
                    break;
                if (time / TicksPerBeat() >= kLastBeat) {
                    // Beats are counted in 16 bits: the notes past the last
                    // one are left out (else one late note has the
                    // transcription walk millions of beats).
                    result.cutAtLastBeat = true;
                    return result;
                }
                ImportEvent event;
                event.time = time;
                event.key = a;
                event.velocity = b;
                if ((status & 0xF0) == 0x90)
                    result.hasNoteOn = true;
                if ((status & 0xF0) == 0x90 && b > 0) {
                    event.kind = kRecordedNoteOn;
                    result.lastNoteChannel = channel;
                } else {
                    event.kind = kRecordedNoteOff;
                    if ((status & 0xF0) == 0x80)
                        result.lastNoteChannel = channel;
                }
                result.events.push_back(event);
                break;
            }
            case 0xC0:
                if (dataByte(a)) {
                    result.program = a;
                    result.programChannel = channel;
                }
                break;
            case 0xD0:
                dataByte(a);
                break;
            default: // 0xA0, 0xB0, 0xE0
                if (dataByte(a))
                    dataByte(b);
                break;
            }
            continue;
        }
        // System messages leave the running status as it is: files break a
        // run of notes with a text or a system exclusive and go on without
        // a status byte, and other readers take them so.
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!r.ReadVariableLength(length) || !r.Skip(length)) {
                result.damaged = true;
                break;
            }
            continue;
        }
        if (status == 0xFF) {
            const uint8_t type = r.ReadU8();
            uint32_t length = 0;
            BoundedReader body;
            if (r.AtEnd() || !r.ReadVariableLength(length) || !r.Take(length, body)) {
                result.damaged = true;
                break;
            }
            ReadMeta(type, body, result, time);
            if (type == 0x2F)
                break; // end of track
        }
        // 0xF1-0xFE consume nothing.
    }
    return result;
}

void MidiImporter::AddTrackName(Staff* staff, const std::string& bytes)
{
    auto* text = new TextItem(staff);
    text->SetText(DecodeImportedText(bytes));
    // Tracks without notes name the first staff too (a title track, a
    // lyrics track): each further name follows the one before on the same
    // line, where it would otherwise cover it.
    constexpr double kNameGap = 20;
    const double first = m_song.layout.firstSystemLeftMargin * m_song.layout.scoreScale / 1000.0 + 20;
    const double x = m_namedStaff == staff ? m_nextNameX : first;
    text->SetLocation(x, staff->yPosition - 111);
    text->xOffsetFromBeat = static_cast<int32_t>(x - first);
    m_namedStaff = staff;
    m_nextNameX = x + ::GetWTextSize(text->text, text->font.get(), text->fontSize).width + kNameGap;
    text->yOffsetFromBaseline = 111;
    text->flags |= TextItem::kTextForceFree;
    staff->AppendTextItem(text);
}

void MidiImporter::Transcribe(Staff* staff, const TrackResult& track, const MeterDefinition& counted, int64_t lead)
{
    const int32_t ticksPerBeat = std::max(1, m_division * counted.beatValueIn64ths / 16);
    std::vector<std::unique_ptr<RecordedEvent>>& records = m_song.input.recordedEvents;
    records.clear();
    int64_t keySum = 0;
    for (const ImportEvent& event : track.events) {
        auto record = std::make_unique<RecordedEvent>();
        record->kind = event.kind;
        record->velocity = event.velocity;
        record->time = static_cast<uint32_t>(event.time + lead);
        record->note = event.key;
        record->inexact = static_cast<uint32_t>((event.time + lead) % ticksPerBeat);
        keySum += event.key;
        records.push_back(std::move(record));
    }
    const bool low = !track.events.empty() && keySum / static_cast<int64_t>(track.events.size()) < 60;
    staff->ChangeClef(low ? ClefDefinition{2, 2} : ClefDefinition{14, 1});
    records.push_back(std::make_unique<RecordedEvent>());
    m_song.input.tapCount = static_cast<int32_t>(track.events.size());
    m_song.TranscribeRecordedNotes(true);
    records.clear();
    m_song.input.tapCount = 0;
}

SongReadOutcome MidiImporter::Import(const std::vector<uint8_t>& data)
{
    m_song.layout.viewMode = 2;
    m_song.layout.zoom = 0.75f;
    const int32_t tempoBefore = m_song.playback.tempoPeriod;

    BoundedReader file(data.data(), data.size());
    if (file.HasAt(0, 12) && TagIs(file.U32At(0), MakeTag("RIFF"))) {
        if (!TagIs(file.U32At(8), MakeTag("RMID")))
            return SongReadOutcome::Failed(kNotMidiMessage);
        file.Skip(20);
    }
    if (!file.HasAt(0, 8) || !TagIs(file.U32At(0), MakeTag("MThd")))
        return SongReadOutcome::Failed(kNotMidiMessage);
    const uint32_t headerLength = file.U32At(4);
    const uint16_t format = file.U16At(8);
    const uint16_t trackCount = file.U16At(10);
    const uint16_t division = file.U16At(12);
    if (headerLength < 1 || !file.HasAt(0, 14))
        return SongReadOutcome::Failed(kNotMidiMessage);
    if (format >= 2)
        return SongReadOutcome::Failed(kFormat2Message);
    if (trackCount < 1)
        return SongReadOutcome::Failed(kNoNotesMessage);
    if (division & 0x8000) {
        const int fps = -static_cast<int8_t>(division >> 8);
        m_division = fps * (division & 0xFF);
    } else {
        m_division = division;
    }
    if (m_division <= 0)
        return SongReadOutcome::Failed(kNoTimingMessage);
    // One tick counts as one millisecond while the notes are transcribed.
    m_song.playback.tempoPeriod = static_cast<int16_t>(std::min(m_division, 32767));

    Staff* current = m_song.staves.empty() ? m_song.AddStaff(0) : m_song.GetActiveStaff();
    if (!current)
        current = m_song.staves.front();
    current->showMeasureNumbers = 1;

    bool damaged = false;
    bool cut = false;
    bool tooMany = false;
    bool anyNotes = false;
    file.Skip(8);
    file.Skip(std::min<size_t>(headerLength, file.Remaining()));
    // The song is laid out once, after the last track: each track's clef
    // and transcription would lay out every track read before it.
    std::optional<Song::LayoutHold> hold(std::in_place, m_song);
    while (file.HasAt(0, 8)) {
        const uint32_t tag = file.ReadU32();
        const uint32_t length = file.ReadU32();
        BoundedReader body;
        const BoundedReader rest = file;
        if (!file.Take(length, body)) {
            // The chunk runs past the data: read what is there.
            damaged = true;
            body = rest;
        }
        if (!TagIs(tag, MakeTag("MTrk")) || length < 1)
            continue;
        TrackResult track = ReadTrack(body);
        damaged = damaged || track.damaged;
        cut = cut || track.cutAtLastBeat;
        const bool notes = track.hasNoteOn;
        if (notes && m_noteTracks >= kMaxNoteTracks) {
            tooMany = true;
            continue;
        }
        if (!current && notes) {
            current = m_song.AddStaff(0);
            current->showMeasureNumbers = 1;
        }
        if (!current)
            continue;
        for (const std::string& name : track.names)
            AddTrackName(current, name);
        if (track.program >= 0) {
            current->SetInstrument(static_cast<uint32_t>(track.program + 1));
            current->SetMidiChannel(track.programChannel);
        }
        if (!notes)
            continue;
        m_song.SetActiveStaff(current);
        current->SetMidiChannel(track.lastNoteChannel == kDrumChannel ? kDrumChannel : NextChannel());
        current->ChangeKey(m_key);
        // The transcription writes beats of an eighth, a quarter, a dotted
        // quarter, a half or a dotted half: a meter whose measure holds none
        // of them whole (3/16, 5/16) brought in no notes. Its notes are
        // written in eighths and barred by its own measure after.
        const bool countable = m_meter.beatValueIn64ths == 8 || m_meter.beatValueIn64ths == 16 ||
                               m_meter.beatValueIn64ths == 24 || m_meter.beatValueIn64ths == 32 ||
                               m_meter.beatValueIn64ths == 48;
        const MeterDefinition counted = countable ? m_meter : MeterDefinition{2, 8, 2, 8};
        current->ChangeMeter(counted);
        if (m_noteTracks == 0)
            m_pickup = PickupTicks();
        // A pickup starts as far into its first beat as it is short of whole beats.
        const int64_t beat = std::max<int64_t>(1, int64_t{m_division} * counted.beatValueIn64ths / 16);
        const int64_t lead = m_pickup > 0 ? (beat - m_pickup % beat) % beat : 0;
        Transcribe(current, track, counted, lead);
        m_lead = lead;
        if (!countable)
            current->ChangeMeter(m_meter);
        current->InterpretAccidentals();
        anyNotes = anyNotes || std::any_of(track.events.begin(), track.events.end(),
                                           [](const ImportEvent& e) { return e.kind == kRecordedNoteOn; });
        ++m_noteTracks;
        current = nullptr;
    }
    hold.reset();
    if (!anyNotes)
        return SongReadOutcome::Failed(kNoNotesMessage);

    m_song.playback.tempoPeriod = static_cast<int16_t>(m_tempo > 0 ? m_tempo : tempoBefore);
    m_song.InterpretAccidentalsAll();
    m_song.Relayout(0, 0x7FFFFFFF);
    if (m_pickup > 0) {
        // Every staff starts with the pickup, or none does.
        const int64_t lead = m_lead * kTicksPerQuarter / m_division;
        const int64_t end = (m_lead + m_pickup) * kTicksPerQuarter / m_division;
        if (std::all_of(m_song.staves.begin(), m_song.staves.end(),
                        [&](Staff* staff) { return !staff || CanStartWithPickup(*staff, lead, end); })) {
            for (Staff* staff : m_song.staves)
                if (staff)
                    StartWithPickup(*staff, lead, end, m_meter);
            m_song.Relayout(0, 0x7FFFFFFF);
        }
    }
    m_song.AutobarAll();
    m_song.AutobeamAll();
    m_song.AutostemAll();
    m_song.MarkChanged();
    m_song.unsaved = 1;
    if (damaged)
        return SongReadOutcome::Damaged(kDamagedMessage);
    return SongReadOutcome::Read(tooMany ? kTooManyTracksMessage : cut ? kTooLongMessage : L"");
}

} // namespace

SongReadOutcome ImportMIDIData(Song& song, const std::vector<uint8_t>& data)
{
    MidiImporter importer(song);
    return importer.Import(data);
}

} // namespace CantavoCore
