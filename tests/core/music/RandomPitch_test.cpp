#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/RandomPitch.h"
#include "core/items/StaffItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

TEST(RandomPitch, KeyChoiceKeepsItsKindAndChangesItsCount)
{
    srandom(7);
    for (int signature = 0; signature < 16; ++signature) {
        std::set<int> seen;
        for (int draw = 0; draw < 200; ++draw) {
            uint8_t key[2] = {1, static_cast<uint8_t>(signature)};
            RandomizeKeyChoice(key);
            const int count = key[1] & 7;
            EXPECT_NE(count, signature & 7) << signature;
            EXPECT_EQ(key[1] & ~15, 0);
            if ((signature & 7) != 0) {
                EXPECT_EQ(key[1] & 8, signature & 8) << signature;
            }
            seen.insert(key[1]);
        }
        EXPECT_GT(seen.size(), 2u) << signature;
    }
    uint8_t custom[2] = {1, kCustomKeySignature};
    RandomizeKeyChoice(custom);
    EXPECT_EQ(custom[1], kCustomKeySignature);
}

TEST(RandomPitch, PitchStaysInTheClefRangeWithItsSlot)
{
    EXPECT_EQ(RandomPitchFromTable(ClefDefinitionForNumber(kClefTreble).Value(), 0, 0, 18), 234);
    EXPECT_EQ(RandomPitchFromTable(0, 3, 3, 26), 26); // row 0 has no range
    srandom(11);
    // Widest ranges of three clefs: lower bound 6 and upper bound 6.
    const struct {
        int clef;
        int lower;
        int upper;
    } ranges[] = {{kClefTreble, 95, 358}, {kClefBass, 3, 265}, {kClefFrenchViolin, 111, 373}};
    for (const auto& r : ranges) {
        const uint16_t value = ClefDefinitionForNumber(r.clef).Value();
        std::set<int> seen;
        for (int draw = 0; draw < 100; ++draw) {
            for (int slot : {3, 18, 42, 49}) {
                const int p = RandomPitchFromTable(value, 6, 6, slot + 108);
                EXPECT_EQ(p % 54, slot);
                EXPECT_GE(p, r.lower) << r.clef;
                EXPECT_LT(p, r.upper) << r.clef;
                seen.insert(p);
            }
        }
        EXPECT_GT(seen.size(), 8u) << r.clef; // several octaves of each slot are drawn
    }
    // A clef number past the table takes the treble clef's range.
    for (uint16_t value : {0x0D00, 0xFF00}) {
        EXPECT_EQ(RandomPitchFromTable(value, 0, 0, 18 + 54), 234) << value;
        srandom(5);
        const int past = RandomPitchFromTable(value, 6, 6, 26);
        srandom(5);
        EXPECT_EQ(past, RandomPitchFromTable(ClefDefinitionForNumber(kClefTreble).Value(), 6, 6, 26)) << value;
    }
}

namespace {

// A score item that only holds a pitch.
class PitchedItem : public CantavoCore::StaffItem {
public:
    explicit PitchedItem(int32_t code) : m_code(code) {}
    void SetPitch(int32_t code) override { m_code = code; }
    int32_t GetPitch() override { return m_code; }

private:
    int32_t m_code;
};

} // namespace

TEST(RandomPitch, AssignedPitchKeepsTheModelsSlotInTheClefsRange)
{
    srandom(3);
    PitchedItem model(49 + 108); // G
    for (int draw = 0; draw < 20; ++draw) {
        // Bass clef, bounds 1: 80 to 188 leaves room for one G only.
        PitchedItem item(180);
        item.clefInForce = ClefDefinitionForNumber(kClefBass);
        AssignRandomPitch(&model, &item);
        EXPECT_EQ(item.GetPitch(), 103);
    }
    std::set<int> seen;
    for (int draw = 0; draw < 100; ++draw) {
        // Treble clef, bounds 1: 173 to 281; the draw keeps an octave of room
        // below the top, so C stays at 180.
        PitchedItem item(300);
        item.clefInForce = ClefDefinitionForNumber(kClefTreble);
        PitchedItem c(18);
        AssignRandomPitch(&c, &item);
        EXPECT_EQ(item.GetPitch() % 54, 18);
        EXPECT_GE(item.GetPitch(), 173);
        EXPECT_LT(item.GetPitch(), 281);
        seen.insert(item.GetPitch());
    }
    EXPECT_EQ(seen, (std::set<int>{180}));
    AssignRandomPitch(nullptr, &model);
    EXPECT_EQ(model.GetPitch(), 49 + 108);
}
