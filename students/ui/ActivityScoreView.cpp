/*
 * Draws a report's rows and lets the report's owner delete an activity.
 * StudentReportRowsView::reload turns the report into one ActivityScoreView per row, stacked from
 * the top of a scrolled widget. A click on a trash button runs deleteActivity, which asks, deletes
 * from the shared StudentReport and then calls the row's callback; that callback has the list
 * reload from the changed report. The views hold a plain pointer to the report, so it has to
 * outlive them.
 */
#include "students/ui/ActivityScoreView.h"

#include "students/StudentReport.h"
#include "ui/hub/Cantavo.h"

#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using ReportRows::Kind;
using ReportRows::Row;
using ReportRows::Star;

namespace {

bool AskWithAlert(QWidget* near, const std::wstring& question, bool canConfirm)
{
    QMessageBox box(QMessageBox::Warning, "Melvane", QString::fromStdWString(question), QMessageBox::NoButton, near);
    // The question names the activity as the student file does.
    box.setTextFormat(Qt::PlainText);
    if (!canConfirm) {
        box.addButton(QMessageBox::Ok);
        box.exec();
        return false;
    }
    QPushButton* remove = box.addButton("Delete it", QMessageBox::AcceptRole);
    box.addButton("Cancel", QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace

ActivityScoreView::ActivityScoreView(const Row& row, int rowNumber, int width, StudentReport* report, bool viewerOwns,
                                     QWidget* parent)
    : QWidget(parent), m_row(row), m_row_number(rowNumber), m_report(report)
{
    resize(width, kRowHeight);
    m_ask = [this](const std::wstring& question, bool canConfirm) { return AskWithAlert(this, question, canConfirm); };
    if (viewerOwns && row.kind == Kind::kActivity && report) {
        m_delete_button = new QPushButton(this);
        m_delete_button->setGeometry(width - 26, 5, 20, 20);
        m_delete_button->setFlat(true);
        m_delete_button->setIcon(QIcon(Cantavo::getImageByName("trashcan.png")));
        m_delete_button->setIconSize(QSize(20, 20));
        connect(m_delete_button, &QPushButton::pressed, this,
                [this] { m_delete_button->setIcon(QIcon(Cantavo::getImageByName("trashcanon.png"))); });
        connect(m_delete_button, &QPushButton::released, this,
                [this] { m_delete_button->setIcon(QIcon(Cantavo::getImageByName("trashcan.png"))); });
        connect(m_delete_button, &QPushButton::clicked, this, [this] { deleteActivity(); });
    }
}

void ActivityScoreView::deleteActivity()
{
    if (!m_report || m_row.kind != Kind::kActivity)
        return;
    // The asker is called even when deletion is barred, so the user still gets a message, with
    // only OK to press. The second test of canConfirm then stops the deletion whatever the asker
    // returned.
    const bool canConfirm = !m_row.IsInstructorExam();
    if (!m_ask(ReportRows::DeleteQuestion(m_row), canConfirm) || !canConfirm)
        return;
    m_report->DeleteActivityRecords(m_row.activityId);
    if (m_deleted)
        m_deleted();
}

void ActivityScoreView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const int w = width();
    // Row numbers start at 0 and count rows of every kind, so an activity numbered 3 is shaded and
    // one numbered 4 is not.
    if (m_row.kind == Kind::kActivity && m_row_number % 2)
        painter.fillRect(rect(), QColor(235, 238, 245));
    int x = 4;
    if (m_row.kind == Kind::kSublevel || m_row.kind == Kind::kExample)
        x = 24;
    const Star star = m_row.StarShown();
    if (star != Star::kNone) {
        painter.drawPixmap(x, 3, Cantavo::getImageByName(star == Star::kGold ? "goldstar.png" : "emptystar.png"));
        if (m_row.MilestoneCount() >= 2) {
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRect(x, 3, 24, 24), Qt::AlignCenter, QString::number(m_row.MilestoneCount()));
        }
    }
    if (m_row.completed)
        painter.drawPixmap(x + 2, 5, Cantavo::getImageByName("checkmark.png"));
    x += 28;
    // The milestone number may have left a bold 10-pixel font in the painter, so size and weight
    // are both set again.
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(m_row.kind == Kind::kActivity || m_row.kind == Kind::kLevelTitle || m_row.kind == Kind::kTotals ||
                 m_row.kind == Kind::kSessionTotals);
    painter.setFont(font);
    const int right = m_delete_button ? w - 30 : w - 4;
    // Each text is measured in the font it is drawn with: a first text 50 pixels wide at x 32 puts
    // the next one at 92. Only the first can be bold, and texts that would start at or past
    // `right` are left out.
    for (const std::wstring& text : m_row.Texts()) {
        const QString shown = QString::fromStdWString(text);
        const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
        if (x >= right)
            break;
        painter.drawText(QRect(x, 0, right - x, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += textWidth + 10;
        font.setBold(false);
        painter.setFont(font);
    }
}

// ---- the rows of a report -----------------------------------------------------------------------------

StudentReportRowsView::StudentReportRowsView(StudentReport* report, bool viewerOwns, QWidget* parent)
    : QScrollArea(parent), m_report(report), m_viewer_owns(viewerOwns), m_content(new QWidget(this))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    reload();
}

void StudentReportRowsView::reload()
{
    // deleteLater keeps a row alive until control is back in the event loop, so a rebuild cannot
    // destroy a row whose own code is still running.
    for (ActivityScoreView* row : m_rows)
        row->deleteLater();
    m_rows.clear();
    if (!m_report)
        return;
    const int width = std::max(viewport()->width(), 200);
    int y = 0;
    int number = 0;
    for (const Row& row : ReportRows::RowsOf(*m_report)) {
        auto* view = new ActivityScoreView(row, number++, width, m_report, m_viewer_owns, m_content);
        view->move(0, y);
        // An empty asker would replace the row's own dialog with a function that throws when
        // called.
        if (asker)
            view->setAsker(asker);
        // After the press that deleted: the row goes with the rebuild.
        view->setDeleted([this] { QTimer::singleShot(0, this, [this] { reload(); }); });
        view->show();
        m_rows.push_back(view);
        y += ActivityScoreView::kRowHeight;
    }
    // The scroll area does not resize its widget by default, so this height decides how far the
    // list scrolls.
    m_content->resize(width, y);
}
