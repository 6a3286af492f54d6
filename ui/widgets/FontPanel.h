#pragma once
// The one font panel of the program: a non-modal font chooser with a colour
// button. It sends what the user picks to its current target, which it
// keeps only as long as the target lives; it floats over the main window
// and closes with it.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QFontDialog;
class QColorDialog;

class FontPanel : public QWidget {
public:
    using FontChanged = std::function<void(const QFont&)>;
    using ColourChanged = std::function<void(const QColor&)>;

    // Shows the panel with `font`, sending the picks to `target`'s handlers
    // from now on (the earlier target hears no more).
    static FontPanel* showFor(QWidget* target, const QFont& font, FontChanged changeFont,
                              ColourChanged changeAttributes);
    // The panel if it was made and is still there.
    static FontPanel* instance();
    // The target no longer hears picks (its panel closes).
    static void clearTarget(QWidget* target);

    QWidget* target() const { return m_target.data(); }
    QFontDialog* fontDialog() const { return m_font_dialog; }
    QColorDialog* colourDialog();
    // What a user's pick does: the font or colour goes to the target.
    void chooseFont(const QFont& font);
    void chooseColour(const QColor& colour);

private:
    explicit FontPanel(QWidget* parent);

    QFontDialog* m_font_dialog = nullptr;
    QPointer<QColorDialog> m_colour_dialog;
    QPointer<QWidget> m_target;
    FontChanged m_change_font;
    ColourChanged m_change_attributes;
};
