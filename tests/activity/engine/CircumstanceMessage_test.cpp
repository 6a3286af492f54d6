// Feedback message records: the 'UMLs' chunk written and read, against an
// encoder of the chunk's layout written here, and bodies cut short.

#include "activity/messages/CircumstanceMessage.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "tests/activity/engine/UmlsChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::EncodeUmls;

namespace {

// Runs the writer on a fresh chain and returns its output as one flat array, so that tests can
// compare a record's bytes with EncodeUmls. WriteChunk may grow the chain, so the bytes are
// gathered from the head buffer and not from the one it returns.
std::vector<uint8_t> Written(CircumstanceMessage& record)
{
    ChunkedBuffer buffer(ChunkedBuffer::kChunkSize, nullptr);
    ChunkedBuffer* last = record.WriteChunk(&buffer);
    EXPECT_NE(last, nullptr);
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(buffer.Flatten(&length));
    ChunkedBuffer* rest = buffer.next;
    // The head lives on the stack and only the buffers after it are handed to DeleteChain. The
    // link is cut in both directions first, so that the deletion cannot walk back to the head and
    // the head is not left pointing at freed buffers.
    if (rest) {
        buffer.next = nullptr;
        rest->previous = nullptr;
        ChunkedBuffer::DeleteChain(rest);
    }
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

// The body (after the 8-byte head) in a heap block of exactly its size, so
// that a read past it is a sanitizer finding.
std::unique_ptr<CircumstanceMessage> ReadExactly(const std::vector<uint8_t>& chunk, size_t bodySize)
{
    // Size 0 still gets a one-byte block, which stays unfilled. The chunk must hold at least 8 +
    // bodySize bytes, since the copy below does not check it.
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodySize > 0 ? bodySize : 1]);
    if (bodySize)
        std::memcpy(body.get(), chunk.data() + 8, bodySize);
    return CircumstanceMessage::ReadBody(body.get(), bodySize);
}

// Turns expected UTF-16 text into the form GetText returns, through the class's own decoder.
// Expectations built this way cannot show a decoding error; the literals in TextsAreUtf16BothWays
// do that.
std::wstring Wide(const std::u16string& s)
{
    return CircumstanceMessage::DecodeUtf16(reinterpret_cast<const uint16_t*>(s.data()), s.size());
}

} // namespace

TEST(CircumstanceMessageChunk, TwoTextsOf4And9CharactersMakeA72ByteChunk)
{
    // Four different values, so that masks written or read in the wrong order would not compare
    // equal. The third also uses the top bit.
    const uint32_t masks[4] = {0x12, 0x3400, 0x80000001u, 0x7};
    CircumstanceMessage record;
    record.requiredStateMask = masks[0];
    record.excludedStateMask = masks[1];
    record.requiredAnswerMask = masks[2];
    record.excludedAnswerMask = masks[3];
    record.SetText(L"Good", 0);
    record.SetText(L"Try again", 1);
    const std::vector<uint8_t> chunk = Written(record);
    // The texts take 4 + 1 + 9 + 1 units and a closing 0, so 16 units or 32 bytes. With the 32
    // bytes before the texts the body is 64, and the 8-byte head makes 72.
    ASSERT_EQ(chunk.size(), 72u);
    EXPECT_EQ(chunk, EncodeUmls(masks, {u"Good", u"Try again"}));
    // Bytes 4 to 7 hold the length with the high byte first, and it counts the body without the
    // head.
    EXPECT_EQ(chunk[4] << 24 | chunk[5] << 16 | chunk[6] << 8 | chunk[7], 64);
    EXPECT_EQ(record.textCount, 2);

    std::unique_ptr<CircumstanceMessage> read = ReadExactly(chunk, 64);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->SameConditions(&record));
    EXPECT_EQ(read->textCount, 2);
    EXPECT_EQ(read->GetText(0), L"Good");
    EXPECT_EQ(read->GetText(1), L"Try again");
    // Slot 2 was never filled, 4 lies past the last slot and -1 before the first; each gives an
    // empty text.
    EXPECT_EQ(read->GetText(2), L"");
    EXPECT_EQ(read->GetText(4), L"");
    EXPECT_EQ(read->GetText(-1), L"");
    EXPECT_FALSE(read->HasSecondTextBuffer());
}

// An empty text would end the list for a reader, so the writer closes the gaps. Slot numbers
// therefore do not survive a round trip: the text set in slot 2 comes back in slot 1.
TEST(CircumstanceMessageChunk, EmptySlotsAreSkippedAndFourEmptyTextsWriteNothing)
{
    CircumstanceMessage record;
    record.SetText(L"first", 0);
    record.SetText(L"third", 2);
    const uint32_t zero[4] = {};
    const std::vector<uint8_t> chunk = Written(record);
    EXPECT_EQ(chunk, EncodeUmls(zero, {u"first", u"third"}));
    EXPECT_EQ(record.textCount, 2);
    std::unique_ptr<CircumstanceMessage> read = ReadExactly(chunk, chunk.size() - 8);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetText(0), L"first");
    EXPECT_EQ(read->GetText(1), L"third");

    CircumstanceMessage empty;
    // A false count, to show that the writer counts the filled slots itself. With none filled it
    // resets the count to 0, adds no bytes and returns the buffer it was given.
    empty.textCount = 3;
    ChunkedBuffer buffer(ChunkedBuffer::kChunkSize, nullptr);
    EXPECT_EQ(empty.WriteChunk(&buffer), &buffer);
    EXPECT_EQ(buffer.TotalLength(), 0);
    EXPECT_EQ(empty.textCount, 0);
}

TEST(CircumstanceMessageChunk, TextsAreUtf16BothWays)
{
    const uint32_t zero[4] = {};
    // A character beyond 16 bits is a surrogate pair in the file and one character read.
    CircumstanceMessage record;
    // Six characters in memory but seven units in the chunk, because the clef takes two.
    record.SetText(L"\U0001D11E clef", 0);
    const std::vector<uint8_t> chunk = Written(record);
    EXPECT_EQ(chunk, EncodeUmls(zero, {u"\U0001D11E clef"}));
    std::unique_ptr<CircumstanceMessage> read = ReadExactly(chunk, chunk.size() - 8);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetText(0), L"\U0001D11E clef");
    EXPECT_EQ(Written(*read), chunk);

    // Lone surrogates read as the replacement character; plain text stays as it is.
    const std::u16string lone = {u'a', char16_t(0xD834), u'b', char16_t(0xDD1E)};
    // The texts take 4 + 1 + 4 + 1 + 1 = 11 units, 22 bytes after the first 32, which gives the
    // body size of 54.
    read = ReadExactly(EncodeUmls(zero, {lone, u"caf\u00E9"}), 34 + 2 * 10);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetText(0), L"a\uFFFDb\uFFFD");
    EXPECT_EQ(read->GetText(1), L"caf\u00E9");
    // The replacement is lasting: writing the record again stores U+FFFD in place of the lone
    // surrogates.
    EXPECT_EQ(Written(*read), EncodeUmls(zero, {u"a\uFFFDb\uFFFD", u"caf\u00E9"}));
}

// The count and the text buffer keep all six texts, while the slots hold the first four. Writing
// goes by the slots, so a record read and written again loses the fifth and sixth text.
TEST(CircumstanceMessageChunk, MoreThanFourTextsAreKeptButFourAreShownAndWritten)
{
    const uint32_t masks[4] = {1, 0, 0, 0};
    const std::vector<std::u16string> six = {u"a", u"bb", u"ccc", u"dddd", u"eeeee", u"ffffff"};
    const std::vector<uint8_t> chunk = EncodeUmls(masks, six);
    std::unique_ptr<CircumstanceMessage> read = ReadExactly(chunk, chunk.size() - 8);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->textCount, 6);
    EXPECT_EQ(read->GetText(3), L"dddd");
    const uint16_t* buffer = read->GetTextBuffer();
    ASSERT_NE(buffer, nullptr);
    // 21 characters, a 0 after each of the six texts and the closing 0 make 28 units.
    EXPECT_EQ(read->textBuffer.size(), 1 + 2 + 3 + 4 + 5 + 6 + 6 + 1u);
    // The sixth text starts after 15 characters and five 0 units, at unit 20.
    EXPECT_EQ(Wide(std::u16string(reinterpret_cast<const char16_t*>(buffer) + 20, 6)), L"ffffff");
    EXPECT_EQ(Written(*read), EncodeUmls(masks, {u"a", u"bb", u"ccc", u"dddd"}));
}

TEST(CircumstanceMessageChunk, EveryCutOfABodyReadsTheWholeUnitsBeforeIt)
{
    const uint32_t masks[4] = {0x2, 0x4, 0x8, 0x10};
    const std::u16string first = u"Well done";
    const std::u16string second = u"\U0001D11E!";
    const std::vector<uint8_t> chunk = EncodeUmls(masks, {first, second});
    // Fifteen units of text after 32 bytes give a body of 62 bytes, and the loop tries each size
    // from 0 to 62.
    const size_t full = chunk.size() - 8;
    // The units of the texts area: each text and its 0 unit, then the closing 0.
    std::u16string stream = first + u'\0' + second + u'\0' + u'\0';
    for (size_t n = 0; n <= full; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<CircumstanceMessage> read = ReadExactly(chunk, n);
        // The texts a reader of whole units finds: the pieces between 0 units
        // up to the first empty one.
        std::vector<std::u16string> expected;
        // The first whole unit needs 34 bytes. An odd byte is dropped by the division: 35 bytes
        // still show one unit, so the only text is "W".
        if (n >= 34) {
            const std::u16string visible = stream.substr(0, (n - 32) / 2);
            size_t at = 0;
            while (at < visible.size() && visible[at] != 0) {
                // A text whose 0 was cut off still counts, up to the end of the units. At 54 bytes
                // the second text is half a surrogate pair, which Wide and the reader both turn
                // into the replacement character.
                const size_t end = std::min(visible.find(u'\0', at), visible.size());
                expected.push_back(visible.substr(at, end - at));
                at = end + 1;
            }
        }
        if (expected.empty()) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->requiredStateMask, 0x2u);
        EXPECT_EQ(read->excludedAnswerMask, 0x10u);
        EXPECT_EQ(read->textCount, static_cast<int16_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(read->GetText(static_cast<int>(i)), Wide(expected[i]));
    }
}

TEST(CircumstanceMessageChunk, BodiesWithoutAText)
{
    const uint32_t zero[4] = {};
    std::vector<uint8_t> chunk = EncodeUmls(zero, {u"x"});
    EXPECT_EQ(CircumstanceMessage::ReadBody(nullptr, 10), nullptr);
    EXPECT_EQ(CircumstanceMessage::ReadBody(chunk.data() + 8, 0), nullptr);
    // One byte short of the first unit gives no record; at 34 the single unit of "x" is enough,
    // even without its 0.
    EXPECT_EQ(ReadExactly(chunk, 33), nullptr);
    EXPECT_NE(ReadExactly(chunk, 34), nullptr);
    // A first text that is empty ends the list before it starts.
    chunk = EncodeUmls(zero, {u"", u"x"});
    EXPECT_EQ(ReadExactly(chunk, chunk.size() - 8), nullptr);
}

TEST(CircumstanceMessageRecord, CopiesAndMultiStrings)
{
    CircumstanceMessage record;
    // The input is a run of byte strings, each ended by a 0, with an empty one closing the list.
    // Bytes above 0x7F are converted: 0xD5 is expected as an apostrophe and 0xC1 as a degree sign.
    record.SetTextsFromMultiString("It\xD5s right\0Temp \xC1\0\0");
    EXPECT_EQ(record.textCount, 2);
    EXPECT_EQ(record.GetText(0), L"It's right");
    EXPECT_EQ(record.GetText(1), L"Temp \u00B0");
    record.requiredAnswerMask = 9;

    std::unique_ptr<CircumstanceMessage> copy = record.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->SameConditions(&record));
    // The clone holds equal texts at another address, so changing a slot of the copy leaves the
    // original as it was.
    EXPECT_EQ(copy->textBuffer, record.textBuffer);
    EXPECT_NE(copy->GetTextBuffer(), record.GetTextBuffer());
    copy->SetText(L"changed", 0);
    EXPECT_EQ(record.GetText(0), L"It's right");
    EXPECT_EQ(copy->GetTextAsNSString(0), L"changed");

    // One differing mask is enough to make the conditions unequal, and a null record equals none.
    copy->requiredAnswerMask = 8;
    EXPECT_FALSE(copy->SameConditions(&record));
    EXPECT_FALSE(record.SameConditions(nullptr));

    record.SetTextsFromMultiString(nullptr);
    EXPECT_EQ(record.textCount, 0);
    EXPECT_EQ(record.GetText(0), L"It's right"); // the slots are not touched
    CircumstanceMessage fresh;
    EXPECT_EQ(fresh.GetTextBuffer(), nullptr);
    // Slots run from 0 to 3, so setting slot 4 is ignored and does not spill into another slot.
    fresh.SetText(L"ignored", 4);
    EXPECT_EQ(fresh.GetText(0), L"");
}
