#pragma once
// One Undo step per panel change. Every change a panel makes to its song
// takes an undo snapshot first, so that Undo takes back that change and no
// more. A slider dragged from press to release, and a value typed in one
// field up to the end of its editing, are one change: their many writes
// share the snapshot taken before the first of them. The song keeps three
// steps, so a drag must not use them all.

class QWidget;

namespace CantavoCore {
class Song;
}

namespace PanelUndo {

// Before a panel changes the song: a snapshot, unless the change continues
// the drag or the typing whose snapshot is still the song's last step.
void BeforeChange(CantavoCore::Song* song);

// A drag of a slider, or typing in a field, begins and ends (the control
// only names it). A change made while one is going on belongs to it.
void Begin(const void* control);
void End(const void* control);
// No drag or typing is going on (a press on any other control).
void EndAll();

// The panel's sliders, fields and steppers report their drags and typing,
// its other controls end them. Called once the panel has its controls;
// controls made later are watched as they are shown.
void Watch(QWidget* panel);

} // namespace PanelUndo
