#pragma once
// The top header: the bar along the top edge of the score. It shows the
// song's title at its left and the activity's progress message at its
// right; in panorama view four scroll buttons in its middle; in page view
// the page controls centred over the page ("page", the page number field, a
// stepper and the page count); and three margin handles along its bottom
// edge. The core drives it through the bridge; its controls act on the
// notation scroll view and on the current song directly.

#include "framework/bridge/Receivers.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

namespace CantavoCore {
class Song;
}
class MarginControlView;
class NSLabel;
class NotationScrollView;
class OSXButton;
class QLineEdit;
class QSpinBox;

class TopHeaderView : public QWidget, public TopHeaderViewReceiver {
public:
    // Makes every control and registers as the bridge's top header.
    TopHeaderView(const QRect& frame, QWidget* parent);
    ~TopHeaderView() override;

    // ---- the song and its view mode
    void configure(CantavoCore::Song* song);
    void setTitle(const QString& title);
    void setStandardTitle(const std::wstring& title);
    void setProgressMessage(const std::wstring& text);
    // The hub's progress message, as the activity sets it.
    void showProgressMessage(const std::string& text);
    // Whether the title ends with ".mv3": a song named after its old file.
    bool titleIsFileName() const;

    // ---- page controls
    void setPageNumber(int32_t page);
    void setPageCount(int32_t count);
    void setPageControlHidden(bool hidden);
    void pageNumberStepped();
    // The page number field's editing ended.
    void controlTextDidEndEditing();

    // ---- scroll buttons and margin handles
    void setScrollControlsHidden(bool hidden);
    void setFirstLeftMarginControlHidden(bool hidden);
    void setLeftMarginControlHidden(bool hidden);
    void setRightMarginControlHidden(bool hidden);
    void pressScrollLeft();
    void pressScrollShortLeft();
    void pressScrollRight();
    void pressScrollShortRight();

    // ---- layout and drawing
    void resizeButtons();
    void repositionButtons();
    void positionPageControlsOnCenter(float x);
    // The margin handles and page controls placed again for the zoom and
    // scroll (the scroll view asks at the end of each), then a repaint.
    void requestRedraw();
    void requestLayout() {}
    void print();

    // ---- what the tests and the main view look at
    NSLabel* titleLabel() const { return m_title_label; }
    NSLabel* progressLabel() const { return m_progress_label; }
    OSXButton* scrollLeftButton() const { return m_scroll_left_button; }
    OSXButton* scrollShortLeftButton() const { return m_scroll_short_left_button; }
    OSXButton* scrollRightButton() const { return m_scroll_right_button; }
    OSXButton* scrollShortRightButton() const { return m_scroll_short_right_button; }
    NSLabel* currentPageLabel() const { return m_current_page_label; }
    QLineEdit* currentPageNumber() const { return m_current_page_number; }
    QSpinBox* currentPageStepper() const { return m_current_page_stepper; }
    NSLabel* pageCountLabel() const { return m_page_count_label; }
    MarginControlView* firstLeftMarginControl() const { return m_first_left_margin_control; }
    MarginControlView* leftMarginControl() const { return m_left_margin_control; }
    MarginControlView* rightMarginControl() const { return m_right_margin_control; }
    int32_t viewType() const { return m_view_type; }

    // ---- receiver operations of the bridge
    void SetStandardTitle(const std::wstring& title) override { setStandardTitle(title); }
    bool TitleIsFileName() override { return titleIsFileName(); }
    void TopHeaderViewConfigure(CantavoCore::Song* song) override { configure(song); }
    void TopHeaderViewRequestRedraw() override { requestRedraw(); }
    void SetPageNumber(int32_t page) override { setPageNumber(page); }
    void SetPageCount(int32_t count) override { setPageCount(count); }
    void SetPageControlHidden(bool hidden) override { setPageControlHidden(hidden); }
    void SetScrollControlsHidden(bool hidden) override { setScrollControlsHidden(hidden); }
    void SetLeftMarginControlHidden(bool hidden) override { setLeftMarginControlHidden(hidden); }
    void SetRightMarginControlHidden(bool hidden) override { setRightMarginControlHidden(hidden); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The title label as wide as the room left of the controls on its line,
    // its text shown whole where a smaller font lets it.
    void fitTitle();
    OSXButton* makeScrollButton(int width, const char* image, const char* active, const char* tip);
    void placeScrollButtons();
    void setMarginTooltips();
    // Goes to the page, held to 1 ... the page count (at least 1).
    void goToPage(CantavoCore::Song* song, int32_t page);
    static NotationScrollView* scrollView();
    // A short scroll by a quarter of the view, left (-1) or right (1).
    void scrollShort(int direction);

    NSLabel* m_title_label = nullptr;
    QString m_title; // the whole title, which the label may show smaller or elided
    NSLabel* m_progress_label = nullptr;
    OSXButton* m_scroll_left_button = nullptr;
    OSXButton* m_scroll_short_left_button = nullptr;
    OSXButton* m_scroll_right_button = nullptr;
    OSXButton* m_scroll_short_right_button = nullptr;
    NSLabel* m_current_page_label = nullptr;
    QLineEdit* m_current_page_number = nullptr;
    QSpinBox* m_current_page_stepper = nullptr;
    NSLabel* m_page_count_label = nullptr;
    MarginControlView* m_first_left_margin_control = nullptr;
    MarginControlView* m_left_margin_control = nullptr;
    MarginControlView* m_right_margin_control = nullptr;
    int32_t m_view_type = 0;
};
