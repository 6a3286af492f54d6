/*
 * Stacks the chord option groups that the features test allows from top to bottom, and writes each
 * control's change straight into the song. The handlers that touch the song first ask
 * currentSong(), which checks pointer and serial and, when the song is gone, calls onSongGone so
 * that the panel closes. An edit calls PanelUndo::BeforeChange before the field is written and
 * marks or refreshes the song afterwards. The picked instrument comes back as an event, through a
 * listener that lives as long as the view.
 */
#include "panels/options/ChordInfoPanel.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "instruments/ui/InstrumentChooser.h"
#include "panels/items/PanelUndo.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace {

NSLabel* MakeLabel(const QString& text, const QRect& frame, double pointSize, QWidget* parent)
{
    auto* label = new NSLabel(parent);
    label->setGeometry(frame);
    label->setText(text);
    label->setFontSize(pointSize);
    label->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

QCheckBox* MakeSwitch(const QString& text, int x, int y, int width, int height, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(x, y, width, height);
    return box;
}

QPushButton* MakeCommand(const QString& text, const QRect& frame, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(frame);
    // Keeps the Enter key from pressing the button should it ever stand in a dialog.
    button->setAutoDefault(false);
    return button;
}

// The parent owns the line, so no pointer to it is kept.
void Separator(int y, int width, QWidget* parent) { new OSXRectView(QRect(0, y, width, 1), parent); }

} // namespace

// Everything from the instrument block down is placed relative to y, which is 131 with the sound
// group and 50 without it. With all four features next becomes 131 + 296 = 427 and the view is 452
// high; without feature 43 alone it is 50 + 296 = 346, the note moves it to 371 and the height is
// 396. A null song gives unchecked boxes and zero values.
ChordInfoView::ChordInfoView(int width, CantavoCore::Song* song, Header header, Features features, QWidget* parent)
    : QWidget(parent), m_song(song), m_song_serial(song ? song->serial : 0), m_header(std::move(header))
{
    const int W = width;
    // An empty function offers every feature; it must be tested first, since calling an empty
    // std::function throws.
    const auto offered = [&features](int feature) { return !features || features(feature); };
    MakeLabel(QStringLiteral("Options for chord symbols"), QRect(0, 10, W, 30), 18, this);

    int y = 50;
    if (offered(43)) {
        m_sound_switch = MakeSwitch(QStringLiteral("Sound on/off (for MIDI see keyboard settings)."), 10, 50, W / 2,
                                    30, this);
        // The width of W / 2 given above is replaced by what the text needs.
        m_sound_switch->adjustSize();
        m_sound_switch->setChecked(song && song->playback.playChordsFlag);
        m_volume_slider = new QSlider(Qt::Horizontal, this);
        m_volume_slider->setGeometry(10, 80, W - 20, 25);
        // The range comes before the value: a new QSlider ends at 99, so a stored volume of 100
        // would be cut to 99.
        m_volume_slider->setRange(0, 100);
        m_volume_slider->setTickPosition(QSlider::TicksBelow);
        m_volume_slider->setTickInterval(5);
        m_volume_slider->setValue(song ? song->chords.chordVolume : 0);
        MakeLabel(QStringLiteral("Volume for chords"), QRect(0, 105, W, 30), 14, this);
        Separator(129, W, this);
        y = 131;
        connect(m_sound_switch, &QCheckBox::clicked, this, [this](bool on) { soundSwitchToggled(on); });
        // Connected after setValue, because valueChanged also fires for values set in code and
        // opening the panel would then count as an edit. The check box uses clicked, which only a
        // user's click sends.
        connect(m_volume_slider, &QSlider::valueChanged, this, [this](int value) { volumeChanged(value); });
    }

    m_instrument_header = new InstrumentHeader(QRect(1, y, W, 60), this);
    Separator(y + 60, W, this);
    m_instruments_controller = new InstrumentTableController(QRect(0, y + 61, W, 100), this);
    m_instrument_header->setTableController(m_instruments_controller);
    m_instruments_controller->setHeaderView(m_instrument_header);
    m_current_instrument_number = song ? song->chords.chordInstrument : 0;
    m_instrument_header->setInstrumentNumber(m_current_instrument_number);
    m_instruments_controller->setSong(song);
    m_instruments_controller->setChosenInstrument(m_current_instrument_number);
    m_instruments_controller->configureForChosenInstrument();
    m_instruments_controller->scrollToChosenItem();
    Separator(y + 161, W, this);
    // The chooser gives a pick to the song itself and reports it by event.
    m_instrument_listener.reset(AppEngine::MakeListener(
        [this] { m_current_instrument_number = m_instruments_controller->choicesView()->getCurrentInstrument(); }));
    // The table is handed a bare pointer while m_instrument_listener keeps ownership, so the
    // destructor has to take it out again.
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventInstrumentChosen, m_instrument_listener.get());

    if (offered(44)) {
        m_hide_chords_button = MakeSwitch(QStringLiteral("Hide chord symbols"), 10, y + 171, W / 2, 25, this);
        m_hide_chords_button->setChecked(song && song->chords.chordSymbolsHidden);
        connect(m_hide_chords_button, &QCheckBox::clicked, this, [this] { toggleHideChords(); });
    }
    if (offered(45)) {
        // Stays in the right half even when the hide switch is not offered, and the row keeps its
        // height when both are missing.
        m_use_boxes_button = MakeSwitch(QStringLiteral("Draw boxes around names"), W / 2 + 20, y + 171, W / 2, 25, this);
        m_use_boxes_button->setChecked(song && song->chords.boxedChords);
        connect(m_use_boxes_button, &QCheckBox::clicked, this, [this] { toggleDrawBoxes(); });
    }
    Separator(y + 196, W, this);
    m_font_button = MakeCommand(QStringLiteral("Choose font for chord symbols"), QRect(10, y + 201, W - 20, 25), this);
    connect(m_font_button, &QPushButton::clicked, this, [this] { chooseChordFont(); });
    Separator(y + 231, W, this);

    int next = y + 236;
    if (offered(46)) {
        m_transpose_button = MakeCommand(QStringLiteral("Transpose current chords"), QRect(10, y + 236, W - 20, 25), this);
        connect(m_transpose_button, &QPushButton::clicked, this, [this] {
            // The header may have been passed without this callback.
            if (m_header.showChordTransposePanel)
                m_header.showChordTransposePanel();
        });
        Separator(y + 266, W, this);
        // One button row lower than the y + 236 used without the transpose group, plus a gap under
        // the separator.
        next = y + 296;
    }
    // One refused feature is enough to show the note, which pushes the closing label down by 25.
    if (!(offered(43) && offered(44) && offered(45) && offered(46))) {
        m_left_out_note =
            MakeLabel(QStringLiteral("(Some options may be left out depending on activity)"), QRect(0, next, W, 30), 12, this);
        next += 25;
    }
    m_esc_label = MakeLabel(QStringLiteral("esc closes this window"), QRect(0, next, W, 15), 12, this);
    m_view_height = next + 25;
    resize(W, m_view_height);
}

// The body runs before the members are destroyed, so the listener still exists while it is
// removed. The font panel is released too, because its callback captured this view.
ChordInfoView::~ChordInfoView()
{
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventInstrumentChosen, m_instrument_listener.get());
    FontPanel::clearTarget(this);
}

// The pointer is compared before the serial is read, so a song that has been freed is never
// dereferenced.
bool ChordInfoView::songIsCurrent() const
{
    // The same song, not another made at its address since.
    return m_song && m_song == ::GetCurrentSong() && m_song->serial == m_song_serial;
}

CantavoCore::Song* ChordInfoView::currentSong()
{
    if (songIsCurrent())
        return m_song;
    // Once cleared, the view stays without a song for good: even if the old song becomes current
    // again, songIsCurrent() answers false.
    m_song = nullptr;
    if (onSongGone)
        onSongGone();
    return nullptr;
}

void ChordInfoView::soundSwitchToggled(bool on)
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    m_current_sound_state = on ? 1 : 0;
    // An undo step is taken only when the flag really differs; the write and the change mark below
    // happen either way.
    if (song->playback.playChordsFlag != m_current_sound_state)
        PanelUndo::BeforeChange(song);
    song->playback.playChordsFlag = static_cast<uint8_t>(m_current_sound_state);
    // The next playback builds its record with the chord symbols or without them.
    song->MarkChanged();
    if (m_header.setChordInfoButtonForSoundState)
        m_header.setChordInfoButtonForSoundState(on);
}

// Runs for each value the slider passes during a drag, not just for the one it is released on.
void ChordInfoView::volumeChanged(int value)
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    m_current_volume = value;
    ::NotationStopLiveChord();
    if (song->chords.chordVolume != value)
        PanelUndo::BeforeChange(song);
    song->SetChordVolume(static_cast<uint32_t>(value));
}

// Flips the song's own flag instead of reading the check box: zero becomes 1 and anything else
// becomes 0. As a flip is a change every time, the undo step needs no comparison.
void ChordInfoView::toggleHideChords()
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    PanelUndo::BeforeChange(song);
    song->chords.chordSymbolsHidden = song->chords.chordSymbolsHidden ? 0 : 1;
    song->Refresh();
}

void ChordInfoView::toggleDrawBoxes()
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    PanelUndo::BeforeChange(song);
    song->chords.boxedChords = song->chords.boxedChords ? 0 : 1;
    song->Refresh();
}

void ChordInfoView::chooseChordFont()
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    // The family shown is the widget's own; only the size comes from the song. The last argument
    // is empty because no colour is taken from the font panel.
    QFont shown = font();
    shown.setPointSize(song->chords.chordFontSize);
    FontPanel::showFor(this, shown, [this](const QFont& f) { changeFont(f); }, {});
}

void ChordInfoView::changeFont(const QFont& font)
{
    CantavoCore::Song* song = currentSong();
    if (!song)
        return;
    // The size alone: the chord symbols keep the song's own chord face.
    const auto size = static_cast<int32_t>(std::trunc(font.pointSizeF()));
    if (size < 1)
        return;
    if (size != song->chords.chordFontSize)
        PanelUndo::BeforeChange(song);
    song->chords.chordFontSize = size;
    // Follows the new size and precedes the refresh, so the redraw does not start from the font of
    // the old size.
    song->ForgetChordFont();
    song->Refresh();
}

// ---- the panel ---------------------------------------------------------------------------------

ChordInfoPanel::ChordInfoPanel(int width, CantavoCore::Song* song, ChordInfoView::Header header,
                               ChordInfoView::Features features)
{
    // Qt frees a closed window of this kind through the event loop, so a handler whose
    // currentSong() call closed the panel can still return normally.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Chord symbols"));
    m_view = new ChordInfoView(width, song, std::move(header), std::move(features), this);
    m_view->onSongGone = [this] { close(); };
    // The height is known only after the view has laid out its groups.
    setFixedSize(width, m_view->getViewHeight());
    PanelUndo::Watch(this);
}

void ChordInfoPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The close waits for a zero timer so that the activation event is finished first; with the panel
// as context, the timer does nothing if the panel is deleted before it fires.
bool ChordInfoPanel::event(QEvent* event)
{
    // Brought back to the front after another song was opened: it closes.
    if (event->type() == QEvent::WindowActivate && !m_view->songIsCurrent() && m_view->onSongGone)
        QTimer::singleShot(0, this, [this] { close(); });
    return QWidget::event(event);
}
