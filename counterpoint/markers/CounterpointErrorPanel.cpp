/*
 * Builds a fixed-size view that shows a list of error codes as readable texts under a heading and
 * a legend. The panel hands its codes to the list view, which looks up each text and stacks one
 * label per code inside a scroll area. Positions are worked out from the view's size when a list
 * is set, with no layout object, so a later resize moves nothing until the next list.
 */
#include "counterpoint/markers/CounterpointErrorPanel.h"

#include "framework/strings/ui/LocalizedListsQt.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"

#include <QLabel>
#include <QScrollArea>


namespace {

// The string list of the error texts: key "CPError" and the code.
constexpr int32_t kErrorTextList = 9000;
constexpr int kHeadingTag = 200;
// Each message gets this height whatever its text, so rows stand 90 apart and a text that needs
// more height is cut off.
constexpr int kMessageHeight = 80;
constexpr int kMessageGap = 10;

// A static text that keeps its frame whatever its text: top-aligned, wrapped at words.
QLabel* MakeLabel(QWidget* parent, const QRect& frame, const QString& text, const Platform::Font& font,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    // The font conversion needs the label's own vertical DPI, so the label has to exist first.
    label->setFont(Platform::ToQFont(font, label->logicalDpiY()));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- the list --------------------------------------------------------------------------------------

CounterpointErrorListView::CounterpointErrorListView(const QSize& size, QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, size.width(), size.height());
}

QString CounterpointErrorListView::TextOfCode(int32_t code)
{
    return GetLocalizedListNSStringShort(kErrorTextList, code);
}

void CounterpointErrorListView::setErrorList(std::vector<int32_t> codes)
{
    // A second list replaces the first.
    delete m_heading;
    delete m_legend;
    // This also deletes the old message view and its labels, since the scroll area owns its
    // document.
    delete m_messages_scroll;
    const int w = width();
    const int h = height();

    m_heading = MakeLabel(this, QRect(10, 10, w - 20, 30), QStringLiteral("Style"), Platform::Font::BoldSystemFont(18),
                          Qt::AlignHCenter);
    m_heading->setProperty("tag", kHeadingTag);
    // Line feeds: a label breaks no line at a carriage return.
    m_legend = MakeLabel(this, QRect(10, 50, w - 20, 50),
                         QStringLiteral("P = melodic pitch R = melodic rhythm\n I = independence D = dissonance "
                                        "handling\n H = harmony"),
                         Platform::Font::SystemFont(12), Qt::AlignHCenter);

    m_messages_scroll = new QScrollArea(this);
    m_messages_scroll->setGeometry(10, 100, w - 20, h - 110);
    m_messages_scroll->setFrameShape(QFrame::NoFrame);
    m_messages_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messages_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messages_scroll->setWidgetResizable(false);
    m_message_view = new CounterpointErrorMessageView(nullptr);
    m_message_view->resize(m_messages_scroll->size());

    const Platform::Font font = Platform::Font::SystemFont(14);
    // With three codes the labels start at 20, 110 and 200, y ends at 290 and the document becomes
    // 390 high. A repeated code gets a label each time.
    int y = 20;
    for (int32_t code : codes) {
        MakeLabel(m_message_view, QRect(20, y, w - 60, kMessageHeight), TextOfCode(code), font, Qt::AlignLeft);
        y += kMessageHeight + kMessageGap;
    }
    // The scroll area places its document at its top; only the size is set.
    m_message_view->resize(w - 20, codes.empty() ? 120 : y + 100);
    // Ownership passes to the scroll area here; until then the message view has no parent.
    m_messages_scroll->setWidget(m_message_view);
    // Children added to a parent that is already visible stay hidden until shown, as when a second
    // list arrives.
    m_heading->show();
    m_legend->show();
    m_messages_scroll->show();
}

std::vector<QLabel*> CounterpointErrorListView::messageLabels() const
{
    std::vector<QLabel*> labels;
    // Before the first list there is no message view, and the result is empty.
    if (m_message_view)
        for (QObject* child : m_message_view->children())
            if (auto* label = qobject_cast<QLabel*>(child))
                labels.push_back(label);
    return labels;
}

// ---- the panel -------------------------------------------------------------------------------------

CounterpointErrorPanel::CounterpointErrorPanel(const QSize& contentSize, QWidget* parent) : QWidget(parent)
{
    resize(contentSize);
    m_list_view = new CounterpointErrorListView(contentSize, this);
}

void CounterpointErrorPanel::setErrorList(std::vector<int32_t> codes) { m_list_view->setErrorList(std::move(codes)); }
