// The update check of the start screen: the version downloader asks the
// maker's web server for the newest version's code, and the message panel
// says whether a newer version exists. While a check is under way the panel
// listens for the downloader's event; a failed transfer or a reply that
// tells nothing ends the check quietly, leaving no listener behind.

#include "app/panes/RightPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "students/net/Downloader.h"
#include "students/net/VersionReply.h"

void RightPanel::checkForUpdates()
{
    if (!m_version_downloader) {
        m_version_downloader = std::make_unique<Downloader>();
        m_version_downloader->setFailureHandler([this] { forgetVersionListener(); });
    }
    // One transfer at a time: its reply answers this press too.
    if (m_version_downloader->transferring())
        return;
    if (!m_version_listener) {
        m_version_listener = std::make_unique<ShellListeners>(this);
        m_version_listener->listen(AppEngine::kEventVersionDataReceived, [this] { receivedVersionData(); });
    }
    if (!m_version_downloader->checkForUpdate())
        forgetVersionListener();
}

void RightPanel::receivedVersionData()
{
    if (!m_version_downloader)
        return;
    // A check started since the reply keeps listening for its own.
    if (!m_version_downloader->transferring())
        forgetVersionListener();
    const UpdateCheck::Answer answer = UpdateCheck::EvaluateReply(m_version_downloader->getCurrentStatus(),
                                                                  m_version_downloader->getCurrentData());
    if (answer != UpdateCheck::Answer::kNothing)
        ::ShowMessagePanel(UpdateCheck::MessageFor(answer));
}

void RightPanel::forgetVersionListener() { m_version_listener.reset(); }
