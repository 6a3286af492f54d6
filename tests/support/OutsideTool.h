#pragma once
// Running a program of the machine from a test (a reader that checks what
// the program wrote): where it is, and its output and exit status.
//
//   if (!TestSupport::HasTool("midicsv")) GTEST_SKIP() << "midicsv is not installed";
//   TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + path + "'");

#include <string>

namespace TestSupport {

struct ToolRun {
    int status = -1;       // the exit status; -1 when it could not run
    std::string output;    // standard output (standard error is dropped)
};

// Whether `name` is an executable on the PATH.
bool HasTool(const std::string& name);
// Runs a shell command line and waits for it.
ToolRun RunTool(const std::string& command);
// Whether Debian's python3 (not a user's own) can import the module.
bool HasPythonModule(const std::string& module);
// Runs a Python script (given as text) under Debian's python3 with the
// arguments appended, each in single quotes.
ToolRun RunPython(const std::string& script, const std::string& arguments);
// A new empty folder under the system's temporary folder, ending in "/".
std::string MakeTemporaryFolder(const std::string& prefix);

// A temporary folder that is removed with everything in it when it goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix) : m_path(MakeTemporaryFolder(prefix)) {}
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace TestSupport
