/*
 * Records calls as text so that tests can inspect them afterwards. The constructor registers the
 * hub as receiver for a list of classes, and Record appends each operation with its already
 * formatted arguments. One mutex guards both the call log and an index from operation name to log
 * positions, and queries return copies taken under it. The Format overloads turn argument values
 * into strings that can be compared.
 */
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace TestSupport {

RecordingHub::RecordingHub()
{
// Only Class is used here; each entry of the list expands to one setReceiver call pointing at this
// hub.
#define MELVANE_REGISTER_RECORDER(Class, Kind, Operations) setReceiver<Class>(this);
    MELVANE_RECEIVERS_BUT_HUB_STATE(MELVANE_REGISTER_RECORDER)
#undef MELVANE_REGISTER_RECORDER
}

RecordingHub::~RecordingHub()
{
    // Timers end while the receivers are still registered; after that no receiver may keep
    // pointing at the dying hub.
    EndTimers();
    RemoveAllReceivers();
}

void RecordingHub::RemoveAllReceivers()
{
#define MELVANE_REMOVE_RECEIVER(Class, Kind, Operations) setReceiver<Class>(nullptr);
    MELVANE_RECEIVERS(MELVANE_REMOVE_RECEIVER)
#undef MELVANE_REMOVE_RECEIVER
}

void RecordingHub::ServeResourceManager(AppEngine::ResourceManager* manager)
{
    // A second manager replaces the first; the process's own comes back with the hub's end.
    m_servedManager.reset();
    // The reset above must come first: assigning directly would build the new scope before
    // destroying the old one, whose restore would then undo the new manager.
    m_servedManager = std::make_unique<AppEngine::ScopedResourceManager>(manager);
}

std::vector<BridgeCall> RecordingHub::Calls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
}

std::vector<std::string> RecordingHub::CallNames() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> names;
    for (const BridgeCall& call : m_calls)
        names.push_back(call.name);
    return names;
}

std::vector<BridgeCall> RecordingHub::CallsTo(const std::string& operation) const
{
    // Takes no lock itself, because the overload locks the same non-recursive mutex.
    return CallsTo(operation, 0);
}

// Skips the first seen matches. With positions 0, 3 and 5 and seen 2, only the call at 5 is
// returned; a seen at or past the count gives an empty result.
std::vector<BridgeCall> RecordingHub::CallsTo(const std::string& operation, size_t seen) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<BridgeCall> calls;
    auto it = m_positions.find(operation);
    if (it == m_positions.end())
        return calls;
    for (size_t i = seen; i < it->second.size(); ++i)
        calls.push_back(m_calls[it->second[i]]);
    return calls;
}

size_t RecordingHub::CountOf(const std::string& operation) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_positions.find(operation);
    return it == m_positions.end() ? 0 : it->second.size();
}

void RecordingHub::ClearCalls()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
    // Both containers are cleared under one lock, since leftover positions would index past the
    // emptied log.
    m_positions.clear();
}

void RecordingHub::Record(const char* operation, std::vector<std::string> args)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The size before the push is the index the new call will get, so this line must precede the
    // append: the third call is stored as position 2.
    m_positions[operation].push_back(m_calls.size());
    m_calls.push_back(BridgeCall{operation, std::move(args)});
}

void RecordingHub::ReportWrongType(const std::string& operation,
                                            const std::type_info& wanted) const
{
    // ADD_FAILURE is non-fatal, so the test is marked failed but keeps running.
    ADD_FAILURE() << "the value scripted for " << operation << " is not of its result type "
                  << wanted.name();
}

std::string RecordingHub::Format(bool value)
{
    return value ? "true" : "false";
}

std::string RecordingHub::Format(int8_t value)
{
    return std::to_string(static_cast<int>(value));
}

std::string RecordingHub::Format(int32_t value)
{
    return std::to_string(value);
}

std::string RecordingHub::Format(uint32_t value)
{
    return std::to_string(value);
}

std::string RecordingHub::Format(int64_t value)
{
    return std::to_string(value);
}

std::string RecordingHub::Format(float value)
{
    return Format(static_cast<double>(value));
}

std::string RecordingHub::Format(double value)
{
    std::ostringstream out;
    // Default stream precision keeps six significant digits: 1234567.0 becomes 1.23457e+06, so
    // close values can format alike.
    out << value;
    return out.str();
}

std::string RecordingHub::Format(const std::string& value)
{
    return value;
}

std::string RecordingHub::Format(const std::wstring& value)
{
    std::string out;
    for (wchar_t c : value) {
        auto code = static_cast<uint32_t>(c);
        if (code >= 0x20 && code < 0x7F) {
            out.push_back(static_cast<char>(code));
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
            out += buffer;
        }
    }
    return out;
}

std::string RecordingHub::Format(const std::vector<std::wstring>& value)
{
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) {
        if (i)
            out += "|";
        out += Format(value[i]);
    }
    return out + "]";
}

std::string RecordingHub::Format(const std::vector<int32_t>* value)
{
    // Null stays distinct from an empty vector, which formats as [].
    if (!value)
        return "null";
    std::string out = "[";
    for (size_t i = 0; i < value->size(); ++i) {
        if (i)
            out += "|";
        out += Format((*value)[i]);
    }
    return out + "]";
}

std::string RecordingHub::Format(const std::vector<MenuItemState>& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i)
        out += (i ? "|" : "") + std::to_string(value[i].tag) + (value[i].enabled ? ":1" : ":0");
    return out;
}

std::string RecordingHub::Format(const Platform::CGPoint& value)
{
    return "(" + Format(value.x) + "," + Format(value.y) + ")";
}

std::string RecordingHub::Format(const Platform::CGSize& value)
{
    return "(" + Format(value.width) + " x " + Format(value.height) + ")";
}

std::string RecordingHub::Format(const Platform::CGRect& value)
{
    return "(" + Format(value.origin.x) + "," + Format(value.origin.y) + "," +
           Format(value.size.width) + "," + Format(value.size.height) + ")";
}

std::string RecordingHub::Format(const void* pointer)
{
    // Handled separately because the text %p prints is implementation-defined.
    if (!pointer)
        return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

} // namespace TestSupport
