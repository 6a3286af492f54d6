#include "core/song/Song.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/BeatTable.h"
#include "core/song/HeldPlayRecord.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include "framework/resources/SongResource.h"

// The song resource holds its song through this deleter, since the resource
// stands below the song and cannot see its destructor.
void AppEngine::SongDeleter::operator()(CantavoCore::Song* song) const
{
    delete song;
}

namespace CantavoCore {

Song::Song()
{
    ClearTupletItemList();
    undo.changeStamp = undo.structureStamp = ::GetMilliseconds();
    RegisterListeners();
    ClearActivityIdRecords();
    ResetKeyedPositions();
    // The table reads the song's meter, tempo and staves: every field is set first.
    beatTable = new BeatTable(this);
}

Song::~Song()
{
    // A play record still stepping on the timer's thread must not reach the
    // song, its staves or the record itself once they go, so the record is
    // halted under the play lock even for an invisible play.
    if (playback.cachedPlayRecord) {
        PlayLockGuard guard;
        HeldPlayRecord::Stop(*playback.cachedPlayRecord);
    }
    if (::GetCurrentSong() == this) {
        // Its markers' views go with it.
        if (!errorViews.empty())
            ::RemoveErrorViews();
        ::SetCurrentSong(nullptr);
        ClearUndoHistory();
    } else {
        DeleteUndoSnapshots();
    }
    if (::GetFileHandlerSong() == this)
        ::ClearFileHandlerSong();
    if (::GetNotationSong() == this)
        ::DetachNotationSong();
    errorViews.clear();
    delete beatTable;
    beatTable = nullptr;
    DeleteChordChain();
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventPlayFromBeginning,
                                                  m_playFromBeginningListener.get());
    // The staves go in list order; pointers among them are cleared first so
    // that no staff is reached through another after it is gone.
    activeStaff = longestStaff = selection.staffToMerge = nullptr;
    for (Staff* staff : staves)
        delete staff;
    staves.clear();
    layout.systemStarts.clear();
    layout.systemHeights.clear();
    layout.systemOffsets.clear();
    layout.pageFirstSystems.clear();
    layout.keyedOffsets.clear();
    {
        PlayLockGuard guard;
        if (playback.cachedPlayRecord) {
            ::ForgetNotationPlayRecord(playback.cachedPlayRecord);
            HeldPlayRecord::Dispose(playback.cachedPlayRecord);
        }
        playback.cachedPlayRecord = nullptr;
    }
}

void Song::RegisterListeners()
{
    // Each song keeps its own entry, so that deleting one song (an undo
    // snapshot, a pattern song) leaves the others' entries in the list.
    if (m_playFromBeginningListener)
        return;
    m_playFromBeginningListener = std::make_unique<AppEngine::Listener<std::function<void()>>>(
        std::function<void()>([this] { PlayFromBeginningRequested(); }));
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventPlayFromBeginning, m_playFromBeginningListener.get());
}

void Song::ClearActivityIdRecords()
{
    document.activityRecord = SongActivityRecord{};
    document.secondActivityRecord = SongActivityRecord{};
}

void Song::DeleteUndoSnapshots()
{
    for (Song*& snapshot : undo.undoRing) {
        delete snapshot;
        snapshot = nullptr;
    }
    undo.undoRingIndex = undo.undoCount = undo.redoCount = 0;
}

void Song::ClearUndoHistory()
{
    DeleteUndoSnapshots();
    ::EnableUndoButton(false);
    ::EnableRedoButton(false);
}

void Song::PlayFromBeginningRequested()
{
    PlayFromStart();
}

void Song::ResetKeyedPositions()
{
    layout.keyedOffsets.clear();
    for (Staff* staff : staves)
        staff->ResetNoteAndRestX();
}

void Song::ClearTupletItemList()
{
    for (int i = 0; i < input.pendingTupletCount && i < 32; ++i)
        if (input.pendingTupletItems[i])
            input.pendingTupletItems[i]->SetTupletRatio(RhythmWord{});
    std::fill(std::begin(input.pendingTupletItems), std::end(input.pendingTupletItems), nullptr);
    input.pendingTupletCount = 0;
}

void Song::ForgetStaff(Staff* staff)
{
    if (!staff)
        return;
    for (Staff** named : {&activeStaff, &longestStaff, &selection.staffToMerge, &input.liveInputStaff})
        if (*named == staff)
            *named = nullptr;
    for (Staff* other : staves)
        if (other->guideStaff == staff)
            other->guideStaff = nullptr;
    // The song's pointers into the staff's items go with it.
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        staff->ForgetChordMembers(item);
        staff->ForgetItem(item);
    }
}

std::vector<std::wstring>* Song::CollectLabelTexts()
{
    auto* texts = new std::vector<std::wstring>;
    for (Staff* staff : staves)
        staff->CollectLabelTexts(*texts);
    return texts;
}

void Song::DeselectStaffItems()
{
    for (Staff* staff : staves)
        staff->DeselectAll();
    MarkChanged();
    ::SetControlSelectedState(false);
}

int32_t Song::FindSystemForPosition(int32_t x) const
{
    const SystemStartList& starts = layout.systemStarts;
    if (x < 0 || starts.empty() || starts.front() < 0)
        return 0;
    const size_t count = starts.size();
    // A start below its predecessor ends the run of increasing starts: the
    // system before it is the last the run can give.
    const size_t run = starts.FirstRunLength();
    const size_t above = static_cast<size_t>(std::upper_bound(starts.begin(), starts.begin() + run, x) - starts.begin());
    if (above >= 1 && above < run)
        return static_cast<int32_t>(above - 1);
    if (run < count)
        return static_cast<int32_t>(run - 1);
    // The last start is the end of the music, where the last system ends.
    return count >= 2 ? static_cast<int32_t>(count - 2) : 0;
}

int32_t Song::GetBeatPosition(int beat) const { return beatTable ? beatTable->GetBeatPosition(beat) : 0; }

int32_t Song::GetCurrentPageFirstSystem() const
{
    const int32_t page = layout.currentPage < 1 ? 1 : layout.currentPage;
    const size_t index = static_cast<size_t>(page - 1);
    return index < layout.pageFirstSystems.size() ? layout.pageFirstSystems[index] : 0;
}

float Song::GetCurrentPageTop()
{
    if (layout.currentPage < 1)
        layout.currentPage = 1;
    const int32_t top = GetSystemTop(GetCurrentPageFirstSystem());
    m_publishedPageTop.store(top, std::memory_order_release);
    return static_cast<float>(top);
}

FontRef Song::GetLabelFont()
{
    if (!m_labelFont)
        m_labelFont = ItemServices::SystemFont(12);
    return m_labelFont;
}

FontRef Song::GetScoreTextFont()
{
    if (!m_scoreTextFont)
        m_scoreTextFont = ItemServices::SystemFont(fonts.scoreTextFontSize);
    return m_scoreTextFont;
}

int32_t Song::GetSystemHeight(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= layout.systemHeights.size())
        return 250;
    return layout.systemHeights[static_cast<size_t>(systemIndex)];
}

int32_t Song::GetSystemLeftMargin(int32_t systemIndex) const
{
    const int32_t margin = systemIndex <= 0 ? layout.firstSystemLeftMargin : layout.systemLeftMargin;
    return layout.scoreScale * margin / 1000;
}

void Song::MarkChanged() { changed = 1; }

void Song::Refresh()
{
    if (layout.onScreen)
        ItemServices::RequestRedraw();
}

} // namespace CantavoCore
