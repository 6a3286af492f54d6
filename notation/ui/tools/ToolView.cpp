/*
 * Builds the image button of one palette tool and turns a click on it into the editor's choice of
 * tool. setToolID has to run first: until it has made a button, setSelected, setEnabled and
 * setTitle do nothing. A click goes to toolTouched, which clears what the new choice replaces and
 * then puts the tool down, lets the activity act on it, or keeps it chosen. The chosen tool,
 * accidental and stem direction sit behind global bridge functions, so a view holds no more than
 * its own button and ids.
 */
#include "notation/ui/tools/ToolView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ToolTable.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "platform/strings/StringsTable.h"


namespace {

bool IsStemTool(ToolID tool) { return tool == kToolStemUp || tool == kToolStemDown; }
bool IsChordTool(ToolID tool) { return tool >= kToolChordI && tool <= kToolChordVII; }
bool IsChordAlterTool(ToolID tool)
{
    return (tool >= kToolChordType && tool <= kToolChordPattern) || tool == kToolChordPitches;
}

// One handler serves all the views. It starts out empty, and empty means that the activity is
// asked.
ToolView::ToolHandler& InstalledHandler()
{
    static ToolView::ToolHandler handler;
    return handler;
}

// True means that the tool stays chosen for the next click in the score, false that it is finished
// with.
bool AskActivity(CantavoCore::Activity& activity, ToolID tool, ToolSetID toolSet)
{
    if (const ToolView::ToolHandler& handler = InstalledHandler())
        return handler(activity, tool, toolSet);
    return activity.DoToolAction(tool, toolSet);
}

QString Tooltip(const char* key)
{
    // An untranslated key shows the English key itself.
    return QString::fromStdString(Platform::StringsTable::Main().Lookup(key));
}

} // namespace

void ToolView::setToolHandler(ToolHandler handler) { InstalledHandler() = std::move(handler); }

ScopedToolHandler::ScopedToolHandler(ToolView::ToolHandler handler) { ToolView::setToolHandler(std::move(handler)); }
// The end of a scope leaves no handler at all, not the one before it, so scopes must not be
// nested.
ScopedToolHandler::~ScopedToolHandler() { ToolView::setToolHandler({}); }

ToolView::ToolView(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void ToolView::setToolID(ToolID tool)
{
    // The id is kept even when the table has no row for it and no button is built.
    tool_id = tool;
    const CantavoCore::ToolRow* row = CantavoCore::FindToolRow(tool);
    if (!row)
        return;
    // The pictures are picked for the stem direction in force now; stemDirectionToolTouched
    // repaints them when it changes.
    const auto [normalName, onName] = CantavoCore::ToolImagesForStemPreference(*row, ::GetStemDirection());
    const QPixmap normal = Cantavo::getImageByName(normalName);
    const QPixmap on = Cantavo::getImageByName(onName);
    setToolTip(Tooltip(row->tooltipKey));
    if (normal.isNull())
        return;
    // A second call replaces the button, so a pointer from getButton must not be kept across
    // calls.
    delete tool_button;
    tool_button = OSXButton::buttonWithType(OSXButton::kOnOffButton, this);
    tool_button->setOSXButtonType(row->behaviour);
    tool_button->setGeometry(0, 0, row->width, row->height);
    if (row->capInsets) {
        const int inset = static_cast<int>(CantavoCore::kToolImageCapInset);
        tool_button->setCapInsets(QMargins(inset, inset, inset, inset));
    }
    tool_button->setButtonImage(normal, OSXButton::kStateOff);
    tool_button->setButtonImage(on, OSXButton::kStateOn);
    tool_button->addTarget([this] { toolTouched(); });
    // Qt keeps a child hidden that is added to a visible parent, until it is shown itself.
    tool_button->show();
}

void ToolView::setSelected(bool selected)
{
    if (!tool_button)
        return;
    // selected() is what the next click and getOnImage go by, while the state goes with the on and
    // off pictures, so both are set together.
    tool_button->setSelected(selected);
    tool_button->setState(selected);
}

QPixmap ToolView::getOnImage() const
{
    if (tool_button && tool_button->selected())
        return tool_button->backgroundImageForState(OSXButton::kStateOn);
    return {};
}

void ToolView::setEnabled(bool enabled)
{
    if (tool_button)
        tool_button->setEnabled(enabled);
}

void ToolView::setTitle(const QString& title)
{
    if (!tool_button)
        return;
    tool_button->setButtonTitle(title, OSXButton::kStateOff);
    tool_button->setButtonTitle(title, OSXButton::kStateOn);
    // The tool pictures are light: dark titles read on them in both states.
    tool_button->setTitleColor(Qt::black, OSXButton::kStateOff);
    tool_button->setTitleColor(Qt::black, OSXButton::kStateOn);
}

// Null when the parent is some other widget or there is none, so callers have to test it.
ToolPaletteView* ToolView::palette() const { return dynamic_cast<ToolPaletteView*>(parentWidget()); }

void ToolView::showStemTool(ToolView* view, const char* normalImage)
{
    if (!view || !view->tool_button)
        return;
    const QPixmap image = Cantavo::getImageByName(normalImage);
    // The picture goes into the off slot even when it is an "on" picture: the stem buttons show
    // the preference by their off picture and are left turned off.
    view->tool_button->setButtonImage(image, OSXButton::kStateOff);
    view->tool_button->setState(false);
}

void ToolView::toolTouched()
{
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    ToolPaletteView* own = palette();

    // 1. What the new choice replaces is cleared first.
    if (::GetSelectedTool() != tool_id) {
        switch (parent_tool_set_id) {
        case kToolSetNoteRest:
            // The double dot goes with the note or rest already chosen, so that tool has to
            // survive the click.
            if (tool_id != kToolDoubleDot)
                ::UnselectCurrentTool();
            break;
        // An accidental is set apart from the chosen tool: only the modifier before it is dropped.
        case kToolSetAccidentals: ::UnselectModifier(); break;
        case kToolSetAction:
            if (IsStemTool(tool_id))
                stemDirectionToolTouched();
            else
                ::UnselectCurrentTool();
            break;
        case kToolSetChord:
            // An alter tool works on the chosen chord, which stays chosen.
            if (IsChordTool(tool_id))
                ::UnselectCurrentTool();
            break;
        default: ::UnselectCurrentTool(); break;
        }
    }

    if (tool_button && tool_button->selected()) {
        // 2. A second click on the chosen tool puts it down.
        tool_button->setSelected(false);
        tool_button->setState(false);
        ::UnselectCurrentTool();
        if (tool_id == kToolDoubleDot)
            ::SetDoubleDotStatus(false);
    } else if (activity && !AskActivity(*activity, tool_id, parent_tool_set_id)) {
        // 3. The tool did its work (or refused): it is not chosen.
        if (tool_button) {
            tool_button->setSelected(false);
            tool_button->setState(false);
        }
        // Tool 0 leaves nothing chosen. A stem tool changed only the preference, so the tool in
        // use stays. A chord alter tool clears the choice only when no chord is chosen: with
        // kToolChordV chosen, a click on kToolChordType leaves it so.
        if (parent_tool_set_id != kToolSetChord) {
            if (!IsStemTool(tool_id))
                ::SetSelectedTool(0, parent_tool_set_id);
        } else if (IsChordAlterTool(tool_id) && !IsChordTool(::GetSelectedTool())) {
            ::SetSelectedTool(0, kToolSetChord);
        }
    } else {
        // 4. The tool stays chosen for the next click in the score.
        if (tool_button) {
            // With no activity running nobody is asked, and the tool ends up here as chosen.
            tool_button->setSelected(true);
            tool_button->setState(true);
        }
        if (tool_id == kToolDoubleDot) {
            ::SetDoubleDotStatus(true);
        } else {
            if (parent_tool_set_id == kToolSetAccidentals)
                ::SetSelectedAccidental(tool_id);
            else if (!IsStemTool(tool_id))
                ::SetSelectedTool(tool_id, parent_tool_set_id);
            // The double dot does not get this far: it is a status beside the chosen tool, so the
            // palette's selected view stays.
            if (own)
                own->setSelectedToolView(this);
        }
    }
    // 5.
    ::HeaderViewRequestRedraw();
    ::SetAppropriateCursor();
}

void ToolView::stemDirectionToolTouched()
{
    ToolPaletteView* own = palette();
    // Direction 1 is down and -1 is up. Choosing down gives this button "stemdowntoolon.png" and
    // its partner "stemuptool.png". Without a palette the partner is null and showStemTool skips
    // it.
    if (tool_id == kToolStemDown) {
        showStemTool(this, "stemdowntoolon.png");
        showStemTool(own ? own->getToolViewByID(kToolStemUp) : nullptr, "stemuptool.png");
        ::SetStemDirection(1);
    } else if (tool_id == kToolStemUp) {
        showStemTool(this, "stemuptoolon.png");
        showStemTool(own ? own->getToolViewByID(kToolStemDown) : nullptr, "stemdowntool.png");
        ::SetStemDirection(-1);
    }
}
