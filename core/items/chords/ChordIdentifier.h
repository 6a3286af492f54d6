#pragma once
// Names what a set of up to six spelled pitches forms: two pitches an
// interval (500 + interval code), three or more a chord type with root and
// inversion (58 when nothing matches). Pitch arrays are modified in place:
// they come back sorted and without the removed doublings.

#include "core/music/KeyDefinition.h"

#include <cstdint>
#include <string>

namespace CantavoCore {

class Activity;
class ChordObject;
class Staff;

class ChordIdentifier {
public:
    explicit ChordIdentifier(Activity* owner = nullptr);

    void SetDescriptionStyle(uint16_t style);

    int Identify(uint16_t pitches[6]);
    // The same naming without building the description text.
    int IdentifyWithoutDescription(uint16_t pitches[6]);
    int IdentifyChordSymbol(const ChordObject* chord);
    int IdentifyByIntervalTable(uint16_t pitches[6]);
    int IntervalCode(uint16_t pitches[6]);
    void DescribeInterval(int code);
    void BuildDescription();
    void GetDescriptionUniStr(uint16_t out[128]);
    void GetStepName(uint16_t* out);
    uint16_t GetRoot() const { return root; }
    int16_t GetInversion() const { return inversion; }
    int GetIntervalNumber(uint16_t pitches[6]);
    static int IntervalSemitones(int32_t code);
    // Whether the pitches' interval has the generic number (third, fifth ...)
    // of the interval code, whatever the quality and direction; false when
    // either names no interval.
    bool HasIntervalNumber(uint16_t pitches[6], int32_t code);
    bool HasSameIntervalSize(uint16_t pitches[6], uint32_t code);
    static int MatchChordTemplate(const uint16_t pitches[6], int type, int root);
    void SpellPitchesForChord(uint16_t pitches[6], int code, int root);
    void IdentifyAndSpellInKey(uint16_t pitches[6], const KeyDefinition* key);
    static void IdentifyScale(const uint16_t* pitches, uint16_t out[3]);
    static void IdentifyScaleOfStaff(Staff* staff, uint16_t out[3]);

    // The preferred spelling (a slot, or 56 for A flat written above G) of a
    // semitone class (key number 1-12, A = 1) in a key; 0 for a custom key.
    static int KeySpelling(int scale, int keySignature, int keyNumber);
    // The row of six offsets that respelling to a chord code uses.
    static const int16_t* RespellingOffsets(int chordCode);

    Activity* owner = nullptr;
    uint16_t heldPitches[6] = {};
    int16_t chordCode = 0;
    int16_t qualityCode = 0;
    uint16_t root = 0;
    int16_t inversion = 0;
    uint16_t intervalMode = 2;     // 2 semitones, 1 pitch codes
    uint16_t descriptionStyle = 1; // 1 short, 2 long
    uint16_t stepWord = 0;
    std::wstring qualityName;
    std::wstring rootName;
    std::wstring description;

private:
    void RemoveDoublings(uint16_t pitches[6], bool bySemitoneClass, int* count);
    void RespellToTemplate(uint16_t pitches[6], const int* templ, int templCount);
    void RespellHeldToIdentifiedChord();
};

} // namespace CantavoCore
