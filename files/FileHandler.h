#pragma once
// The file handler: the song being opened or saved, the task to run after a
// save, and the file operations behind the open and save commands. The
// hub holds one. Its panels (save as, ask to save, sound export location)
// belong to the interface, which overrides them; without an interface a
// panel answers as cancelled. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace CantavoCore {
class Song;
}

class FileHandler {
public:
    FileHandler();
    virtual ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // The song's file location as a path; empty without one.
    static std::string PathOf(const CantavoCore::Song& song);

    // The whole file; false when it cannot be read. The default reads the
    // local file the URL names.
    virtual bool ReadFileData(const std::string& url, std::vector<uint8_t>& data);
    // Writes the bytes over the song's file. On success the song is saved,
    // the written event fires and the follow-up runs; false when nothing
    // was written (the song stays unsaved).
    bool WriteSongFile(CantavoCore::Song* song, const std::vector<uint8_t>& data);
    // What the save panel does with the name it got: the song takes the
    // location and is written there; on failure it keeps its old location
    // and stays unsaved.
    bool SaveSongTo(CantavoCore::Song* song, const std::wstring& url);
    // The bytes replace the file at the path through a temporary file in
    // the same folder, so a failed write keeps the old file.
    virtual bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);
    // The save panel: asks for a new name, then writes. Without a panel the
    // request ends as cancelled: the song stays unsaved.
    virtual void SaveSongAs(CantavoCore::Song* song, const std::wstring& defaultName);
    // "Save" queues 12, "Don't save" marks the song saved and queues 11.
    virtual void AskToSaveChanges(CantavoCore::Song* song);
    // A location for a sound file; empty when none was chosen.
    virtual std::string ExportSoundFile();
    // A location for a MusicXML export of the song of that title; empty
    // when none was chosen. Nothing is created here: the export writes it.
    virtual std::string ChooseMusicXMLExportFile(const std::wstring& title);

    // Follow-up codes 10, 13 and 79 are queued on the running activity
    // again, 31 ends the activity; others are dropped. The code is used once.
    void RunFollowUp();

    CantavoCore::Song* currentSong = nullptr; // not owned
    uint32_t followUp = 0;
    std::string pathString;
};
