// The values the palette tools stand for, against the tool tables written
// out by hand.

#include "core/music/ToolValues.h"

#include <gtest/gtest.h>

// Walks the eleven clef tools, 647 to 657, comparing both fields of the clef each gives, then
// checks that tools outside that run give no clef at all rather than a default one.
TEST(ToolValues, ClefToolsGiveTheirClefs)
{
    struct Row {
        ToolID tool;
        int offset;
        int number;
    };
    // The offset alone does not identify a clef: tools 655 and 657 both give 4, and only the
    // numbers 9 and 11 tell them apart.
    const Row rows[] = {{647, 14, 1}, {648, 2, 2},  {649, 8, 3},  {650, 6, 4}, {651, 12, 5}, {652, 10, 6},
                        {653, 7, 7},  {654, 16, 8}, {655, 4, 9}, {656, 0, 10}, {657, 4, 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        const std::optional<ClefDefinition> clef = ClefForTool(row.tool);
        // Must be an ASSERT: the lines below dereference the optional, so an empty one has to end
        // the test here.
        ASSERT_TRUE(clef.has_value());
        EXPECT_EQ(clef->offset, row.offset);
        EXPECT_EQ(clef->number, row.number);
    }
    // 646 and 658 sit directly on either side of the clef run, so a range check that is off by one
    // at either end fails here.
    for (ToolID other : {646, 658, 0, -1})
        EXPECT_FALSE(ClefForTool(other).has_value()) << other;
}

TEST(ToolValues, KeyToolsGiveMajorAndMinorKeys)
{
    struct Row {
        ToolID tool;
        int scale;
        int keySignature;
    };
    // Within the run, odd tools are major (1) and even ones minor (3), and each pair shares a
    // signature. Sharps count down, so 693 is 7 - (693 - 687) / 2 = 4; flats count up from 9, so
    // 709 is 9 + (709 - 703) / 2 = 12. No tool gives 8.
    const Row rows[] = {
        {687, 1, 7}, {689, 1, 6},  {691, 1, 5},  {693, 1, 4},  {695, 1, 3},  {697, 1, 2},  {699, 1, 1},  {701, 1, 0},
        {688, 3, 7}, {690, 3, 6},  {692, 3, 5},  {694, 3, 4},  {696, 3, 3},  {698, 3, 2},  {700, 3, 1},  {702, 3, 0},
        {703, 1, 9}, {705, 1, 10}, {707, 1, 11}, {709, 1, 12}, {711, 1, 13}, {713, 1, 14}, {715, 1, 15},
        {704, 3, 9}, {706, 3, 10}, {708, 3, 11}, {710, 3, 12}, {712, 3, 13}, {714, 3, 14}, {716, 3, 15},
        {747, 0, 32}, {686, 1, 0}, {717, 1, 0},  {0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        // The whole key is compared at once, so both custom fields must be 0 too, even for 747.
        // The casts are needed because braces refuse to narrow an int to uint8_t, and the outer
        // parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(KeyForTool(row.tool), (KeyDefinition{static_cast<uint8_t>(row.scale),
                                                       static_cast<uint8_t>(row.keySignature), 0, 0}));
    }
}

TEST(ToolValues, MeterToolsGiveTheirMeters)
{
    struct Row {
        ToolID tool;
        MeterDefinition meter;
    };
    // Beats times beat value gives the measure's length in 64ths: 6/8 is 2 * 24 = 48, the same as
    // 6 * 8. The numerator cannot always stand for the count: 671 and 683 hold 148 and 149 there,
    // yet have the 4 and 2 beats of 670 and 682.
    const Row rows[] = {
        {668, {2, 4, 2, 16}},   {669, {3, 4, 3, 16}}, {670, {4, 4, 4, 16}},  {671, {148, 4, 4, 16}},
        {672, {5, 4, 5, 16}},   {673, {6, 4, 6, 16}}, {674, {7, 4, 7, 16}},  {675, {3, 8, 1, 24}},
        {676, {4, 8, 4, 8}},    {677, {5, 8, 5, 8}},  {678, {6, 8, 2, 24}},  {679, {7, 8, 7, 8}},
        {680, {9, 8, 3, 24}},   {681, {12, 8, 4, 24}}, {682, {2, 2, 2, 32}}, {683, {149, 2, 2, 32}},
        {684, {3, 2, 3, 32}},   {685, {4, 2, 4, 32}}, {686, {6, 2, 6, 32}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        ASSERT_TRUE(MeterForTool(row.tool).has_value());
        EXPECT_EQ(*MeterForTool(row.tool), row.meter);
        // The row equals the tool's meter by the check above, so this also holds the numerators
        // 148 and 149 to be valid.
        EXPECT_TRUE(row.meter.IsValid());
    }
    // Unlike KeyForTool, which answers C major for a tool it does not know, MeterForTool gives an
    // empty optional. 687, just past the last meter, is already the first key tool.
    for (ToolID other : {667, 687, 8})
        EXPECT_FALSE(MeterForTool(other).has_value()) << other;
}

TEST(ToolValues, AccidentalArticulationAndNoteValueTools)
{
    // The accidental is the tool's distance from 556, so 559 gives 3. A result of 0 is ambiguous:
    // it is both the value of 556 and the answer for tools outside the run, such as 555 and 562.
    const std::pair<ToolID, int32_t> accidentals[] = {{556, 0}, {557, 1}, {558, 2}, {559, 3},
                                                      {560, 4}, {561, 5}, {555, 0}, {562, 0}};
    for (const auto& [tool, accidental] : accidentals)
        EXPECT_EQ(AccidentalForTool(tool), accidental) << tool;

    // Each tool gives a single bit, 256 shifted left by its distance from 562: 565 gives 256 << 3
    // = 2048. Here 0 can only mean a tool outside the run.
    const std::pair<ToolID, uint32_t> articulations[] = {{562, 256}, {563, 512}, {564, 1024},
                                                         {565, 2048}, {566, 0},   {561, 0}};
    for (const auto& [tool, flags] : articulations)
        EXPECT_EQ(ArticulationForTool(tool), flags) << tool;

    for (ToolID tool : {919, 921, 925, 519, 524, 643, 644})
        EXPECT_TRUE(IsNoteValueTool(tool)) << tool;
    // 918 and 926, 518 and 525, and 645 are the direct neighbours of tools accepted above, which
    // pins the ends of those runs.
    for (ToolID tool : {918, 926, 927, 933, 518, 525, 527, 534, 645, 646, 746})
        EXPECT_FALSE(IsNoteValueTool(tool)) << tool;
}

// Checks the key tools field by field, so that a failure names the field that differs as well as
// the tool.
TEST(ToolValues, EveryKeyToolGivesItsScaleAndSignature)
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
        // Holds for 747 as well: the custom key tool sets only scale 0 and signature 32 and leaves
        // the custom fields at zero.
        EXPECT_EQ(key.customKeySignature, 0) << c.tool;
        EXPECT_EQ(key.customKeyTonic, 0) << c.tool;
    }
}

TEST(ToolValues, EveryMeterToolGivesItsFigures)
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
    // 667 and 687 border the meter run, while 921 is a note value tool and must not pass for a
    // meter.
    for (ToolID outside : {0, 667, 687, 921})
        EXPECT_FALSE(MeterForTool(outside).has_value()) << outside;
}
