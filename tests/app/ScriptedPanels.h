#pragma once
// The file handler's panels answered as a user answers them, song files
// written by the program's own writer, and the document tabs as the window
// shows them: for the tests that open, save and leave songs in the main view.

#include "app/panes/PanelView.h"
#include "app/panes/TitleTabScrollView.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "files/FileHandler.h"
#include "files/SongFormatSet.h"
#include "tests/support/ScoreScript.h"
#include "ui/hub/Cantavo.h"

#include <QPointer>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// A staff of four quarter notes, C4 D4 E4 F4, in score script.
inline constexpr const char* kFourQuarters = "clef 4/4 q@180 q@188 q@196 q@203 |";

// The open panel picks `toOpen`, the save panel `saveTo` (empty: cancelled),
// and each save question takes the next scripted answer (none left:
// Cancel, or "Don't quit" at quit).
struct ScriptedPanels : FileHandler {
    std::string toOpen;
    std::string saveTo;
    std::deque<SaveAnswer> answers;
    std::vector<std::wstring> asked;
    int openPanels = 0;
    int savePanels = 0;

    void ChooseFileToOpen(OpenKind, std::function<void(const std::string&)> chosen) override
    {
        ++openPanels;
        if (!toOpen.empty())
            chosen(toOpen);
    }
    std::string ChooseSongFile(const std::wstring&) override
    {
        ++savePanels;
        return saveTo;
    }
    SaveAnswer Next(const std::wstring& title)
    {
        asked.push_back(title);
        if (answers.empty())
            return SaveAnswer::kCancel;
        const SaveAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void AskSaveChanges(const std::wstring& title, std::function<void(SaveAnswer)> answered) override
    {
        answered(Next(title));
    }
    SaveAnswer AskSaveChangesNow(const std::wstring& title) override { return Next(title); }
    SaveAnswer AskSaveChangesBeforeClosing(const std::wstring& title) override { return Next(title); }
};

// A song of one staff in the score script, written as a song file by the
// program's writer (naming the running activity, as a save from it does).
inline void WriteSongFile(const std::string& path, const std::string& script)
{
    CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
    CantavoCore::Song song;
    AppendScoredStaff(song, script);
    const std::vector<uint8_t> bytes = song.WriteToData();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The document tabs of the main view's bottom panel, left to right.
inline std::vector<TitleTabView*> Tabs()
{
    std::vector<TitleTabView*> tabs;
    auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
    if (TitleTabScrollView* bar = panel ? panel->getTitleTabBar() : nullptr)
        for (const QPointer<TitleTabView>& tab : bar->tabs())
            if (tab)
                tabs.push_back(tab);
    return tabs;
}

inline std::vector<std::wstring> TabTitles()
{
    std::vector<std::wstring> titles;
    for (TitleTabView* tab : Tabs())
        titles.push_back(tab->title().toStdWString());
    return titles;
}

} // namespace TestSupport
