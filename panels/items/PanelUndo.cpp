#include "panels/items/PanelUndo.h"

#include "core/song/Song.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <cstdint>

namespace PanelUndo {

namespace {

// Where the song's undo ring stood right after a snapshot: any later
// snapshot, undo or redo moves it.
struct UndoPosition {
    const CantavoCore::Song* song = nullptr;
    uint64_t serial = 0;
    int32_t ringIndex = -1;
    int32_t undoCount = -1;
    int32_t redoCount = -1;

    static UndoPosition Of(const CantavoCore::Song& song)
    {
        return {&song, song.serial, song.undo.undoRingIndex, song.undo.undoCount, song.undo.redoCount};
    }
    bool operator==(const UndoPosition&) const = default;
};

struct State {
    const void* open = nullptr;        // the control being dragged or typed in
    const void* stepControl = nullptr; // the control whose change took the last snapshot
    UndoPosition afterStep;
};

State& Current()
{
    static State state;
    return state;
}

} // namespace

void BeforeChange(CantavoCore::Song* song)
{
    if (!song)
        return;
    State& s = Current();
    // The drag or typing goes on, and nothing took a step since its snapshot.
    if (s.open && s.stepControl == s.open && s.afterStep == UndoPosition::Of(*song))
        return;
    song->SaveUndoState();
    s.stepControl = s.open;
    s.afterStep = UndoPosition::Of(*song);
}

void Begin(const void* control)
{
    State& s = Current();
    if (s.open == control)
        return;
    // A new drag or typing: its first change takes a step of its own.
    s.open = control;
    s.stepControl = nullptr;
}

void End(const void* control)
{
    State& s = Current();
    if (s.open == control)
        s.open = nullptr;
}

void EndAll() { Current().open = nullptr; }

namespace {

bool IsField(QObject* object)
{
    // A spin box's own line edit types for the spin box.
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return !qobject_cast<QAbstractSpinBox*>(edit->parent());
    return qobject_cast<QAbstractSpinBox*>(object) != nullptr;
}

// Watches the controls of one panel (and is their event filter).
class Watcher : public QObject {
public:
    explicit Watcher(QWidget* panel) : QObject(panel) { watchAll(panel); }
    // A panel that closes ends what went on in it.
    ~Watcher() override { EndAll(); }

    void watchAll(QWidget* root)
    {
        watch(root);
        for (QWidget* child : root->findChildren<QWidget*>())
            watch(child);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Holding a stepper's arrow steps on: one change.
            if (qobject_cast<QAbstractSpinBox*>(watched))
                Begin(watched);
            break;
        case QEvent::MouseButtonRelease:
            // A click ends any drag; the clicked control's own change (sent
            // when it takes the release) is a step of its own. A slider's
            // drag ends with its release signal.
            if (qobject_cast<QAbstractSpinBox*>(watched))
                End(watched);
            else if (!qobject_cast<QAbstractSlider*>(watched))
                EndAll();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (IsField(watched))
                Begin(watched);
            else if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                EndAll();
            break;
        }
        case QEvent::Show:
            // Controls a panel makes later are watched too.
            if (auto* widget = qobject_cast<QWidget*>(watched))
                for (QWidget* child : widget->findChildren<QWidget*>())
                    watch(child);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget* widget)
    {
        // A spin box's line edit is watched as the spin box.
        if (qobject_cast<QLineEdit*>(widget) && qobject_cast<QAbstractSpinBox*>(widget->parent()))
            return;
        if (widget->property(kWatched).toBool())
            return;
        widget->setProperty(kWatched, true);
        widget->installEventFilter(this);
        const void* control = widget;
        if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
            // The drag, from the press of the handle to its release.
            connect(slider, &QAbstractSlider::sliderPressed, this, [control] { Begin(control); });
            connect(slider, &QAbstractSlider::sliderReleased, this, [control] { End(control); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && IsField(edit)) {
            // The typed value ends with its editing (Return or leaving the
            // field), after the panel's own handling of that end.
            connect(edit, &QLineEdit::editingFinished, this, [control] { End(control); });
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            connect(spin, &QAbstractSpinBox::editingFinished, this, [control] { End(control); });
        }
        connect(widget, &QObject::destroyed, this, [control] { End(control); });
    }

    static constexpr const char* kWatched = "melvanePanelUndoWatched";
};

} // namespace

void Watch(QWidget* panel)
{
    constexpr const char* kHasWatcher = "melvanePanelUndoWatcher";
    if (!panel || panel->property(kHasWatcher).toBool())
        return;
    panel->setProperty(kHasWatcher, true);
    new Watcher(panel);
}

} // namespace PanelUndo
