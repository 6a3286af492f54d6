// Item labels: drawing positions, placeholders and answers, hit tests with
// the label tool, sizes and copies.

#include "activity/engine/Activity.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The item sits at x 100, y 50 and is 3 wide and 48 high, so the coordinates expected below can be
// worked out by hand. Members are built in the order written, and the hub has to exist before the
// scoped installer that takes its address.
struct LabelFixture : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Staff staff;
    StaffItemBar item{kBarSingle};
    StaffItemLabel* label = nullptr;

    void SetUp() override
    {
        // Every measured text comes out as 40 x 18, whatever it says. A width of 40 therefore
        // shows that a measurement took place, not how long the text is.
        bridge.Script("GetWTextSize", Platform::CGSize{40, 18});
        item.staff = &staff;
        item.SetFrame(100, 50, 3, 48);
        label = new StaffItemLabel(&item);
        item.SetLabel(label);
    }
    // The item points at the staff without having been appended to it, so the link is cut before
    // the members are destroyed.
    void TearDown() override { item.staff = nullptr; }

    // The hub keeps arguments as strings. In these calls argument 0 is the text, 3 the x and 4 the
    // y.
    std::vector<TestSupport::BridgeCall> Texts() const { return bridge.CallsTo("DrawNotationText"); }
};

} // namespace

TEST_F(LabelFixture, NewLabelDrawsAtTheItemOriginPlusItsOffset)
{
    label->SetText(L"Intro");
    Platform::RecordingContext context;
    label->Draw(&context);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[0], "Intro");
    // A new label is offset by (6, 12): 100 + 6 = 106 and 50 + 12 = 62.
    EXPECT_EQ(texts[0].args[3], "106");
    EXPECT_EQ(texts[0].args[4], "62");
    EXPECT_DOUBLE_EQ(label->box.origin.x, 106);
    EXPECT_EQ(context.State().saveDepth, 0);
}

// Centring replaces the stored offset. The x is the item's 100 less half the label width, 100 - 40
// / 2 = 80, and the y is 47 below the staff's 200. Draw then writes the same place back relative
// to the item: 80 - 100 = -20 and 247 - 50 = 197.
TEST_F(LabelFixture, CentredBelowTheStaff)
{
    staff.yPosition = 200;
    // The text is assigned directly further down, not through SetText, so the size that centring
    // uses is given here by hand.
    label->box.size = {40, 18};
    label->flags = StaffItemLabel::kLabelCentredBelow;
    label->text = L"x";
    Platform::RecordingContext context;
    label->Draw(&context);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[3], "80");
    EXPECT_EQ(texts[0].args[4], "247");
    EXPECT_DOUBLE_EQ(label->offset.x, -20);
    EXPECT_DOUBLE_EQ(label->offset.y, 247 - 50);
}

TEST_F(LabelFixture, PlaceholderHidesTheTextUntilMeasured)
{
    label->text = L"C";
    label->SetAnswerText(L"E");
    label->flags = StaffItemLabel::kLabelPlaceholder | StaffItemLabel::kLabelBox;
    Platform::RecordingContext context;
    label->Draw(&context);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].args[0], "  ?");
    EXPECT_DOUBLE_EQ(label->box.size.height, 18);
    const auto boxes = context.CallsNamed("StrokeRect");
    ASSERT_EQ(boxes.size(), 1u);
    // The frame stands 2 outside the text at the left and right and 1 at the top and bottom: 106 -
    // 2, 62 - 1, width + 4 and 18 + 2.
    EXPECT_EQ(boxes[0].args, (std::vector<double>{104, 61, label->box.size.width + 4, 20}));

    // Measure ends the placeholder state: it clears that flag and sets the revealed one, after
    // which Draw shows the real text and the answer.
    label->Measure();
    EXPECT_FALSE(label->flags & StaffItemLabel::kLabelPlaceholder);
    EXPECT_TRUE(label->flags & StaffItemLabel::kLabelRevealed);
    bridge.ClearCalls();
    context.Clear();
    label->Draw(&context);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].args[0], "C");
    // The answer goes under the box, in blue, into the context.
    const auto answer = context.CallsNamed("DrawText");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].text, "E");
    EXPECT_EQ(answer[0].args[0], 106);
    EXPECT_EQ(answer[0].args[1], 62 + 18);
    EXPECT_EQ(answer[0].state.fill, (std::array<double, 4>{0, 0, 1, 1}));
}

TEST_F(LabelFixture, HiddenDrawsNothingAndEllipseIsRed)
{
    label->text = L"y";
    label->SetVisible(false);
    Platform::RecordingContext context;
    label->Draw(&context);
    EXPECT_TRUE(context.Calls().empty());
    EXPECT_TRUE(Texts().empty());
    label->SetVisible(true);
    label->flags |= StaffItemLabel::kLabelEllipse;
    label->box.size = {40, 18};
    label->Draw(&context);
    const auto ellipses = context.CallsNamed("StrokeEllipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // The ellipse reaches 3 beyond the box sideways and 2 vertically: 106 - 3, 62 - 2, 40 + 6 and
    // 18 + 4.
    EXPECT_EQ(ellipses[0].args, (std::vector<double>{103, 60, 46, 22}));
    EXPECT_EQ(ellipses[0].state.stroke, (std::array<double, 4>{1, 0, 0, 0.5}));
    EXPECT_EQ(ellipses[0].state.lineWidth, 2);
}

TEST_F(LabelFixture, SizesFollowTheTextUnlessFixed)
{
    label->SetText(L"");
    EXPECT_DOUBLE_EQ(label->box.size.width, 0);
    label->SetText(L"abc");
    EXPECT_DOUBLE_EQ(label->box.size.width, 40);
    // SetSize also turns on the fixed-size flag, which is why the next SetText leaves the width at
    // 30 although a measurement would give 40.
    label->SetSize(30, 20);
    EXPECT_TRUE(label->flags & StaffItemLabel::kLabelFixedSize);
    label->SetText(L"abcdef");
    EXPECT_DOUBLE_EQ(label->box.size.width, 30);
    // A new font measures even a fixed-size label; a null font changes nothing.
    label->SetFont(std::make_shared<const Platform::Font>(Platform::Font::SystemFont(20)));
    EXPECT_EQ(label->fontSize, 20);
    EXPECT_DOUBLE_EQ(label->box.size.width, 40);
    const FontRef before = label->font;
    label->SetFont(nullptr);
    EXPECT_EQ(label->font, before);
}

// The text is set without measuring, so HitTest has to size and place the box itself before it
// compares. The box then spans 106 to 146 and 62 to 80 with its edges counted as inside: (146, 80)
// hits and 146.5 misses. A point inside still answers false when the kind is 2.
TEST_F(LabelFixture, HitTestMeasuresPlacesAndAnswersByKind)
{
    label->text = L"Q";
    struct Case {
        double x, y;
        uint32_t kind;
        bool hit;
    } cases[] = {{106, 62, 0, true}, {146, 80, 0, true}, {146.5, 70, 0, false}, {120, 61, 0, false},
                 {120, 70, 2, false}};
    for (const Case& c : cases) {
        label->kind = c.kind;
        EXPECT_EQ(label->HitTest(Platform::CGPoint{c.x, c.y}), c.hit) << c.x << "," << c.y;
        // The box is placed on a miss as well as on a hit.
        EXPECT_DOUBLE_EQ(label->box.origin.x, 106);
    }
}

// With the label tool selected and no activity scripted, the hit test still changes the label: it
// writes the fallback text, sets the answer to 0 and drops the placeholder.
TEST_F(LabelFixture, LabelToolWithoutAnActivityShowsInvalid)
{
    bridge.Script("GetSelectedToolSet", int32_t{2012});
    label->text = L"Q";
    label->flags = StaffItemLabel::kLabelPlaceholder;
    EXPECT_TRUE(label->HitTest(Platform::CGPoint{110, 65}));
    EXPECT_EQ(label->text, L"invalid");
    EXPECT_EQ(label->chosenAnswer, 0u);
    EXPECT_FALSE(label->flags & StaffItemLabel::kLabelPlaceholder);
}

// The chosen box counts from 1, so box 2 takes the second choice, "P5". Box 3 is past the two
// choices and gives "invalid", yet its number is still stored as the chosen answer. The result
// differs by activity type: kind 3 answers false in type 28 but true in type 1, while kind 0 is a
// hit in type 28.
TEST_F(LabelFixture, LabelToolTakesTheRunningActivitysChosenAnswer)
{
    Activity activity;
    activity.answerBoxes.choiceTexts = {L"Maj3", L"P5"};
    bridge.Script("GetCurrentActivity", &activity);
    bridge.Script("GetSelectedToolSet", int32_t{2012});
    struct Case {
        uint16_t type;
        uint32_t box;
        uint32_t kind;
        const wchar_t* text;
        bool hit;
    } cases[] = {{28, 2, 3, L"P5", false}, {28, 1, 0, L"Maj3", true}, {1, 2, 3, L"P5", true},
                 {28, 3, 3, L"invalid", false}};
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.answerBoxes.chosenBox = c.box;
        label->kind = c.kind;
        label->text = L"Q";
        EXPECT_EQ(label->HitTest(Platform::CGPoint{110, 65}), c.hit) << c.type << "/" << c.box;
        EXPECT_EQ(label->text, c.text);
        EXPECT_EQ(label->chosenAnswer, c.box);
    }
}

// The kind is the position in the list counted from 1, with 0 for no match: "m7" is third and
// gives 3. "P" merely begins "P5" and gives 0. When the text is empty the answer text is looked up
// instead, so "M3" gives 1.
TEST_F(LabelFixture, KindFromListNeedsTheWholeText)
{
    const std::vector<std::wstring> names = {L"M3", L"P5", L"m7"};
    label->text = L"m7";
    label->SetKindFromList(names);
    EXPECT_EQ(label->kind, 3u);
    label->text = L"P";
    label->SetKindFromList(names);
    EXPECT_EQ(label->kind, 0u);
    label->text = L"";
    label->SetKindFromList(names);
    EXPECT_EQ(label->kind, 0u);
    label->answerText = L"M3";
    label->SetKindFromList(names);
    EXPECT_EQ(label->kind, 1u);
}

TEST_F(LabelFixture, CloneCopiesAllButTheAnswer)
{
    label->flags = StaffItemLabel::kLabelBox;
    label->offset = {3, 4};
    label->kind = 5;
    label->chosenAnswer = 2;
    label->SetText(L"main");
    label->text2 = L"two";
    label->text4 = L"four";
    label->SetAnswerText(L"ans");
    label->attributes = std::make_unique<TextAttributes>();
    label->attributes->hasForeground = true;
    StaffItemBar other(kBarSingle);
    // Clone returns a plain pointer that the caller has to delete, and binds the copy to the item
    // passed in, not to the source's owner.
    std::unique_ptr<StaffItemLabel> copy(label->Clone(&other));
    EXPECT_EQ(copy->owner, &other);
    EXPECT_EQ(copy->flags, label->flags);
    EXPECT_DOUBLE_EQ(copy->offset.x, 3);
    EXPECT_EQ(copy->kind, 5u);
    EXPECT_EQ(copy->chosenAnswer, 0u);
    EXPECT_EQ(copy->text, L"main");
    EXPECT_EQ(copy->text2, L"two");
    EXPECT_EQ(copy->text4, L"four");
    EXPECT_TRUE(copy->answerText.empty());
    EXPECT_EQ(copy->answerAttributes, nullptr);
    ASSERT_NE(copy->attributes, nullptr);
    // The attributes are duplicated, not shared, so changing or freeing one label's set leaves the
    // other's intact.
    EXPECT_NE(copy->attributes.get(), label->attributes.get());
    EXPECT_TRUE(copy->HasExtraTexts());
    EXPECT_EQ(copy->GetDisplayText(), L"main");
}

TEST_F(LabelFixture, MoveByRedraws)
{
    label->MoveBy(2, -3);
    // From the default offset of (6, 12): 6 + 2 = 8 and 12 - 3 = 9.
    EXPECT_DOUBLE_EQ(label->offset.x, 8);
    EXPECT_DOUBLE_EQ(label->offset.y, 9);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
}

TEST_F(LabelFixture, PanelStringsConvertBothWays)
{
    // The panel side uses UTF-8, where the accented letter takes two bytes, while the label holds
    // it as one wide character.
    label->SetText2FromNSString("caf\xC3\xA9");
    EXPECT_EQ(label->text2, L"caf\u00e9");
    EXPECT_EQ(label->GetText2AsNSString(), "caf\xC3\xA9");
    label->SetTextFromNSString("x");
    EXPECT_EQ(label->GetTextAsNSString(), "x");
}

TEST_F(LabelFixture, OldRecordSizeBelowSixteenReadsAsSixteen)
{
    for (uint16_t version : {uint16_t(256), uint16_t(258)}) {
        StaffItemLabel source(&item);
        source.SetFont(std::make_shared<const Platform::Font>(Platform::Font::SystemFont(12)));
        auto bytes = source.RecordBytes();
        // The version lies in bytes 8 and 9, high byte first. Overwriting it lets one written
        // record stand for both ages: 256 raises the 12 point font to 16, and 258 keeps 12.
        bytes[8] = uint8_t(version >> 8);
        bytes[9] = uint8_t(version);
        StaffItemLabel back(&item);
        ASSERT_TRUE(back.ReadRecord(bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(back.font->PointSize(), version < 257 ? 16 : 12);
        EXPECT_EQ(back.fontSize, 16); // fontSize keeps its value
    }
}
