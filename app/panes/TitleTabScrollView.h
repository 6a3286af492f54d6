#pragma once
// The document tabs: a horizontal strip at the top of the bottom panel with
// one tab per open song. Clicking a tab shows its song; the small cross in a
// tab closes it, asking first about unsaved changes; at quit every changed
// song is asked about in turn. A waiting tab stands for a song still being
// fetched ("Reading...") until the song arrives. Tabs never own their songs:
// the strip deletes a song only when its tab closes it.

#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <string>
#include <vector>

namespace CantavoCore {
class Song;
}
namespace Platform {
class DrawingContext;
}
class FileHandler;
class NSLabel;
class TitleTabScrollView;
class TitleTabView;

class TitleTabContentView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TitleTabCloseBoxView : public QWidget {
public:
    TitleTabCloseBoxView(const QRect& frame, QWidget* parent);
    void setParentTab(TitleTabView* tab) { m_parent_tab = tab; }
    // The cross, in the drawing context.
    void drawCross(Platform::DrawingContext& context) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TitleTabView> m_parent_tab;
    bool m_touching = false;
};

class TitleTabView : public QWidget {
public:
    TitleTabView(const QRect& frame, QWidget* parent);

    void setSong(CantavoCore::Song* song);
    CantavoCore::Song* getSong() const { return m_parent_song; }
    void setTitle(const std::wstring& title);
    QString title() const;
    void setTitleTabBar(TitleTabScrollView* bar) { m_title_tab_bar = bar; }
    void setActiveState(bool active);
    bool isActive() const { return m_active; }
    void activate();
    void userRequestedClose();
    TitleTabCloseBoxView* closeBox() const { return m_close_box; }
    // The outline, filled and stroked as the tab's state wants, in the context.
    void drawTab(Platform::DrawingContext& context) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void addOutline(Platform::DrawingContext& context) const;

    CantavoCore::Song* m_parent_song = nullptr;
    NSLabel* m_title_label = nullptr;
    QString m_title;
    TitleTabCloseBoxView* m_close_box = nullptr;
    QPointer<TitleTabScrollView> m_title_tab_bar;
    bool m_active = true;
    bool m_touching = false;
};

class TitleTabScrollView : public QScrollArea {
public:
    static constexpr int kHeight = 38;
    static constexpr int kTabWidth = 190;
    static constexpr int kTabHeight = 25;
    static constexpr int kTabStep = 196;
    static constexpr int kFirstTabX = 100;

    TitleTabScrollView(const QRect& frame, QWidget* parent);
    ~TitleTabScrollView() override;

    TitleTabContentView* contentView() const { return m_content; }
    const std::vector<QPointer<TitleTabView>>& tabs() const { return m_title_tabs; }

    // A tab for the song; a song that has its tab already is shown in it.
    void addSong(CantavoCore::Song* song);
    // A tab waiting for its song; the handle goes null when the tab is dropped.
    QPointer<TitleTabView> addLoadingTab(const std::wstring& title);
    // The song a waiting tab stood for has arrived: that tab takes it, or,
    // when the tab was dropped meanwhile, the song gets a new tab.
    void setSongOfLoadingTab(const QPointer<TitleTabView>& tab, CantavoCore::Song* song);
    // A waiting tab whose song never came goes; the song on screen's tab is active again.
    void removeLoadingTab(const QPointer<TitleTabView>& tab);
    void updateSongTitle(CantavoCore::Song* song);
    // The song of a tab read from or saved to the file at the path (a file
    // URL or a plain path, compared once links are resolved); null when none.
    CantavoCore::Song* songOfFile(const std::string& path) const;
    void activateTitle(CantavoCore::Song* song);
    void deactivateTitles();
    void requestTabUpdates();
    int32_t getTitleCount() const { return static_cast<int32_t>(m_title_tabs.size()); }
    // The close box of the tab: closes it, asking first about unsaved changes.
    void userRequestedClose(TitleTabView* tab);
    // The activity's close-file task for the song on screen.
    void userRequestedSongClose(CantavoCore::Song* song);
    // The quit walk: false when the user chose "Don't quit".
    bool closeSongsBeforeQuitting();
    // Before another activity takes the window and the tabs' songs go: each
    // unsaved song is asked about ("Save", "Don't save", "Cancel"); false
    // when one is kept. The song that was on screen is shown again.
    bool closeSongsBeforeLeaving();
    void repositionTabs();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The strip's content as wide as its tabs reach, at least the strip's width.
    void fitContent();
    // Walks the tabs in order, showing each, and asks about each unsaved
    // song; false at the first that may not go, which ends the walk.
    bool askAboutUnsavedSongs(bool (FileHandler::*ask)(CantavoCore::Song*));
    QRect tabFrame(size_t position) const;
    // A new tab at the end of the strip, the others made inactive and the strip widened for it.
    TitleTabView* appendTab();
    void removeTab(TitleTabView* tab);
    TitleTabView* lastTabOtherThan(const TitleTabView* tab) const;
    TitleTabView* tabOf(const CantavoCore::Song* song) const;
    // Step 6 of a close: the remaining tab O takes over, or a new song comes.
    void replaceClosedSong(TitleTabView* other);
    // What a closing song needs before it is deleted: nothing shows or holds it.
    void deleteClosedSong(CantavoCore::Song* song);

    TitleTabContentView* m_content = nullptr;
    std::vector<QPointer<TitleTabView>> m_title_tabs;
};
