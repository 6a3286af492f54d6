#pragma once
// A generated score written as a MusicXML file, to open in the program's
// window as an import; and the window shown at a size with the start screen
// gone, as a user finds it.

#include "tests/app/LaunchedView.h"

#include "app/panes/RightPanel.h"
#include "core/song/Song.h"
#include "files/export/MusicXMLExport.h"
#include "tests/support/GeneratedScore.h"

#include <QSize>

#include <fstream>
#include <string>
#include <vector>

// False when nothing could be written.
inline bool WriteGeneratedMusicXML(const std::string& path, int staves, int measures)
{
    CantavoCore::Song made;
    made.layout.onScreen = 0;
    TestSupport::FillGeneratedScore(made, staves, measures);
    made.RelayoutAll();
    const std::vector<uint8_t> xml = CantavoCore::ExportMusicXMLFile(made);
    if (xml.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(xml.data()), static_cast<std::streamsize>(xml.size()));
    return out.good();
}

inline void ShowWindowWithoutStartScreen(LaunchedView& launched, QSize size)
{
    launched.window->resize(size);
    launched.window->show();
    Settle(launched);
    launched.view->rightPanel()->closeWithAnimation();
    Settle(launched);
}
