// Writes an activity file from its text manifest: the manifest's values are
// put into an activity through the program's own operations, and the
// program's definition writer gives the bytes, which are read back before
// they are kept.
//
//   melvane_activity_files <manifest> <activity file>
//
// Manifest lines are "key = value"; blank lines and lines starting with '#'
// are skipped. Keys:
//   id       the activity id (decimal or 0x hex)
//   type     the activity type
//   title    the title
//   tempo    the default tempo, quarters a minute
//   tools    tool ids and tool-group codes, as the tool list chunk holds
//            them; the key may repeat, its entries add up
//   button   a play-bar button: its task code, then its label (up to six)
//   keyboard the keyboard kind (0 piano, 1 enharmonic, 2 and 3 fretboards)
//   latch    1: keys stay down until released
//   song     the embedded song: "grand staff" (treble and bass staves,
//            4/4, C major, four measure rests)
//   questionMode, performanceMode, answerKind
//            how the exercise asks, is answered and is graded, as the
//            settings chunk holds them
//   scoringMode how points are given (1 or 2; 0 keeps the scoring chunk
//            unread)
//   exam     an exam of that many questions (0: practice without an end);
//            an exam is scored, in mode 1 unless scoringMode says otherwise
//
// The edition's activity is written from Melvane.manifest into MVRes/; every
// other manifest beside it is an exercise, written into MVRes/Exercises/
// under its own name (resources/cmake/activities.cmake).

#include "activity/engine/Activity.h"
#include "activity/engine/EditionActivity.h"
#include "core/song/Song.h"
#include "files/song/SongFileWriter.h"
#include "framework/bytes/ByteOrder.h"
#include "hub/HeadlessSetUp.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CantavoCore::Activity;

int Fail(const std::string& what)
{
    std::fprintf(stderr, "melvane_activity_files: %s\n", what.c_str());
    return 1;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

uint32_t Number(const std::string& text, uint32_t highest)
{
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size() || value > highest)
        throw std::invalid_argument("\"" + text + "\" is not a number from 0 to " + std::to_string(highest));
    return static_cast<uint32_t>(value);
}

std::wstring Wide(const std::string& text)
{
    // Manifest texts are ASCII.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20)
            throw std::invalid_argument("\"" + text + "\" is not plain ASCII text");
    return std::wstring(text.begin(), text.end());
}

void PutBig16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

struct Manifest {
    std::map<std::string, std::string> values;
    std::vector<uint32_t> tools;
    std::vector<std::pair<uint16_t, std::wstring>> buttons;
};

Manifest ReadManifest(std::istream& in)
{
    static const char* const kSingleKeys[] = {"id",           "type",            "title",      "tempo",
                                              "keyboard",     "latch",           "song",       "questionMode",
                                              "performanceMode", "answerKind",   "exam",       "scoringMode"};
    Manifest manifest;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (equals == std::string::npos)
            throw std::invalid_argument(where + "expected \"key = value\"");
        const std::string key = Trim(text.substr(0, equals));
        const std::string value = Trim(text.substr(equals + 1));
        try {
            if (key == "tools") {
                std::istringstream words(value);
                std::string word;
                while (words >> word)
                    manifest.tools.push_back(Number(word, 0x7FFF));
            } else if (key == "button") {
                std::istringstream words(value);
                std::string task;
                words >> task;
                std::string label;
                std::getline(words >> std::ws, label);
                if (manifest.buttons.size() == 6)
                    throw std::invalid_argument("more than six buttons");
                manifest.buttons.emplace_back(static_cast<uint16_t>(Number(task, 0xFFFF)), Wide(label));
            } else if (std::find(std::begin(kSingleKeys), std::end(kSingleKeys), key) != std::end(kSingleKeys)) {
                if (!manifest.values.emplace(key, value).second)
                    throw std::invalid_argument("\"" + key + "\" given twice");
            } else {
                throw std::invalid_argument("unknown key \"" + key + "\"");
            }
        } catch (const std::logic_error& error) {
            throw std::invalid_argument(where + error.what());
        }
    }
    return manifest;
}

// The activity the manifest describes.
std::unique_ptr<Activity> MakeActivity(const Manifest& manifest)
{
    const auto value = [&manifest](const std::string& key) -> const std::string* {
        const auto found = manifest.values.find(key);
        return found == manifest.values.end() ? nullptr : &found->second;
    };
    auto activity = std::make_unique<Activity>();
    const std::string* id = value("id");
    if (!id)
        throw std::invalid_argument("the manifest gives no id");
    activity->identity.activityId = Number(*id, 0xFFFFFFFF);
    if (const std::string* type = value("type"))
        activity->identity.activityType = static_cast<uint16_t>(Number(*type, 0xFFFF));
    if (const std::string* title = value("title"))
        activity->identity.activityTitle = Wide(*title);
    if (const std::string* tempo = value("tempo"))
        activity->music.defaultTempo = Number(*tempo, 0xFFFF);
    // The tool lists through the chunk's own reader, so that the group codes
    // and the type's rules apply as they will when the file is read.
    if (!manifest.tools.empty()) {
        std::vector<uint8_t> body;
        PutBig16(body, 1);
        PutBig16(body, 1);
        PutBig16(body, static_cast<uint32_t>(manifest.tools.size()));
        for (const uint32_t tool : manifest.tools)
            PutBig16(body, tool);
        PutBig16(body, 0);
        activity->ReadToolLists(body.data(), static_cast<int32_t>(body.size()));
    }
    for (size_t i = 0; i < manifest.buttons.size(); ++i) {
        const auto& [task, label] = manifest.buttons[i];
        activity->playBar.playBarTasks[i] = task;
        for (size_t u = 0; u < label.size() && u < 31; ++u)
            activity->playBar.playBarLabels[i][u] = static_cast<uint16_t>(label[u]);
    }
    if (const std::string* mode = value("questionMode"))
        activity->exercise.questionMode = static_cast<uint16_t>(Number(*mode, 0xFFFF));
    if (const std::string* mode = value("performanceMode"))
        activity->exercise.performanceMode = static_cast<uint16_t>(Number(*mode, 0xFFFF));
    if (const std::string* kind = value("answerKind"))
        activity->exercise.answerKind = static_cast<uint16_t>(Number(*kind, 0xFFFF));
    if (const std::string* exam = value("exam")) {
        // An exam's question count is kept where a practice keeps its milestone.
        const uint32_t questions = Number(*exam, 0x7FFF);
        activity->results.timedRun = questions ? 1 : 0;
        activity->scoring.passThreshold = static_cast<int16_t>(questions);
        if (questions)
            activity->scoring.scoringMode = 1;
    }
    if (const std::string* mode = value("scoringMode"))
        activity->scoring.scoringMode = static_cast<uint16_t>(Number(*mode, 2));
    if (const std::string* keyboard = value("keyboard"))
        activity->timers.keyboardStyle = static_cast<uint16_t>(Number(*keyboard, 3));
    if (const std::string* latch = value("latch"))
        activity->timers.keyboardLatch = static_cast<uint16_t>(Number(*latch, 1));
    activity->identity.keyboardSettingsGiven = 1;
    if (const std::string* song = value("song")) {
        if (*song != "grand staff")
            throw std::invalid_argument("unknown song \"" + *song + "\"");
        CantavoCore::Song built;
        CantavoCore::BuildBlankGrandStaffSong(built);
        activity->songs.embeddedSong = CantavoCore::WriteSongFile(built);
        activity->songs.embeddedSongSize = static_cast<uint32_t>(activity->songs.embeddedSong.size());
        if (activity->songs.embeddedSong.empty())
            throw std::runtime_error("the song writer wrote nothing");
    }
    return activity;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: melvane_activity_files <manifest> <activity file>");
    std::ifstream in(argv[1]);
    if (!in)
        return Fail(std::string("cannot read ") + argv[1]);
    HeadlessSetUp headless;
    std::vector<uint8_t> bytes;
    try {
        std::unique_ptr<Activity> activity = MakeActivity(ReadManifest(in));
        uint32_t length = 0;
        const uint8_t* written = activity->RebuildDefinition(&length);
        if (!written)
            return Fail("the definition writer wrote nothing");
        bytes.assign(written, written + length);
        std::unique_ptr<Activity> back(Activity::CreateFromDefinition(bytes.data(), static_cast<int32_t>(bytes.size())));
        if (!back || back->identity.activityId != activity->identity.activityId)
            return Fail("the written definition does not read back");
    } catch (const std::exception& error) {
        return Fail(std::string(argv[1]) + ": " + error.what());
    }
    const std::string path = argv[2];
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return Fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return Fail("cannot write " + path);
    return 0;
}
