#include "files/FileHandler.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "platform/strings/Utf8.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

FileHandler::FileHandler() = default;
FileHandler::~FileHandler() = default;

std::string FileHandler::PathOf(const CantavoCore::Song& song)
{
    std::string path = Platform::Utf8FromWide(song.document.fileURL);
    static const std::string scheme = "file://";
    if (path.compare(0, scheme.size(), scheme) == 0)
        path.erase(0, scheme.size());
    return path;
}

bool FileHandler::ReadFileData(const std::string& url, std::vector<uint8_t>& data)
{
    std::string path = url;
    static const std::string scheme = "file://";
    if (path.compare(0, scheme.size(), scheme) == 0)
        path.erase(0, scheme.size());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool FileHandler::WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    const std::string temporary = path + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool FileHandler::WriteSongFile(CantavoCore::Song* song, const std::vector<uint8_t>& data)
{
    if (!song || data.empty())
        return false;
    const std::string path = PathOf(*song);
    if (path.empty() || !WriteFile(path, data))
        return false;
    // Saved only once the file is written.
    song->unsaved = 0;
    AppEngine::FireEvent(AppEngine::kEventSongFileWritten);
    RunFollowUp();
    return true;
}

bool FileHandler::SaveSongTo(CantavoCore::Song* song, const std::wstring& url)
{
    if (!song || url.empty())
        return false;
    const std::wstring oldURL = song->document.fileURL;
    const std::wstring oldName = song->document.fileName;
    const uint8_t oldNameSet = song->document.fileNameSet;
    const uint32_t oldKind = song->document.fileKind;
    song->document.fileURL = url;
    const size_t slash = url.find_last_of(L'/');
    song->SetFileName(slash == std::wstring::npos ? url : url.substr(slash + 1));
    // Written anew, the file holds the current format.
    song->document.fileKind = 0;
    if (WriteSongFile(song, song->WriteToData()))
        return true;
    song->document.fileURL = oldURL;
    song->document.fileName = oldName;
    song->document.fileNameSet = oldNameSet;
    song->document.fileKind = oldKind;
    return false;
}

void FileHandler::SaveSongAs(CantavoCore::Song* /*song*/, const std::wstring& /*defaultName*/) {}

void FileHandler::AskToSaveChanges(CantavoCore::Song* /*song*/) {}

std::string FileHandler::ExportSoundFile()
{
    return std::string();
}

std::string FileHandler::ChooseMusicXMLExportFile(const std::wstring& /*title*/)
{
    return std::string();
}

void FileHandler::RunFollowUp()
{
    const uint32_t code = followUp;
    followUp = 0;
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    if (!activity)
        return;
    switch (code) {
    case CantavoCore::Activity::kTaskOpenFile:
    case CantavoCore::Activity::kTaskNewFile:
    case CantavoCore::Activity::kTaskOpenFromFinder:
        activity->QueueTask(static_cast<int32_t>(code));
        break;
    case CantavoCore::Activity::kTaskFinishActivity:
        ::QuitButtonPressed();
        break;
    default:
        break;
    }
}
