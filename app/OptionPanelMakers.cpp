#include "app/OptionPanelMakers.h"

#include "app/CantavoView.h"

#include "app/panes/HeaderHandles.h"
#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/options/LyricOptionsPanel.h"
#include "panels/options/ScoreInformationPanel.h"
#include "panels/options/transpose/TransposePanels.h"
#include "ui/hub/Cantavo.h"

namespace {

// The staff of the score header's active handle, else the song's active staff.
CantavoCore::Staff* ActiveHeaderStaff()
{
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
    void configureForStaff(int32_t staffId) override { LyricOptionsPanel::configureForStaff(staffId); }
};

} // namespace

void RegisterOptionPanels()
{
    HeaderView::setPanelMaker(HeaderView::Panel::LyricOptions,
                              [](int32_t staffId) -> QWidget* { return new HeaderLyricOptionsPanel(staffId); });
    CantavoView::registerPanelFactory(CantavoView::kScoreInfoPanel, [](const CantavoView::PanelSubject& subject) -> QWidget* {
        return subject.song ? new ScoreInformationPanel(subject.song, ::GetCurrentActivity()) : nullptr;
    });
    CantavoView::registerPanelFactory(CantavoView::kScoreTransposePanel, [](const CantavoView::PanelSubject& subject) -> QWidget* {
        return subject.song ? new ScoreTransposePanel(subject.song) : nullptr;
    });
    HeaderView::setPanelMaker(HeaderView::Panel::StaffTransforms, [](int32_t) -> QWidget* {
        CantavoCore::Song* song = ::GetCurrentSong();
        return song ? new StaffTransformsPanel(song, ActiveHeaderStaff) : nullptr;
    });
    HeaderView::setPanelMaker(HeaderView::Panel::ChordTranspose, [](int32_t) -> QWidget* {
        CantavoCore::Song* song = ::GetCurrentSong();
        return song ? new ChordTransposePanel(song) : nullptr;
    });
}
