// A counterpoint style starts with every switch off and copies whole.

#include "counterpoint/style/CounterpointStyle.h"

#include "activity/engine/Activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

using CantavoCore::CounterpointStyle;

// The style is built by placement new in a stack buffer, checked field by field, then overwritten
// by assignment from a second style in which each rule word, both ends of the name, word10 and the
// id are nonzero.
TEST(CounterpointStyle, StartsZeroedAndAssignsEveryField)
{
    // Made over dirty memory, so that a field left out of the constructor shows.
    alignas(CounterpointStyle) unsigned char storage[sizeof(CounterpointStyle)];
    // No byte is zero, so a 32-bit word that the constructor skipped would read 0xA5A5A5A5 and a
    // skipped name unit 0xA5A5, and the zero checks below would fail.
    std::fill(std::begin(storage), std::end(storage), static_cast<unsigned char>(0xA5));
    // There are no parentheses after the type on purpose of the check: empty ones would zero the
    // storage first for a class whose default constructor is not user-provided, and that could
    // hide a field the constructor leaves out.
    auto* style = new (storage) CounterpointStyle;
    for (uint32_t word : style->ruleWords)
        EXPECT_EQ(word, 0u);
    for (uint16_t unit : style->name)
        EXPECT_EQ(unit, 0u);
    EXPECT_EQ(style->word10, 0u);
    EXPECT_EQ(style->activityId, 0u);

    CounterpointStyle source;
    // Each word gets its own value, 0x1000, 0x1001 and so on, so that two words swapped or one
    // repeated in the copy would change the result.
    for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
        source.ruleWords[i] = 0x1000u + static_cast<uint32_t>(i);
    source.word10 = 5;
    source.name[0] = u'S';
    // The units between the first and the last stay zero. A copy that stopped at the first zero
    // unit would lose this one.
    source.name[CounterpointStyle::kNameLength - 1] = u'z';
    source.activityId = 0x00C0FFEE;
    *style = source;
    EXPECT_EQ(*style, source);
    // The object lives in the stack buffer, so its destructor is called by hand; delete would hand
    // memory to the heap that never came from it.
    style->~CounterpointStyle();
}

// Setting an owner also writes the owner's id into the style. Assignment and copy construction
// carry that id over but leave the new style without an owner.
TEST(CounterpointStyle, TheOwnerIsKeptApartFromCopies)
{
    CantavoCore::Activity activity;
    activity.identity.activityId = 0x3849206D;
    CounterpointStyle style;
    style.activityId = 7;
    // A null owner must not reset the id, so the 7 set just before has to survive this call.
    style.SetOwnerActivity(nullptr);
    EXPECT_EQ(style.activityId, 7u) << "no owner leaves the id";
    style.SetOwnerActivity(&activity);
    EXPECT_EQ(style.GetOwnerActivity(), &activity);
    EXPECT_EQ(style.activityId, 0x3849206Du);

    CounterpointStyle copy;
    copy = style;
    EXPECT_EQ(copy.GetOwnerActivity(), nullptr);
    // One side has an owner and the other has none, yet they compare equal: the owner pointer
    // takes no part in equality.
    EXPECT_EQ(copy, style);
    CounterpointStyle constructed(style);
    EXPECT_EQ(constructed.GetOwnerActivity(), nullptr);
    EXPECT_EQ(constructed.activityId, 0x3849206Du);
}

// A record goes into a style and out again. Words, name and id make the round trip, while word10
// is left behind on the way in.
TEST(CounterpointStyle, RecordsCarryEverythingButTheEleventhWord)
{
    CantavoCore::CounterpointStyleRecord record;
    for (int i = 0; i < CounterpointStyle::kRuleWordCount; ++i)
        record.ruleWords[i] = 0x100u + static_cast<uint32_t>(i);
    record.word10 = 7;
    record.name[0] = u'B';
    record.activityId = 0x1234;
    CounterpointStyle style;
    // The record holds 7 in word10, but the new style keeps its own 0 there, as the last check of
    // this group shows.
    style.CopyFrom(record);
    EXPECT_EQ(style.ruleWords[9], 0x109u);
    EXPECT_EQ(style.name[0], u'B');
    EXPECT_EQ(style.activityId, 0x1234u);
    EXPECT_EQ(style.word10, 0u);

    CantavoCore::CounterpointStyleRecord out;
    // The style's word10 is 0 by now, so CopyTo has no 7 to give. Setting it by hand makes out
    // start like record in that word, and CopyTo must then leave it alone for the two to match.
    out.word10 = 7;
    style.CopyTo(&out);
    EXPECT_EQ(out, record);
}

namespace {

using CantavoCore::CounterpointPreset;

// One row ties a preset's setter to its test through member pointers. w0 and w9 are the values
// expected in rule words 0 and 9, written as literals so that a setter and a test that went wrong
// together would still be noticed.
struct PresetCase {
    const char* name;
    void (CounterpointStyle::*set)();
    bool (CounterpointStyle::*is)() const;
    uint32_t w0;
    uint32_t w9;
};

// Neither of the two words tells the rows apart alone: third and fifth species share w0, fourth
// and fifth share w9. The names come out of PresetsRecognised in this order.
const PresetCase kPresets[] = {
    {"first species", &CounterpointStyle::SetFirstSpecies, &CounterpointStyle::IsFirstSpecies, 0x0005670D, 0x01435800},
    {"second species", &CounterpointStyle::SetSecondSpecies, &CounterpointStyle::IsSecondSpecies, 0x0005670D,
     0x016BDB40},
    {"third species", &CounterpointStyle::SetThirdSpecies, &CounterpointStyle::IsThirdSpecies, 0x00016F1D, 0x01EBD8C0},
    {"fourth species", &CounterpointStyle::SetFourthSpecies, &CounterpointStyle::IsFourthSpecies, 0x00016F3D,
     0x012BD8C0},
    {"fifth species", &CounterpointStyle::SetFifthSpecies, &CounterpointStyle::IsFifthSpecies, 0x00016F1D, 0x012BD8C0},
    {"Palestrina", &CounterpointStyle::SetPalestrinaStyle, &CounterpointStyle::IsPalestrinaStyle, 0x00010F6B,
     0x0007DCC2},
    {"Bach vocal", &CounterpointStyle::SetBachVocalStyle, &CounterpointStyle::IsBachVocalStyle, 0x0000630B, 0x000E78C6},
    {"Bach instrumental", &CounterpointStyle::SetBachInstrumentalStyle, &CounterpointStyle::IsBachInstrumentalStyle,
     0x00000008, 0x01007806},
};

// Which preset tests answer true.
std::string PresetsRecognised(const CounterpointStyle& style)
{
    // Matches are joined with commas, so a style that answered to two presets would give "third
    // species,fifth species" and fail against a single name. An empty string means that no preset
    // matched.
    std::string out;
    for (const PresetCase& preset : kPresets)
        if ((style.*preset.is)())
            out += std::string(out.empty() ? "" : ",") + preset.name;
    return out;
}

} // namespace

TEST(CounterpointStylePresets, EachPresetIsRecognisedAloneAndKeepsTheOtherFields)
{
    CounterpointStyle fresh;
    EXPECT_EQ(PresetsRecognised(fresh), "") << "a new style is custom";
    for (const PresetCase& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        CounterpointStyle style;
        // The fields outside the ten rule words are filled before the setter runs, so the checks
        // after it can tell whether the setter touched them.
        style.word10 = 9;
        style.SetDisplayName(L"Mine");
        style.activityId = 44;
        (style.*preset.set)();
        EXPECT_EQ(style.ruleWords[0], preset.w0);
        EXPECT_EQ(style.ruleWords[9], preset.w9);
        EXPECT_EQ(style.word10, 9u);
        EXPECT_EQ(style.GetStoredName(), L"Mine");
        EXPECT_EQ(style.activityId, 44u);
        EXPECT_EQ(PresetsRecognised(style), preset.name);
        // Now the same fields change after the preset is set. The preset must still be recognised,
        // since its test looks at none of them.
        style.word10 = 3;
        style.SetDisplayName(L"Other name");
        style.activityId = 0;
        EXPECT_EQ(PresetsRecognised(style), preset.name) << "only the ten words are compared";
        // This flips bit 30 of word 7, a word the table does not list. With a one-bit mask a
        // toggle always changes the word, whichever way the bit stood.
        style.ToggleHarmonicExceptions(1u << 30);
        EXPECT_EQ(PresetsRecognised(style), "") << "one bit off makes it custom";
    }
}

// Nobody has given this activity a style. The record it hands out is loaded into a plain style,
// because the preset tests belong to CounterpointStyle.
TEST(CounterpointStylePresets, TheActivityDefaultIsTheBachVocalPreset)
{
    CantavoCore::Activity activity;
    CantavoCore::CounterpointStyleRecord record;
    activity.CopyCounterpointStyleRecord(&record);
    CounterpointStyle style;
    style.CopyFrom(record);
    EXPECT_TRUE(style.IsBachVocalStyle());
}

// Each family owns two neighbouring words, rules first and exceptions second: melodic 0 and 1,
// rhythmic 2 and 3, dissonance 4 and 5, harmonic 6 and 7, independence 8 and 9. The masks all
// differ, so an accessor that hit the wrong word would show.
TEST(CounterpointStyleWords, AccessorsActOnTheirOwnWord)
{
    CounterpointStyle style;
    style.AddMelodicRules(0x11);
    style.AddRhythmicRules(0x2);
    style.AddDissonanceRules(0x4);
    style.AddDissonanceExceptions(0x8);
    style.AddHarmonicRules(0x10);
    style.AddIndependenceRules(0x20);
    style.ToggleMelodicExceptions(0x40);
    style.ToggleRhythmicExceptions(0x80);
    style.ToggleHarmonicExceptions(0x100);
    style.ToggleIndependenceExceptions(0x200);
    const uint32_t expected[10] = {0x11, 0x40, 0x2, 0x80, 0x4, 0x8, 0x10, 0x100, 0x20, 0x200};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(style.ruleWords[i], expected[i]) << "word " << i;
    EXPECT_EQ(style.GetMelodicRules(), 0x11u);
    EXPECT_EQ(style.GetMelodicExceptions(), 0x40u);
    EXPECT_EQ(style.GetRhythmicRules(), 0x2u);
    EXPECT_EQ(style.GetRhythmicExceptions(), 0x80u);
    EXPECT_EQ(style.GetDissonanceRules(), 0x4u);
    EXPECT_EQ(style.GetDissonanceExceptions(), 0x8u);
    EXPECT_EQ(style.GetHarmonicRules(), 0x10u);
    EXPECT_EQ(style.GetHarmonicExceptions(), 0x100u);
    EXPECT_EQ(style.GetIndependenceRules(), 0x20u);
    EXPECT_EQ(style.GetIndependenceExceptions(), 0x200u);
    // One matching bit is enough: the word holds 0x11, so 0x01 matches although 0x1000 is clear.
    EXPECT_TRUE(style.HasMelodicRules(0x01 | 0x1000));
    EXPECT_FALSE(style.HasMelodicRules(0x1000));
    // Clearing takes away just the bits in the mask, so 0x11 without 0x10 leaves 0x01.
    style.ClearMelodicRules(0x10);
    style.ClearRhythmicRules(0x2);
    style.ClearIndependenceExceptions(0x200);
    EXPECT_EQ(style.GetMelodicRules(), 0x01u);
    EXPECT_EQ(style.GetRhythmicRules(), 0u);
    EXPECT_EQ(style.GetIndependenceExceptions(), 0u);
}

TEST(CounterpointStyleWords, ToggleClearsTheWholeMaskWhenAnyBitIsSet)
{
    CounterpointStyle style;
    style.AddMelodicRules(0x1);
    // A plain exclusive-or would turn 1 into 2 here. The toggle instead looks at the mask as a
    // whole: with any of its bits set it clears them all, otherwise it sets them all.
    style.ToggleMelodicRules(3);
    EXPECT_EQ(style.GetMelodicRules(), 0u) << "bit 0 set, bit 1 clear: both end clear";
    style.ToggleMelodicRules(3);
    EXPECT_EQ(style.GetMelodicRules(), 3u) << "both clear: both set";
}

TEST(CounterpointStyleName, AssignmentWritesTheWholeNameAsUtf16)
{
    // before is the name the target already has, assigned is the name given to the source, and
    // stored is what the fixed 32-unit array can give back after the assignment.
    struct Case {
        const char* what;
        std::wstring before;
        std::wstring assigned;
        std::wstring stored;
    };
    const std::wstring forty(40, L'n');
    // U+1D11E lies above U+FFFF and takes two UTF-16 units. After 31 letters it would need units
    // 32 and 33, so the last case stores the letters alone instead of half a pair.
    const std::wstring clef = L"\U0001D11E";
    const Case cases[] = {
        {"a shorter name leaves no tail", L"ABCDEFG", L"XY", L"XY"},
        {"40 characters keep 32", L"", forty, std::wstring(32, L'n')},
        {"a character above U+FFFF round-trips", L"", L"G" + clef + L"!", L"G" + clef + L"!"},
        {"a pair that would not fit whole is left out", L"", std::wstring(31, L'a') + clef, std::wstring(31, L'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CounterpointStyle source;
        source.SetDisplayName(c.assigned);
        source.activityId = 12;
        source.word10 = 7;
        CounterpointStyle target;
        target.SetDisplayName(c.before);
        // The target already has a name of its own. In the first case "XY" lands on "ABCDEFG", and
        // the zero check further down would catch a leftover "CDEFG".
        target = source;
        EXPECT_EQ(target.GetStoredName(), c.stored);
        // The display name is the full text even where the array holds a shortened one: 40 letters
        // come back here against 32 from GetStoredName, and they survive the assignment.
        EXPECT_EQ(target.GetDisplayName(), c.assigned);
        EXPECT_EQ(target.activityId, 12u);
        EXPECT_EQ(target.word10, 7u) << "assignment copies the eleventh word";
        // Units after the name are zero; 32 units need no end unit.
        size_t units = 0;
        // The bound is tested first, so a name that fills all 32 units ends the loop without a
        // read past the array.
        while (units < 32 && target.name[units] != 0)
            ++units;
        for (size_t i = units; i < 32; ++i)
            EXPECT_EQ(target.name[i], 0u);
    }
    // The pair is stored high half first. 0x1D11E less 0x10000 is 0xD11E; its upper ten bits,
    // 0x34, give 0xD834 and its lower ten, 0x11E, give 0xDD1E.
    CounterpointStyle surrogate;
    surrogate.SetDisplayName(L"\U0001D11E");
    EXPECT_EQ(surrogate.name[0], 0xD834u);
    EXPECT_EQ(surrogate.name[1], 0xDD1Eu);
}
