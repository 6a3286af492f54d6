/*
 * Lets the user browse instruments by category and pick one, with a check box that makes the pick
 * a default. InstrumentTableController is the scroll area and hands a chosen number to
 * InstrumentChoicesContentView, which builds one button per row. A press on a category reloads the
 * rows; a press on an instrument stores its number, fires an event, passes the number to the
 * choice object and refreshes InstrumentHeader. The view owns the choice object and the header
 * toggles the default through it, so setHeaderView must join the two before a toggle can reach the
 * hub.
 */
#include "instruments/ui/InstrumentChooser.h"

#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "framework/events/EventTable.h"
#include "framework/strings/ui/LocalizedListsQt.h"
#include "instruments/InstrumentCategories.h"
#include "instruments/ui/OptionsWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kInstrumentNames = 113;

using OptionsWidgets::MakeLabel;
using OptionsWidgets::SystemFont;

} // namespace

// ---- InstrumentHeader

InstrumentHeader::InstrumentHeader(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    const int w = frame.width();
    m_default_instrument_button = new QCheckBox(QStringLiteral("Default for this clef"), this);
    m_default_instrument_button->setGeometry(10, 8, w / 3, 25);
    m_default_instrument_button->adjustSize();
    // clicked, unlike toggled, is not emitted by setChecked, so updates of the box from code do
    // not come back as a user's choice.
    connect(m_default_instrument_button, &QCheckBox::clicked, this, &InstrumentHeader::toggleDefaultInstrument);

    m_current_instrument_label = MakeLabel(GetLocalizedListNSString(kInstrumentNames, 1),
                                           QRect(w / 3, 8, static_cast<int>(0.66 * w), 25), 14, Qt::AlignLeft, this);
    m_current_instrument_label->setWordWrap(true);

    m_back_button = OSXButton::buttonWithType(OSXButton::kOnOffButton, this);
    m_back_button->setGeometry(w / 2, 26, w / 2 - 10, 31);
    const QPixmap background = Cantavo::getImageByName("forwardbutton.png");
    m_back_button->setBackgroundImage(background, OSXButton::kStateOff);
    m_back_button->setBackgroundImage(background, 2);
    m_back_button->setButtonTitle(QStringLiteral("Other categories"), OSXButton::kStateOff);
    m_back_button->setTitleFont(Platform::Font::SystemFont(12));
    m_back_button->addTarget([this] { pressedBackButton(); });
    m_back_button->show();

    m_category_label =
        MakeLabel(QStringLiteral("Instrument categories:"), QRect(10, 34, w / 2, 25), 12, Qt::AlignLeft, this);
    m_category_label->hide();
}

// Undoes the layout that setKeyboard leaves: the label returns to the right two thirds and the box
// reappears at its left. The box is resized because its title changes.
void InstrumentHeader::showDefaultButton(const QString& title)
{
    const int w = width();
    m_current_instrument_label->setGeometry(w / 3, m_current_instrument_label->y(), static_cast<int>(0.66 * w),
                                            m_current_instrument_label->height());
    m_current_instrument_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_default_instrument_button->setText(title);
    m_default_instrument_button->adjustSize();
    m_default_instrument_button->show();
}

// The argument is unused: the choice object holds the staff, and only the layout and the title
// change here.
void InstrumentHeader::setStaff(CantavoCore::Staff*) { showDefaultButton(QStringLiteral("Default for this clef")); }

void InstrumentHeader::setSong(CantavoCore::Song*) { showDefaultButton(QStringLiteral("Default for chords")); }

void InstrumentHeader::setKeyboard(CantavoCore::Keyboard*)
{
    // With no default to offer, the label takes the box's room as well, 10 pixels in from each
    // side.
    m_current_instrument_label->setGeometry(10, m_current_instrument_label->y(), width() - 20,
                                            m_current_instrument_label->height());
    m_current_instrument_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_default_instrument_button->setText(QString());
    m_default_instrument_button->hide();
}

void InstrumentHeader::tellDefaultInstrument(int instrument)
{
    m_default_instrument_number = instrument;
    // Compares with the number the header already holds, so setInstrumentNumber must come first,
    // as it does in showChosenInstrument.
    m_default_instrument_button->setChecked(m_current_instrument_number == instrument);
}

void InstrumentHeader::toggleDefaultInstrument()
{
    // The staff's clef or the chord symbols keep the default in the hub; a
    // keyboard has none to store.
    if (m_choice) {
        m_default_instrument_number =
            m_choice->ToggleDefault(m_default_instrument_number, m_current_instrument_number);
    } else {
        // With default 25 and current 30 the default becomes 30; a second press finds them equal
        // and clears it to 0.
        m_default_instrument_number =
            m_default_instrument_number != m_current_instrument_number ? m_current_instrument_number : 0;
    }
    // The box is set from the resulting default, not left as the click flipped it.
    m_default_instrument_button->setChecked(m_default_instrument_number == m_current_instrument_number);
}

void InstrumentHeader::pressedBackButton()
{
    if (m_table_controller)
        m_table_controller->setCurrentCategory(0);
    m_back_button->hide();
    m_category_label->show();
}

// ---- InstrumentChoicesContentView

InstrumentChoicesContentView::InstrumentChoicesContentView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}

void InstrumentChoicesContentView::setHeaderView(InstrumentHeader* header)
{
    m_instrument_header = header;
    // The header works on this view's own choice object, so it must not toggle a default after the
    // view is gone.
    if (header)
        header->setChoice(&m_choice);
}

void InstrumentChoicesContentView::setStaff(CantavoCore::Staff* staff)
{
    m_choice.SetStaff(staff);
    if (m_instrument_header)
        m_instrument_header->setStaff(staff);
}

void InstrumentChoicesContentView::setSong(CantavoCore::Song* song)
{
    m_choice.SetSong(song);
    if (m_instrument_header)
        m_instrument_header->setSong(song);
}

void InstrumentChoicesContentView::setKeyboard(CantavoCore::Keyboard* keyboard)
{
    m_choice.SetKeyboard(keyboard);
    if (m_instrument_header)
        m_instrument_header->setKeyboard(keyboard);
}

void InstrumentChoicesContentView::setChosenInstrument(int instrument)
{
    // Stored first, because loadForCategory reads it to decide which row is checked.
    m_current_instrument_number = instrument;
    loadForCategory(getCategoryForInstrument(instrument));
}

void InstrumentChoicesContentView::loadForCategory(int category)
{
    m_current_category = category;
    for (QAbstractButton* button : m_current_choice_buttons)
        delete button;
    m_current_choice_buttons.clear();
    update();
    const auto& titles = InstrumentCategories::TitlesOf(category);
    const int chosenCategory = getCategoryForInstrument(m_current_instrument_number);
    const int chosenIndex = getIndexForInstrument(m_current_instrument_number);
    for (size_t i = 0; i < titles.size(); ++i) {
        const int tag = static_cast<int>(i);
        const QString title = QString::fromStdString(titles[i]);
        QAbstractButton* button = nullptr;
        if (category == 0) {
            auto* drawn = new QPushButton(title, this);
            drawn->setFont(SystemFont(16));
            // Category 0 is the list of categories itself, so row 0 opens category 1.
            connect(drawn, &QPushButton::clicked, this, [this, tag] { choseCategory(tag + 1); });
            button = drawn;
        } else {
            auto* radio = new QRadioButton(title, this);
            // Radio buttons under one parent would otherwise form an exclusive group, in which Qt
            // refuses to uncheck the checked one. choseInstrument unchecks the old row itself.
            radio->setAutoExclusive(false);
            // Rows count from 0 in every category, so the index alone would also mark a row in a
            // wrong category.
            radio->setChecked(tag == chosenIndex && category == chosenCategory);
            connect(radio, &QRadioButton::clicked, this, [this, tag] { choseInstrument(tag); });
            button = radio;
        }
        button->setGeometry(0, kRowHeight * tag, width(), kRowHeight);
        // Children added to a widget that is already visible stay hidden until shown.
        button->show();
        m_current_choice_buttons.push_back(button);
    }
    if (m_instrument_header) {
        QLabel* caption = m_instrument_header->getCategoryLabel();
        if (category == 0) {
            caption->setText(QStringLiteral("Instrument categories"));
            m_instrument_header->getBackButton()->hide();
        } else {
            // A category outside this range leaves the caption as it was.
            if (category >= 1 && category <= InstrumentCategories::kCategoryCount)
                caption->setText(QString::fromStdString(InstrumentCategories::CaptionOf(category)));
            m_instrument_header->getBackButton()->show();
        }
        caption->show();
    }
    // The scroll area puts this view into its viewport, so the area is the grandparent. A new list
    // starts at the top.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area->verticalScrollBar()->setValue(0);
}

void InstrumentChoicesContentView::choseCategory(int tag) { loadForCategory(tag); }

void InstrumentChoicesContentView::choseInstrument(int tag)
{
    const int chosen = getInstrumentForIndex(tag, m_current_category);
    // The old row is unchecked only while its category is the one shown; otherwise the same index
    // would belong to another instrument's button.
    if (getCategoryForInstrument(m_current_instrument_number) == m_current_category) {
        const int before = getIndexForInstrument(m_current_instrument_number);
        if (before >= 0 && static_cast<size_t>(before) < m_current_choice_buttons.size())
            m_current_choice_buttons[static_cast<size_t>(before)]->setChecked(false);
    }
    // The new number is in place before the event fires, so a handler that reads it gets the new
    // choice. The choice object and the header are told only after the event.
    m_current_instrument_number = chosen;
    AppEngine::FireEvent(AppEngine::kEventInstrumentChosen);
    showChosenInstrument(true);
}

void InstrumentChoicesContentView::showChosenInstrument(bool chosen)
{
    const int n = m_current_instrument_number;
    if (m_instrument_header) {
        m_instrument_header->getInstrumentLabel()->setText(
            QString::fromStdWString(CantavoCore::InstrumentChoice::HeaderText(n)));
        m_instrument_header->getBackButton()->show();
        m_instrument_header->setInstrumentNumber(n);
    }
    // Runs with or without a header; only the display depends on one.
    m_choice.Give(n, chosen);
    if (!m_instrument_header)
        return;
    // The check box shows whether the number is the default of the staff's
    // clef at beat 1, or of the chord symbols.
    if (CantavoCore::Staff* staff = m_choice.staff()) {
        // Comes after setInstrumentNumber above, since tellDefaultInstrument compares the default
        // with that number. With neither a staff nor a calling song the box is left alone.
        m_instrument_header->setStaff(staff);
        m_instrument_header->tellDefaultInstrument(m_choice.Default());
    } else if (CantavoCore::Song* song = m_choice.caller() == CantavoCore::InstrumentChoice::Caller::Song
                                              ? m_choice.song()
                                              : nullptr) {
        m_instrument_header->setSong(song);
        m_instrument_header->tellDefaultInstrument(m_choice.Default());
    }
}

int InstrumentChoicesContentView::getCategoryForInstrument(int instrument) const
{
    return InstrumentCategories::CategoryOf(instrument);
}

int InstrumentChoicesContentView::getIndexForInstrument(int instrument) const
{
    return InstrumentCategories::IndexOf(instrument);
}

int InstrumentChoicesContentView::getInstrumentForIndex(int index, int category) const
{
    return InstrumentCategories::InstrumentAt(index, category);
}

// ---- InstrumentTableController

InstrumentTableController::InstrumentTableController(const QRect& frame, QWidget* parent) : QScrollArea(parent)
{
    setGeometry(frame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport takes its size only when the area is laid out: the rows
    // span the frame less the scroller that never hides.
    const int rowWidth = frame.width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The width is at least one pixel however narrow the frame, and the buttons take their width
    // from this view.
    m_choices_view = new InstrumentChoicesContentView(QRect(0, 0, std::max(rowWidth, 1), 20 * 27));
    setWidget(m_choices_view);
}

void InstrumentTableController::setHeaderView(InstrumentHeader* header)
{
    m_instrument_header = header;
    m_choices_view->setHeaderView(header);
}

void InstrumentTableController::setChosenInstrument(int instrument)
{
    // Loading the category sets the scroll bar to 0, so scrolling to the chosen row has to come
    // last.
    m_choices_view->setChosenInstrument(instrument);
    m_choices_view->configureForChosenInstrument();
    scrollToChosenItem();
}

void InstrumentTableController::scrollToChosenItem()
{
    int y = 0;
    // The list of categories has no chosen instrument row, so it is shown from the top.
    if (m_choices_view->getCurrentCategory() != 0) {
        const int row = InstrumentChoicesContentView::kRowHeight *
                        m_choices_view->getIndexForInstrument(m_choices_view->getCurrentInstrument());
        // An offset of 28 or more is reduced by one row, which keeps the row before the chosen one
        // in sight; a smaller offset is used as it is.
        y = row < 28 ? row : row - InstrumentChoicesContentView::kRowHeight;
    }
    verticalScrollBar()->setValue(y);
}
