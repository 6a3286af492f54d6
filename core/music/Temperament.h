#pragma once
// Historical temperaments as cent offsets from equal temperament (list 257
// names them; 0 is equal temperament itself).

enum TemperamentNumber : int {
    kEqualTemperament = 0,
    kMeantone = 1,
    kValloti = 2,
    kKirnberger = 3,
    kTemperamentOrdinaire = 4,
    kPythagorean = 5,
    kExtendedMeantone = 6,
    kJustTuningInC = 7,
};
constexpr int kTemperamentCount = 8;

// Offset of a spelled pitch: the temperament's slot table by code modulo 54.
int TemperamentCentsForPitch(int pitch, int temperament);
// Offset of a MIDI note: the temperament's semitone table by note modulo 12.
int TemperamentCentsForKey(int midiNote, int temperament);
