// The note and rest panels' controllers: grace, cue and small states, the
// typed fields and their limits, the multi-measure rest, and the change
// reaching the next playback.

#include "tests/panels/items/PanelFixture.h"

#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "panels/items/NoteRestControllers.h"
#include "playback/PlayEvent.h"
#include "playback/PlayRecord.h"

using namespace ItemPanels;
using CantavoCore::StaffItem;
using CantavoCore::StaffItemNote;

namespace {

// Gives nullptr when the kind is absent. Callers use the result directly, so a script must hold an
// item of the kind asked for.
StaffItem* FirstOfKind(const std::vector<StaffItem*>& items, int kind)
{
    for (StaffItem* item : items)
        if (item->kind == kind)
            return item;
    return nullptr;
}

// Small and grace notes share this bit. The note's graceMode tells them apart: 0 is merely small,
// any of 2, 3 or 4 is a grace note.
constexpr uint32_t kSmall = CantavoCore::kItemGrace;
constexpr uint32_t kCue = CantavoCore::kItemCue;

} // namespace

TEST_F(PanelFixture, GraceCueAndSmallBoxesFollowTheirRules)
{
    // One row sets the flag bits and graceMode, presses one box, then lists the stored state and
    // what the five boxes show. In the rows graceMode 2 is a plain grace note, 3 one with a slash
    // and 4 one that sounds at the following note.
    struct Case {
        const char* what;
        uint32_t bits;
        int16_t graceMode;
        bool (NoteController::*action)();
        uint32_t bitsAfter;
        int16_t graceModeAfter;
        bool cue, grace, atFollowing, slash, small;
    };
    // A cue note carries both bits with graceMode 0, and its small box reads off although the
    // small bit is set. So pressing small on a cue note turns small on: the cue bit goes and the
    // small bit stays. Pressing cue again clears both bits.
    const Case cases[] = {
        {"slash on a plain note", 0, 0, &NoteController::ToggleSlash, kSmall, 3, false, true, false, true, true},
        {"slash off again", kSmall, 3, &NoteController::ToggleSlash, kSmall, 2, false, true, false, false, true},
        {"at following on a plain note", 0, 0, &NoteController::ToggleSoundsAtFollowing, kSmall, 4, false, true,
         true, false, true},
        {"at following off", kSmall, 4, &NoteController::ToggleSoundsAtFollowing, kSmall, 2, false, true, false,
         false, true},
        {"cue on a grace note", kSmall, 2, &NoteController::ToggleCue, kSmall | kCue, 0, true, false, false, false,
         false},
        {"cue on a small note", kSmall, 0, &NoteController::ToggleCue, kSmall | kCue, 0, true, false, false, false,
         false},
        {"cue off a cue note", kSmall | kCue, 0, &NoteController::ToggleCue, 0, 0, false, false, false, false, false},
        {"small off a cue note", kSmall | kCue, 0, &NoteController::ToggleSmall, kSmall, 0, false, false, false,
         false, true},
        {"small off a small note", kSmall, 0, &NoteController::ToggleSmall, 0, 0, false, false, false, false, false},
        {"grace on a cue note", kSmall | kCue, 0, &NoteController::ToggleGrace, kSmall, 2, false, true, false, false,
         true},
        {"grace off", kSmall, 3, &NoteController::ToggleGrace, 0, 0, false, false, false, false, false},
    };
    // A grace note is drawn small too: its small box is on.
    for (const Case& c : cases) {
        // Score appends another staff to the same song, so each row works on a fresh note and
        // nothing leaks from the row before.
        auto* note = CantavoCore::AsNote(FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemNote));
        // Just the two bits under test are replaced; the note's other flags stay as the score made
        // them.
        note->flags = (note->flags & ~(kSmall | kCue)) | c.bits;
        note->graceMode = c.graceMode;
        NoteController panel(note);
        // The action is a pointer to a member function, called on this panel. It must report
        // success before the stored state is worth comparing.
        ASSERT_TRUE((panel.*c.action)()) << c.what;
        EXPECT_EQ(note->flags & (kSmall | kCue), c.bitsAfter) << c.what;
        EXPECT_EQ(note->graceMode, c.graceModeAfter) << c.what;
        EXPECT_EQ(panel.IsCue(), c.cue) << c.what;
        EXPECT_EQ(panel.IsGrace(), c.grace) << c.what;
        EXPECT_EQ(panel.SoundsAtFollowing(), c.atFollowing) << c.what;
        EXPECT_EQ(panel.HasSlash(), c.slash) << c.what;
        EXPECT_EQ(panel.IsSmall(), c.small) << c.what;
    }
}

TEST_F(PanelFixture, TypedNoteFieldsAreCutToTheirLimits)
{
    auto* note = CantavoCore::AsNote(FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemNote));
    NoteController panel(note);
    // Typing stops at 100, and the value returned for the field is the one stored on the note.
    EXPECT_EQ(panel.TypeVolume(L"150"), 100);
    EXPECT_EQ(note->Rare().velocity, 100);
    ASSERT_TRUE(panel.SetVolume(150)); // the slider reaches further
    EXPECT_EQ(note->Rare().velocity, 150);
    // Text with no leading number counts as 0 and is not refused.
    EXPECT_EQ(panel.TypeVolume(L"abc"), 0);
    // Tuning runs from -100 to 100 cents, so -250 ends at the lower limit.
    EXPECT_EQ(panel.TypeTuning(L"-250"), -100);
    EXPECT_EQ(note->Rare().cents, -100);
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(panel.TypeTuning(L" 35x"), 35);

    // Instrument 0 stands for no change and has its own name; real instruments are 1 to 128, so
    // 200 becomes 128 and -5 becomes 0.
    EXPECT_EQ(panel.TypeInstrument(L"0"), 0);
    EXPECT_EQ(panel.InstrumentName(), L"(no change)");
    EXPECT_EQ(panel.TypeInstrument(L"200"), 128);
    EXPECT_EQ(note->GetInstrumentChange(), 128);
    EXPECT_NE(panel.InstrumentName(), L"(no change)");
    EXPECT_FALSE(panel.InstrumentName().empty());
    EXPECT_EQ(panel.TypeInstrument(L"-5"), 0);
    EXPECT_EQ(note->GetInstrumentChange(), 0);

    EXPECT_EQ(panel.TypeAlternatePitch(L"eb4"), 195);
    EXPECT_EQ(note->Rare().alternatePitch, 195);
    // A letter without an octave is accepted as well and gets a value of its own.
    EXPECT_EQ(panel.TypeAlternatePitch(L"C"), 18);
    // Unreadable text stores 0, which means no alternate pitch, and the field then shows nothing.
    EXPECT_EQ(panel.TypeAlternatePitch(L"zz"), 0);
    EXPECT_EQ(panel.AlternateText(), L"");
}

TEST_F(PanelFixture, ANegativeBeatShowsAndStoresZero)
{
    StaffItem* note = FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemNote);
    note->beatNumber = -4;
    NoteController panel(note);
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix; the track number after it is left open.
    EXPECT_EQ(panel.BeatText().rfind(L"Beat number: 0 Track: ", 0), 0u);
    // The item itself is corrected from -4 to 0, not just the text shown.
    EXPECT_EQ(note->beatNumber, 0);
}

TEST_F(PanelFixture, HeadOffsetsAndMarksToggleAsTheBoxesSay)
{
    auto* note = CantavoCore::AsNote(FirstOfKind(Score("clef key 4/4 q q q q |"), CantavoCore::kStaffItemNote));
    NoteController panel(note);
    // Left and right are the two signs of one offset, so choosing one side necessarily drops the
    // other.
    panel.ChooseOffsetLeft();
    EXPECT_EQ(note->headOffset, -12);
    panel.ChooseOffsetRight();
    EXPECT_EQ(note->headOffset, 12);
    EXPECT_FALSE(panel.OffsetLeft());
    EXPECT_TRUE(panel.OffsetRight());

    // A different mark is put in first to show that the red circle replaces it: 0x40 becomes
    // 0x800, not 0x840. Switching the circle off gives 0 and does not bring 0x40 back.
    note->SetMark(&CantavoCore::StaffItemMarks::markBits, 0x40);
    panel.ToggleRedCircle();
    EXPECT_EQ(note->Marks().markBits, 0x800);
    panel.ToggleRedCircle();
    EXPECT_EQ(note->Marks().markBits, 0);
    panel.ToggleBlueCircle();
    EXPECT_TRUE(panel.HasBlueCircle());

    // Each toggle runs twice and must return the exact word, so the next one in the list starts
    // from the same flags.
    const uint32_t before = note->flags;
    for (auto toggle : {&NoteController::ToggleInvisible, &NoteController::TogglePrecautionary,
                        &NoteController::ToggleStemless, &NoteController::ToggleCarriesFlag,
                        &NoteController::ToggleHeadFlip, &NoteController::TogglePercussionHead}) {
        (panel.*toggle)();
        EXPECT_NE(note->flags, before);
        (panel.*toggle)();
        EXPECT_EQ(note->flags, before);
    }
}

TEST_F(PanelFixture, ANoteVolumeChangedInThePanelReachesTheNextPlayback)
{
    std::vector<StaffItem*> items = Score("clef key 4/4 q q q q |");
    auto* note = CantavoCore::AsNote(FirstOfKind(items, CantavoCore::kStaffItemNote));
    // The staff volume scales the notes' own velocities as a percentage, so a value other than 100
    // shows that both take part. The layout is redone before the first play record is asked for.
    staff->volume = 110;
    song->RelayoutAll();
    // Walks the time slots until the first one without events, follows the chain inside each slot,
    // and returns the velocity of the first note-on, or -1 if there is none. It asks the song for
    // the record on each call, so it never holds on to an outdated one.
    auto firstVelocity = [this] {
        CantavoCore::PlayRecord* record = song->GetPlayRecord(0);
        for (int32_t s = 0; CantavoCore::PlayEvent* e = record->GetEventsAt(s); ++s)
            for (; e; e = e->next)
                if (e->kind == CantavoCore::kPlayEventNoteOn)
                    return e->GetVelocity();
        return -1;
    };
    // An untouched note has velocity 100, and 110 percent of that is 110.
    EXPECT_EQ(firstVelocity(), 110);
    ClearFlags();
    NoteController panel(note);
    ASSERT_TRUE(panel.SetVolume(50));
    EXPECT_EQ(song->unsaved, 1);
    // 110 percent of 50 is 55. The old 110 here would mean that the change had not made the song
    // rebuild its play record.
    EXPECT_EQ(firstVelocity(), 55);
}

TEST_F(PanelFixture, TheNoteButtonsOfSelectedNotesCopyThisNote)
{
    std::vector<StaffItem*> items = Score("clef key 4/4 q q q q |");
    std::vector<StaffItem*> notes;
    for (StaffItem* item : items)
        if (item->kind == CantavoCore::kStaffItemNote)
            notes.push_back(item);
    // The source, notes[0], is not selected; notes[1] is left out as well and shows that
    // unselected notes stay untouched.
    notes[2]->Select();
    notes[3]->Select();
    NoteController panel(notes[0]);
    panel.SetVolume(70);
    // Slash also makes the source a grace note, which is the state copied below.
    panel.ToggleSlash();
    // Volume and grace or cue state are copied by separate buttons, so both are pressed.
    ASSERT_TRUE(panel.ApplyVolumeToSelected());
    ASSERT_TRUE(panel.ApplyGraceCueToSelected());
    EXPECT_EQ(CantavoCore::AsNote(notes[3])->Rare().velocity, 70);
    EXPECT_TRUE(notes[3]->IsGrace());
    EXPECT_EQ(CantavoCore::AsNote(notes[1])->Rare().velocity, 100);
    EXPECT_FALSE(notes[1]->IsGrace());
}

// ---- rest ---------------------------------------------------------------------------------------

TEST_F(PanelFixture, ATypedRestCountMakesAMultiMeasureRestWithinItsLimits)
{
    struct Case {
        const wchar_t* typed;
        int count;
    };
    // The count is held between 1 and 999: "0" and the unreadable "x" give 1, and 5000 gives 999.
    for (const Case& c : {Case{L"0", 1}, Case{L"x", 1}, Case{L"5000", 999}, Case{L"12", 12}}) {
        StaffItem* rest = FirstOfKind(Score("clef key 4/4 -w | -w |"), CantavoCore::kStaffItemRest);
        RestController panel(rest);
        ClearFlags();
        EXPECT_EQ(panel.TypeCount(c.typed), c.count);
        EXPECT_EQ(rest->GetRestBarCount(), c.count);
        // Typing any count makes the rest a multi-measure one, even a count of 1.
        EXPECT_EQ(rest->itemCode, CantavoCore::kRestCodeMultiMeasure);
        EXPECT_TRUE(panel.IsMultiMeasure());
        EXPECT_EQ(song->unsaved, 1);
        EXPECT_EQ(song->changed, 1);
    }
}

TEST_F(PanelFixture, TheMultiMeasureBoxOffGivesAWholeRestAndAFullMeasureRelaysOut)
{
    StaffItem* rest = FirstOfKind(Score("clef key 4/4 -w | -w |"), CantavoCore::kStaffItemRest);
    RestController panel(rest);
    // Typing a count first makes the rest multi-measure, so the toggle that follows switches it
    // off.
    panel.TypeCount(L"4");
    ASSERT_TRUE(panel.ToggleMultiMeasure());
    // The code after switching off is that of a whole rest, whatever the count was.
    EXPECT_EQ(rest->itemCode, 177);
    EXPECT_FALSE(panel.IsMultiMeasure());

    // This score goes on a second staff; a quarter rest is used so that the full-measure value
    // differs from its written one.
    StaffItem* quarter = FirstOfKind(Score("clef key 4/4 -q q q q |"), CantavoCore::kStaffItemRest);
    RestController full(quarter);
    ASSERT_TRUE(full.ChooseFullMeasureValue(true));
    EXPECT_TRUE(quarter->flags & CantavoCore::kItemRestState);
    EXPECT_TRUE(full.HasFullMeasureValue());
    ASSERT_TRUE(full.ChooseFullMeasureValue(false));
    EXPECT_FALSE(full.HasFullMeasureValue());
}

TEST_F(PanelFixture, InvisibleAndSmallRestTogglesRestoreTheFlags)
{
    StaffItem* rest = FirstOfKind(Score("clef key 4/4 -q q q q |"), CantavoCore::kStaffItemRest);
    RestController panel(rest);
    const uint32_t before = rest->flags;
    // Both toggles are on together before either goes off, so one that disturbed the other's bit
    // would show in the final flags.
    panel.ToggleInvisible();
    EXPECT_TRUE(panel.IsInvisible());
    panel.ToggleSmall();
    EXPECT_TRUE(panel.IsSmall());
    panel.ToggleInvisible();
    panel.ToggleSmall();
    EXPECT_EQ(rest->flags, before);
}
