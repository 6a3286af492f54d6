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

    // 'AcDs': values 1 to 27 as 16-bit words, the switch byte, the seed
    // (at the odd offset 55) and the interval byte; 60 bytes.
    static std::vector<uint8_t> Settings(const std::vector<uint16_t>& words27, uint8_t settingsSwitch, uint32_t seed,
                                         uint8_t intervalsWithBass)
    {
        std::vector<uint16_t> words = words27;
        words.resize(27, 0);
        std::vector<uint8_t> body = Words(words);
        body.push_back(settingsSwitch);
        PutBig32(body, seed);
        body.push_back(intervalsWithBass);
        return body;
    }
    // 'ScPn': values 1 to 20, the u32 points, the u16 limit and 2 zero bytes; 48 bytes.
    static std::vector<uint8_t> Scoring(const std::vector<uint16_t>& words20, uint32_t points, uint16_t limit)
    {
        std::vector<uint16_t> words = words20;
        words.resize(20, 0);
        std::vector<uint8_t> body = Words(words);
        PutBig32(body, points);
        PutBig16(body, limit);
        PutBig16(body, 0);
        return body;
    }
    // The 34-byte head of '6Sb1' and '6SCn', then a subactivity's own chunks.
    struct Step {
        uint16_t slot = 1;
        uint16_t kind = 0;
        uint32_t points = 0;
        int16_t percent = 0;
        uint16_t problems = 0;
        uint16_t a = 0;
        uint32_t b = 0;
        uint16_t c = 0;
        uint16_t d = 0;
        int16_t level = 0;
    };
    static std::vector<uint8_t> Subactivity(const Step& step, const std::vector<uint8_t>& chunks)
    {
        std::vector<uint8_t> body;
        PutBig32(body, 34);
        PutBig16(body, 0x0100);
        PutBig16(body, 0);
        PutBig16(body, step.slot);
        PutBig16(body, step.kind);
        PutBig32(body, step.points);
        PutBig16(body, static_cast<uint16_t>(step.percent));
        PutBig16(body, step.problems);
        PutBig16(body, step.problems);
        PutBig16(body, step.d);
        PutBig16(body, step.a);
        PutBig32(body, step.b);
        PutBig16(body, step.c);
        PutBig16(body, static_cast<uint16_t>(step.level));
        return Concat(body, chunks);
    }

    std::vector<uint8_t> bytes;
};

} // namespace TestSupport
