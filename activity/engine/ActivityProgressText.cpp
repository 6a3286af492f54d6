// The progress line of the top header: the exam's question count, or what
// remains of the current section, or the level's points and next milestone.

#include "activity/engine/Activity.h"

#include "activity/engine/SubactivityList.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"
#include "platform/strings/Utf8.h"

namespace CantavoCore {

void Activity::BuildProgressText()
{
    std::wstring& text = timers.progressMessage;
    const Scoring& s = scoring;
    auto show = [&text] { ::SetProgressMessage(Platform::Utf8FromWide(text)); };
    // 1.
    text.clear();
    show();
    // 2. An exam counts its questions.
    if (results.timedRun) {
        text = L"Question " + std::to_wstring(static_cast<int64_t>(s.examQuestionsAsked) + 1) + L" of ";
        if (s.scoringMode == 1) {
            text += std::to_wstring(s.passThreshold);
        } else if (s.scoringMode == 2 && music.melodyDescription) {
            const uint16_t mode = CurrentQuestionMode();
            int64_t elements = mode >= 5 && mode <= 8 ? s.progressionLength : music.melodyDescription->length;
            if (elements <= 0)
                elements = 1;
            text += std::to_wstring(s.passThreshold / elements);
        }
        show();
        return;
    }
    // 3. A threshold of 0 or below has no milestones to count towards.
    if (s.passThreshold <= 0 || exercise.practiceMode)
        return;
    // 4. What remains of the section.
    if (!exercise.advanceDone && exercise.advanceCondition.conditionKind != 0) {
        const int32_t remaining = RemainingToMilestone();
        if (SubactivityList* list = exercise.subactivityList)
            list->GetAdvanceCondition(&exercise.advanceCondition, exercise.currentSubactivity);
        switch (exercise.advanceCondition.conditionKind & ~kAdvanceAutomatically) {
        case 1:
            text = L"Points remaining to complete this section: ";
            break;
        case 2:
            text = L"Consecutive corrects needed to complete section: ";
            break;
        case 3:
            text = L"Questions remaining in this section: ";
            break;
        default:
            return;
        }
        text += std::to_wstring(remaining);
        show();
        return;
    }
    // 5. The level's points and the next milestone.
    text = L"Points: " + std::to_wstring(s.levelPoints);
    if (songs.exampleListMode != 2)
        text += L" Next milestone: " + std::to_wstring(NextMilestoneAbove(s.levelPoints, s.passThreshold));
    show();
}

} // namespace CantavoCore
