// Copies of whole staves (undo snapshots, guide staves, extracted parts, the
// examples of activities) and the small settings that apply to a whole staff.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace CantavoCore {

Staff* Staff::Clone(Song* owner) const
{
    auto* copy = new Staff(owner);
    copy->CopySettings(*this);
    copy->CopyItems(*this);
    return copy;
}

void Staff::CopySettings(const Staff& source)
{
    options = source.options;
    // What a question's stash moved travels with the options it moved.
    stashedHiddenFlags = source.stashedHiddenFlags;
    beatCount = source.beatCount;
    showMeasureNumbers = source.showMeasureNumbers;
    midiChannel = source.midiChannel;
    currentItemType = source.currentItemType;

    std::copy(std::begin(source.spelling), std::end(source.spelling), std::begin(spelling));
    std::copy(std::begin(source.keySpelling), std::end(source.keySpelling), std::begin(keySpelling));
    clef = source.clef;
    key = source.key;
    meter = source.meter;

    textFontSize = source.textFontSize;
    keptSettingC = source.keptSettingC;
    labelFontSize = source.labelFontSize;
    labelStyle = source.labelStyle;
    repeatLabel = source.repeatLabel;
    labelFont = source.labelFont; // both staves hold it
    showLyricLines = source.showLyricLines;

    flags = source.flags;
    connections = source.connections;
    rangeMode = source.rangeMode;
    hasSelection = source.hasSelection;
    hideTextControls = source.hideTextControls;
    inSegment = source.inSegment;
    insertionIndex = source.insertionIndex;
    instrument = source.instrument;
    drawInSegment = source.drawInSegment;
    voiceLock = source.voiceLock;

    lyricBaseline = source.lyricBaseline;
    lyricLineCount = source.lyricLineCount;
    contentEnd = source.contentEnd;
    pageBreaks.clear();
    currentPageItem = nullptr;

    origin = source.origin;
    soundOn = source.soundOn;
    firstBeatInMeasure = source.firstBeatInMeasure;
    pickupRemainder = source.pickupRemainder;
    keptSettingE = source.keptSettingE;
    layoutWidth = source.layoutWidth;
    volume = source.volume;
    yPosition = source.yPosition;
    staffId = source.staffId;
    // itemCount stays the count of this staff's own chain: the items come
    // with CopyItems, and a count that names items the chain lacks would
    // mislead every walk that trusts it.

    keptSettingF = source.keptSettingF;
    vocalStyle = source.vocalStyle;
    highestVoice = source.highestVoice;
    accidentalState = source.accidentalState;
    label.clear();
    if (!source.label.empty())
        label = source.label;
    soundSuspended = source.soundSuspended;
    transposition = source.transposition;
}

namespace {

// Every item and chord member of the staff by its place: chain position and
// place in its chord (0 for the head).
std::map<const StaffItem*, std::pair<size_t, size_t>> Places(const Staff& staff)
{
    std::map<const StaffItem*, std::pair<size_t, size_t>> places;
    size_t position = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext(), ++position) {
        size_t member = 0;
        for (const StaffItem* m = item; m; m = m->GetNextInChord(), ++member)
            places.emplace(m, std::make_pair(position, member));
    }
    return places;
}

} // namespace

void Staff::CopyItems(const Staff& source)
{
    ClearItems();
    DeleteTextItems();
    CopyMusicItems(source);
    CopyTextItems(source);
    // A lyric follows the copy of its note, as it followed the note: an undo
    // or redo gives it back attached.
    if (!source.firstTextItem)
        return;
    const std::map<const StaffItem*, std::pair<size_t, size_t>> places = Places(source);
    std::vector<StaffItem*> chain;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        chain.push_back(item);
    auto* copy = firstTextItem;
    for (auto* text = source.firstTextItem; text && copy; text = static_cast<TextItem*>(text->GetNext()),
               copy = static_cast<TextItem*>(copy->GetNext())) {
        const auto place = places.find(text->anchorNote);
        if (place == places.end() || place->second.first >= chain.size())
            continue;
        StaffItem* note = chain[place->second.first];
        for (size_t k = 0; note && k < place->second.second; ++k)
            note = note->GetNextInChord();
        copy->anchorNote = note;
    }
}

void Staff::CopyMusicItems(const Staff& source)
{
    ClearItems();
    const uint32_t keptIndex = insertionIndex;
    const Song* sourceSong = source.song;
    for (StaffItem* item = source.firstItem; item; item = item->GetNext()) {
        StaffItem* copy = StaffItem::CloneUnlinked(item);
        if (!copy)
            continue;
        if (sourceSong && item == sourceSong->selection.copiedItemsMark && song)
            song->selection.copiedItemsMark = copy;
        copy->SetStaff(this);
        AppendItem(copy);
    }
    insertionIndex = keptIndex;
}

void Staff::CopyTextItems(const Staff& source)
{
    DeleteTextItems();
    // One pass, keeping the tail: every edit and undo copies the song, and a
    // long song with lyrics holds a syllable a note.
    TextItem* last = nullptr;
    for (auto* text = source.firstTextItem; text; text = static_cast<TextItem*>(text->GetNext())) {
        TextItem* copy = text->Clone();
        copy->SetStaff(this);
        copy->next = copy->previous = nullptr;
        StaffItem::AppendToChain(firstTextItem, last, copy);
    }
    RelinkTextItems();
}

StaffItem* Staff::CloneSelectedItemsDeselected() const
{
    StaffItem* first = nullptr;
    StaffItem* last = nullptr;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (!(item->flags & kItemSelected))
            continue;
        StaffItem* copy = StaffItem::CloneUnlinked(item);
        if (!copy)
            continue;
        copy->Deselect();
        if (last)
            last->next = copy;
        else
            first = copy;
        last = copy;
    }
    return first;
}

void Staff::AppendAndReindex(StaffItem* item)
{
    if (!item || ContainsItem(item))
        return;
    ReindexItems();
    LinkItemAfter(lastItem, item);
    ReindexItems();
}

void Staff::SetLabel(const std::wstring& text) { label = text; }

void Staff::SetKeyDefinition(const KeyDefinition& newKey)
{
    key = newKey;
    ResetAccidentalTable(key, accidentalState.data());
}

void Staff::ClearAllTies()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        item->ClearTies();
}

void Staff::SuspendSound()
{
    soundOn = 0;
    soundSuspended = 1;
}

void Staff::ResumeSound()
{
    if (soundSuspended)
        soundOn = 1;
    soundSuspended = 0;
}

void Staff::ResetBarSpacing()
{
    if (!firstItem)
        return;
    for (StaffItem* item = firstItem->GetNext(); item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            item->perMille = 1000;
}

void Staff::CopyFromGuideStaff(Staff* guide)
{
    guideStaff = guide;
    if (!guide)
        return;
    CopyMusicItems(*guide);
    // The copy keeps the guide's rhythm; the student gives the pitches.
    StaffItem* note = firstItem ? firstItem->GetNextNote() : nullptr;
    if (!note)
        return;
    insertionItem = note->GetPrevious();
    for (; note; note = note->GetNextNote())
        note->SetPitch(0);
}

} // namespace CantavoCore
