#pragma once
// Small pieces the instrument option views share: the system font at a
// point size, and a label placed in its frame.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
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

// The width of a list's page in a scroll view `listWidth` wide with its
// vertical scroll bar always on: what the view shows of it, before the view
// is laid out.
inline int ListPageWidth(const QScrollArea* area, int listWidth)
{
    return listWidth - 2 * area->frameWidth() - area->verticalScrollBar()->sizeHint().width();
}

} // namespace OptionsWidgets
