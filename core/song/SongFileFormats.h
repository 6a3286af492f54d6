#pragma once
// The readers and writers of song files and of the formats that songs are
// imported from and exported to. The program does not have them yet: with
// none installed every read answers kNotAvailable and every writer gives no
// bytes, so that nothing reports a format it cannot read as a bad file.
// The song's entry points (Song::ReadFromData ...) go through the installed
// set; tests install recording stand-ins. Main thread only.

#include <cstdint>
#include <vector>

namespace CantavoCore {

class Activity;
class Song;

enum class SongReadResult { kRead, kFailed, kNotAvailable };

class SongFileFormats {
public:
    virtual ~SongFileFormats() = default;
    // Each fills the song from the bytes; false when the bytes are not a song.
    virtual bool ReadFromData(Song& song, const std::vector<uint8_t>& data, Activity* owner) = 0;
    virtual bool ReadLegacyData(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual bool ImportABC(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual bool ImportMIDIFile(Song& song, const std::vector<uint8_t>& data) = 0;
    virtual bool ImportMusicXML(Song& song, const std::vector<uint8_t>& data) = 0;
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
