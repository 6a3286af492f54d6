#pragma once
// One row of a student's report: an activity with its star, points, goal,
// time, score or rate and source; a sublevel or an example with its check
// mark; a level title; the totals; a session with the points and time it
// added and its date; the sessions' totals. When the viewer owns the report, an
// activity row carries a trash button that deletes the activity's records
// after asking (an instructor's current exam cannot be deleted).
//
// StudentReportRowsView hosts the rows of one report in a scrolling column
// and builds them again after a deletion.

#include "students/ReportRows.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class StudentReport;

class ActivityScoreView : public QWidget {
public:
    static constexpr int kRowHeight = 30;
    // The answer to the delete question; `canConfirm` false offers only OK.
    using Asker = std::function<bool(const std::wstring& question, bool canConfirm)>;

    ActivityScoreView(const ReportRows::Row& row, int rowNumber, int width, StudentReport* report, bool viewerOwns,
                      QWidget* parent);
    const ReportRows::Row& row() const { return m_row; }
    QPushButton* deleteButton() const { return m_delete_button; }
    void setAsker(Asker asker) { m_ask = std::move(asker); }
    // Told after the activity's records were deleted.
    void setDeleted(std::function<void()> deleted) { m_deleted = std::move(deleted); }
    // The trash button's action.
    void deleteActivity();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReportRows::Row m_row;
    int m_row_number = 0;
    StudentReport* m_report = nullptr;
    QPushButton* m_delete_button = nullptr;
    Asker m_ask;
    std::function<void()> m_deleted;
};

class StudentReportRowsView : public QScrollArea {
public:
    // The report stays its owner's; `viewerOwns` false shows no trash buttons.
    StudentReportRowsView(StudentReport* report, bool viewerOwns, QWidget* parent);
    // Builds the rows from the report again.
    void reload();
    const std::vector<ActivityScoreView*>& rows() const { return m_rows; }
    // The question the rows ask before deleting; tests answer it.
    ActivityScoreView::Asker asker;

private:
    StudentReport* m_report;
    bool m_viewer_owns;
    QWidget* m_content;
    std::vector<ActivityScoreView*> m_rows;
};
