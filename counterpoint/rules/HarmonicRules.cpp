// The harmonic family's table (which check serves which bit of w6) and the
// conventions its checks share: the bass, intervals above it, where a fault
// is reported, and the slice row in the end pass.

#include "counterpoint/rules/HarmonicRules.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/IntervalTable.h"

#include <algorithm>

namespace CantavoCore {

std::vector<RuleEntry> HarmonicRuleChecks()
{
    using namespace Harmonic;
    constexpr RuleFamily kFamily = RuleFamily::kHarmonic;
    // Bits 7 and 14 are switches without a check; bits 8 and 18 share one
    // check, which runs for each of them that is set.
    return {
        {kFamily, BitIndex(kBeginAndEndWithPerfect), CheckPerfectAtTerminals},
        {kFamily, BitIndex(kNoFifthBelowCFAtTerminals), CheckFifthBelowCantusFirmus},
        {kFamily, BitIndex(kNoEmptyFifths), CheckEmptyFifths},
        {kFamily, BitIndex(kRequireThirdInClosing), CheckThirdInClosing},
        {kFamily, BitIndex(kRequireFifthOrFourth), CheckFifthOrFourthPresent},
        {kFamily, BitIndex(kNoDoubling), CheckDoubling},
        {kFamily, BitIndex(kNoDoubledMajorThird), CheckDoubledMajorThird},
        {kFamily, BitIndex(kRequireThreePitchClassesIn4Parts), CheckPitchClassCount},
        {kFamily, BitIndex(kNoDoublingLeadingTone), CheckDoubledLeadingTone},
        {kFamily, BitIndex(kResolveLeadingTone), CheckLeadingToneResolution},
        {kFamily, BitIndex(kAvoidCrossRelation), CheckCrossRelation},
        {kFamily, BitIndex(kNoTritoneCrossRelation), CheckTritoneCrossRelation},
        {kFamily, BitIndex(kAccentedHarmoniesPerfectOnly), CheckAccentedHarmonies},
        {kFamily, BitIndex(kWriteToSpecifiedHarmony), CheckSpecifiedHarmony},
        {kFamily, BitIndex(kRemainInMode), CheckRemainInMode},
        {kFamily, BitIndex(kRequireChordChanges), CheckChordChanges},
        {kFamily, BitIndex(kRequireTwoPitchClassesIn3Parts), CheckPitchClassCount},
    };
}

namespace Harmonic {

bool SoundsClass(const AnalyzerSlice& slice, int pitchClass)
{
    if (pitchClass <= 0)
        return false;
    for (const SliceVoice& voice : slice.voices)
        if (voice.pitch != 0 && PitchSlot(voice.pitch) == pitchClass)
            return true;
    return false;
}

void ReportAt(Analyzer& analyzer, StaffItem* note, int code)
{
    if (note && analyzer.Reports())
        note->ReportError(static_cast<uint32_t>(code));
}

void ReportAtSoundingNote(Analyzer& analyzer, const AnalyzerSlice& slice, int code)
{
    ReportAt(analyzer, analyzer.FindSoundingNote(&slice, nullptr), code);
}

void ReportAtVoice(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, int code)
{
    const SliceVoice* record = voice >= 0 && voice < kSliceVoiceCount ? &slice.voices[voice] : nullptr;
    if (record && record->item && !(record->staff && record->staff->IsEditLocked()))
        ReportAt(analyzer, record->item, code);
    else
        ReportAtSoundingNote(analyzer, slice, code);
}

const SliceChordInfo* CurrentRow(const Analyzer& analyzer)
{
    // Row 0 belongs to no slice: the end pass judges the last slice again,
    // so it reads that slice's row.
    size_t row = analyzer.sliceNumber;
    if (row == 0 && analyzer.sliceRowCount > 1)
        row = analyzer.sliceRowCount - 1;
    return row < analyzer.sliceChords.size() ? &analyzer.sliceChords[row] : nullptr;
}

int DegreeClass(const Analyzer& analyzer, int i)
{
    return i >= 0 && i < 8 ? PitchSlot(analyzer.scaleDegrees[i]) : 0;
}

KeyDefinition KeyOfFirstRecord(const AnalyzerSlice& slice)
{
    KeyDefinition key;
    if (slice.voices[0].item)
        slice.voices[0].item->GetKeyDefinition(&key);
    return key;
}

} // namespace Harmonic
} // namespace CantavoCore
