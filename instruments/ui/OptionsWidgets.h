#pragma once
// Small pieces the instrument option views share: the system font at a
// point size, and a label placed in its frame.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

namespace OptionsWidgets {

inline QFont SystemFont(double size)
{
    QFont font;
    font.setPointSizeF(size);
    return font;
}

// A label of the text in the frame, vertically centred, aligned as given.
inline QLabel* MakeLabel(const QString& text, const QRect& frame, double size, Qt::Alignment alignment,
                         QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setFont(SystemFont(size));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace OptionsWidgets
