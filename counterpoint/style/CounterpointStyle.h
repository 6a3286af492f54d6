#pragma once
// A counterpoint style: the rule and exception switches of the analyzer, a
// name and the activity the style belongs to. Copies are plain assignments
// (the owner stays), so a song can keep a style of its own apart from its
// activity's.

#include <cstdint>
#include <string>

namespace CantavoCore {

class Activity;

// The plain record that carries a style in files, the activity and the
// analyzer: ten rule words, an eleventh word, a UTF-16 name and the id of
// the activity the style belongs to.
struct CounterpointStyleRecord {
    static constexpr int kRuleWordCount = 10;
    static constexpr int kNameLength = 32;
    uint32_t ruleWords[kRuleWordCount] = {};
    uint32_t word10 = 0;
    uint16_t name[kNameLength] = {}; // zero units after the end
    uint32_t activityId = 0;
    bool operator==(const CounterpointStyleRecord&) const = default;
};
static_assert(sizeof(CounterpointStyleRecord) == 112);

// The words of a style: name, index, and whether the word has Add and Clear
// besides Get, Has and Toggle. Even words hold rules, odd words the
// exceptions of the rules before them.
#define MELVANE_STYLE_WORDS(X)                                                                                 \
    X(MelodicRules, 0, 1, 1)                                                                                \
    X(MelodicExceptions, 1, 0, 0)                                                                           \
    X(RhythmicRules, 2, 1, 1)                                                                               \
    X(RhythmicExceptions, 3, 0, 0)                                                                          \
    X(DissonanceRules, 4, 1, 0)                                                                             \
    X(DissonanceExceptions, 5, 1, 0)                                                                        \
    X(HarmonicRules, 6, 1, 0)                                                                               \
    X(HarmonicExceptions, 7, 0, 0)                                                                          \
    X(IndependenceRules, 8, 1, 0)                                                                           \
    X(IndependenceExceptions, 9, 0, 1)

// The eight preset styles, in the style editor's order.
enum class CounterpointPreset {
    kFirstSpecies,
    kSecondSpecies,
    kThirdSpecies,
    kFourthSpecies,
    kFifthSpecies,
    kPalestrina,
    kBachVocal,
    kBachInstrumental,
};
constexpr int kCounterpointPresetCount = 8;
// The ten words of a preset.
const uint32_t* CounterpointPresetWords(CounterpointPreset preset);

class CounterpointStyle {
public:
    static constexpr int kRuleWordCount = CounterpointStyleRecord::kRuleWordCount;
    static constexpr int kNameLength = CounterpointStyleRecord::kNameLength;

    // Every rule switch off, no name and no activity.
    CounterpointStyle();
    CounterpointStyle(const CounterpointStyle& other);
    // Copies the switches, the eleventh word, the activity id and the wide
    // name; a wide name also rewrites the stored name. The owner stays.
    CounterpointStyle& operator=(const CounterpointStyle& other);
    // The switches, name and activity id; the owner is not compared.
    bool operator==(const CounterpointStyle& other) const;

    // Stores the owner and, for an activity, its effective activity id.
    void SetOwnerActivity(Activity* activity);
    Activity* GetOwnerActivity() const { return ownerActivity; }
    // The rule words, the name and the activity id from or into a record;
    // the record's `word10` is neither read nor written.
    void CopyFrom(const CounterpointStyleRecord& record);
    void CopyTo(CounterpointStyleRecord* record) const;

    uint32_t GetActivityId() const { return activityId; }
    uint32_t GetWord10() const { return word10; }

    // The wide name; the stored name becomes its UTF-16 form, cut before
    // the unit that would not fit whole, zero after the end.
    void SetDisplayName(const std::wstring& text);
    const std::wstring& GetDisplayName() const { return displayName; }
    // The stored name read up to its first zero unit, at most 32 units.
    std::wstring GetStoredName() const;

    // Presets replace the ten words only; the tests compare them only.
    void SetPreset(CounterpointPreset preset);
    bool IsPreset(CounterpointPreset preset) const;
    void SetFirstSpecies() { SetPreset(CounterpointPreset::kFirstSpecies); }
    void SetSecondSpecies() { SetPreset(CounterpointPreset::kSecondSpecies); }
    void SetThirdSpecies() { SetPreset(CounterpointPreset::kThirdSpecies); }
    void SetFourthSpecies() { SetPreset(CounterpointPreset::kFourthSpecies); }
    void SetFifthSpecies() { SetPreset(CounterpointPreset::kFifthSpecies); }
    void SetPalestrinaStyle() { SetPreset(CounterpointPreset::kPalestrina); }
    void SetBachVocalStyle() { SetPreset(CounterpointPreset::kBachVocal); }
    void SetBachInstrumentalStyle() { SetPreset(CounterpointPreset::kBachInstrumental); }
    bool IsFirstSpecies() const { return IsPreset(CounterpointPreset::kFirstSpecies); }
    bool IsSecondSpecies() const { return IsPreset(CounterpointPreset::kSecondSpecies); }
    bool IsThirdSpecies() const { return IsPreset(CounterpointPreset::kThirdSpecies); }
    bool IsFourthSpecies() const { return IsPreset(CounterpointPreset::kFourthSpecies); }
    bool IsFifthSpecies() const { return IsPreset(CounterpointPreset::kFifthSpecies); }
    bool IsPalestrinaStyle() const { return IsPreset(CounterpointPreset::kPalestrina); }
    bool IsBachVocalStyle() const { return IsPreset(CounterpointPreset::kBachVocal); }
    bool IsBachInstrumentalStyle() const { return IsPreset(CounterpointPreset::kBachInstrumental); }

    // Whole-word accessors; the bit arguments are masks. Toggle clears every
    // bit of the mask when any is set, else sets them all.
#define MELVANE_STYLE_ADD_0(Name, index)
#define MELVANE_STYLE_ADD_1(Name, index)                                                                      \
    void Add##Name(uint32_t bits) { ruleWords[index] |= bits; }
#define MELVANE_STYLE_CLEAR_0(Name, index)
#define MELVANE_STYLE_CLEAR_1(Name, index)                                                                    \
    void Clear##Name(uint32_t bits) { ruleWords[index] &= ~bits; }
#define MELVANE_STYLE_ACCESSORS(Name, index, add, clear)                                                 \
    uint32_t Get##Name() const { return ruleWords[index]; }                                                  \
    bool Has##Name(uint32_t bits) const { return (ruleWords[index] & bits) != 0; }                           \
    void Toggle##Name(uint32_t bits) { ToggleBits(index, bits); }                                             \
    MELVANE_STYLE_ADD_##add(Name, index) MELVANE_STYLE_CLEAR_##clear(Name, index)
    MELVANE_STYLE_WORDS(MELVANE_STYLE_ACCESSORS)
#undef MELVANE_STYLE_ACCESSORS
#undef MELVANE_STYLE_ADD_0
#undef MELVANE_STYLE_ADD_1
#undef MELVANE_STYLE_CLEAR_0
#undef MELVANE_STYLE_CLEAR_1

    uint32_t ruleWords[kRuleWordCount];
    uint32_t word10;
    uint16_t name[kNameLength]; // UTF-16, zero-padded
    uint32_t activityId;

private:
    void ToggleBits(int index, uint32_t bits);
    // Clears the 32 units and writes the wide name's UTF-16 form.
    void WriteStoredName();

    std::wstring displayName;
    Activity* ownerActivity = nullptr; // not owned
};

} // namespace CantavoCore
