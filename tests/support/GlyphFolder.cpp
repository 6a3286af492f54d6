#include "tests/support/GlyphFolder.h"

#include "framework/resources/ResourceFactory.h"
#include "framework/resources/ResourceManager.h"
#include "tests/support/RecordingBridgeTarget.h"
#include "tests/support/TestPaths.h"

namespace TestSupport {

AppEngine::ResourceManager* BuiltGlyphManager()
{
    static AppEngine::ResourceManager* manager = [] {
        AppEngine::ResourceFactory::Initialize();
        auto* made = new AppEngine::ResourceManager(BuiltResourceDir());
        made->RegisterExtension(".pdf", AppEngine::kPDFResource);
        made->LoadResourceFolder();
        return made;
    }();
    return manager;
}

void ServeBuiltGlyphs(RecordingBridgeTarget& bridge)
{
    bridge.Script("GetHubResourceManager", BuiltGlyphManager());
}

} // namespace TestSupport
