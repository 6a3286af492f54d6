/*
 * Runs the strip of title tabs: it draws the tabs, shows the song of the tab chosen, and closes
 * songs together with their tabs. A click on a tab makes its song the current one, then marks that
 * tab active and the others inactive. A click on a close box goes through its tab to the strip,
 * which asks about unsaved changes, removes the tab, puts another song on screen if needed and
 * deletes the closed song last. The tab list holds guarded pointers, which turn null when a tab is
 * deleted. Songs are held by plain pointers, so their holders must let go before a delete.
 */
#include "app/panes/TitleTabScrollView.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "platform/graphics/QPainterContext.h"
#include "ui/widgets/NSLabel.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

using CantavoCore::Song;

namespace {

// Red, green and blue from 0 to 1, about 251, 251 and 243 on the 255 scale.
constexpr double kCream[3] = {0.984, 0.984, 0.953};

// Shows the song on the notation controller and makes it the hub's and the
// activity's current song.
void ShowSong(Song* song)
{
    ::SetNotationSong(song);
    ::SetCurrentSong(song);
    // The activity may be absent. The pointers set in this function must stay in step, and
    // deleteClosedSong clears the same ones before it deletes a song.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->songs.song = song;
}

bool Printing(QPainter& painter)
{
    // Painting meant for the screen can be redirected to a pixmap or an image, so those count as
    // screen along with widgets. Any other device, such as a printer, counts as printing; a
    // painter without a device does not.
    const QPaintDevice* device = painter.device();
    return device && device->devType() != QInternal::Widget && device->devType() != QInternal::Pixmap &&
           device->devType() != QInternal::Image;
}

} // namespace

// ---- the strip's background -------------------------------------------------------------------

void TitleTabContentView::paintEvent(QPaintEvent*)
{
    // The whole strip from its left edge: a tab that turns inactive shows it through.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(173.0f / 255.0f, 217.0f / 255.0f, 1.0f));
}

// ---- the close box ----------------------------------------------------------------------------

TitleTabCloseBoxView::TitleTabCloseBoxView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setCursor(Qt::ArrowCursor);
}

void TitleTabCloseBoxView::drawCross(Platform::DrawingContext& context) const
{
    // Two separate diagonals in one path. The cross looks the same whichever way the y axis runs.
    const double w = width(), h = height();
    context.SetStrokeRGBA(0, 0, 1, 1);
    context.SetLineWidth(1);
    context.BeginPath();
    context.MoveTo(0, 0);
    context.LineTo(w, h);
    context.MoveTo(0, h);
    context.LineTo(w, 0);
    context.StrokePath();
}

void TitleTabCloseBoxView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Platform::QPainterContext context(&painter);
    drawCross(context);
}

void TitleTabCloseBoxView::mousePressEvent(QMouseEvent* event)
{
    m_touching = true;
    // An accepted press stays with the box. Qt would pass an ignored one on to the tab beneath,
    // which would take it as a click of its own.
    event->accept();
}

void TitleTabCloseBoxView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool touching = m_touching;
    m_touching = false;
    // The close closes this box with its tab: nothing of it is used after.
    if (touching && rect().contains(event->position().toPoint()) && m_parent_tab)
        m_parent_tab->userRequestedClose();
}

// ---- a tab ------------------------------------------------------------------------------------

TitleTabView::TitleTabView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    m_title_label = new NSLabel(QRect(4, 3, frame.width() - 8, 18), this);
    m_title = QStringLiteral("Untitled");
    m_title_label->setText(m_title);
    m_title_label->setTextAlignment(Qt::AlignCenter);
    m_title_label->setFontSize(12);
    m_title_label->setStyleSheet(QStringLiteral("color: #404040; background: transparent;"));
    // The label covers most of the tab, so clicks must pass through it to reach the tab.
    m_title_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box is 6 points square and ends 6 points short of the right edge: in a tab 150 wide it
    // spans x 138 to 144.
    m_close_box = new TitleTabCloseBoxView(QRect(frame.width() - 12, 4, 6, 6), this);
    m_close_box->setParentTab(this);
    // Set directly, without setActiveState: a new tab starts active, and appendTab has already
    // made the others inactive.
    m_active = true;
}

void TitleTabView::setSong(Song* song)
{
    // A null song clears the pointer but leaves the title that was shown.
    m_parent_song = song;
    if (song)
        setTitle(song->GetTitle());
}

void TitleTabView::setTitle(const std::wstring& title)
{
    // A title longer than the tab ends in an ellipsis; the tip shows it whole.
    m_title = QString::fromStdWString(title);
    // Centred, it keeps clear of the close box at the right.
    const int room = m_title_label->width() - 2 * (width() - m_close_box->x() - 4);
    // The width lost to the close box is taken off both sides, so centred text stays clear of it.
    // In a tab 150 wide the label has 142 and the box starts at 138, so each side loses 150 - 138
    // - 4 = 8 and the room is 126; the longest text spans x 12 to 138.
    const QString shown = m_title_label->fontMetrics().elidedText(m_title, Qt::ElideRight, room);
    m_title_label->setText(shown);
    setToolTip(shown == m_title ? QString() : m_title);
    update();
}

QString TitleTabView::title() const
{
    return m_title;
}

void TitleTabView::setActiveState(bool active)
{
    // Without this return, a repeated call on an inactive tab would overwrite the saved view mode
    // with whatever the song's mode is by then.
    if (active == m_active)
        return;
    m_active = active;
    // The song comes back in the same panorama or page view when shown again.
    if (m_parent_song && !active)
        m_parent_song->layout.savedViewMode = m_parent_song->layout.viewMode;
    update();
}

void TitleTabView::activate()
{
    if (m_parent_song && m_parent_song != ::GetCurrentSong()) {
        // The song must be current before the refresh and before the tabs are marked. For a song
        // already current this whole block is skipped, so the other tabs keep their marks; callers
        // that need them right call activateTitle as well.
        ShowSong(m_parent_song);
        if (FileHandler* handler = ::GetFileHandler())
            handler->currentSong = nullptr;
        m_parent_song->Refresh();
        if (m_title_tab_bar)
            m_title_tab_bar->activateTitle(m_parent_song);
    }
    // Also reached by a tab that has no song yet, for which this is the only effect.
    m_active = true;
}

void TitleTabView::userRequestedClose()
{
    if (m_title_tab_bar)
        m_title_tab_bar->userRequestedClose(this);
}

void TitleTabView::mousePressEvent(QMouseEvent* event)
{
    m_touching = true;
    event->accept();
}

void TitleTabView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only the height counts: a release after a sideways drag still chooses the tab.
    const double y = event->position().y();
    const bool inside = y >= 0 && y <= height();
    const bool touching = m_touching;
    // Cleared whether or not the release counts, so a later release without its own press chooses
    // nothing.
    m_touching = false;
    if (inside && touching)
        activate();
}

void TitleTabView::addOutline(Platform::DrawingContext& context) const
{
    // The path runs from (0, 0) up, across and back to (w, 0) and is left open. Stroking therefore
    // draws no line along y = 0, while filling closes the shape there. Each call begins a new
    // path, so callers can repeat it before every fill or stroke.
    const double w = width(), h = height();
    context.BeginPath();
    context.MoveTo(0, 0);
    context.AddArcToPoint(0, h - 2, w, 0, 5);
    context.AddArcToPoint(w, h - 2, w, 0, 5);
    context.LineTo(w, 0);
}

void TitleTabView::drawTab(Platform::DrawingContext& context) const
{
    // A tab still waiting for its song has no shape of its own; only its label and close box show.
    if (!m_parent_song)
        return;
    const double w = width();
    context.SetLineWidth(0.5);
    context.SetStrokeRGBA(0.333, 0.333, 0.333, 1);
    addOutline(context);
    if (!m_active) {
        context.StrokePath();
        return;
    }
    context.SetFillRGBA(1, 1, 1, 1);
    context.FillPath();
    addOutline(context);
    context.StrokePath();
    context.SetFillRGBA(kCream[0], kCream[1], kCream[2], 1);
    // In view mode 2 the body is cream over the white; in other modes it stays white. The outline
    // is stroked again because the second fill covers the inner half of the line.
    if (m_parent_song->layout.viewMode == 2) {
        addOutline(context);
        context.FillPath();
        addOutline(context);
        context.StrokePath();
    }
    // Cream in both cases: it covers y from -1 to 2 along the open edge, one point in from each
    // side so that the side lines remain.
    context.FillRect(Platform::MakeCGRect(1, -1, w - 2, 3));
}

void TitleTabView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (Printing(painter))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    Platform::QPainterContext context(&painter);
    drawTab(context);
}

// ---- the strip --------------------------------------------------------------------------------

TitleTabScrollView::TitleTabScrollView(const QRect& frame, QWidget* parent) : QScrollArea(parent)
{
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    m_content = new TitleTabContentView;
    m_content->setGeometry(frame);
    // The scroll area now owns the content, and the tabs are the content's children, so Qt deletes
    // them all with the strip.
    setWidget(m_content);
    // The scroll area leaves the content's size alone; fitContent has to set it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    show();
}

TitleTabScrollView::~TitleTabScrollView() = default;

QRect TitleTabScrollView::tabFrame(size_t position) const
{
    // Position counts from 0, so the third tab stands at kFirstTabX + 2 * kTabStep. repositionTabs
    // uses the same spacing.
    return QRect(static_cast<int>(position) * kTabStep + kFirstTabX, 0, kTabWidth, kTabHeight);
}

void TitleTabScrollView::addSong(Song* song)
{
    // One tab a song: asked again (the song opened again, a refused open
    // keeping the song on screen), its tab is shown.
    if (TitleTabView* own = tabOf(song)) {
        // When the song is already current, activate does not touch the other tabs, hence the
        // activateTitle call after it.
        own->activate();
        activateTitle(song);
        return;
    }
    TitleTabView* tab = appendTab();
    tab->setSong(song);
    tab->update();
}

QPointer<TitleTabView> TitleTabScrollView::addLoadingTab(const std::wstring& title)
{
    TitleTabView* tab = appendTab();
    tab->setTitle(title);
    tab->activate();
    m_content->update();
    // The caller gets a guarded pointer because the user may close the tab before the song
    // arrives; setSongOfLoadingTab then sees null and gives the song a new tab.
    return tab;
}

TitleTabView* TitleTabScrollView::appendTab()
{
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab)
            tab->setActiveState(false);
    // The list's size before the append is the new tab's own position.
    auto* tab = new TitleTabView(tabFrame(m_title_tabs.size()), m_content);
    tab->setTitleTabBar(this);
    tab->show();
    m_title_tabs.emplace_back(tab);
    fitContent();
    return tab;
}

void TitleTabScrollView::fitContent()
{
    // Wide enough to scroll to the last tab, and at least as wide as the
    // strip, whatever width the strip had when its tabs came.
    int right = 0;
    // QRect::right() is the last column inside the tab, so 1 is added to reach its edge. The rest
    // leaves the same gap after the last tab as between two tabs.
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab)
            right = std::max(right, tab->geometry().right() + 1 + kTabStep - kTabWidth);
    m_content->resize(std::max(right, viewport()->width()), m_content->height());
}

void TitleTabScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitContent();
}

void TitleTabScrollView::setSongOfLoadingTab(const QPointer<TitleTabView>& tab, Song* song)
{
    if (!song)
        return;
    if (tab)
        tab->setSong(song);
    else
        addSong(song);
}

void TitleTabScrollView::removeLoadingTab(const QPointer<TitleTabView>& tab)
{
    // A tab that has received its song is no longer a loading tab and stays.
    if (!tab || tab->getSong())
        return;
    removeTab(tab);
    repositionTabs();
    activateTitle(::GetCurrentSong());
}

void TitleTabScrollView::updateSongTitle(Song* song)
{
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab && song && tab->getSong() == song) {
            tab->setTitle(song->GetTitle());
            tab->update();
        }
}

Song* TitleTabScrollView::songOfFile(const std::string& path) const
{
    // Canonical paths resolve links and relative parts, so two spellings of one file match.
    const auto canonical = [](const std::string& file) {
        return QFileInfo(QString::fromStdString(FileHandler::PathOfURL(file))).canonicalFilePath();
    };
    const QString wanted = canonical(path);
    // A file that does not exist has an empty canonical path. Stopping here keeps it from matching
    // a tab whose own file is gone.
    if (wanted.isEmpty())
        return nullptr;
    for (const QPointer<TitleTabView>& tab : m_title_tabs) {
        Song* song = tab ? tab->getSong() : nullptr;
        if (song && !song->document.fileURL.empty() && canonical(FileHandler::PathOf(*song)) == wanted)
            return song;
    }
    return nullptr;
}

void TitleTabScrollView::activateTitle(Song* song)
{
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab) {
            // A null song matches the tabs that have none.
            tab->setActiveState(tab->getSong() == song);
            tab->update();
        }
}

void TitleTabScrollView::deactivateTitles()
{
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab) {
            tab->setActiveState(false);
            tab->update();
        }
}

void TitleTabScrollView::requestTabUpdates()
{
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab)
            tab->update();
}

void TitleTabScrollView::repositionTabs()
{
    int x = kFirstTabX;
    for (auto it = m_title_tabs.begin(); it != m_title_tabs.end();) {
        TitleTabView* tab = *it;
        // Tabs without a song do not survive this call: they are deleted at once, as are the list
        // entries whose tab is already gone. The remaining tabs close up from the left.
        if (!tab || !tab->getSong()) {
            it = m_title_tabs.erase(it);
            delete tab;
            continue;
        }
        tab->move(x, tab->y());
        tab->update();
        x += kTabStep;
        ++it;
    }
    fitContent();
    update();
}

void TitleTabScrollView::removeTab(TitleTabView* tab)
{
    m_title_tabs.erase(std::remove(m_title_tabs.begin(), m_title_tabs.end(), tab), m_title_tabs.end());
    // Its close box may be what asked: the tab goes once the click is over.
    tab->hide();
    // Without a parent the tab depends on deleteLater alone. It still points to its song, which
    // may be deleted sooner, so it has to be hidden before that and must not be drawn again.
    tab->setParent(nullptr);
    tab->deleteLater();
}

TitleTabView* TitleTabScrollView::tabOf(const Song* song) const
{
    if (!song)
        return nullptr;
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab && tab->getSong() == song)
            return tab;
    return nullptr;
}

TitleTabView* TitleTabScrollView::lastTabOtherThan(const TitleTabView* tab) const
{
    // Searched from the end, so the rightmost other tab takes over.
    for (auto it = m_title_tabs.rbegin(); it != m_title_tabs.rend(); ++it)
        if (*it && it->data() != tab)
            return *it;
    return nullptr;
}

void TitleTabScrollView::replaceClosedSong(TitleTabView* other)
{
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    // A tab with a song is simply shown. Otherwise the activity makes a new song, which goes into
    // the songless tab if there is one, or into a tab of its own.
    if (other && other->getSong()) {
        other->activate();
        return;
    }
    if (!activity)
        return;
    // The closed song is the tabs' to delete, not the activity's.
    activity->songs.song = nullptr;
    activity->CreateSong();
    Song* made = activity->songs.song;
    if (other) {
        other->setSong(made);
        return;
    }
    if (made && !tabOf(made))
        addSong(made);
}

void TitleTabScrollView::deleteClosedSong(Song* song)
{
    // Nothing may show or hold the song once it goes.
    ::CloseAllInfoPanels();
    if (FileHandler* handler = ::GetFileHandler(); handler && handler->currentSong == song)
        handler->currentSong = nullptr;
    if (::GetCurrentSong() == song)
        ::SetCurrentSong(nullptr);
    if (::GetNotationSong() == song)
        ::DetachNotationSong();
    if (CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->songs.song == song)
        activity->songs.song = nullptr;
    for (const QPointer<TitleTabView>& tab : m_title_tabs)
        if (tab && tab->getSong() == song)
            return; // another tab still shows it
    // Reached only when no listed tab holds the song, so callers must remove the closing tab
    // first; otherwise the loop above finds it and the song is never deleted.
    delete song;
}

void TitleTabScrollView::userRequestedClose(TitleTabView* tab)
{
    if (!tab)
        return;
    const QPointer<TitleTabView> closing(tab);
    Song* song = tab->getSong();
    // 1.
    ::PressStop();
    // 2.
    if (song && song->unsaved) {
        // The song is put on screen while the user is asked about it, even if its tab was in the
        // background.
        Song* shown = ::GetCurrentSong();
        if (song != shown)
            ShowSong(song);
        FileHandler* handler = ::GetFileHandler();
        // Without a file handler nobody can be asked, and the unsaved song stays open.
        const bool mayClose = handler && handler->AskToSaveSongBeforeClosing(song);
        // The song that was on screen comes back, its tab active.
        if (song != shown && shown) {
            ShowSong(shown);
            shown->Refresh();
            activateTitle(shown);
        }
        // The tab may have gone while the question was open, and then there is nothing left to
        // close.
        if (!mayClose || !closing)
            return;
    }
    // 3.
    ::ClearNotationObjectList();
    // 4.
    Song* current = ::GetCurrentSong();
    TitleTabView* other = lastTabOtherThan(tab);
    const QPointer<TitleTabView> otherTab(other);
    // 5.
    removeTab(tab);
    // 6.
    const bool replaced = song == current || !current;
    // With songs A and B open and B on screen, closing A leaves B alone, while closing B brings A
    // forward. With no current song, any close looks for a replacement.
    if (replaced)
        replaceClosedSong(other);
    // 7.
    if (song && ::GetCurrentSong() == song)
        ::SetCurrentSong(nullptr);
    // 8.
    if (otherTab && replaced) {
        if (Song* otherSong = otherTab->getSong()) {
            ::SetNotationSong(otherSong);
            otherSong->Refresh();
        }
        for (const QPointer<TitleTabView>& each : m_title_tabs)
            if (each && each != otherTab) {
                each->setActiveState(false);
                each->update();
            }
        otherTab->setActiveState(true);
        otherTab->update();
    }
    // 9.
    repositionTabs();
    if (song)
        deleteClosedSong(song);
}

void TitleTabScrollView::userRequestedSongClose(Song* song)
{
    // 1.
    const bool unsaved = song && song->unsaved;
    // 2.
    if (unsaved) {
        if (song != ::GetCurrentSong())
            ShowSong(song);
        FileHandler* handler = ::GetFileHandler();
        if (!handler || !handler->AskToSaveSongBeforeClosing(song))
            return;
    }
    // 3.
    Song* current = ::GetCurrentSong();
    TitleTabView* closing = nullptr;
    TitleTabView* other = nullptr;
    // Later matches overwrite earlier ones, so with tabs A, B and C, closing B's song leaves C as
    // the other tab.
    for (const QPointer<TitleTabView>& tab : m_title_tabs) {
        if (!tab)
            continue;
        (tab->getSong() == song ? closing : other) = tab;
    }
    const QPointer<TitleTabView> otherTab(other);
    // 4.
    if (closing)
        removeTab(closing);
    // 5.
    if (song == current || !current)
        replaceClosedSong(other);
    // 6. Its changes were saved or given up above.
    if (song)
        deleteClosedSong(song);
    // 7.
    if (otherTab) {
        for (const QPointer<TitleTabView>& each : m_title_tabs)
            if (each && each != otherTab) {
                each->setActiveState(false);
                each->update();
            }
        otherTab->setActiveState(true);
        otherTab->update();
    }
    // 8.
    repositionTabs();
}

bool TitleTabScrollView::askAboutUnsavedSongs(bool (FileHandler::*ask)(Song*))
{
    // A copy: a tab may go while the user is asked.
    const std::vector<QPointer<TitleTabView>> tabs = m_title_tabs;
    for (const QPointer<TitleTabView>& tab : tabs) {
        if (!tab)
            continue;
        // Done before the unsaved test, so the songs come on screen one after another and the last
        // one visited stays there.
        tab->activate();
        Song* song = tab->getSong();
        if (!song || !song->unsaved)
            continue;
        FileHandler* handler = ::GetFileHandler();
        if (handler && !(handler->*ask)(song)) {
            // The first refusal ends the round: later tabs are not asked, and answers already
            // given stand.
            repositionTabs();
            return false;
        }
    }
    return true;
}

bool TitleTabScrollView::closeSongsBeforeQuitting() { return askAboutUnsavedSongs(&FileHandler::AskToSaveBeforeQuit); }

bool TitleTabScrollView::closeSongsBeforeLeaving()
{
    // Kept only for comparison: tabOf looks for this address among the tabs without reading the
    // song, so a song that went during the questions is simply not found.
    Song* shown = ::GetCurrentSong();
    const bool mayLeave = askAboutUnsavedSongs(&FileHandler::AskToSaveSongBeforeClosing);
    // Kept, the editor stays as it was; let go, the song on screen is the
    // one it comes back with.
    if (TitleTabView* tab = tabOf(shown)) {
        tab->activate();
        activateTitle(shown);
    }
    return mayLeave;
}
