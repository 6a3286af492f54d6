// The key and meter tools' tables, written out here as the tool palettes
// present them: every key tool with its scale and signature byte, every meter
// tool with its four figures, and what a tool outside the tables gives.

#include "core/music/ToolEntryTables.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

TEST(ToolEntryTables, EveryKeyToolGivesItsScaleAndSignature)
{
    struct Case {
        ToolID tool;
        uint8_t scale;
        uint8_t signature;
    };
    // Sharps: major then minor, from seven sharps down to none.
    const Case cases[] = {
        {687, 1, 7},  {688, 3, 7},  {689, 1, 6},  {690, 3, 6},  {691, 1, 5},  {692, 3, 5},  {693, 1, 4},
        {694, 3, 4},  {695, 1, 3},  {696, 3, 3},  {697, 1, 2},  {698, 3, 2},  {699, 1, 1},  {700, 3, 1},
        {701, 1, 0},  {702, 3, 0},
        // Flats: major then minor, from one flat (9) up to seven (15).
        {703, 1, 9},  {704, 3, 9},  {705, 1, 10}, {706, 3, 10}, {707, 1, 11}, {708, 3, 11}, {709, 1, 12},
        {710, 3, 12}, {711, 1, 13}, {712, 3, 13}, {713, 1, 14}, {714, 3, 14}, {715, 1, 15}, {716, 3, 15},
        // The custom key, then tools outside the table: C major.
        {747, 0, 32}, {686, 1, 0},  {717, 1, 0},  {0, 1, 0},    {921, 1, 0},
    };
    for (const Case& c : cases) {
        const KeyDefinition key = KeyForTool(c.tool);
        EXPECT_EQ(key.scale, c.scale) << c.tool;
        EXPECT_EQ(key.keySignature, c.signature) << c.tool;
        EXPECT_EQ(key.customKeySignature, 0) << c.tool;
        EXPECT_EQ(key.customKeyTonic, 0) << c.tool;
    }
}

TEST(ToolEntryTables, EveryMeterToolGivesItsFigures)
{
    struct Case {
        ToolID tool;
        MeterDefinition meter;
    };
    const Case cases[] = {
        {668, {2, 4, 2, 16}},   {669, {3, 4, 3, 16}},  {670, {4, 4, 4, 16}}, {671, {148, 4, 4, 16}},
        {672, {5, 4, 5, 16}},   {673, {6, 4, 6, 16}},  {674, {7, 4, 7, 16}}, {675, {3, 8, 1, 24}},
        {676, {4, 8, 4, 8}},    {677, {5, 8, 5, 8}},   {678, {6, 8, 2, 24}}, {679, {7, 8, 7, 8}},
        {680, {9, 8, 3, 24}},   {681, {12, 8, 4, 24}}, {682, {2, 2, 2, 32}}, {683, {149, 2, 2, 32}},
        {684, {3, 2, 3, 32}},   {685, {4, 2, 4, 32}},  {686, {6, 2, 6, 32}},
    };
    for (const Case& c : cases) {
        const std::optional<MeterDefinition> meter = MeterForTool(c.tool);
        ASSERT_TRUE(meter.has_value()) << c.tool;
        EXPECT_EQ(meter->numerator, c.meter.numerator) << c.tool;
        EXPECT_EQ(meter->denominator, c.meter.denominator) << c.tool;
        EXPECT_EQ(meter->beatsPerMeasure, c.meter.beatsPerMeasure) << c.tool;
        EXPECT_EQ(meter->beatValueIn64ths, c.meter.beatValueIn64ths) << c.tool;
    }
    for (ToolID outside : {0, 667, 687, 921})
        EXPECT_FALSE(MeterForTool(outside).has_value()) << outside;
}
