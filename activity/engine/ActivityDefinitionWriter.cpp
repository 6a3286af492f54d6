// The definition writer: the activity back into the definition format, the
// whole definition (kept as the activity's own) or the smaller one a
// subactivity carries. Each chunk is built whole (tag, body size, body, all
// big-endian) and appended to a chunked buffer.
//
// What the readers would lose while the program runs is written too: the
// scale list of every question mode, the start pitches, the example range
// and the grading chunk, and a button whose label is empty keeps its place.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace CantavoCore {

namespace {

// Both writers also store this value in identity.definitionVersion, so code that branches on the
// version sees 0x7003 once a definition has been written. DrawKeyAndScaleForMode13 is one such
// place: 0x7003 is not below 0x6500, so it then draws through the melody description.
constexpr uint16_t kWrittenVersion = 0x7003;
// With the closing 0 a name takes at most 32 units, which is exactly the 64 bytes that the
// interval and scale entries reserve for it.
constexpr size_t kNameUnits = 31;
constexpr uint32_t kLevelExampleModeActivityId = 0x78746FF1;

// A big-endian body under construction.
class Body {
public:
    // Keeps the low eight bits of the value. U16 and U32 rely on this when they pass down a
    // shifted value without masking it.
    Body& U8(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // High byte first: 0x7003 becomes 70 03. Bits above the sixteenth are dropped, so a wider
    // value must already fit.
    Body& U16(uint32_t v)
    {
        U8(v >> 8);
        return U8(v & 0xFF);
    }
    Body& U32(uint32_t v)
    {
        U16(v >> 16);
        return U16(v & 0xFFFF);
    }
    Body& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Body& Units(const std::vector<uint16_t>& units)
    {
        for (uint16_t u : units)
            U16(u);
        return *this;
    }
    Body& Raw(const uint8_t* data, size_t size)
    {
        bytes.insert(bytes.end(), data, data + size);
        return *this;
    }
    // A fixed field of `fieldBytes`: the units, a 0 and zeros to its end.
    Body& NameField(const std::vector<uint16_t>& units, size_t fieldBytes)
    {
        // The start is remembered because the field may sit anywhere in the body; the padding is
        // counted from here and not from the body's beginning.
        const size_t start = bytes.size();
        Units(units);
        // The units must fit the field, since the subtraction is unsigned and would wrap to a huge
        // count. A name of two units plus its 0 takes 6 bytes and gets 58 zeros in a 64-byte
        // field; 31 units plus the 0 take 64 and get none.
        return Zeros(fieldBytes - (bytes.size() - start));
    }
    // Public so that a chain on a temporary Body can hand over its bytes in the same expression.
    // The temporary lives until that full expression ends, which is long enough for
    // ChunkWriter::Chunk to copy them.
    std::vector<uint8_t> bytes;
};

// The text's UTF-16 units, at most `limit`, never ending inside a pair.
std::vector<uint16_t> UnitsOf(const std::wstring& text, size_t limit)
{
    std::vector<uint16_t> units;
    CircumstanceMessage::EncodeUtf16(text, units);
    if (units.size() > limit) {
        units.resize(limit);
        // A high surrogate as the last unit means the cut fell inside a pair, so it goes too. A
        // text cut at 31 can therefore come out with 30 units.
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF)
            units.pop_back();
    }
    return units;
}

// The units before the 0 of a stored field, at most `limit`.
template <size_t N>
std::vector<uint16_t> StoredUnits(const uint16_t (&field)[N], size_t limit)
{
    // The search stops at the array's end, so a field filled to its last unit with no 0 is still
    // read within bounds.
    const uint16_t* end = std::find(field, field + N, 0);
    std::vector<uint16_t> units(field, end);
    if (units.size() > limit) {
        units.resize(limit);
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF)
            units.pop_back();
    }
    return units;
}

// Takes its vector by value, so the caller's units stay unterminated. An empty list becomes a
// single 0, which is how a play bar button without a label still takes up its place.
std::vector<uint16_t> Terminated(std::vector<uint16_t> units)
{
    units.push_back(0);
    return units;
}

// The length of a song image: its own length field ('Musc' images at byte
// 10, others at byte 0), never more than what is stored; an image too short
// for that field takes its stored size.
size_t ImageLength(const std::vector<uint8_t>& image)
{
    // The later of the two length fields covers bytes 10 to 13, so 14 bytes are enough to read
    // either one.
    if (image.size() < 14)
        return image.size();
    const bool musc = ReadBigEndian32(image.data()) == MakeTag("Musc");
    const size_t length = ReadBigEndian32(image.data() + (musc ? 10 : 0));
    // The length field comes from the image itself and may claim more than is there. The minimum
    // keeps callers, which copy this many bytes, inside the vector.
    return std::min(length, image.size());
}

class ChunkWriter {
public:
    // m_last is set from m_first, which works because m_first is declared first and members are
    // initialised in that order. Both point at the one empty buffer until something is appended.
    ChunkWriter() : m_first(new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr)), m_last(m_first) {}
    ~ChunkWriter() { ChunkedBuffer::DeleteChain(m_first); }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Must be the first call, as bytes are kept in the order they are appended. The 4 is the size
    // of the version and flags that follow it; the chunks after the head are not counted in it.
    void Head(uint16_t flags)
    {
        Body head;
        head.U32(MakeTag("TCAc")).U32(4).U16(kWrittenVersion).U16(flags);
        Append(head.bytes);
    }
    // The body has to be complete before the call, because its size is written ahead of it. An
    // empty body is allowed and gives a frame of 8 bytes, tag and size 0.
    void Chunk(uint32_t tag, const std::vector<uint8_t>& body)
    {
        Body frame;
        frame.U32(tag).U32(static_cast<uint32_t>(body.size())).Raw(body.data(), body.size());
        Append(frame.bytes);
    }
    // Returned by reference for writers that append to the chain themselves, such as a message or
    // the melody description. They are given the tail and the caller assigns the tail they return,
    // so the next chunk goes on from there.
    ChunkedBuffer*& Last() { return m_last; }
    // The caller owns the returned array and holds it as a uint8_t[] to delete. It has to outlive
    // this writer, since SerializeDefinition returns it after the chain is destroyed. A null
    // length is accepted.
    uint8_t* Flatten(uint32_t* length)
    {
        uint32_t size = 0;
        uint8_t* bytes = m_first->Flatten(&size);
        if (length)
            *length = size;
        return bytes;
    }

private:
    void Append(const std::vector<uint8_t>& bytes)
    {
        // Append hands back the buffer that is now last; keeping it lets the next call go on from
        // the tail.
        m_last = m_last->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    ChunkedBuffer* m_first;
    ChunkedBuffer* m_last;
};

// The chunk writers, each one written only under its condition.
class DefinitionChunks {
public:
    // The activity is held by non-const reference because writing also changes it: the title, the
    // subactivity title, the button count, the keyboard style, the advance condition and the level
    // numbers of records can all be updated on the way.
    DefinitionChunks(Activity& activity, ChunkWriter& out) : a(activity), out(out) {}

    void Identifiers()
    {
        out.Chunk(MakeTag("AcId"), Body().U32(a.identity.activityId).bytes);
        out.Chunk(MakeTag("ASId"), Body().U32(a.identity.subactivityId).bytes);
        out.Chunk(MakeTag("AOId"), Body().U32(a.identity.ownerActivityId).bytes);
    }
    void Title()
    {
        // The stored name has precedence. The wide title is used when the name's first unit is 0,
        // and the result is stored, so the next write takes the name directly.
        if (a.identity.activityName[0] == 0) {
            if (a.identity.activityTitle.empty())
                a.identity.activityTitle = L"Untitled";
            const std::vector<uint16_t> units = UnitsOf(a.identity.activityTitle, kNameUnits);
            // Clearing first leaves zeros behind the copied units, so remains of a longer earlier
            // name cannot follow a shorter one.
            std::fill(std::begin(a.identity.activityName), std::end(a.identity.activityName), uint16_t{0});
            std::copy(units.begin(), units.end(), a.identity.activityName);
        }
        Text(MakeTag("AcTl"), StoredUnits(a.identity.activityName, kNameUnits));
    }
    void LevelName() { Text(MakeTag("JLTi"), UnitsOf(a.exercise.levelName, kNameUnits)); }
    void SubactivityName()
    {
        const std::vector<uint16_t> units = UnitsOf(a.exercise.subactivityName, kNameUnits);
        // Returning before the fill leaves the stored subactivity title as it was when there is no
        // name to write.
        if (units.empty())
            return;
        std::fill(std::begin(a.identity.subactivityTitle), std::end(a.identity.subactivityTitle), uint16_t{0});
        std::copy(units.begin(), units.end(), a.identity.subactivityTitle);
        Text(MakeTag("SbTl"), units);
    }
    // The body has no inner tags, so each value is known by its position alone: 27 words, then one
    // byte, the four-byte seed and one byte, 60 bytes in total. Adding or moving a value shifts
    // those behind it. The numbers in names such as settingsWord9 are positions counted from 1.
    void Settings()
    {
        const Activity::Settings& s = a.settings;
        Body body;
        body.U16(a.exercise.questionMode).U16(a.songs.exampleListMode).U16(s.settingsWord3).U16(s.exampleNoteCode);
        body.U16(s.questionVariant).U16(a.exercise.performanceMode).U16(a.exercise.answerKind);
        body.U16(a.identity.activityType).U16(s.settingsWord9).U16(s.practiceDisplayFlags).U16(s.settingsWord11);
        body.U16(s.afterEvaluationAction).U16(s.afterCorrectAction).U16(a.exercise.pitchComparisonMode);
        body.U16(a.exercise.exampleResultState).U16(s.revealMode).U16(a.identity.definitionFlags);
        body.U16(a.music.defaultTempo).U16(a.exercise.playMarkingMode).U16(a.exercise.playDisplayMode);
        body.U16(s.beatDisplayMode).U16(s.settingsWord22).U16(s.settingsWord23).U16(s.firstItemGiven);
        body.U16(s.startNoteMarker).U16(s.settingsWord26).U16(s.variationKind);
        body.U8(s.settingsSwitch).U32(a.music.randomSeed).U8(a.songs.showIntervalsWithBass);
        out.Chunk(MakeTag("AcDs"), body.bytes);
    }
    void Scoring()
    {
        Activity::ScoringValues values;
        a.GetScoringValues(&values);
        Body body;
        for (uint16_t v : values.values)
            body.U16(v);
        body.U32(values.performancePoints).U16(values.rehearingLimit).Zeros(2);
        out.Chunk(MakeTag("ScPn"), body.bytes);
    }
    void Instructions()
    {
        const std::string& page = a.identity.instructionsPage;
        if (page.empty())
            return;
        // The page follows its leading word as raw bytes without a closing 0; its length is the
        // chunk size less 2.
        out.Chunk(MakeTag("AHtm"), Body().U16(2).Raw(reinterpret_cast<const uint8_t*>(page.data()), page.size()).bytes);
    }
    void EmbeddedSong()
    {
        const std::vector<uint8_t>& image = a.songs.embeddedSong;
        if (image.empty())
            return;
        // The smallest of three sizes wins: the image's own length field, the bytes held and the
        // recorded song size. The end of the copy therefore cannot pass the end of the vector.
        const size_t length = std::min<size_t>(ImageLength(image), a.songs.embeddedSongSize);
        out.Chunk(MakeTag("TScr"), std::vector<uint8_t>(image.begin(), image.begin() + static_cast<ptrdiff_t>(length)));
    }
    // A root function of 0 writes no chunk, so in this format a missing chunk and the value 0 are
    // the same thing.
    void RootFunction()
    {
        if (a.scoring.rootFunction != 0)
            out.Chunk(MakeTag("RtFn"), Body().U16(a.scoring.rootFunction).bytes);
    }
    void RequiredVersion() { out.Chunk(MakeTag("RqVr"), Body().U16(0x7000).bytes); }
    void Description()
    {
        // SIZE_MAX switches off the cut in UnitsOf, so the description is written at full length,
        // unlike the names.
        if (!a.identity.descriptionText.empty())
            Text(MakeTag("AcDT"), UnitsOf(a.identity.descriptionText, SIZE_MAX));
    }
    void PlayBarButtons()
    {
        Activity::PlayBarAndTools& bar = a.playBar;
        int32_t count = 0;
        // The count is the position of the last labelled button, not the number of labels. With
        // labels on buttons 0 and 2 it is 3, and button 1 is written as a lone 0 so that button 2
        // keeps its index.
        for (int32_t i = 0; i < 6; ++i)
            if (bar.playBarLabels[i][0] != 0)
                count = i + 1;
        if (count == 0)
            return;
        bar.playBarButtonCount = static_cast<uint32_t>(count);
        Body body;
        body.U16(static_cast<uint32_t>(count));
        // The tasks are written for the whole array whatever the count is, so the labels begin at
        // the same offset each time.
        for (uint16_t task : bar.playBarTasks)
            body.U16(task);
        for (int32_t i = 0; i < count; ++i)
            body.Units(Terminated(StoredUnits(bar.playBarLabels[i], kNameUnits)));
        out.Chunk(MakeTag("UABn"), body.bytes);
    }
    void Keyboard()
    {
        Activity::TimersAndPanels& t = a.timers;
        // The style is asked for at the time of writing and stored, replacing the value the
        // activity held.
        t.keyboardStyle = static_cast<uint16_t>(::GetKeyboardKind());
        Body body;
        body.U16(t.keyboardStyle).U8(t.keyboardLatch).U8(t.keyboardOption1).U8(t.keyboardOption2);
        body.U8(t.keyboardOption3).U8(t.mouseEntryDisabled).U8(t.keyLabelStyle).U8(t.keyboardOption4);
        body.U8(t.keyboardOption5);
        out.Chunk(MakeTag("K7Ds"), body.bytes);
    }
    void ToolLists()
    {
        const std::vector<uint8_t> body = a.ToolListsBody();
        if (!body.empty())
            out.Chunk(MakeTag("ETLs"), body);
    }
    void Intervals()
    {
        const auto& list = a.question.intervalList;
        if (list.empty())
            return;
        Body body;
        // Two words stand ahead of the entries. Each entry is four words and a 64-byte name, 72
        // bytes, and a 0 word closes the list: two intervals make 4 + 144 + 2 = 150 bytes.
        body.U16(static_cast<uint32_t>(a.playBar.intervalsPerQuestion)).U16(0xFFFF);
        for (const auto& entry : list) {
            body.U16(static_cast<uint16_t>(entry->intervalCode)).U16(static_cast<uint16_t>(entry->flags));
            body.U16(static_cast<uint16_t>(entry->answerNumber)).U16(entry->noteCode);
            body.NameField(Terminated(UnitsOf(entry->name, kNameUnits)), 64);
        }
        out.Chunk(MakeTag("IL71"), body.U16(0).bytes);
    }
    void Scales()
    {
        const auto& list = a.playBar.scaleCandidates;
        if (list.empty())
            return;
        Body body;
        // Unlike the interval list this one starts with its count. An entry is 68 bytes, so a
        // single scale gives 2 + 68 + 2 = 72 bytes with the closing zeros.
        body.U16(static_cast<uint32_t>(list.size()));
        for (const ScaleListEntry& entry : list) {
            body.U8(static_cast<uint8_t>(entry.scaleCode)).U8(entry.directionFlags);
            body.U16(static_cast<uint16_t>(entry.answerNumber));
            body.NameField(Terminated(UnitsOf(entry.name, kNameUnits)), 64);
        }
        out.Chunk(MakeTag("S7Lt"), body.Zeros(2).bytes);
    }
    void Chords()
    {
        const auto& list = a.playBar.chordChoices;
        if (list.empty())
            return;
        Body body;
        // No count is written for chords; the 0 word after the last entry marks the end.
        for (const auto& entry : list) {
            body.U16(entry->chordType);
            for (uint16_t pitch : entry->pitches)
                body.U16(pitch);
            for (uint16_t unit : entry->displayName)
                body.U16(unit);
            body.U16(entry->root).U16(entry->voicing).U16(entry->noteValue).U16(entry->answerId).U16(entry->playType);
        }
        out.Chunk(MakeTag("V7CL"), body.U16(0).bytes);
    }
    void SongNumbers()
    {
        const auto& numbers = a.songs.sourceSongNumbers;
        if (numbers.empty())
            return;
        Body body;
        body.U16(static_cast<uint16_t>(a.scoring.progressionLength)).U32(a.songs.songListValue);
        body.U16(static_cast<uint32_t>(numbers.size()));
        for (uint16_t n : numbers)
            body.U16(n);
        out.Chunk(MakeTag("CPLs"), body.U16(0).bytes);
    }
    // Write appends to the chain by itself and returns the new tail, which replaces Last(). Both
    // conditions are needed because a description that was not given by the definition must not
    // turn into a chunk.
    void MelodyDescriptionChunk()
    {
        // The activity always holds a description; one the definition gave is written back.
        if (a.music.melodyDescription && a.identity.melodyDescriptionGiven)
            out.Last() = a.music.melodyDescription->Write(out.Last(), &a);
    }
    void ProgressionLength()
    {
        if (a.scoring.progressionLength != 0)
            out.Chunk(MakeTag("PrLn"), Body().U16(static_cast<uint16_t>(a.scoring.progressionLength)).bytes);
    }
    void PalettePositions()
    {
        const auto& positions = a.playBar.viewPositions;
        if (positions.empty())
            return;
        Body body;
        for (const ViewPosition& p : positions)
            body.U32(static_cast<uint32_t>(p.viewId)).U32(static_cast<uint32_t>(p.x)).U32(static_cast<uint32_t>(p.y));
        // One zero byte is added per position after the last of them, so the body is 13 bytes per
        // position: two positions give 24 + 2 = 26.
        out.Chunk(MakeTag("TPPs"), body.Zeros(positions.size()).bytes);
    }
    void Messages(const std::vector<std::unique_ptr<CircumstanceMessage>>& messages)
    {
        for (const auto& message : messages)
            out.Last() = message->WriteChunk(out.Last());
    }
    // Five independent chunks, each left out when its list is empty or its range is the default.
    // Their bodies open with four zero bytes, and the lists close with zeros.
    void Material()
    {
        if (!a.playBar.allowedClefs.empty()) {
            Body body;
            body.Zeros(4);
            for (const ClefDefinition& clef : a.playBar.allowedClefs)
                body.U8(static_cast<uint8_t>(clef.offset)).U8(clef.number);
            out.Chunk(MakeTag("CfLs"), body.U16(0).bytes);
        }
        if (!a.playBar.allowedKeys.empty()) {
            Body body;
            body.Zeros(4);
            for (const KeyDefinition& key : a.playBar.allowedKeys)
                body.U8(key.scale).U8(key.keySignature);
            out.Chunk(MakeTag("KyLs"), body.U16(0).bytes);
        }
        if (!a.playBar.meterList.empty()) {
            Body body;
            body.Zeros(4);
            for (const MeterDefinition& m : a.playBar.meterList)
                body.U8(m.numerator).U8(m.denominator).U8(m.beatsPerMeasure).U8(m.beatValueIn64ths);
            out.Chunk(MakeTag("MrLs"), body.Zeros(4).bytes);
        }
        if (!a.playBar.startPitchList.empty()) {
            Body body;
            body.Zeros(4);
            for (const auto& p : a.playBar.startPitchList)
                body.U16(p.pitch).U16(p.flags).U16(static_cast<uint16_t>(p.answerValue));
            out.Chunk(MakeTag("PELs"), body.U16(0).bytes);
        }
        const RangeDefinition& range = a.playBar.exampleRange;
        if (!(range == RangeDefinition{})) {
            Body body;
            body.Zeros(4);
            // The struct is copied byte for byte, so the order and size of its members are part of
            // the format.
            body.Raw(reinterpret_cast<const uint8_t*>(&range), sizeof(range));
            out.Chunk(MakeTag("RgLm"), body.bytes);
        }
    }
    void StartTool()
    {
        // Both the tool set and the tool must be set; one without the other writes nothing.
        if (a.identity.startToolSet != 0 && a.identity.startTool != 0)
            out.Chunk(MakeTag("StCr"), Body().U16(a.identity.startToolSet).U16(a.identity.startTool).bytes);
        // The chunk has no body: its presence is the flag that GradeAnswer later tests in mode 14.
        if (a.identity.extraGradingFlag)
            out.Chunk(MakeTag("CUTi"), {});
    }
    void Condition()
    {
        Activity::ExerciseState& e = a.exercise;
        // The list's values for the current subactivity are copied into the exercise state first,
        // so the chunk and the running activity agree. Without a list the values already held are
        // written.
        if (SubactivityList* list = a.GetSubactivityList()) {
            list->GetAdvanceCondition(&e.advanceCondition, e.currentSubactivity);
            list->GetSetupParameters(&e.setupParameters, e.currentSubactivity);
        }
        // The level is written for a condition that starts a level; otherwise it is 0, the same
        // rule Subactivities applies to its records.
        const int32_t level = e.advanceCondition.levelStart ? static_cast<int32_t>(e.currentLevel) : 0;
        out.Chunk(MakeTag("6SCn"), StepHead(0, e.advanceCondition, e.setupParameters, level).bytes);
    }
    void StoredExamples()
    {
        const auto& list = a.songs.exampleList;
        for (size_t i = 0; i < list.size(); ++i) {
            const ExampleEntry& entry = *list[i];
            if (static_cast<int32_t>(entry.subactivityNumber) != a.exercise.currentSubactivity)
                continue;
            Body body;
            // The number is the entry's place in the whole list, not among those written. If the
            // first and third examples belong to this subactivity they are written as 1 and 3.
            body.U16(static_cast<uint32_t>(i + 1)).U32(entry.id).Units(Terminated(UnitsOf(entry.name, kNameUnits)));
            body.Raw(entry.songBytes.data(), ImageLength(entry.songBytes));
            out.Chunk(MakeTag("6Exp"), body.bytes);
        }
    }
    void Style()
    {
        const CounterpointStyle* style = a.music.counterpointStyle;
        if (!style)
            return;
        CounterpointStyleRecord record;
        style->CopyTo(&record);
        Body body;
        body.U16(0).U16(0);
        for (uint32_t word : record.ruleWords)
            body.U32(word);
        body.U32(a.music.counterpointStyleRecord ? a.music.counterpointStyleRecord->word10 : 0);
        // The style's own name, so that a read gives it back.
        for (uint16_t unit : record.name)
            body.U16(unit);
        out.Chunk(MakeTag("CpSt"), body.bytes);
    }
    void Subactivities()
    {
        SubactivityList* list = a.GetSubactivityList();
        if (!list)
            return;
        // Records are numbered from 1 and the loop ends at the first number that has none.
        for (int32_t i = 1; SubactivityRecord* record = list->GetRecord(i); ++i) {
            // Skipping a record does not renumber the rest, because the loop index itself is
            // written as the slot.
            if (!record->HasDefinition())
                continue;
            // The record itself is changed here, not just the value written.
            if (!record->advanceCondition.levelStart)
                record->levelNumber = 0;
            Body body = StepHead(static_cast<uint16_t>(i), record->advanceCondition, record->setupParameters,
                                 static_cast<int32_t>(record->levelNumber));
            const std::vector<uint8_t>& definition = record->Definition();
            // The stored definition follows the head unchanged, with its own head and chunks
            // nested in this one's body.
            body.Raw(definition.data(), definition.size());
            out.Chunk(MakeTag("6Sb1"), body.bytes);
        }
    }
    void LevelExampleMode()
    {
        if (a.GetActivityId() == kLevelExampleModeActivityId)
            out.Chunk(MakeTag("TpSc"),
                      Body().U16(a.exercise.subactivityQuestionMode).U16(a.exercise.levelExampleListMode).bytes);
    }

private:
    // An empty text writes no chunk at all; the others get a closing 0.
    void Text(uint32_t tag, const std::vector<uint16_t>& units)
    {
        if (!units.empty())
            out.Chunk(tag, Body().Units(Terminated(units)).bytes);
    }
    static Body StepHead(uint16_t slot, const AdvanceCondition& c, const SetupParameters& p, int32_t level)
    {
        Body body;
        // The leading 34 equals the size of this head: 4 + 8 + 4 + 6 + 4 + 4 + 4 bytes. Adding a
        // field means changing it too. In a subactivity chunk the definition starts right behind
        // these bytes.
        body.U32(34).U16(256).U16(0).U16(slot).U16(c.conditionKind).U32(c.targetPoints);
        body.U16(static_cast<uint16_t>(c.targetPercent)).U16(c.problemCount).U16(c.problemCount);
        body.U16(p.fourth).U16(p.first).U32(p.second).U16(p.third).U16(static_cast<uint16_t>(level));
        return body;
    }

    Activity& a;
    ChunkWriter& out;
};

} // namespace

// Writes the activity's whole definition and keeps it in identity. The returned pointer refers to
// definitionBytes, so it belongs to the activity and is good until those bytes are next replaced.
const uint8_t* Activity::RebuildDefinition(uint32_t* length)
{
    identity.definitionVersion = kWrittenVersion;
    ChunkWriter out;
    out.Head(identity.definitionFlags);
    DefinitionChunks chunks(*this, out);
    // The order of these calls is the order of the chunks in the bytes. They go through the same
    // writer and continue from the tail the last one left.
    chunks.Identifiers();
    chunks.Title();
    chunks.LevelName();
    chunks.SubactivityName();
    chunks.Settings();
    chunks.Scoring();
    chunks.Instructions();
    chunks.EmbeddedSong();
    chunks.RootFunction();
    chunks.RequiredVersion();
    chunks.Description();
    chunks.PlayBarButtons();
    chunks.Keyboard();
    chunks.ToolLists();
    chunks.Intervals();
    chunks.Scales();
    chunks.Chords();
    chunks.SongNumbers();
    chunks.MelodyDescriptionChunk();
    chunks.ProgressionLength();
    chunks.PalettePositions();
    chunks.Messages(feedback.definitionMessages);
    chunks.Material();
    chunks.StartTool();
    chunks.Condition();
    chunks.StoredExamples();
    chunks.Style();
    chunks.Subactivities();
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(out.Flatten(&size));
    // Copied into the activity because the flattened array is freed at the end of this call.
    identity.definitionBytes.assign(bytes.get(), bytes.get() + size);
    identity.definitionSize = size;
    if (length)
        *length = size;
    return identity.definitionBytes.empty() ? nullptr : identity.definitionBytes.data();
}

// Writes the smaller definition for one subactivity. It leaves out what belongs to the activity as
// a whole, such as the title, settings, scoring and embedded song, and passes the array to the
// caller to delete.
uint8_t* Activity::SerializeDefinition(uint32_t* length)
{
    identity.definitionVersion = kWrittenVersion;
    ChunkWriter out;
    out.Head(identity.definitionFlags);
    DefinitionChunks chunks(*this, out);
    out.Chunk(MakeTag("AcId"), Body().U32(identity.activityId).bytes);
    chunks.LevelName();
    chunks.SubactivityName();
    chunks.ToolLists();
    chunks.Intervals();
    chunks.Scales();
    chunks.Chords();
    chunks.SongNumbers();
    chunks.MelodyDescriptionChunk();
    chunks.ProgressionLength();
    chunks.Messages(feedback.subactivityMessages);
    chunks.Material();
    chunks.StartTool();
    chunks.LevelExampleMode();
    // Examples and style are written when the level has its own. RebuildDefinition calls both
    // writers without these tests.
    if (identity.levelExamplesGiven)
        chunks.StoredExamples();
    if (music.counterpointStyleRecord)
        chunks.Style();
    return out.Flatten(length);
}

void Activity::StoreDefinition(int32_t subactivityIndex)
{
    // Set before anything is written, because StoredExamples picks its entries by this number and
    // Condition asks the list for it.
    exercise.currentSubactivity = subactivityIndex;
    SubactivityList* list = GetSubactivityList();
    if (subactivityIndex <= 0 || !list) {
        // Record 0 is the activity's own definition.
        RebuildDefinition();
        return;
    }
    uint32_t length = 0;
    // SerializeDefinition gives up ownership, so the array is held here until its bytes have been
    // copied into the list's vector.
    std::unique_ptr<uint8_t[]> bytes(SerializeDefinition(&length));
    list->SetDefinition(std::vector<uint8_t>(bytes.get(), bytes.get() + length), subactivityIndex);
}

} // namespace CantavoCore
