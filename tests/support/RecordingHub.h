#pragma once
// The hub for tests: the core hub's own state, plus every receiver of the
// bridge, each of which logs every call it receives, in order, with its
// arguments as text. A view or controller operation answers what the test
// scripted for it (the empty answer otherwise); an operation addressed to
// the hub itself is logged too and answers what was scripted, or else what
// the core hub's state answers. The receivers are made from the operation
// lists, so no operation can miss its log.
//
//   RecordingHub bridge;
//   ScopedBridgeHub installed(&bridge);
//   bridge.Script("GetTouchCount", int32_t{2});
//   ... code under test ...
//   EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"GetTouchCount"}));
//   EXPECT_EQ(bridge.Calls()[0].args, ...);
//
// Arguments are logged as: integers and floats in decimal ("12", "0.5"),
// bools "true"/"false", strings as their text (wide ones narrowed, other
// characters as \u{hex}), pointers through RecordingHub::Format, points
// "(x,y)", sizes "(w x h)", rectangles "(x,y,w,h)", lists "[a|b]".
// Calls from any thread are logged.

#include "framework/resources/ResourceManager.h"
#include "hub/CoreHub.h"

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace TestSupport {

struct BridgeCall {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const BridgeCall&) const = default;
};

#define MELVANE_RECORDING_BASE(Class, Kind, Operations) , public Class

class RecordingHub : public CoreHub MELVANE_RECEIVERS_BUT_HUB_STATE(MELVANE_RECORDING_BASE) {
public:
    // Registered as the hub's receiver of every kind.
    RecordingHub();
    ~RecordingHub() override;

    // The answer of `operation` from now on; the type must be the operation's
    // result type exactly (int32_t, bool, Platform::CGRect ...).
    template <class T>
    void Script(const std::string& operation, T value)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_scripted[operation] = std::any(std::move(value));
    }

    // The hub then has no receiver of that kind: the bridge answers empty.
    template <class R>
    void Remove()
    {
        setReceiver<R>(nullptr);
    }
    // No receiver of any kind, the hub's own state included.
    void RemoveAllReceivers();

    // The manager is the process's resource manager while the hub lives.
    void ServeResourceManager(AppEngine::ResourceManager* manager);

    std::vector<BridgeCall> Calls() const;
    std::vector<std::string> CallNames() const;
    // The calls of one operation, in order.
    std::vector<BridgeCall> CallsTo(const std::string& operation) const;
    // Those from its `seen`-th call on (0: all): a loop that polls the log
    // keeps the count it has seen and reads only what came since, without
    // a copy of the whole log at each turn.
    std::vector<BridgeCall> CallsTo(const std::string& operation, size_t seen) const;
    size_t CountOf(const std::string& operation) const;
    void ClearCalls();

    static std::string Format(bool value);
    static std::string Format(int8_t value);
    static std::string Format(int32_t value);
    static std::string Format(uint32_t value);
    static std::string Format(int64_t value);
    static std::string Format(float value);
    static std::string Format(double value);
    static std::string Format(const std::string& value);
    static std::string Format(const std::wstring& value);
    static std::string Format(const std::vector<std::wstring>& value);
    // A list handed by pointer (a tool list): its ids, "null" for none.
    static std::string Format(const std::vector<int32_t>* value);
    // "tag:1|tag:0", in the order given.
    static std::string Format(const std::vector<MenuItemState>& value);
    static std::string Format(const Platform::CGPoint& value);
    static std::string Format(const Platform::CGSize& value);
    static std::string Format(const Platform::CGRect& value);
    static std::string Format(const void* pointer);

#define MELVANE_RECORD_HUB_STATE(C, kind, R, Name, Params, Args)                            \
    R Name Params override                                                                  \
    {                                                                                       \
        Record(#Name, FormatAll Args);                                                      \
        return HubAnswer<R>(#Name, [&]() -> R { return CoreHub::Name Args; });              \
    }
#define MELVANE_RECORD_VIEW(C, kind, R, Name, Params, Args) \
    R Name Params override                                  \
    {                                                       \
        Record(#Name, FormatAll Args);                      \
        return Scripted<R>(#Name);                          \
    }
#define MELVANE_RECORD_RECEIVER(Class, Kind, Operations) Operations(MELVANE_RECORD_VIEW, Class)

    MELVANE_HUB_STATE_OPERATIONS(MELVANE_RECORD_HUB_STATE, HubStateReceiver)
    MELVANE_RECEIVERS_BUT_HUB_STATE(MELVANE_RECORD_RECEIVER)

private:
    void Record(const char* operation, std::vector<std::string> args);
    void ReportWrongType(const std::string& operation, const std::type_info& wanted) const;

    template <class... Args>
    static std::vector<std::string> FormatAll(const Args&... args)
    {
        return {Format(args)...};
    }

    template <class T>
    std::optional<T> ScriptedIfAny(const std::string& operation)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_scripted.find(operation);
        if (it == m_scripted.end())
            return std::nullopt;
        if (const T* value = std::any_cast<T>(&it->second))
            return *value;
        ReportWrongType(operation, typeid(T));
        return T{};
    }

    template <class T>
    T Scripted(const std::string& operation)
    {
        if constexpr (std::is_void_v<T>)
            return;
        else
            return ScriptedIfAny<T>(operation).value_or(T{});
    }

    template <class T, class Core>
    T HubAnswer(const std::string& operation, Core core)
    {
        if constexpr (std::is_void_v<T>) {
            core();
        } else {
            if (std::optional<T> scripted = ScriptedIfAny<T>(operation))
                return *scripted;
            return core();
        }
    }

    mutable std::mutex m_mutex;
    std::vector<BridgeCall> m_calls;
    // Where each operation's calls stand in m_calls, in order.
    std::unordered_map<std::string, std::vector<size_t>> m_positions;
    std::map<std::string, std::any> m_scripted;
    std::unique_ptr<AppEngine::ScopedResourceManager> m_servedManager;
};

} // namespace TestSupport
