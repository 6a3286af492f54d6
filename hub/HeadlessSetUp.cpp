/*
 * Builds the surroundings the core needs to run without a window and takes them down again. SetUp
 * fills only the places that are still empty and notes in flags what it made or installed. The
 * destructor undoes just that, so a caller's own view, formats or resource manager stay.
 */
#include "hub/HeadlessSetUp.h"

#include "framework/bridge/DrawingBridge.h"
#include "files/SongFormatSet.h"
#include "framework/resources/ResourceManager.h"

// The size argument is ignored: the font alone decides, as in GetTextSize.
Platform::CGSize HeadlessTextMeasure::GetWTextSize(const std::wstring& text, const Platform::Font* font,
                                                   int32_t /*size*/)
{
    return MeasureTextWithFont(text, font);
}

Platform::CGSize HeadlessTextMeasure::GetTextSize(const std::string& text, const Platform::Font* font)
{
    return MeasureTextWithFont(text, font);
}

HeadlessSetUp::HeadlessSetUp(const std::string& resourceFolder) : m_ownHub(std::make_unique<CoreHub>())
{
    m_hub = m_ownHub.get();
    SetUp(resourceFolder);
}

// The hub is borrowed: m_ownHub stays empty, and the caller's hub must outlive this object.
HeadlessSetUp::HeadlessSetUp(CoreHub& hub, const std::string& resourceFolder) : m_hub(&hub)
{
    SetUp(resourceFolder);
}

void HeadlessSetUp::SetUp(const std::string& resourceFolder)
{
    // A view the hub already has (a recording one) keeps its place.
    if (!m_hub->receiver<NotationViewReceiver>())
        m_hub->setReceiver<NotationViewReceiver>(&m_textMeasure);
    m_installedHub = std::make_unique<ScopedBridgeHub>(m_hub);
    // A test's own readers keep their place.
    if (!CantavoCore::SongFileFormats::Installed()) {
        CantavoCore::SongFileFormats::Install(&CantavoCore::ProgramSongFormats());
        m_installedFormats = true;
    }
    // An existing manager is used as it is, and folder is then not loaded.
    if (!resourceFolder.empty() && !AppEngine::ResourceManager::Instance()) {
        AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(resourceFolder.c_str());
        manager->RegisterProgramKinds();
        manager->LoadResourceFolder();
        m_madeResources = true;
    }
}

HeadlessSetUp::~HeadlessSetUp()
{
    // Work still queued may reach the hub and the resources: it runs first.
    m_mainQueue.Pump();
    if (m_madeResources)
        AppEngine::ResourceManager::DestroyInstance();
    // The hub is uninstalled after the resources go, so their teardown can still reach it.
    m_installedHub.reset();
    if (m_installedFormats)
        CantavoCore::SongFileFormats::Install(nullptr);
    // A borrowed hub lives on and must not keep a pointer to m_textMeasure, which dies with this
    // object.
    if (m_hub->receiver<NotationViewReceiver>() == &m_textMeasure)
        m_hub->setReceiver<NotationViewReceiver>(nullptr);
}

AppEngine::ResourceManager* HeadlessSetUp::resources() const
{
    return AppEngine::ResourceManager::Instance();
}
