#pragma once
// Activity definition files built from the format's tables, apart from the
// program's writer: a 12-byte head ('TCAc', a word, version, flags) and
// chunks of tag, body size and body, all big-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline void PutBig16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    PutBig16(out, static_cast<uint16_t>(v >> 16));
    PutBig16(out, static_cast<uint16_t>(v & 0xFFFF));
}

// A body of 16-bit values.
inline std::vector<uint8_t> Words(const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values)
        PutBig16(out, v);
    return out;
}

// UTF-16 units, with a closing 0 unit unless `terminate` is false.
inline std::vector<uint8_t> Units(const std::u16string& text, bool terminate = true)
{
    std::vector<uint8_t> out;
    for (char16_t c : text)
        PutBig16(out, c);
    if (terminate)
        PutBig16(out, 0);
    return out;
}

inline std::vector<uint8_t> Big32(uint32_t value)
{
    std::vector<uint8_t> out;
    PutBig32(out, value);
    return out;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DefinitionEncoder {
public:
    explicit DefinitionEncoder(uint16_t version = 0x7003, uint16_t flags = 0, const char* magic = "TCAc")
    {
        bytes.assign(magic, magic + 4);
        PutBig32(bytes, 4);
        PutBig16(bytes, version);
        PutBig16(bytes, flags);
    }
    // A chunk with its size taken from the body.
    DefinitionEncoder& Chunk(const char* tag, const std::vector<uint8_t>& body)
    {
        return SizedChunk(tag, static_cast<uint32_t>(body.size()), body);
    }
    // A chunk whose size field says `size`, whatever the body holds.
    DefinitionEncoder& SizedChunk(const char* tag, uint32_t size, const std::vector<uint8_t>& body)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        PutBig32(bytes, size);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    DefinitionEncoder& Raw(const std::vector<uint8_t>& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    // A stored example: written position, identifier, name with its 0, image.
    static std::vector<uint8_t> Example(uint32_t id, const std::u16string& name, const std::vector<uint8_t>& image)
    {
        std::vector<uint8_t> body;
        PutBig16(body, 1);
        PutBig32(body, id);
        return Concat(Concat(body, Units(name)), image);
    }

    std::vector<uint8_t> bytes;
};

} // namespace TestSupport
