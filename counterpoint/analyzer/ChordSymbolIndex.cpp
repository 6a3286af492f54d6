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
    // The last symbol at or before the beat; the first one when all lie after it.
    const auto after = std::upper_bound(m_beats.begin(), m_beats.end(), Beat16(beat));
    const size_t index = static_cast<size_t>(after - m_beats.begin());
    return m_chords[index == 0 ? 0 : index - 1];
}

uint32_t ChordSymbolIndex::NextChordTime(uint32_t tick) const
{
    if (!m_inBeatOrder)
        return m_song->GetNextChordTime(tick);
    BeatTable* beats = m_song->beatTable;
    if (!beats || m_chords.empty() || tick > static_cast<uint32_t>(INT32_MAX))
        return 0;
    const int32_t beat = beats->FindBeatAtTick(static_cast<int>(tick));
    if (beat == 0)
        return 0;
    const auto after = std::upper_bound(m_beats.begin(), m_beats.end(), Beat16(beat));
    if (after == m_beats.end() || *after <= 0)
        return 0;
    return static_cast<uint32_t>(beats->GetBeatStartTick(*after));
}

} // namespace CantavoCore
