// The expected performance of an example, the end of a playback, the
// playback display flags, the results hand-off and the challenge button.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "students/StudentReport.h"
#include "playback/PlayRecord.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace CantavoCore {

namespace {
// Ticks of a quarter note: a tick count times the ms of a quarter over this
// gives milliseconds.
constexpr int64_t kQuarterTicks = 15120;
constexpr int32_t kStaffTopLine = 91;
// Stands in for the first system's height when the song's layout has no systems yet.
constexpr int32_t kDefaultFirstSystemHeight = 250;
constexpr uint32_t kNoReportActivityId = 0x3849206E;

// The slot's event as the expected performance sees it: an instrument
// change stands for the event after it.
PlayEvent* SlotEvent(const PlayRecord& record, int32_t slot)
{
    // The look-ahead is a single step: an instrument change with nothing after it is returned as
    // it is and counts as neither note nor rest. Null means no event in the slot, and that ends
    // the callers' loops.
    PlayEvent* event = record.GetEventsAt(slot);
    if (event && event->kind == kPlayEventInstrumentChange && event->next)
        event = event->next;
    return event;
}

// The item is part of the test, so callers may use event->item as soon as this is true.
// IsRestEvent gives no such promise.
bool IsNoteOn(const PlayEvent* event)
{
    return event->kind == kPlayEventNoteOn && event->item;
}

bool IsRestEvent(const PlayEvent* event)
{
    return event->kind == kPlayEventRest;
}

// The length of a note tied on: its own and that of each note of the
// following slots it is tied into, up to the first that is not tied on.
int64_t TiedDuration(const PlayRecord& record, int32_t slot, const PlayEvent* first)
{
    int64_t duration = first->length;
    if (!first->item->IsTiedForward())
        return duration;
    // The walk starts at the slot after the note's own, and events of another owner neither add to
    // the length nor end it. A note of 500 tied into 250, itself tied into another 250, gives
    // 1000.
    for (int32_t s = slot + 1; PlayEvent* event = record.GetEventsAt(s); ++s) {
        for (; event; event = event->next) {
            if (event->owner != first->owner)
                continue;
            // A rest of the same owner ends the chain even if the note before it was marked as
            // tied on.
            if (IsRestEvent(event))
                return duration;
            if (!IsNoteOn(event))
                continue;
            if (event->item->IsTiedBackward())
                duration += event->length;
            if (!event->item->IsTiedForward())
                return duration;
        }
    }
    // Reached when the record ends while the last note is still tied forward; the sum so far
    // stands.
    return duration;
}
} // namespace

// Goes over the play record twice: first to count and set the possible points, then to build one
// ExpectedEvent for each note or rest the input is compared with. Without a song the list and the
// count are left empty and the other fields keep their values.
void Activity::PrepareExpectedEvents()
{
    // 1.
    exercise.expectedEvents.clear();
    exercise.expectedNoteCount = 0;
    Song* song = songs.song;
    if (!song)
        return;
    song->ClearMarks();
    exercise.beatLength = song->GetBeatPeriodAt(1);
    exercise.firstInputTime = 0;
    exercise.previousInputTime = 0;
    exercise.lastReleaseTime = 0;
    exercise.lastMatchedIndex = 0;
    exercise.answered = 0;
    // 2. Five twelfths, an eighth or a sixth of a quarter.
    const int32_t q = song->playback.tempoPeriod;
    // With a quarter of 600 this gives 100, mode 4 gives 250 and mode 6 gives 75. Mode 4
    // multiplies before it divides, so the integer division loses less.
    int32_t tolerance = q / 6;
    if (exercise.inputTimingMode == 4)
        tolerance = 5 * q / 12;
    else if (exercise.inputTimingMode == 6)
        tolerance = q / 8;
    // 3.
    song->MuteInactiveStaves();
    // Muting and marking come before GetPlayRecord, so the record is asked for with the inactive
    // staves silent.
    song->MarkChanged();
    const PlayRecord* record = song->GetPlayRecord(1);
    // Each return from here on must call this first, or the staves muted above stay muted.
    auto finish = [song] {
        song->UnmuteMutedStaves();
        song->MarkChanged();
    };
    if (!record) {
        finish();
        return;
    }
    // 4.
    uint32_t scoring = 0;
    bool started = false;
    for (int32_t slot = 0; PlayEvent* event = SlotEvent(*record, slot); ++slot) {
        // Rests before the first sounding note are not counted. The slots rest, note, rest, note,
        // tied-on note give a count of 3, of which 2 score.
        started = started || IsNoteOn(event);
        if (!started)
            continue;
        if (IsNoteOn(event) && !event->item->IsTiedBackward()) {
            ++exercise.expectedNoteCount;
            ++scoring;
        } else if (IsRestEvent(event)) {
            ++exercise.expectedNoteCount;
        }
    }
    // 5-6.
    if (exercise.expectedNoteCount == 0) {
        finish();
        return;
    }
    // Only notes earn points: 8 notes and 3 rests at 5 points a note give 40, though
    // expectedNoteCount is 11.
    results.possiblePoints = scoring * exercise.pointsPerNote;
    exercise.currentEventIndex = 0;
    // 7.
    const uint16_t type = identity.activityType;
    // Other types get no entry for a rest, though the count above includes it, so expectedEvents
    // can be shorter than expectedNoteCount.
    const bool restRecords = type >= 8 && type <= 12;
    started = false;
    uint64_t previousStart = 0;
    for (int32_t slot = 0; PlayEvent* event = SlotEvent(*record, slot); ++slot) {
        const bool note = IsNoteOn(event);
        if (!started && note) {
            started = true;
            // Makes the gap of the first note 0.
            previousStart = event->time;
        }
        if (!started)
            continue;
        const bool rest = IsRestEvent(event) && event->item;
        // A rest passes only for the types that record rests. Anything else must be a note that
        // begins its sound; a tied-on note is left out because its length goes into the duration
        // of the note it continues.
        if (rest ? !restRecords : (!note || event->item->IsTiedBackward()))
            continue;
        StaffItem* item = event->item;
        // The beat number is used for the tempo lookup below, so a negative one is set to 0 in the
        // item itself.
        if (item->beatNumber < 0)
            item->beatNumber = 0;
        auto expected = std::make_unique<ExpectedEvent>();
        expected->kind = note ? ExpectedEvent::kNote : ExpectedEvent::kRest;
        expected->expectedPitch = note ? static_cast<uint32_t>(event->pitch) : 0;
        expected->expectedGap = static_cast<uint32_t>(event->time - previousStart);
        // The product is made in 64 bits before the division. An offset of 7560 ticks at 500 ms a
        // quarter gives 250 ms.
        expected->expectedOffset = static_cast<uint32_t>(
            int64_t{item->GetBeatOffset()} * song->GetTempoAt(item->beatNumber) / kQuarterTicks);
        expected->expectedDuration =
            static_cast<uint32_t>(note ? TiedDuration(*record, slot, event) : event->length);
        // A rest gets twice the tolerance of the mode, and a tuplet note a sixth of a quarter
        // whatever the mode. With a quarter of 600 in mode 4 that is 500 for a rest, 100 for a
        // tuplet note and 250 for other notes.
        if (!note)
            expected->tolerance = static_cast<uint32_t>(2 * tolerance);
        else if (item->IsTuplet())
            expected->tolerance = static_cast<uint32_t>(q / 6);
        else
            expected->tolerance = static_cast<uint32_t>(tolerance);
        expected->ownerStaff = event->staff;
        (note ? expected->noteItem : expected->restItem) = item;
        exercise.expectedEvents.push_back(std::move(expected));
        // Rests do not move the reference. With notes at 1000 and 1500 and a rest at 1250, the
        // rest has a gap of 250 and the second note one of 500.
        if (note)
            previousStart = event->time;
    }
    // 8.
    exercise.currentEventIndex = 0;
    exercise.previousInputTime = 0;
    finish();
}

// Restores the metronome, play button and song position after any playback, then goes on only if a
// performance was running. The branches that start another pass return early, so the after-play
// action waits until that pass has ended.
void Activity::OnPlaybackEnded()
{
    // 1.
    ::SetMetronomeState(timers.savedMetronomeState != 0);
    ::SetPlayButtonHidden(false);
    // 2.
    Song* song = songs.song;
    if (song) {
        song->playback.playStartCode = 30000;
        song->ScrollToPlayStart();
        song->ClearPositionMarkerItems();
        if (identity.activityType == 33)
            SoundChosenStaff();
    }
    // 3.
    if (!exercise.performanceRunning)
        return;
    // Cleared before the mode is looked at; a branch that begins a new pass sets it again as its
    // last step, so that the end of that pass gets beyond the check above.
    exercise.performanceRunning = 0;
    exercise.passRunning = 0;
    exercise.passCounter = 0;
    exercise.currentEventIndex = exercise.expectedNoteCount;
    switch (exercise.performanceMode) {
    case 7:
        if (!exercise.performanceInput && song) {
            // The example was heard once: now the student's pass.
            song->ClearMarks();
            // Must come before ApplyPlayDisplayFlags: it sets answered to 0, which the display
            // modes depend on, and brings currentEventIndex back from the end to 0.
            PrepareExpectedEvents();
            exercise.performanceInput = 1;
            exercise.passRunning = 1;
            song->MarkChanged();
            song->ResetPlaybackState();
            ApplyPlayDisplayFlags();
            exercise.inputCounter = 0;
            exercise.performanceRunning = 1;
            return;
        }
        if (exercise.performanceInput)
            QueueTask(kTaskEvaluate);
        break;
    case 6:
    case 8:
        if (exercise.performanceInput) {
            QueueTask(kTaskEvaluate);
            break;
        }
        // Nothing was played: the melody is offered for tapping again.
        if (song)
            song->ClearMarks();
        exercise.passRunning = 1;
        DoTask(kTaskTapMelody);
        exercise.performanceRunning = 1;
        return;
    default:
        break;
    }
    // 4.
    switch (exercise.afterPlayAction) {
    // Actions 1 and 2 are used up by one playback, and unknown values are reset too. Actions 3, 4,
    // 5 and 105 stay set for the next playback.
    case 1:
        QueueTask(kTaskNextExample);
        exercise.afterPlayAction = 0;
        break;
    case 2:
        SetDelayedTask(1000, kTaskPlayExample);
        exercise.afterPlayAction = 0;
        break;
    case 3:
    case 105:
        break;
    case 4:
        if (!exercise.answered)
            QueueTask(kTaskEvaluate);
        break;
    case 5:
        ::ShowChoiceBoxes();
        break;
    default:
        exercise.afterPlayAction = 0;
        break;
    }
}

// Staves are numbered from 1, top to bottom. With answerSelector 3 and chosenBox 1, staff 3 is
// sounded, staff 1 silenced and staff 2 left as it was. A selector that matches no staff leaves
// chosenStaff null.
void Activity::SoundChosenStaff()
{
    Song* song = songs.song;
    if (!song)
        return;
    Staff* chosen = nullptr;
    int32_t number = 0;
    for (Staff* staff = song->GetTopStaff(); staff; staff = song->GetNextStaff(staff->yPosition)) {
        ++number;
        if (static_cast<uint32_t>(number) == answerBoxes.answerSelector)
            chosen = staff;
        if (static_cast<uint32_t>(number) == answerBoxes.chosenBox)
            staff->SetSoundOn(false);
    }
    exercise.chosenStaff = chosen;
    // Done after the loop, so the chosen staff sounds even when chosenBox names the same staff and
    // has just silenced it.
    if (chosen)
        chosen->SetSoundOn(true);
    if (!exercise.answered) {
        const Staff* top = song->GetTopStaff();
        // A first system height of 250 and a top staff at 20 give 250 + 20 - 91 = 179.
        const int32_t first = song->layout.systemHeights.empty() ? kDefaultFirstSystemHeight
                                                                 : song->layout.systemHeights.front();
        ::SetNotationStaffY(first + (top ? top->yPosition : 0) - kStaffTopLine);
    } else {
        song->SetBeatMarkerTarget(chosen);
    }
}

// Builds one flag word in layers: the display mode sets the base, the marking mode changes it, and
// the two options each add at most one bit. The order matters, since marking modes 2 and 3 drop
// bits set before them.
void Activity::ApplyPlayDisplayFlags()
{
    Song* song = songs.song;
    if (!song)
        return;
    uint32_t flags = 0;
    switch (exercise.playDisplayMode) {
    case 1:
        flags = 6;
        break;
    case 2:
        flags = 2;
        break;
    case 3:
        flags = exercise.answered ? 6 : 2;
        break;
    case 4:
        flags = 0x8006;
        break;
    default:
        break;
    }
    // Bits 2 and 15 outlast the marking modes: display mode 4 with marking mode 2 turns 0x8006
    // into 0x8005.
    constexpr uint32_t kKeep = (1u << 2) | (1u << 15);
    switch (exercise.playMarkingMode) {
    case 1:
        flags |= 3;
        break;
    case 2:
        flags = (flags & kKeep) | 1;
        break;
    case 3:
        if (identity.activityType == 35 && exercise.answered)
            flags |= 2;
        else
            flags &= kKeep;
        break;
    default:
        break;
    }
    flags &= ~0xF8u;
    // Values 2 to 6 choose one of bits 3 to 7, so 2 gives 0x08 and 6 gives 0x80; other values
    // leave all five clear.
    if (exercise.playDisplayOption1 >= 2 && exercise.playDisplayOption1 <= 6)
        flags |= 1u << (exercise.playDisplayOption1 + 1);
    // Values 1 to 6 choose one of bits 8 to 13, so 1 gives 0x100 and 6 gives 0x2000.
    if (exercise.playDisplayOption2 == 0)
        flags &= ~0x3F00u;
    else if (exercise.playDisplayOption2 <= 6)
        flags |= 1u << (exercise.playDisplayOption2 + 7);
    song->SetPlayDisplayFlags(static_cast<uint16_t>(flags));
}

// Brings points and times up to date first, since the session stamp and the record updates after
// it come from this state. Without a student report the work ends after the stamp, and neither the
// example entry nor the song gets the results.
void Activity::UpdateStudentReport(bool final)
{
    if (GetActivityId() == kNoReportActivityId)
        return;
    // 1.
    GetCurrentDateTime(results.nowTime);
    results.lastUpdateTime = results.lastReportTime = results.nowTime;
    // 2.
    if (songs.exampleListMode == 2) {
        // Summed in 64 bits and capped, so a long list cannot wrap the 32-bit points.
        int64_t sum = 0;
        for (const std::unique_ptr<ExampleEntry>& entry : songs.exampleList)
            sum += entry->bestPoints;
        results.points = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    }
    // 3. Whole seconds; a clock set back counts nothing.
    auto seconds = [](const DateTime& from, const DateTime& to) {
        return static_cast<uint32_t>(std::max<int32_t>(SecondsBetween(from, to), 0));
    };
    // Each total is what it was when loaded (or when the clock last started)
    // plus the time since: a run handed off twice counts once.
    results.runSeconds = seconds(results.startTime, results.nowTime);
    // With 300 seconds at load, a call after 40 seconds gives 340 and one after 55 gives 355, not
    // 395.
    results.activitySeconds = results.activitySecondsAtLoad + results.runSeconds;
    results.levelSeconds = results.levelSecondsAtLoad + seconds(results.levelStartTime, results.lastReportTime);
    results.exampleSeconds = results.exampleSecondsAtLoad + seconds(results.exampleStartTime, results.lastUpdateTime);
    // Taken before negative points are raised to 0 below, so the points of a run can be negative.
    results.runPoints = results.points - results.deductions;
    // 4.
    StampSessionRecord();
    // 5. The record's own stores come with the student record.
    if (!::GetStudentReport())
        return;
    if (results.points < 0)
        results.points = 0;
    ::GetStudentReport()->UpdateActivityRecord(*this);
    if (GetSubactivityList())
        UpdateSubactivityRecord();
    if (ExampleEntry* entry = songs.currentExample) {
        // The best result only rises. The sign is tested before the cast, because -1 as unsigned
        // would beat every earlier result.
        if (results.examplePoints > 0 && static_cast<uint32_t>(results.examplePoints) > results.bestPoints)
            results.bestPoints = static_cast<uint32_t>(results.examplePoints);
        entry->bestPoints = results.bestPoints;
        entry->answerValue = songs.storedAnswerValue;
        entry->exampleSeconds = results.exampleSeconds;
        if (StudentReport* report = ::GetStudentReport())
            report->SaveExampleEntry(*this, *entry);
        UpdateExampleListScore(*entry);
    }
    if (StudentReport* report = ::GetStudentReport())
        report->Save(final);
    if (Song* song = songs.song) {
        // The document field has 16 bits: 70000 is stored as 65535, where a plain cast would leave
        // 4464.
        song->document.savedPoints = static_cast<uint16_t>(std::min<uint32_t>(results.bestPoints, 0xFFFF));
        song->document.savedResult = static_cast<uint16_t>(std::min<uint32_t>(songs.storedAnswerValue, 0xFFFF));
        // Results never write the user's file behind their back: a document
        // activity never saves here; another activity saves only its own
        // song, to the file it came from.
        if (!IsDocumentActivity() && ::TitleIsFileName() && !song->document.fileURL.empty())
            SaveMusic(0);
    }
}

bool Activity::AlwaysHidesChallengeButton(uint32_t activityId)
{
    static const uint32_t ids[] = {
        0x01589834, 0x0F6F0840, 0x3590C89F, 0x36990B5A, 0x3849206C, 0x57950B4F, 0x5C5FF8C8, 0x9B22D44C,
        0xA3392786, 0xBC6D2F14, 0xBC741B7E, 0xBE419386, 0xDFF1BE2E, 0xF0D7136C, 0xF11C8D98, 0xF2E49AE2,
        0xF34CD755, 0xF351CF47, 0xF3A67AD9, 0xF3AA0CA3, 0xF3B72FDE, 0xF3DFB180, 0xF3E039D1, 0xF3E0C788,
        0xF3E1EA80, 0xF3E250D0, 0xF3E25589, 0xF40E85CC, 0xF420F1E4, 0xF420FA67, 0xF428E3C7, 0xF74292FB,
        0xF801F05D, 0xF9FD5708, 0xFAA534C9, 0xFB36CB17, 0xFB36E2B2, 0xFBB69E72, 0xFDE17931, 0xFE458B7F,
        0xFE482037, 0xFE58C2DA, 0xFE6BDE62, 0xFF1350E7, 0xFF161824,
    };
    return std::find(std::begin(ids), std::end(ids), activityId) != std::end(ids);
}

// Listed ids hide the button whatever the argument says, and the four ids below follow it. For any
// other id both the button and challengeShown stay as they were.
void Activity::UpdateChallengeButton(bool hide)
{
    // The stored id, not the GetActivityId() result that UpdateStudentReport tests.
    const uint32_t id = identity.activityId;
    if (AlwaysHidesChallengeButton(id)) {
        ::SetChallengeButtonHidden(true);
        exercise.challengeShown = 0;
        return;
    }
    if (id == 0x173D0689 || id == 0xD2C44F55 || id == 0xD2DC4015 || id == 0xF0F04C9F) {
        exercise.challengeShown = hide ? 0 : 1;
        ::SetChallengeButtonHidden(hide);
    }
}

} // namespace CantavoCore
