/*
 * Shows the student files of a class listing as a scrolling column of radio rows and keeps track
 * of the one chosen. A click runs from the row's button to choseStudent(), which turns the earlier
 * row off and hands itself to the content view; that records it and calls the owner's notice. The
 * content view holds the row pointers and the cut notice, and removeRows() must clear both before
 * a new listing is laid out.
 */
#include "students/ui/StudentListScrollView.h"

#include "students/ClassAccount.h"
#include "students/ui/ListingBound.h"

#include <QFrame>

#include <algorithm>

namespace {

constexpr int kRowHeight = 24;
constexpr int kRowStep = 25;

} // namespace

// ---- a row ---------------------------------------------------------------------------------------

StudentEntry::StudentEntry(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    m_select_button = new QRadioButton("nextStudent.stu", this);
    // The button stops one pixel short of the row so that the grey line below it stays visible: in
    // a row 24 high it covers 0 to 22 and the line lies at 23.
    m_select_button->setGeometry(0, 0, frame.width(), frame.height() - 1);
    // The list keeps one row on; Qt's own grouping would let a click turn it off.
    m_select_button->setAutoExclusive(false);
    QObject::connect(m_select_button, &QRadioButton::clicked, this, [this] { choseStudent(); });
    auto* line = new QFrame(this);
    line->setGeometry(0, frame.height() - 1, frame.width(), 1);
    line->setStyleSheet("background-color: #C0C0C0");
}

void StudentEntry::setStudentFileName(const std::string& name)
{
    m_file_name = name;
    // A button takes "&" for a shortcut mark.
    m_select_button->setText(QString::fromStdString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
}

std::string StudentEntry::getStudentFileName() const { return m_file_name; }

// With auto-exclusion off, a click on the row already chosen has just unchecked it, so the button
// is set on again first. The earlier row goes off before the owner is told, so the notice finds
// one row on.
void StudentEntry::choseStudent()
{
    m_select_button->setChecked(true);
    if (!m_parent_view)
        return;
    StudentEntry* previous = m_parent_view->getCurrentEntry();
    if (previous && previous != this)
        previous->deselect();
    m_parent_view->setCurrentEntry(this);
}

void StudentEntry::deselect() { m_select_button->setChecked(false); }

// ---- the list ------------------------------------------------------------------------------------

StudentListContentView::StudentListContentView(QWidget* parent) : QWidget(parent) {}

void StudentListContentView::setCurrentEntry(StudentEntry* entry)
{
    m_current_student_entry = entry;
    if (m_owner_notice)
        m_owner_notice();
}

// The current row is forgotten before the rows are deleted, so getCurrentEntry() never returns a
// deleted one. The owner's notice is not called here.
void StudentListContentView::removeRows()
{
    m_current_student_entry = nullptr;
    for (StudentEntry* row : m_rows)
        delete row;
    m_rows.clear();
    delete m_cut_notice;
    m_cut_notice = nullptr;
}

void StudentListContentView::addRow(StudentEntry* entry)
{
    entry->setParentView(this);
    m_rows.push_back(entry);
    entry->show();
}

StudentListScrollView::StudentListScrollView(const QRect& frame, QWidget* parent) : QScrollArea(parent)
{
    setGeometry(frame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new StudentListContentView(this);
    m_content->resize(frame.size());
    // The scroll area takes ownership of the content. Its widget is not resizable by default, so
    // the content keeps the sizes that fillFromListing() and empty() give it.
    setWidget(m_content);
}

void StudentListScrollView::empty()
{
    m_content->removeRows();
    m_content->resize(m_parent_view ? m_parent_view->width() : width(), 0);
}

// With an owner 300 wide and three names, the rows are 280 wide at y 0, 25 and 50; y ends at 75
// and the content becomes 300 × 125. The count returned leaves out the cut notice.
int StudentListScrollView::fillFromListing(const std::vector<uint8_t>& reply)
{
    const int width = m_parent_view ? m_parent_view->width() : this->width();
    m_content->removeRows();
    int y = 0;
    const std::vector<ClassAccount::ListedFile> files = ClassAccount::ListedStudentFiles(reply);
    const size_t shown = std::min(files.size(), kMostListedRows);
    for (size_t i = 0; i < shown; ++i) {
        auto* row = new StudentEntry(QRect(10, y, std::max(width - 20, 1), kRowHeight), m_content);
        row->setStudentFileName(files[i].name);
        row->setIndex(files[i].index);
        m_content->addRow(row);
        y += kRowStep;
    }
    // Names past the bound are not dropped unsaid.
    if (shown < files.size()) {
        auto* notice = new QLabel(ListingCutText(shown, files.size()), m_content);
        notice->setGeometry(10, y, std::max(width - 20, 1), kCutNoticeHeight);
        notice->setWordWrap(true);
        notice->setStyleSheet("color: #D00000");
        // A child made after its parent is on screen stays hidden until shown, as with the rows in
        // addRow().
        notice->show();
        m_content->setCutNotice(notice);
        y += kCutNoticeHeight;
    }
    m_content->resize(width, y + 50);
    return static_cast<int>(m_content->rows().size());
}
