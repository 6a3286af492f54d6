#pragma once
// The names of the counterpoint style's rule words and of the error codes
// the rules report. The style record keeps its ten words as w0 .. w9: even
// words hold rules, odd words the exceptions of the rules in the word
// before them, a set bit switches its rule or exception on. Each bit's
// comment is the title of the box that shows it in the family's style panel
// and, for an exception, the rules it relaxes.
// Files and reports keep these numbers: never renumber a value.

#include <bit>
#include <cstdint>

namespace CantavoCore {

// The position of a named bit in its word, as the rule tables count bits.
constexpr int BitIndex(uint32_t bit) { return std::countr_zero(bit); }

// w0, melodic rules.
enum MelodicRuleBits : uint32_t {
    // "Avoid leaps greater than a 5th"
    kMelodicLeapsGreaterThanFifth = 1u << 0,
    // "Avoid leaps greater than an octave"
    kMelodicLeapsGreaterThanOctave = 1u << 1,
    // "An octave leap should be both preceded and followed by notes within the octave"
    kMelodicBalanceOctaveLeaps = 1u << 2,
    // "Avoid successive leaps"
    kMelodicAvoidSuccessiveLeaps = 1u << 3,
    // "Limit allowed successive leaps to two"
    kMelodicLimitAllowedLeapsToTwo = 1u << 4,
    // "In three notes ascending, a leap should be followed by a smaller interval; the reverse in descending"
    kMelodicLeapOrder = 1u << 5,
    // "Avoid ascending leaps from accented notes"
    kMelodicAvoidAscendingLeapsFromAccented = 1u << 6,
    // "Compensate leaps of a 5th"
    kMelodicCompensateLeapsOfFifth = 1u << 7,
    // "Compensate leaps of a 6th"
    kMelodicCompensateLeapsOfSixth = 1u << 8,
    // "Ascending leaps >= 6th must compensate by step"; read by the sixth compensation only
    kMelodicCompensateByStepAscendingLeapsOfSixthOrMore = 1u << 9,
    // "Avoid chromatic movement"
    kMelodicAvoidChromaticMovement = 1u << 10,
    // "Avoid outlining a tritone or diminished 5th"
    kMelodicAvoidOutliningTritone = 1u << 11,
    // "Avoid repeating a pitch consecutively (e.g. don't write D, E, E, G)"
    kMelodicAvoidRepeatingPitch = 1u << 13,
    // "Avoid consecutive pitch pairs (e.g. C,D,C,D) unless rhythm changes"
    kMelodicAvoidConsecutivePitchPairs = 1u << 14,
    // "Octave"
    kMelodicTessituraOctave = 1u << 15,
    // "Tenth"
    kMelodicTessituraTenth = 1u << 16,
    // "Twelfth"
    kMelodicTessituraTwelfth = 1u << 17,
    // "Limit allowed successive leaps to three"
    kMelodicLimitAllowedLeapsToThree = 1u << 18,
    // "Compensate by step only"; read by the sixth compensation only
    kMelodicCompensateSixthsByStepOnly = 1u << 19,
};

// w1, melodic exceptions.
enum MelodicExceptionBits : uint32_t {
    // "Allow ascending 8va"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowAscending8va = 1u << 0,
    // "Allow descending 8va"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowDescending8va = 1u << 1,
    // "Allow ascending m6"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowAscendingMin6 = 1u << 2,
    // "Allow ascending m7"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowAscendingMin7 = 1u << 3,
    // "Allow dim7 desc. from 6"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowDescendingDim7 = 1u << 4,
    // "Allow ascending 9th"; relaxes kMelodicLeapsGreaterThanFifth, kMelodicLeapsGreaterThanOctave
    kMelodicAllowAscending9th = 1u << 5,
    // "Allow ascending 10th"; relaxes kMelodicLeapsGreaterThanFifth, kMelodicLeapsGreaterThanOctave
    kMelodicAllowAscending10th = 1u << 6,
    // "Allow if direction changes"; relaxes kMelodicAvoidSuccessiveLeaps
    kMelodicAllowSuccessiveWithDirectionChange = 1u << 7,
    // "Allow if outlining a triad"; relaxes kMelodicAvoidSuccessiveLeaps
    kMelodicAllowSuccessiveInTriad = 1u << 8,
    // "Allow if values are a beat or more"; relaxes kMelodicAvoidSuccessiveLeaps
    kMelodicAllowSuccessiveBeatOrMore = 1u << 9,
    // "Allow if they total less than an octave"; relaxes kMelodicAvoidSuccessiveLeaps
    kMelodicAllowSuccessiveWithinOctave = 1u << 10,
    // "Allow more if values are a beat or more"; relaxes kMelodicLimitAllowedLeapsToTwo,
    // kMelodicLimitAllowedLeapsToThree
    kMelodicAllowMoreIfBeatOrMore = 1u << 11,
    // "Allow otherwise if notes are a beat or more"; relaxes kMelodicLeapOrder
    kMelodicAllowLeapOrderBeatOrMore = 1u << 12,
    // "Allow otherwise if first note is offbeat"; relaxes kMelodicLeapOrder
    kMelodicAllowLeapOrderOffbeat = 1u << 13,
    // "Allow if values are a beat or more"; relaxes kMelodicAvoidAscendingLeapsFromAccented
    kMelodicAllowAscendingAccentedIfBeatOrMore = 1u << 14,
    // "Allow if descending"; relaxes kMelodicCompensateLeapsOfFifth
    kMelodicAllowUncompensatedDescendingFifth = 1u << 15,
    // "Allow if values are a beat or more"; relaxes kMelodicCompensateLeapsOfFifth
    kMelodicAllowUncompensatedFifthOfBeatOrMore = 1u << 16,
    // "Allow if values are a beat or more"; relaxes kMelodicCompensateLeapsOfSixth
    kMelodicAllowUncompensatedSixthOfBeatOrMore = 1u << 17,
    // "Allow if values are a beat or more"; relaxes kMelodicCompensateByStepAscendingLeapsOfSixthOrMore
    kMelodicAllowUncompensatedAscendingSixthOfBeatOrMore = 1u << 18,
    // "Allow chromatic half step (aug. or dim. unison)"; relaxes kMelodicAvoidChromaticMovement
    kMelodicAllowChromaticHalfstep = 1u << 19,
    // "Allow ascending aug. 2nd"; relaxes kMelodicAvoidChromaticMovement
    kMelodicAllowAscendingAug2nd = 1u << 20,
    // "Allow descending aug. 2nd"; relaxes kMelodicAvoidChromaticMovement
    kMelodicAllowDescendingAug2nd = 1u << 21,
    // "Allow dim. leap if compensated by step (excluding dim. 5th)"; relaxes kMelodicAvoidChromaticMovement
    kMelodicAllowDimLeapIfCompensated = 1u << 22,
    // "Allow descending dim. 7th from minor 6th degree"; relaxes kMelodicAvoidChromaticMovement
    kMelodicAllowDescendingDim7thFromMin6 = 1u << 23,
    // "Allow up to two (e.g. D,E,E,G)"; relaxes kMelodicAvoidRepeatingPitch
    kMelodicAllowRepeatToTwo = 1u << 24,
    // "Allow up to three (e.g. D,E,E,E,G)"; relaxes kMelodicAvoidRepeatingPitch
    kMelodicAllowRepeatToThree = 1u << 26,
    // the box of the anticipation exception: a repeated pitch is allowed when it forms an anticipation; relaxes
    // kMelodicAvoidRepeatingPitch
    kMelodicAllowRepeatIfAnticipation = 1u << 27,
    // "Allow up to two only if inner voices"; relaxes kMelodicAvoidRepeatingPitch
    kMelodicAllowRepeatToTwoIfInner = 1u << 28,
    // "Allow for inner voices"; relaxes kMelodicAvoidConsecutivePitchPairs
    kMelodicAllowConsecutivePairsIfInner = 1u << 29,
    // "Allow ascending M6"; relaxes kMelodicLeapsGreaterThanFifth
    kMelodicAllowAscendingMaj6 = 1u << 30,
    // "Allow up to three only if inner voices"; relaxes kMelodicAvoidRepeatingPitch
    kMelodicAllowRepeatToThreeIfInner = 1u << 31,
};

// w2, rhythmic rules.
enum RhythmicRuleBits : uint32_t {
    // "Passages should begin with notes a beat or more in value"
    kRhythmicBeginWithLongNote = 1u << 0,
    // "Voices should not enter together"
    kRhythmicNoSimultaneousBeginning = 1u << 1,
    // "Rapid notes should move by step only"
    kRhythmicRapidByStepOnly = 1u << 2,
    // "Rapid notes should begin in an unaccented position"
    kRhythmicRapidShouldBeginOffbeat = 1u << 3,
    // "Avoid anapest (short, short, long) on a beat if beginning a phrase"
    kRhythmicAvoidBeginningWithAccentedAnapest = 1u << 4,
    // "Avoid rapid notes"
    kRhythmicAvoidRapidNotes = 1u << 5,
    // "The first note of a tie must be the same length or double the length of the second note"
    kRhythmicTieFirstNoteSameOrDouble = 1u << 6,
    // "The first note of a tie must be longer than the second"
    kRhythmicTieFirstNoteLonger = 1u << 7,
    // "The first note of a tie must be a beat or more in value"
    kRhythmicTieFirstNoteBeatOrMore = 1u << 8,
    // "The first note of a tie must be no more than half a measure in value"
    kRhythmicTieFirstNoteHalfMeasureLimit = 1u << 9,
    // "Observe 1st Species rhythm (note against note)"
    kRhythmicFirstSpeciesRhythm = 1u << 10,
    // "Observe 2nd Species rhythm (one part moves 2:1* with values of others)"
    kRhythmicSecondSpeciesRhythm = 1u << 11,
    // "Observe 3rd Species rhythm (one part moves 4:1* with values of others)"
    kRhythmicThirdSpeciesRhythm = 1u << 12,
    // "Observe 4th Species rhythm (one part moves 2:1* with others, and syncopated)"
    kRhythmicFourthSpeciesRhythm = 1u << 13,
    // "Observe 5th Species rhythm (one part combines species 1-4 while others remain in 1st species)"
    kRhythmicFifthSpeciesRhythm = 1u << 14,
};

// w3, rhythmic exceptions.
enum RhythmicExceptionBits : uint32_t {
    // "Shorter notes OK if starting offbeat"; relaxes kRhythmicBeginWithLongNote
    kRhythmicAllowShortBeginningsIfOffbeat = 1u << 0,
    // "Allow rapid 4th or 3rd if compensated by step"; relaxes kRhythmicRapidByStepOnly
    kRhythmicAllowRapid4thIfCompensated = 1u << 1,
    // "Allow up to value of one beat per measure per voice"; relaxes kRhythmicAvoidRapidNotes
    kRhythmicAllowRapidTo1Beat = 1u << 2,
    // "Allow up to value of one half measure per voice"; relaxes kRhythmicAvoidRapidNotes
    kRhythmicAllowRapidTo1HalfBar = 1u << 3,
    // "'Rapid' means 1/2 beat or less (if not checked, 'rapid' means only less than 1/2 beat)'"; relaxes
    // kRhythmicRapidByStepOnly, kRhythmicRapidShouldBeginOffbeat, kRhythmicAvoidRapidNotes
    kRhythmicDefineRapid = 1u << 4,
};

// w4, dissonance rules.
enum DissonanceRuleBits : uint32_t {
    // "Treat the 3rd and 6th as dissonant (could be used for a very early polyphonic style)"
    kDissonance3rdAnd6thAreDissonant = 1u << 0,
    // "Treat a perfect 4th with the bass as dissonant"
    kDissonanceP4thWithBassIsDissonant = 1u << 1,
    // "Treat the aug. 4th and dim. 5th as consonant if not involving bass"
    kDissonanceAug4thAndDim5ConsonantWithoutBass = 1u << 2,
    // "Avoid all dissonance (as in 1st species)"
    kDissonanceNoDissonance = 1u << 3,
    // "Avoid leaping to dissonance"
    kDissonanceNoLeapToDissonance = 1u << 4,
    // "Avoid beginning dissonant tones simultaneously"
    kDissonanceNoSimultaneousDissonance = 1u << 5,
    // "Avoid accented dissonances (below exceptions can include those listed above for appoggiatura)"
    kDissonanceAvoidAccentedDissonance = 1u << 6,
    // "Require suspension preparation to be equal to or longer than dissonance"
    kDissonanceRequireLongSuspensionPrep = 1u << 7,
    // "Require unaccented preparation of suspension"
    kDissonanceRequireUnaccentedSuspensionPrep = 1u << 8,
    // "Avoid using note of resolution in dissonant sonority if less than 4 parts"
    kDissonanceAvoidNoteOfResolution = 1u << 9,
    // "Avoid continued 6th in a 4-3 suspension"
    kDissonanceAvoidContinuedSixth = 1u << 10,
    // "Allowed accented dissonances should resolve to imperfect consonances (3rds or 6ths)"
    kDissonanceAccentedResolvesToImperfect = 1u << 11,
    // "Accented dissonances must be at least one beat in value"
    kDissonanceAccentedMinimum1Beat = 1u << 12,
    // "Pedal must be tonic or dominant"
    kDissonancePedalMustBe1Or5 = 1u << 13,
    // "Resolve dissonance immediately by step"
    kDissonanceResolveByStep = 1u << 14,
    // "Treat the min. or dim. 7th of a chord as 'essential'"
    kDissonanceMinAndDim7AreEssential = 1u << 15,
    // "Upper tone of an accented 7th and lower tone of an accented 2nd should resolve downward"
    kDissonance7thsMustResolveDownward = 1u << 16,
    // "Escape must be downward"
    kDissonanceEscapeMustBeDownward = 1u << 17,
    // "Leap in cambiata must be downward"; no test reads it
    kDissonanceCambiataMustLeapDownward = 1u << 18,
    // "Allow 'essential' dissonances"
    kDissonanceAllowOnlyEssentialDissonance = 1u << 19,
    // "Avoid upper auxiliary tones (upper neighbor tones)"
    kDissonanceAvoidUpperAuxiliary = 1u << 20,
    // "Avoid anticipation (unaccented dissonance resolved by movement of other voices)"
    kDissonanceAvoidUnaccentedResolutionByOtherVoice = 1u << 21,
    // "Accented passing tones must resolve downward"
    kDissonanceRequireDownwardResForAccentedPt = 1u << 22,
};

// w5, dissonance exceptions.
enum DissonanceExceptionBits : uint32_t {
    // "Allow an unaccented leap to an anticipation"; relaxes kDissonanceNoLeapToDissonance
    kDissonanceAllowUnaccentedLeapToAnticipation = 1u << 0,
    // "Allow if leap is between essential tones"; relaxes kDissonanceNoLeapToDissonance,
    // kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowLeapBetweenEssentials = 1u << 1,
    // "Allow leap to dissonance in cambiata"; relaxes kDissonanceNoLeapToDissonance,
    // kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowCambiataLeapTo = 1u << 2,
    // "Allow appoggiatura"; relaxes kDissonanceNoLeapToDissonance, kDissonanceAvoidAccentedDissonance
    kDissonanceAllowAppoggiatura = 1u << 3,
    // "Allow inverted appoggiatura"
    kDissonanceAllowInvertedAppoggiatura = 1u << 4,
    // "Allow unaccented appoggiatura"
    kDissonanceAllowUnaccentedAppoggiatura = 1u << 5,
    // "Allow leap to suspension"; relaxes kDissonanceNoLeapToDissonance
    kDissonanceAllowLeapToSuspension = 1u << 6,
    // "Allow suspension"; relaxes kDissonanceNoLeapToDissonance, kDissonanceAvoidAccentedDissonance
    kDissonanceAllowSuspension = 1u << 7,
    // "Allow delayed resolution of suspension"; relaxes kDissonanceResolveByStep
    kDissonanceAllowDelayedSuspensionResolution = 1u << 8,
    // "Allow 'repeated note' suspension"; relaxes kDissonanceNoLeapToDissonance, kDissonanceAvoidAccentedDissonance
    kDissonanceAllowRepeatedNoteSuspension = 1u << 9,
    // "Allow upward resolution of suspension"
    kDissonanceAllowUpwardResolutionOfSuspension = 1u << 10,
    // "Allow accented passing or neighbor tones"; relaxes kDissonanceAvoidAccentedDissonance
    kDissonanceAllowAccentedPassingOrNeighbor = 1u << 11,
    // "Allow 9-8"; relaxes kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowAccented98 = 1u << 12,
    // "Allow 4-5"; relaxes kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowAccented45 = 1u << 13,
    // "Allow 2-1"; relaxes kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowAccented21 = 1u << 14,
    // "Can be shorter if on weak beat"; relaxes kDissonanceAccentedMinimum1Beat
    kDissonanceAccentedUnder1BeatIfWeak = 1u << 15,
    // "Allow pedal tone dissonance"; relaxes kDissonanceNoLeapToDissonance, kDissonance7thsMustResolveDownward
    kDissonanceAllowPedalTone = 1u << 16,
    // "Allow escape tone"; relaxes kDissonanceResolveByStep
    kDissonanceAllowEscapeTone = 1u << 17,
    // "Allow cambiata"; relaxes kDissonanceResolveByStep
    kDissonanceAllowCambiata = 1u << 18,
    // "Allow double auxiliary"; relaxes kDissonanceResolveByStep
    kDissonanceAllowDoubleAuxiliary = 1u << 19,
    // "Allow indirect resolution of 4th"; relaxes kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowIndirectResolutionOf4th = 1u << 20,
    // "Allow intervening essential tone"; relaxes kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllowInterveningEssentialTone = 1u << 21,
    // "Essential dissonance can serve as resolution"
    kDissonanceEssentialCanResolve = 1u << 22,
    // "Allow 2 successive dissonances if rapid, stepwise in same direction, and first is unaccented"; relaxes
    // kDissonanceResolveByStep
    kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented = 1u << 23,
    // "Allow 2 successive dissonances if rapid and stepwise in same direction"; relaxes
    // kDissonanceAvoidAccentedDissonance, kDissonanceResolveByStep
    kDissonanceAllow2SuccessiveIfShortStepwise = 1u << 24,
    // "Allow 2 successive dissonances if the second is an anticipation"; relaxes kDissonanceResolveByStep,
    // kDissonanceAvoidAccentedDissonance
    kDissonanceAllow2SuccessiveIfAnticipation = 1u << 25,
    // "Allow free dissonance between essential tones"
    kDissonanceEssentialsDissonateFreely = 1u << 26,
    // no check box: a leap from a rapid chord tone into the dissonance; relaxes kDissonanceNoLeapToDissonance,
    // kDissonanceAvoidAccentedDissonance
    kDissonanceAllowLeapFromRapidChordTone = 1u << 27,
    // "Allow 'consonant fourth' preparation of suspension"
    kDissonanceAllowConsonantFourthSuspension = 1u << 28,
    // "Allow upper auxiliary if note of return is longer"; relaxes kDissonanceAvoidUpperAuxiliary
    kDissonanceAllowUpperAuxiliaryIfLongReturn = 1u << 29,
    // no check box: simultaneous dissonances of notes shorter than a beat are allowed; relaxes
    // kDissonanceNoSimultaneousDissonance
    kDissonanceAllowShortSimultaneous = 1u << 30,
    // no check box: the suspension tests accept a suspension that does not end within the other voice's note; the
    // analysis sets it outside fourth and fifth species rhythm
    kDissonanceFreeSuspensionTiming = 1u << 31,
};

// w6, harmonic rules.
enum HarmonicRuleBits : uint32_t {
    // "Begin and end each work or major section with perfect unisons, fifths, or octaves"
    kBeginAndEndWithPerfect = 1u << 0,
    // "Do not place a 5th or third below the cantus firmus at either the beginning or the end"
    kNoFifthBelowCFAtTerminals = 1u << 1,
    // "Avoid empty fifths/fourths (a triad missing its third)"
    kNoEmptyFifths = 1u << 2,
    // "Require the major third in a closing sonority even if thirds are not required elsewhere"
    kRequireThirdInClosing = 1u << 3,
    // "Require the fifth or fourth in each sonority if there are three or more parts"
    kRequireFifthOrFourth = 1u << 4,
    // "Avoid doubling"
    kNoDoubling = 1u << 5,
    // "Avoid doubling a major third"
    kNoDoubledMajorThird = 1u << 6,
    // "Avoid doubling a seventh"; no check reads it
    kNoDoubledSeventh = 1u << 7,
    // "Require at least three different pitch classes when texture is four or more voices"
    kRequireThreePitchClassesIn4Parts = 1u << 8,
    // "Leading tone should not be doubled when harmony is moving to the tonic chord"
    kNoDoublingLeadingTone = 1u << 9,
    // "Leading tone should move to the tonic if harmony is dominant"
    kResolveLeadingTone = 1u << 10,
    // "Avoid chromatic cross relation (using in close proximity both a pitch and its chromatically altered form)"
    kAvoidCrossRelation = 1u << 11,
    // "Avoid tritone false relation in 2 parts"
    kNoTritoneCrossRelation = 1u << 12,
    // "Place only perfect consonances in accented positions"
    kAccentedHarmoniesPerfectOnly = 1u << 13,
    // "Avoid harmonic syncopation (beginning a harmony on weak beat and carrying onto strong)"; no check reads it
    kAvoidCarryingHarmonyFromWeakToStrong = 1u << 14,
    // "Write to specified harmony if supplied"
    kWriteToSpecifiedHarmony = 1u << 15,
    // "Remain in mode, except for conventional departures"
    kRemainInMode = 1u << 16,
    // "Require minimum 2 chord changes per measure"
    kRequireChordChanges = 1u << 17,
    // no check box: at least two pitch classes in three parts (the check of kRequireThreePitchClassesIn4Parts)
    kRequireTwoPitchClassesIn3Parts = 1u << 18,
};

// w7, harmonic exceptions.
enum HarmonicExceptionBits : uint32_t {
    // "Allow full major triad at beginning or end if three parts or more"; relaxes kBeginAndEndWithPerfect
    kAllowTerminalTriadIf3PartsPlus = 1u << 0,
    // "Allow imperfect consonance in a voice entering late, if 3 parts or more"; relaxes kBeginAndEndWithPerfect,
    // kRemainInMode
    kAllowImperfectDelayedStart = 1u << 1,
    // "Allow in passing if the missing tone is present in the same beat"; relaxes kNoEmptyFifths
    kAllowEmptyFifthsIfThirdInBeat = 1u << 2,
    // "Allow at the beginning or end"; relaxes kNoEmptyFifths
    kAllowEmptyFifthsAtStartOrEnd = 1u << 3,
    // "Allow if three voices or more"; relaxes kNoDoubling
    kAllowDoublingIn3VoicesPlus = 1u << 4,
    // "Allow if neither doubled voice is the highest in sonority"; relaxes kNoDoubledMajorThird
    kDoubledMaj3rdOKIfNotExposed = 1u << 5,
    // "Not required at beginning or end"; relaxes kRequireThreePitchClassesIn4Parts, kRequireTwoPitchClassesIn3Parts
    kTwoClassesAllowedAtTerminals = 1u << 6,
    // "Allow if syncopated"; relaxes kNoDoublingLeadingTone
    kDoubledLeadingOKIfSyncopated = 1u << 7,
    // "Allow if harmony is not dominant (not V, V7, or vii dim)"; relaxes kNoDoublingLeadingTone
    kDoubledLeadingOKIfNotDominant = 1u << 8,
    // "Only necessary if combined with subdominant degree"; relaxes kResolveLeadingTone
    kUnresolvedLeadingOKIfNoSubdominant = 1u << 9,
    // "Not required if leading tone is an inner voice"; relaxes kResolveLeadingTone
    kUnresolvedLeadingOKIfInner = 1u << 10,
    // "Allow if moving to the submediant instead of tonic"; relaxes kResolveLeadingTone
    kAllowLeadingToneToSubmediant = 1u << 11,
    // "Allow if not adjacent"; relaxes kAvoidCrossRelation
    kCrossRelationOKIfNotAdjacent = 1u << 12,
    // "Allow if not in the same measure and not adjacent"; relaxes kAvoidCrossRelation
    kCrossRelationOKIfNotSameMeasure = 1u << 13,
    // "Allow in case of simultaneous differing forms of minor (raised and natural 6th and 7th degrees)"; relaxes
    // kAvoidCrossRelation
    kCrossRelationOKForMinorForms = 1u << 14,
    // "Allow if nonessential"; relaxes kNoTritoneCrossRelation
    kTTCrossRelationOKIfUnessential = 1u << 15,
    // "Allow if not stepwise"; relaxes kNoTritoneCrossRelation
    kTTCrossRelationOKWithLeap = 1u << 16,
    // no check box: a raised note reached by an augmented second is not taken as reached by leap; relaxes
    // kRemainInMode
    kAscendingThirdToLTOK = 1u << 17,
};

// w8, independence rules.
enum IndependenceRuleBits : uint32_t {
    // "Avoid parallel fifths and octaves between adjacent notes"
    kIndependenceAvoidParallelPerfect = 1u << 0,
    // "Avoid parallel fifths and octaves between any part of a beat and an accented note on the next beat"
    kIndependenceAvoidParallelPerfectToAccent = 1u << 1,
    // "Avoid parallel fifths and octaves between notes on adjacent accents"
    kIndependenceAvoidParallelOnAdjacentAccents = 1u << 2,
    // "Avoid parallel fifths and octaves between notes immediately following adjacent accents"
    kIndependenceAvoidParallelFollowingAccents = 1u << 3,
    // "Avoid 'direct' or 'hidden' fifths or octaves (similar motion to those intervals)"
    kIndependenceAvoidDirectPerfect = 1u << 4,
    // "Avoid leaping motion in two voices moving to a perfect interval"
    kIndependenceAvoidDoubleLeapToPerfect = 1u << 5,
    // "Of two voices leaping similarly only one can leap > 4th, unless an 8va"
    kIndependenceLimitSimilarLargeLeaps = 1u << 6,
    // "Avoid similar motion in more than 2 voices at once (can't use this if >4 voices)"; no check reads it
    kIndependenceLimitSimilarMotionTo2Voices = 1u << 7,
    // "Avoid similar motion in outer voices"; no check reads it
    kIndependenceAvoidSimilarMotionInOuterVoices = 1u << 8,
    // "Avoid similar motion from a 2nd to a 3rd"
    kIndependenceAvoidSimilarFrom2ndTo3rd = 1u << 9,
    // "Avoid parallel fourths"
    kIndependenceAvoidParallelFourths = 1u << 10,
    // "Avoid parallel thirds if they produce a tritone"
    kIndependenceAvoidParallel3rdTritone = 1u << 11,
    // "Avoid overlapping voices (a voice rising above or falling below previous pitch in another voice)"
    kIndependenceAvoidOverlappingVoices = 1u << 12,
    // "Avoid crossing voices"
    kIndependenceAvoidCrossingVoices = 1u << 13,
    // "Avoid more than 3 successive same intervals in the same voices (allowed in 3+ parts or when crossing)"
    kIndependenceAvoidSuccessiveSameIntervals = 1u << 14,
    // "Avoid following a perfect consonance with another in the same voices"
    kIndependenceAvoidSuccessivePerfect = 1u << 15,
    // "Avoid unisons"
    kIndependenceAvoidUnison = 1u << 16,
};

// w9, independence exceptions.
enum IndependenceExceptionBits : uint32_t {
    // "Allow if syncopated"; relaxes kIndependenceAvoidParallelPerfect
    kIndependenceAllowParallelPerfectIfSyncopated = 1u << 0,
    // "Allow 5ths if contrary and one voice is inner"; relaxes kIndependenceAvoidParallelPerfect
    kIndependenceAllowContraryPerfectIfInner = 1u << 1,
    // "Allow if at least one voice is 'nonessential'"; relaxes kIndependenceAvoidParallelOnAdjacentAccents
    kIndependenceAllowParallelPerfectIfNonessential = 1u << 2,
    // "Allow if first notes do not begin simultaneously"; relaxes kIndependenceAvoidParallelPerfectToAccent
    kIndependenceAllowParallelToAccentIfNotSimultaneous = 1u << 3,
    // "Allow if both first notes are offbeat"; relaxes kIndependenceAvoidParallelPerfectToAccent
    kIndependenceAllowParallelToAccentIfOffbeat = 1u << 4,
    // "Allow if intervening notes are concords"; relaxes kIndependenceAvoidParallelPerfectToAccent
    kIndependenceAllowParallelToAccentWithIntervening = 1u << 5,
    // "Allow if the faster voice leaps by more than a 3rd from the first perfect interval"; relaxes
    // kIndependenceAvoidParallelOnAdjacentAccents
    kIndependenceAllowParallelAccentedWithLeap = 1u << 6,
    // "Allow if an intervening note is concordant"; relaxes kIndependenceAvoidParallelOnAdjacentAccents
    kIndependenceAllowParallelAccentedWithIntervening = 1u << 7,
    // "Allow if each of the notes forming the parallel is approached from a different direction"; relaxes
    // kIndependenceAvoidParallelFollowingAccents
    kIndependenceAllowParallelFollowingContraryApproach = 1u << 8,
    // "Allow if either perfect interval is 'nonessential' (not part of the prevailing harmony)"; relaxes
    // kIndependenceAvoidParallelFollowingAccents
    kIndependenceAllowParallelFollowingIfNonessential = 1u << 9,
    // "Allow if disguised by syncopation"; relaxes kIndependenceAvoidDirectPerfect
    kIndependenceAllowDirectIfSyncopated = 1u << 10,
    // "Allow at cadence in 3 or more voices"; relaxes kIndependenceAvoidDirectPerfect
    kIndependenceAllowDirectAtCadence = 1u << 11,
    // "Allow if one voice is inner and exposed voice moves by step"; relaxes kIndependenceAvoidDirectPerfect
    kIndependenceAllowDirect5thIfOuterByStep = 1u << 12,
    // "Allow direct 5th in outer parts if upper voice moves by step"; relaxes kIndependenceAvoidDirectPerfect
    kIndependenceAllowDirectOuter5thIfUpperByStep = 1u << 13,
    // "Allow direct 5th or 8va in outer parts if upper voice moves by step"; relaxes kIndependenceAvoidDirectPerfect
    kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep = 1u << 14,
    // "Allow if either is an inner voice"; relaxes kIndependenceAvoidDoubleLeapToPerfect
    kIndependenceAllowDoubleLeapIfOneInner = 1u << 15,
    // "Allow if either is an inner voice"; relaxes kIndependenceLimitSimilarLargeLeaps
    kIndependenceAllowSimilarLargeLeapsIfInner = 1u << 16,
    // "Allow if combined with pitch class a 6th above lower tone of the 4th"; relaxes
    // kIndependenceAvoidParallelFourths
    kIndependenceAllowFourthsInTriad = 1u << 17,
    // "Allow if syncopated"; relaxes kIndependenceAvoidParallelFourths
    kIndependenceAllowFourthsIfSyncopated = 1u << 18,
    // "Allow if at least one pitch is 'nonessential'"; relaxes kIndependenceAvoidParallelFourths
    kIndependenceAllowFourthsIfNonessential = 1u << 19,
    // "Allow if no more than one pair in succession"; relaxes kIndependenceAvoidParallel3rdTritone
    kIndependenceAllowThirdsTritoneTo2 = 1u << 20,
    // "Allow an overlap or crossing in upper voices if 3 or more parts"; relaxes kIndependenceAvoidOverlappingVoices
    // only
    kIndependenceAllowCrossForUpperVoices = 1u << 21,
    // "Allow in initial or final sonority"; relaxes kIndependenceAvoidUnison
    kIndependenceAllowUnisonInitialOrFinal = 1u << 22,
    // "Allow if not first note of a measure"; relaxes kIndependenceAvoidUnison
    kIndependenceAllowUnisonIfNot1stInMeasure = 1u << 23,
    // "Allow if one moves stepwise"; relaxes kIndependenceAvoidSuccessivePerfect
    kIndependenceAllowSuccessivePerfectStepwise = 1u << 24,
};

// Error codes of the melodic rules.
namespace MelodicError {
enum Code : int {
    kLeapBeyondFifth = 1, // leap greater than a fifth
    kLeapBeyondOctave = 2, // leap greater than an octave
    kOctaveLeapNotFramed = 3, // octave leap not framed by notes within the octave
    kSuccessiveLeaps = 4, // successive leaps
    // successive leaps that do not outline a triad (while kMelodicAllowSuccessiveInTriad is on)
    kSuccessiveLeapsNotTriad = 5,
    kSuccessiveLeapsSameDirection = 6, // successive leaps in the same direction
    // successive leaps spanning more than an octave (while kMelodicAllowSuccessiveWithinOctave is on)
    kSuccessiveLeapsBeyondOctave = 7,
    kLargeLeapWithoutTurn = 9, // leap greater than a fifth without change of direction
    kFifthLeapWithoutTurn = 10, // leap of a fifth without change of direction
    kChromaticInterval = 11, // chromatic interval
    kOutlinedTritone = 15, // outlined tritone
    kTritoneLeap = 16, // leap of an augmented fourth or diminished fifth
    kRepeatedPitch = 17, // repeated pitch
    kMoreThanTwoRepeats = 18, // more than two notes of one pitch in a row
    kMoreThanThreeRepeats = 19, // more than three notes of one pitch in a row
    kOutsideTessitura = 20, // note outside the tessitura
    kMoreThanTwoLeaps = 21, // more than two successive leaps
    kAscendingLeapOrder = 22, // ascending leap order
    kDescendingLeapOrder = 23, // descending leap order
    kLeapFromAccent = 35, // ascending leap from an accented note
    kLeapFromAccentLongAllowed = 36, // the same, with kMelodicAllowAscendingAccentedIfBeatOrMore on
    kConsecutivePitchPair = 137, // consecutive pitch pair
    kMoreThanThreeLeaps = 153, // more than three successive leaps
    kCompensatedNotByStep = 159, // leap compensated, but not by step
};
} // namespace MelodicError

// Error codes of the dissonance rules and of the figure tests.
namespace DissonanceError {
enum Code : uint32_t {
    kNoDissonance = 64, // dissonance while all dissonance is avoided
    kLeapToDissonance = 65, // dissonance reached by a leap
    kAccentedRepeat = 66, // accented dissonance repeated into the next note
    // appoggiatura test: not reached by a leap or not left by a second (a passing appoggiatura leaves it too)
    kAppoggiatura = 68,
    kSimultaneous = 70, // dissonant tones begun simultaneously
    kAccented = 71, // accented dissonance (default)
    kAppoggiaturaLeftUpward = 73, // appoggiatura approached by a leap up and resolved by a step up
    kInvertedAppoggiaturaLeftDownward = 74, // inverted appoggiatura (reached by a leap down) not left by a step up
    kNotToImperfect = 75, // allowed accented dissonance not resolved to an imperfect consonance
    kAccentedShort = 76, // allowed accented dissonance shorter than a beat
    kAccentedShortOnStrongBeat = 77, // the same on a strong beat while short ones are allowed on weak beats
    kPedalNotTonicOrDominant = 78, // held pedal tone in a dissonance while pedals must be tonic or dominant
    kNotLeftByStep = 79, // dissonance not left by step, or no following note to resolve to (default)
    // dissonance followed by another dissonance; also the cambiata and double auxiliary tests
    kSuccessiveDissonance = 81,
    // two successive dissonances, while kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented applies
    kSuccessiveFirstUnaccented = 82,
    kSuccessiveAnticipation = 83, // two successive dissonances, while kDissonanceAllow2SuccessiveIfAnticipation applies
    kSeventhResolution = 84, // upper tone of an accented seventh not resolved downward
    kSecondResolution = 86, // lower tone of an accented second not resolved downward
    kSuspensionResolvesUpward = 88, // suspension resolving upward
    kDissonantPreparation = 89, // suspension whose preparation is dissonant
    // suspension whose note of resolution already sounds in another voice, in fewer than four parts
    kResolutionNoteSounding = 90,
    kResolution = 91, // suspension or accented passing or neighbour figure not resolved by step, or leaving by a leap
    kAccentedPreparation = 92, // suspension prepared on an accented position
    kContinuedSixth = 93, // continued sixth in a 4-3 suspension
    kAccentedSuspensionsAndPassing = 94, // accented dissonance while suspensions and accented passing tones are allowed
    kUpperNeighbourReturn = 131, // upper neighbour tone whose note of return is not longer
    kSevenToEight = 138, // 7-8 resolution under kDissonanceAccentedResolvesToImperfect
    kTwoToOne = 139, // 2-1 resolution without kDissonanceAllowAccented21
    kAccentedOnlySuspensions = 142, // accented dissonance while only suspensions are allowed
    kOnlyEssential = 144, // dissonance of a non-chord tone while only essential dissonances are allowed
    kSuccessiveRapid = 147, // two successive dissonances, while kDissonanceAllow2SuccessiveIfShortStepwise applies
    kResolvedByOtherVoice = 155, // unaccented dissonance resolved by movement of other voices (anticipation)
    kUpperNeighbour = 156, // upper auxiliary tone (upper neighbor tone)
    kSimultaneousLong = 164, // dissonant tones begun simultaneously, while those shorter than a beat are allowed
    kFirstInMeasure = 167, // dissonance on the first note of a measure, in third-species rhythm
    kAccentedPassingUpward = 168, // accented passing tone resolving upward
    kDissonanceBegins = 172, // dissonance that begins its voice, or found in the final pass
};
} // namespace DissonanceError

// Error codes of the independence rules.
namespace IndependenceError {
enum Code : uint32_t {
    kParallelFifths = 37, // parallel fifths in similar motion
    kParallelOctaves = 38, // parallel octaves or unisons in similar motion
    kParallelsToNextAccent = 39, // fifths or octaves from a note to the accented note of the next beat
    // the faults of kParallelFifths, kParallelOctaves and kConsecutivePerfectNotSimilar while
    // kIndependenceAllowParallelPerfectIfSyncopated is set; that of kParallelsToNextAccent while
    // kIndependenceAllowParallelToAccentIfNotSimultaneous is set and the two after it are clear
    kParallelsExcepted = 40,
    // the fault of kParallelsToNextAccent while kIndependenceAllowParallelToAccentIfOffbeat is set and
    // kIndependenceAllowParallelToAccentWithIntervening clear
    kParallelsToNextAccentOffbeat = 41,
    // the fault of kParallelsToNextAccent while kIndependenceAllowParallelToAccentWithIntervening is set (an
    // intervening note is a discord)
    kParallelsToNextAccentDiscord = 42,
    kParallelsOnAdjacentAccents = 43, // fifths or octaves on adjacent accents
    kParallelsAfterAdjacentAccents = 45, // fifths or octaves on the notes immediately following adjacent accents
    kCrossingVoices = 48, // crossing voices
    kDirectOctave = 49, // direct octave or unison
    // direct fifth (always); direct octave or unison while kIndependenceAllowDirectIfSyncopated,
    // kIndependenceAllowDirect5thIfOuterByStep or kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep is set
    kDirectFifth = 50,
    kParallelFourths = 51, // parallel fourths
    kParallelFourthsInTriad = 52, // parallel fourths while kIndependenceAllowFourthsInTriad is set
    // parallel fourths while kIndependenceAllowFourthsIfSyncopated is set (and kIndependenceAllowFourthsInTriad
    // clear)
    kParallelFourthsSyncopated = 53,
    kParallelThirdsTritone = 54, // parallel major thirds making a tritone
    // the fault of kParallelThirdsTritone while kIndependenceAllowThirdsTritoneTo2 is set
    kParallelThirdsTritonePairs = 55,
    kSuccessiveSameIntervals = 56, // more than three successive thirds or sixths
    kSuccessivePerfect = 60, // a perfect consonance followed by another
    kUnison = 61, // unison
    // unison while kIndependenceAllowUnisonInitialOrFinal is set and kIndependenceAllowUnisonIfNot1stInMeasure clear
    kUnisonInside = 62,
    // unison at the first note of a measure while kIndependenceAllowUnisonIfNot1stInMeasure is set
    kUnisonFirstInMeasure = 63,
    kOverlappingVoices = 133, // overlapping voices
    kSimilarSecondToThird = 134, // similar motion from a second to a third
    kConsecutivePerfectNotSimilar = 135, // consecutive fifths or octaves not in similar motion
    // the fault of kSuccessivePerfect while kIndependenceAllowSuccessivePerfectStepwise is set
    kSuccessivePerfectNotStepwise = 161,
    kSimilarLargeLeaps = 162, // two voices leaping a fourth or more in one direction
    // the fault of kSimilarLargeLeaps while kIndependenceAllowSimilarLargeLeapsIfInner is set
    kSimilarLargeLeapsOuter = 163,
    kLeapsToPerfect = 173, // two voices leaping to a perfect interval
    kLeapsToPerfectOuter = 174, // the fault of kLeapsToPerfect while kIndependenceAllowDoubleLeapIfOneInner is set
};
} // namespace IndependenceError

// Error codes of the harmonic rules.
namespace HarmonicError {
enum Code : int {
    kEmptyFifth = 95, // empty fifth or fourth above the bass
    kNoFifthOrFourth = 96, // no fifth (or fourth) in a sonority of three or more voices
    kDoubling = 97, // doubled pitch class
    kDoublingInTwoVoices = 98, // doubled pitch class in two voices
    kFewPitchClasses = 100, // fewer than three pitch classes in four or more voices
    kFewPitchClassesInside = 101, // too few pitch classes in four or more voices, away from the beginning and the end
    kUnresolvedLeadingTone = 102, // leading tone not resolved
    kDoubledLeadingTone = 103, // doubled leading tone
    kDoubledMajorThird = 105, // doubled major third
    kImperfectBeginning = 108, // imperfect interval above the bass at the beginning (or at a late entry)
    kImperfectEnd = 109, // imperfect interval above the bass at the end
    kNoClosingThird = 110, // no third or sixth in the closing sonority
    kFifthBelowCantus = 111, // fifth below the cantus firmus
    kThirdBelowCantus = 112, // third below the cantus firmus
    kCrossRelationPreviousMeasure = 113, // cross relation with a pitch of the previous measure
    kCrossRelationFirstVoice = 114, // cross relation within the measure, found for the first voice at the first slice
    kCrossRelation = 115, // cross relation with the slice before, or within the measure
    // tritone between the cantus firmus's last note of the previous measure and the other part's first note of its
    // measure
    kTritoneAcrossBar = 117,
    kImperfectOnBeat = 119, // imperfect interval on the beat
    kNotTheWrittenChord = 132, // the sounding notes do not fit the written chord
    kMissingSeventh = 145, // the written chord's seventh is missing
    kWrongInversion = 146, // the bass does not match the written chord's inversion
    kOutsideMode = 148, // a note outside the mode
    kRaisedByLeap = 149, // a raised note approached by leap from below
    kAlteredLeftByLeap = 150, // an altered note left by leap
    kMostlyNonChordTones = 151, // mostly non-chord tones under a written chord held for more than a beat
    kTooFewChordChanges = 152, // fewer than two chord changes in the measure
    kSinglePitchClass = 165, // a single pitch class in three or more voices
    kSinglePitchClassInside = 166, // a single pitch class in three voices, away from the beginning and the end
    // tritone between the other part's last note before a bar line and the cantus firmus's first note after it
    kTritoneBeforeBar = 169,
    kImperfectTerminalTwoVoices = 170, // imperfect terminal sonority in fewer than three voices
    // terminal sonority of three or more voices that is not a major triad in root position
    kTerminalNotMajorTriad = 171,
};
} // namespace HarmonicError

// Error codes of the rhythmic rules and the species rhythms.
namespace RhythmicError {
enum Code : uint32_t {
    kRapidNote = 24, // rapid note
    kRapidBeyondBeat = 25, // rapid note beyond the allowance of one beat per measure (w3 bit 2)
    kRapidBeyondHalfMeasure = 26, // rapid note beyond the allowance of half a measure (w3 bit 3)
    kShortOpening = 27, // passage begins with a note shorter than a beat
    kRapidLeap = 28, // rapid note left by leap
    kRapidOnAccent = 30, // rapid notes begin on an accented beat
    kOpeningAnapest = 32, // opening anapest on an accented position
    kTieNotSameOrDouble = 33, // first note of a tie neither as long as nor twice the second
    kTieFirstNotLonger = 34, // first note of a tie not longer than the second
    kEnterTogether = 128, // voices enter together
    kTiedShorterThanBeat = 129, // first note of a tie shorter than a beat
    kTiedLongerThanHalfMeasure = 130, // first note of a tie longer than half a measure
    kFirstSpecies = 120, // first species: a sounding voice is held while the slice begins
    kSecondSpecies = 121, // second species rhythm broken
    kThirdSpecies = 122, // third species rhythm broken
    kFourthSpecies = 123, // fourth species rhythm broken, or the syncopation missing
    kSecondSpeciesTriple = 124, // second species rhythm broken, in triple metre
    kThirdSpeciesTriple = 125, // third species rhythm broken, in triple metre
    kFourthSpeciesTriple = 126, // fourth species rhythm broken, or the syncopation missing, in triple metre
    // second and fourth species: at the first slice, exactly one voice in the smaller value
    kOneVoiceInSmallerValue = 127,
    kSmallerValueEntry = 136, // third species: the entry of the smaller-value voice
    kFifthSpeciesVoices = 140, // fifth species: two or more voices shorter than the longest
    kFifthSpeciesValue = 141, // fifth species: a value that is no allowed fraction of the longest
    kReentryAfterRest = 154, // second species: a voice re-enters after a rest
};
} // namespace RhythmicError

} // namespace CantavoCore
