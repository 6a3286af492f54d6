#pragma once
// The student files of a class account as a scrolling column of rows, one
// chosen at a time. The owner fills it from the account's folder listing
// and is told when a row is chosen; the list makes no requests. A new
// listing leaves no row chosen: the old rows are gone. The rows are bound
// as ListingBound.h says, a last line telling how many names were left out.

#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StudentListContentView;

// One row: a radio-type button titled with the file name over a grey line.
// The name is shown as it is ("&" too).
class StudentEntry : public QWidget {
public:
    StudentEntry(const QRect& frame, QWidget* parent);
    void setParentView(StudentListContentView* list) { m_parent_view = list; }
    void setStudentFileName(const std::string& name);
    std::string getStudentFileName() const;
    void setIndex(int32_t index) { m_index = index; }
    int32_t getIndex() const { return m_index; }
    // The button's action: on, the list's other chosen row off, the list told.
    void choseStudent();
    void deselect();
    bool isOn() const { return m_select_button->isChecked(); }
    QRadioButton* selectButton() const { return m_select_button; }

private:
    StudentListContentView* m_parent_view = nullptr;
    QRadioButton* m_select_button = nullptr;
    std::string m_file_name = "nextStudent.stu";
    int32_t m_index = 0;
};

class StudentListContentView : public QWidget {
public:
    explicit StudentListContentView(QWidget* parent);
    StudentEntry* getCurrentEntry() const { return m_current_student_entry; }
    // Records the row and tells the owner.
    void setCurrentEntry(StudentEntry* entry);
    void setOwnerNotice(std::function<void()> notice) { m_owner_notice = std::move(notice); }
    // Removes every row; none is chosen then.
    void removeRows();
    void addRow(StudentEntry* entry);
    const std::vector<StudentEntry*>& rows() const { return m_rows; }
    // The last line of a cut list; null when every name is a row.
    QLabel* cutNotice() const { return m_cut_notice; }
    void setCutNotice(QLabel* notice) { m_cut_notice = notice; }

private:
    StudentEntry* m_current_student_entry = nullptr;
    std::vector<StudentEntry*> m_rows;
    QLabel* m_cut_notice = nullptr;
    std::function<void()> m_owner_notice;
};

class StudentListScrollView : public QScrollArea {
public:
    explicit StudentListScrollView(const QRect& frame, QWidget* parent);
    void setParentView(QWidget* owner) { m_parent_view = owner; }
    // Told when the user chooses a row.
    void setOwnerNotice(std::function<void()> notice) { m_content->setOwnerNotice(std::move(notice)); }
    StudentEntry* getCurrentEntry() const { return m_content->getCurrentEntry(); }
    StudentListContentView* content() const { return m_content; }
    // Rows from a folder listing, 25 apart, each (width − 20) × 24 at x 10,
    // width being the owner's (else the list's), at most kMostListedRows
    // and then the notice that says the list was cut (50 high); the content
    // becomes width × (rows' and notice's height + 50). Returns the number of rows.
    int fillFromListing(const std::vector<uint8_t>& reply);
    void empty();

private:
    QWidget* m_parent_view = nullptr;
    StudentListContentView* m_content = nullptr;
};
