/*
 * Stores an integer tag as a dynamic property and searches a widget tree for it.
 */
#include "ui/widgets/ViewTag.h"

#include <QVariant>

namespace ViewTag {

namespace {
constexpr const char* kProperty = "melvaneViewTag";
}

void Set(QWidget* view, int tag)
{
    if (view)
        view->setProperty(kProperty, tag);
}

int Of(const QWidget* view)
{
    return view ? view->property(kProperty).toInt() : 0;
}

QWidget* Find(QWidget* root, int tag)
{
    // Of gives 0 for an untagged view, so a search for 0 would match untagged widgets.
    if (!root || tag == 0)
        return nullptr;
    if (Of(root) == tag)
        return root;
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QWidget* found = Find(widget, tag))
                return found;
    return nullptr;
}

} // namespace ViewTag
