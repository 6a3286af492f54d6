#pragma once
// Operations addressed to the hub itself, and the string helpers beside the bridge.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

// One byte per character (its low 8 bits), and one character per byte.
std::string StdStringFromWString(const std::wstring& text);
std::wstring WStringFromStdString(const std::string& text);
// The sum of character code x position (from 0), modulo 2^32.
uint32_t WeightedCharSum(const std::wstring& text);
// The song of the song resource of that file name, or null.
CantavoCore::Song* GetSongResourceSong(const std::string& name);
// Does nothing; called after score and level records change.
void NoOpScoreNotification();
