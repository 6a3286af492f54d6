#pragma once
// Views found by a number, as the main view finds its overlays: the tag is
// kept as a property of the widget, so any widget class can carry one.

#include <QWidget>

namespace ViewTag {

void Set(QWidget* view, int tag);
// The view's tag; 0 when it has none.
int Of(const QWidget* view);
// The view itself when it carries the tag, else the first of its
// descendants that does (depth first, in child order); null when none.
QWidget* Find(QWidget* root, int tag);

} // namespace ViewTag
