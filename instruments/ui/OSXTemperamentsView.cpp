/*
 * Builds a scrolling list of radio buttons and keeps the lit one in step with the chosen
 * temperament. One index ties it together: button i, entry i of the localized list and entry i of
 * the handler table belong to temperament i. A click runs its handler, which goes through
 * setCurrentTemperament to the buttons, then to the keyboard and the current song where they
 * exist.
 */
#include "instruments/ui/OSXTemperamentsView.h"

#include "core/music/Temperament.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/ui/LocalizedListsQt.h"
#include "instruments/Keyboard.h"
#include "instruments/ui/OptionsWidgets.h"
#include "ui/widgets/TextFit.h"

#include <QFont>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>

namespace {

constexpr int kTemperamentList = 257;

} // namespace

OSXTemperamentsView::OSXTemperamentsView(int width, int height, QWidget* parent) : QWidget(parent)
{
    resize(width, height);
    // The list takes the right two thirds: for width 300 it starts at x = 100, and the title runs
    // from 10 to 98.
    const int listWidth = 2 * width / 3;
    auto* title = new QLabel(QStringLiteral("Temperament:"), this);
    QFont font = title->font();
    font.setPointSizeF(14);
    title->setFont(font);
    // The title ends where the list begins; a font that would cut it is made smaller.
    title->setGeometry(10, 10, width - listWidth - 12, 20);
    TextFit::ShrinkToFit(title, TextFit::kLeastPointSize);

    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(width - listWidth, 0, listWidth, 70);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new OSXTemperamentsList;
    list->resize(OptionsWidgets::ListPageWidth(m_scroll_view, listWidth), 180);
    using Action = void (OSXTemperamentsView::*)();
    // Entry i must choose temperament i, because button i carries label i.
    static constexpr Action kActions[kTemperamentCount] = {
        &OSXTemperamentsView::choseEqualTemperament, &OSXTemperamentsView::choseMeantone,
        &OSXTemperamentsView::choseVallotti,         &OSXTemperamentsView::choseKirnberger,
        &OSXTemperamentsView::choseOrdinaire,        &OSXTemperamentsView::chosePythagorean,
        &OSXTemperamentsView::choseExtendedMeantone, &OSXTemperamentsView::choseJust,
    };
    for (int i = 0; i < kTemperamentCount; ++i) {
        auto* button = new QRadioButton(GetLocalizedListNSString(kTemperamentList, i), list);
        // The buttons are switched by hand, as one group across the list.
        button->setAutoExclusive(false);
        // Rows are 20 apart but 30 high; button 7 spans 150 to 180, the list's full height.
        button->setGeometry(10, 10 + 20 * i, list->width() - 10, 30);
        TextFit::ShrinkToFit(button, TextFit::kLeastPointSize);
        connect(button, &QRadioButton::clicked, this, kActions[i]);
        m_temperament_buttons.push_back(button);
    }
    // The scroll area takes ownership of the list, and the list owns the buttons; the vector only
    // points at them.
    m_scroll_view->setWidget(list);
    m_temperament_buttons[0]->setChecked(true);
}

void OSXTemperamentsView::showTemperament(int t)
{
    // The old button goes off first, so choosing the current value again ends with it lit.
    // setChecked does not emit clicked, so no handler runs from here.
    if (m_temperament >= 0 && m_temperament < static_cast<int>(m_temperament_buttons.size()))
        m_temperament_buttons[static_cast<size_t>(m_temperament)]->setChecked(false);
    m_temperament = t;
    if (t >= 0 && t < static_cast<int>(m_temperament_buttons.size()))
        m_temperament_buttons[static_cast<size_t>(t)]->setChecked(true);
}

void OSXTemperamentsView::setCurrentTemperament(int t)
{
    showTemperament(t);
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->temperament = static_cast<int16_t>(t);
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        song->playback.temperament = static_cast<uint16_t>(t);
        // The next play builds its record in the new tuning.
        song->MarkChanged();
    }
}
