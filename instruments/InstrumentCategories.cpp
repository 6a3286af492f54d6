/*
 * Looks instruments up in one fixed table of categories, each with a title, a shorter caption and
 * its button titles. The number that opens a button title is the only record of the instrument it
 * stands for, so the lookups parse it from the text. CategoryOf finds the list, IndexOf the place
 * in it, and InstrumentAt goes back from place and category to the number. Callers count
 * categories from 1 while the table counts from 0, and the drum kit is handled apart in all three
 * lookups.
 */
#include "instruments/InstrumentCategories.h"

#include <cstdlib>

namespace InstrumentCategories {

namespace {

struct Category {
    const char* title;
    const char* caption;
    // A title has to start with its instrument number, because NumberOfTitle reads the digits up
    // to the full stop. The kit's leading 1 is not used as an instrument number.
    std::vector<std::string> instruments;
};

// Built on the first call and kept until the program ends, so references to its lists stay valid.
// The order of the rows fixes the category numbers: the kit must stay tenth to match
// kDrumKitCategory, and the number of rows must match kCategoryCount, which bounds the index.
const std::vector<Category>& Categories()
{
    static const std::vector<Category> categories = {
        {"Keyboards", "Keyboards",
         {"1. Acoustic piano", "2. Bright piano", "3. Elec. grand piano", "4. Honky tonk piano", "5. Elec. piano 1",
          "6. Elec. piano 2", "7. Harpsichord", "8. Clavinet", "9. Celesta", "17. Drawbar organ", "18. Perc. organ",
          "19. Rock organ", "20. Church organ", "21. Reed organ", "22. Accordion", "24. Tango accordion"}},
        {"Woodwinds", "Woodwinds",
         {"69. Oboe", "71. Bassoon", "72. Clarinet", "73. Piccolo", "74. Flute", "75. Recorder", "76. Pan flute",
          "65. Soprano sax", "66. Alto sax", "67. Tenor sax", "68. Baritone sax", "70. English horn"}},
        {"Brass", "Brass",
         {"57. Trumpet", "58. Trombone", "59. Tuba", "60. Muted trumpet", "61. French horn", "62. Brass section",
          "63. Synth brass 1", "64. Synth brass 2"}},
        {"Orchestral strings", "Orch. strings",
         {"41. Violin", "42. Viola", "43. Cello", "44. Contrabass", "45. Tremolo strings", "46. Pizzicato strings",
          "47. Orchestral harp", "49. Strings 1", "50. Strings 2", "51. Synth strings 1", "52. Synth strings 2",
          "56. Orchestra hit"}},
        {"Guitar", "Guitar",
         {"25. Nylon guitar", "26. Steel guitar", "27. Elec. guitar jazz", "28. Elect. guitar clean",
          "29. Elec. guitar mute", "30. Overdriven guitar", "31. Distortion guitar", "32. Guitar harmonics",
          "121. Guitar frets"}},
        {"Bass", "Bass",
         {"33. Acoustic bass", "34. Elec. bass, finger", "35. Elec. bass, pick", "36. Fretless bass",
          "37. Slap bass 1", "38. Slap bass 2", "39. Synth bass 1", "40. Synth bass 2"}},
        {"Folk", "Folk",
         {"23. Harmonica", "77. Blown bottle", "78. Shakuhachi", "79. Whistle", "80. Ocarina", "105. Sitar",
          "106. Banjo", "107. Shamisen", "108. Koto", "109. Kalimba", "110. Bagpipe", "111. Fiddle", "112. Shanai",
          "114. Agogo", "16. Dulcimer"}},
        {"Vocal", "Vocal", {"53. Choir aahs", "54. Voice oohs", "55. Synth voice"}},
        {"Synth", "Synth",
         {"81. Lead 1 (square wave)", "82. Lead 2 (sawtooth)", "83. Lead 3 (calliope)", "84. Lead 4 (chiff)",
          "85. Lead 5 (charang)", "86. Lead 6 (voice)", "87. Lead 7 (fifths)", "88. Lead 8 (bass + lead)",
          "89. Pad 1 (new age)", "90. Pad 2 (warm)", "91. Pad 3 (polysynth)", "92. Pad 4 (choir)", "93. Pad 5 (bowed)",
          "94. Pad 6 (metallic)", "95. Pad 7 (halo)", "96. Pad 8 (sweep)"}},
        {"Drum kits", "Drum kits", {"1. Standard kit"}},
        {"Percussion", "Percussion",
         {"10. Glockenspiel", "11. Music box", "12. Vibraphone", "13. Marimba", "14. Xylophone", "15. Tubular bells",
          "48. Tympani", "113. Tinkle bell", "115. Steel drums", "116. Woodblock", "117. Taiko drum",
          "118. Melodic tom", "119. Synth drum", "120. Reverse cymbal"}},
        {"Special effects", "Special effects",
         {"97. FX 1 (rain)", "98. FX 2 (soundtrack)", "99. FX 3 (crystal)", "100. FX 4 (atmosphere)",
          "101. FX  5 (bright)", "102. FX 6 (goblins)", "103. FX 7 (echoes)", "104. FX 8 (sci-fi)", "122. Breath",
          "123. Seashore", "124. Bird tweet", "125. Telephone", "126. Helicopter", "127. Applause", "128. Gunshot"}},
    };
    return categories;
}

bool ValidCategory(int32_t category) { return category >= 1 && category <= kCategoryCount; }

// The number before the full stop of an instrument title.
int32_t NumberOfTitle(const std::string& title) { return std::atoi(title.c_str()); }

} // namespace

const std::vector<std::string>& CategoryTitles()
{
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> made;
        for (const Category& category : Categories())
            made.emplace_back(category.title);
        return made;
    }();
    return titles;
}

const std::vector<std::string>& TitlesOf(int32_t category)
{
    // The function returns a reference, so the empty answer needs a list that outlives the call.
    static const std::vector<std::string> none;
    if (category == 0)
        return CategoryTitles();
    return ValidCategory(category) ? Categories()[static_cast<size_t>(category - 1)].instruments : none;
}

std::string CaptionOf(int32_t category)
{
    return ValidCategory(category) ? Categories()[static_cast<size_t>(category - 1)].caption : std::string();
}

// Outside the kit's list each number from 1 to 128 stands in exactly one list, so the first match
// is the answer. For example, 16 passes six lists and is found in Folk, category 7.
int32_t CategoryOf(int32_t instrument)
{
    if (instrument == kStandardDrumKit || instrument == 129)
        return kDrumKitCategory;
    for (int32_t c = 1; c <= kCategoryCount; ++c) {
        // "1. Standard kit" would parse as 1, which is the acoustic piano's number.
        if (c == kDrumKitCategory)
            continue;
        for (const std::string& title : TitlesOf(c))
            if (NumberOfTitle(title) == instrument)
                return c;
    }
    return 0;
}

// An answer of 0 can also mean the first place in a list, so CategoryOf has to tell the cases
// apart. Instrument 16 gives 14, the last place in Folk, and InstrumentAt(14, 7) gives 16 again.
int32_t IndexOf(int32_t instrument)
{
    const int32_t category = CategoryOf(instrument);
    if (category == 0 || category == kDrumKitCategory)
        return 0;
    const auto& titles = TitlesOf(category);
    for (size_t i = 0; i < titles.size(); ++i)
        if (NumberOfTitle(titles[i]) == instrument)
            return static_cast<int32_t>(i);
    return 0;
}

int32_t InstrumentAt(int32_t index, int32_t category)
{
    if (category == kDrumKitCategory)
        return kStandardDrumKit;
    const auto& titles = TitlesOf(category);
    // For category 0 the list fetched holds category titles, not instruments, so the category is
    // checked as well as the index. The negative test comes before the cast, which would turn -1
    // into a huge index.
    if (!ValidCategory(category) || index < 0 || static_cast<size_t>(index) >= titles.size())
        return 0;
    return NumberOfTitle(titles[static_cast<size_t>(index)]);
}

} // namespace InstrumentCategories
