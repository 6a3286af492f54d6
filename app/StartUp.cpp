#include "app/StartUp.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "activity/engine/EditionActivity.h"
#include "app/AppFileHandler.h"
#include "app/ExportMenus.h"
#include "files/SongFormatSet.h"
#include "app/CantavoView.h"
#include "app/hub/Cantavo.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ResourceManager.h"
#include "instruments/ui/KeyboardView.h"
#include "notation/Notation.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/dispatch/QtMainQueue.h"
#include "platform/paths/Paths.h"

#include <QtGlobal>

#include <memory>

AppEngine::ResourceManager* StartResources(const std::string& folder)
{
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(folder.c_str());
    qInfo("Resource folder: %s", manager->GetFolder().c_str());
    manager->RegisterProgramKinds();
    manager->LoadResourceFolder();
    return manager;
}

namespace {

void AddPalettesMenu(QMainWindow& window, CantavoView& mainView)
{
    // Until the bottom panel's palette buttons exist, the window's menu opens each palette.
    static const struct {
        ToolSetID toolSet;
        const char* title;
    } kPalettes[] = {
        {kToolSetNoteRest, "Notes and Rests"}, {kToolSetAccidentals, "Accidentals"},
        {kToolSetArticulation, "Articulations"}, {kToolSetAction, "Actions"},
        {kToolSetClef, "Clefs"},                {kToolSetKey, "Keys"},
        {kToolSetKeySignature, "Key Signatures"}, {kToolSetMeter, "Meters"},
        {kToolSetBarline, "Bar Lines"},          {kToolSetMiscSymbol, "Symbols"},
        {kToolSetChord, "Chords"},               {kToolSetKeyBuilding, "Key Building"},
    };
    QMenu* menu = window.menuBar()->addMenu("Palettes");
    for (const auto& palette : kPalettes) {
        const ToolSetID toolSet = palette.toolSet;
        QObject::connect(menu->addAction(palette.title), &QAction::triggered,
                         [&mainView, toolSet] { mainView.openPaletteFromMenu(toolSet); });
    }
}

} // namespace

QAction* AddViewMenu(QMainWindow& window)
{
    QMenu* menu = window.menuBar()->addMenu("View");
    QAction* pageView = menu->addAction("Page View");
    pageView->setCheckable(true);
    // Printing, a song opened or the activity may change the view meanwhile:
    // the check shows the song's view whenever the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, pageView, [pageView] {
        const CantavoCore::Song* song = ::GetCurrentSong();
        pageView->setChecked(song && song->layout.viewMode == 2);
    });
    QObject::connect(pageView, &QAction::triggered, [](bool page) {
        if (CantavoCore::Song* song = ::GetCurrentSong())
            song->SetViewMode(page ? 2 : 1);
    });
    return pageView;
}

int RunProgram(const std::string& songToOpen)
{
    // Installed for the rest of the process and never freed: a timer tick
    // that ends after the event loop still finds a queue, which drops its
    // work once the application object is gone, instead of running it on
    // the timer's thread.
    static Platform::QtMainQueue* mainQueue = new Platform::QtMainQueue;
    Platform::MainQueue::Install(mainQueue);
    // The hub exists before the first bridge call; the core reaches it through the bridge.
    BridgeHub::Install(&Cantavo::cantavo()->bridgeHub());
    CantavoCore::SongFileFormats::Install(&CantavoCore::ProgramSongFormats());
    StartResources(Platform::ResourceFolder());
    Cantavo::cantavo()->core().SetSongToOpen(songToOpen);

    // The one notation controller, made with no song, and the view the score
    // is drawn on, in a scrolling area of the window.
    auto notation = std::make_unique<CantavoCore::Notation>();
    Cantavo::cantavo()->core().setNotation(notation.get());
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle("Melvane");
    window->resize(1200, 800);
    // The main view makes the scroll view, which makes the notation view; the hub keeps all three.
    auto* mainView = new CantavoView(window.get());
    NotationScrollView* scrollView = mainView->notationScrollView();
    scrollView->notationView()->setNotation(notation.get());
    Cantavo::cantavo()->setMainView(mainView);
    Cantavo::cantavo()->setNotationScrollView(scrollView);
    Cantavo::cantavo()->setNotationView(scrollView->notationView());
    // The on-screen instrument below the score; it plays the keys the score passes on.
    auto* keyboardView = new KeyboardView(QRect(0, 40, window->width(), KeyboardView::kHeight), mainView);
    mainView->placeKeyboardView(keyboardView);
    scrollView->notationView()->setKeyEventTarget(keyboardView);
    window->setCentralWidget(mainView);
    window->statusBar();
    AddPalettesMenu(*window, *mainView);
    // The file handler's panels open over the window.
    AppFileHandler fileHandler(window.get());
    Cantavo::cantavo()->core().setFileHandler(&fileHandler);
    // Page setup, printing and the sound export from the window's own menu,
    // until the shell's menus exist.
    QMenu* fileMenu = window->menuBar()->addMenu("File");
    AddSoundExportAction(*fileMenu);
    AddMusicXMLExportAction(*fileMenu);
    fileMenu->addSeparator();
    NotationView* printingView = scrollView->notationView();
    QObject::connect(fileMenu->addAction("Page Setup..."), &QAction::triggered,
                     [printingView] { printingView->doPageSetup(); });
    QAction* printAction = fileMenu->addAction("Print...");
    printAction->setShortcut(QKeySequence::Print);
    QObject::connect(printAction, &QAction::triggered, [printingView] { printingView->print(); });
    AddViewMenu(*window);
    window->show();
    // The user starts in the score editor's activity.
    std::unique_ptr<CantavoCore::Activity> activity = CantavoCore::LaunchEditionActivity();
    int result = QApplication::exec();
    // Stopped and destroyed while the hub, its timers and the main queue still
    // stand; the view and the controller leave the hub before it goes.
    activity.reset();
    Cantavo::cantavo()->setNotationView(nullptr);
    Cantavo::cantavo()->setNotationScrollView(nullptr);
    Cantavo::cantavo()->setMainView(nullptr);
    window.reset();
    Cantavo::cantavo()->core().setFileHandler(nullptr);
    Cantavo::cantavo()->core().setNotation(nullptr);
    notation.reset();
    BridgeHub::Install(nullptr);
    return result;
}

int MelvaneMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    const QStringList arguments = QApplication::arguments();
    return RunProgram(arguments.size() > 1 ? arguments.at(1).toStdString() : std::string());
}
