// The program's file handler: the sound export's save panel answers a path
// that ends in ".wav" and creates nothing; a cancelled panel exports
// nothing; the menu's action exports the current song to the chosen path.
// From end to end: a song shown in the main window is exported from the
// window's menu, heard through FluidSynth and written into a WAVE file, then
// printed to PDF.

#include "app/AppFileHandler.h"

#include "activity/engine/Activity.h"
#include "app/CantavoView.h"
#include "app/MenuBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/audio/MusicDevice.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/files/FileAccess.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using TestSupport::RecordingHub;

// The save panel is replaced by a lambda, so no dialog appears and ExportSoundFile is tested on
// the typed path alone. An empty choice stays empty, which keeps a cancelled panel distinct from a
// path. An ending of ".wav" in lower or upper case is kept as typed; otherwise ".wav" is added and
// nothing is cut, so "/music/song.aiff" becomes "/music/song.aiff.wav". The last row shows that
// the dot counts: "/music/wav" has no such ending.
TEST(AppFileHandler, TheChosenSoundFileEndsInWav)
{
    struct Case {
        const char* chosen;
        const char* answered;
    } cases[] = {
        {"", ""},
        {"/music/song.wav", "/music/song.wav"},
        {"/music/song.WAV", "/music/song.WAV"},
        {"/music/song", "/music/song.wav"},
        {"/music/song.aiff", "/music/song.aiff.wav"},
        {"/music/wav", "/music/wav.wav"},
    };
    AppFileHandler handler;
    for (const Case& c : cases) {
        handler.askForSoundFile = [&] { return QString(c.chosen); };
        EXPECT_EQ(handler.ExportSoundFile(), c.answered) << c.chosen;
    }
}

// The alerts are looked up as children of the window, which works because the handler is given the
// window as their parent. The first id has a name the text can give; the second falls back to "A
// different activity".
TEST(AppFileHandler, TheWrongActivityAlertShowsOverTheWindowAndANewOneReplacesIt)
{
    QMainWindow window;
    AppFileHandler handler(&window);
    handler.ShowWrongTemplateAlert(0xF2FA722D);
    QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    // A QPointer turns null when its object is deleted, so it can be tested after the second
    // alert, where a plain pointer would dangle.
    QPointer<QMessageBox> first = boxes.front();
    EXPECT_EQ(first->text(), "Change activity");
    EXPECT_EQ(first->informativeText(),
              "The file you're opening was created by Second Species in 2 Parts and would work best with it.");
    EXPECT_EQ(first->buttons().size(), 1);
    handler.ShowWrongTemplateAlert(0x3849206D);
    // No event loop runs in the test before this check, so the old box has to be gone when the
    // call returns; one merely hidden would still be found among the window's children below.
    EXPECT_FALSE(first);
    boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front()->informativeText().contains("A different activity"));
}

// The recording bridge stands at the end of the export path, so the test needs no synthesizer: it
// counts the calls that arrive and reads the chosen path from the first argument.
TEST(AppFileHandler, TheMenuExportsTheCurrentSongWhereThePanelSaysAndNothingOnCancel)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge);
    const std::string folder = TestSupport::FreshTempFolder("app-file-handler");
    AppFileHandler handler;
    bridge.setFileHandler(&handler);
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    QMainWindow window;
    // The window takes ownership of its central widget, so the view is created with new and not
    // deleted here.
    auto* view = new NotationView(Platform::CGRect{{0, 0}, {400, 300}});
    window.setCentralWidget(view);
    MenuBar menus(window, *view, handler);
    QAction* action = menus.action(1020);
    ASSERT_NE(action, nullptr);

    // The cancelled round comes first; the single call counted after the second round then also
    // shows that the cancel left nothing behind to run later.
    handler.askForSoundFile = [] { return QString(); };
    action->trigger();
    EXPECT_EQ(bridge.CountOf("NotationPlaySoundExport"), 0u) << "cancelled";

    handler.askForSoundFile = [&] { return QString::fromStdString(folder + "take one"); };
    action->trigger();
    const auto calls = bridge.CallsTo("NotationPlaySoundExport");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(0), folder + "take one.wav");
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the panel creates no file";
    // The song and the handler are declared after the bridge and so are destroyed before it;
    // clearing both keeps the bridge from holding pointers to dead objects.
    bridge.SetCurrentSong(nullptr);
    bridge.setFileHandler(nullptr);
}

TEST(AppFileHandler, ASongShownInTheWindowIsExportedThroughFluidSynthIntoAWaveFileAndPrinted)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge, TestSupport::BuiltResourceDir());
    Platform::MusicDevice device(Platform::MusicDevice::Options{TestSupport::LinkedSoundBank(), true, 44100.0});
    // The skip returns from the test here, before the bridge has been given pointers to locals
    // that would have to be cleared.
    if (!device.HasBank())
        GTEST_SKIP() << "no General MIDI sound bank is installed";
    AppEngine::MidiResource sampler;
    sampler.Initialize();
    sampler.SetDevice(&device);
    bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    bridge.setMessagedActivity(&activity);
    const std::string folder = TestSupport::FreshTempFolder("app-sound-export");
    {
        // The window, its view and the file handler live in this inner block, so they are
        // destroyed while the sampler, the device and the activity they work with still exist.
        QMainWindow window;
        auto* view = new CantavoView(&window);
        window.setCentralWidget(view);
        window.resize(1000, 700);
        NotationView* notationView = view->notationScrollView()->notationView();
        // The main view's own controller, which the bridge reaches.
        CantavoCore::Notation& notation = *view->notation();
        notation.synth = &sampler;

        auto* song = new CantavoCore::Song;
        auto* staff = new CantavoCore::Staff(song);
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, "clef 4/4 q@180 q@184 |");
        staff->Reformat();
        // Two quarter notes of 500 ms each give the 1000 ms that the length of the finished file
        // is compared with.
        song->SetTempoPeriod(500);
        notation.SetSong(song);
        activity.songs.song = song;
        window.show();
        // The score is on screen: its staff lines and notes are drawn.
        const QImage shown = notationView->grab().toImage();
        // Pixels with a gray value under 100 of 255 count as ink. A loose lower limit shows that
        // something was drawn without tying the test to an exact picture.
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 200);

        AppFileHandler handler(&window);
        handler.askForSoundFile = [&] { return QString::fromStdString(folder + "from the window"); };
        bridge.setFileHandler(&handler);
        MenuBar menus(window, *notationView, handler);
        menus.action(1020)->trigger();
        EXPECT_TRUE(notation.IsSoundExporting());
        // In real time: the song lasts one second.
        EXPECT_TRUE(TestSupport::Eventually(
            [&] {
                // The polling also drives the export: each try runs the bridge's queued work and
                // Qt's events on this thread, which is otherwise only waiting.
                headless.mainQueue().Pump();
                QCoreApplication::processEvents();
                return !notation.IsSoundExporting();
            },
            15000));
        // The wait ends as soon as the exporting flag drops, so work queued in that last pass may
        // still be pending; one more pump runs it before the play record is checked.
        headless.mainQueue().Pump();
        EXPECT_EQ(notation.playRecord, nullptr);

        const Platform::SoundFileContents file = Platform::ReadSoundFile(folder + "from the window.wav");
        ASSERT_TRUE(file.ok);
        EXPECT_TRUE(file.pcm16);
        EXPECT_EQ(file.channels, 2);
        EXPECT_EQ(file.sampleRate, 44100);
        // At 44100 frames a second, frames / 44.1 is the length in milliseconds: 44100 frames give
        // 1000. The tolerance of 150 accepts about 37485 to 50715 frames.
        EXPECT_NEAR(file.frames / 44.1, 1000.0, 150.0);
        int loud = 0;
        // The two channels alternate in the samples, so a step of 2 reads one channel only. A
        // thousand samples above 300 are about 23 ms of sound, enough to rule out a silent file.
        for (size_t i = 0; i < file.samples.size(); i += 2)
            loud += std::abs(file.samples[i]) > 300 ? 1 : 0;
        EXPECT_GT(loud, 1000) << "the two notes sound in the file";

        // And printed, to a PDF file as the print dialog would choose.
        const std::string printed = folder + "printed.pdf";
        // The runner takes the place of the print dialog: it sets up the printer as a user would,
        // and returning true stands for accepting.
        notationView->setPrintDialogRunner([&printed](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(printed));
            return true;
        });
        notationView->print();
        std::error_code noSize;
        EXPECT_GT(std::filesystem::file_size(printed, noSize), 1000u) << noSize.message();
        notation.ClearSong();
        // The handler ends with this block but the bridge does not, so it is unregistered here and
        // not with the activity below.
        bridge.setFileHandler(nullptr);
    }
    bridge.setMessagedActivity(nullptr);
    bridge.SetCurrentActivity(nullptr);
    activity.Stop();
}

namespace {

// The folder a file panel shows when it comes up, and the name it proposes;
// the panel is cancelled at once.
struct PanelStart {
    QString folder;
    // The file name alone, without its folder; empty when the panel has nothing selected.
    QString proposed;
};

// Runs `ask`, which shows one panel (at once or in its own loop), and reads
// where the panel started before cancelling it.
PanelStart StartOfPanel(QWidget* window, const std::function<void()>& ask)
{
    PanelStart start;
    bool seen = false;
    auto readAndCancel = [&] {
        // Panels from earlier calls may still be children of the window, so hidden ones are passed
        // over. The folder and name are read before reject, which closes the panel and lets a
        // panel running its own loop return to its caller.
        for (QFileDialog* dialog : window->findChildren<QFileDialog*>()) {
            if (!dialog->isVisible())
                continue;
            start.folder = dialog->directory().absolutePath();
            const QStringList selected = dialog->selectedFiles();
            start.proposed = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
            seen = true;
            dialog->reject();
            return true;
        }
        return false;
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (readAndCancel())
            poll.stop();
    });
    // The timer has to run before the panel is asked for: a panel with its own event loop keeps
    // `ask` from returning, and only a timer firing inside that loop can read and cancel it. In
    // that case `seen` is already true when the wait below begins, and it ends at once.
    poll.start(10);
    ask();
    // A window-modal panel returns at once: it is read from here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000)) << "no panel came up";
    return start;
}

} // namespace

TEST(AppFileHandler, EveryFilePanelStartsInTheDocumentsFolderOrElseInTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME belongs to the whole process, so the old value is kept to be put back at the end.
    // Pointing it at a temporary folder makes the fallback folder known.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // The name differs from the usual "Documents", so the first round passes only if the panels
    // follow the configured folder.
    const QString documents = home.path() + "/Papers";
    const QString missing = home.path() + "/Documents";
    // This path exists but is no folder, so the third round fails if the panels check only for
    // existence.
    QFile file(home.path() + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QMainWindow window;
    AppFileHandler handler(&window);
    // The two open panels hand their answer to a callback, the other four return it; wrapping each
    // in a function without arguments lets StartOfPanel treat them alike.
    struct Panel {
        const char* name;
        std::function<void()> ask;
        const char* proposed; // nullptr: the panel proposes no name
    } panels[] = {
        {"Open", [&] { handler.askForFileToOpen(FileHandler::OpenKind::kSong, [](const QString&) {}); }, nullptr},
        {"Import MIDI", [&] { handler.askForFileToOpen(FileHandler::OpenKind::kMIDI, [](const QString&) {}); },
         nullptr},
        {"Save", [&] { handler.askForSongFile("Tune.mv4"); }, "Tune.mv4"},
        {"Export sound", [&] { handler.askForSoundFile(); }, nullptr},
        {"Export MusicXML", [&] { handler.askForMusicXMLFile("Tune"); }, "Tune"},
        {"Export MIDI", [&] { handler.askForMIDIFile("Tune"); }, "Tune"},
    };
    struct Documents {
        const char* what;
        bool made;
        QString folder;   // what DocumentsFolder answers
        QString expected; // where every panel starts
    } rounds[] = {
        {"an existing Documents folder", true, documents, documents},
        {"a Documents folder that is not there", false, missing, home.path()},
        {"a file where the Documents folder should be", false, home.path() + "/notes.txt", home.path()},
    };
    // Three rounds of six panels make 18 starts. The folder is set before the panels of a round
    // are shown, and it is created only where `made` is true.
    for (const Documents& round : rounds) {
        if (round.made) {
            ASSERT_TRUE(QDir().mkpath(round.folder));
        }
        Platform::SetDocumentsFolder(round.folder.toStdString());
        for (const Panel& panel : panels) {
            const PanelStart start = StartOfPanel(&window, panel.ask);
            EXPECT_EQ(start.folder.toStdString(), round.expected.toStdString()) << panel.name << " with " << round.what;
            if (panel.proposed) {
                EXPECT_EQ(start.proposed.toStdString(), panel.proposed) << panel.name << " with " << round.what;
            }
        }
        EXPECT_FALSE(QFileInfo::exists(missing)) << "no panel makes the folder it fell back from";
    }
    // The temporary home is deleted when the test ends, so neither the documents folder nor HOME
    // may go on naming a path inside it for the tests that follow.
    Platform::SetDocumentsFolder(std::string());
    qputenv("HOME", oldHome);
}
