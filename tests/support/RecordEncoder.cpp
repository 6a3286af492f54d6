/*
 * Builds expected record bytes from lists of placed fields, and collects the bytes that the
 * program's own writers emit for comparison. Head and Plus assemble a field list and Encode lays
 * it into zeroed bytes; WrittenBy runs a writer on a fresh buffer chain and flattens the result.
 */
#include "tests/support/RecordEncoder.h"

#include "core/items/StaffItem.h"
#include "framework/bytes/ChunkedBuffer.h"

namespace TestSupport {

std::vector<uint8_t> Encode(size_t length, const std::vector<Field>& fields)
{
    std::vector<uint8_t> bytes(length, 0);
    // The highest byte goes first: value 0x1234 with size 2 is shifted by 8, then by 0, giving 12
    // 34. Sizes must not exceed 4, the width of value; a field that runs past length makes at()
    // throw.
    for (const Field& f : fields)
        for (size_t i = 0; i < f.size; ++i)
            bytes.at(f.offset + i) = static_cast<uint8_t>(f.value >> (8 * (f.size - 1 - i)));
    return bytes;
}

uint32_t Tag(const char* s)
{
    // Going through uint8_t keeps a char above 0x7F from sign-extending over the other bytes.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

std::vector<Field> Head(const char* tag, uint32_t length, uint16_t version, const CantavoCore::StaffItem& item,
                        int16_t v18)
{
    return {
        {0, 4, Tag(tag)},
        {4, 4, length},
        {8, 2, version},
        {10, 2, uint16_t(item.kind)},
        {12, 4, uint32_t(item.layoutX)},
        {16, 2, uint16_t(item.frameWidth)},
        {18, 2, uint16_t(v18)},
        {20, 2, uint16_t(item.frameHeight)},
        {22, 2, uint16_t(item.width)},
        {24, 2, uint16_t(item.itemCode)},
        {26, 2, uint16_t(item.systemIndex)},
        {28, 2, uint16_t(int16_t(item.horizontalOffset))},
        {30, 4, item.flags},
        {34, 2, item.Marks().markBits},
        {36, 1, uint8_t(item.alternateBits)},
        {37, 1, 1},
        {38, 2, uint16_t(item.perMille)},
        {40, 2, uint16_t(item.beatNumber)},
    };
}

std::vector<Field> Plus(std::vector<Field> a, const std::vector<Field>& b)
{
    // The fields of b come last, so in Encode they overwrite fields of a at the same offset.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> WrittenBy(const std::function<void(CantavoCore::ChunkedBuffer*)>& write)
{
    auto* first = new CantavoCore::ChunkedBuffer(CantavoCore::ChunkedBuffer::kChunkSize, nullptr);
    write(first);
    uint32_t length = 0;
    uint8_t* flat = first->Flatten(&length);
    std::vector<uint8_t> bytes(flat, flat + length);
    // The flat array belongs to this function and has been copied by now.
    delete[] flat;
    CantavoCore::ChunkedBuffer::DeleteChain(first);
    return bytes;
}

std::vector<uint8_t> Written(CantavoCore::StaffItem& item)
{
    return WrittenBy([&item](CantavoCore::ChunkedBuffer* first) { item.WriteRecord(first); });
}

std::vector<std::string> RecordTags(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> tags;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        tags.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const uint32_t length = (uint32_t(bytes[at + 4]) << 24) | (uint32_t(bytes[at + 5]) << 16) |
                                (uint32_t(bytes[at + 6]) << 8) | bytes[at + 7];
        // A length below 8 cannot cover the head just read, and 0 would keep the loop in place
        // forever.
        if (length < 8)
            break;
        at += length;
    }
    return tags;
}

} // namespace TestSupport
