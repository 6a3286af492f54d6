#pragma once
// The temperament chooser of the keyboard information view: eight radio
// buttons in a small scrolling list. Choosing one tunes the on-screen
// instrument and the current song at once; showing a value (when the
// information view is built) only switches the buttons.

#include <QWidget>

#include <vector>

class QRadioButton;
class QScrollArea;

// The document view of the chooser's list.
class OSXTemperamentsList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class OSXTemperamentsView : public QWidget {
    Q_OBJECT
public:
    // Builds the chooser in a frame of that width and height.
    OSXTemperamentsView(int width, int height, QWidget* parent = nullptr);

    // Chooses temperament t: its button on, the instrument's and the song's
    // temperament t, and the song plays again in it.
    void setCurrentTemperament(int t);
    // Only the buttons show t (the instrument's value, when the view is built).
    void showTemperament(int t);

    void choseEqualTemperament() { setCurrentTemperament(0); }
    void choseMeantone() { setCurrentTemperament(1); }
    void choseVallotti() { setCurrentTemperament(2); }
    void choseKirnberger() { setCurrentTemperament(3); }
    void choseOrdinaire() { setCurrentTemperament(4); }
    void chosePythagorean() { setCurrentTemperament(5); }
    void choseExtendedMeantone() { setCurrentTemperament(6); }
    void choseJust() { setCurrentTemperament(7); }

    int currentTemperament() const { return m_temperament; }
    const std::vector<QRadioButton*>& buttons() const { return m_temperament_buttons; }

private:
    int m_temperament = 0;
    std::vector<QRadioButton*> m_temperament_buttons;
    QScrollArea* m_scroll_view = nullptr;
};
