// The activity definition: its 12-byte head, the walk over its chunks for
// each of the four reader entries, and the body readers of the identity,
// the texts and the stored examples.
//
// The walk never leaves the data: a chunk head needs 8 bytes, a chunk that
// is read or skipped needs its whole body, and the position always moves on.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/system/Milliseconds.h"

#include <algorithm>
#include <array>
#include <string>

namespace CantavoCore {

namespace {

constexpr uint32_t kMagic = MakeTag("TCAc");
// Bytes 0 to 3 hold the magic, bytes 8 and 9 the version and bytes 10 and 11 the flags, all
// big-endian. The chunks start right behind, at byte 12.
constexpr size_t kHeadSize = 12;
constexpr uint16_t kDerivedFlag = 2;

using Entry = Activity::DefinitionEntry;
using Handling = Activity::ChunkHandling;

// One row of the catalogue: how the file, subactivity, apply and memory
// readers treat the tag.
struct CatalogueRow {
    uint32_t tag;
    // HandlingOf indexes this array with the numeric value of the entry, so the four columns must
    // stay in the order of DefinitionEntry.
    std::array<Handling, 4> handling;
};

constexpr Handling R = Handling::kRead;
constexpr Handling S = Handling::kSkip;
// Unknown differs from skip in how the walk moves: a skipped chunk is jumped as a whole, while an
// unknown tag is passed one byte at a time, so a known tag inside its body would be taken for a
// chunk.
constexpr Handling U = Handling::kUnknown;

// A tag marked R also needs a case in ReadDefinitionChunk, or its body is silently ignored. The
// rows may stand in any order, since the table below sorts them.
constexpr CatalogueRow kCatalogue[] = {
    {MakeTag("AcId"), {R, R, S, S}}, {MakeTag("AOId"), {R, R, S, S}}, {MakeTag("ASId"), {R, R, S, R}},
    {MakeTag("AcTl"), {R, R, R, U}}, {MakeTag("JLTi"), {R, R, R, R}}, {MakeTag("AcLt"), {U, U, R, R}},
    {MakeTag("SbTl"), {R, R, R, R}}, {MakeTag("AcDT"), {R, R, S, S}}, {MakeTag("AHtm"), {R, R, S, S}},
    {MakeTag("TScr"), {R, R, S, S}}, {MakeTag("PrLn"), {R, R, R, R}}, {MakeTag("RtFn"), {R, R, R, R}},
    {MakeTag("StCr"), {R, R, R, U}}, {MakeTag("CUTi"), {R, R, S, R}}, {MakeTag("TpSc"), {U, U, R, U}},
    {MakeTag("RqVr"), {S, S, S, S}}, {MakeTag("6CpS"), {R, R, R, R}}, {MakeTag("6MpS"), {R, R, R, R}},
    {MakeTag("CPLs"), {R, R, R, S}}, {MakeTag("6Exp"), {R, R, R, R}}, {MakeTag("LiEx"), {U, U, R, U}},
    {MakeTag("AcDs"), {R, R, S, R}}, {MakeTag("ScPn"), {R, R, S, S}}, {MakeTag("TPPs"), {R, R, R, U}},
    {MakeTag("UABn"), {R, R, S, R}}, {MakeTag("K7Ds"), {R, R, R, U}}, {MakeTag("KDes"), {R, R, R, U}},
    {MakeTag("KCLs"), {R, R, R, R}}, {MakeTag("6Sb1"), {R, S, S, S}}, {MakeTag("6SCn"), {R, R, R, S}},
    {MakeTag("CdLs"), {R, R, R, R}}, {MakeTag("UCLs"), {R, R, R, R}}, {MakeTag("V7CL"), {R, R, R, U}},
    {MakeTag("ItLs"), {R, R, R, R}}, {MakeTag("ItL7"), {R, R, R, R}}, {MakeTag("IL71"), {R, R, R, U}},
    {MakeTag("SeLt"), {R, R, R, U}}, {MakeTag("S7Lt"), {R, R, R, U}}, {MakeTag("KyLs"), {R, R, R, R}},
    {MakeTag("MrLs"), {R, R, R, R}}, {MakeTag("CfLs"), {R, R, R, R}}, {MakeTag("PELs"), {R, R, R, R}},
    {MakeTag("RgLm"), {R, R, R, R}}, {MakeTag("MDes"), {R, R, S, R}}, {MakeTag("NMDs"), {R, R, S, R}},
    {MakeTag("MDs6"), {R, R, R, R}}, {MakeTag("MDs7"), {R, R, R, U}}, {MakeTag("CpSt"), {R, R, R, R}},
    {MakeTag("ETLs"), {R, R, R, R}}, {MakeTag("UMLs"), {R, R, R, R}}, {MakeTag("PhSt"), {U, U, S, R}},
    // Tags whose bodies nothing reads.
    {MakeTag("ABLs"), {S, S, S, S}}, {MakeTag("AbTx"), {S, S, S, S}}, {MakeTag("AsLt"), {S, S, U, U}},
    {MakeTag("CBTi"), {S, S, U, U}}, {MakeTag("ExSD"), {S, S, S, S}}, {MakeTag("MnPn"), {S, S, U, S}},
    {MakeTag("MsLs"), {S, S, U, U}}, {MakeTag("NMLs"), {S, S, U, U}}, {MakeTag("UMuP"), {S, S, U, U}},
    {MakeTag("6SbA"), {U, U, S, S}}, {MakeTag("CPSr"), {U, U, S, S}}, {MakeTag("ExCt"), {U, U, S, S}},
    {MakeTag("FnFr"), {U, U, S, S}}, {MakeTag("InLs"), {U, U, S, S}}, {MakeTag("KTLs"), {U, U, S, S}},
    {MakeTag("MCSr"), {U, U, S, S}}, {MakeTag("RsDs"), {U, U, S, S}}, {MakeTag("SFdt"), {U, U, S, S}},
    {MakeTag("ScDs"), {U, U, S, S}}, {MakeTag("SqML"), {U, U, S, S}}, {MakeTag("SrKr"), {U, U, S, S}},
    {MakeTag("TpDs"), {U, U, S, S}}, {MakeTag("UAbt"), {U, U, S, S}}, {MakeTag("UHtm"), {U, U, S, S}},
    {MakeTag("V4.5"), {U, U, S, S}}, {MakeTag("V5.0"), {U, U, S, S}}, {MakeTag("AcPr"), {U, U, U, S}},
    {MakeTag("AlAc"), {U, U, U, S}}, {MakeTag("AuSg"), {U, U, U, S}}, {MakeTag("BPln"), {U, U, U, S}},
    {MakeTag("MILs"), {U, U, U, S}}, {MakeTag("NeAc"), {U, U, U, S}}, {MakeTag("StSn"), {U, U, U, S}},
    {MakeTag("SuAc"), {U, U, U, S}}, {MakeTag("SuRf"), {U, U, U, S}}, {MakeTag("SwCn"), {U, U, U, S}},
};

// The catalogue in tag order: a walk asks it at every byte it slides over.
constexpr auto kCatalogueByTag = [] {
    std::array<CatalogueRow, std::size(kCatalogue)> rows{};
    std::copy(std::begin(kCatalogue), std::end(kCatalogue), rows.begin());
    std::sort(rows.begin(), rows.end(), [](const CatalogueRow& a, const CatalogueRow& b) { return a.tag < b.tag; });
    return rows;
}();
// Equal tags are neighbours after the sort. The binary search in HandlingOf would reach just the
// first of them, so a second row has to fail the build.
static_assert(std::adjacent_find(kCatalogueByTag.begin(), kCatalogueByTag.end(),
                                 [](const CatalogueRow& a, const CatalogueRow& b) { return a.tag == b.tag; }) ==
                  kCatalogueByTag.end(),
              "a tag has one row");

// These versions are plain decimal numbers far below 0x6500, which is 25856. Without this test
// 1172 would fall among the oldest formats instead of being treated as 0x7000.
bool IsOldVersionNumber(uint16_t version)
{
    return version >= 1170 && version <= 1173;
}

size_t SizeOf(int32_t size)
{
    // A negative size would turn into a huge unsigned one, so it counts as empty.
    return size > 0 ? static_cast<size_t>(size) : 0;
}

// UTF-16 units from the start of the body up to a 0 unit, `maxUnits` units
// or the body's last whole unit; a pair the limit would split is left out.
std::vector<uint16_t> ReadUnits(const uint8_t* body, size_t size, size_t maxUnits)
{
    std::vector<uint16_t> units;
    BoundedReader reader(body, size);
    while (units.size() < maxUnits && reader.Has(2)) {
        const uint16_t unit = reader.ReadU16();
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    // With a limit of 63, a high surrogate as unit 63 followed by a low one is dropped and 62
    // units remain. The following unit counts only if the body still holds it.
    if (units.size() == maxUnits && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) {
        const uint16_t next = reader.U16At(0);
        if (reader.Has(2) && next >= 0xDC00 && next <= 0xDFFF)
            units.pop_back();
    }
    return units;
}

std::wstring Decode(const std::vector<uint16_t>& units)
{
    return CircumstanceMessage::DecodeUtf16(units.data(), units.size());
}

// The units into a field of `capacity` units, ended by 0 after the last.
template <size_t N>
void StoreUnits(uint16_t (&field)[N], const std::vector<uint16_t>& units)
{
    const size_t count = std::min(units.size(), N - 1);
    std::copy_n(units.begin(), count, field);
    field[count] = 0;
}

} // namespace

// The catalogue gives the basic answer, and the gates below can only turn a read into a skip, so a
// gated chunk is still jumped whole. The answer depends on the definition version and the current
// subactivity, so both must be up to date when a walk begins.
Activity::ChunkHandling Activity::HandlingOf(uint32_t tag, DefinitionEntry entry) const
{
    const auto row = std::lower_bound(kCatalogueByTag.begin(), kCatalogueByTag.end(), tag,
                                      [](const CatalogueRow& r, uint32_t wanted) { return r.tag < wanted; });
    if (row == kCatalogueByTag.end() || row->tag != tag)
        return Handling::kUnknown;
    const Handling handling = row->handling[static_cast<size_t>(entry)];
    if (handling != Handling::kRead)
        return handling;
    // The version gates and the reads that depend on the current subactivity.
    const bool fileEntry = entry == Entry::kFile || entry == Entry::kSubactivity;
    const uint16_t version = identity.definitionVersion;
    // In a file the source songs come from '6CpS' and '6MpS' up to version 0x64FF and from the
    // numbers in 'CPLs' from 0x6500 on, so one definition does not fill the same song slots from
    // both forms.
    if ((tag == MakeTag("6CpS") || tag == MakeTag("6MpS")) && fileEntry && version > 0x64FF)
        return Handling::kSkip;
    if (tag == MakeTag("CPLs") && version < 0x6500)
        return Handling::kSkip;
    if (entry == Entry::kApply) {
        if (tag == MakeTag("AcTl") && exercise.currentSubactivity != 0)
            return Handling::kSkip;
        if (tag == MakeTag("TpSc") && exercise.currentSubactivity <= 0)
            return Handling::kSkip;
    }
    return Handling::kRead;
}

void Activity::ClearMessageLists()
{
    feedback.definitionMessages.clear();
    feedback.subactivityMessages.clear();
    MergeMessageLists();
}

// ---- the walk ------------------------------------------------------------------

bool Activity::WalkDefinitionChunks(const uint8_t* data, size_t size, DefinitionEntry entry)
{
    // The walk returns false when the definition is cut: no bytes behind the head, or a chunk at a
    // known chunk start that runs past the end. Chunks read before the cut keep their effect.
    if (!data || size <= kHeadSize)
        return false;
    uint64_t position = kHeadSize;
    // Only where a chunk is known to begin can the end of the data be
    // judged; sliding over unknown bytes, a short tail is no cut.
    bool atChunkStart = true;
    while (position < size) {
        if (size - position < 8)
            return !atChunkStart;
        const uint32_t tag = ReadBigEndian32(data + position);
        const uint64_t bodySize = ReadBigEndian32(data + position + 4);
        const ChunkHandling handling = HandlingOf(tag, entry);
        if (handling == Handling::kUnknown) {
            // Slides over what it does not know, to the next known tag.
            ++position;
            atChunkStart = false;
            continue;
        }
        // Comparing with the remaining bytes avoids a sum; at least 8 bytes are left here, so the
        // subtraction cannot go below 0. After sliding, the tag may be a chance match in unknown
        // bytes, so an overlong body there is not reported as a cut.
        if (bodySize > size - position - 8)
            return !atChunkStart;
        if (handling == Handling::kRead)
            ReadDefinitionChunk(tag, data + position + 8, static_cast<int32_t>(bodySize), entry);
        // A chunk at 12 with a body of 20 bytes leads to 40. Even an empty body moves the walk on
        // by 8.
        position += 8 + bodySize;
        atChunkStart = true;
    }
    return true;
}

// Hands the body to its reader. The entry matters just for stored examples, messages and tool
// lists; other tags are treated alike in every walk that reads them. The body may point into
// identity.definitionBytes, so a reader must not replace those bytes during a walk.
void Activity::ReadDefinitionChunk(uint32_t tag, const uint8_t* body, int32_t size, DefinitionEntry entry)
{
    switch (tag) {
    case MakeTag("AcId"):
        ReadActivityIdentifier(body, size, &identity.activityId);
        break;
    case MakeTag("AOId"):
        ReadActivityIdentifier(body, size, &identity.ownerActivityId);
        break;
    case MakeTag("ASId"):
        ReadActivityIdentifier(body, size, &identity.subactivityId);
        break;
    case MakeTag("AcTl"):
        ReadTitle(body, size);
        break;
    case MakeTag("JLTi"):
    case MakeTag("AcLt"):
        ReadLevelName(body, size);
        break;
    case MakeTag("SbTl"):
        ReadSubactivityName(body, size);
        break;
    case MakeTag("AcDT"):
        ReadDescriptionText(body, size);
        break;
    case MakeTag("AHtm"):
        ReadInstructionsHtml(body, size);
        break;
    case MakeTag("TScr"):
        ReadEmbeddedSong(body, size);
        break;
    case MakeTag("PrLn"):
        ReadProgressionLength(body, size);
        break;
    case MakeTag("RtFn"):
        ReadRootFunction(body, size);
        break;
    case MakeTag("StCr"):
        ReadStartTool(body, size);
        break;
    case MakeTag("CUTi"):
        // The presence of the chunk is the whole message; its body is not looked at.
        identity.extraGradingFlag = 1;
        break;
    case MakeTag("TpSc"):
        ReadLevelExampleMode(body, size);
        break;
    case MakeTag("CPLs"):
        ReadSongNumberList(body, size);
        break;
    case MakeTag("6CpS"):
        ReadFirstSourceSong(body, size);
        break;
    case MakeTag("6MpS"):
        ReadSecondSourceSong(body, size);
        break;
    case MakeTag("AcDs"):
        ReadSettings(body, size);
        break;
    case MakeTag("ScPn"):
        ReadScoring(body, size);
        break;
    case MakeTag("V7CL"):
        ReadChordListV7(body, size);
        break;
    case MakeTag("UCLs"):
        ReadChordListV6(body, size);
        break;
    case MakeTag("CdLs"):
        ReadChordList(body, size);
        break;
    case MakeTag("IL71"):
        ReadIntervalListV71(body, size);
        break;
    case MakeTag("ItL7"):
        ReadIntervalListV7(body, size);
        break;
    case MakeTag("ItLs"):
        ReadIntervalList(body, size);
        break;
    case MakeTag("S7Lt"):
        ReadScaleListV7(body, size);
        break;
    case MakeTag("SeLt"):
        ReadScaleList(body, size);
        break;
    case MakeTag("KyLs"):
        ReadKeyList(body, size);
        break;
    case MakeTag("MrLs"):
        ReadMeterList(body, size);
        break;
    case MakeTag("CfLs"):
        ReadClefList(body, size);
        break;
    case MakeTag("PELs"):
        ReadPitchEntryList(body, size);
        break;
    case MakeTag("RgLm"):
        ReadRangeLimits(body, size);
        break;
    case MakeTag("MDs7"):
        ReadMelodyDescription(body, size);
        break;
    case MakeTag("MDs6"):
        ReadMelodyDescriptionV6(body, size);
        break;
    case MakeTag("NMDs"):
        ReadNewMelodyDescription(body, size);
        break;
    case MakeTag("MDes"):
        ReadOldMelodyDescription(body, size);
        break;
    case MakeTag("CpSt"):
        ReadCounterpointStyle(body, size);
        break;
    case MakeTag("6Sb1"):
        ReadSubactivityChunk(body, size);
        break;
    case MakeTag("6SCn"):
        ReadSubactivityCondition(body, size);
        break;
    case MakeTag("6Exp"):
    case MakeTag("LiEx"):
        // The flag lets the first example chunk of an apply walk empty the list and the following
        // ones add to it: three chunks with different ids leave three examples.
        // ApplyDefinitionChunks sets it back to 0 before each walk.
        if (entry == Entry::kApply && !identity.levelExamplesGiven) {
            // A subactivity's examples replace the activity's.
            ReleaseExampleListPanel();
            // The list owns its entries, so a pointer to one of them has to go before they are
            // destroyed.
            songs.currentExample = nullptr;
            songs.exampleList.clear();
            if (tag == MakeTag("LiEx"))
                songs.exampleListMode = 2;
            identity.levelExamplesGiven = 1;
        }
        ReadStoredExample(body, size);
        break;
    case MakeTag("UMLs"):
        // Messages count as the activity's own only when a file is read with no subactivity
        // current; in the other cases the subactivity reader takes them.
        if (entry == Entry::kFile || entry == Entry::kSubactivity) {
            if (exercise.currentSubactivity == 0)
                ReadDefinitionMessage(body, size);
            else
                ReadSubactivityMessage(body, size);
        } else {
            ReadSubactivityMessage(body, size);
        }
        break;
    case MakeTag("PhSt"): {
        BoundedReader reader(body, SizeOf(size));
        // The first four bytes are passed over; the values behind them run to a 0 or to the end of
        // the body.
        reader.Skip(4);
        while (reader.Has(2)) {
            const uint16_t value = reader.ReadU16();
            if (value == 0)
                break;
            identity.phraseStarts.push_back(value);
        }
        break;
    }
    case MakeTag("ETLs"):
        ReadToolLists(body, size);
        // An apply walk sets up the palettes at once from the new lists; the other walks leave
        // that step out.
        if (entry == Entry::kApply)
            SetUpToolPalettes();
        break;
    case MakeTag("TPPs"):
        ReadPalettePositions(body, size);
        break;
    case MakeTag("UABn"):
        ReadPlayBarButtons(body, size);
        break;
    case MakeTag("K7Ds"):
        ReadKeyboardSettings(body, size);
        break;
    case MakeTag("KDes"):
        ReadOldKeyboardSettings(body, size);
        break;
    case MakeTag("KCLs"):
        ReadKeyboardCodes(body, size);
        break;
    default:
        break;
    }
}

// ---- the entries ---------------------------------------------------------------

bool Activity::TakeDefinitionHead(const uint8_t* data, int32_t size, std::vector<uint8_t>& held)
{
    // A copy first: the bytes may be the activity's own.
    std::vector<uint8_t> copy;
    if (data && size > 0)
        copy.assign(data, data + size);
    // The old bytes are replaced even when the new ones turn out invalid, and definitionSize
    // follows them.
    held = std::move(copy);
    identity.definitionSize = static_cast<uint32_t>(held.size());
    if (held.size() < kHeadSize || ReadBigEndian32(held.data()) != kMagic) {
        ::ShowLocalizedAlert("Invalid activity file");
        return false;
    }
    return true;
}

// Runs after the walk, since chunks may come in any order and the key list and the merged messages
// need all of them. With keepKeyList, twelve keys already in the list stay, while an empty list is
// still built.
void Activity::CloseDefinitionRead(bool keepKeyList)
{
    // The key list follows a melody description the definitions gave (the
    // activity's default description would empty a 'KyLs' list); a
    // subactivity laid over the activity keeps a key list it already has.
    if (music.melodyDescription && identity.melodyDescriptionGiven && !(keepKeyList && !playBar.allowedKeys.empty()))
        BuildAllowedKeyList();
    MergeMessageLists();
}

// Only the head decides the result: a definition whose chunks are cut still returns true, sets
// definitionCut and keeps what was read before the cut. With an invalid head the message lists are
// cleared all the same.
bool Activity::ReadActivityFile(const uint8_t* data, int32_t size)
{
    results.studentReport = ::GetStudentReport();
    const bool valid = TakeDefinitionHead(data, size, identity.definitionBytes);
    if (SubactivityList* list = GetSubactivityList())
        list->KeepFirstOnly();
    ClearMessageLists();
    if (valid) {
        const uint8_t* bytes = identity.definitionBytes.data();
        uint16_t version = ReadBigEndian16(bytes + 8);
        if (IsOldVersionNumber(version))
            version = 0x7000;
        identity.definitionVersion = version;
        identity.definitionFlags = ReadBigEndian16(bytes + 10);
        identity.definitionCut = !WalkDefinitionChunks(bytes, identity.definitionBytes.size(), Entry::kFile);
    }
    CloseDefinitionRead();
    return valid;
}

bool Activity::ReadSubactivityFile(const uint8_t* data, int32_t size)
{
    const bool valid = TakeDefinitionHead(data, size, identity.definitionBytes);
    ClearMessageLists();
    if (valid) {
        const uint8_t* bytes = identity.definitionBytes.data();
        // Reduces the version to a few steps: 0x6500 itself becomes 0x6000, 0x6501 becomes 0x6500,
        // and 0x7000 or more is kept. HandlingOf therefore reads the old-form source songs in a
        // file marked 0x6500.
        uint16_t version = ReadBigEndian16(bytes + 8);
        if (IsOldVersionNumber(version))
            version = 0x7000;
        else if (version <= 0x6500)
            version = 0x6000;
        else if (version < 0x7000)
            version = 0x6500;
        identity.definitionVersion = version;
        // Saved before the new flags arrive, then merged in twice: with the head's flags here and
        // again after the walk, where a chunk may have replaced them.
        const uint16_t derived = identity.definitionFlags & kDerivedFlag;
        identity.definitionFlags = static_cast<uint16_t>(ReadBigEndian16(bytes + 10) | derived);
        WalkDefinitionChunks(bytes, identity.definitionBytes.size(), Entry::kSubactivity);
        // The settings chunk replaces the flags; a derived activity stays derived.
        identity.definitionFlags |= derived;
    }
    CloseDefinitionRead();
    return valid;
}

// Lays a subactivity's chunks over the activity without storing the bytes. The walk starts at byte
// 12, so the data must carry a head too, but its magic and version are not looked at: the gates go
// on using the version already held.
void Activity::ApplyDefinitionChunks(const uint8_t* data, uint32_t size)
{
    identity.levelExamplesGiven = 0;
    WalkDefinitionChunks(data, size, Entry::kApply);
    CloseDefinitionRead(true);
}

bool Activity::ReadDefinitionData(const uint8_t* data, int32_t size)
{
    identity.extraGradingFlag = 0;
    identity.keyboardSettingsGiven = 0;
    identity.melodyDescriptionGiven = 0;
    identity.hasPlayBarChunk = 0;
    if (!TakeDefinitionHead(data, size, identity.definitionBytes))
        return false;
    const uint8_t* bytes = identity.definitionBytes.data();
    const size_t length = identity.definitionBytes.size();
    // The identifier of the first 'AcId', wherever it stands.
    for (size_t at = kHeadSize; length - at >= 8; ++at) {
        // The memory walk skips 'AcId', so the identifier is taken here. The search moves byte by
        // byte, not chunk by chunk, and ends at the first match even when its body is too short
        // for an identifier, in which case the old one stays.
        if (ReadBigEndian32(bytes + at) != MakeTag("AcId"))
            continue;
        if (ReadBigEndian32(bytes + at + 4) >= 4 && length - at >= 12)
            identity.activityId = ReadBigEndian32(bytes + at + 8);
        break;
    }
    const uint16_t version = ReadBigEndian16(bytes + 8);
    identity.definitionVersion = IsOldVersionNumber(version) ? 7000 : version <= 0x6500 ? 6000 : 6500;
    identity.definitionFlags = ReadBigEndian16(bytes + 10);
    WalkDefinitionChunks(bytes, length, Entry::kMemory);
    CloseDefinitionRead(true);
    return true;
}

// The caller owns the returned activity. Null means a bad head; a cut definition still gives an
// activity, holding what could be read.
Activity* Activity::CreateFromDefinition(const uint8_t* data, int32_t size)
{
    auto activity = std::make_unique<Activity>();
    if (!activity->ReadActivityFile(data, size))
        return nullptr;
    return activity.release();
}

// ---- the frame's own bodies ----------------------------------------------------

void Activity::ReadActivityIdentifier(const uint8_t* body, int32_t size, uint32_t* field)
{
    if (size >= 4)
        *field = ReadBigEndian32(body);
}

void Activity::ReadProgressionLength(const uint8_t* body, int32_t size)
{
    // A value whose second byte lies outside the body is not read.
    if (size >= 2)
        scoring.progressionLength = static_cast<int16_t>(ReadBigEndian16(body));
}

void Activity::ReadRootFunction(const uint8_t* body, int32_t size)
{
    if (size >= 2)
        scoring.rootFunction = ReadBigEndian16(body);
}

void Activity::ReadEmbeddedSong(const uint8_t* body, int32_t size)
{
    // Keeps the raw bytes and builds no song from them here. An empty body leaves an earlier song
    // in place.
    if (size < 1)
        return;
    songs.embeddedSong.assign(body, body + size);
    songs.embeddedSongSize = static_cast<uint32_t>(size);
}

// ---- identity, texts, examples -------------------------------------------------

void Activity::ReadTitle(const uint8_t* body, int32_t size)
{
    const std::vector<uint16_t> units = ReadUnits(body, SizeOf(size), 63);
    StoreUnits(identity.activityName, units);
    identity.activityTitle = Decode(units);
}

void Activity::ReadLevelName(const uint8_t* body, int32_t size)
{
    exercise.levelName = Decode(ReadUnits(body, SizeOf(size), 32));
}

void Activity::ReadSubactivityName(const uint8_t* body, int32_t size)
{
    const std::vector<uint16_t> units = ReadUnits(body, SizeOf(size), 63);
    // Unlike the title, an empty name keeps the earlier one. The string below is decoded from the
    // stored field, not from this chunk, so both agree in either case.
    if (!units.empty())
        StoreUnits(identity.subactivityTitle, units);
    const uint16_t* kept = identity.subactivityTitle;
    exercise.subactivityName = CircumstanceMessage::DecodeUtf16(
        kept, static_cast<size_t>(std::find(kept, kept + std::size(identity.subactivityTitle), 0) - kept));
}

void Activity::ReadDescriptionText(const uint8_t* body, int32_t size)
{
    // The limit is the number of whole units in the body, so only a 0 ends the text early: 9 bytes
    // give at most 4 units.
    identity.descriptionText = Decode(ReadUnits(body, SizeOf(size), SizeOf(size) / 2));
}

void Activity::ReadInstructionsHtml(const uint8_t* body, int32_t size)
{
    // The page is kept as bytes, without its two-byte head. A head other than 2, or a body with
    // nothing behind it, leaves the earlier page.
    if (size < 3 || ReadBigEndian16(body) != 2)
        return;
    identity.instructionsPage.assign(reinterpret_cast<const char*>(body) + 2, static_cast<size_t>(size) - 2);
}

void Activity::ReadStartTool(const uint8_t* body, int32_t size)
{
    if (size < 1)
        return;
    BoundedReader reader(body, SizeOf(size));
    identity.startToolSet = reader.ReadU16(identity.startToolSet);
    identity.startTool = reader.ReadU16(0);
    identity.startToolGiven = 1;
}

void Activity::ReadLevelExampleMode(const uint8_t* body, int32_t size)
{
    if (GetActivityId() != 0x78746FF1)
        return;
    BoundedReader reader(body, SizeOf(size));
    exercise.subactivityQuestionMode = reader.ReadU16(exercise.subactivityQuestionMode);
    exercise.levelExampleListMode = reader.ReadU16(exercise.levelExampleListMode);
}

void Activity::ReadStoredExample(const uint8_t* body, int32_t size)
{
    BoundedReader reader(body, SizeOf(size));
    reader.Skip(2);
    if (!reader.Has(4))
        return;
    auto entry = std::make_unique<ExampleEntry>();
    entry->id = reader.ReadU32();
    // The name: up to 31 units before its 0; a 32nd unit in place of the 0
    // is taken too.
    std::vector<uint16_t> units;
    while (reader.Has(2)) {
        const uint16_t unit = reader.ReadU16();
        if (unit == 0)
            break;
        units.push_back(unit);
        // Stopping at 32 units leaves the reader right behind the 32nd, so what follows is already
        // taken as song data.
        if (units.size() == 32)
            break;
    }
    // Everything behind the name is the song. With a name of 3 units it starts at byte 14: 2
    // skipped, 4 for the id, 6 for the name and 2 for its 0.
    entry->songBytes.assign(reader.Position(), reader.Position() + reader.Remaining());
    entry->subactivityNumber = static_cast<uint32_t>(std::max(exercise.currentSubactivity, 0));
    entry->name = Decode(units);
    // The first example with an id wins, and a later one with the same id is discarded.
    for (const std::unique_ptr<ExampleEntry>& held : songs.exampleList)
        if (held->id == entry->id)
            return;
    // The points come from the student's record once the records exist; until then 0.
    results.studentReport = ::GetStudentReport();
    if (results.studentReport)
        results.studentReport->LoadExampleEntry(*this, *entry);
    songs.exampleList.push_back(std::move(entry));
    if (exercise.currentSubactivity >= 1)
        identity.levelExamplesGiven = 1;
}

void Activity::ReadSongNumberList(const uint8_t* body, int32_t size)
{
    BoundedReader reader(body, SizeOf(size));
    // The body holds the progression length, a 4-byte value, a count and then the song numbers.
    // Reading stops at the count, at a 0 or at the end of the body, whichever comes first; a
    // negative count gives an empty list.
    scoring.progressionLength = reader.ReadS16(static_cast<int16_t>(scoring.progressionLength));
    songs.songListValue = reader.ReadU32(songs.songListValue);
    const int16_t count = reader.ReadS16(0);
    songs.sourceSongNumbers.clear();
    for (int16_t i = 0; i < count && reader.Has(2); ++i) {
        const uint16_t number = reader.ReadU16();
        if (number == 0)
            break;
        songs.sourceSongNumbers.push_back(number);
    }
    LoadListedSongResources();
}

namespace {

// An old-form source song: a 4-byte head, then the song image.
Song* ReadSourceSong(const uint8_t* body, int32_t size, Song*& field, Activity* owner)
{
    // Too short a body leaves the old song in its slot. Otherwise field, a reference to that slot,
    // receives the new song and stays its holder; the returned pointer is for reading the result
    // and must not be deleted.
    if (size < 5)
        return nullptr;
    const std::vector<uint8_t> image(body + 4, body + size);
    if (field)
        field->unsaved = 0; // deleting it must ask nothing
    delete field;
    field = new Song;
    // A damaged image still leaves what the song reader made of it.
    field->ReadFromData(image, owner);
    return field;
}

} // namespace

// Both source songs write the same option, so the one read last decides it.
void Activity::ReadFirstSourceSong(const uint8_t* body, int32_t size)
{
    if (Song* song = ReadSourceSong(body, size, songs.choiceSongs[0], this))
        practice.sourceSongOption = song->document.headerFlagC;
}

void Activity::ReadSecondSourceSong(const uint8_t* body, int32_t size)
{
    if (Song* song = ReadSourceSong(body, size, songs.choiceSongs[1], this))
        practice.sourceSongOption = song->document.headerFlagC;
}

void Activity::LoadListedSongResources()
{
    // An empty list keeps the choice songs already loaded.
    if (songs.sourceSongNumbers.empty())
        return;
    for (Song*& song : songs.choiceSongs) {
        if (song)
            song->unsaved = 0; // deleting it must ask nothing
        delete song;
        song = nullptr;
    }
    const bool marksSecondaryDominants = GetActivityId() == 0x1495AC2A;
    for (int which = 0; which < 2; ++which) {
        Song* built = nullptr;
        // The first choice song is built from offsets 500 and 600, the second from 700 and 800.
        // With the numbers 3 and 5 the first joins 503, 505, 603 and 605 in that order; a resource
        // that is not found is left out.
        for (const int offset : {500 + 200 * which, 600 + 200 * which}) {
            for (const uint16_t number : songs.sourceSongNumbers) {
                Song* found = ::GetSongResourceSong("SonG" + std::to_string(number + offset) + ".mv4");
                if (!found)
                    continue;
                if (!built) {
                    // The first hit is copied, so later ones are appended to a separate song and
                    // not to the resource itself.
                    built = new Song;
                    built->CopyFrom(*found);
                } else {
                    built->AppendMusicFrom(found);
                }
            }
        }
        // Marked once the song is complete, so that appended music is covered too. If no resource
        // was found, the slot stays null.
        if (built && marksSecondaryDominants)
            built->MarkSecondaryDominantAnswers();
        songs.choiceSongs[which] = built;
    }
}

// Moves the activity's own identifier to subactivityId and takes a new one from the clock. An
// activity that already names an owner or a subactivity keeps its identifiers and just gets the
// flag.
void Activity::MakeDerivedActivity()
{
    identity.definitionFlags |= kDerivedFlag;
    if (identity.subactivityId != 0 || identity.ownerActivityId != 0)
        return;
    identity.subactivityId = identity.activityId;
    uint32_t id = 0;
    // Repeats while the low 32 bits of the clock are 0, since 0 stands for no identifier.
    while (id == 0)
        id = static_cast<uint32_t>(GetMilliseconds());
    identity.activityId = id;
}

// Judged by the identifiers, not by the flag bit.
bool Activity::IsDerivedActivity() const
{
    return identity.ownerActivityId != 0 || identity.subactivityId != 0;
}

// Passing 0 counts the examples read while no subactivity was current, because ReadStoredExample
// stores 0 for them.
int32_t Activity::CountStoredExamples(int32_t subactivityNumber) const
{
    return static_cast<int32_t>(std::count_if(songs.exampleList.begin(), songs.exampleList.end(),
                                              [subactivityNumber](const std::unique_ptr<ExampleEntry>& entry) {
                                                  return static_cast<int32_t>(entry->subactivityNumber) == subactivityNumber;
                                              }));
}

} // namespace CantavoCore
