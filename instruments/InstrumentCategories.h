#pragma once
// The General MIDI instruments in the twelve categories the instrument
// chooser offers, with the titles of its buttons. An instrument number is a
// program number + 1 (1 to 128); the standard drum kit is 16385 (129 counts
// as the drum kit when a number is looked up); 0 is no instrument.

#include <cstdint>
#include <string>
#include <vector>

namespace InstrumentCategories {

constexpr int32_t kCategoryCount = 12;
constexpr int32_t kDrumKitCategory = 10;
constexpr int32_t kStandardDrumKit = 16385;

// The titles of the category list (category 0): "Keyboards" ... "Special effects".
const std::vector<std::string>& CategoryTitles();
// The button titles of category 1 to 12, or the category titles for 0; empty otherwise.
const std::vector<std::string>& TitlesOf(int32_t category);
// The caption above a category's instruments ("Orch. strings" for 4); empty outside 1 to 12.
std::string CaptionOf(int32_t category);
// The category whose list holds the instrument: 10 for 16385 and 129, 0 for none.
int32_t CategoryOf(int32_t instrument);
// The instrument's place (from 0) in its category's list; 0 for the drum kit and for none.
int32_t IndexOf(int32_t instrument);
// The instrument at that place: 16385 for the drum kit category whatever the
// index; 0 past the end or outside the categories 1 to 12.
int32_t InstrumentAt(int32_t index, int32_t category);

} // namespace InstrumentCategories
