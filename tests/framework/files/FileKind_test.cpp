/*
 * Checks how a file's kind is told from its bytes, how song record heads are recognised and
 * searched for, and how MIDI variable-length numbers are read. Small builders produce the bytes by
 * hand, with multi-byte fields most significant byte first except in the little-endian UTF-16
 * text, and tables of cases pair them with the expected answer. Two tests use real files from the
 * test data instead, so they depend on those folders being there.
 */
#include "framework/files/FileKind.h"

#include "framework/bytes/ByteOrder.h"
#include "framework/files/FileHelpers.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A plain literal passed here becomes a string that ends at its first zero byte. Data that must
// carry zeros needs a std::string built with an explicit length.
std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector and no error, so a caller that indexes
    // into the result has to check its size first.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Detect(const std::vector<uint8_t>& v)
{
    return DetectFileFormat(v.data(), v.size());
}

std::vector<uint8_t> OldSong(size_t size)
{
    // The tag stays at 58-61 even when the file ends inside it.
    std::vector<uint8_t> v(62, 0);
    std::memcpy(v.data() + 58, "Song", 4);
    // Size 64 adds two zero bytes behind the tag, 62 ends exactly with it, and 61 cuts off the "g"
    // and leaves "Son".
    v.resize(size, 0);
    return v;
}

// A song record head: tag, length, version.
std::vector<uint8_t> Head(const char* tag, uint32_t length, int16_t version)
{
    std::vector<uint8_t> v(tag, tag + 4);
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(length >> s));
    // The head is 10 bytes long, and these are the last two. Converting to uint16_t first turns a
    // version of -1 into FF FF.
    v.push_back(uint8_t(uint16_t(version) >> 8));
    v.push_back(uint8_t(version));
    return v;
}

std::vector<uint8_t> Utf16(const std::string& s, bool bigEndian, bool mark)
{
    std::vector<uint8_t> v;
    if (mark)
        v = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    // Meant for ASCII text, where the other byte of each unit is zero: '<' becomes 3C 00 in
    // little-endian order and 00 3C in big-endian order.
    for (char c : s) {
        v.push_back(bigEndian ? 0 : uint8_t(c));
        v.push_back(bigEndian ? uint8_t(c) : 0);
    }
    return v;
}

// An old song header: length h at 4, version v at 6, optional signature at 58.
std::vector<uint8_t> LegacyHeader(int16_t h, uint16_t v, const char* signature = nullptr)
{
    // The 130 zero bytes leave 58 to 61 empty unless a signature is given. With h 120 and v
    // 0x2050, bytes 4 to 7 are 00 78 20 50.
    std::vector<uint8_t> data(130, 0);
    data[4] = uint8_t(uint16_t(h) >> 8);
    data[5] = uint8_t(h);
    data[6] = uint8_t(v >> 8);
    data[7] = uint8_t(v);
    if (signature)
        std::memcpy(data.data() + 58, signature, 4);
    return data;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Every kind, in the order the tests are made: song, MIDI (bare or RIFF),
// MusicXML in any of its encodings, the old song format, ABC.
TEST(DetectFileFormat, KindsFromTheFirstBytes)
{
    // The same XML text is reused in each encoding, with and without a byte order mark. The two
    // "%" texts below test how far the search for a tune goes: two short comments before X:1 are
    // passed over, but a comment line of 4101 characters puts X:1 at offset 4102, beyond the first
    // 4096 bytes, and the file is then not taken for ABC.
    const std::string xml = "<?xml version=\"1.0\"?><score-partwise/>";
    const std::string percentThenTune = "%!some comment\n%another\nX:1\nK:C\nabc|\n";
    std::string farTune = "%" + std::string(4100, ' ') + "\nX:1\nK:C\n";
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t kind;
    } cases[] = {
        {"song", Bytes("Musc\0\0\0\x20\x01\x00"), kFileKindSong},
        {"midi", Bytes(std::string("MThd\0\0\0\x06", 8)), kFileKindMidi},
        {"riff rmid", Concat(Bytes(std::string("RIFF\0\0\0\x30RMIDdata\0\0\0\x20", 20)), Bytes("MThd")), kFileKindMidi},
        {"riff wave", Bytes(std::string("RIFF\0\0\0\x30WAVEfmt ", 16)), 0},
        {"riff cut before its form", Bytes("RIFF\0\0\0\x30RMI"), 0},
        {"xml declaration", Bytes(xml), kFileKindMusicXML},
        {"xml with utf-8 mark", Concat({0xEF, 0xBB, 0xBF}, Bytes(xml)), kFileKindMusicXML},
        {"utf-16le without mark", Utf16(xml, false, false), kFileKindMusicXML},
        {"utf-16le with mark", Utf16(xml, false, true), kFileKindMusicXML},
        {"utf-16be without mark", Utf16(xml, true, false), kFileKindMusicXML},
        {"utf-16be with mark", Utf16(xml, true, true), kFileKindMusicXML},
        {"no declaration", Bytes("<score-partwise version=\"3.1\">"), kFileKindMusicXML},
        {"doctype first", Bytes("\n<!DOCTYPE score-partwise PUBLIC>"), kFileKindMusicXML},
        {"utf-16 no declaration", Utf16("<score-partwise>", false, true), kFileKindMusicXML},
        {"html", Bytes("<html><body></body></html>"), 0},
        // A zip archive is compressed MusicXML when it holds the container
        // or names the media type; the MusicXML import refuses it in words
        // of its own.
        {"compressed MusicXML", Bytes(std::string("PK\x03\x04\x0A\0\0\0META-INF/container.xml", 30)), kFileKindMusicXML},
        {"compressed MusicXML's media type",
         Bytes(std::string("PK\x03\x04\x0A\0\0\0mimetypeapplication/vnd.recordare.musicxml", 50)), kFileKindMusicXML},
        {"another zip archive", Bytes(std::string("PK\x03\x04\x0A\0\0\0word/document.xml", 25)), 0},
        {"old song signature", OldSong(64), kFileKindOldSong},
        {"old song, exactly 62 bytes", OldSong(62), kFileKindOldSong},
        {"old song reversed signature", LegacyHeader(500, 0, "gnoS"), kFileKindOldSong},
        {"old song h 120 v 0x2050", LegacyHeader(120, 0x2050), kFileKindOldSong},
        {"old song h 1 v 0x2001", LegacyHeader(1, 0x2001), kFileKindOldSong},
        {"old song v 0x2093", LegacyHeader(60, 0x2093), kFileKindOldSong},
        {"old song h 121 needs its signature", LegacyHeader(121, 0x2050), 0},
        {"old song h 121 with signature", LegacyHeader(121, 0x2050, "Song"), kFileKindOldSong},
        {"old song v 0x2094", LegacyHeader(60, 0x2094), 0},
        {"old song h 0", LegacyHeader(0, 0x2050), 0},
        {"old song with 0x3A at byte 1", [] { auto v = LegacyHeader(100, 0x2010); v[1] = ':'; return v; }(),
         kFileKindOldSong},
        {"abc reference line", Bytes("X:1\nT:Tune\nK:C\n"), kFileKindABC},
        {"abc, only two bytes", Bytes("X:"), kFileKindABC},
        {"abc version comment", Bytes("%abc-2.1\nX:1\n"), kFileKindABC},
        {"abc comments before the tune", Bytes(percentThenTune), kFileKindABC},
        {"abc comment, cr line ends", Bytes("% made by hand\rX:1\rK:C\r"), kFileKindABC},
        {"comment, tune past 4 KB", Bytes(farTune), 0},
        {"postscript", Bytes("%!PS-Adobe-3.0\n%%Title: page\n/X: def\n"), 0},
        {"tex", Bytes("% a TeX file\n\\documentclass{article}\n"), 0},
        {"64 zero bytes", std::vector<uint8_t>(64, 0), 0},
        {"short file ending in Son", OldSong(61), 0},
        {"three bytes of MTh", Bytes("MTh"), 0},
        {"one byte", Bytes("X"), 0},
        {"empty", {}, 0},
    };
    // The old song cases sit on the edges of the header test. Without a signature, h is accepted
    // at 1 and 120 and refused at 0 and 121, and v is accepted at 0x2001 and 0x2093 and refused at
    // 0x2094. With a signature, h 121 passes as well.
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.data), c.kind) << c.what;
    EXPECT_EQ(DetectFileFormat(nullptr, 100), 0u);
}

TEST(DetectFileFormat, RealMidiAndMusicXmlFiles)
{
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    std::vector<std::string> midi, xml;
    ASSERT_TRUE(ListFilesRecursive(TestSupport::TestDataFolder("midi-suite/midi"), midi));
    ASSERT_TRUE(ListFilesRecursive(TestSupport::TestDataFolder("musicxml-suite/xmlFiles"), xml));
    // Lower bounds on the counts keep the loops below from passing after checking few files or
    // none.
    ASSERT_GT(midi.size(), 60u);
    ASSERT_GT(xml.size(), 100u);
    for (const std::string& path : midi) {
        std::string name = std::filesystem::path(path).filename().string();
        // These files lie among the MIDI files but do not start as one, so kind 0 is the right
        // answer for them.
        bool notMidi = name == "test-not-a-midi-file.mid" || name == "test-empty-file.mid"
                       || name.ends_with(".syx");
        EXPECT_EQ(Detect(ReadFile(path)), notMidi ? 0u : kFileKindMidi) << name;
    }
    for (const std::string& path : xml) {
        std::vector<uint8_t> data = ReadFile(path);
        // The compressed .mxl file, a zip archive, is MusicXML too: its
        // import says what it is.
        EXPECT_EQ(Detect(data), kFileKindMusicXML) << path;
    }
}

TEST(SongRecords, KnownHeads)
{
    // The heads sit on the edges of what is accepted: version 256 is known and 255 is not, 0x7FFF
    // passes and -1 fails. A length of 0 is allowed, but one with its top bit set is refused, and
    // the space in "Tie " is part of the tag.
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        bool known;
    } cases[] = {
        {"note v256", Head("Note", 40, 256), true},
        {"note v255", Head("Note", 40, 255), false},
        {"note, top bit of length", Head("Note", 0x80000028, 256), false},
        {"tie with its space", Head("Tie ", 20, 300), true},
        {"tie without", Head("Tie_", 20, 300), false},
        {"negative version", Head("Clef", 20, -1), false},
        {"unknown tag", Head("Song", 20, 300), false},
        {"last known tag", Head("VrCk", 0, 0x7FFF), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsKnownSongRecord(c.head.data(), c.head.size()), c.known) << c.what;
        // A head cut short is no record, whatever its first bytes say.
        EXPECT_FALSE(IsKnownSongRecord(c.head.data(), 9)) << c.what;
    }
    EXPECT_FALSE(IsKnownSongRecord(nullptr, 10));
}

TEST(SongRecords, SkipToTheNextKnownRecord)
{
    std::vector<uint8_t> data = Bytes("garbage!");
    std::vector<uint8_t> note = Head("Note", 40, 256);
    data.insert(data.end(), note.begin(), note.end());
    const uint8_t* p = data.data();
    // The positions are counted apart from the pointer, here from 100, and must describe the same
    // byte. The data is 8 bytes of garbage and a 10-byte head, so the skip is 8 and the pointer
    // moves by as much.
    EXPECT_EQ(SkipToNextKnownRecord(p, 100, 100 + static_cast<uint32_t>(data.size())), 8u);
    EXPECT_EQ(p, data.data() + 8);
    // Standing on a record: nothing to skip.
    EXPECT_EQ(SkipToNextKnownRecord(p, 108, 108 + 10), 0u);
    EXPECT_EQ(p, data.data() + 8);
    // The record's head does not fit before the end: not found, moved to the end.
    p = data.data();
    // The head starts at 8 and needs bytes up to 18, so an end of 17 cuts it by one. The result is
    // then the whole distance, which is why a caller cannot tell from it alone that a record was
    // found.
    EXPECT_EQ(SkipToNextKnownRecord(p, 0, 17), 17u);
    EXPECT_EQ(p, data.data() + 17);
    p = data.data();
    EXPECT_EQ(SkipToNextKnownRecord(p, 5, 5), 0u);
    // A start past the end counts as nothing to skip. A plain unsigned 5 - 6 would wrap to
    // 4294967295.
    EXPECT_EQ(SkipToNextKnownRecord(p, 6, 5), 0u);
    EXPECT_EQ(p, data.data());
}

TEST(VariableLength, FirstDeltaOfRealFilesWithLongQuantities)
{
    // Each file starts its one track with a zero delta time written in 2, 3
    // and 4 bytes, followed by a meta event.
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    for (int n : {2, 3, 4}) {
        std::vector<uint8_t> file = ReadFile(TestSupport::TestDataFolder("midi-suite/midi") + "/test-vlq-"
                                             + std::to_string(n) + "-byte.mid");
        ASSERT_GT(file.size(), 30u);
        ASSERT_EQ(ReadBigEndian32(file.data() + 14), 0x4D54726Bu); // "MTrk"
        // A MIDI file header takes 14 bytes, and the track's tag and length take 8 more, so the
        // first delta time is at 22. In three bytes zero is written as 80 80 00. The value is 0
        // for all three files, so the count of bytes read, and the FF of the meta event right
        // behind them, show that the whole number was consumed.
        int32_t read = 0;
        EXPECT_EQ(ReadVariableLength(file.data() + 22, file.size() - 22, &read), 0u);
        EXPECT_EQ(read, n);
        EXPECT_EQ(file[22 + n], 0xFF);
    }
}
