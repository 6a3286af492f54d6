#pragma once
// The shell's image button: a normal image, an alternate image, a mixed-state
// image and a disabled image, with a centred title and an alternate title
// drawn over them. Its look follows a drawing type: type 5 (momentary) shows
// the alternate look only while pressed; any other type also while its state
// is on, and the mixed-state image in the mixed state. Without a normal image
// it is a plain box, white with a dark grey outline, blue while on.
//
// The button type decides what a click does to the state: push on/off (1)
// and on/off (6) flip it, momentary change (5) keeps it. The selected flag is
// the owner's own and plays no part in drawing.

#include "platform/graphics/Font.h"
#include "ui/widgets/StatefulButton.h"

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QString>

class OSXButton : public StatefulButton {
public:
    // Button types.
    static constexpr int kPushOnPushOffButton = 1;
    static constexpr int kMomentaryChangeButton = 5;
    static constexpr int kOnOffButton = 6;
    // The switcher button of buttonWithTypeInFrame: a push on/off button.
    static constexpr int kSwitcherButton = 7;
    // Image and title states: 0 normal, 1 and 2 alternate, 3 disabled.
    static constexpr int kStateAlternate = 2;
    static constexpr int kStateDisabled = 3;

    // A new button of that type, not selected, without titles.
    static OSXButton* buttonWithType(int type, QWidget* parent = nullptr);
    // A new button of that type in the frame, titles in the 12-point system
    // font. Type 6 takes the plain bordered images, type 7 becomes a push
    // on/off button with the switcher images.
    static OSXButton* buttonWithTypeInFrame(int type, const QRect& frame, QWidget* parent = nullptr);

    // A momentary change button, drawing type 0, no tag, no title.
    explicit OSXButton(QWidget* parent = nullptr);
    void uIButtonToNSButton();

    void setButtonType(int type) { m_button_type = type; }
    int buttonType() const { return m_button_type; }
    void setOSXButtonType(int type) { m_osx_type = type; }
    int osxButtonType() const { return m_osx_type; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // The image of a state, scaled to the button's size when it has one (an
    // image set before the frame keeps its size and is scaled when drawn).
    // A null image changes nothing.
    void setButtonImage(const QPixmap& image, int state);
    void setBackgroundImage(const QPixmap& image, int state) { setButtonImage(image, state); }
    // The normal image for state 0, else the alternate image.
    QPixmap backgroundImageForState(int state) const;
    QPixmap imageForMixedState() const { return m_mixed_image; }
    void setImageForMixedState(const QPixmap& image);
    QPixmap imageForDisabledState() const { return m_disabled_image; }
    // Edges kept unstretched when the images are drawn (nine-slice).
    void setCapInsets(const QMargins& insets) { m_cap_insets = insets; }
    QMargins capInsets() const { return m_cap_insets; }

    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // State 0 sets the title, any other the alternate title. The first title
    // of each kind brings the default colour (white, alternate black) and the
    // 14-point system font when none was set.
    void setButtonTitle(const QString& title, int state);
    void setButtonAlternateTitle(const QString& title) { setButtonTitle(title, kStateOn); }
    QString buttonTitle(int state) const { return state == kStateOff ? m_title : m_alternate_title; }
    bool hasTitle() const { return m_has_title; }
    bool hasAlternateTitle() const { return m_has_alternate_title; }
    void setTitleColor(const QColor& color, int state);
    void setAlternateTitleColor(const QColor& color) { setTitleColor(color, kStateOn); }
    void setTitleFont(const Platform::Font& font);
    const Platform::Font& titleFont() const { return m_title_font; }

    // Stores the flag and enables the control when not disabled (disabling
    // leaves the control enabled, as the shell expects). Hides QWidget's.
    void setDisabled(bool disabled);
    bool disabled() const { return m_disabled; }

    // Whether the alternate image is what the button shows now.
    bool showsOnImage() const;

protected:
    bool flipsOnClick() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawImage(QPainter& painter, const QPixmap& image) const;
    void drawTitle(QPainter& painter, bool alternate) const;

    int m_button_type = kMomentaryChangeButton;
    int m_osx_type = 0;
    int m_tag = 0;
    bool m_selected = false;
    bool m_disabled = false;
    bool m_has_title = false;
    bool m_has_alternate_title = false;
    QMargins m_cap_insets;
    QPixmap m_image;
    QPixmap m_alternate_image;
    QPixmap m_mixed_image;
    QPixmap m_disabled_image;
    QString m_title;
    QString m_alternate_title;
    QColor m_title_color;
    QColor m_alternate_title_color;
    Platform::Font m_title_font;
};
