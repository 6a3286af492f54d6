#pragma once
// The meter in force along a staff's chain, for a rising series of beats in
// one walk (the beat table asks it for every beat it appends).

#include "core/music/MeterDefinition.h"

namespace CantavoCore {

class StaffItem;

class MeterWalk {
public:
    explicit MeterWalk(StaffItem* first) : m_item(first) {}
    // A walk come to `at`, after `last`, holding `meter`.
    MeterWalk(StaffItem* at, StaffItem* last, const MeterDefinition& meter)
        : m_item(at), m_last(last), m_meter(meter)
    {
    }
    // The meter of the last time signature item before the first item past
    // the beat (a time signature that is itself that item counts); 4/4
    // without one. Beats must not decrease between calls. A negative beat
    // number met on an item is set to 0.
    // Items linked at the end of the chain since the last call are walked
    // too, also when that call had walked past the last item.
    // A walk that comes to `horizon` stops before it (see Next).
    MeterDefinition At(int beat, const StaffItem* horizon = nullptr);
    // The item the walk stands at; null past the last item.
    const StaffItem* Next() const { return m_item; }
    // Whether the walk has passed the last item.
    bool PassedAll() const { return !m_item && m_last; }
    // The item, no time signature, left the chain between `before` and
    // `after`: a walk that stands at it goes on from its neighbours.
    void Unlinked(const StaffItem* item, StaffItem* before, StaffItem* after)
    {
        if (m_item == item)
            m_item = after;
        if (m_last == item)
            m_last = before;
    }

private:
    StaffItem* m_item;
    StaffItem* m_last = nullptr; // the last item passed
    MeterDefinition m_meter;
};

} // namespace CantavoCore
