/*
 * Builds definition images in memory and checks what the three readers take from them. An image is
 * a 12-byte head that starts with a magic, followed by chunks of a four-byte tag, a big-endian
 * size and a body; the text helpers produce bodies with their terminators. Output buffers often
 * start as '#', so that a reader that left its output alone can be told from one that emptied it.
 */
#include "framework/files/DefinitionScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Image {
    std::vector<uint8_t> bytes;

    explicit Image(const char* magic = "TCAc")
    {
        bytes.assign(magic, magic + 4);
        bytes.resize(12, 0);
    }
    // Writes the true body length as the size. Raw takes the size separately, so that a case can
    // state one that is zero, negative or past the end of the image.
    Image& Chunk(const char* tag, const std::vector<uint8_t>& body)
    {
        return Raw(tag, static_cast<int32_t>(body.size()), body);
    }
    Image& Raw(const char* tag, int32_t size, const std::vector<uint8_t>& body)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        // Most significant byte first: 1000 is written as 00 00 03 E8. Going through uint32_t
        // shifts the plain bit pattern, so -8 becomes FF FF FF F8.
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(uint32_t(size) >> s));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
};

// Big-endian units closed by a two-byte zero. The pad puts zero bytes in front of the text for
// chunks whose title starts further in, such as UMuP and MnPn with 2.
std::vector<uint8_t> Utf16(const std::u16string& s, size_t pad = 0)
{
    std::vector<uint8_t> v(pad, 0);
    for (char16_t c : s) {
        v.push_back(uint8_t(c >> 8));
        v.push_back(uint8_t(c));
    }
    v.push_back(0);
    v.push_back(0);
    return v;
}

std::vector<uint8_t> Text8(const std::string& s, size_t pad = 0)
{
    std::vector<uint8_t> v(pad, 0);
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
    return v;
}

std::vector<uint8_t> U32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

std::u16string Str(const UniChar16* s)
{
    std::u16string out;
    for (; *s; ++s)
        out.push_back(static_cast<char16_t>(*s));
    return out;
}

// Returns "#" when the reader did not touch its output. The cut is limited to the image size, so
// the length passed on never exceeds the bytes there are; the default means the whole image.
std::u16string Title(const Image& image, size_t cut = SIZE_MAX)
{
    UniChar16 out[kDefinitionTitleUnits];
    out[0] = '#';
    out[1] = 0;
    ReadDefinitionTitle(image.bytes.data(), std::min(cut, image.bytes.size()), out);
    return Str(out);
}

} // namespace

TEST(ReadDefinitionTitle, ChoosesTheTitleByChunk)
{
    std::u16string long40(40, u'z');
    // Where the walk ends at once, the expected title is empty and not "#", because an accepted
    // magic already clears the output. In the last case the text fills its chunk without a
    // terminator, so reading on would take the tag of the Xtra chunk for text.
    struct Case {
        const char* what;
        Image image;
        std::u16string title;
    } cases[] = {
        {"activity title", Image().Chunk("AcTl", Utf16(u"Intervals")), u"Intervals"},
        {"subactivity title wins", Image().Chunk("AcTl", Utf16(u"Intervals")).Chunk("SbTl", Utf16(u"Thirds")), u"Thirds"},
        {"a later general title replaces", Image().Chunk("AcTl", Utf16(u"One")).Chunk("UMuP", Utf16(u"Two", 2)), u"Two"},
        {"8-bit title with legacy quote", Image().Chunk("MILs", Text8("Bach\xD5s")), u"Bach's"},
        {"menu title two bytes in", Image().Chunk("MnPn", Text8("Scales", 2)), u"Scales"},
        {"cut to 31 characters", Image().Chunk("AcTl", Utf16(long40)), std::u16string(31, u'z')},
        {"SbTl ends the walk", Image().Chunk("SbTl", Utf16(u"Sub")).Chunk("AcTl", Utf16(u"Late")), u"Sub"},
        {"empty SbTl leaves the general title", Image().Chunk("AcTl", Utf16(u"Gen")).Chunk("SbTl", Utf16(u"")), u"Gen"},
        {"subactivity magic", Image("6Sb1").Chunk("SbTl", Utf16(u"Sub")), u"Sub"},
        {"size 0 ends the walk", Image().Raw("Junk", 0, {}).Chunk("AcTl", Utf16(u"No")), u""},
        {"negative size ends the walk", Image().Raw("Junk", -8, {}).Chunk("AcTl", Utf16(u"No")), u""},
        {"size past the end", Image().Chunk("AcTl", Utf16(u"Yes")).Raw("AcTl", 1000, Utf16(u"No")), u"Yes"},
        {"no chunks", Image(), u""},
        {"text without terminator stops at the chunk end",
         Image().Raw("AcTl", 4, {0, 'a', 0, 'b'}).Chunk("Xtra", {0, 'c', 0, 0}), u"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Title(c.image), c.title) << c.what;
}

TEST(ReadDefinitionTitle, WrongMagicOrShortImage)
{
    EXPECT_EQ(Title(Image("XXXX").Chunk("AcTl", Utf16(u"T"))), u"#"); // untouched
    EXPECT_EQ(Title(Image(), 3), u"#");
    Image tiny = Image().Chunk("AcTl", Utf16(u"T"));
    // Twelve bytes hold the accepted head and nothing else, so the title is emptied. In the two
    // cases above the head itself is refused and the "#" stays.
    EXPECT_EQ(Title(tiny, 12), u""); // shorter than 13: no chunks
    UniChar16 out[kDefinitionTitleUnits] = {'#', 0};
    ReadDefinitionTitle(nullptr, 100, out);
    EXPECT_EQ(out[0], '#');
}

TEST(ReadDefinitionTitle, EveryTruncationStaysInside)
{
    Image image = Image().Chunk("AcTl", Utf16(u"General")).Chunk("MnPn", Text8("Menu", 2)).Chunk("SbTl", Utf16(u"Sub"));
    // The image has 67 bytes, so 68 lengths are tried, from none to all. A chunk that is cut off
    // must be dropped whole: a partial title such as "Gen" fails the check below, while an empty
    // one is accepted.
    for (size_t n = 0; n <= image.bytes.size(); ++n) {
        // A copy of exactly n bytes, so that a read past it is caught by the sanitizers.
        std::vector<uint8_t> cut(image.bytes.begin(), image.bytes.begin() + n);
        UniChar16 out[kDefinitionTitleUnits] = {0};
        ReadDefinitionTitle(cut.data(), cut.size(), out);
        std::u16string t = Str(out);
        EXPECT_TRUE(t.empty() || t == u"General" || t == u"Menu" || t == u"Sub") << n;
    }
}

TEST(ReadDefinitionJLTiText, FirstJLTiChunk)
{
    UniChar16 out[32] = {'#', 0};
    Image a = Image().Chunk("Junk", {1, 2}).Chunk("JLTi", Utf16(u"Hint")).Chunk("JLTi", Utf16(u"Second"));
    ReadDefinitionJLTiText(a.bytes.data(), a.bytes.size(), out);
    EXPECT_EQ(Str(out), u"Hint");

    struct Case {
        const char* what;
        Image image;
    } untouched[] = {
        {"subactivity image", Image("6Sb1").Chunk("JLTi", Utf16(u"No"))},
        {"6Sb1 chunk first", Image().Chunk("6Sb1", {0}).Chunk("JLTi", Utf16(u"No"))},
        {"empty text", Image().Chunk("JLTi", Utf16(u""))},
        {"none", Image().Chunk("AcTl", Utf16(u"T"))},
    };
    for (const Case& c : untouched) {
        UniChar16 keep[32] = {'#', 0};
        ReadDefinitionJLTiText(c.image.bytes.data(), c.image.bytes.size(), keep);
        EXPECT_EQ(Str(keep), u"#") << c.what;
    }
    // Any magic but the subactivity one is walked.
    Image other = Image("ABCD").Chunk("JLTi", Utf16(u"Any"));
    // The buffer still holds "Hint" from the first read, so finding "Any" proves that this call
    // wrote it.
    ReadDefinitionJLTiText(other.bytes.data(), other.bytes.size(), out);
    EXPECT_EQ(Str(out), u"Any");
}

TEST(ScanActivityDefinitionIds, IdentifiersAndTitle)
{
    Image image = Image()
                      .Chunk("AcId", U32(0x11223344))
                      .Chunk("ASId", U32(5))
                      .Chunk("AOId", {0, 0, 1}) // too short: ignored
                      .Chunk("AcTl", Utf16(u"Ear training"))
                      .Chunk("ASId", U32(6)) // a later one replaces
                      .Chunk("MnPn", Text8("Menu \xD5 title", 2))
                      .Chunk("AOId", U32(9)); // after MnPn: not reached
    // Starting at 1 makes a cleared id visible: the AOId chunk of three bytes is ignored and the
    // later one is not reached, so ao can become 0 only by being reset.
    uint32_t ac = 1, as = 1, ao = 1;
    UniChar16 title[kDefinitionTitleUnits];
    ScanActivityDefinitionIds(image.bytes.data(), image.bytes.size(), &ac, &as, &ao, title);
    EXPECT_EQ(ac, 0x11223344u);
    EXPECT_EQ(as, 6u);
    EXPECT_EQ(ao, 0u);
    // Byte 0xD5 becomes U+00D5 here, whereas ReadDefinitionTitle turns the same byte into an
    // apostrophe. The lengths differ too: this scan keeps 32 characters of a long menu title, the
    // other reader 31.
    EXPECT_EQ(Str(title), u"Menu \u00D5 title"); // bytes widened as they are

    Image longMenu = Image().Chunk("MnPn", Text8(std::string(40, 'm'), 2));
    ScanActivityDefinitionIds(longMenu.bytes.data(), longMenu.bytes.size(), &ac, &as, &ao, title);
    EXPECT_EQ(Str(title), std::u16string(32, u'm'));

    Image wrong = Image("TCAd").Chunk("AcId", U32(3));
    ScanActivityDefinitionIds(wrong.bytes.data(), wrong.bytes.size(), &ac, &as, &ao, title);
    EXPECT_EQ(ac, 0u);
    // The title held 32 letters from the call before, so a refused magic still clears it.
    // ReadDefinitionTitle leaves its output as it was in that case.
    EXPECT_EQ(Str(title), u"");
}
