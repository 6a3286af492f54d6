/*
 * Loads a folder's files into resources by extension and files them for lookup. Extensions must be
 * registered before the load, which passes over files of any other. Each loaded resource goes into
 * the owned list, which keeps it alive, and as a plain pointer into the activity list, the glyph
 * map or the general map; the numbered glyph index is then built from the glyph map. The process's
 * manager is an atomic pointer read without a lock, while making and destroying it are serialised
 * by a mutex.
 */
#include "framework/resources/ResourceManager.h"

#include "framework/bridge/InterfaceBridge.h"
#include "framework/files/FileHelpers.h"
#include "framework/resources/ResourceFactory.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace AppEngine {

namespace {
// The one place the process's manager is known: the hub, the items and the
// start-up all ask here, whichever of them came first. Read from timer threads.
std::atomic<ResourceManager*> g_current{nullptr};
// The manager CreateInstance made, if any.
ResourceManager* g_owned = nullptr;
// Held while g_owned changes, so two threads that call CreateInstance at once get the same
// manager.
std::mutex g_makeMutex;

// The number of a glyph file named "FON<number>.pdf" with the number written
// as std::to_string writes it; -1 for any other name. Numbers stay below
// 10,000: the glyph files count a few hundred.
int GlyphNumberOfName(const std::string& name)
{
    constexpr size_t kPrefix = 3;
    if (name.size() < 8 || name.size() > 12 || name.compare(0, kPrefix, "FON") != 0 ||
        name.compare(name.size() - 4, 4, ".pdf") != 0)
        return -1;
    // For "FON40.pdf", 9 characters, this takes 9 - 3 - 4 = 2 characters from position 3: "40".
    // The loop then makes 4 and 4 x 10 + 0 = 40.
    const std::string digits = name.substr(kPrefix, name.size() - kPrefix - 4);
    // "FON07.pdf" is refused, so it cannot take the slot of "FON7.pdf"; "FON0.pdf" is accepted.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}
}

ResourceManager::ResourceManager(const std::string& folderPath) : folder(folderPath)
{
    static std::atomic<uint64_t> nextSerial{1};
    serial = nextSerial++;
    // LoadActivity appends to the folder directly, so it has to end with a slash.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}

ResourceManager::~ResourceManager() = default;

ResourceManager* ResourceManager::CreateInstance(const char* folderPath)
{
    std::lock_guard<std::mutex> guard(g_makeMutex);
    // A manager set by Install counts too: it is returned, and the folder given here is ignored.
    if (ResourceManager* current = g_current.load())
        return current;
    ResourceFactory::Initialize();
    g_owned = new ResourceManager(folderPath ? folderPath : "");
    g_current.store(g_owned);
    return g_owned;
}

ResourceManager* ResourceManager::Instance()
{
    return g_current.load();
}

void ResourceManager::Install(ResourceManager* manager)
{
    // Only the pointer changes. The manager replaced is not deleted, and one made by
    // CreateInstance stays in g_owned for DestroyInstance.
    g_current.store(manager);
}

void ResourceManager::DestroyInstance()
{
    std::lock_guard<std::mutex> guard(g_makeMutex);
    // The pointer is cleared before the delete, so Instance does not go on returning a deleted
    // manager. A different, installed manager stays current.
    if (g_current.load() == g_owned)
        g_current.store(nullptr);
    delete g_owned;
    g_owned = nullptr;
}

void ResourceManager::RegisterProgramKinds()
{
    RegisterExtension(".png", kImageResource);
    RegisterExtension(".sf2", kMidiResource);
    RegisterExtension(".pdf", kPDFResource);
    RegisterExtension(".mv3", kSongResource);
    // The activities look their songs up as ".mv4" as well.
    RegisterExtension(".mv4", kSongResource);
    RegisterExtension(".act", kActivityResource);
}

void ResourceManager::RegisterExtension(const char* extension, int32_t typeCode)
{
    if (extension)
        extensions[extension] = typeCode;
}

int32_t ResourceManager::GetExtensionType(const std::string& extension) const
{
    auto it = extensions.find(extension);
    return it == extensions.end() ? -1 : it->second;
}

void ResourceManager::LoadResourceFolder()
{
    ResourceFactory::Initialize();
    std::vector<std::string> paths;
    ListFilesRecursive(folder, paths);
    // Sorted, so that which of two files of one name wins does not depend on the file system.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        size_t dot = path.rfind('.');
        if (dot == std::string::npos)
            continue;
        // The extension keeps its dot, as the registered keys do, and the match is case-sensitive:
        // ".PNG" does not match ".png".
        std::string extension = path.substr(dot);
        auto registered = extensions.find(extension);
        if (registered == extensions.end())
            continue;
        Resource* resource = ResourceFactory::CreateResource(registered->second);
        if (!resource)
            continue;
        // Owned before it is loaded, so it is freed even if Load throws, and stays alive when a
        // later file of the same name replaces it in a map.
        owned.emplace_back(resource);
        resource->Load(path.c_str());
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (extension == ".act") {
            // RegisterExtension can map ".act" to another kind. The cast then gives null, and the
            // resource is owned but filed nowhere; the glyph branch works the same way.
            if (auto* activity = dynamic_cast<ActivityResource*>(resource)) {
                activities.push_back(activity);
                activityCount = static_cast<int32_t>(activities.size());
            }
        } else if (extension == ".pdf") {
            if (auto* glyph = dynamic_cast<PDFResource*>(resource))
                glyphs[name] = glyph;
        } else {
            resources[name] = resource;
        }
    }
    numberedGlyphs.clear();
    for (const auto& [name, glyph] : glyphs) {
        const int number = GlyphNumberOfName(name);
        if (number < 0)
            continue;
        // The map runs in name order, not by number: "FON40.pdf" comes before "FON5.pdf". If 40
        // comes first the vector gets 41 slots, 5 then fits without growing, and numbers with no
        // file stay null.
        if (static_cast<size_t>(number) >= numberedGlyphs.size())
            numberedGlyphs.resize(static_cast<size_t>(number) + 1, nullptr);
        numberedGlyphs[static_cast<size_t>(number)] = glyph;
    }
}

Resource* ResourceManager::GetResource(const std::string& name) const
{
    auto it = resources.find(name);
    if (it != resources.end())
        return it->second;
    // Names with the bundle's folder ("Res/Keyboard Images/xmark.png") find
    // the file by its own name: resources are filed by file name.
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    it = resources.find(name.substr(slash + 1));
    return it == resources.end() ? nullptr : it->second;
}

Resource* ResourceManager::LookUpResource(const std::string& name) const
{
    return GetResource(name);
}

PDFResource* ResourceManager::GetPDFResource(const std::string& name) const
{
    auto it = glyphs.find(name);
    return it == glyphs.end() ? nullptr : it->second;
}

PDFResource* ResourceManager::GetNumberedGlyph(int number) const
{
    // Null for a number past the end and also for a gap between the loaded numbers.
    return number >= 0 && static_cast<size_t>(number) < numberedGlyphs.size()
               ? numberedGlyphs[static_cast<size_t>(number)]
               : nullptr;
}

ActivityResource* ResourceManager::LoadActivity(const std::string& name)
{
    if (auto* filed = dynamic_cast<ActivityResource*>(GetResource(name)))
        return filed;
    auto loaded = loadedActivities.find(name);
    if (loaded != loadedActivities.end())
        return loaded->second;
    auto activity = std::make_unique<ActivityResource>();
    activity->Load((folder + "Activities/" + name).c_str());
    // Taken before the move below empties the unique_ptr; the tables keep this plain pointer.
    ActivityResource* result = activity.get();
    owned.push_back(std::move(activity));
    loadedActivities[name] = result;
    // Joins the list that GetActivityByID searches, so a later search for this activity's id finds
    // it without coming back here.
    activities.push_back(result);
    activityCount = static_cast<int32_t>(activities.size());
    return result;
}

ActivityResource* ResourceManager::GetActivityByID(uint32_t id)
{
    for (ActivityResource* activity : activities)
        if (activity->GetActivityId() == id)
            return activity;
    // The name leads to the file, and the id of what was loaded is not compared. If the file could
    // not be read, the caller still gets an activity, which may carry another id.
    return LoadActivity(GetActivityName(id) + ".act");
}

MidiResource* ResourceManager::CreateMusicSynth()
{
    ResourceFactory::Initialize();
    auto* synth = dynamic_cast<MidiResource*>(ResourceFactory::CreateResource(kMidiResource));
    // The factory only constructs the sampler, so it is initialised here.
    if (synth)
        synth->Initialize();
    return synth;
}

ResourceManager* GetResourceManager()
{
    return ResourceManager::Instance();
}

CantavoCore::Song* LoadNumberedSongResource(int32_t number)
{
    ResourceManager* manager = GetResourceManager();
    if (!manager)
        return nullptr;
    auto* resource = dynamic_cast<SongResource*>(manager->GetResource("SonG" + std::to_string(number) + ".mv3"));
    if (!resource)
        return nullptr;
    // Makes GetSong parse again from the bytes kept since the load; the file is not read again.
    // Changes made to the earlier song are lost, and pointers to it from earlier calls are no
    // longer valid.
    resource->DeleteSong();
    return resource->GetSong();
}

} // namespace AppEngine
