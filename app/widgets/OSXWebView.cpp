/*
 * Shows local help pages and lets the browser read only files that lie in a fixed set of folders.
 * The panel's open methods go through openPage, which checks the file and sets the browser's
 * source; links and embedded resources come back through doSetSource and loadResource, which put
 * each name to allowedFile. All these checks end in isHelpFile, which compares canonical paths.
 * The page's URL is kept so that showEvent can scroll to its anchor once the panel has its width.
 */
#include "app/widgets/OSXWebView.h"

#include "framework/resources/ResourceManager.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// One string shared by the whole process; empty means that no override is set.
QString& ResourceFolderOverride()
{
    static QString folder;
    return folder;
}

// The help folders inside the resource folder.
const char* const kHelpFolders[] = {"MVManual", "Instructions", "Tamsel Primer", "TCRes/TCManual", "KSRes/KSManual"};

QString CanonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The closing slash makes the prefix test stop at a whole folder name: "MVManual/" does not
    // match a file in "MVManual2". A missing folder stays empty, as a lone slash would match every
    // absolute path.
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

} // namespace

// ---- the browser --------------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenExternalLinks(false);
    // Clicked links go through setSource and so reach doSetSource below.
    setOpenLinks(true);
}

QUrl HelpBrowser::allowedFile(const QUrl& name) const
{
    QUrl url = name;
    if (url.isRelative()) {
        // Without a page of its own (a page given as text) there is nothing to resolve against.
        if (!source().isValid() || !source().isLocalFile())
            return {};
        url = source().resolved(name);
    }
    if (!url.isLocalFile())
        return {};
    // The test looks at the path alone, while the URL returned keeps its fragment, so a link to a
    // place in another page still scrolls there.
    return OSXWebView::isHelpFile(url.toLocalFile()) ? url : QUrl();
}

void HelpBrowser::note(QStringList& names, const QUrl& name)
{
    if (!names.contains(name.toString()))
        names.append(name.toString());
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    const QUrl file = allowedFile(name);
    if (file.isEmpty()) {
        // The name is noted as it was asked for, not as the file it resolved to.
        note(m_refused, name);
        return {};
    }
    note(m_served, name);
    return QTextBrowser::loadResource(type, file);
}

void HelpBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    // No page: the panel shows text of its own.
    if (name.isEmpty()) {
        QTextBrowser::doSetSource(name, type);
        return;
    }
    // A place in the page shown: only a scroll.
    if (name.isRelative() && name.path().isEmpty() && name.hasFragment()) {
        scrollToAnchor(name.fragment());
        return;
    }
    const QUrl file = allowedFile(name);
    if (file.isEmpty()) {
        note(m_refused, name);
        return;
    }
    // The resolved URL is passed on, not the name, so what is loaded is what was checked.
    QTextBrowser::doSetSource(file, type);
}

// ---- the panel ----------------------------------------------------------------------------------

OSXWebView::OSXWebView(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Melvane Help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new HelpBrowser(this);
    layout->addWidget(m_browser);
}

QString OSXWebView::resourceFolder()
{
    if (!ResourceFolderOverride().isEmpty())
        return ResourceFolderOverride();
    if (AppEngine::ResourceManager* manager = AppEngine::ResourceManager::Instance())
        return QString::fromStdString(manager->GetFolder());
    return QString::fromStdString(Platform::ResourceFolder());
}

void OSXWebView::setResourceFolder(const QString& folder) { ResourceFolderOverride() = folder; }

bool OSXWebView::isHelpFile(const QString& path)
{
    // The canonical path has links and ".." resolved, so a file is judged by where it really lies.
    // It is empty for a file that does not exist, which is refused.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return false;
    const QDir resources(resourceFolder());
    // The roots are worked out on every call, so a new resource folder counts at once.
    for (const char* folder : kHelpFolders) {
        const QString root = CanonicalFolder(resources.filePath(QString::fromUtf8(folder)));
        // An empty root has to be skipped, since every path starts with an empty string.
        if (!root.isEmpty() && file.startsWith(root))
            return true;
    }
    return false;
}

void OSXWebView::showHTML(const QString& html)
{
    // Without this a later showEvent would look for the anchor of the page shown before.
    m_file_url.clear();
    m_browser->setSource(QUrl());
    m_browser->setHtml(html);
}

void OSXWebView::openPage(const QString& folder, const QString& page, const QString& extension,
                          const QString& anchor)
{
    // Cleared before the checks, so each early return leaves an empty panel and an empty fileURL.
    m_file_url.clear();
    m_browser->clear();
    // A page name is a name in its folder, never a path.
    if (page.isEmpty() || page.contains(QLatin1Char('/')) || page.contains(QLatin1Char('\\')) ||
        page.contains(QStringLiteral("..")))
        return;
    const QString path = QDir(resourceFolder()).filePath(folder + QLatin1Char('/') + page + QLatin1Char('.') + extension);
    // isFile turns away a missing page and a folder; isHelpFile turns away a page that resolves to
    // a place outside the help folders.
    if (!QFileInfo(path).isFile() || !isHelpFile(path))
        return;
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
    // The anchor names a place in the page only: a leading "#" is dropped.
    const QString place = anchor.startsWith(QLatin1Char('#')) ? anchor.mid(1) : anchor;
    // A fragment that is empty but not null still counts as present, and showEvent would then seek
    // an anchor instead of going to the top.
    if (!place.isEmpty())
        url.setFragment(place);
    m_file_url = url;
    m_browser->setSource(url);
}

void OSXWebView::openTamselPrimer(const QString& page, const QString& anchor)
{
    openPage(QStringLiteral("Tamsel Primer"), page, QStringLiteral("html"), anchor);
}

void OSXWebView::openInstructions()
{
    openPage(QStringLiteral("Instructions"), QStringLiteral("Instructions"), QStringLiteral("html"), {});
}

void OSXWebView::openTireloCantavoInstructions()
{
    // The folder may hold a slash, as openPage refuses one only in the page name. It must also be
    // listed in kHelpFolders, or isHelpFile refuses the page.
    openPage(QStringLiteral("TCRes/TCManual"), QStringLiteral("index"), QStringLiteral("htm"), {});
}

void OSXWebView::openMelvaneInstructions()
{
    openPage(QStringLiteral("MVManual"), QStringLiteral("index"), QStringLiteral("htm"), {});
}

void OSXWebView::openKestranoInstructions()
{
    openPage(QStringLiteral("KSRes/KSManual"), QStringLiteral("index"), QStringLiteral("htm"), {});
}

// Runs at every show, so a panel hidden and shown again goes back to its anchor or the top, not to
// where the reader was.
void OSXWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page is laid out for the panel's width only now: the anchor's place is known.
    if (m_file_url.hasFragment())
        m_browser->scrollToAnchor(m_file_url.fragment());
    else
        m_browser->verticalScrollBar()->setValue(0);
}
