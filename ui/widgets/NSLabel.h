#pragma once
// A label: text without bezel or background that cannot be edited or selected.
// Its text is shown as it is, never read as markup: labels show names from
// files and servers.

#include <QLabel>

class NSLabel : public QLabel {
public:
    explicit NSLabel(QWidget* parent = nullptr);
    NSLabel(const QRect& frame, QWidget* parent = nullptr);

    void textFieldToLabel();
    // A null string is ignored: the label keeps its text.
    void setText(const QString& text);
    // The current family at the new size.
    void setFontSize(double pointSize);
    double fontSize() const { return font().pointSizeF(); }
    void setTextAlignment(Qt::Alignment alignment) { setAlignment(alignment); }
    // Keeps the origin and the height.
    void setWidth(float width);
};
