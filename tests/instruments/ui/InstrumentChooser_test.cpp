// The instrument chooser for the on-screen instrument: opening it shows the
// instrument's category without changing the instrument; a choice reaches
// the instrument that plays now and raises the instrument-chosen event.

#include "instruments/ui/InstrumentChooser.h"

#include "ui/widgets/OSXButton.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "framework/strings/ui/LocalizedListsQt.h"
#include "tests/instruments/KeyboardTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

namespace {

// The chooser as the keyboard options build it, for a piano.
struct Chooser {
    KeyboardTests::Bench bench;
    std::unique_ptr<Keyboard> piano;
    QWidget options;
    InstrumentHeader* header = nullptr;
    InstrumentTableController* table = nullptr;
    int chosenEvents = 0;
    AppEngine::Listener<std::function<void()>> counter{[this] { ++chosenEvents; }};

    explicit Chooser(int instrument)
    {
        bench.Make(piano);
        piano->instrument = instrument;
        options.resize(350, 630);
        header = new InstrumentHeader(QRect(1, 131, 350, 60), &options);
        table = new InstrumentTableController(QRect(0, 192, 350, 100), &options);
        header->setTableController(table);
        table->setHeaderView(header);
        table->setKeyboard(piano.get());
        table->setChosenInstrument(piano->instrument);
        AppEngine::EventListenerTable::AddListener(AppEngine::kEventInstrumentChosen, &counter);
    }
    ~Chooser() { AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventInstrumentChosen, &counter); }

    InstrumentChoicesContentView* view() const { return table->choicesView(); }
    std::vector<bool> Checked() const
    {
        std::vector<bool> checked;
        for (const QAbstractButton* button : view()->buttons())
            checked.push_back(button->isChecked());
        return checked;
    }
    QString Name(int instrument) const { return GetLocalizedListNSString(113, instrument); }
};

} // namespace

TEST(InstrumentChooser, OpeningShowsTheInstrumentsCategoryAndKeepsTheInstrument)
{
    Chooser c(12); // Vibraphone
    EXPECT_EQ(c.piano->instrument, 12);
    EXPECT_EQ(c.view()->getCurrentCategory(), 11);
    ASSERT_EQ(c.view()->buttons().size(), 14u);
    std::vector<bool> only(14, false);
    only[2] = true;
    EXPECT_EQ(c.Checked(), only);
    EXPECT_EQ(c.view()->buttons()[2]->text(), "12. Vibraphone");
    EXPECT_EQ(c.view()->buttons()[2]->geometry(), QRect(0, 54, c.view()->width(), 27));
    // The rows span the list less its scroller, also before the list is laid out.
    EXPECT_GT(c.view()->width(), 350 - 40);
    EXPECT_EQ(c.header->getInstrumentLabel()->text(), "Percussion " + c.Name(12));
    EXPECT_EQ(c.header->getCategoryLabel()->text(), "Percussion");
    EXPECT_FALSE(c.header->getBackButton()->isHidden());
    // For a keyboard: no default check box, the text centred across the strip.
    EXPECT_TRUE(c.header->getDefaultButton()->isHidden());
    EXPECT_EQ(c.header->getInstrumentLabel()->geometry().x(), 10);
    EXPECT_EQ(c.header->getInstrumentLabel()->width(), 330);
    EXPECT_TRUE(c.header->getInstrumentLabel()->alignment() & Qt::AlignHCenter);
    // The row above the chosen one is at the top.
    EXPECT_EQ(c.table->verticalScrollBar()->value(), 27);
    EXPECT_EQ(c.chosenEvents, 0);
}

TEST(InstrumentChooser, CategoriesThenInstrumentsAndAChoice)
{
    Chooser c(1);
    c.header->pressedBackButton();
    EXPECT_EQ(c.view()->getCurrentCategory(), 0);
    ASSERT_EQ(c.view()->buttons().size(), 12u);
    EXPECT_EQ(c.view()->buttons()[0]->text(), "Keyboards");
    EXPECT_EQ(c.header->getCategoryLabel()->text(), "Instrument categories");
    EXPECT_TRUE(c.header->getBackButton()->isHidden());

    c.view()->choseCategory(4);
    ASSERT_EQ(c.view()->buttons().size(), 12u);
    EXPECT_EQ(c.view()->buttons()[0]->text(), "41. Violin");
    EXPECT_EQ(c.view()->buttons()[0]->y(), 0);
    EXPECT_EQ(c.header->getCategoryLabel()->text(), "Orch. strings");
    EXPECT_EQ(c.Checked(), std::vector<bool>(12, false));

    // A click on "43. Cello" gives 43 to the instrument.
    c.view()->buttons()[2]->click();
    EXPECT_EQ(c.piano->instrument, 43);
    EXPECT_EQ(c.chosenEvents, 1);
    EXPECT_EQ(c.header->instrumentNumber(), 43);
    EXPECT_EQ(c.header->getInstrumentLabel()->text(), "Orchestral strings " + c.Name(43));
    // Then "42. Viola": the cello's button goes off.
    c.view()->buttons()[1]->click();
    std::vector<bool> viola(12, false);
    viola[1] = true;
    EXPECT_EQ(c.Checked(), viola);
    EXPECT_EQ(c.piano->instrument, 42);

    // The drum kit shows its category and nothing after the blank.
    c.view()->choseCategory(10);
    c.view()->buttons()[0]->click();
    EXPECT_EQ(c.piano->instrument, 16385);
    EXPECT_EQ(c.header->getInstrumentLabel()->text(), "Drum kits ");
}

TEST(InstrumentChooser, AChoiceAfterAStyleChangeReachesTheNewInstrument)
{
    Chooser c(1);
    std::unique_ptr<Keyboard> replaced = std::move(c.piano);
    std::unique_ptr<Keyboard> current;
    c.bench.Make(current); // the hub's instrument now
    replaced->instrument = 1;
    c.view()->choseCategory(5);
    c.view()->buttons()[1]->click(); // "26. Steel guitar"
    EXPECT_EQ(current->instrument, 26);
    EXPECT_EQ(replaced->instrument, 1);
    // With no instrument at all the choice goes nowhere.
    current.reset();
    replaced.reset();
    c.view()->buttons()[0]->click();
    EXPECT_EQ(c.view()->getCurrentInstrument(), 25);
}

TEST(InstrumentChooser, ScrollingAndNumbersWithoutACategory)
{
    const struct {
        int instrument, category, scroll;
    } rows[] = {
        {1, 1, 0},      // index 0
        {2, 1, 27},     // index 1: the row itself
        {6, 1, 108},    // index 5: the row above at the top
        {129, 10, 0},   // the drum kit's other number opens its list
        {200, 0, 0},    // no category: the list of categories
        {0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.instrument);
        Chooser c(row.instrument);
        EXPECT_EQ(c.view()->getCurrentCategory(), row.category);
        EXPECT_EQ(c.table->verticalScrollBar()->value(), row.scroll);
        for (const bool on : c.Checked())
            EXPECT_FALSE(on && row.category == 0);
        EXPECT_EQ(c.piano->instrument, row.instrument);
    }
}
