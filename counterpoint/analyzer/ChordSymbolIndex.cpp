#include "counterpoint/analyzer/ChordSymbolIndex.h"

#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

namespace {

// Beats of the chain compare as the 16-bit values they are stored as.
int16_t Beat16(int32_t beat) { return static_cast<int16_t>(beat); }

} // namespace

void ChordSymbolIndex::Build(const Song* song)
{
    Clear();
    m_song = song;
    if (!song)
        return;
    for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next) {
        if (!m_beats.empty() && chord->beat < m_beats.back())
            m_inBeatOrder = false;
        m_chords.push_back(chord);
        m_beats.push_back(chord->beat);
    }
}

void ChordSymbolIndex::Clear()
{
    m_lastAtOrBefore = SIZE_MAX;
    m_haveStarts = false;
    m_startsReached.clear();
    m_recordCount = 0;
    m_song = nullptr;
    m_chords.clear();
    m_beats.clear();
    m_inBeatOrder = true;
}

ChordObject* ChordSymbolIndex::At(int32_t beat) const
{
    if (!m_inBeatOrder)
        return m_song->FindChordAt(beat);
    const auto found = std::lower_bound(m_beats.begin(), m_beats.end(), Beat16(beat));
    return found != m_beats.end() && *found == Beat16(beat) ? m_chords[static_cast<size_t>(found - m_beats.begin())]
                                                            : nullptr;
}

ChordObject* ChordSymbolIndex::AtOrBefore(int32_t beat) const
{
    if (!m_inBeatOrder)
        return m_song->FindChordAtOrBefore(beat);
    if (m_chords.empty())
        return nullptr;
    // The last symbol at or before the beat; the first one when all lie after
    // it. A walk asks beat after beat: the last answer's stretch is tried first.
    const int16_t b = Beat16(beat);
    const size_t last = m_lastAtOrBefore;
    if (last < m_beats.size() && m_beats[last] <= b && (last + 1 == m_beats.size() || b < m_beats[last + 1]))
        return m_chords[last];
    const auto after = std::upper_bound(m_beats.begin(), m_beats.end(), b);
    const size_t index = static_cast<size_t>(after - m_beats.begin());
    if (index != 0)
        m_lastAtOrBefore = index - 1;
    return m_chords[index == 0 ? 0 : index - 1];
}

uint32_t ChordSymbolIndex::NextChordTime(uint32_t tick) const
{
    if (!m_inBeatOrder)
        return m_song->GetNextChordTime(tick);
    BeatTable* beats = m_song->beatTable;
    if (!beats || m_chords.empty() || tick > static_cast<uint32_t>(INT32_MAX))
        return 0;
    const int32_t beat = BeatAtTick(static_cast<int>(tick));
    if (beat == 0)
        return 0;
    const auto after = std::upper_bound(m_beats.begin(), m_beats.end(), Beat16(beat));
    if (after == m_beats.end() || *after <= 0)
        return 0;
    return static_cast<uint32_t>(beats->GetBeatStartTick(*after));
}

int32_t ChordSymbolIndex::BeatAtTick(int tick) const
{
    const std::vector<BeatRecord>& records = m_song->beatTable->records;
    if (records.empty())
        return 0;
    if (!m_haveStarts || m_recordCount != records.size()) {
        m_startsReached.resize(records.size());
        uint32_t reached = 0;
        for (size_t k = 0; k < records.size(); ++k)
            m_startsReached[k] = reached = std::max(reached, records[k].startTick);
        m_recordCount = records.size();
        m_haveStarts = true;
    }
    // The first record that starts after the tick is the first whose
    // largest start so far does.
    if (tick < 0)
        return 0; // record 0 starts at or after 0, so it already starts after the tick
    const auto after = std::upper_bound(m_startsReached.begin(), m_startsReached.end(), static_cast<uint32_t>(tick));
    if (after == m_startsReached.end())
        return static_cast<int32_t>(records.size());
    return std::max(static_cast<int32_t>(after - m_startsReached.begin()) - 1, 0);
}

} // namespace CantavoCore
