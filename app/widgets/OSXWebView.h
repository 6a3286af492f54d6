#pragma once
// The help panel: this edition's manual, an activity's instructions page or
// text, and the theory book opened at an anchor. Pages come only from the
// help folders of the resource folder; the viewer runs no script and fetches
// nothing from a network, and it reads or follows no file outside those
// folders, whatever a page names.

#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <string>

class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // The names of the resources read, and of those refused (outside the
    // help folders, or not a local file), since the browser was made; each
    // once, as first asked for.
    const QStringList& servedNames() const { return m_served; }
    const QStringList& refusedNames() const { return m_refused; }

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

private:
    // The local file the name stands for when it lies inside the help
    // folders; an empty URL otherwise.
    QUrl allowedFile(const QUrl& name) const;

    void note(QStringList& names, const QUrl& name);

    QStringList m_served;
    QStringList m_refused;
};

class OSXWebView : public QWidget {
public:
    explicit OSXWebView(QWidget* parent = nullptr);

    // The text as a page of its own, with no base: it can name no file.
    void showHTML(const QString& html);
    // The theory book's page (".html" in "Tamsel Primer") scrolled to the
    // anchor; the anchor is a place in the page only, never another page.
    void openTamselPrimer(const QString& page, const QString& anchor);
    void openInstructions();
    void openTireloCantavoInstructions();
    void openMelvaneInstructions();
    void openKestranoInstructions();

    HelpBrowser* browser() const { return m_browser; }
    // The page last asked for, with its anchor; empty when none was found.
    QUrl fileURL() const { return m_file_url; }

    // The folder the help folders lie in: the resource manager's, else the
    // program's resource folder; a test may name another (empty: back).
    static QString resourceFolder();
    static void setResourceFolder(const QString& folder);
    // Whether the file lies inside one of the help folders.
    static bool isHelpFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openPage(const QString& folder, const QString& page, const QString& extension, const QString& anchor);

    HelpBrowser* m_browser = nullptr;
    QUrl m_file_url;
};
