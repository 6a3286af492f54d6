#pragma once
// Blocks of records of one kind for the records items make one each of: a
// song read or laid out makes them one after another, and taken from blocks
// of their own they lie in that order, with no other allocations between
// them, for the walks that stream through them. Free records are kept in a
// list threaded through them; the blocks stay for the life of the process.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace CantavoCore {

template <class Record>
class RecordPool {
public:
    static void* Take()
    {
        RecordPool& pool = Instance();
        std::lock_guard<std::mutex> guard(pool.m_lock);
        if (!pool.m_free) {
            pool.m_blocks.push_back(std::make_unique<Slot[]>(kBlockSlots));
            Slot* block = pool.m_blocks.back().get();
            for (size_t i = kBlockSlots; i-- > 0;) {
                block[i].next = pool.m_free;
                pool.m_free = &block[i];
            }
        }
        Slot* slot = pool.m_free;
        pool.m_free = slot->next;
        return slot;
    }

    static void Give(void* record) noexcept
    {
        if (!record)
            return;
        RecordPool& pool = Instance();
        std::lock_guard<std::mutex> guard(pool.m_lock);
        auto* slot = static_cast<Slot*>(record);
        slot->next = pool.m_free;
        pool.m_free = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(Record) unsigned char bytes[sizeof(Record)];
    };
    static constexpr size_t kBlockSlots = 512;

    static RecordPool& Instance()
    {
        // Never destroyed: items that outlive the statics still give theirs back.
        static RecordPool* const pool = new RecordPool;
        return *pool;
    }

    std::mutex m_lock;
    Slot* m_free = nullptr;
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
};

} // namespace CantavoCore
