#pragma once
// The registry of everything loaded from the resource folder: made once at
// start-up on the folder, it learns which extension means which kind, loads
// every file of a registered kind and finds resources by file name, and
// activities by id. Resources live until the process ends.

#include "framework/resources/ActivityResource.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/PDFResource.h"
#include "framework/resources/Resource.h"
#include "framework/resources/SongResource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CantavoCore {
class Song;
}

namespace AppEngine {

class ResourceManager {
public:
    // A manager on the folder (a "/" is added when missing), with empty
    // tables. The program has one, made by CreateInstance.
    explicit ResourceManager(const std::string& folder);
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    // Unique for the life of the process: a manager made where a freed one
    // stood has a new serial, so caches of its resources can tell them apart.
    uint64_t Serial() const { return serial; }

    // The process's manager: made on the folder the first time (the factory
    // initialised), returned unchanged after. The hub finds it whether it
    // was made before or after the hub.
    static ResourceManager* CreateInstance(const char* folder);
    // The process's manager, null before CreateInstance.
    static ResourceManager* Instance();
    // Makes a manager the caller keeps the process's manager (tests); null
    // takes it away. See ScopedResourceManager.
    static void Install(ResourceManager* manager);
    // Deletes the manager CreateInstance made, so that the next call makes a
    // new one (tests and headless runs that end).
    static void DestroyInstance();

    // The extensions of the program's resource folder and their kinds.
    void RegisterProgramKinds();

    // Maps an extension with its dot (".png") to a type code; again replaces it.
    void RegisterExtension(const char* extension, int32_t typeCode);
    // Loads every file under the folder whose extension is registered, in
    // sorted path order: of two files of one name the later one is found.
    void LoadResourceFolder();

    // The resource of that file name (not PDF glyphs or activities), or null;
    // a name with folders finds the file by its last part.
    Resource* GetResource(const std::string& name) const;
    Resource* LookUpResource(const std::string& name) const;
    // The PDF glyph of that file name ("FON40.pdf"), or null.
    PDFResource* GetPDFResource(const std::string& name) const;
    // The glyph "FON<number>.pdf" as GetPDFResource gives it, without
    // building the name: a note looks its head up at every change of pitch.
    PDFResource* GetNumberedGlyph(int number) const;
    // The activity resource of that name among the resources, or a new one
    // loaded from folder + "Activities/" + name and appended to the activity
    // list (returned even when its file could not be read). A name loaded
    // before gives the same resource.
    ActivityResource* LoadActivity(const std::string& name);
    // The first activity whose id matches; otherwise the one named by the main view.
    ActivityResource* GetActivityByID(uint32_t id);
    // A new initialised sampler for the caller to keep; not filed here.
    MidiResource* CreateMusicSynth();

    const std::string& GetFolder() const { return folder; }
    int32_t GetActivityCount() const { return activityCount; }
    const std::vector<ActivityResource*>& GetActivities() const { return activities; }
    // The registered type code of the extension, or -1.
    int32_t GetExtensionType(const std::string& extension) const;

private:
    uint64_t serial;
    std::string folder;
    std::map<std::string, Resource*> resources;
    std::map<std::string, int32_t> extensions;
    int32_t activityCount = 0;
    std::vector<ActivityResource*> activities;
    std::map<std::string, PDFResource*> glyphs;
    // The "FON<number>.pdf" glyphs by number, made again with every load.
    std::vector<PDFResource*> numberedGlyphs;
    // Activities that LoadActivity made, by name, so that a name asked for
    // again (an unknown id looked up again) finds the same resource, even an
    // empty one, instead of filing another.
    std::map<std::string, ActivityResource*> loadedActivities;
    // Everything loaded, including resources that a later file of the same
    // name hides: they stay alive for the process's lifetime.
    std::vector<std::unique_ptr<Resource>> owned;
};

// The process's resource manager (the one the hub holds), or null.
ResourceManager* GetResourceManager();

// Makes a manager the process's for the lifetime of the guard (tests).
class ScopedResourceManager {
public:
    explicit ScopedResourceManager(ResourceManager* manager) : m_previous(ResourceManager::Instance())
    {
        ResourceManager::Install(manager);
    }
    ~ScopedResourceManager() { ResourceManager::Install(m_previous); }
    ScopedResourceManager(const ScopedResourceManager&) = delete;
    ScopedResourceManager& operator=(const ScopedResourceManager&) = delete;

private:
    ResourceManager* m_previous;
};

// The song of "SonG<n>.mv3", read afresh (any earlier song of that resource
// deleted); it belongs to the resource. Null when there is no such resource.
CantavoCore::Song* LoadNumberedSongResource(int32_t number);

} // namespace AppEngine
