#pragma once
// The view below the score that hosts the one on-screen instrument: it makes
// the instrument of the chosen style and replaces it on a style change, draws
// the pianos and hands them the mouse, fits the fretboards to its window's
// width, and makes the computer keyboard a playing surface — letter keys play
// notes, "," and "." move their octave, space clears, Return replays — with
// the Ctrl shortcuts for play, stop, the bottom panel and item information.
// Keys are told apart by their place on the keyboard (virtual key codes).
// It is the bridge's keyboard view while it lives. Main thread only.

#include "framework/bridge/Receivers.h"
#include "framework/geometry/Geometry.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>



namespace CantavoCore {
class Keyboard;
}

class KeyboardView : public QWidget, public KeyboardViewReceiver {
public:
    static constexpr int kHeight = 260;
    static constexpr int kFretboardBackgroundTag = 8907;
    // The window width at which a fretboard is drawn at its own size.
    static constexpr float kFullScaleWidth = 1440;

    // Takes the frame first, so that the first piano is sized from it; then
    // makes the instrument of the default style and registers with the hub.
    explicit KeyboardView(const QRect& frame, QWidget* parent = nullptr);
    ~KeyboardView() override;

    // Builds a new instrument of the style (0 piano, 1 enharmonic, 2 and 3 the
    // fretboards), keeping the old one's latch and temperament; the old one
    // falls silent and goes. Any other style keeps the instrument.
    void changeKeyboardStyle(int32_t style);
    // Fits the view and the instrument to its window's width.
    void windowResized();
    float getHeight() const { return static_cast<float>(height()); }
    QWidget* getFretboardPane() const { return m_fretboard_pane; }
    // The fretboards' background picture, or null.
    QLabel* fretboardBackground() const { return m_background; }
    // As given: the bottom panel's octave stepper sends 1 to 4.
    void setLetterKeysOctave(int32_t octave) { m_letter_keys_octave = octave; }
    int32_t letterKeysOctave() const { return m_letter_keys_octave; }
    // Every sounding key falls silent; keys stay shown down.
    void endAllNotes();
    void setAsFirstResponder();
    CantavoCore::Keyboard* keyboard() const { return m_keyboard.get(); }

    // The computer keyboard; true when the view handled the key.
    bool keyDown(QKeyEvent* event);
    bool keyUp(QKeyEvent* event);
    bool performKeyEquivalent(QKeyEvent* event);
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    // Releases the notes the letter keys hold: their key-up goes elsewhere
    // once the view has lost the keyboard.
    void releaseLetterKeys();

    // ---- receiver operations of the bridge
    void ChangeKeyboardStyle(int32_t style) override { changeKeyboardStyle(style); }
    void SetAsFirstResponder() override { setAsFirstResponder(); }
    Platform::CGSize KeyboardViewFrame() override;
    void KeyboardViewSetNeedsDisplayInRect(const Platform::CGRect& rect) override;
    void KeyboardViewRequestRedraw() override { update(); }
    // The instrument lays its keys out each time it draws.
    void KeyboardViewRequestLayout() override {}

protected:
    // The new instrument of a style; null for a style it has none of.
    virtual std::unique_ptr<CantavoCore::Keyboard> makeInstrument(int32_t style);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the instrument the hub's and the bridge's keyboard.
    void adoptInstrument();
    void removeFretboardParts();
    void addFretboardParts(int32_t kind);
    void spaceBar();
    // Ends a sound export in progress (the space bar, Esc and Ctrl-. do);
    // false when none runs.
    bool finishSoundExport();
    void showItemInformation();
    // Listens to the resizing of its own window only.
    void watchWindow();

    std::unique_ptr<CantavoCore::Keyboard> m_keyboard;
    Point2D m_last_position;
    int32_t m_letter_keys_octave = 3;
    QPointer<QWidget> m_fretboard_pane;
    QPointer<QLabel> m_background;
    QPointer<QWidget> m_watched_window;
    // The pitch each letter key pressed, by key code: its release stops that
    // pitch whatever the octave has become since.
    std::map<int32_t, int32_t> m_held_letter_keys;
};
