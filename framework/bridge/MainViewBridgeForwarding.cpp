// Plain hand-offs to the installed bridge target.
#include "framework/bridge/MainViewBridge.h"

#include "framework/bridge/BridgeTarget.h"

void EndMessage()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->EndMessage();
}

void ShowSmallMessage(const std::wstring& text)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowSmallMessage(text);
}

void EndSmallMessage()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->EndSmallMessage();
}

void ShowMessagePanel(const std::wstring& text)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowMessagePanel(text);
}

void SetMessageBoxPosition(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetMessageBoxPosition(x, y);
}

void CreateChoiceBoxes(const std::vector<std::wstring>& names)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->CreateChoiceBoxes(names);
}

void RemoveChoiceBoxes()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->RemoveChoiceBoxes();
}

void ShowChoiceBoxes()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChoiceBoxes();
}

void HideChoiceBoxes()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideChoiceBoxes();
}

void EnableChoiceBoxes()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->EnableChoiceBoxes();
}

void ShowCorrectChoiceBox(int32_t box)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowCorrectChoiceBox(box);
}

int32_t GetNumberOfMatchingBox(const std::wstring& text)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetNumberOfMatchingBox(text);
    return {};
}

void SetChoiceBoxesStickyState(bool sticky)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetChoiceBoxesStickyState(sticky);
}

void HidePracticeMaterialsButton()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HidePracticeMaterialsButton();
}

BridgeView CreateBeatCounter(int32_t count)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->CreateBeatCounter(count);
    return {};
}

int32_t GetSelectedTool()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetSelectedTool();
    return {};
}

int32_t GetSelectedToolSet()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetSelectedToolSet();
    return {};
}

int32_t GetSelectedNoteTool()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetSelectedNoteTool();
    return {};
}

int32_t GetSelectedChordTool()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetSelectedChordTool();
    return {};
}

void SetSelectedTool(int32_t tool, int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSelectedTool(tool, palette);
}

void UnselectCurrentTool()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UnselectCurrentTool();
}

void UnselectToolForPalette(int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UnselectToolForPalette(palette);
}

void UnselectModifier()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UnselectModifier();
}

void UnselectDoubleDotTool()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UnselectDoubleDotTool();
}

void ReformChordPalette()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ReformChordPalette();
}

void SetMetronomeOnForPlayState(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetMetronomeOnForPlayState(on);
}

bool MetronomeOnForPlay()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->MetronomeOnForPlay();
    return {};
}

void ShowInfoForNoteItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForNoteItem(item);
}

void ShowInfoForRestItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForRestItem(item);
}

void ShowInfoForClefItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForClefItem(item);
}

void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForKeySignatureItem(item);
}

void ShowInfoForTextItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForTextItem(item);
}

void ShowInfoForMeterItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForMeterItem(item);
}

void ShowInfoForBarItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForBarItem(item);
}

void ShowInfoForFermataItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForFermataItem(item);
}

void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForTempoChangeItem(item);
}

void ShowInfoForSymbolItem(CantavoCore::StaffItem* item)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForSymbolItem(item);
}

void ShowInfoForTuplet(CantavoCore::Tuplet* tuplet)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowInfoForTuplet(tuplet);
}

void ShowChordRootChooserForChord(CantavoCore::ChordObject* chord)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordRootChooserForChord(chord);
}

void ShowChordTypeChooserForChord(CantavoCore::ChordObject* chord)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordTypeChooserForChord(chord);
}

void ShowChordPitchChooserForChord(CantavoCore::ChordObject* chord)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordPitchChooserForChord(chord);
}

void ShowChordPatternChooserForChord(CantavoCore::ChordObject* chord)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordPatternChooserForChord(chord);
}

void ShowChordChooser(void* object)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordChooser(object);
}

void ShowIntervalChooser(void* object)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowIntervalChooser(object);
}

void ShowChordPairChooser(void* object)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowChordPairChooser(object);
}

void ShowCantusOptionsChooser(void* object)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowCantusOptionsChooser(object);
}

void ShowMelodyOptionsChooser(void* object)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowMelodyOptionsChooser(object);
}

void ShowScoreTransposePanel(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowScoreTransposePanel(song);
}

void ShowIdeasPanel()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowIdeasPanel();
}

void ShowMusicLibraryBrowser()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowMusicLibraryBrowser();
}

void SetTopHeaderTitle()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetTopHeaderTitle();
}
