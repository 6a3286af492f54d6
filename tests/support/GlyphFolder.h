#pragma once
// The built resource folder's glyph files, loaded once per process into a
// resource manager that a recording hub serves as the process's:
//
//   RecordingHub bridge;
//   ScopedBridgeHub installed(&bridge);
//   TestSupport::ServeBuiltGlyphs(bridge);
//   ... items now find "FON<n>.pdf" through the resource manager ...

namespace AppEngine {
class ResourceManager;
}

namespace TestSupport {

class RecordingHub;

// The process's manager of the built folder's PDF glyphs (made on first use).
AppEngine::ResourceManager* BuiltGlyphManager();
// Makes it the process's resource manager while the hub lives.
void ServeBuiltGlyphs(RecordingHub& bridge);

} // namespace TestSupport
