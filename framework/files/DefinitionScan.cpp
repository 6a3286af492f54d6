/*
 * Extracts titles and ids from a definition image held in memory: a 12-byte head followed by
 * chunks of tag, size and body. WalkChunks does the stepping and bounds checks, and each public
 * function hands it a lambda that picks out the tags it wants and returns false to stop. Results
 * gather in zeroed locals and reach the caller's buffers after the walk, so a damaged chunk ends
 * the scan but keeps what was found before it.
 */
#include "framework/files/DefinitionScan.h"

#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <cstring>

namespace {

constexpr uint32_t kActivityMagic = MakeTag("TCAc");
constexpr uint32_t kSubactivityMagic = MakeTag("6Sb1");

uint32_t Magic(const uint8_t* image, size_t length)
{
    return BoundedReader(image, length).U32At(0);
}

bool HasDefinitionMagic(const uint8_t* image, size_t length)
{
    uint32_t magic = Magic(image, length);
    // The length is checked as well as the value, so an image under 4 bytes is never taken for a
    // definition.
    return BoundedReader(image, length).HasAt(0, 4)
           && (magic == kActivityMagic || magic == kSubactivityMagic);
}

// Calls visit(tag, body) for each chunk from byte 12 on until visit returns
// false, a size below 1, or a chunk that runs past the image.
template <typename Visit>
void WalkChunks(const uint8_t* image, size_t length, Visit visit)
{
    BoundedReader reader(image, length);
    if (length < 13 || !reader.Skip(12))
        return;
    while (reader.Has(8)) {
        uint32_t tag = reader.ReadU32();
        int32_t size = reader.ReadS32();
        BoundedReader body;
        // The size is signed, so one with the top bit set is negative and ends the walk. Bodies
        // follow each other without padding: a chunk at byte 12 with size 6 has its body at 20 to
        // 25, and the next chunk starts at 26.
        if (size < 1 || !reader.Take(static_cast<size_t>(size), body))
            return;
        if (!visit(tag, body))
            return;
    }
}

// 16-bit big-endian text from `skip` bytes into the body.
void UniText(BoundedReader body, size_t skip, size_t maxUnits, UniChar16* out)
{
    // Leaves an empty string when the body is shorter than skip. body is a copy, so the visitor's
    // reader does not move.
    out[0] = 0;
    if (body.Skip(skip))
        body.CopyUniString(out, maxUnits);
}

// 8-bit text from `skip` bytes into the body, up to a 0 byte or maxBytes.
size_t ByteText(BoundedReader body, size_t skip, size_t maxBytes, char* out)
{
    size_t n = 0;
    if (body.Skip(skip))
        while (n < maxBytes && !body.AtEnd()) {
            char c = static_cast<char>(body.ReadU8());
            if (c == 0)
                break;
            out[n++] = c;
        }
    // May land at index maxBytes, so out needs maxBytes + 1 bytes.
    out[n] = 0;
    return n;
}

void CopyTitle(UniChar16* destination, const UniChar16* title)
{
    UniStrNCpy(destination, title, 31);
}

} // namespace

void ReadDefinitionTitle(const uint8_t* image, size_t length, UniChar16* destination)
{
    if (!image || !destination || !HasDefinitionMagic(image, length))
        return;
    UniChar16 subTitle[32] = {};
    UniChar16 general[32] = {};
    WalkChunks(image, length, [&](uint32_t tag, const BoundedReader& body) {
        char bytes[64];
        if (tag == MakeTag("AcTl")) {
            UniText(body, 0, 31, general);
        } else if (tag == MakeTag("MILs") || tag == MakeTag("MnPn")) {
            ByteText(body, tag == MakeTag("MnPn") ? 2 : 0, 63, bytes);
            CStringToUniStringN(general, bytes, 31);
        } else if (tag == MakeTag("UMuP")) {
            UniText(body, 2, 31, general);
        } else if (tag == MakeTag("SbTl")) {
            UniText(body, 0, 31, subTitle);
            // Ends the walk, so general holds the last general title that came before this chunk.
            // It is still the result when the SbTl text is empty.
            return false;
        }
        return true;
    });
    CopyTitle(destination, subTitle[0] ? subTitle : general);
}

void ReadDefinitionJLTiText(const uint8_t* image, size_t length, UniChar16* destination)
{
    // Only the subactivity magic is turned away here; other images go on to the walk and its
    // bounds checks.
    if (!image || !destination || Magic(image, length) == kSubactivityMagic)
        return;
    UniChar16 text[32] = {};
    WalkChunks(image, length, [&](uint32_t tag, const BoundedReader& body) {
        // A JLTi chunk behind an embedded subactivity is not reported.
        if (tag == kSubactivityMagic)
            return false;
        if (tag == MakeTag("JLTi")) {
            UniText(body, 0, 31, text);
            return false;
        }
        return true;
    });
    // Without a text the destination keeps its content, whereas ReadDefinitionTitle copies even an
    // empty title.
    if (text[0])
        UniStrNCpy(destination, text, 31);
}

void ScanActivityDefinitionIds(const uint8_t* image, size_t length, uint32_t* activityId,
                               uint32_t* subactivityId, uint32_t* optionId, UniChar16* title)
{
    uint32_t ids[3] = {0, 0, 0};
    UniChar16 text[kDefinitionTitleUnits] = {};
    if (image && HasDefinitionMagic(image, length)) {
        WalkChunks(image, length, [&](uint32_t tag, const BoundedReader& body) {
            int slot = tag == MakeTag("AcId") ? 0 : tag == MakeTag("ASId") ? 1 : tag == MakeTag("AOId") ? 2 : -1;
            if (slot >= 0) {
                // A body under 4 bytes leaves the slot as it was; with repeated chunks the last
                // usable one wins.
                if (body.Has(4))
                    ids[slot] = body.U32At(0);
            } else if (tag == MakeTag("AcTl")) {
                UniText(body, 0, 31, text);
            } else if (tag == MakeTag("MnPn")) {
                // Each byte widened as it is, without the legacy mapping.
                char bytes[kDefinitionTitleUnits];
                // Up to 32 bytes and a closing 0 are written, so kDefinitionTitleUnits must be at
                // least 33.
                size_t n = ByteText(body, 2, 32, bytes);
                // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9,
                // not 0xFFE9.
                for (size_t i = 0; i < n; ++i)
                    text[i] = static_cast<unsigned char>(bytes[i]);
                text[n] = 0;
                // Id chunks after this one are not read, and their outputs stay 0.
                return false;
            }
            return true;
        });
    }
    if (activityId)
        *activityId = ids[0];
    if (subactivityId)
        *subactivityId = ids[1];
    if (optionId)
        *optionId = ids[2];
    // Copies the whole array however short the text is, so title must have room for
    // kDefinitionTitleUnits units.
    if (title)
        std::memcpy(title, text, sizeof text);
}
