#pragma once
// An encoder of item records written from the record layouts, independent of
// the program's writers: fields are put at their offsets, big-endian. Tests
// compare what the writers produce with what this encoder builds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CantavoCore {
class ChunkedBuffer;
class StaffItem;
}

namespace TestSupport {

struct Field {
    size_t offset;
    size_t size;
    uint32_t value;
};

std::vector<uint8_t> Encode(size_t length, const std::vector<Field>& fields);
uint32_t Tag(const char* s);
// The common 42-byte head of an item record as the layout gives it, from the
// item's fields; `v18` is the value the record carries at offset 18.
std::vector<Field> Head(const char* tag, uint32_t length, uint16_t version, const CantavoCore::StaffItem& item,
                        int16_t v18);
std::vector<Field> Plus(std::vector<Field> a, const std::vector<Field>& b);
// The bytes that `write` appends to a new buffer chain.
std::vector<uint8_t> WrittenBy(const std::function<void(CantavoCore::ChunkedBuffer*)>& write);
// Writes an item's record(s) through its WriteRecord and returns the bytes.
std::vector<uint8_t> Written(CantavoCore::StaffItem& item);
// The tags of the records laid end to end in `bytes`, in order; the walk
// stops at a length below a record head's 8 bytes.
std::vector<std::string> RecordTags(const std::vector<uint8_t>& bytes);

} // namespace TestSupport
