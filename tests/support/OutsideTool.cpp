/*
 * Runs shell commands through popen, collecting their output and exit status, and builds the tool
 * check, the module check and the Python runner on that one call. Scripts go into a scratch folder
 * that lives until the interpreter has finished.
 */
#include "tests/support/OutsideTool.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace TestSupport {

namespace {
// Debian's interpreter: the modules Debian packages install are its own.
constexpr const char* kDebianPython = "/usr/bin/python3";
} // namespace

bool HasTool(const std::string& name)
{
    return RunTool("command -v '" + name + "' >/dev/null 2>&1").status == 0;
}

ToolRun RunTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: a command that exits with 3 yields 3, while
    // one ended by a signal yields -1.
    run.status = status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return run;
}

bool HasPythonModule(const std::string& module)
{
    if (!std::filesystem::exists(kDebianPython))
        return false;
    return RunTool(std::string(kDebianPython) + " -c 'import " + module + "'").status == 0;
}

ToolRun RunPython(const std::string& script, const std::string& arguments)
{
    const TemporaryFolder folder("melvane-python");
    const std::string path = folder.Path() + "script.py";
    {
        // The inner block closes the stream, so the whole script is on disk before the interpreter
        // reads it.
        std::ofstream out(path);
        out << script;
    }
    return RunTool(std::string(kDebianPython) + " '" + path + "' " + arguments);
}

std::string MakeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so pattern then names the new folder.
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern + "/";
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

} // namespace TestSupport
