/*
 * Builds one resource manager over the built folder's PDF glyphs on first request and hands that
 * same manager to every hub passed in.
 */
#include "tests/support/GlyphFolder.h"

#include "framework/resources/ResourceFactory.h"
#include "framework/resources/ResourceManager.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

namespace TestSupport {

AppEngine::ResourceManager* BuiltGlyphManager()
{
    // The initializer runs once, even if threads race to the first call; the manager is not
    // deleted here, so no static destructor invalidates it at exit.
    static AppEngine::ResourceManager* manager = [] {
        AppEngine::ResourceFactory::Initialize();
        auto* made = new AppEngine::ResourceManager(BuiltResourceDir());
        made->RegisterExtension(".pdf", AppEngine::kPDFResource);
        made->LoadResourceFolder();
        return made;
    }();
    return manager;
}

void ServeBuiltGlyphs(RecordingHub& bridge)
{
    bridge.ServeResourceManager(BuiltGlyphManager());
}

} // namespace TestSupport
