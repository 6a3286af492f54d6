/*
 * Edits a private melody description that is filled from the hub when the view is built. Each
 * length, rhythm or harmony handler changes that copy, brings the related controls into line and
 * then passes the whole description back to the hub; the scale list works on the same object and
 * passes it on itself. The generation buttons change no setting: they send a request, with the
 * description, to the current activity's steps or to steps set from outside. The panel at the end
 * wraps the view in a scrolling page and handles Esc.
 */
#include "generation/panels/IdeasPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "generation/composer/IdeaRequests.h"
#include "generation/description/MelodyDescription.h"
#include "generation/panels/ScalesView.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <initializer_list>

using CantavoCore::IdeaRequest;

namespace {

// Stored in the description's `rhythm` exactly as they stand when a complexity radio is clicked.
constexpr uint16_t kSimpleRhythm = 0x4001;
constexpr uint16_t kMoreComplexRhythm = 0x4002;
constexpr uint16_t kComplexRhythm = 0x4003;

// The leading integer of a text as a number field reads it: blanks, a sign
// and digits; 0 when the text does not start with a number; held within
// the int range.
int LeadingInteger(const QString& text)
{
    // Reading stops at the first character that does not fit: "  -12ab" gives -12, "+-5" gives 0
    // because only one sign is taken, and an empty text gives 0.
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The value is capped after every digit, so a long run of digits cannot overflow the long
    // long. The cap is one above INT_MAX so that INT_MIN can still be reached after negation; the
    // final clamp brings a positive 2147483648 back to INT_MAX.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), INT_MAX + 1LL);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A point of the panel's layout is a pixel, so the text's size is given in
// pixels too: in points the description would outgrow its frame.
NSLabel* AddLabel(QWidget* parent, const QRect& frame, const char* text, int size, Qt::Alignment alignment,
                  bool grey = false)
{
    auto* label = new NSLabel(frame, parent);
    label->setText(QString::fromUtf8(text));
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    // Callers give the horizontal alignment only; the text is always held to the top of its frame.
    label->setTextAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    if (grey) {
        // A changed copy of the palette is set back on the label, so the grey applies to this
        // label and not to its siblings.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, OSXRectView::kGrey);
        label->setPalette(palette);
    }
    return label;
}

// The caller connects the radio after this returns, so the initial state set here triggers no
// handler.
QRadioButton* AddRadio(QWidget* parent, const QRect& frame, const char* text, bool on)
{
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setGeometry(frame);
    // The view switches its groups itself: a click on a chosen radio keeps it chosen.
    radio->setAutoExclusive(false);
    radio->setChecked(on);
    return radio;
}

// Changes the shown state without running handlers: signals are blocked for the duration of the
// call and come back when the blocker goes out of scope. The radio must not be null.
void ShowRadio(QRadioButton* radio, bool on)
{
    const QSignalBlocker blocker(radio);
    radio->setChecked(on);
}

} // namespace

IdeasView::IdeasView(const QRect& frame, QWidget* parent)
    : QWidget(parent), m_melody_description(std::make_unique<MelodyDescription>())
{
    setGeometry(frame);
    // The settings stand in three columns of a third each. At the panel's width of 620, `third` is
    // 206, so the columns start at 0, 206 and 412; `sixth` is 103, the middle of the length
    // column.
    const int W = frame.width();
    const int third = W / 3;
    const int sixth = W / 6;
    const int quarter = W / 4;
    const int half = W / 2;

    ::GetMelodyDescription(m_melody_description.get());
    // The stepper and the field count measures, so the description must say so too. The hub learns
    // of this flag with the first change that is handed over, as the constructor itself hands
    // nothing over.
    m_melody_description->flags |= MelodyDescription::kLengthInMeasures;
    const int length = std::clamp<int>(m_melody_description->length, kMinLength, kMaxLength);
    // The stepper has to start within its limits because stepLength adds to this value; a stored
    // length of 0 starts it at 1.
    m_stepper_value = length;

    AddLabel(this, QRect(10, 10, W - 20, 20), "Ideas", 16, Qt::AlignHCenter);
    AddLabel(this, QRect(10, 40, W - 20, 60),
             "Musical ideas generated here will follow the key and meter of the currently active staff and will "
             "almost always be something never before heard. Note that if you choose more than one scale one of "
             "them will be picked at random each time.",
             12, Qt::AlignLeft);

    // One row per generation button: the request it stands for, its top edge, its text and the
    // method a click runs. The tops jump from 220 to 360 to leave room for the length, complexity
    // and scale controls.
    struct RequestButton {
        IdeaRequest request;
        int top;
        const char* text;
        void (IdeasView::*action)();
    };
    const RequestButton buttons[] = {
        {IdeaRequest::kMelodyAlone, 100, "Generate a melody idea in active staff", &IdeasView::generateMelodyAlone},
        {IdeaRequest::kMelodyWithChords, 130, "Generate a melody idea in active staff, including chord symbols",
         &IdeasView::generateMelodyWithChords},
        {IdeaRequest::kMelodyToChords, 160, "Generate a melody idea in active staff to fit existing chord symbols",
         &IdeasView::generateMelodyToChords},
        {IdeaRequest::kAdaptMelodyToChords, 190,
         "Adapt the active staff's melody to better fit existing chord symbols", &IdeasView::adaptMelodyToChords},
        {IdeaRequest::kMelodyToRhythm, 220, "Generate a new melody in active staff using its existing rhythm",
         &IdeasView::generateMelodyToRhythm},
        {IdeaRequest::kSuggestChords, 360, "Suggest chords to go with this music", &IdeasView::suggestChords},
        {IdeaRequest::kChordProgression, 390, "Generate a chord progression (not following existing music)",
         &IdeasView::generateChordProgression},
    };
    for (const RequestButton& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setGeometry(10, b.top, W - 20, 25);
        // In a dialog Enter presses an auto-default button; without this, Enter in the length
        // field could start a generation there.
        button->setAutoDefault(false);
        // The action is captured by value because `b` refers to a local array that is gone once
        // the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { (this->*action)(); });
        // The request's numeric value is the index, so the values must stay within 0 to 6, the
        // size of the array. A further request needs a larger array as well as a row above.
        m_request_buttons[static_cast<int>(b.request)] = button;
    }

    AddLabel(this, QRect(0, 250, third, 20), "Length in measures:", 12, Qt::AlignHCenter, true);
    AddLabel(this, QRect(third, 250, third, 20), "Complexity:", 12, Qt::AlignHCenter, true);
    AddLabel(this, QRect(2 * third, 250, third, 20), "Scale:", 12, Qt::AlignHCenter, true);

    m_length_text = new QLineEdit(QString::asprintf("%d", m_melody_description->length), this);
    m_length_text->setGeometry(sixth - 20, 290, 50, 20);
    // textEdited comes from the user's typing and not from setText, so the text written by
    // ideaLengthStepped does not come back through controlTextDidChange.
    connect(m_length_text, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_length_text, &QLineEdit::editingFinished, this, [this] { controlTextDidChange(); });
    // The stepper: two arrows that repeat while held.
    m_length_stepper_up = new QToolButton(this);
    m_length_stepper_down = new QToolButton(this);
    m_length_stepper_up->setArrowType(Qt::UpArrow);
    m_length_stepper_down->setArrowType(Qt::DownArrow);
    // The two arrows touch the field's right edge and each other: at width 620 the field spans 83
    // to 133, and both arrows start at 133, one from 285 to 300 and the other from 300 to 315.
    m_length_stepper_up->setGeometry(sixth + 30, 285, 35, 15);
    m_length_stepper_down->setGeometry(sixth + 30, 300, 35, 15);
    for (QToolButton* arrow : {m_length_stepper_up, m_length_stepper_down}) {
        arrow->setAutoRepeat(true);
        // The lambda outlives this loop, so each arrow carries its own step by value.
        const int delta = arrow == m_length_stepper_up ? 1 : -1;
        connect(arrow, &QToolButton::clicked, this, [this, delta] { stepLength(delta); });
    }

    // The complexity always opens on "More complex", whatever the description holds.
    m_simple_button = AddRadio(this, QRect(third, 270, quarter, 20), "Simple", false);
    m_more_complex_button = AddRadio(this, QRect(third, 290, quarter, 20), "More complex", true);
    m_complex_button = AddRadio(this, QRect(third, 310, quarter, 20), "Complex", false);
    connect(m_simple_button, &QRadioButton::clicked, this, [this] { choseSimple(); });
    connect(m_more_complex_button, &QRadioButton::clicked, this, [this] { choseMoreComplex(); });
    connect(m_complex_button, &QRadioButton::clicked, this, [this] { choseComplex(); });

    m_scales_view = new ScalesView(QRect(2 * third - 20, 270, third + 10, 76), this);
    // The list keeps this pointer and writes `allowedScales` through it, so both views edit one
    // object. If the description were ever replaced by another object, the list would have to be
    // given the new one.
    m_scales_view->setMelodyDescription(m_melody_description.get());

    auto* rule = new OSXRectView(QRect(0, 354, W, 1), this);
    rule->setColor(palette().color(QPalette::WindowText));

    // Levels 1 to 4 each check one radio; any other stored level leaves all four off until one is
    // clicked.
    const uint16_t level = m_melody_description->harmonyLevel;
    m_basic_harmony_button = AddRadio(this, QRect(10, 420, half, 20), "Basic harmony (e.g. I,ii, iii...)", level == 1);
    m_basic_harmony_plus_sevenths_button =
        AddRadio(this, QRect(half, 420, half, 20), "Add sevenths (e.g. V7, iii7...)", level == 2);
    m_harmony_with_secondaries_button =
        AddRadio(this, QRect(10, 444, half, 20), "Add secondary dominants (e.g. V7 of V)", level == 3);
    m_harmony_with_extended_button =
        AddRadio(this, QRect(half, 444, half, 20), "Add jazz chords (V9,I7,I6...) ", level == 4);
    connect(m_basic_harmony_button, &QRadioButton::clicked, this, [this] { choseBasicHarmony(); });
    connect(m_basic_harmony_plus_sevenths_button, &QRadioButton::clicked, this,
            [this] { choseBasicHarmonyPlusSevenths(); });
    connect(m_harmony_with_secondaries_button, &QRadioButton::clicked, this,
            [this] { choseHarmonyWithSecondaries(); });
    connect(m_harmony_with_extended_button, &QRadioButton::clicked, this, [this] { choseHarmonyWithExtended(); });

    AddLabel(this, QRect(0, height() - 24, W, 24), "esc closes this window", 12, Qt::AlignHCenter);
}

IdeasView::~IdeasView() = default;

// chooseHarmony walks levels 1 to 4 through this mapping and passes the results to ShowRadio,
// which needs a real button, so each of these levels must keep one.
QRadioButton* IdeasView::harmonyButton(int level) const
{
    switch (level) {
    case 1:
        return m_basic_harmony_button;
    case 2:
        return m_basic_harmony_plus_sevenths_button;
    case 3:
        return m_harmony_with_secondaries_button;
    case 4:
        return m_harmony_with_extended_button;
    default:
        return nullptr;
    }
}

QPushButton* IdeasView::requestButton(IdeaRequest request) const
{
    // The index is not checked; the request must be one of those given a button in the
    // constructor.
    return m_request_buttons[static_cast<int>(request)];
}

// The hub sees a changed length, rhythm or harmony level only after this call, so each setter must
// change the description first and call this last.
void IdeasView::handOver() { ::SetMelodyDescription(m_melody_description.get()); }

void IdeasView::setLength(int value)
{
    // Clamping comes before the narrowing to 16 bits: 70000 becomes 400, where a bare cast would
    // wrap it to 4464. The field and the stepper are left to the callers, which keep them in step.
    m_melody_description->length = static_cast<uint16_t>(std::clamp(value, kMinLength, kMaxLength));
    handOver();
}

void IdeasView::ideaLengthStepped()
{
    const int value = std::clamp(m_stepper_value, kMinLength, kMaxLength);
    setLength(value);
    // The text is rewritten from the clamped value, which replaces whatever was typed before the
    // arrow was used.
    m_length_text->setText(QString::asprintf("%d", value));
}

void IdeasView::stepLength(int delta)
{
    // At a limit the value stays put, as 400 + 1 is held at 400, yet the description is still
    // handed over and the text rewritten.
    m_stepper_value = std::clamp(m_stepper_value + delta, kMinLength, kMaxLength);
    ideaLengthStepped();
}

void IdeasView::controlTextDidChange()
{
    // Runs on each keystroke: typing 25 sets the length to 2 and then to 25, and an emptied field
    // reads as 0 and sets 1. Writing the clamped number back here would put a 1 into a field the
    // user has just cleared.
    const int value = std::clamp(LeadingInteger(m_length_text->text()), kMinLength, kMaxLength);
    setLength(value);
    // Keeps the arrows in step with the typing: after 25 is typed, the up arrow gives 26.
    m_stepper_value = value;
}

void IdeasView::chooseRhythm(QRadioButton* chosen, uint16_t rhythm)
{
    // A click has already flipped the clicked radio, and one that was on is now off. Setting all
    // three from `chosen` turns it on again and clears the others.
    for (QRadioButton* radio : {m_simple_button, m_more_complex_button, m_complex_button})
        ShowRadio(radio, radio == chosen);
    m_melody_description->rhythm = rhythm;
    handOver();
}

void IdeasView::chooseHarmony(QRadioButton* chosen, uint16_t level)
{
    // Level and button must belong together: the radios follow `chosen`, while the description
    // takes `level`.
    for (int l = 1; l <= 4; ++l)
        ShowRadio(harmonyButton(l), harmonyButton(l) == chosen);
    m_melody_description->harmonyLevel = level;
    handOver();
}

void IdeasView::choseSimple() { chooseRhythm(m_simple_button, kSimpleRhythm); }
void IdeasView::choseMoreComplex() { chooseRhythm(m_more_complex_button, kMoreComplexRhythm); }
void IdeasView::choseComplex() { chooseRhythm(m_complex_button, kComplexRhythm); }
void IdeasView::choseBasicHarmony() { chooseHarmony(m_basic_harmony_button, 1); }
void IdeasView::choseBasicHarmonyPlusSevenths() { chooseHarmony(m_basic_harmony_plus_sevenths_button, 2); }
void IdeasView::choseHarmonyWithSecondaries() { chooseHarmony(m_harmony_with_secondaries_button, 3); }
void IdeasView::choseHarmonyWithExtended() { chooseHarmony(m_harmony_with_extended_button, 4); }

void IdeasView::runRequest(IdeaRequest request)
{
    // Declared outside the `if` so that steps made here live until the request has run; steps set
    // with setIdeaSteps are used as they are and never deleted here.
    std::unique_ptr<CantavoCore::IdeaSteps> own;
    CantavoCore::IdeaSteps* steps = m_idea_steps;
    if (!steps) {
        // Without a current activity or song a button does nothing.
        own = CantavoCore::MakeActivityIdeaSteps(::GetCurrentActivity());
        steps = own.get();
    }
    if (steps)
        CantavoCore::RunIdeaRequest(request, *m_melody_description, *steps);
}

void IdeasView::generateMelodyAlone() { runRequest(IdeaRequest::kMelodyAlone); }
void IdeasView::generateMelodyWithChords() { runRequest(IdeaRequest::kMelodyWithChords); }
void IdeasView::generateMelodyToChords() { runRequest(IdeaRequest::kMelodyToChords); }
void IdeasView::adaptMelodyToChords() { runRequest(IdeaRequest::kAdaptMelodyToChords); }
void IdeasView::generateMelodyToRhythm() { runRequest(IdeaRequest::kMelodyToRhythm); }
void IdeasView::suggestChords() { runRequest(IdeaRequest::kSuggestChords); }
void IdeasView::generateChordProgression() { runRequest(IdeaRequest::kChordProgression); }

IdeasPanel::IdeasPanel(QWidget* parent)
    : QWidget(parent), m_view(new IdeasView(QRect(0, 0, kWidth, kHeight), this))
{
    // The view scrolls when the panel is made smaller to fit the window.
    auto* frame = new QVBoxLayout(this);
    // Without margins the page gets the panel's full area, so at 620 by 500 the view fits its
    // frame.
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(FloatingPanels::ScrollingPage(this, m_view));
    resize(kWidth, kHeight);
}

void IdeasPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go to the base class, which passes unhandled ones on to the parent widget.
    QWidget::keyPressEvent(event);
}
