/*
 * Shows the search options for a passage and runs the search from the selected passage to the next
 * match. setSong() must come first: it builds the controls and loads the starting conditions, and
 * until then the view has no button or message to work with. Clicks on the options keep a bit mask
 * up to date and restart the search, while the search itself reads the boxes. The message line is
 * shared by the selection hint and the search results, so the code that hides it checks which of
 * the two it holds.
 */
#include "notation/ui/FindPassagePanel.h"

#include "ui/widgets/FloatingPanels.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/FindPassage.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

using CantavoCore::FindOptions;
using CantavoCore::FindPassage;

namespace {

constexpr int kPanelWidth = 600;
constexpr int kPanelHeight = 330;

QLabel* MakeLabel(QWidget* parent, const char* text, double fontSize, int x, int y, int w, int h)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setPointSizeF(fontSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

FindPassageView::FindPassageView(const Platform::CGRect& frame, QWidget* parent)
    : QWidget(parent), m_search(std::make_unique<FindPassage>())
{
    setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
}

FindPassageView::~FindPassageView() = default;

// Can be called again for another song: the controls are built on the first call and reset on
// later ones.
void FindPassageView::setSong(CantavoCore::Song* song)
{
    m_search->SetSong(song);
    // The hub's conditions are read here and never written back: the next
    // panel starts from them again.
    m_find_conditions = ::GetFindConditions();
    // The message label doubles as the sign that the controls exist.
    if (!m_message_label)
        buildControls();
    m_starting_pitch_button->setChecked(m_find_conditions & CantavoCore::kFindStartingPitch);
    m_intervals_button->setChecked(m_find_conditions & CantavoCore::kFindMelodicShape);
    m_real_intervals_button->setChecked(m_find_conditions & CantavoCore::kFindRealIntervals);
    // Derived from the other radio button rather than from its own bit, so exactly one of the two
    // is lit even when the conditions hold neither bit or both.
    m_tonal_intervals_button->setChecked(!m_real_intervals_button->isChecked());
    m_pitch_classes_button->setChecked(m_find_conditions & CantavoCore::kFindPitchClasses);
    m_rhythm_button->setChecked(m_find_conditions & CantavoCore::kFindRhythm);
    // Puts the hint back in place of an old result, so that updateSelectionState() can recognise
    // it and hide it when the selection can be searched.
    m_message_label->setText(QString::fromUtf8(CantavoCore::kFindNeedsSelectionText));
    updateSelectionState();
}

void FindPassageView::buildControls()
{
    const int w = width();
    MakeLabel(this, "Find Passage Similar to Selected Passage", 16, 0, 10, w, 30)->setObjectName("title");
    MakeLabel(this, "Find the next passage in this staff in which", 14, 10, 45, w - 20, 40);
    auto check = [&](const char* text, int x, int y, int width) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setGeometry(x, y, width, 25);
        return box;
    };
    m_starting_pitch_button = check("starting pitch class is the same as that of selected passage.", 10, 75, w - 20);
    m_intervals_button = check("melodic shape is the same (same intervals in same directions).", 10, 100, w - 20);
    // The two radio buttons are switched by hand, as the toggles say.
    m_real_intervals_button = new QRadioButton(QStringLiteral("real interval matching (exact)"), this);
    m_real_intervals_button->setGeometry(30, 125, w - 30, 25);
    // Sibling radio buttons exclude each other by default in Qt. With that off, a click on a lit
    // button would switch it off, which is why the toggles set both buttons themselves.
    m_real_intervals_button->setAutoExclusive(false);
    m_tonal_intervals_button =
        new QRadioButton(QStringLiteral("tonal interval matching (m3 can substitute for M3, etc.)"), this);
    m_tonal_intervals_button->setGeometry(30, 150, w - 30, 25);
    m_tonal_intervals_button->setAutoExclusive(false);
    m_pitch_classes_button = check("pitch classes are the same and in same order.", 10, 175, w - 20);
    m_rhythm_button = check("rhythm is the same.", 10, 200, w - 20);
    m_message_label = MakeLabel(this, CantavoCore::kFindNeedsSelectionText, 14, 10, 230, w - 20, 40);
    m_message_label->setObjectName("message");
    m_find_next_button = new QPushButton(QStringLiteral("Find next"), this);
    m_find_next_button->setGeometry(20, 260, w - 40, 25);
    m_find_next_button->setFlat(true);
    m_find_next_button->setAutoDefault(false);
    MakeLabel(this, "esc closes this window", 12, 0, static_cast<int>(std::trunc(height() - 25.0)), w, 30);

    // The clicked signal comes from the user's clicks and not from setChecked(), so loading the
    // boxes in setSong() flips no bits and restarts no search.
    connect(m_starting_pitch_button, &QCheckBox::clicked, this, [this] { toggleMatchStartingPitch(); });
    connect(m_intervals_button, &QCheckBox::clicked, this, [this] { toggleMatchIntervals(); });
    connect(m_pitch_classes_button, &QCheckBox::clicked, this, [this] { toggleMatchPitchClasses(); });
    connect(m_rhythm_button, &QCheckBox::clicked, this, [this] { toggleMatchRhythm(); });
    connect(m_real_intervals_button, &QRadioButton::clicked, this, [this] { toggleRealIntervals(); });
    connect(m_tonal_intervals_button, &QRadioButton::clicked, this, [this] { toggleTonalIntervals(); });
    connect(m_find_next_button, &QPushButton::clicked, this, [this] { choseFindNext(); });
}

// Flips the bit instead of reading the box, so the mask matches the boxes as long as each click
// calls this once. With bit 4, a mask of 5 becomes 1 and the next click makes it 5 again. Calling
// a toggle from code changes the mask but leaves the box as it was.
void FindPassageView::optionChanged(uint8_t bit)
{
    m_find_conditions ^= bit;
    m_search->Restart();
}

void FindPassageView::toggleMatchStartingPitch() { optionChanged(CantavoCore::kFindStartingPitch); }
void FindPassageView::toggleMatchIntervals() { optionChanged(CantavoCore::kFindMelodicShape); }
void FindPassageView::toggleMatchPitchClasses() { optionChanged(CantavoCore::kFindPitchClasses); }
void FindPassageView::toggleMatchRhythm() { optionChanged(CantavoCore::kFindRhythm); }

void FindPassageView::toggleRealIntervals()
{
    // Sets both buttons whatever the click did to them, so a second click on the lit button leaves
    // it lit.
    m_real_intervals_button->setChecked(true);
    m_tonal_intervals_button->setChecked(false);
    // One bit is set as the other is cleared, so the mask holds exactly one interval mode after a
    // click. The operators widen to int, hence the cast back.
    m_find_conditions = static_cast<uint8_t>((m_find_conditions | CantavoCore::kFindRealIntervals) &
                                             ~CantavoCore::kFindTonalIntervals);
    m_search->Restart();
}

void FindPassageView::toggleTonalIntervals()
{
    m_tonal_intervals_button->setChecked(true);
    m_real_intervals_button->setChecked(false);
    m_find_conditions = static_cast<uint8_t>((m_find_conditions | CantavoCore::kFindTonalIntervals) &
                                             ~CantavoCore::kFindRealIntervals);
    m_search->Restart();
}

void FindPassageView::updateSelectionState()
{
    // Show and enter events can arrive before setSong() has built the controls.
    if (!m_find_next_button)
        return;
    // Asks about the song that is current now, which may differ from the one given to setSong().
    const bool can = FindPassage::CanSearch(::GetCurrentSong());
    m_find_next_button->setEnabled(can);
    if (!can) {
        m_message_label->setText(QString::fromUtf8(CantavoCore::kFindNeedsSelectionText));
        m_message_label->show();
    } else if (m_message_label->text() == QString::fromUtf8(CantavoCore::kFindNeedsSelectionText)) {
        // Hides the hint only. A result from the last search stays readable while the pointer
        // enters and leaves the panel.
        m_message_label->hide();
    }
}

void FindPassageView::choseFindNext()
{
    if (!m_find_next_button)
        return;
    // The options come from the boxes, not from m_find_conditions, so what the user sees ticked is
    // what is searched for.
    FindOptions options;
    options.matchStartingPitch = m_starting_pitch_button->isChecked();
    options.matchMelodicShape = m_intervals_button->isChecked();
    options.useTonalIntervals = m_tonal_intervals_button->isChecked();
    options.matchPitchClasses = m_pitch_classes_button->isChecked();
    options.matchRhythm = m_rhythm_button->isChecked();
    const FindPassage::Outcome outcome = m_search->FindNext(::GetCurrentSong(), options);
    // Without a song the message line keeps what it showed.
    if (outcome == FindPassage::Outcome::NoSong)
        return;
    m_message_label->setText(QString::fromUtf8(FindPassage::MessageFor(outcome)));
    // updateSelectionState() may have hidden the label along with the hint.
    m_message_label->show();
}

bool FindPassageView::event(QEvent* e)
{
    // The selection changes in the score while the panel floats beside it.
    if (e->type() == QEvent::Enter || e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        updateSelectionState();
    return QWidget::event(e);
}

FindPassagePanel::FindPassagePanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    // Closing destroys the panel and its view, so a pointer kept by a caller dangles after Esc.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find Passage"));
    setFixedSize(kPanelWidth, kPanelHeight);
    m_view = new FindPassageView(Platform::CGRect{{0, 0}, {kPanelWidth, kPanelHeight}}, this);
}

void FindPassagePanel::configureForSong(CantavoCore::Song* song) { m_view->setSong(song); }

void FindPassagePanel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

FindPassagePanel* showFindPassagePanel(QWidget* parent)
{
    QWidget* over = FloatingPanels::PanelParent(parent);
    auto* panel = new FindPassagePanel(over);
    // Configured before it is shown, so the controls are there on the first paint.
    panel->configureForSong(::GetCurrentSong());
    // With the parent at (200, 150) the panel opens at (500, 250). Without a parent its place is
    // left to the window system.
    if (over)
        panel->move(over->geometry().topLeft() + QPoint(300, 100));
    FloatingPanels::Show(panel, "FindPassage", parent);
    return panel;
}

QAction* installFindPassageAction(QWidget* view)
{
    // The view owns the action and is also the context of the connection, so both end with the
    // view and the caller has nothing to delete.
    auto* action = new QAction(QStringLiteral("Find Passage..."), view);
    action->setShortcut(QKeySequence::Find);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, view, [view] { showFindPassagePanel(view); });
    view->addAction(action);
    return action;
}
