/*
 * Lets the user choose paper, orientation and scale, starting from a given page layout. The
 * constructor fills the controls from that layout; afterwards pageLayout and scale read the
 * controls back on request, and the caller's layout is never changed. Since the controls are read
 * whether the dialog was accepted or cancelled, the caller must check the result first.
 */
#include "notation/ui/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

namespace {

const QPageSize::PageSizeId kPapers[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid, QPageSize::A3,
                                         QPageSize::A4,     QPageSize::A5,    QPageSize::B5};

} // namespace

PageSetupDialog::PageSetupDialog(const QPageLayout& layout, int scale, QWidget* parent)
    : QDialog(parent), m_layout(layout)
{
    setWindowTitle("Page Setup");
    m_paper = new QComboBox(this);
    for (QPageSize::PageSizeId id : kPapers)
        m_paper->addItem(QPageSize::name(id), static_cast<int>(id));
    // findData gives -1 for a paper that is not in kPapers, which leads to the extra entry below.
    const int current = m_paper->findData(static_cast<int>(layout.pageSize().id()));
    if (current >= 0) {
        m_paper->setCurrentIndex(current);
    } else {
        // A paper of the printer's own keeps its place in the list.
        m_paper->addItem(layout.pageSize().name(), -1);
        m_paper->setCurrentIndex(m_paper->count() - 1);
    }
    m_orientation = new QComboBox(this);
    m_orientation->addItem("Portrait");
    m_orientation->addItem("Landscape");
    m_orientation->setCurrentIndex(layout.orientation() == QPageLayout::Landscape ? 1 : 0);
    m_scale = new QSpinBox(this);
    m_scale->setRange(kMinimumScale, kMaximumScale);
    m_scale->setSuffix(" %");
    // A scale of 0 or less shows as 100. The range is set before this, so the spin box clamps any
    // other value to it.
    m_scale->setValue(scale > 0 ? scale : 100);

    auto* form = new QFormLayout(this);
    form->addRow("Paper size:", m_paper);
    form->addRow("Orientation:", m_orientation);
    form->addRow("Scale %:", m_scale);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QPageLayout PageSetupDialog::pageLayout() const
{
    // Starting from the kept layout preserves what the dialog does not offer, such as margins.
    QPageLayout layout = m_layout;
    const int id = m_paper->currentData().toInt();
    // The extra entry carries -1, so choosing it keeps the original paper size.
    if (id >= 0)
        layout.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(id)));
    layout.setOrientation(m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return layout;
}

int PageSetupDialog::scale() const { return m_scale->value(); }
