#pragma once
// The chord-symbol options panel of the chord handle: sound, volume,
// instrument, visibility, boxes and font size of the song's chord symbols,
// and the chord transposition panel. The view builds the groups the running
// activity offers and the panel takes the view's height. It acts on the
// song it was opened for and closes when another song becomes current.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class InstrumentHeader;
class InstrumentTableController;
class QCheckBox;
class QFont;
class QPushButton;
class QSlider;
class NSLabel;

namespace AppEngine {
class ListenerBase;
}
namespace CantavoCore {
class Song;
}

class ChordInfoView : public QWidget {
public:
    // What the view reaches outside the song: the header's chord button and
    // its chord transposition panel.
    struct Header {
        std::function<void(bool sounding)> setChordInfoButtonForSoundState;
        std::function<void()> showChordTransposePanel;
    };
    using Features = std::function<bool(int feature)>;

    // For the song, with the groups of the features offered (all without a test).
    ChordInfoView(int width, CantavoCore::Song* song, Header header, Features features, QWidget* parent);
    ~ChordInfoView() override;

    int getViewHeight() const { return m_view_height; }
    CantavoCore::Song* song() const { return m_song; }

    QCheckBox* soundSwitch() const { return m_sound_switch; }
    QSlider* volumeSlider() const { return m_volume_slider; }
    QCheckBox* hideChordsButton() const { return m_hide_chords_button; }
    QCheckBox* useBoxesButton() const { return m_use_boxes_button; }
    QPushButton* fontButton() const { return m_font_button; }
    QPushButton* transposeButton() const { return m_transpose_button; }
    NSLabel* leftOutNote() const { return m_left_out_note; }
    NSLabel* escLabel() const { return m_esc_label; }
    InstrumentTableController* instruments() const { return m_instruments_controller; }

    void soundSwitchToggled(bool on);
    void volumeChanged(int value);
    void toggleHideChords();
    void toggleDrawBoxes();
    void chooseChordFont();
    void changeFont(const QFont& font);

    // Whether the song the panel was opened for is still the current one.
    bool songIsCurrent() const;
    // Called when that song is no longer current (the panel closes).
    std::function<void()> onSongGone;

private:
    // The song when it is still current, else null after calling onSongGone.
    CantavoCore::Song* currentSong();

    CantavoCore::Song* m_song;
    uint64_t m_song_serial = 0;
    Header m_header;
    int m_view_height = 0;
    int m_current_instrument_number = 0;
    int m_current_volume = 0;
    int m_current_sound_state = 0;
    QCheckBox* m_sound_switch = nullptr;
    QSlider* m_volume_slider = nullptr;
    QCheckBox* m_hide_chords_button = nullptr;
    QCheckBox* m_use_boxes_button = nullptr;
    QPushButton* m_font_button = nullptr;
    QPushButton* m_transpose_button = nullptr;
    NSLabel* m_left_out_note = nullptr;
    NSLabel* m_esc_label = nullptr;
    InstrumentHeader* m_instrument_header = nullptr;
    InstrumentTableController* m_instruments_controller = nullptr;
    std::unique_ptr<AppEngine::ListenerBase> m_instrument_listener;
};

class ChordInfoPanel : public QWidget {
public:
    ChordInfoPanel(int width, CantavoCore::Song* song, ChordInfoView::Header header, ChordInfoView::Features features);
    ChordInfoView* view() const { return m_view; }

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    ChordInfoView* m_view = nullptr;
};
