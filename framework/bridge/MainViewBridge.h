#pragma once
// The main content view: messages, choice boxes, tools, item panels and choosers.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

// An empty text ends the message instead of showing it.
void ShowMessage(const std::wstring& text);
// Opens the information panel that fits an item of that kind (and, for a
// tempo mark, that code): 1 note, 2 rest, 4 clef, 5 key signature, 7 text,
// 8 time signature, 9 bar line; tempo marks 138 and 139 the fermata panel,
// 207 the tempo-change panel; anything else the symbol panel. The items'
// ShowInfoForItem (core/items/ItemInfoPanel.h) picks by the item's own kind.
void ShowInfoForItemOfKind(CantavoCore::StaffItem* item, int32_t kind, int32_t code);
// In this edition the page name is never passed on: its own page opens.
void ShowInstructions(const std::string& pageName);
