#pragma once
// The main content view: messages, choice boxes, tools, item panels and choosers.
// Each function hands its call to the installed bridge target; with none
// installed it does nothing and answers 0, false, null or zero.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

void EndMessage();
void ShowSmallMessage(const std::wstring& text);
void EndSmallMessage();
void ShowMessagePanel(const std::wstring& text);
void SetMessageBoxPosition(double x, double y);
void CreateChoiceBoxes(const std::vector<std::wstring>& names);
void RemoveChoiceBoxes();
void ShowChoiceBoxes();
void HideChoiceBoxes();
void EnableChoiceBoxes();
void ShowCorrectChoiceBox(int32_t box);
int32_t GetNumberOfMatchingBox(const std::wstring& text);
void SetChoiceBoxesStickyState(bool sticky);
void HidePracticeMaterialsButton();
BridgeView CreateBeatCounter(int32_t count);
int32_t GetSelectedTool();
int32_t GetSelectedToolSet();
int32_t GetSelectedNoteTool();
int32_t GetSelectedChordTool();
void SetSelectedTool(int32_t tool, int32_t palette);
void UnselectCurrentTool();
void UnselectToolForPalette(int32_t palette);
void UnselectModifier();
void UnselectDoubleDotTool();
void ReformChordPalette();
void SetMetronomeOnForPlayState(bool on);
bool MetronomeOnForPlay();
void ShowInfoForNoteItem(CantavoCore::StaffItem* item);
void ShowInfoForRestItem(CantavoCore::StaffItem* item);
void ShowInfoForClefItem(CantavoCore::StaffItem* item);
void ShowInfoForKeySignatureItem(CantavoCore::StaffItem* item);
void ShowInfoForTextItem(CantavoCore::StaffItem* item);
void ShowInfoForMeterItem(CantavoCore::StaffItem* item);
void ShowInfoForBarItem(CantavoCore::StaffItem* item);
void ShowInfoForFermataItem(CantavoCore::StaffItem* item);
void ShowInfoForTempoChangeItem(CantavoCore::StaffItem* item);
void ShowInfoForSymbolItem(CantavoCore::StaffItem* item);
void ShowInfoForTuplet(CantavoCore::Tuplet* tuplet);
void ShowChordRootChooserForChord(CantavoCore::ChordObject* chord);
void ShowChordTypeChooserForChord(CantavoCore::ChordObject* chord);
void ShowChordPitchChooserForChord(CantavoCore::ChordObject* chord);
void ShowChordPatternChooserForChord(CantavoCore::ChordObject* chord);
void ShowChordChooser(void* object);
void ShowIntervalChooser(void* object);
void ShowChordPairChooser(void* object);
void ShowCantusOptionsChooser(void* object);
void ShowMelodyOptionsChooser(void* object);
void ShowScoreTransposePanel(CantavoCore::Song* song);
void ShowIdeasPanel();
void ShowMusicLibraryBrowser();
void SetTopHeaderTitle();
// An empty text ends the message instead of showing it.
void ShowMessage(const std::wstring& text);
// Opens the information panel that fits the item (nothing for a null item).
void ShowInfoForItem(CantavoCore::StaffItem* item);
// The same choice for an item of that kind (and, for a
// tempo mark, that code): 1 note, 2 rest, 4 clef, 5 key signature, 7 text,
// 8 time signature, 9 bar line; tempo marks 138 and 139 the fermata panel,
// 207 the tempo-change panel; anything else the symbol panel.
void ShowInfoForItemOfKind(CantavoCore::StaffItem* item, int32_t kind, int32_t code);
// In this edition the page name is never passed on: its own page opens.
void ShowInstructions(const std::string& pageName);
