#pragma once
// A chord symbol: a root and a chord type standing above the score at one
// beat, realised into up to six spelled pitch codes through the chord-type
// table and named from the localised pitch names and chord suffixes. The
// same class serves as palette chord, clipboard entry and answer chord.

#include "core/music/KeyDefinition.h"
#include "framework/geometry/Geometry.h"
#include "platform/graphics/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct MeterDefinition;

namespace Platform {
class DrawingContext;
}

namespace CantavoCore {

class ChunkedBuffer;
class PlayRecord;
class Song;

constexpr uint32_t kChordRecordTag = 0x43687264; // 'Chrd'
constexpr int32_t kChordRecordLength = 106;
constexpr uint16_t kChordRecordVersion = 257;

// Bits of ChordObject::flags.
constexpr uint32_t kChordPlayMark = 1u << 0;
constexpr uint32_t kChordBoxed = 1u << 1;
constexpr uint32_t kChordNameHidden = 1u << 2;
constexpr uint32_t kChordSelected = 1u << 7;
constexpr uint32_t kChordHiddenForQuestion = 1u << 8;

class ChordObject {
public:
    explicit ChordObject(int type);
    ChordObject();
    ~ChordObject();
    ChordObject(const ChordObject&) = delete;
    ChordObject& operator=(const ChordObject&) = delete;

    ChordObject* Clone() const;

    void SetChord(int rootPitch, int type);
    void SetType(int type);
    void SetRoot(int pitch);
    void SetPlayPattern(uint16_t n);
    void SetPitches(const uint16_t* codes);
    void ReplacePitches(const uint16_t* codes);
    void GetPitches(uint16_t* out) const;
    bool HasPitches() const;
    void SetInstrument(int16_t value) { instrument = value; }
    void SetPercent(uint16_t value) { percent = static_cast<int16_t>(value); }
    void SetBeat(int16_t value) { beat = value; }
    void SetSong(Song* song) { owner = song; }
    void SetChoiceNumber(uint16_t value) { choiceNumber = value; }
    int GetType() const { return chordType; }
    int GetRoot() const { return root; }
    uint16_t GetPlayPattern() const { return playPattern; }
    int GetPercent() const { return percent; }
    int GetBeat() const { return beat; }
    int GetInversion() const { return inversion; }
    uint16_t GetChoiceNumber() const { return choiceNumber; }
    uint16_t GetAnswerIndex() const { return answerIndex; }
    void SetAnswerIndex(uint16_t index);
    void SetCentreX(int x);
    void Select() { flags |= kChordSelected; }
    void Deselect();
    bool IsSelected() const { return (flags & kChordSelected) != 0; }
    bool IsInRect(const Platform::CGRect& rect) const;
    bool HasFlags(uint32_t mask) const { return (flags & mask) != 0; }
    void SetFlags(uint32_t mask) { flags |= mask; }
    void ClearFlags(uint32_t mask) { flags &= ~mask; }
    void AddMarks(uint16_t bits) { marks = static_cast<uint16_t>(marks | bits); }
    void ClearMarks() { marks = 0; }
    bool HasPlayMark() const { return (flags & kChordPlayMark) != 0; }
    void ClearPlayMark();
    void ClearEditMark() { flags &= ~kChordHiddenForQuestion; }
    bool HasTypedName() const { return typedNameCopy[0] != 0; }
    // The platform-string forms hold UTF-8 text.
    void SetDisplayName(const std::string& name);
    void SetDisplayNameText(const std::wstring& name) { displayName = name; }
    std::string GetDisplayName() const;
    void CopyDisplayNameToUniStr(uint16_t out[32]);
    std::wstring GetPitchNameWithOctaveW(int n) const;
    std::string GetPitchNameWithOctave(int n) const;
    void ShowRootChooser();
    void ShowTypeChooser();
    void ShowPitchChooser();
    void ShowPatternChooser();
    void ShowChordTools();
    void EmptyHook() {}

    void InvalidatePlayRecord();
    void ReleasePlayRecord() { InvalidatePlayRecord(); }

    static void AppendToList(ChordObject* head, ChordObject* chord);
    ChordObject* CloneChainRelative() const;
    void DeleteChain();

    void RealizePitches(int rootPitch);
    void UpdateName();
    // A suffix as a name prints it after the root: in parentheses when it
    // starts with an accidental sign, so that C with "#11" ("C(#11)") never
    // reads as C sharp with "11" ("C#11").
    static std::wstring SuffixAsPrinted(const std::wstring& suffix);
    // The width the name takes in the chord row, centred on its beat (0
    // without a name to print).
    double PrintedNameWidth();
    void Transpose(int interval);
    void TransposeDisplayName(int interval);
    void ApplyChordTool(int kind, int value);

    void GetChordScale(uint16_t out[8]) const;
    uint16_t GetScaleThird() const;
    uint16_t GetScaleSeventh() const;
    bool HasPitchClass(int p) const;
    bool HasPitchClassAmongFirstFive(int p) const;
    bool IsRootPitchClass(int p) const;
    bool FindChromaticNeighbour(int p) const;
    bool IsChromaticNeighbour(int p) const { return FindChromaticNeighbour(p); }
    bool IsConsonantWithAllTones(int p) const;
    int NearestToneInKey(int p, const KeyDefinition* key) const;
    int NearestToneAboveInKey(int p, const KeyDefinition* key) const;
    int NearestToneBelowInKey(int p, const KeyDefinition* key) const;

    void HideNameForQuestion();
    void RevealName();
    void MarkSecondaryDominantAnswer();

    void SetNameText(const char* text);
    void SetTypedNameFromMacRoman(const char* text);

    void AlterToMatch(const ChordObject& model);
    void IdentifyMissingTypeAndRoot();

    // The 'Chrd' record of the song file.
    ChunkedBuffer* Write(ChunkedBuffer& buffer);
    // Reads a record that starts at its tag. Fields past `length` keep their
    // present values; false when not even the record head is there.
    bool ReadRecord(const uint8_t* record, size_t length);

    void ParseName();

    // ---- display, dragging and play patterns (ChordSymbolDisplay.cpp,
    // ChordPatterns.cpp) --------------------------------------------------------
    // The name in the panorama's chord row at height y; the owning song is needed.
    void Draw(Platform::DrawingContext* ctx, int y);
    void DrawForPage(Platform::DrawingContext* ctx, int y, int x);
    // The name with its top-left corner at (x - width / 2, y).
    void DrawBoxed(Platform::DrawingContext* ctx, double x, double y);
    bool HitTest(double x, double y);
    void DragBy(double dx);
    void DropAt();
    // The cached performance of the play pattern, rebuilt when the song's
    // chord instrument or its tempo at the symbol's beat changed (beside the
    // play record, in playback/ChordPatternRecord.cpp).
    PlayRecord* GetPlayRecord();
    std::shared_ptr<PlayRecord> GetSharedPlayRecord() { return GetPlayRecord() ? patternRecord : nullptr; }
    void ChoosePatternForMeter(const MeterDefinition* meter);

    uint32_t tag = kChordRecordTag;
    int32_t leftEdge = 0;
    int32_t centreX = 0;
    uint32_t flags = kChordBoxed;
    uint16_t marks = 0;
    Rect frameRect{};
    Platform::CGRect hitRect{};
    int16_t nameWidth = 18;
    int16_t rowHeight = 18;
    int16_t beat = 0;
    int16_t instrument = 12;
    uint16_t pitches[6] = {};
    uint16_t playPattern = 212;
    int16_t chordType = 0;
    int16_t root = 0;
    uint8_t inversion = 0;
    int16_t percent = 100;
    // Shared with the play events that start it, so that an edit never
    // frees a pattern that is playing.
    std::shared_ptr<PlayRecord> patternRecord;
    int32_t patternLength = 600;
    char typedName[32] = {};
    int32_t nameLength = 0;
    uint16_t typedNameCopy[32] = {};
    uint16_t uniName[32] = {};
    std::wstring displayName;
    std::wstring keptName;
    std::string displayNameNS;
    std::string keptNameNS;
    uint16_t patternTempo = 0;
    uint16_t choiceNumber = 0;
    uint16_t answerIndex = 0;
    uint64_t playStamp = 0;
    Song* owner = nullptr;
    ChordObject* next = nullptr;
    uint8_t dragging = 0;
    Platform::CGRect dragRect{};
    // A chord prompt's pattern plays once in the live chord instead of looping.
    uint8_t playOnce = 0;

private:
    void SetUniNameFromWide(const std::wstring& name);
    int NearestTone(int p, const KeyDefinition* key, int direction) const;
};

} // namespace CantavoCore
