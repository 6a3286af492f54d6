#pragma once
// The floating panel that a click on an error marker opens: under the heading
// "Style" and the legend of the rule categories, a scrolled list with the text
// of each error code of the marker. Each panel keeps its own copy of the
// codes, so the next analysis, which removes the markers, leaves it intact.

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QScrollArea;

// The document of the list's scroll area: one label per code.
class CounterpointErrorMessageView : public QWidget {
public:
    explicit CounterpointErrorMessageView(QWidget* parent) : QWidget(parent) {}
};

class CounterpointErrorListView : public QWidget {
public:
    // Laid out top-down within the view's size, as the panel's content.
    CounterpointErrorListView(const QSize& size, QWidget* parent);

    // Builds the heading, the legend and the list of texts of the codes.
    void setErrorList(std::vector<int32_t> codes);

    QLabel* heading() const { return m_heading; }
    QLabel* legend() const { return m_legend; }
    QScrollArea* messagesScroll() const { return m_messages_scroll; }
    CounterpointErrorMessageView* messageView() const { return m_message_view; }
    // The message labels, in list order.
    std::vector<QLabel*> messageLabels() const;

    // The text of a code: its entry of the error list, else its key.
    static QString TextOfCode(int32_t code);

private:
    QLabel* m_heading = nullptr;
    QLabel* m_legend = nullptr;
    QScrollArea* m_messages_scroll = nullptr;
    CounterpointErrorMessageView* m_message_view = nullptr;
};

class CounterpointErrorPanel : public QWidget {
public:
    // A panel whose content has the size; the list view fills it.
    explicit CounterpointErrorPanel(const QSize& contentSize, QWidget* parent = nullptr);

    void setErrorList(std::vector<int32_t> codes);
    CounterpointErrorListView* listView() const { return m_list_view; }

private:
    CounterpointErrorListView* m_list_view = nullptr;
};
