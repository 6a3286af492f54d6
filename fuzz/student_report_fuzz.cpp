// Reads any bytes as a student file, both ways (the data constructor and the
// reader), runs the record operations an activity calls with keys taken from
// the bytes, merges the two reports both ways and saves one, to a file
// handler that keeps nothing.
#include "activity/engine/Activity.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeHub.h"
#include "hub/CoreHub.h"
#include "students/StudentReport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct DiscardingHandler : FileHandler {
    bool WriteFile(const std::string&, const std::vector<uint8_t>&) override { return true; }
};

uint32_t Key(const uint8_t* data, size_t size, size_t at)
{
    uint32_t value = 0;
    for (size_t i = at; i < at + 4 && i < size; ++i)
        value = (value << 8) | data[i];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once and kept for the process: the reports reach the hub.
    static CoreHub* hub = [] {
        auto* made = new CoreHub;
        made->setFileHandler(new DiscardingHandler);
        return made;
    }();
    static ScopedBridgeHub* installed = new ScopedBridgeHub(hub);
    (void)installed;
    StudentReport constructed(std::vector<uint8_t>(data, data + size));
    StudentReport read;
    read.ReadFromData(data, static_cast<int32_t>(size));
    // Inputs of several megabytes too: reading and merging take time
    // proportional to the records, and a file of more than the bound is refused.
    CantavoCore::Activity activity;
    activity.identity.activityId = Key(data, size, 10);
    activity.exercise.currentSubactivity = static_cast<int32_t>(Key(data, size, 102) & 0xFF);
    activity.results.points = static_cast<int32_t>(Key(data, size, 20));
    CantavoCore::ExampleEntry entry;
    entry.id = Key(data, size, 14);
    entry.subactivityNumber = Key(data, size, 18) >> 24;
    read.LoadActivityProgress(activity);
    read.UpdateActivityRecord(activity);
    read.LoadSubactivityScore(activity);
    read.UpdateSubactivityRecord(activity);
    read.LoadExampleRecord(activity, entry);
    read.SaveExampleEntry(activity, entry);
    read.LoadExampleEntry(activity, entry);
    read.SetCurrentSubactivity(activity, read.GetCurrentSubactivity(activity));
    read.AddScoreEntry(activity);
    if (read.MergeInto(constructed))
        constructed.MergeInto(read);
    read.Save(true);
    read.DeleteActivityRecords(activity.identity.activityId);
    return 0;
}
