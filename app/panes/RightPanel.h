#pragma once
// The right panel: the start screen that slides over the main view from the
// right, and, once it has slid away, the 40-point strip at the right edge
// with the open/close button and the view, Undo, Redo and metronome buttons.
// It keeps the program-wide playback settings (tempo, metronome, divided
// beats, beat markers, metronome volume) that the tempo panel edits and
// playback reads, and runs the update check of its start screen.
//
// Open, it covers the main view and shows the start screen (logo, title,
// version line, "View instructions", "Check for updates" and, on a
// high-resolution screen, sample pages); closed, only the strip shows. It
// opens on kEventOpenRightPanel and closes on kEventCloseRightPanel, in a
// 1.0-second slide whose end frame is absolute, so a slide cut short by the
// other ends where it should.

#include "framework/bridge/Receivers.h"
#include "ui/hub/ShellListeners.h"
#include "ui/widgets/PanelAnimator.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {
class Activity;
class Song;
}
class Downloader;
class NSLabel;
class OSXButton;
class OSXDrawnButton;
class OSXImageView;
class PanelContentView;
class QScrollArea;

class RightPanel : public QWidget, public RightPanelReceiver {
public:
    static constexpr int kStripWidth = 40;
    static constexpr int kSlideMilliseconds = 1000;
    // The edition code of this build; the student records name their server folder with it.
    static constexpr int32_t kProgramIdentifier = 235;
    // Tags of the strip's buttons.
    static constexpr int kOpenCloseTag = 1185;
    static constexpr int kPanoramaTag = 1190;
    static constexpr int kPageViewTag = 1191;
    static constexpr int kUndoTag = 1055;
    static constexpr int kRedoTag = 1060;
    static constexpr int kMetronomeTag = 1205;
    // The tempo ranges kept: the song holds 1 to 32767 ms per quarter note.
    static constexpr int32_t kMinTempoPeriod = 1;
    static constexpr int32_t kMaxTempoPeriod = 32767;
    static constexpr int32_t kMinQNotesPerMinute = 2;
    static constexpr int32_t kMaxQNotesPerMinute = 60000;

    // Builds the open panel at the frame, registers it with the hub and the
    // bridge, and listens for the open and close events.
    RightPanel(const QRect& frame, QWidget* parent);
    ~RightPanel() override;

    // ---- actions of the panel's own controls
    // Open: fires close-right then open-bottom; closed: open-right then close-bottom.
    void quitButtonPressed();
    void viewInstructions();
    // The print command prints the score while the panel has the focus.
    void print();
    void checkForUpdates();
    void changeSamplePage();
    void panoramaViewButtonPressed();
    void pageViewButtonPressed();
    void undoButtonPressed();
    void redoButtonPressed();
    // Opens a new tempo panel, which replaces the one opened before.
    void tempoButtonPressed();

    // ---- position (main thread)
    void openWithAnimation();
    // Nothing unless the panel is open and has drawn.
    void closeWithAnimation();
    void hideViewsUnderPanel();
    void unhideViewsUnderPanel();
    float percentOpen() const { return m_percent; }
    void setPercentOpen(float percent) { m_percent = percent; }
    bool showingStartScreen() const { return m_showing_start_screen; }
    bool drawn() const { return m_drawn; }
    // Places the panel in the main view of that size: the whole width when
    // open (above the other panes), the strip at the right edge when closed.
    // A slide under way is left to end where it was sent.
    void placeInMainView(int width, int height);
    // The scroll view of the start screen follows the window: (40, 0, w - 40, h - 40).
    void windowResized(int width, int height);

    // ---- strip buttons
    void setShowTools(bool show);
    // 1 selects panorama; any other mode the page view.
    void setViewType(int32_t mode);
    void enableUndoButton();
    void disableUndoButton();
    void enableRedoButton();
    void disableRedoButton();
    // Undo and Redo follow the current song's counts.
    void resetUndoRedo();

    // ---- playback settings
    // Keeps q and 60000 / q, and gives the current song that period; q
    // outside 2 to 60000 is ignored (the period would leave 1 to 32767).
    void setTempoQNotesPerMinute(int32_t q);
    int32_t getTempoQNotesPerMinute() const { return m_tempo_qnotes_per_minute; }
    // Keeps the period only; values outside 1 to 32767 are ignored.
    void setTempoMSecsPerQNote(int32_t msecs);
    int32_t getTempoMSecsPerQNote() const { return m_tempo_msecs_per_qnote; }
    // The song's period and divided-ticks switch; the tempo per minute stays.
    void initTempo(CantavoCore::Song* song);
    // The user's switch: stored, shown, and given to the current song, which
    // then has a change to save.
    void setMetronomeState(bool on);
    bool getMetronomeState() const { return m_use_metronome; }
    void setDividedTicksState(bool on);
    bool getDividedTicksState() const { return m_use_divided_ticks; }
    // The user's switch: the current song's beat-marker option (which its
    // file keeps) follows, and the song has a change to save.
    void setBeatMarkersState(bool on);
    bool getBeatMarkersState() const { return m_show_beat_markers; }
    // Any value is stored; the current song's cached play record takes it.
    void setMetronomeVolume(int32_t volume);
    int32_t getMetronomeVolume() const { return m_metronome_volume; }

    // ---- others
    // Runs the quit sequence in a later turn of the main thread, never
    // inside the caller: the activity may be in a task, and the sequence runs
    // the song's queued tasks and may ask to save.
    void quitProgram();
    // The panel's only alert: the maker's web server cannot be reached.
    void showConnectionError(const std::wstring& message);
    int32_t getProgramIdentifier() const { return kProgramIdentifier; }
    void setEditionName();
    void setActivity(CantavoCore::Activity* activity) { m_activity = activity; }
    // Evaluates the update check's reply: the message panel says whether a
    // newer version exists; a reply the check does not accept shows nothing.
    void receivedVersionData();

    // ---- the start screen's parts (read by tests and the main view)
    static std::wstring versionLine();
    OSXButton* openCloseButton() const { return m_quit_activity_button; }
    OSXButton* panoramaViewButton() const { return m_panorama_view_button; }
    OSXButton* pageViewButton() const { return m_page_view_button; }
    OSXButton* undoButton() const { return m_undo_button; }
    OSXButton* redoButton() const { return m_redo_button; }
    OSXButton* tempoButton() const { return m_tempo_button; }
    OSXDrawnButton* updatesButton() const { return m_updates_button; }
    OSXDrawnButton* instructionsButton() const { return m_instructions_button; }
    OSXDrawnButton* samplePageButton() const { return m_sample_page_button; }
    NSLabel* versionLabel() const { return m_version_label; }
    NSLabel* titleLabel() const { return m_title_label; }
    // The start screen's line "Student: " and the current student's full name; empty without one.
    void setStudentName(const std::wstring& fullName);
    NSLabel* studentLabel() const { return m_student_label; }
    // The same line goes on with "Class account: " and the class-service
    // account the student's file belongs to; nothing without one.
    void setOrvellesName(const std::wstring& account);
    QScrollArea* scrollView() const { return m_scroll_view; }
    PanelContentView* contentView() const { return m_content_view; }
    const std::vector<OSXImageView*>& samplePages() const { return m_sample_pages; }
    int32_t currentSampleIndex() const { return m_current_sample_index; }
    // The sample page the content view shows, or null.
    OSXImageView* shownSamplePage() const;
    QWidget* tempoInfoPanel() const { return m_tempo_info_panel; }
    const PanelAnimator& animator() const { return m_animator; }
    Downloader* versionDownloader() const { return m_version_downloader.get(); }
    // Whether an update check waits for its reply.
    bool listeningForVersionData() const { return m_version_listener != nullptr; }

    // ---- receiver operations of the bridge
    int32_t GetTempoMSecsPerQNote() override { return getTempoMSecsPerQNote(); }
    void SetTempoMSecsPerQNote(int32_t msecs) override { setTempoMSecsPerQNote(msecs); }
    bool GetMetronomeState() override { return getMetronomeState(); }
    // The core shows a song's own switch: stored and shown, nothing marked.
    void SetMetronomeState(bool on) override;
    bool GetDividedTicksState() override { return getDividedTicksState(); }
    int32_t GetMetronomeVolume() override { return getMetronomeVolume(); }
    void SetShowTools(bool show) override { setShowTools(show); }
    void SetViewType(int32_t viewType) override { setViewType(viewType); }
    void SetActivity(CantavoCore::Activity* activity) override { setActivity(activity); }
    void EnableUndoButton(bool enabled) override { enabled ? enableUndoButton() : disableUndoButton(); }
    void EnableRedoButton(bool enabled) override { enabled ? enableRedoButton() : disableRedoButton(); }
    void ResetUndoRedo() override { resetUndoRedo(); }
    void RightPanelInitTempo(CantavoCore::Song* song) override { initTempo(song); }
    void RightPanelCloseWithAnimation() override { closeWithAnimation(); }
    void QuitProgram() override { quitProgram(); }
    void QuitButtonPressed() override { quitButtonPressed(); }
    float RightPanelPercentOpen() override { return percentOpen(); }
    void SetTempoQNotesPerMinute(int32_t q) override { setTempoQNotesPerMinute(q); }
    void ShowConnectionError(const std::wstring& message) override { showConnectionError(message); }
    void SetOrvellesName(const std::wstring& account) override { setOrvellesName(account); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeControls(int width, int height, bool highResolution);
    void makeStartScreen(int width, int height, bool highResolution);
    // The start screen in the part of a main view `height` high that the
    // bottom panel leaves free.
    void layOutStartScreen(int height);
    void showStudentLine();
    void makeStripButtons();
    // Stores and shows the metronome switch (the button's selected flag and
    // the main view's switch for playing).
    void showMetronomeState(bool on);
    // A slide has ended: where the panel stands now, the views follow.
    void openingCompleted();
    void closingCompleted();
    // The bottom panel goes directly above this panel.
    void putBottomPanelAbove();
    // The close asked for by event before the first draw runs after it.
    void runCloseAfterFirstDraw();
    void forgetVersionListener();

    float m_percent = 1.0f;
    bool m_drawn = false;
    int32_t m_tempo_msecs_per_qnote = 800;
    int32_t m_tempo_qnotes_per_minute = 75;
    std::unique_ptr<Downloader> m_version_downloader;
    OSXButton* m_quit_activity_button = nullptr;
    OSXButton* m_panorama_view_button = nullptr;
    OSXButton* m_page_view_button = nullptr;
    OSXButton* m_tempo_button = nullptr;
    OSXButton* m_undo_button = nullptr;
    OSXButton* m_redo_button = nullptr;
    OSXDrawnButton* m_updates_button = nullptr;
    OSXDrawnButton* m_instructions_button = nullptr;
    OSXDrawnButton* m_sample_page_button = nullptr;
    bool m_use_metronome = false;
    bool m_use_divided_ticks = false;
    bool m_show_beat_markers = false;
    int32_t m_metronome_volume = 80;
    bool m_showing_start_screen = true;
    QPointer<QWidget> m_tempo_info_panel;
    CantavoCore::Activity* m_activity = nullptr;
    QScrollArea* m_scroll_view = nullptr;
    PanelContentView* m_content_view = nullptr;
    std::vector<OSXImageView*> m_sample_pages;
    int32_t m_current_sample_index = 0;
    NSLabel* m_version_label = nullptr;
    NSLabel* m_title_label = nullptr;
    NSLabel* m_student_label = nullptr;
    std::wstring m_student_name;
    std::wstring m_class_account;
    OSXImageView* m_logo = nullptr;
    PanelAnimator m_animator{this};
    // A close that came by event before the first draw.
    bool m_close_after_first_draw = false;
    ShellListeners m_listeners{this};
    // The update check's listener, present while a check is under way.
    std::unique_ptr<ShellListeners> m_version_listener;
};
