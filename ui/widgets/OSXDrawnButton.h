#pragma once
// The drawn text button: a filled rectangle, an optional frame and a centred
// title, each in colours kept per look. Type 5 (momentary) has its on look
// only while pressed; type 1 (push on/push off) flips its state on a click
// and keeps the on look while on. Keys typed while it has the focus play the
// on-screen keyboard.

#include "platform/graphics/Font.h"
#include "ui/widgets/StatefulButton.h"

#include <QColor>
#include <QString>

class OSXDrawnButton : public StatefulButton {
public:
    static constexpr int kPushOnPushOff = 1;
    static constexpr int kMomentary = 5;

    OSXDrawnButton(const QRect& frame, QWidget* parent = nullptr);

    // Both titles.
    void setTitle(const QString& title);
    // The unselected title.
    QString getTitle() const { return m_title_for_unselected; }
    QString selectedTitle() const { return m_title_for_selected; }
    // State 0 sets the unselected title, any other the selected one.
    void setTitle(const QString& title, int state);
    // State 1 sets the selected title's colour and takes the selected title
    // font into its look; any other state the unselected title's with the
    // title font. The fonts reach the drawn titles only here.
    void setTitleColor(const QColor& color, int state);
    void setBackgroundColor(const QColor& color) { m_background_color = color; }
    void setHighlightColor(const QColor& color) { m_highlight_color = color; }
    void setFrameColor(const QColor& color) { m_frame_color = color; }
    void setTitleFont(const Platform::Font& font) { m_title_font = font; }
    void setDrawnButtonType(int type) { m_button_type = type; }
    int drawnButtonType() const { return m_button_type; }
    void setAsPushOnPushOff() { m_button_type = kPushOnPushOff; }
    void setWantsBorder(bool wants) { m_wants_border = wants; }
    void setWantsBorderHighlight(bool wants) { m_wants_border_highlight = wants; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // Whether the button shows its on look now.
    bool showsOnLook() const;

protected:
    bool flipsOnClick() const override { return m_button_type == kPushOnPushOff; }
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // A title's look: its colour and font, fixed when its colour is set.
    struct Attributes {
        QColor color;
        Platform::Font font;
    };

    QString m_title_for_selected;
    QString m_title_for_unselected;
    Platform::Font m_title_font = Platform::Font::SystemFont(15);
    Platform::Font m_selected_title_font = Platform::Font::BoldSystemFont(15);
    QColor m_background_color = Qt::transparent;
    QColor m_highlight_color = QColor(64, 64, 64);
    QColor m_title_color = QColor(64, 64, 64);
    QColor m_selected_title_color = QColor(64, 64, 64);
    QColor m_frame_color = QColor(85, 85, 85);
    Attributes m_selected_attributes{m_selected_title_color, m_selected_title_font};
    Attributes m_attributes{m_title_color, m_title_font};
    bool m_selected = false;
    bool m_wants_border = true;
    bool m_wants_border_highlight = false;
    int m_button_type = kMomentary;
};
