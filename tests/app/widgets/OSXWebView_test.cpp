// The help panel: pages open from the help folders only, an anchor is a
// place in the page and never another page, a page given as text names no
// file, and nothing outside the help folders is read or followed.

#include "app/widgets/OSXWebView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void WriteImage(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// A resource folder of its own with the help folders, and files beside them.
struct HelpFixture : ::testing::Test {
    QTemporaryDir folder;
    QString root = folder.path() + "/MVRes";
    OSXWebView panel;

    HelpFixture()
    {
        OSXWebView::setResourceFolder(root);
        QByteArray longText;
        for (int i = 0; i < 80; ++i)
            longText += "<p>Line " + QByteArray::number(i) + " of the section.</p>\n";
        Write(root + "/Tamsel Primer/index.html",
              "<html><body><h1>Primer</h1>" + longText + "<h2><a name=\"s2\"></a>Intervals</h2>" + longText +
                  "</body></html>");
        WriteImage(root + "/MVManual/_extras/inside.png");
        WriteImage(folder.path() + "/secret.png");
        WriteImage(root + "/secret2.png");
        Write(folder.path() + "/x.html", "<html><body>Outside</body></html>");
        QFile::link(folder.path() + "/secret.png", root + "/MVManual/_extras/linked.png");
        Write(root + "/MVManual/index.htm",
              "<html><body><p>Manual</p>"
              "<img src=\"_extras/inside.png\">"
              "<img src=\"../../secret.png\">"
              "<img src=\"" + QUrl::fromLocalFile(folder.path() + "/secret.png").toString().toUtf8() + "\">"
              "<img src=\"_extras/linked.png\">"
              "<img src=\"https://example.org/tracker.png\">"
              "<a href=\"../../x.html\">out</a></body></html>");
        panel.resize(600, 300);
    }
    ~HelpFixture() override { OSXWebView::setResourceFolder({}); }
};

std::vector<std::string> Names(const QStringList& names)
{
    std::vector<std::string> list;
    for (const QString& name : names)
        list.push_back(name.toStdString());
    return list;
}

QString File(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

// Shown and drawn once: the page's images are asked for as it is drawn.
void Render(OSXWebView& panel)
{
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.grab();
    QApplication::processEvents();
}

} // namespace

TEST_F(HelpFixture, TheTheoryBookOpensAtItsAnchorOrAtTheTop)
{
    struct Case {
        const char* anchor;
        bool scrolled;
    };
    const Case cases[] = {{"", false}, {"#s2", true}, {"s2", true}, {"https://example.org/", false},
                          {"../x", false}, {"#nowhere", false}};
    for (const Case& c : cases) {
        OSXWebView book;
        book.resize(600, 300);
        book.openTamselPrimer("index", c.anchor);
        book.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&book));
        QApplication::processEvents();
        // Always the book's page, whatever the anchor says.
        EXPECT_EQ(book.fileURL().adjusted(QUrl::RemoveFragment).toLocalFile(),
                  QFileInfo(root + "/Tamsel Primer/index.html").canonicalFilePath())
            << c.anchor;
        EXPECT_TRUE(book.browser()->toPlainText().startsWith("Primer")) << c.anchor;
        const int scroll = book.browser()->verticalScrollBar()->value();
        EXPECT_EQ(scroll > 0, c.scrolled) << c.anchor << " at " << scroll;
    }
}

TEST_F(HelpFixture, APageNameThatIsAPathOrMissingOpensTheEmptyPanel)
{
    for (const char* page : {"../MVManual/index", "sub/index", "..", "", "missing"}) {
        panel.openTamselPrimer(page, "");
        EXPECT_TRUE(panel.fileURL().isEmpty()) << page;
        EXPECT_TRUE(panel.browser()->toPlainText().isEmpty()) << page;
    }
    // The other editions' manuals are not shipped.
    panel.openKestranoInstructions();
    EXPECT_TRUE(panel.fileURL().isEmpty());
}

TEST_F(HelpFixture, APageReadsAndFollowsNothingOutsideTheHelpFolders)
{
    panel.openMelvaneInstructions();
    Render(panel);
    HelpBrowser* browser = panel.browser();
    ASSERT_TRUE(browser->toPlainText().contains("Manual"));
    // The page and its own image were read; the image above the folder, the
    // one named by its full path, the one linked from outside into the folder
    // and the network image were not.
    const QString manual = QFileInfo(root + "/MVManual").canonicalFilePath();
    const QString outside = QFileInfo(folder.path()).canonicalFilePath();
    EXPECT_EQ(Names(browser->servedNames()), (Names({File(manual + "/index.htm"), File(manual + "/_extras/inside.png")})));
    EXPECT_EQ(Names(browser->refusedNames()), (Names({File(outside + "/secret.png"), File(manual + "/_extras/linked.png"),
                                                      "https://example.org/tracker.png"})));
    const QUrl shown = browser->source();
    for (const char* target : {"../../x.html", "https://example.org/", "file:///etc/hostname"}) {
        browser->setSource(QUrl(target));
        EXPECT_EQ(browser->source(), shown) << target;
        EXPECT_TRUE(browser->toPlainText().contains("Manual")) << target;
        EXPECT_TRUE(browser->refusedNames().contains(target)) << target;
    }
    EXPECT_EQ(browser->servedNames().size(), 2);
}

TEST_F(HelpFixture, APageGivenAsTextNamesNoFile)
{
    panel.showHTML("");
    EXPECT_TRUE(panel.browser()->toPlainText().isEmpty());
    EXPECT_TRUE(panel.fileURL().isEmpty());
    const QString inside = QUrl::fromLocalFile(root + "/MVManual/_extras/inside.png").toString();
    const QString outside = QUrl::fromLocalFile(root + "/secret2.png").toString();
    panel.showHTML("<p>Steps</p><img src=\"" + inside + "\"><img src=\"secret2.png\"><img src=\"" + outside + "\">");
    Render(panel);
    EXPECT_EQ(panel.browser()->toPlainText().trimmed().left(5), "Steps");
    // Without a page to resolve names against only a full path inside the
    // help folders is read.
    EXPECT_EQ(Names(panel.browser()->servedNames()), Names({inside}));
    EXPECT_EQ(Names(panel.browser()->refusedNames()), (Names({"secret2.png", outside})));
}
