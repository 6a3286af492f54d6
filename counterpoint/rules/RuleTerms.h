#pragma once
// The names of the counterpoint style's rule words and of the error codes
// the rules report. The style record keeps its ten words as w0 .. w9: even
// words hold rules, odd words the exceptions of the rules in the word
// before them, a set bit switches its rule or exception on. Each bit's
// comment is the title of the box that shows it in the family's style panel.
// Files and reports keep these numbers: never renumber a value.

#include <cstdint>

namespace CantavoCore {

// w0, melodic rules.
enum MelodicRuleBits : uint32_t {
    kMelodicLeapsGreaterThanFifth = 1u << 0, // Avoid leaps greater than a 5th
    kMelodicLeapsGreaterThanOctave = 1u << 1, // Avoid leaps greater than an octave
    // An octave leap should be both preceded and followed by notes within the octave
    kMelodicBalanceOctaveLeaps = 1u << 2,
    kMelodicAvoidSuccessiveLeaps = 1u << 3, // Avoid successive leaps
    kMelodicLimitAllowedLeapsToTwo = 1u << 4, // Limit allowed successive leaps to two
    // In three notes ascending, a leap should be followed by a smaller interval; the reverse in descending
    kMelodicLeapOrder = 1u << 5,
    kMelodicAvoidAscendingLeapsFromAccented = 1u << 6, // Avoid ascending leaps from accented notes
    kMelodicCompensateLeapsOfFifth = 1u << 7, // Compensate leaps of a 5th
    kMelodicCompensateLeapsOfSixth = 1u << 8, // Compensate leaps of a 6th
    // Ascending leaps >= 6th must compensate by step; read by the sixth compensation only
    kMelodicCompensateByStepAscendingLeapsOfSixthOrMore = 1u << 9,
    kMelodicAvoidChromaticMovement = 1u << 10, // Avoid chromatic movement
    kMelodicAvoidOutliningTritone = 1u << 11, // Avoid outlining a tritone or diminished 5th
    kMelodicAvoidRepeatingPitch = 1u << 13, // Avoid repeating a pitch consecutively (e.g. don't write D, E, E, G)
    kMelodicAvoidConsecutivePitchPairs = 1u << 14, // Avoid consecutive pitch pairs (e.g. C,D,C,D) unless rhythm changes
    kMelodicTessituraOctave = 1u << 15, // Octave
    kMelodicTessituraTenth = 1u << 16, // Tenth
    kMelodicTessituraTwelfth = 1u << 17, // Twelfth
    kMelodicLimitAllowedLeapsToThree = 1u << 18, // Limit allowed successive leaps to three
    kMelodicCompensateSixthsByStepOnly = 1u << 19, // Compensate by step only; read by the sixth compensation only
};

// w1, melodic exceptions.
enum MelodicExceptionBits : uint32_t {
    kMelodicAllowAscending8va = 1u << 0, // Allow ascending 8va
    kMelodicAllowDescending8va = 1u << 1, // Allow descending 8va
    kMelodicAllowAscendingMin6 = 1u << 2, // Allow ascending m6
    kMelodicAllowAscendingMin7 = 1u << 3, // Allow ascending m7
    kMelodicAllowDescendingDim7 = 1u << 4, // Allow dim7 desc. from 6
    kMelodicAllowAscending9th = 1u << 5, // Allow ascending 9th
    kMelodicAllowAscending10th = 1u << 6, // Allow ascending 10th
    kMelodicAllowSuccessiveWithDirectionChange = 1u << 7, // Allow if direction changes
    kMelodicAllowSuccessiveInTriad = 1u << 8, // Allow if outlining a triad
    kMelodicAllowSuccessiveBeatOrMore = 1u << 9, // Allow if values are a beat or more
    kMelodicAllowSuccessiveWithinOctave = 1u << 10, // Allow if they total less than an octave
    kMelodicAllowMoreIfBeatOrMore = 1u << 11, // Allow more if values are a beat or more
    kMelodicAllowLeapOrderBeatOrMore = 1u << 12, // Allow otherwise if notes are a beat or more
    kMelodicAllowLeapOrderOffbeat = 1u << 13, // Allow otherwise if first note is offbeat
    kMelodicAllowAscendingAccentedIfBeatOrMore = 1u << 14, // Allow if values are a beat or more
    kMelodicAllowUncompensatedDescendingFifth = 1u << 15, // Allow if descending
    kMelodicAllowUncompensatedFifthOfBeatOrMore = 1u << 16, // Allow if values are a beat or more
    kMelodicAllowUncompensatedSixthOfBeatOrMore = 1u << 17, // Allow if values are a beat or more
    kMelodicAllowUncompensatedAscendingSixthOfBeatOrMore = 1u << 18, // Allow if values are a beat or more
    kMelodicAllowChromaticHalfstep = 1u << 19, // Allow chromatic half step (aug. or dim. unison)
    kMelodicAllowAscendingAug2nd = 1u << 20, // Allow ascending aug. 2nd
    kMelodicAllowDescendingAug2nd = 1u << 21, // Allow descending aug. 2nd
    kMelodicAllowDimLeapIfCompensated = 1u << 22, // Allow dim. leap if compensated by step (excluding dim. 5th)
    kMelodicAllowDescendingDim7thFromMin6 = 1u << 23, // Allow descending dim. 7th from minor 6th degree
    kMelodicAllowRepeatToTwo = 1u << 24, // Allow up to two (e.g. D,E,E,G)
    kMelodicAllowRepeatToThree = 1u << 26, // Allow up to three (e.g. D,E,E,E,G)
    kMelodicAllowRepeatIfAnticipation = 1u << 27, // a repeated pitch is allowed when it forms an anticipation
    kMelodicAllowRepeatToTwoIfInner = 1u << 28, // Allow up to two only if inner voices
    kMelodicAllowConsecutivePairsIfInner = 1u << 29, // Allow for inner voices
    kMelodicAllowAscendingMaj6 = 1u << 30, // Allow ascending M6
    kMelodicAllowRepeatToThreeIfInner = 1u << 31, // Allow up to three only if inner voices
};

// w2, rhythmic rules.
enum RhythmicRuleBits : uint32_t {
    kRhythmicBeginWithLongNote = 1u << 0, // Passages should begin with notes a beat or more in value
    kRhythmicNoSimultaneousBeginning = 1u << 1, // Voices should not enter together
    kRhythmicRapidByStepOnly = 1u << 2, // Rapid notes should move by step only
    kRhythmicRapidShouldBeginOffbeat = 1u << 3, // Rapid notes should begin in an unaccented position
    // Avoid anapest (short, short, long) on a beat if beginning a phrase
    kRhythmicAvoidBeginningWithAccentedAnapest = 1u << 4,
    kRhythmicAvoidRapidNotes = 1u << 5, // Avoid rapid notes
    // The first note of a tie must be the same length or double the length of the second note
    kRhythmicTieFirstNoteSameOrDouble = 1u << 6,
    kRhythmicTieFirstNoteLonger = 1u << 7, // The first note of a tie must be longer than the second
    kRhythmicTieFirstNoteBeatOrMore = 1u << 8, // The first note of a tie must be a beat or more in value
    // The first note of a tie must be no more than half a measure in value
    kRhythmicTieFirstNoteHalfMeasureLimit = 1u << 9,
    kRhythmicFirstSpeciesRhythm = 1u << 10, // Observe 1st Species rhythm (note against note)
    kRhythmicSecondSpeciesRhythm = 1u << 11, // Observe 2nd Species rhythm (one part moves 2:1* with values of others)
    kRhythmicThirdSpeciesRhythm = 1u << 12, // Observe 3rd Species rhythm (one part moves 4:1* with values of others)
    // Observe 4th Species rhythm (one part moves 2:1* with others, and syncopated)
    kRhythmicFourthSpeciesRhythm = 1u << 13,
    // Observe 5th Species rhythm (one part combines species 1-4 while others remain in 1st species)
    kRhythmicFifthSpeciesRhythm = 1u << 14,
};

// w3, rhythmic exceptions.
enum RhythmicExceptionBits : uint32_t {
    kRhythmicAllowShortBeginningsIfOffbeat = 1u << 0, // Shorter notes OK if starting offbeat
    kRhythmicAllowRapid4thIfCompensated = 1u << 1, // Allow rapid 4th or 3rd if compensated by step
    kRhythmicAllowRapidTo1Beat = 1u << 2, // Allow up to value of one beat per measure per voice
    kRhythmicAllowRapidTo1HalfBar = 1u << 3, // Allow up to value of one half measure per voice
    // 'Rapid' means 1/2 beat or less (if not checked, 'rapid' means only less than 1/2 beat)'
    kRhythmicDefineRapid = 1u << 4,
};

// w4, dissonance rules.
enum DissonanceRuleBits : uint32_t {
    // Treat the 3rd and 6th as dissonant (could be used for a very early polyphonic style)
    kDissonance3rdAnd6thAreDissonant = 1u << 0,
    kDissonanceP4thWithBassIsDissonant = 1u << 1, // Treat a perfect 4th with the bass as dissonant
    // Treat the aug. 4th and dim. 5th as consonant if not involving bass
    kDissonanceAug4thAndDim5ConsonantWithoutBass = 1u << 2,
    kDissonanceNoDissonance = 1u << 3, // Avoid all dissonance (as in 1st specices)
    kDissonanceNoLeapToDissonance = 1u << 4, // Avoid leaping to dissonance
    kDissonanceNoSimultaneousDissonance = 1u << 5, // Avoid beginning dissonant tones simultaneously
    // Avoid accented dissonances (below exceptions can include those listed above for appogiatura)
    kDissonanceAvoidAccentedDissonance = 1u << 6,
    // Require suspension preparation to be equal to or longer than dissonance
    kDissonanceRequireLongSuspensionPrep = 1u << 7,
    kDissonanceRequireUnaccentedSuspensionPrep = 1u << 8, // Require unaccented preparation of suspension
    // Avoid using note of resolution in dissonant sonority if less than 4 parts
    kDissonanceAvoidNoteOfResolution = 1u << 9,
    kDissonanceAvoidContinuedSixth = 1u << 10, // Avoid continued 6th in a 4-3 suspension
    // Allowed accented dissonances should resolve to imperfect consonances (3rds or 6ths)
    kDissonanceAccentedResolvesToImperfect = 1u << 11,
    kDissonanceAccentedMinimum1Beat = 1u << 12, // Accented dissonances must be at least one beat in vallue
    kDissonancePedalMustBe1Or5 = 1u << 13, // Pedal must be tonic or dominant
    kDissonanceResolveByStep = 1u << 14, // Resolve dissonance immediately by step
    kDissonanceMinAndDim7AreEssential = 1u << 15, // Treat the min. or dim. 7th of a chord as 'essential'
    // Upper tone of an accented 7th and lower tone of an accented 2nd should resolve downward
    kDissonance7thsMustResolveDownward = 1u << 16,
    kDissonanceEscapeMustBeDownward = 1u << 17, // Escape must be downward
    kDissonanceCambiataMustLeapDownward = 1u << 18, // Leap in cambiata must be downward; no test reads it
    kDissonanceAllowOnlyEssentialDissonance = 1u << 19, // Allow 'essential' dissonances
    kDissonanceAvoidUpperAuxiliary = 1u << 20, // Avoid upper auxilliary tones (upper neighbor tones)
    // Avoid anticipation (unaccented dissonance resolved by movement of other voices)
    kDissonanceAvoidUnaccentedResolutionByOtherVoice = 1u << 21,
    kDissonanceRequireDownwardResForAccentedPt = 1u << 22, // Accented passing tones must resolve downward
};

// w5, dissonance exceptions.
enum DissonanceExceptionBits : uint32_t {
    kDissonanceAllowUnaccentedLeapToAnticipation = 1u << 0, // Allow an unaccented leap to an anticipation
    kDissonanceAllowLeapBetweenEssentials = 1u << 1, // Allow if leap is between essential tones
    kDissonanceAllowCambiataLeapTo = 1u << 2, // Allow leap to dissonance in cambiata
    kDissonanceAllowAppoggiatura = 1u << 3, // Allow appogiatura
    kDissonanceAllowInvertedAppoggiatura = 1u << 4, // Allow inverted appogiatura
    kDissonanceAllowUnaccentedAppoggiatura = 1u << 5, // Allow unaccented appogiatura
    kDissonanceAllowLeapToSuspension = 1u << 6, // Allow leap to suspension
    kDissonanceAllowSuspension = 1u << 7, // Allow suspension
    kDissonanceAllowDelayedSuspensionResolution = 1u << 8, // Allow delayed resolution of suspension
    kDissonanceAllowRepeatedNoteSuspension = 1u << 9, // Allow 'repeated note' suspension
    kDissonanceAllowUpwardResolutionOfSuspension = 1u << 10, // Allow upward resolution of suspension
    kDissonanceAllowAccentedPassingOrNeighbor = 1u << 11, // Allow accented passing or neighbor tones
    kDissonanceAllowAccented98 = 1u << 12, // Allow 9-8
    kDissonanceAllowAccented45 = 1u << 13, // Allow 4-5
    kDissonanceAllowAccented21 = 1u << 14, // Allow 2-1
    kDissonanceAccentedUnder1BeatIfWeak = 1u << 15, // Can be shorter if on weak beat
    kDissonanceAllowPedalTone = 1u << 16, // Allow pedal tone dissonance
    kDissonanceAllowEscapeTone = 1u << 17, // Allow escape tone
    kDissonanceAllowCambiata = 1u << 18, // Allow cambiata
    kDissonanceAllowDoubleAuxiliary = 1u << 19, // Allow double auxiliary
    kDissonanceAllowIndirectResolutionOf4th = 1u << 20, // Allow indirect resolution of 4th
    kDissonanceAllowInterveningEssentialTone = 1u << 21, // Allow intervening essential tone
    kDissonanceEssentialCanResolve = 1u << 22, // Essential dissonance can serve as resolution
    // Allow 2 successive dissonances if rapid, stepwise in same direction, and first is unaccented
    kDissonanceAllow2SuccessiveIfShortStepwiseUnaccented = 1u << 23,
    // Allow 2 successive dissonances if rapid and stepwise in same direction
    kDissonanceAllow2SuccessiveIfShortStepwise = 1u << 24,
    // Allow 2 successive dissonances if the second is an anticipation
    kDissonanceAllow2SuccessiveIfAnticipation = 1u << 25,
    kDissonanceEssentialsDissonateFreely = 1u << 26, // Allow free dissonance between essential tones
    // no check box: a leap from a rapid chord tone into the dissonance
    kDissonanceAllowLeapFromRapidChordTone = 1u << 27,
    kDissonanceAllowConsonantFourthSuspension = 1u << 28, // Allow 'consonant fourth' preparation of suspension
    kDissonanceAllowUpperAuxiliaryIfLongReturn = 1u << 29, // Allow upper auxiliary if note of return is longer
    kDissonanceAllowShortSimultaneous = 1u << 30, // no check box: simultaneous dissonances of notes shorter than a beat
    kDissonanceFreeSuspensionTiming = 1u << 31, // no check box: read by the suspension tests
};

// w6, harmonic rules.
enum HarmonicRuleBits : uint32_t {
    // Begin and end each work or major section with perfect unisons, fifths, or octaves
    kBeginAndEndWithPerfect = 1u << 0,
    // Do not place a 5th or third below the cantus firmus at either the beginning or the end
    kNoFifthBelowCFAtTerminals = 1u << 1,
    kNoEmptyFifths = 1u << 2, // Avoid empty fifths/fourths (a triad missing its third)
    // Require the major third in a closing sonority even if thirds are not required elsewhere
    kRequireThirdInClosing = 1u << 3,
    kRequireFifthOrFourth = 1u << 4, // Require the fifth or fourth in each sonority if there are three or more parts
    kNoDoubling = 1u << 5, // Avoid doubling
    kNoDoubledMajorThird = 1u << 6, // Avoid doubling a major third
    kNoDoubledSeventh = 1u << 7, // Avoid doubling a seventh; no check reads it
    // Require at least three different pitch classes when texture is four or more voices
    kRequireThreePitchClassesIn4Parts = 1u << 8,
    kNoDoublingLeadingTone = 1u << 9, // Leading tone should not be doubled when harmony is moving to the tonic chord
    kResolveLeadingTone = 1u << 10, // Leading tone should move to the tonic if harmony is dominant
    // Avoid chromatic cross relation (using in close proximmity both a pitch and its chromatically altered form)
    kAvoidCrossRelation = 1u << 11,
    kNoTritoneCrossRelation = 1u << 12, // Avoid tritone false relation in 2 parts
    kAccentedHarmoniesPerfectOnly = 1u << 13, // Place only perfect consonances in accented positions
    // Avoid harmonic syncopation (beginning a harmony on weak beat and carrying onto strong); no check reads it
    kAvoidCarryingHarmonyFromWeakToStrong = 1u << 14,
    kWriteToSpecifiedHarmony = 1u << 15, // Write to specified harmony if supplied
    kRemainInMode = 1u << 16, // Remain in mode, except for conventional departures
    kRequireChordChanges = 1u << 17, // Require minimum 2 chord changes per measure
    // no check box: at least two pitch classes in three parts (the check of kRequireThreePitchClassesIn4Parts)
    kRequireTwoPitchClassesIn3Parts = 1u << 18,
};

// w7, harmonic exceptions.
enum HarmonicExceptionBits : uint32_t {
    kAllowTerminalTriadIf3PartsPlus = 1u << 0, // Allow full major triad at beginning or end if three parts or more
    kAllowImperfectDelayedStart = 1u << 1, // Allow imperfect consonance in a voice entering late, if 3 parts or more
    kAllowEmptyFifthsIfThirdInBeat = 1u << 2, // Allow in passing if the missing tone is present in the same beat
    kAllowEmptyFifthsAtStartOrEnd = 1u << 3, // Allow at the beginning or end
    kAllowDoublingIn3VoicesPlus = 1u << 4, // Allow if three voices or more
    kDoubledMaj3rdOKIfNotExposed = 1u << 5, // Allow if neither doubled voice is the higest in sonority
    kTwoClassesAllowedAtTerminals = 1u << 6, // Not required at beginning or end
    kDoubledLeadingOKIfSyncopated = 1u << 7, // Allow if syncopated
    kDoubledLeadingOKIfNotDominant = 1u << 8, // Allow if harmony is not dominant (not V, V7, or vii dim)
    kUnresolvedLeadingOKIfNoSubdominant = 1u << 9, // Only necessary if combined with subdominant degree
    kUnresolvedLeadingOKIfInner = 1u << 10, // Not required if leading tone is an inner voice
    kAllowLeadingToneToSubmediant = 1u << 11, // Allow if moving to the submediant instead of tonic
    kCrossRelationOKIfNotAdjacent = 1u << 12, // Allow if not adjacent
    kCrossRelationOKIfNotSameMeasure = 1u << 13, // Allow if not in the same measure and not adjacent
    // Allow in case of simultaneous differing forms of minor (raised and natural 6th and 7th degrees)
    kCrossRelationOKForMinorForms = 1u << 14,
    kTTCrossRelationOKIfUnessential = 1u << 15, // Allow if nonessential
    kTTCrossRelationOKWithLeap = 1u << 16, // Allow if not stepwise
    kAscendingThirdToLTOK = 1u << 17, // no check box: relaxes kRemainInMode
};

// w8, independence rules.
enum IndependenceRuleBits : uint32_t {
    kIndependenceAvoidParallelPerfect = 1u << 0, // Avoid parallel fifths and octaves between adjacent notes
    // Avoid parallel fifths and octaves between any part of a beat an an accented note on the next beat
    kIndependenceAvoidParallelPerfectToAccent = 1u << 1,
    // Avoid parallel fifths and octaves between notes on adjacent accents
    kIndependenceAvoidParallelOnAdjacentAccents = 1u << 2,
    // Avoid parallel fifths and octaves between notes immediately following adjacent accents
    kIndependenceAvoidParallelFollowingAccents = 1u << 3,
    // Avoid 'direct' or 'hidden' fifths or octaves (similar motion to those intervals)
    kIndependenceAvoidDirectPerfect = 1u << 4,
    kIndependenceAvoidDoubleLeapToPerfect = 1u << 5, // Avoid leaping motion in two voices moving to a perfect interval
    // Of two voices leaping similarly only one can leap > 4th, unless an 8va
    kIndependenceLimitSimilarLargeLeaps = 1u << 6,
    // Avoid similar motion in more than 2 voices at once (can't use this if >4 voices); no check reads it
    kIndependenceLimitSimilarMotionTo2Voices = 1u << 7,
    kIndependenceAvoidSimilarMotionInOuterVoices = 1u << 8, // Avoid similar motion in outer voices; no check reads it
    kIndependenceAvoidSimilarFrom2ndTo3rd = 1u << 9, // Avoid similar motion from a 2nd to a 3rd
    kIndependenceAvoidParallelFourths = 1u << 10, // Avoid parallel fourths
    kIndependenceAvoidParallel3rdTritone = 1u << 11, // Avoid parallel thirds if they produce a tritone
    // Avoid overlapping voices (a voice rising above or falling below previous pitch in another voice)
    kIndependenceAvoidOverlappingVoices = 1u << 12,
    kIndependenceAvoidCrossingVoices = 1u << 13, // Avoid crossing voices
    // Avoid more than 3 successive same intervals in the same voices (allowed in 3+ parts or when crossing)
    kIndependenceAvoidSuccessiveSameIntervals = 1u << 14,
    // Avoid following a perfect consonance with another in the same voices
    kIndependenceAvoidSuccessivePerfect = 1u << 15,
    kIndependenceAvoidUnison = 1u << 16, // Avoid unisons
};

// w9, independence exceptions.
enum IndependenceExceptionBits : uint32_t {
    kIndependenceAllowParallelPerfectIfSyncopated = 1u << 0, // Allow if syncopated
    kIndependenceAllowContraryPerfectIfInner = 1u << 1, // Allow 5ths if contrary and one voice is inner
    kIndependenceAllowParallelPerfectIfNonessential = 1u << 2, // Allow if at least one voice is 'nonessential'
    kIndependenceAllowParallelToAccentIfNotSimultaneous = 1u << 3, // Allow if first notes do not begin simultaneously
    kIndependenceAllowParallelToAccentIfOffbeat = 1u << 4, // Allow if both first notes are offbeat
    kIndependenceAllowParallelToAccentWithIntervening = 1u << 5, // Allow if intervening notes are concords
    // Allow if the faster voice leaps by more than a 3rd from the first perfect interval
    kIndependenceAllowParallelAccentedWithLeap = 1u << 6,
    kIndependenceAllowParallelAccentedWithIntervening = 1u << 7, // Allow if an intervening note is concordant
    // Allow if each of the notes forming the parallel is approached from a different direction
    kIndependenceAllowParallelFollowingContraryApproach = 1u << 8,
    // Allow if either perfect interval is 'nonessential' (not part of the prevailing harmony)
    kIndependenceAllowParallelFollowingIfNonessential = 1u << 9,
    kIndependenceAllowDirectIfSyncopated = 1u << 10, // Allow if disguised by syncopation
    kIndependenceAllowDirectAtCadence = 1u << 11, // Allow at cadence in 3 or more voices
    kIndependenceAllowDirect5thIfOuterByStep = 1u << 12, // Allow if one voice is inner and exposed voice moves by step
    // Allow direct 5th in outer parts if upper voice moves by step
    kIndependenceAllowDirectOuter5thIfUpperByStep = 1u << 13,
    // Allow direct 5th or 8va in outer parts if upper voice moves by step
    kIndependenceAllowDirectOuter5thOr8vaIfUpperByStep = 1u << 14,
    kIndependenceAllowDoubleLeapIfOneInner = 1u << 15, // Allow if either is an inner voice
    kIndependenceAllowSimilarLargeLeapsIfInner = 1u << 16, // Allow if either is an inner voice
    kIndependenceAllowFourthsInTriad = 1u << 17, // Allow if combined with pitch class a 6th above lower tone of the 4th
    kIndependenceAllowFourthsIfSyncopated = 1u << 18, // Allow if syncopated
    kIndependenceAllowFourthsIfNonessential = 1u << 19, // Allow if at least one pitch is 'nonessential'
    kIndependenceAllowThirdsTritoneTo2 = 1u << 20, // Allow if no more than one pair in succession
    kIndependenceAllowCrossForUpperVoices = 1u << 21, // Allow an overlap or crossing in upper voices if 3 or more parts
    kIndependenceAllowUnisonInitialOrFinal = 1u << 22, // Allow in initial or final sonority
    kIndependenceAllowUnisonIfNot1stInMeasure = 1u << 23, // Allow if not first note of a measure
    kIndependenceAllowSuccessivePerfectStepwise = 1u << 24, // Allow if one moves stepwise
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
