#pragma once
// The floating panel of the tempo settings. Its content is the tempo
// information view, made by the maker its subsystem installs; keys typed
// while the panel is key play the on-screen keyboard.

#include <QWidget>

#include <functional>

class QKeyEvent;

class TempoInfoPanel : public QWidget {
public:
    // The panel's kind among the floating panels.
    static constexpr const char* kPanelKind = "Tempo";
    // Makes the content view at (0, 0) with the content's size in the panel.
    using ContentMaker = std::function<QWidget*(const QRect& frame, QWidget* panel)>;
    static void setContentViewMaker(ContentMaker maker);
    // Whether a panel would have its content; the opener makes none otherwise.
    static bool canMakeContent();

    // The panel at the content rectangle (its size counts); the content view
    // is made when a maker is installed.
    explicit TempoInfoPanel(const QRect& contentRect, QWidget* parent = nullptr);

    QWidget* contentView() const { return m_content; }
    // Passes a key equivalent to the keyboard view; true when it took it.
    bool performKeyEquivalent(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QWidget* m_content = nullptr;
};
