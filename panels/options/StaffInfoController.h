#pragma once
// What the staff information panel and the small panels it opens do apart
// from their widgets: which controls the running activity offers and where
// they stand, each option's and command's action on the staff, and the
// rules of the notation type, bracket, staff label and staff transposition
// choosers. Plain C++: the panels are thin Qt layers over these.
//
// The staff panel acts on the score header's active staff, looked up at
// each action. The small panels name their staff by id in the song that
// was open when they opened; once that song is closed or holds no staff of
// that id (the staff deleted, an undo) they act no more and close.

#include "panels/options/transpose/TransposeControllers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CantavoCore {
class Song;
class Staff;
} // namespace CantavoCore

namespace OptionPanels {

// The controls of the staff information panel.
enum class StaffControl {
    Title,
    SoundSwitch,
    VolumeSlider,
    VolumeText,
    MidiNote,
    VolumeCaption,
    Separator,
    InstrumentHeader,
    InstrumentTable,
    LinesCaption,
    FiveLines,
    OneLine,
    NoLines,
    ConnectBarlines,
    StaffConnections,
    ConnectAtLineEnds,
    HideTextControls,
    HideStaff,
    EditLock,
    MeasureNumbers,
    NoLabels,
    MoveableDo,
    FixedDo,
    DegreeNumbers,
    PitchNames,
    ExampleStaff,
    StudentStaff,
    PlaysWithStudent,
    NotationTypes,
    TranspositionText,
    ChangeTransposition,
    Transforms,
    Merge,
    Duplicate,
    AddStaff,
    DeleteStaff,
    Extract,
    AllTracks,
    OneTrack,
    TrackStepper,
    ResetPositions,
    RemoveBarlines,
    Reinterpret,
    EditLabel,
    Autobeam,
    Autobar,
    Autostem,
    LeftOutNote,
    EscHint,
};

struct PlacedControl {
    StaffControl control;
    int32_t x, y, width, height;
};

// Where the staff panel's controls stand, for a view `width` wide with the
// features the activity offers; y grows downward from the view's top.
struct StaffInfoLayout {
    using Features = std::function<bool(int32_t feature)>;
    static StaffInfoLayout Build(int32_t width, const Features& offered, int32_t edition);

    std::vector<PlacedControl> controls;
    int32_t height = 0;

    // The first control of the kind; null when it is not built.
    const PlacedControl* find(StaffControl control) const;
    bool has(StaffControl control) const { return find(control) != nullptr; }
};

// "Transposition: C4 sounds as " and the note that a written C4 sounds as.
std::wstring StaffTranspositionText(int32_t transposition);

class StaffInfoController {
public:
    using StaffFinder = std::function<CantavoCore::Staff*()>;
    // `findStaff` names the active staff at each action; the edition
    // decides the edit lock's rule.
    StaffInfoController(StaffFinder findStaff, int32_t edition);

    // The active staff now; null when there is none.
    CantavoCore::Staff* staff() const;

    // ---- options; each answers false when there is no staff
    bool setSoundOn(bool on);
    bool setVolume(int32_t volume);
    bool setLineCount(int32_t count);
    // The bar line connections: the check box of mode 0 switches between 0
    // and 2, the one of mode 1 between 1 and 2. Answers the new mode, -1
    // without a staff.
    int32_t toggleConnectBarlines();
    int32_t toggleConnectAtLineEnds();
    bool toggleHideTextControls();
    bool toggleHideStaff();
    bool toggleEditLock();
    bool toggleMeasureNumbers();
    bool setLabelling(int32_t mode);
    bool choseExampleStaff();
    bool choseStudentStaff();
    bool togglePlaysWithStudent();
    // Stops a paused play first; the notes take their glyphs again.
    bool setNotationType(int32_t type);

    // ---- commands
    // Stops a paused play (the commands that change the music do).
    static void stopPausedPlay();
    bool mergeStaves();
    // Queues the task on the running activity (a paused play stopped first).
    bool queueStaffTask(int32_t task);
    // Track 0: every track.
    bool extractPart(int32_t track);
    bool interpretAccidentals();
    bool autobeam();
    bool autobar();
    bool autostem();

    // ---- what the controls show
    static constexpr uint32_t kPlaysWithStudentBit = 1u << 1;
    static bool hidden(const CantavoCore::Staff& staff);
    static int32_t trackCount(const CantavoCore::Staff& staff);
    static bool mergeEnabled(const CantavoCore::Staff& staff);

private:
    // The staff, its change and the steps after it (unsaved, changed, redraw).
    bool change(bool markChanged, const std::function<void(CantavoCore::Staff&)>& edit);
    StaffFinder m_find_staff;
    int32_t m_edition;
};

// A panel of one staff, named by id in the song that was open.
class StaffPanelController : public SongPanelController {
public:
    StaffPanelController(CantavoCore::Song* song, int32_t staffId);
    int32_t staffId() const { return m_staff_id; }
    // The staff while it is still there; null (for ever) once it went.
    CantavoCore::Staff* staff() const;
    // Runs the edit on the staff and the steps after it; when the staff went
    // it runs nothing, the panel closes, and the answer is false.
    bool edit(unsigned steps, const std::function<void(CantavoCore::Staff&)>& change);

protected:
    bool StillValid() const override;

private:
    CantavoCore::Staff* find() const;
    int32_t m_staff_id;
};

// The bracket and brace chooser: one of bits 1 to 4 of the staff's
// connection word, or none.
class StaffConnectionsController : public StaffPanelController {
public:
    using StaffPanelController::StaffPanelController;
    static constexpr uint32_t kMarks[4] = {1u << 1, 1u << 2, 1u << 3, 1u << 4};
    // The choice shown: 0 to 3 for the first of bits 1 to 4 set, 4 for none.
    int32_t shownChoice() const;
    // Clears bits 1 to 4 of the word read now and sets the choice's bit
    // (none for 4); the other bits stay as they are.
    bool choose(int32_t choice);
};

// The staff label panel.
class StaffLabelController : public StaffPanelController {
public:
    static constexpr size_t kMaximumLength = 15; // UTF-16 units the song file keeps
    static constexpr int32_t kMinimumSize = 6;
    static constexpr int32_t kMaximumSize = 48;
    static constexpr uint16_t kBlue = 348;
    static constexpr uint16_t kDarkGray = 8;

    StaffLabelController(CantavoCore::Song* song, int32_t staffId);

    std::wstring text() const;
    int32_t fontSize() const { return m_font_size; }
    bool blue() const;
    bool repeats() const;

    bool toggleRepeat();
    bool toggleBlue();
    // Shown at once, before the text is applied.
    bool setFontSize(int32_t size);
    // A text (cut to 15 units) sets the label and its size; an empty one
    // removes the label and keeps the size.
    bool apply(const std::wstring& text);

private:
    int32_t m_font_size = 24;
};

// The staff transposition slider: what a written C4 sounds as.
class StaffTranspositionController : public StaffPanelController {
public:
    static constexpr int32_t kPositions = 18;
    static constexpr int32_t kTranspositions[kPositions] = {-69, -62, -54, -46, -39, -31, -23, -15, -8,
                                                            0,   8,   15,  23,  31,  39,  46,  54,  108};
    static constexpr int32_t kNone = 9;
    using StaffPanelController::StaffPanelController;

    // The position of the staff's transposition; 9 ("C4") for any other value.
    int32_t position() const;
    static int32_t positionOf(int32_t transposition);
    // The label under a tick ("Bb3").
    static std::wstring tickLabel(int32_t position);
    // Stops a paused play, then the staff sounds the position's
    // transposition at the next playback; a position outside 0 to 17 counts as 0.
    bool setPosition(int32_t position);
};

} // namespace OptionPanels
