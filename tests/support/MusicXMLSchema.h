#pragma once
// Checking a MusicXML document against the schema of the shared test data
// with xmllint, offline through the schema's catalog.
//
//   SKIP_WITHOUT_TESTDATA(TestSupport::kMusicXMLSchemaFolder);
//   if (!TestSupport::HasTool("xmllint")) GTEST_SKIP() << "...";
//   EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(bytes), "");

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// The schema's folder under the shared test data.
inline constexpr char kMusicXMLSchemaFolder[] = "musicxml-schema/schema";

// xmllint's complaints about the document, empty when the schema accepts it.
std::string MusicXMLSchemaComplaints(const std::vector<uint8_t>& bytes);

} // namespace TestSupport
