#pragma once
// The start positions of the song's systems, read like a vector. It keeps
// where its first run of non-decreasing starts ends, so that finding the
// system of a position is a binary search: the texts of a long song ask it
// once each on every layout.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace CantavoCore {

class SystemStartList {
public:
    SystemStartList() = default;
    SystemStartList(std::initializer_list<int32_t> starts) : m_starts(starts) { FindRunEnd(); }
    SystemStartList& operator=(std::vector<int32_t> starts)
    {
        m_starts = std::move(starts);
        FindRunEnd();
        return *this;
    }
    SystemStartList& operator=(std::initializer_list<int32_t> starts) { return *this = std::vector<int32_t>(starts); }

    void assign(size_t count, int32_t value)
    {
        m_starts.assign(count, value);
        m_runEnd = count;
    }
    void push_back(int32_t start)
    {
        const bool extendsRun = m_runEnd == m_starts.size() && (m_starts.empty() || start >= m_starts.back());
        m_starts.push_back(start);
        if (extendsRun)
            m_runEnd = m_starts.size();
    }
    void clear()
    {
        m_starts.clear();
        m_runEnd = 0;
    }

    size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    int32_t operator[](size_t index) const { return m_starts[index]; }
    int32_t front() const { return m_starts.front(); }
    int32_t back() const { return m_starts.back(); }
    std::vector<int32_t>::const_iterator begin() const { return m_starts.begin(); }
    std::vector<int32_t>::const_iterator end() const { return m_starts.end(); }
    const std::vector<int32_t>& values() const { return m_starts; }
    operator const std::vector<int32_t>&() const { return m_starts; }
    friend bool operator==(const SystemStartList& list, const std::vector<int32_t>& starts)
    {
        return list.m_starts == starts;
    }
    friend bool operator==(const SystemStartList& a, const SystemStartList& b) { return a.m_starts == b.m_starts; }

    // The count of starts in the first run that never goes down: all of
    // them when none is below the one before.
    size_t FirstRunLength() const { return m_runEnd; }

private:
    void FindRunEnd()
    {
        m_runEnd = m_starts.empty() ? 0 : 1;
        while (m_runEnd < m_starts.size() && m_starts[m_runEnd] >= m_starts[m_runEnd - 1])
            ++m_runEnd;
    }

    std::vector<int32_t> m_starts;
    size_t m_runEnd = 0; // the first index whose start is below the one before, or the size
};

} // namespace CantavoCore
