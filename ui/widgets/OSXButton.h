#pragma once
// The shell's image button: an off image and an on image, scaled to the
// button, drawn by a behaviour type: type 5 shows the on image only while
// pressed, any other type also while its state is on. Besides the on-off
// state it keeps a selected flag of its own. Titles are drawn over the image.
// A disabled button draws as usual and ignores clicks.

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>

class OSXButton : public QAbstractButton {
public:
    // The platform's button types the tools use.
    static constexpr int kMomentaryChangeButton = 5;
    static constexpr int kOnOffButton = 6;
    // Image and title states.
    static constexpr int kStateOff = 0;
    static constexpr int kStateOn = 1;
    static constexpr int kStateDisabled = 3;

    // A new button of that type: an on-off button keeps its state between
    // clicks, the others spring back. Not selected, without titles.
    static OSXButton* buttonWithType(int type, QWidget* parent = nullptr);

    explicit OSXButton(QWidget* parent = nullptr);

    void setOSXButtonType(int type) { m_osx_type = type; }
    int osxButtonType() const { return m_osx_type; }

    // The image of a state, scaled to the button's size; a null image leaves none.
    void setButtonImage(const QPixmap& image, int state);
    void setBackgroundImage(const QPixmap& image, int state) { setButtonImage(image, state); }
    QPixmap backgroundImageForState(int state) const;
    // Edges kept unstretched when the images are drawn (nine-slice).
    void setCapInsets(const QMargins& insets) { m_cap_insets = insets; }
    QMargins capInsets() const { return m_cap_insets; }

    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // The platform's on-off state.
    bool state() const { return isChecked(); }
    void setState(bool on);

    void setButtonTitle(const QString& title, int state);
    QString buttonTitle(int state) const;
    void setTitleColor(const QColor& color, int state);

    // The action a click sends.
    void addTarget(std::function<void()> action);

    // Whether the on image is what the button shows now.
    bool showsOnImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static size_t Slot(int state);

    int m_osx_type = 1;
    bool m_selected = false;
    QMargins m_cap_insets;
    std::array<QPixmap, 4> m_images;
    std::array<QString, 4> m_titles;
    std::array<QColor, 4> m_title_colors;
    std::function<void()> m_action;
};
