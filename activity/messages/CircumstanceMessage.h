#pragma once
// One feedback message of an activity definition: four condition masks over
// the circumstance words and up to four alternative texts. Every 'UMLs'
// chunk of a definition holds one record.
//
// Texts are UTF-16 in the file and in `textBuffer`: a surrogate pair is one
// character of the wide texts and a lone surrogate reads as U+FFFD; a
// character beyond the 16-bit range is written back as a pair.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {

class ChunkedBuffer;

class CircumstanceMessage {
public:
    static constexpr int kShownTexts = 4;
    // The body's fixed head before the texts; the first text needs two bytes more.
    static constexpr size_t kTextsOffset = 32;

    // Takes the multi-string buffer (texts in native order, each ended by a
    // 0 unit, one more 0 after the last) and copies texts 0 to 3 of those
    // below `count` into the slots.
    void SetTexts(std::vector<uint16_t> buffer, int count);
    // 8-bit texts one after another, each ended by 0, the list by an empty
    // text; legacy quote and degree bytes are converted.
    void SetTextsFromMultiString(const char* texts);
    // Slot i (0 to 3); the buffer and count stay as they are.
    void SetText(const std::wstring& text, int i);
    // Slot i, empty outside 0 to 3.
    std::wstring GetText(int i) const;
    // The platform-string form is the wide string itself in this program.
    std::wstring GetTextAsNSString(int i) const { return GetText(i); }
    // Null while no texts were set.
    const uint16_t* GetTextBuffer() const { return textBuffer.empty() ? nullptr : textBuffer.data(); }
    bool HasSecondTextBuffer() const { return false; }
    bool SameConditions(const CircumstanceMessage* other) const;
    bool Matches(uint32_t c3, uint32_t c4) const;
    // Appends the record as one 'UMLs' chunk and returns the buffer's current
    // piece; a record without a non-empty slot writes nothing. `textCount`
    // becomes the number of non-empty slots.
    ChunkedBuffer* WriteChunk(ChunkedBuffer* out);
    std::unique_ptr<CircumstanceMessage> Clone() const;

    // A record from a 'UMLs' body of `size` bytes; null when the body holds
    // no text. Nothing outside the body is read: a text the body cuts short
    // ends at the body's last whole unit.
    static std::unique_ptr<CircumstanceMessage> ReadBody(const uint8_t* body, size_t size);
    // The wide text of UTF-16 units (surrogate pairs joined, lone ones U+FFFD).
    static std::wstring DecodeUtf16(const uint16_t* units, size_t count);
    // The UTF-16 units of a wide text (above U+FFFF a pair; beyond U+10FFFF U+FFFD).
    static void EncodeUtf16(const std::wstring& text, std::vector<uint16_t>& out);

    uint32_t requiredStateMask = 0;
    uint32_t excludedStateMask = 0;
    uint32_t requiredAnswerMask = 0;
    uint32_t excludedAnswerMask = 0;
    int16_t textCount = 0; // texts in textBuffer as read; can exceed 4
    std::vector<uint16_t> textBuffer;
    std::wstring texts[kShownTexts];
};

} // namespace CantavoCore
