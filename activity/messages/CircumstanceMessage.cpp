/*
 * Converts a feedback record between the bytes of a 'UMLs' chunk and its masks and wide texts.
 * Reading runs from ReadBody into SetTexts, which keeps every text in `textBuffer` and decodes the
 * first four into the slots; 8-bit multi-strings join the same path at SetTexts. Writing starts
 * from the slots and not from the buffer, so a change made by SetText is written, while texts past
 * the fourth are not. Numbers go out high byte first.
 */
#include "activity/messages/CircumstanceMessage.h"

#include "activity/engine/Circumstances.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/text/UniString.h"

#include <algorithm>
#include <cstring>

namespace CantavoCore {

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, static_cast<uint16_t>(v >> 16));
    PutU16(out, static_cast<uint16_t>(v));
}

// The length of the text at `units` up to its 0 unit, at most `max`.
size_t MeasureText(const uint16_t* units, size_t max)
{
    size_t n = 0;
    while (n < max && units[n] != 0)
        ++n;
    return n;
}

} // namespace

std::wstring CircumstanceMessage::DecodeUtf16(const uint16_t* units, size_t count)
{
    std::wstring text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The result
            // needs a wchar_t wider than 16 bits.
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            text.push_back(L'\uFFFD');
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

void CircumstanceMessage::EncodeUtf16(const std::wstring& text, std::vector<uint16_t>& out)
{
    for (wchar_t wc : text) {
        // The cast turns a negative wchar_t into a very large number, which ends in the U+FFFD
        // branch below.
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c <= 0xFFFF) {
            out.push_back(static_cast<uint16_t>(c));
        } else if (c <= 0x10FFFF) {
            const uint32_t v = c - 0x10000;
            // The reverse of DecodeUtf16: 0x1F600 leaves v = 0xF600, whose upper part 0x3D gives
            // D83D and whose low ten bits 0x200 give DE00.
            out.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(0xFFFD);
        }
    }
}

void CircumstanceMessage::SetTexts(std::vector<uint16_t> buffer, int count)
{
    textBuffer = std::move(buffer);
    textCount = static_cast<int16_t>(std::clamp(count, 0, 0x7FFF));
    size_t at = 0;
    for (int i = 0; i < kShownTexts; ++i) {
        texts[i].clear();
        // Goes on instead of leaving the loop, so that the slots without a text are still cleared
        // of what an earlier call put there.
        if (i >= count || at >= textBuffer.size())
            continue;
        const size_t length = MeasureText(textBuffer.data() + at, textBuffer.size() - at);
        texts[i] = DecodeUtf16(textBuffer.data() + at, length);
        // Steps over the text and its 0 unit: with the units 'A' 0 'B' 'C' 0 0, `at` goes from 0
        // to 2 to 5. A last text without a 0 unit puts `at` past the end, which the check above
        // catches.
        at += length + 1;
    }
}

void CircumstanceMessage::SetTextsFromMultiString(const char* multi)
{
    textCount = 0;
    if (!multi || !*multi)
        return;
    std::vector<uint16_t> buffer;
    int count = 0;
    for (const char* text = multi; *text; text += std::strlen(text) + 1) {
        const size_t length = std::strlen(text);
        std::vector<uint16_t> units(length + 1);
        CStringToUniString(units.data(), text);
        // Takes one unit for each byte and adds the 0 separately, so each text ends in exactly one
        // 0 unit, as SetTexts expects.
        buffer.insert(buffer.end(), units.begin(), units.begin() + static_cast<std::ptrdiff_t>(length));
        buffer.push_back(0);
        ++count;
    }
    buffer.push_back(0);
    SetTexts(std::move(buffer), count);
}

void CircumstanceMessage::SetText(const std::wstring& text, int i)
{
    if (i >= 0 && i < kShownTexts)
        texts[i] = text;
}

std::wstring CircumstanceMessage::GetText(int i) const
{
    return i >= 0 && i < kShownTexts ? texts[i] : std::wstring();
}

bool CircumstanceMessage::SameConditions(const CircumstanceMessage* other) const
{
    // Compares the masks only; two records with different texts can have the same conditions, and
    // a null `other` never matches.
    return other && other->requiredStateMask == requiredStateMask && other->excludedStateMask == excludedStateMask
        && other->requiredAnswerMask == requiredAnswerMask && other->excludedAnswerMask == excludedAnswerMask;
}

bool CircumstanceMessage::Matches(uint32_t c3, uint32_t c4) const
{
    // CircumstancesSatisfy gets the masks by position, so this order must stay: state before
    // answer, required before excluded.
    const uint32_t masks[4] = {requiredStateMask, excludedStateMask, requiredAnswerMask, excludedAnswerMask};
    return CircumstancesSatisfy(masks, c3, c4);
}

ChunkedBuffer* CircumstanceMessage::WriteChunk(ChunkedBuffer* out)
{
    std::vector<uint16_t> units;
    int16_t count = 0;
    for (const std::wstring& text : texts) {
        // An empty text would be a lone 0 unit, which ReadBody takes for the end of the list.
        // Skipping it moves later texts up: slots 0 and 2 come back as slots 0 and 1.
        if (text.empty())
            continue;
        EncodeUtf16(text, units);
        units.push_back(0);
        ++count;
    }
    textCount = count;
    if (units.empty())
        return out;
    const size_t s = units.size();
    std::vector<uint8_t> chunk;
    chunk.reserve(42 + 2 * s);
    for (char c : {'U', 'M', 'L', 's'})
        chunk.push_back(static_cast<uint8_t>(c));
    // The length leaves out the tag and itself: 32 bytes of head, the units, and the closing 0
    // unit. The text "Hi" has s = 3, so the length is 40 and the whole chunk 48 bytes.
    PutU32(chunk, static_cast<uint32_t>(34 + 2 * s));
    PutU16(chunk, 1);
    PutU16(chunk, 2);
    // The two words before put the masks at body offsets 4, 8, 12 and 16, where ReadBody looks for
    // them. The head must stay kTextsOffset bytes long in all.
    PutU32(chunk, requiredStateMask);
    PutU32(chunk, excludedStateMask);
    PutU32(chunk, requiredAnswerMask);
    PutU32(chunk, excludedAnswerMask);
    PutU32(chunk, 0);
    PutU32(chunk, 0);
    PutU16(chunk, 0);
    PutU16(chunk, static_cast<uint16_t>(count));
    for (uint16_t u : units)
        PutU16(chunk, u);
    PutU16(chunk, 0);
    if (!out)
        return out;
    return out->Append(chunk.data(), static_cast<int32_t>(chunk.size()));
}

std::unique_ptr<CircumstanceMessage> CircumstanceMessage::Clone() const
{
    return std::make_unique<CircumstanceMessage>(*this);
}

std::unique_ptr<CircumstanceMessage> CircumstanceMessage::ReadBody(const uint8_t* body, size_t size)
{
    if (!body || size == 0)
        return nullptr;
    const BoundedReader reader(body, size);
    auto record = std::make_unique<CircumstanceMessage>();
    record->requiredStateMask = reader.U32At(4);
    record->excludedStateMask = reader.U32At(8);
    record->requiredAnswerMask = reader.U32At(12);
    record->excludedAnswerMask = reader.U32At(16);
    // The walk over whole units only: a text the body cuts short ends at its
    // last whole unit, and nothing past the body is read.
    std::vector<uint16_t> buffer;
    int count = 0;
    size_t offset = kTextsOffset;
    // An empty text ends the list. Each pass takes at least one non-zero unit, so the offset moves
    // on and the walk ends. A body under 34 bytes never enters it and gives null.
    while (reader.HasAt(offset, 2) && reader.U16At(offset) != 0) {
        while (reader.HasAt(offset, 2)) {
            const uint16_t unit = reader.U16At(offset);
            offset += 2;
            if (unit == 0)
                break;
            buffer.push_back(unit);
        }
        // Added even when the body ended before the text's own 0 unit, so that SetTexts finds the
        // next text where it should.
        buffer.push_back(0);
        ++count;
    }
    if (count == 0)
        return nullptr;
    buffer.push_back(0);
    record->SetTexts(std::move(buffer), count);
    return record;
}

} // namespace CantavoCore
