// Plain hand-offs to the installed bridge target.
#include "framework/bridge/MainViewBridge.h"

#include "framework/bridge/Forward.h"

// Ends the message without a text. ShowMessage with an empty text does not pass through here; it
// calls EndMessage on the main view's receiver itself.
void EndMessage()
{
    Forward(&BridgeTarget::EndMessage);
}

// Hands on an empty text like any other. The rule that an empty text ends the message belongs to
// ShowMessage, so use EndSmallMessage to take this one away.
void ShowSmallMessage(const std::wstring& text)
{
    Forward(&BridgeTarget::ShowSmallMessage, text);
}

void EndSmallMessage()
{
    Forward(&BridgeTarget::EndSmallMessage);
}

void ShowMessagePanel(const std::wstring& text)
{
    Forward(&BridgeTarget::ShowMessagePanel, text);
}

void SetMessageBoxPosition(double x, double y)
{
    Forward(&BridgeTarget::SetMessageBoxPosition, x, y);
}

// The names go on by reference, in the caller's order; nothing is kept in this layer.
void CreateChoiceBoxes(const std::vector<std::wstring>& names)
{
    Forward(&BridgeTarget::CreateChoiceBoxes, names);
}

void RemoveChoiceBoxes()
{
    Forward(&BridgeTarget::RemoveChoiceBoxes);
}

void ShowChoiceBoxes()
{
    Forward(&BridgeTarget::ShowChoiceBoxes);
}

void HideChoiceBoxes()
{
    Forward(&BridgeTarget::HideChoiceBoxes);
}

void EnableChoiceBoxes()
{
    Forward(&BridgeTarget::EnableChoiceBoxes);
}

// The box number is not range-checked here, so it has to follow the target's own numbering.
void ShowCorrectChoiceBox(int32_t box)
{
    Forward(&BridgeTarget::ShowCorrectChoiceBox, box);
}

// The target does the matching and its number comes back unchanged, including whatever it answers
// when no box fits.
int32_t GetNumberOfMatchingBox(const std::wstring& text)
{
    return Forward(&BridgeTarget::GetNumberOfMatchingBox, text);
}

void SetChoiceBoxesStickyState(bool sticky)
{
    Forward(&BridgeTarget::SetChoiceBoxesStickyState, sticky);
}

void HidePracticeMaterialsButton()
{
    Forward(&BridgeTarget::HidePracticeMaterialsButton);
}

// Creating and starting are separate steps: this passes a count alone, while BeatCounterBegin
// takes a counter, a count and the direction.
BridgeView CreateBeatCounter(int32_t count)
{
    return Forward(&BridgeTarget::CreateBeatCounter, count);
}

int32_t GetSelectedTool()
{
    return Forward(&BridgeTarget::GetSelectedTool);
}

int32_t GetSelectedToolSet()
{
    return Forward(&BridgeTarget::GetSelectedToolSet);
}

int32_t GetSelectedNoteTool()
{
    return Forward(&BridgeTarget::GetSelectedNoteTool);
}

int32_t GetSelectedChordTool()
{
    return Forward(&BridgeTarget::GetSelectedChordTool);
}

// Tool and palette are both int32_t, so swapped arguments would compile without complaint; the
// tool comes first.
void SetSelectedTool(int32_t tool, int32_t palette)
{
    Forward(&BridgeTarget::SetSelectedTool, tool, palette);
}

void UnselectCurrentTool()
{
    Forward(&BridgeTarget::UnselectCurrentTool);
}

// Aimed at one palette, whereas UnselectCurrentTool names none and leaves the choice to the
// target.
void UnselectToolForPalette(int32_t palette)
{
    Forward(&BridgeTarget::UnselectToolForPalette, palette);
}

void UnselectModifier()
{
    Forward(&BridgeTarget::UnselectModifier);
}

void UnselectDoubleDotTool()
{
    Forward(&BridgeTarget::UnselectDoubleDotTool);
}

void ReformChordPalette()
{
    Forward(&BridgeTarget::ReformChordPalette);
}

// MetronomeOnForPlay is the matching query, despite the different name.
void SetMetronomeOnForPlayState(bool on)
{
    Forward(&BridgeTarget::SetMetronomeOnForPlayState, on);
}

bool MetronomeOnForPlay()
{
    return Forward(&BridgeTarget::MetronomeOnForPlay);
}

// Goes straight to the note panel without looking at the item's kind. Callers that have a kind
// number should use ShowInfoForItemOfKind, which makes the choice.
void ShowInfoForNoteItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForNoteItem, item);
}

void ShowInfoForRestItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForRestItem, item);
}

void ShowInfoForClefItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForClefItem, item);
}

void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForKeySignatureItem, item);
}

void ShowInfoForTextItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForTextItem, item);
}

void ShowInfoForMeterItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForMeterItem, item);
}

void ShowInfoForBarItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForBarItem, item);
}

// ShowInfoForItemOfKind chooses the operation of this name for kind 14 with code 138 or 139; a
// direct call skips that test.
void ShowInfoForFermataItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForFermataItem, item);
}

void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForTempoChangeItem, item);
}

// The operation of this name is also the fallback of ShowInfoForItemOfKind, so its panel has to
// cope with items of many kinds.
void ShowInfoForSymbolItem(CantavoCore::StaffItem* item)
{
    Forward(&BridgeTarget::ShowInfoForSymbolItem, item);
}

// A tuplet arrives as its own type, not as a StaffItem, so it has this entry instead of a case in
// ShowInfoForItemOfKind.
void ShowInfoForTuplet(CantavoCore::Tuplet* tuplet)
{
    Forward(&BridgeTarget::ShowInfoForTuplet, tuplet);
}

void ShowChordRootChooserForChord(CantavoCore::ChordObject* chord)
{
    Forward(&BridgeTarget::ShowChordRootChooserForChord, chord);
}

void ShowChordTypeChooserForChord(CantavoCore::ChordObject* chord)
{
    Forward(&BridgeTarget::ShowChordTypeChooserForChord, chord);
}

void ShowChordPitchChooserForChord(CantavoCore::ChordObject* chord)
{
    Forward(&BridgeTarget::ShowChordPitchChooserForChord, chord);
}

void ShowChordPatternChooserForChord(CantavoCore::ChordObject* chord)
{
    Forward(&BridgeTarget::ShowChordPatternChooserForChord, chord);
}

// The void pointer drops the type: the compiler accepts any object here, so the caller must pass
// what the target expects. The same holds for the other choosers that take a void pointer.
void ShowChordChooser(void* object)
{
    Forward(&BridgeTarget::ShowChordChooser, object);
}

void ShowIntervalChooser(void* object)
{
    Forward(&BridgeTarget::ShowIntervalChooser, object);
}

void ShowChordPairChooser(void* object)
{
    Forward(&BridgeTarget::ShowChordPairChooser, object);
}

void ShowCantusOptionsChooser(void* object)
{
    Forward(&BridgeTarget::ShowCantusOptionsChooser, object);
}

void ShowMelodyOptionsChooser(void* object)
{
    Forward(&BridgeTarget::ShowMelodyOptionsChooser, object);
}

// Any song is handed on; the comparison with the current song that ShowScoreInfo makes is not done
// here.
void ShowScoreTransposePanel(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::ShowScoreTransposePanel, song);
}

void ShowIdeasPanel()
{
    Forward(&BridgeTarget::ShowIdeasPanel);
}

void ShowMusicLibraryBrowser()
{
    Forward(&BridgeTarget::ShowMusicLibraryBrowser);
}

// Takes no text, so the target has to find the title itself.
void SetTopHeaderTitle()
{
    Forward(&BridgeTarget::SetTopHeaderTitle);
}
