/*
 * Puts the given bytes into a new temporary folder as a file, has xmllint validate that file
 * against the local schema, and returns an empty string when the exit status is 0.
 */
#include "tests/support/MusicXMLSchema.h"

#include "tests/support/OutsideTool.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <fstream>

namespace TestSupport {

std::string MusicXMLSchemaComplaints(const std::vector<uint8_t>& bytes)
{
    const std::string schema = TestDataFolder(kMusicXMLSchemaFolder);
    const std::string folder = MakeTemporaryFolder("musicxml-schema");
    const std::string path = folder + "document.musicxml";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xmllint opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const ToolRun run = RunTool("XML_CATALOG_FILES='" + schema + "/catalog.xml' xmllint --nonet --noout --schema '"
                                + schema + "/musicxml.xsd' '" + path + "' 2>&1");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run.status == 0 ? std::string() : "status " + std::to_string(run.status) + ": " + run.output;
}

} // namespace TestSupport
