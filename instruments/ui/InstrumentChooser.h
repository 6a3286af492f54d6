#pragma once
// The instrument chooser as the keyboard options use it: a header strip that
// shows the chosen instrument and goes back to the categories, and a
// scrolling list that shows either the twelve categories or the instruments
// of one. Choosing an instrument gives it at once to the on-screen
// instrument the hub has now (a style change may have replaced the one the
// chooser was set up with) and raises the instrument-chosen event. Views are
// flipped as Qt's are: y grows downward.

#include <QScrollArea>
#include <QWidget>

#include <vector>

class OSXButton;
class QAbstractButton;
class QCheckBox;
class QLabel;
class InstrumentTableController;

namespace CantavoCore {
class Keyboard;
class Song;
}

class InstrumentHeader : public QWidget {
    Q_OBJECT
public:
    // A strip of the frame's size (60 high in the options views).
    explicit InstrumentHeader(const QRect& frame, QWidget* parent = nullptr);

    // The header serves a keyboard: the instrument text centred across the
    // strip, no default check box.
    void setKeyboard(CantavoCore::Keyboard* keyboard);
    // The header serves the song's chord symbols: the check box makes the
    // current instrument the hub's default for chord symbols.
    void setSong(CantavoCore::Song* song);
    void setInstrumentNumber(int instrument) { m_current_instrument_number = instrument; }
    int instrumentNumber() const { return m_current_instrument_number; }
    // Records the default and ticks the check box when the current instrument is it.
    void tellDefaultInstrument(int instrument);
    void toggleDefaultInstrument();
    int defaultInstrumentNumber() const { return m_default_instrument_number; }

    QLabel* getCategoryLabel() const { return m_category_label; }
    QLabel* getInstrumentLabel() const { return m_current_instrument_label; }
    OSXButton* getBackButton() const { return m_back_button; }
    QCheckBox* getDefaultButton() const { return m_default_instrument_button; }

    void setTableController(InstrumentTableController* controller) { m_table_controller = controller; }
    // Back to the list of categories.
    void pressedBackButton();

private:
    QLabel* m_current_instrument_label = nullptr;
    QCheckBox* m_default_instrument_button = nullptr;
    QLabel* m_category_label = nullptr;
    OSXButton* m_back_button = nullptr;
    int m_current_instrument_number = 1;
    int m_default_instrument_number = 0;
    CantavoCore::Song* m_parent_song = nullptr; // not owned
    InstrumentTableController* m_table_controller = nullptr;
};

// The list's document view: 27-point rows, one button each.
class InstrumentChoicesContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 27;

    explicit InstrumentChoicesContentView(const QRect& frame, QWidget* parent = nullptr);

    void setKeyboard(CantavoCore::Keyboard* keyboard);
    void setHeaderView(InstrumentHeader* header) { m_instrument_header = header; }
    // Chooses the instrument and shows its category's list.
    void setChosenInstrument(int instrument);
    void setCurrentCategory(int category) { loadForCategory(category); }
    // Shows category c's buttons (0: the categories themselves).
    void loadForCategory(int category);
    // The actions of the buttons: a category by its tag (1 to 12), an instrument by its place.
    void choseCategory(int tag);
    void choseInstrument(int tag);
    // Shows the current instrument in the header and gives it to the caller.
    void configureForChosenInstrument();

    int getCategoryForInstrument(int instrument) const;
    int getIndexForInstrument(int instrument) const;
    int getInstrumentForIndex(int index, int category) const;
    int getCurrentCategory() const { return m_current_category; }
    int getCurrentInstrument() const { return m_current_instrument_number; }
    const std::vector<QAbstractButton*>& buttons() const { return m_current_choice_buttons; }

private:
    int m_current_instrument_number = 0;
    int m_current_category = -1;
    CantavoCore::Keyboard* m_calling_keyboard = nullptr;
    InstrumentHeader* m_instrument_header = nullptr;
    std::vector<QAbstractButton*> m_current_choice_buttons;
};

class InstrumentTableController : public QScrollArea {
    Q_OBJECT
public:
    explicit InstrumentTableController(const QRect& frame, QWidget* parent = nullptr);

    void setHeaderView(InstrumentHeader* header);
    void setKeyboard(CantavoCore::Keyboard* keyboard) { m_choices_view->setKeyboard(keyboard); }
    // Chooses the instrument, gives it to the caller and scrolls to it.
    void setChosenInstrument(int instrument);
    void configureForChosenInstrument() { m_choices_view->configureForChosenInstrument(); }
    void setCurrentCategory(int category) { m_choices_view->setCurrentCategory(category); }
    // The row above the chosen instrument at the top (the first two rows: the row itself).
    void scrollToChosenItem();

    InstrumentChoicesContentView* choicesView() const { return m_choices_view; }

private:
    InstrumentChoicesContentView* m_choices_view = nullptr;
    InstrumentHeader* m_instrument_header = nullptr;
};
