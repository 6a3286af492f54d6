// Reading a staff's item records: the time per record must not grow with
// the staff (each record is linked at the chain's or the chord's end without
// walking it). Two shapes of 10,000 and 100,000 records: a melody of
// beamed eighth notes with a bar line every eight notes, and one chord whose
// head is followed by 'LinN' members only. The complexity fit should read
// O(N).
//
// A damaged song's bar lines: by turns at beat 1 and at beat 32,767, each far
// one with a spacing (500 and 2000 per mille by turns), so that each spreads
// its spacing over every beat of the table; 50, 200 and 800 bar lines. The
// time per bar line must stay flat.
//
//   build/melvane_bench --benchmark_filter=ReadItemRecords

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ChunkedBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace CantavoCore;

namespace {

// The records of a staff holding the items, as its writer lays them out.
std::vector<uint8_t> RecordsOf(Staff& staff)
{
    auto* first = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    WriteItemRecords(first, staff.firstItem);
    uint32_t length = 0;
    uint8_t* flat = first->Flatten(&length);
    std::vector<uint8_t> bytes(flat, flat + length);
    delete[] flat;
    ChunkedBuffer::DeleteChain(first);
    return bytes;
}

std::vector<uint8_t> Melody(int64_t records)
{
    Staff staff;
    StaffItem* last = nullptr;
    for (int64_t i = 0; i < records; ++i) {
        StaffItem* item = nullptr;
        if (i % 9 == 8) {
            item = new StaffItemBar(kBarSingle);
        } else {
            auto* note = new StaffItemNote(kEighth, 180 + 8 * static_cast<int>(i % 7), kEighth, &staff);
            note->flags |= kItemBeamStart;
            item = note;
        }
        staff.LinkItemAfter(last, item);
        last = item;
    }
    return RecordsOf(staff);
}

std::vector<uint8_t> OneChord(int64_t records)
{
    Staff staff;
    auto* head = new StaffItemNote(kQuarter, 180, kQuarter, &staff);
    staff.AppendItem(head);
    StaffItem* tail = head;
    for (int64_t i = 1; i < records; ++i) {
        auto* member = new StaffItemNote(kQuarter, 188 + 8 * static_cast<int>(i % 20), kQuarter, &staff);
        tail->SetNextInChord(member);
        tail = member;
    }
    return RecordsOf(staff);
}

void ReadStaff(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    int64_t read = 0;
    for (auto _ : state) {
        Song song;
        auto* staff = new Staff;
        song.AppendStaff(staff);
        BoundedReader reader(bytes.data(), bytes.size());
        ItemReadContext context;
        context.staff = staff;
        read = ReadItemRecords(reader, context);
        benchmark::DoNotOptimize(staff->firstItem);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["chained"] = static_cast<double>(read);
}

void BM_ReadItemRecordsMelody(benchmark::State& state)
{
    ReadStaff(state, Melody(state.range(0)));
}

void BM_ReadItemRecordsOneChord(benchmark::State& state)
{
    ReadStaff(state, OneChord(state.range(0)));
}

std::vector<uint8_t> FarSpacedBars(int64_t bars)
{
    Staff staff;
    StaffItem* last = nullptr;
    for (int64_t i = 0; i < bars; ++i) {
        auto* bar = new StaffItemBar(kBarSingle);
        const bool far = i % 2 == 1;
        bar->beatNumber = far ? 32767 : 1;
        bar->perMille = !far ? 1000 : i % 4 == 1 ? 500 : 2000;
        staff.LinkItemAfter(last, bar);
        last = bar;
    }
    return RecordsOf(staff);
}

void BM_ReadItemRecordsFarSpacedBars(benchmark::State& state)
{
    ReadStaff(state, FarSpacedBars(state.range(0)));
}

} // namespace

BENCHMARK(BM_ReadItemRecordsFarSpacedBars)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadItemRecordsMelody)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadItemRecordsOneChord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
