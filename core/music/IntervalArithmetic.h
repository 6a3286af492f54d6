#pragma once
// Intervals and distances between spelled pitch codes. A step is the
// diatonic step number of the pitch code (middle C is 24).

#include <cstdint>

// Interval qualities.
constexpr uint16_t kQualityNone = 0;
constexpr uint16_t kQualityMinor = 1;
constexpr uint16_t kQualityMajor = 2;
constexpr uint16_t kQualityDiminished = 3;
constexpr uint16_t kQualityPerfect = 4;
constexpr uint16_t kQualityAugmented = 5;
constexpr uint16_t kQualityDoublyDiminished = 6;
constexpr uint16_t kQualityDoublyAugmented = 7;

void GetIntervalBetween(int a, int b, uint16_t* number, uint16_t* quality);
int SimpleIntervalNumber(int a, int b);
int IntervalNumber(int a, int b);
int PitchClassDistance(int a, int b);
int ReducedPitchDistance(int a, int b);
int NearestPitchWithClass(int a, int b);
int NearestOctaveEquivalent(int target, int pitch);
int NearestPitchIndex(int pitch, const int16_t pitches[6]);
int AlignEnharmonicOctave(int reference, int pitch);
bool HaveSameSemitoneClass(int a, int b);
bool IsEnharmonicEqual(int a, int b);
bool IsSamePitchClass(int a, int b);
bool HasIntervalFromFirst(const uint16_t* list, int interval);
bool HasPitchClassInList(int pitch, const uint16_t* list);
bool ChordHasDegree(const uint16_t* list, int degree);
bool OutlinesTriad(int p, int q, int r);
