#pragma once
// The built resource folder's glyph files, loaded once per process into a
// resource manager that a recording bridge target hands out as the hub's:
//
//   RecordingBridgeTarget bridge;
//   ScopedBridgeTarget installed(&bridge);
//   TestSupport::ServeBuiltGlyphs(bridge);
//   ... items now find "FON<n>.pdf" through the resource manager ...

namespace AppEngine {
class ResourceManager;
}

namespace TestSupport {

class RecordingBridgeTarget;

// The process's manager of the built folder's PDF glyphs (made on first use).
AppEngine::ResourceManager* BuiltGlyphManager();
// Scripts the target to answer the hub's resource manager with it.
void ServeBuiltGlyphs(RecordingBridgeTarget& bridge);

} // namespace TestSupport
