// The ideas panel's scale list, driven through its check boxes offscreen.

#include "generation/panels/ScalesView.h"

#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The view goes last because it keeps a pointer to the description and clicks send calls through
// the hub. Members are destroyed in reverse order, so the view ends first.
struct ScaleList : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    MelodyDescription description;
    std::unique_ptr<ScalesView> view;

    // Can be called several times in one test. Each call replaces the view, so a list or check box
    // taken from an earlier call is no longer valid.
    ScalesList* Open(uint32_t mask)
    {
        description.allowedScales = mask;
        view = std::make_unique<ScalesView>(QRect(392, 270, 216, 76));
        view->setMelodyDescription(&description);
        return view->list();
    }
    // The label must match exactly. An unknown one gives null, and Click uses the result without
    // looking.
    QCheckBox* Row(const char* text) const
    {
        for (QCheckBox* box : view->list()->scaleButtons())
            if (box->text() == QString::fromUtf8(text))
                return box;
        return nullptr;
    }
    // Collects in row order, not in the order of the clicks, so expected lists must be written in
    // row order too.
    std::vector<std::string> Ticked() const
    {
        std::vector<std::string> ticked;
        for (QCheckBox* box : view->list()->scaleButtons())
            if (box->isChecked())
                ticked.push_back(box->text().toStdString());
        return ticked;
    }
    void Click(const char* text) { Row(text)->click(); }
    // Asks the hub for its own description, which shows whether a click was passed on and not just
    // stored in the fixture's description.
    uint32_t HubScales()
    {
        MelodyDescription hub;
        bridge.GetMelodyDescription(&hub);
        return hub.allowedScales;
    }
};

} // namespace

TEST_F(ScaleList, RowsStandInTheListsOrderEachWithItsBit)
{
    ScalesList* list = Open(0);
    // The bits don't rise with the rows: Aeolian, the thirteenth row, has 0x8 and One-note, the
    // sixteenth, has 0x2. Together the 18 rows use bits 0 to 17 once each.
    const std::vector<std::pair<const char*, uint32_t>> rows = {
        {"Major", 0x1},        {"Natural minor", 0x4},  {"Harmonic minor", 0x10}, {"Melodic minor", 0x20},
        {"Major pentatonic", 0x40}, {"Minor pentatonic", 0x80}, {"WholeTone", 0x100}, {"Octatonic", 0x200},
        {"Dorian", 0x400},     {"Phrygian", 0x800},     {"Lydian", 0x1000},       {"Mixolydian", 0x2000},
        {"Aeolian", 0x8},      {"Locrian", 0x8000},     {"Chromatic", 0x4000},    {"One-note", 0x2},
        {"Arbitrary scale", 0x10000}, {"Arbitrary fixed pitch set", 0x20000},
    };
    ASSERT_EQ(list->scaleButtons().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QCheckBox* box = list->scaleButtons()[i];
        EXPECT_EQ(box->text().toStdString(), rows[i].first);
        EXPECT_EQ(box->property(ScalesList::kTagProperty).toUInt(), rows[i].second) << rows[i].first;
        // Rows are 30 high but start 20 apart, so neighbours overlap by 10. The last, i = 17,
        // starts at 350 and ends at 380, which is the list's height.
        EXPECT_EQ(box->geometry(), QRect(10, 10 + 20 * static_cast<int>(i), 206, 30));
    }
    EXPECT_EQ(list->height(), 380) << "the list scrolls under its 76-point view";
}

TEST_F(ScaleList, TheDescriptionsMaskShowsTicked)
{
    // 0x401 is 0x1 for Major plus 0x400 for Dorian.
    Open(0x401);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"Major", "Dorian"}));
}

TEST_F(ScaleList, AClickClearsATickedRowAndASecondRestoresIt)
{
    Open(0x401);
    Click("Dorian");
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"Major"}));
    EXPECT_EQ(description.allowedScales, 0x1u);
    EXPECT_EQ(HubScales(), 0x1u) << "every click reaches the hub";
    Click("Dorian");
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"Major", "Dorian"}));
    EXPECT_EQ(description.allowedScales, 0x401u);
    EXPECT_EQ(HubScales(), 0x401u);
}

TEST_F(ScaleList, TheTwoArbitraryRowsExcludeEachOther)
{
    // In the first case the click adds 0x10000 and drops 0x20000, while Major's 0x1 stays: 0x20001
    // becomes 0x10001.
    struct Case {
        uint32_t before;
        const char* click;
        uint32_t after;
        std::vector<std::string> ticked;
    } cases[] = {
        {0x20001, "Arbitrary scale", 0x10001, {"Major", "Arbitrary scale"}},
        {0x10001, "Arbitrary fixed pitch set", 0x20001, {"Major", "Arbitrary fixed pitch set"}},
        // Clearing one leaves the other as it was.
        {0x10000, "Arbitrary scale", 0x0, {}},
    };
    for (const Case& c : cases) {
        Open(c.before);
        Click(c.click);
        EXPECT_EQ(description.allowedScales, c.after) << c.click;
        EXPECT_EQ(Ticked(), c.ticked) << c.click;
    }
}

TEST_F(ScaleList, ClearingEveryRowStoresNoScale)
{
    Open(0x401);
    Click("Major");
    Click("Dorian");
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(description.allowedScales, 0u);
    description.ChooseScale();
    EXPECT_EQ(description.scale, 1) << "a description without scales composes in major";
}

TEST_F(ScaleList, AClickWritesTheListsWholeChoiceOverANarrowedMask)
{
    Open(0x1 | 0x400 | 0x1000);
    description.allowedScales = 0x400; // narrowed meanwhile
    Click("Major");
    // The rows still hold 0x1401 from Open. Clearing Major takes off 0x1 and stores 0x1400, so
    // Lydian's 0x1000 returns although the mask had been narrowed to 0x400.
    EXPECT_EQ(description.allowedScales, 0x1400u);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"Dorian", "Lydian"}));
}
