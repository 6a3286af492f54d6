#pragma once
// Callback objects for numbered events and timer ticks. A listener holds only
// what its callable captured.

#include <cstring>
#include <type_traits>
#include <utility>

namespace AppEngine {

class ListenerBase {
public:
    // Called by FireEvent and by a timer tick.
    virtual void Fire() = 0;
    // Called by FireEvent1 with the address of its copy of the value.
    virtual void FireWithArgument(const void* argument) = 0;
    // Timers delete the listener they own through this base.
    virtual ~ListenerBase() = default;
};

// Calls its callable on Fire; ignores FireWithArgument.
template <typename F>
class Listener final : public ListenerBase {
public:
    explicit Listener(F callable) : m_callable(std::move(callable)) {}
    void Fire() override { m_callable(); }
    void FireWithArgument(const void*) override {}

private:
    F m_callable;
};

// Calls its callable with the value of type T that FireWithArgument's
// argument points to; ignores Fire. The value is copied out byte-wise, so a
// float listener on an event raised with a 64-bit value reads the value's
// first four bytes without breaking aliasing rules.
template <typename F, typename T>
class Listener1 final : public ListenerBase {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit Listener1(F callable) : m_callable(std::move(callable)) {}
    void Fire() override {}
    void FireWithArgument(const void* argument) override
    {
        if (!argument)
            return;
        T value;
        std::memcpy(&value, argument, sizeof(T));
        m_callable(value);
    }

private:
    F m_callable;
};

// new Listener with the callable type deduced: MakeListener([..] {..}).
template <typename F>
Listener<std::decay_t<F>>* MakeListener(F&& callable)
{
    return new Listener<std::decay_t<F>>(std::forward<F>(callable));
}

// new Listener1 with the callable type deduced: MakeListener1<uint64_t>([..](uint64_t v) {..}).
template <typename T, typename F>
Listener1<std::decay_t<F>, T>* MakeListener1(F&& callable)
{
    return new Listener1<std::decay_t<F>, T>(std::forward<F>(callable));
}

} // namespace AppEngine
