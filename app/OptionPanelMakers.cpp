/*
 * Registers the makers that build option panels on demand, some with the score header and some
 * with the main view. Each maker finds the song, staff or header when it is called, and most
 * return null when what they need is absent. Two small adapter classes join existing panels to the
 * interface through which the header reconfigures them. The staff panel gets callbacks for
 * reaching back to the header, so it needs no knowledge of the header itself.
 */
#include "app/OptionPanelMakers.h"

#include "app/CantavoView.h"

#include "app/panes/HeaderHandles.h"
#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "activity/engine/Activity.h"
#include "panels/options/LyricOptionsPanel.h"
#include "panels/options/ScoreInformationPanel.h"
#include "panels/options/StaffInfoPanel.h"
#include "panels/options/transpose/TransposePanels.h"
#include "ui/hub/Cantavo.h"

namespace {

// The staff of the score header's active handle, else the song's active staff.
CantavoCore::Staff* ActiveHeaderStaff()
{
    // Any missing link in this chain (no header view, no active handle, a handle without a staff)
    // falls through to the song's own active staff. The result can still be null.
    if (auto* header = dynamic_cast<HeaderView*>(Cantavo::cantavo()->headerView()))
        if (StaffHandleView* handle = header->getActiveStaffHandle())
            if (CantavoCore::Staff* staff = handle->getParentStaff())
                return staff;
    CantavoCore::Song* song = ::GetCurrentSong();
    return song ? song->activeStaff : nullptr;
}

// The lyric options panel as the header reconfigures it.
class HeaderLyricOptionsPanel : public LyricOptionsPanel, public HeaderStaffPanel {
public:
    using LyricOptionsPanel::LyricOptionsPanel;
    // The qualified call matters: an unqualified one would call this override again without end.
    void configureForStaff(int32_t staffId) override { LyricOptionsPanel::configureForStaff(staffId); }
};

// The staff panel as the score header keeps it.
class HeaderStaffInfoPanel : public StaffInfoPanel, public HeaderStaffPanel {
public:
    using StaffInfoPanel::StaffInfoPanel;
    void configureForStaff(int32_t staffId) override
    {
        // The header speaks in staff ids and the panel wants the staff, so the id is looked up in
        // the current song. An id that no staff carries leaves the panel as it was.
        CantavoCore::Song* song = ::GetCurrentSong();
        if (!song)
            return;
        for (CantavoCore::Staff* staff : song->staves)
            if (staff && staff->staffId == staffId)
                StaffInfoPanel::configureForStaff(staff);
    }
    // Bridges two names: the header asks through its interface, and the panel's own method does
    // the work.
    void resetStaffTranspositionLabel() override { resetTranspositionLabel(); }
};

// Gives null when the header view is absent or of another type, so callers test the result each
// time.
HeaderView* ScoreHeader() { return dynamic_cast<HeaderView*>(Cantavo::cantavo()->headerView()); }

} // namespace

void RegisterOptionPanels()
{
    HeaderView::setPanelMaker(HeaderView::Panel::LyricOptions,
                              [](int32_t staffId) -> QWidget* { return new HeaderLyricOptionsPanel(staffId); });
    CantavoView::registerPanelFactory(CantavoView::kScoreInfoPanel, [](const CantavoView::PanelSubject& subject) -> QWidget* {
        // The subject's song decides whether there is a panel; the activity is passed on as found.
        return subject.song ? new ScoreInformationPanel(subject.song, ::GetCurrentActivity()) : nullptr;
    });
    CantavoView::registerPanelFactory(CantavoView::kScoreTransposePanel, [](const CantavoView::PanelSubject& subject) -> QWidget* {
        return subject.song ? new ScoreTransposePanel(subject.song) : nullptr;
    });
    HeaderView::setPanelMaker(HeaderView::Panel::StaffTransforms, [](int32_t) -> QWidget* {
        CantavoCore::Song* song = ::GetCurrentSong();
        // ActiveHeaderStaff is passed as a function, not called here, so the panel can ask again
        // after another staff becomes active.
        return song ? new StaffTransformsPanel(song, ActiveHeaderStaff) : nullptr;
    });
    HeaderView::setPanelMaker(HeaderView::Panel::StaffInfo, [](int32_t) -> QWidget* {
        StaffInfoPanel::Host host;
        // The callbacks look the header up on each call instead of capturing it, so they hold no
        // pointer that could outlive it.
        host.configureHeader = [](CantavoCore::Song* song) {
            if (HeaderView* header = ScoreHeader())
                header->configure(song);
        };
        // The active staff's handle becomes the header's active handle first.
        const auto activate = [](HeaderView* header) {
            // The staff may have come from the song's fallback while the header had no active
            // handle; this brings the header into line. Without a staff or a handle for it, the
            // header stays as it is.
            if (CantavoCore::Staff* staff = ActiveHeaderStaff())
                if (StaffHandleView* handle = header->staffHandle(staff->staffId))
                    header->setActiveStaffHandle(handle);
        };
        // Activation comes before showing because the transposition and transforms makers in this
        // function work from ActiveHeaderStaff(); the other way round they could start from a
        // different staff.
        host.showStaffTranspositionPanel = [activate] {
            if (HeaderView* header = ScoreHeader()) {
                activate(header);
                header->showStaffTranspositionPanel();
            }
        };
        host.showStaffTransformsPanel = [activate] {
            if (HeaderView* header = ScoreHeader()) {
                activate(header);
                header->showStaffTransformsPanel();
            }
        };
        // With no activity running, every feature counts as available.
        const auto features = [](int32_t feature) {
            const CantavoCore::Activity* activity = ::GetCurrentActivity();
            return !activity || activity->IsFeatureAvailable(feature);
        };
        // Moving the host hands its callbacks to the panel; the local one is not used after this.
        return new HeaderStaffInfoPanel(ActiveHeaderStaff, features, Cantavo::cantavo()->thisProgram(), std::move(host));
    });
    HeaderView::setPanelMaker(HeaderView::Panel::StaffTransposition, [](int32_t) -> QWidget* {
        // The panel is built from the staff's own song, so a staff not attached to one gives no
        // panel.
        CantavoCore::Staff* staff = ActiveHeaderStaff();
        if (!staff || !staff->song)
            return nullptr;
        // The callback lets the transposition panel refresh a label that belongs to another panel,
        // with the header passing the request along; without a header it does nothing.
        return new StaffTranspositionPanel(staff->song, staff->staffId, [] {
            if (HeaderView* header = ScoreHeader())
                header->resetStaffTranspositionLabel();
        });
    });
    // Needs only a current song; no staff is looked up, and the id passed in is ignored.
    HeaderView::setPanelMaker(HeaderView::Panel::ChordTranspose, [](int32_t) -> QWidget* {
        CantavoCore::Song* song = ::GetCurrentSong();
        return song ? new ChordTransposePanel(song) : nullptr;
    });
}
