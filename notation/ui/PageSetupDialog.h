#pragma once
// Page setup: the paper, its orientation and the score's scale in percent.
// Qt's own page-setup dialog has no scale, so this small dialog holds all
// three. It edits copies; the caller reads them back after it closes.

#include <QDialog>
#include <QPageLayout>

class QComboBox;
class QSpinBox;

class PageSetupDialog : public QDialog {
public:
    static constexpr int kMinimumScale = 10;
    static constexpr int kMaximumScale = 400;

    // `scale` in percent; 0 or less counts as 100.
    PageSetupDialog(const QPageLayout& layout, int scale, QWidget* parent = nullptr);

    // The paper and orientation as the fields show them (the margins of the
    // layout given).
    QPageLayout pageLayout() const;
    int scale() const;

    QComboBox* paperBox() const { return m_paper; }
    QComboBox* orientationBox() const { return m_orientation; }
    QSpinBox* scaleBox() const { return m_scale; }

private:
    QPageLayout m_layout;
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QSpinBox* m_scale = nullptr;
};
