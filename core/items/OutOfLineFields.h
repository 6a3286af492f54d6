#pragma once
// Fields an item seldom sets, kept out of line so that the passes over every
// item of a song walk fewer bytes: the record is made on the first write of
// a value other than its default, and reads give the defaults while there
// is none. Copies copy the record.

#include <concepts>
#include <memory>

namespace CantavoCore {

template <typename Fields>
class OutOfLineFields {
public:
    OutOfLineFields() = default;
    OutOfLineFields(const OutOfLineFields& other) : fields(other.fields ? std::make_unique<Fields>(*other.fields) : nullptr) {}
    OutOfLineFields& operator=(const OutOfLineFields& other)
    {
        if (this != &other)
            fields = other.fields ? std::make_unique<Fields>(*other.fields) : nullptr;
        return *this;
    }

    const Fields& Get() const { return fields ? *fields : kDefaults; }
    bool Has() const { return fields != nullptr; }
    Fields& ForWrite() { return fields ? *fields : Make(); }
    // Sets one field, making no record to hold its default.
    template <typename T, typename V>
    void Set(T Fields::*field, V value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (!fields && static_cast<T>(value) == kDefaults.*field)
                return;
        }
        ForWrite().*field = static_cast<T>(value);
    }

private:
    [[gnu::noinline]] Fields& Make()
    {
        fields = std::make_unique<Fields>();
        return *fields;
    }

    static inline const Fields kDefaults{};
    std::unique_ptr<Fields> fields;
};

} // namespace CantavoCore
