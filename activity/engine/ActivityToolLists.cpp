// The tools an activity offers: the tool list chunk and its writer, the
// palette positions, the play-bar buttons and the keyboard chunks, and the
// set-up that hands them to the bottom panel, the keyboard and the play bar.
//
// Every body is read through the bounded reader: a field is read only when
// it lies wholly inside the body.

#include "activity/engine/Activity.h"
#include "activity/engine/ChordPaletteTable.h"

#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/bytes/ByteOrder.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// The activity that shows no tools at all.
constexpr uint32_t kToolFreeActivityId = 0x3849206E;
constexpr int32_t kToolText = 538;
constexpr int32_t kToolUpArrow = 744;
constexpr int32_t kToolDownArrow = 745;
constexpr int32_t kToolKeyPaletteOpener = 637;
// Definitions with a version below this one are read the old way: dotted value tools also bring
// the code 400 higher, code 526 can bring the miscellaneous symbols, and the chord codes bring
// kOldChordExtras.
constexpr uint16_t kGroupedChordsVersion = 0x6500;
constexpr int32_t kNoArrowsEdition = 60;
constexpr int32_t kSongwritingEditionCode = 235;

int32_t EditionCode()
{
    return Forward(&HubStateReceiver::GetEditionCode);
}

// The high byte goes first, so 547 is written as 0x02 0x23. The caller must provide two writable
// bytes.
void PutBig16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

// The tool sets whose lists the chunk fills (the text tool is a field).
constexpr ToolSetID kListedToolSets[] = {kToolSetAccidentals, kToolSetAction, kToolSetArticulation, kToolSetBarline,
                                         kToolSetChord,       kToolSetClef,   kToolSetKey,          kToolSetMeter,
                                         kToolSetMiscSymbol,  kToolSetNoteRest, kToolSetKeyBuilding};

// The group codes and the tools each stands for, in the order appended.
constexpr int32_t kAccidentalGroup[] = {556, 557, 558, 559, 560, 561};
constexpr int32_t kClefGroup[] = {647, 648, 649, 650, 652, 657, 655, 656, 653, 654, 651};
// The run skips 8, so the group has fifteen tools; 0 is a valid key tool here, not a blank.
constexpr int32_t kKeyGroup[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
constexpr int32_t kChordGroup[] = {572, 573, 574, 575, 576, 577, 578};
constexpr int32_t kOldChordExtras[] = {541, 540, 542, 717};

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

bool Holds(const std::vector<int32_t>& list, int32_t tool)
{
    return std::find(list.begin(), list.end(), tool) != list.end();
}

// Separates a list that stands for the single bar alone from a fuller set. While it holds,
// ReadToolLists adds no second single bar, and HasTool reports the single-bar tool but not code
// 526.
bool IsOnlySingleBar(const std::vector<int32_t>& list)
{
    return list.size() == 1 && list.front() == kToolSingleBar;
}

template <size_t N>
void AppendAll(std::vector<int32_t>& list, const int32_t (&tools)[N])
{
    list.insert(list.end(), std::begin(tools), std::end(tools));
}

// Both ends are included: 668 to 686 gives nineteen tools. A first above last adds nothing.
void AppendRange(std::vector<int32_t>& list, int32_t first, int32_t last)
{
    for (int32_t tool = first; tool <= last; ++tool)
        list.push_back(tool);
}

// The ranges leave out 733 and 740, which gives 14 + 6 + 3 = 23 tools.
void AppendMiscSymbols(std::vector<int32_t>& list)
{
    AppendRange(list, 719, 732);
    AppendRange(list, 734, 739);
    AppendRange(list, 741, 743);
}

bool IsActionTool(int32_t tool)
{
    return InRange(tool, 503, 516) || tool == kToolAutobeam || tool == kToolAutostem;
}

// Adding 400 to a code in these ranges gives 919 to 924 or 927 to 932, codes that IsOtherValueTool
// accepts and BuildDurationLists has lengths for.
bool IsDottedValueTool(int32_t tool)
{
    return InRange(tool, 519, 524) || InRange(tool, 527, 532);
}

bool IsOtherValueTool(int32_t tool)
{
    return tool == 534 || InRange(tool, 643, 646) || tool == 746 || InRange(tool, 919, 925) || InRange(tool, 927, 933);
}

bool IsChordTool(int32_t tool)
{
    return InRange(tool, 540, 542) || InRange(tool, 572, 578) || tool == 717;
}

void ShowButton(int32_t toolSet)
{
    ::SetToolButtonHidden(toolSet, false);
}

// Hands a non-empty list to its palette; the button is hidden exactly when
// the list is empty.
void OfferList(const std::vector<int32_t>& list, int32_t toolSet)
{
    if (!list.empty())
        ::SetToolsList(&list, toolSet);
    ::SetToolButtonHidden(toolSet, list.empty());
}

} // namespace

// ---- 'ETLs' --------------------------------------------------------------------

void Activity::ReadToolLists(const uint8_t* body, int32_t size)
{
    // The tool-free activity leaves before anything is hidden or cleared, so its lists stay as
    // they were. For other activities the lists are emptied before the size check, so a body under
    // five bytes leaves them empty and adds no arrow tools.
    const uint32_t activityId = GetActivityId();
    if (activityId == kToolFreeActivityId)
        return;
    ::HideToolButtons();
    for (ToolSetID toolSet : kListedToolSets)
        ToolList(toolSet).clear();
    playBar.textTool = 0;
    if (size < 5)
        return;
    const bool oldVersion = identity.definitionVersion < kGroupedChordsVersion;
    const uint16_t type = identity.activityType;
    std::vector<int32_t>& actions = ToolList(kToolSetAction);
    std::vector<int32_t>& values = ToolList(kToolSetNoteRest);
    std::vector<int32_t>& barlines = ToolList(kToolSetBarline);
    BoundedReader reader(body, static_cast<size_t>(size));
    reader.Skip(4);
    // A count cut by the body's end is not reached; a count beyond the body
    // stops at its end.
    const int16_t count = reader.ReadS16(0);
    // The count includes the zero entries that ToolListsBody pads with; they match no case and are
    // passed over. A zero or negative count reads no entry.
    for (int16_t i = 0; i < count && reader.Has(2); ++i) {
        const int32_t entry = reader.ReadS16();
        if (IsActionTool(entry)) {
            // The button is shown even for a repeated entry; the check below only keeps the
            // duplicate out of the list.
            ShowButton(kToolSetAction);
            if (Holds(actions, entry))
                continue;
            actions.push_back(entry);
            // For type 31 the stem-down and unbeam tools also bring autostem and autobeam. The
            // Holds test prevents a second copy when the automatic tool was listed earlier, and
            // the duplicate check above catches one listed later.
            if (type == 31 && entry == kToolStemDown && !Holds(actions, kToolAutostem))
                actions.push_back(kToolAutostem);
            if (type == 31 && entry == kToolUnbeam && !Holds(actions, kToolAutobeam))
                actions.push_back(kToolAutobeam);
        } else if (IsDottedValueTool(entry) || IsOtherValueTool(entry)) {
            ShowButton(kToolSetNoteRest);
            playBar.listsNoteRestTools = 1;
            if (Holds(values, entry))
                continue;
            values.push_back(entry);
            // An old 519 also adds 919, and 532 adds 932. BuildDurationLists has lengths only for
            // the higher codes, so without this step old dotted entries would yield no durations.
            if (oldVersion && IsDottedValueTool(entry))
                values.push_back(entry + 400);
        } else if (IsChordTool(entry)) {
            // No button is shown here for a chord tool listed by itself; SetUpToolPalettes shows
            // it later because the list is not empty.
            ToolList(kToolSetChord).push_back(entry);
        } else if (InRange(entry, 562, 566)) {
            ToolList(kToolSetArticulation).push_back(entry);
            ShowButton(kToolSetArticulation);
        } else if (entry == kToolSharpSymbol || entry == kToolFlatSymbol) {
            ToolList(kToolSetKeyBuilding).push_back(entry);
        } else {
            switch (entry) {
            case 517:
                AppendAll(ToolList(kToolSetAccidentals), kAccidentalGroup);
                ShowButton(kToolSetAccidentals);
                break;
            case 526:
                ShowButton(kToolSetBarline);
                // These types get just the single bar, and the break leaves the switch before the
                // old-version step, so code 526 brings them no miscellaneous symbols.
                if (type == 8 || type == 9 || type == 11 || type == 12 || type == 27 || type == 43) {
                    if (!IsOnlySingleBar(barlines))
                        barlines.push_back(kToolSingleBar);
                    break;
                }
                if (type == 31) {
                    // Type 31 gets bar tools from this code only for three activity ids; for its
                    // other ids the button is shown but the list is left as it was.
                    if (activityId >= 0x1C0582ED && activityId <= 0x1C0582EF)
                        AppendRange(barlines, kToolSingleBar, kToolAutobar);
                } else {
                    AppendRange(barlines, kToolSingleBar, type == 1 ? kToolAutobar : kToolDoubleRepeatBar);
                }
                // For old versions code 526 also brings the miscellaneous symbols, which otherwise
                // come only from code 748.
                if (oldVersion) {
                    AppendMiscSymbols(ToolList(kToolSetMiscSymbol));
                    ShowButton(kToolSetMiscSymbol);
                }
                break;
            case kToolText:
                playBar.textTool = kToolText;
                ShowButton(kToolSetText);
                break;
            case 539:
            case 636:
                AppendAll(ToolList(kToolSetChord), kChordGroup);
                if (oldVersion)
                    AppendAll(ToolList(kToolSetChord), kOldChordExtras);
                ShowButton(kToolSetChord);
                break;
            case 547:
                AppendAll(ToolList(kToolSetClef), kClefGroup);
                ShowButton(kToolSetClef);
                break;
            case 548:
                AppendAll(ToolList(kToolSetKey), kKeyGroup);
                ShowButton(kToolSetKey);
                break;
            case 549:
                AppendRange(ToolList(kToolSetMeter), 668, 686);
                ShowButton(kToolSetMeter);
                break;
            case kToolSingleBar:
                if (!IsOnlySingleBar(barlines))
                    barlines.push_back(kToolSingleBar);
                ShowButton(kToolSetBarline);
                break;
            case 748:
                AppendMiscSymbols(ToolList(kToolSetMiscSymbol));
                ShowButton(kToolSetMiscSymbol);
                break;
            default:
                break;
            }
        }
    }
    // The arrows are added even when the body lists no action tool, so outside edition 60 the
    // action list is never empty after a body of five bytes or more.
    if (EditionCode() != kNoArrowsEdition) {
        actions.push_back(kToolUpArrow);
        actions.push_back(kToolDownArrow);
    }
}

// Writes the lists in the form ReadToolLists reads. A grouped set is reduced to its code whatever
// it holds: one clef or all eleven write 547.
std::vector<uint8_t> Activity::ToolListsBody() const
{
    // This counts tools, not entries. No list gives more entries than it has tools, so the entries
    // always fit the space sized from this number.
    size_t count = playBar.textTool != 0 ? 1 : 0;
    for (ToolSetID toolSet : kListedToolSets)
        count += ToolList(toolSet).size();
    if (count == 0)
        return {};
    std::vector<int32_t> entries;
    if (!ToolList(kToolSetAccidentals).empty())
        entries.push_back(517);
    const auto appendList = [&entries](const std::vector<int32_t>& list) {
        entries.insert(entries.end(), list.begin(), list.end());
    };
    appendList(ToolList(kToolSetAction));
    appendList(ToolList(kToolSetArticulation));
    const std::vector<int32_t>& barlines = ToolList(kToolSetBarline);
    // One bar tool is written as the single-bar code and several as 526, which ReadToolLists
    // expands again according to the activity type.
    if (!barlines.empty())
        entries.push_back(barlines.size() == 1 ? kToolSingleBar : 526);
    appendList(ToolList(kToolSetChord));
    const std::pair<ToolSetID, int32_t> groups[] = {
        {kToolSetClef, 547}, {kToolSetKey, 548}, {kToolSetMeter, 549}, {kToolSetMiscSymbol, 748}};
    for (const auto& [toolSet, code] : groups)
        if (!ToolList(toolSet).empty())
            entries.push_back(code);
    appendList(ToolList(kToolSetNoteRest));
    appendList(ToolList(kToolSetKeyBuilding));
    if (playBar.textTool != 0)
        entries.push_back(static_cast<int32_t>(playBar.textTool));
    // The body keeps room for every tool: what the group codes leave over is zero.
    std::vector<uint8_t> out(2 * count + 8, 0);
    // The first two words are the four bytes ReadToolLists skips. With only the eleven clefs
    // listed, count is 11 and the body is 30 bytes: 547 at byte 6, then ten zero entries and two
    // spare bytes.
    PutBig16(out.data(), 1);
    PutBig16(out.data() + 2, 1);
    PutBig16(out.data() + 4, static_cast<uint16_t>(count));
    for (size_t i = 0; i < entries.size(); ++i)
        PutBig16(out.data() + 6 + 2 * i, static_cast<uint16_t>(entries[i]));
    return out;
}

// ---- 'TPPs', 'UABn' --------------------------------------------------------------

void Activity::ReadPalettePositions(const uint8_t* body, int32_t size)
{
    BoundedReader reader(body, size > 0 ? static_cast<size_t>(size) : 0);
    // Only whole entries: the writer's trailing zero bytes hold none.
    while (reader.Has(12)) {
        // All three values are read before the range test, so a rejected entry does not shift the
        // reading of the next one.
        const uint32_t toolSet = reader.ReadU32();
        const uint32_t x = reader.ReadU32();
        const uint32_t y = reader.ReadU32();
        if (toolSet < 2001 || toolSet > 2014)
            continue;
        // The first position for a tool set stays and later entries for it are ignored. Positions
        // held before the call count too, as the list is not cleared here.
        const bool known = std::any_of(playBar.viewPositions.begin(), playBar.viewPositions.end(),
                                       [toolSet](const ViewPosition& p) { return p.viewId == static_cast<int32_t>(toolSet); });
        if (!known)
            playBar.viewPositions.push_back(
                ViewPosition{static_cast<int32_t>(toolSet), static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
}

void Activity::ReadPlayBarButtons(const uint8_t* body, int32_t size)
{
    // Set before any length check, so even an empty body counts as a play-bar chunk.
    identity.hasPlayBarChunk = 1;
    BoundedReader reader(body, size > 0 ? static_cast<size_t>(size) : 0);
    if (!reader.Has(2))
        return;
    const int16_t count = reader.ReadS16();
    playBar.playBarButtonCount = static_cast<uint32_t>(std::max<int16_t>(count, 0));
    // The task slots are filled whatever the count says, so the labels start at a fixed place
    // after them. A body that ends early leaves the remaining slots unchanged and gives no labels.
    for (uint16_t& task : playBar.playBarTasks) {
        if (!reader.Has(2))
            return;
        task = reader.ReadU16();
        if (task == kTaskNextExample)
            playBar.nextExampleButtonPresent = 1;
    }
    if (size < 15)
        return;
    for (int16_t button = 0; button < count && reader.Has(2); ++button) {
        // Only the first six labels have a row; later ones are read and dropped.
        uint16_t* row = button < 6 ? playBar.playBarLabels[button] : nullptr;
        size_t kept = 0;
        while (reader.Has(2)) {
            const uint16_t unit = reader.ReadU16();
            if (unit == 0)
                break;
            // A long label is read up to its zero though only 31 units are kept, so the next label
            // starts in the right place: of 40 units the last 9 are dropped. The terminator then
            // goes to index 31 at the highest.
            if (row && kept < 31)
                row[kept++] = unit;
        }
        if (row)
            row[kept] = 0;
    }
}

// ---- keyboard chunks ---------------------------------------------------------------

namespace {

// Values above 3 become 0, so an unknown value in a chunk still gives a kind from 0 to 3.
uint16_t KindOrPiano(uint32_t value)
{
    return value <= 3 ? static_cast<uint16_t>(value) : 0;
}

bool UsesEnharmonicKeyboard(uint32_t activityId)
{
    constexpr uint32_t ids[] = {0x35900245, 0x35900246, 0x3590C823, 0x217807AA, 0x43DFB94B, 0x44126091, 0x9FBD84AC};
    return std::find(std::begin(ids), std::end(ids), activityId) != std::end(ids);
}

} // namespace

void Activity::ReadKeyboardSettings(const uint8_t* body, int32_t size)
{
    // Marks the settings as given whatever the body's length, so ApplyKeyboardSettings will not
    // put its defaults over them. Fields past the end of a short body keep their earlier values.
    identity.keyboardSettingsGiven = 1;
    BoundedReader reader(body, size > 0 ? static_cast<size_t>(size) : 0);
    if (reader.Has(2)) {
        timers.keyboardStyle = KindOrPiano(reader.ReadU16());
        if (reader.Has(1))
            timers.keyboardLatch = reader.ReadU8();
        uint8_t* const flags[] = {&timers.keyboardOption1, &timers.keyboardOption2, &timers.keyboardOption3,
                                  &timers.mouseEntryDisabled};
        for (uint8_t* flag : flags)
            if (reader.Has(1))
                *flag = reader.ReadU8() != 0 ? 1 : 0;
        if (reader.Has(1))
            timers.keyLabelStyle = KindOrPiano(reader.ReadU8());
        if (reader.Has(1))
            timers.keyboardOption4 = reader.ReadU8();
        if (reader.Has(1))
            timers.keyboardOption5 = reader.ReadU8();
    }
    // Comes after the body is read so that style 1 wins over the stored style for these
    // activities; it applies to an empty body too.
    if (UsesEnharmonicKeyboard(GetActivityId()))
        timers.keyboardStyle = 1;
}

void Activity::ReadOldKeyboardSettings(const uint8_t* body, int32_t size)
{
    // This layout uses 16-bit fields in another order: the latch at byte 0, four flags at 2 to 8,
    // the label style at 10, two bytes passed over, and the keyboard style at 14. The style is
    // therefore read only from a body of at least 16 bytes.
    identity.keyboardSettingsGiven = 1;
    BoundedReader reader(body, size > 0 ? static_cast<size_t>(size) : 0);
    if (!reader.Has(2))
        return;
    timers.keyboardLatch = reader.ReadU16();
    uint8_t* const flags[] = {&timers.keyboardOption1, &timers.keyboardOption2, &timers.keyboardOption3,
                              &timers.mouseEntryDisabled};
    for (uint8_t* flag : flags) {
        if (!reader.Has(2))
            return;
        *flag = reader.ReadU16() != 0 ? 1 : 0;
    }
    if (!reader.Has(2))
        return;
    timers.keyLabelStyle = KindOrPiano(reader.ReadU16());
    reader.Skip(2);
    if (reader.Has(2))
        timers.keyboardStyle = KindOrPiano(reader.ReadU16());
}

void Activity::ReadKeyboardCodes(const uint8_t* body, int32_t size)
{
    BoundedReader reader(body, size > 0 ? static_cast<size_t>(size) : 0);
    // Later codes win: 301 followed by 307 ends with style 1. A zero stops the scan, and codes not
    // named here change nothing. The current style is handed on even if no code matched.
    while (reader.Has(2)) {
        const uint16_t code = reader.ReadU16();
        if (code == 0)
            break;
        if (code == 301 || code == 310 || code == 501 || code == 634)
            timers.keyboardStyle = 0;
        else if (code == 307)
            timers.keyboardStyle = 1;
    }
    ::ChangeKeyboardStyle(timers.keyboardStyle);
}

void Activity::ApplyKeyboardSettings()
{
    // The defaults apply only when neither settings reader has run. keyboardStyle is not among
    // them, so a style chosen by ReadKeyboardCodes survives this step.
    if (!identity.keyboardSettingsGiven) {
        timers.keyboardLatch = 0;
        timers.keyLabelStyle = 0;
        timers.keyboardOption4 = 0;
        timers.keyboardOption2 = 0;
        timers.mouseEntryDisabled = 0;
        timers.keyboardOption1 = 1;
        timers.keyboardOption3 = 1;
    }
    // For this edition the default keyboard type and labeling replace the styles even when a chunk
    // gave them; the latch is not affected.
    if (EditionCode() == kSongwritingEditionCode) {
        timers.keyboardStyle = KindOrPiano(static_cast<uint32_t>(::GetDefaultKeyboardType()));
        timers.keyLabelStyle = KindOrPiano(static_cast<uint32_t>(::GetDefaultKeyboardLabeling()));
    }
    ::ChangeKeyboardStyle(timers.keyboardStyle);
    ::SetKeyboardLabelStyle(timers.keyLabelStyle);
    ::SetKeyboardLatch(timers.keyboardLatch);
}

// ---- palettes --------------------------------------------------------------------

TaskOutcome Activity::SetUpToolPalettes()
{
    ::HideToolButtons();
    ::RemoveAllToolPalettes();
    // Leaving only after the two calls above keeps the buttons hidden and the palettes removed for
    // this activity.
    if (GetActivityId() == kToolFreeActivityId)
        return TaskOutcome{};
    const uint16_t type = identity.activityType;
    const std::vector<int32_t>& clefs = ToolList(kToolSetClef);
    if (!clefs.empty())
        ::SetToolsList(&clefs, kToolSetClef);
    ::SetToolButtonHidden(kToolSetClef, clefs.empty());
    OfferList(ToolList(kToolSetMeter), kToolSetMeter);
    const std::vector<int32_t>& keys = ToolList(kToolSetKey);
    OfferList(keys, kToolSetKey);
    // The opener has to be first in the list; anywhere else the key palette is offered but not
    // opened here.
    if (!keys.empty() && keys.front() == kToolKeyPaletteOpener)
        ::ShowToolPalette(kToolSetKey);
    const std::vector<int32_t>& values = ToolList(kToolSetNoteRest);
    OfferList(values, kToolSetNoteRest);
    // Type 1 is offered the tools without its palette being opened or hidden here. With mouse
    // entry disabled the palette is hidden although its button has just been shown.
    if (!values.empty() && type != 1) {
        if (timers.mouseEntryDisabled)
            ::HideToolPalette(kToolSetNoteRest);
        else
            ::ShowToolPalette(kToolSetNoteRest);
    }
    const std::vector<int32_t>& barlines = ToolList(kToolSetBarline);
    OfferList(barlines, kToolSetBarline);
    if (!barlines.empty() && type != 1)
        ::ShowToolPalette(kToolSetBarline);
    const std::vector<int32_t>& actions = ToolList(kToolSetAction);
    OfferList(actions, kToolSetAction);
    constexpr uint16_t kOpenActionTypes[] = {3, 8, 9, 22, 23, 29, 31, 38, 45};
    if (!actions.empty() && std::find(std::begin(kOpenActionTypes), std::end(kOpenActionTypes), type) != std::end(kOpenActionTypes))
        ::ShowToolPalette(kToolSetAction);
    OfferList(ToolList(kToolSetAccidentals), kToolSetAccidentals);
    OfferList(ToolList(kToolSetMiscSymbol), kToolSetMiscSymbol);
    const std::vector<int32_t>& chords = ToolList(kToolSetChord);
    if (!chords.empty())
        BuildDiatonicChordPalette();
    OfferList(chords, kToolSetChord);
    ::SetToolButtonHidden(kToolSetText, playBar.textTool == 0);
    OfferList(ToolList(kToolSetArticulation), kToolSetArticulation);
    SetKeyboardOctaveControlHidden(false);
    ::SetZoomSliderHidden(false);
    // Reads the note and rest list, so it has to run again whenever that list changes.
    BuildDurationLists();
    return TaskOutcome{};
}

void Activity::BuildDiatonicChordPalette()
{
    // The palette owns its chords through raw pointers, so the old ones are deleted before the
    // vector is cleared; clearing alone would leak them.
    for (ChordObject* chord : playBar.chordPalette)
        delete chord;
    playBar.chordPalette.clear();
    // This overwrites music.questionKey with the song's active key. Without a song, the key
    // already there is used for the palette.
    if (songs.song)
        songs.song->GetActiveKey(&music.questionKey);
    playBar.paletteKey = music.questionKey;
    const int32_t tonic = GetKeyTonic(&music.questionKey);
    // Scales above 2 share a row: scale 5 reads row 2 of both tables.
    const int row = std::min<int>(music.questionKey.scale, 2);
    for (int degree = 0; degree < 7; ++degree) {
        auto* chord = new ChordObject();
        chord->SetChord(tonic + kPaletteRootOffsets[row][degree], kPaletteChordTypes[row][degree]);
        chord->UpdateName();
        chord->SetSong(nullptr);
        playBar.chordPalette.push_back(chord);
    }
}

void Activity::BuildDurationLists()
{
    // A tool's offset from the first code in its row picks the length: note 921 is 921 - 919 = 2,
    // which gives 22680 ticks, and rest 929 gives the same. count limits the range, so 925 has no
    // length although it is a value tool.
    struct Value {
        int32_t firstNote;
        int32_t firstRest;
        uint32_t ticks[7];
        int count;
    };
    // Each length in the 919 row is one and a half times its neighbour in the 1319 row, as 90720
    // is to 60480. The 643 and 1043 rows hold double those two first values. No code falls in two
    // rows, so a tool adds at most one duration.
    static constexpr Value kValues[] = {
        {919, 927, {90720, 45360, 22680, 11340, 5670, 2835, 0}, 6},
        {1319, 1327, {60480, 30240, 15120, 7560, 3780, 1890, 945}, 7},
        {643, 645, {181440}, 1},
        {1043, 1045, {120960}, 1},
    };
    playBar.noteDurations.clear();
    playBar.restDurations.clear();
    for (const int32_t tool : ToolList(kToolSetNoteRest)) {
        for (const Value& value : kValues) {
            if (InRange(tool, value.firstNote, value.firstNote + value.count - 1))
                playBar.noteDurations.push_back(value.ticks[tool - value.firstNote]);
            else if (InRange(tool, value.firstRest, value.firstRest + value.count - 1))
                playBar.restDurations.push_back(value.ticks[tool - value.firstRest]);
        }
    }
    // Both lists run from shortest to longest, and repeated lengths are kept.
    std::sort(playBar.noteDurations.begin(), playBar.noteDurations.end());
    std::sort(playBar.restDurations.begin(), playBar.restDurations.end());
}

bool Activity::HasTool(int32_t tool) const
{
    const auto& list = [this](ToolSetID toolSet) -> const std::vector<int32_t>& { return ToolList(toolSet); };
    if (InRange(tool, 503, 516) || tool == 535 || tool == 536 || tool == kToolAutobeam || tool == kToolAutostem)
        return Holds(list(kToolSetAction), tool);
    if (IsDottedValueTool(tool) || IsOtherValueTool(tool))
        return Holds(list(kToolSetNoteRest), tool);
    if (IsChordTool(tool))
        return Holds(list(kToolSetChord), tool);
    // The range is answered for the set as a whole: with only 562 listed, 565 is reported as
    // present too.
    if (InRange(tool, 562, 566))
        return !list(kToolSetArticulation).empty();
    switch (tool) {
    case 517:
        return !list(kToolSetAccidentals).empty();
    case 526:
        return list(kToolSetBarline).size() > 1;
    case kToolText:
        return playBar.textTool == kToolText;
    case 547:
        return !list(kToolSetClef).empty();
    case 548:
        return !list(kToolSetKey).empty();
    case 549:
        return !list(kToolSetMeter).empty();
    case 628:
    case kToolSingleBar:
        return IsOnlySingleBar(list(kToolSetBarline));
    case 636: {
        const std::vector<int32_t>& chords = list(kToolSetChord);
        return std::any_of(chords.begin(), chords.end(), [](int32_t t) { return IsChordTool(t) || t == 636; });
    }
    case kToolSharpSymbol:
    case kToolFlatSymbol:
        return !list(kToolSetKeyBuilding).empty();
    case kToolAutobar:
        return Holds(list(kToolSetBarline), kToolAutobar);
    case 748:
        return !list(kToolSetMiscSymbol).empty();
    default:
        return false;
    }
}

void Activity::ClearToolLists()
{
    ::HideToolButtons();
    ::RemoveAllToolPalettes();
    // The action and key-building lists survive this, and so do the text tool and the default clef
    // and key lists.
    for (ToolSetID toolSet : kListedToolSets)
        if (toolSet != kToolSetAction && toolSet != kToolSetKeyBuilding)
            ToolList(toolSet).clear();
}

TaskOutcome Activity::HideEmptyNoteToolButtons()
{
    // This only ever hides buttons; a set that has tools is left as it is.
    if (ToolList(kToolSetClef).empty())
        ::SetToolButtonHidden(kToolSetClef, true);
    if (ToolList(kToolSetKey).empty())
        ::SetToolButtonHidden(kToolSetKey, true);
    return TaskOutcome{};
}

void Activity::SetUpDefaultToolLists()
{
    const uint32_t id = GetActivityId();
    // These two activities get neither the default clefs nor the default keys.
    const bool getsDefaults = id != 0x5756A287 && id != 0xA3A1C1BD;
    std::vector<int32_t>& defaultClefs = playBar.defaultClefTools;
    // The defaults go in only when the activity lists no clefs of its own and none were added
    // before, so a repeated call does not append the eleven clefs twice.
    if (defaultClefs.empty() && ToolList(kToolSetClef).empty() && getsDefaults) {
        AppendAll(defaultClefs, kClefGroup);
        ::SetToolsList(&defaultClefs, kToolSetClef);
        ShowButton(kToolSetClef);
    }
    std::vector<int32_t>& defaultKeys = playBar.defaultKeyTools;
    // The key button is hidden when either key list already has tools. The default key list is
    // handed over in every case, even when it is empty.
    if (defaultKeys.empty() && ToolList(kToolSetKey).empty()) {
        if (getsDefaults) {
            AppendAll(defaultKeys, kKeyGroup);
            ShowButton(kToolSetKey);
        }
    } else {
        ::SetToolButtonHidden(kToolSetKey, true);
    }
    ::SetToolsList(&defaultKeys, kToolSetKey);
}

} // namespace CantavoCore
