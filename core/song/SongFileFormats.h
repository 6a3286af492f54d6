#pragma once
// The readers and writers of song files and of the formats that songs are
// imported from and exported to. The core cannot include them (they stand
// above it), so start-up installs the set; with none installed every read
// answers kNotAvailable and every writer gives no bytes. The song's entry
// points (Song::ReadFromData ...) go through the installed set; tests install
// recording stand-ins. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CantavoCore {

class Activity;
class Song;

// What the user is told of a file that no format takes as music.
constexpr const wchar_t* kNotAMusicFileMessage = L"This is not a music file";

// kDamaged: read as far as the bytes were sound; the song is usable but must
// not be saved over the file it came from. kFailed: not a song in that format,
// nothing kept.
enum class SongReadResult { kRead, kDamaged, kFailed, kNotAvailable };

// What a reader made of the bytes, with what the user is told (empty: the
// caller's own words for the result).
struct SongReadOutcome {
    SongReadResult result = SongReadResult::kFailed;
    std::wstring message;

    bool HasSong() const { return result == SongReadResult::kRead || result == SongReadResult::kDamaged; }
    static SongReadOutcome Read(std::wstring message = {}) { return {SongReadResult::kRead, std::move(message)}; }
    static SongReadOutcome Damaged(std::wstring message) { return {SongReadResult::kDamaged, std::move(message)}; }
    static SongReadOutcome Failed(std::wstring message) { return {SongReadResult::kFailed, std::move(message)}; }
    static SongReadOutcome NotAvailable() { return {SongReadResult::kNotAvailable, {}}; }
};

class SongFileFormats {
public:
    virtual ~SongFileFormats() = default;
    // Each fills the song from the bytes and says how far it got.
    virtual SongReadOutcome ReadFromData(Song& song, const std::vector<uint8_t>& data, Activity* owner) = 0;
    virtual SongReadOutcome ReadLegacyData(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual SongReadOutcome ImportABC(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual SongReadOutcome ImportMIDIFile(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual SongReadOutcome ImportMusicXML(Song& song, const std::vector<uint8_t>& data) = 0;
    // Each gives the song's bytes in its format; empty on failure.
    virtual std::vector<uint8_t> WriteToData(Song& song) = 0;
    virtual std::vector<uint8_t> WriteMusicXML(Song& song) = 0;

    // The installed set, or null.
    static SongFileFormats* Installed();
    static void Install(SongFileFormats* formats);
};

// Installs a set for a scope and gives back the one before.
class ScopedSongFileFormats {
public:
    explicit ScopedSongFileFormats(SongFileFormats* formats) : m_before(SongFileFormats::Installed())
    {
        SongFileFormats::Install(formats);
    }
    ~ScopedSongFileFormats() { SongFileFormats::Install(m_before); }
    ScopedSongFileFormats(const ScopedSongFileFormats&) = delete;
    ScopedSongFileFormats& operator=(const ScopedSongFileFormats&) = delete;

private:
    SongFileFormats* m_before;
};

} // namespace CantavoCore
