#include "tests/support/ScoreScript.h"

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <map>
#include <sstream>
#include <stdexcept>

using namespace CantavoCore;

namespace TestSupport {

namespace {

constexpr int kMiddleC = 180;

// Duration type by value letter: whole 1 to sixteenth 5.
int TypeOf(char letter)
{
    static const std::map<char, int> types{{'w', 1}, {'h', 2}, {'q', 3}, {'e', 4}, {'s', 5}};
    const auto found = types.find(letter);
    if (found == types.end())
        throw std::invalid_argument(std::string("no value letter ") + letter);
    return found->second;
}

std::string ValueName(int units)
{
    static const std::map<int, std::string> names{{128, "b"}, {64, "w"}, {32, "h"}, {16, "q"}, {8, "e"}, {4, "s"},
                                                  {96, "w."}, {48, "h."}, {24, "q."}, {12, "e."}, {6, "s."}};
    const auto found = names.find(units);
    return found == names.end() ? std::to_string(units) + "/64" : found->second;
}

StaffItem* MakeToken(Staff& staff, const std::string& token)
{
    if (token == "clef")
        return staff.CreateItem(kStaffItemClef, 1, 0);
    if (token == "key")
        return staff.CreateItem(kStaffItemKeySignature, 0, 0);
    if (token == "|")
        return staff.CreateItem(kStaffItemBar, 162, 0);
    if (const size_t slash = token.find('/'); slash != std::string::npos) {
        const int numerator = std::stoi(token.substr(0, slash));
        const int denominator = std::stoi(token.substr(slash + 1));
        auto* meter = new StaffItemTimeSignature;
        meter->SetMeter(MeterDefinition{static_cast<uint8_t>(numerator), static_cast<uint8_t>(denominator),
                                        static_cast<uint8_t>(numerator), static_cast<uint8_t>(64 / denominator)});
        return meter;
    }
    const bool rest = token[0] == '-';
    std::string rest_of = token.substr(rest ? 1 : 0);
    const int type = TypeOf(rest_of.at(0));
    const bool dotted = rest_of.size() > 1 && rest_of[1] == '.';
    const int code = type | (dotted ? kDurationDotted : 0);
    if (rest)
        return staff.CreateItem(kStaffItemRest, 176 + code, 0);
    std::vector<int> pitches;
    if (const size_t at = rest_of.find('@'); at != std::string::npos) {
        std::stringstream list(rest_of.substr(at + 1));
        std::string pitch;
        while (std::getline(list, pitch, '+'))
            pitches.push_back(std::stoi(pitch));
    } else {
        pitches.push_back(kMiddleC);
    }
    StaffItem* head = staff.CreateItem(kStaffItemNote, 32 + code, pitches[0]);
    int voice = 1;
    head->SetVoice(voice);
    for (size_t i = 1; i < pitches.size(); ++i) {
        StaffItem* member = staff.CreateItem(kStaffItemNote, 32 + code, pitches[i]);
        member->SetVoice(++voice);
        head->AddToChord(member);
    }
    return head;
}

} // namespace

std::vector<StaffItem*> WriteScore(Staff& staff, const std::string& script)
{
    std::vector<StaffItem*> items;
    std::stringstream tokens(script);
    std::string token;
    while (tokens >> token) {
        StaffItem* item = MakeToken(staff, token);
        staff.AppendItem(item);
        items.push_back(item);
    }
    return items;
}

namespace {

// The tokens of one note or rest; with `voices`, a "~" after a note tied on
// and each further chord member as "+v<voice>:<token>".
std::string NoteOrRestToken(StaffItem* item, bool voices)
{
    if (item->kind == kStaffItemRest) {
        if (item->flags & kItemMeasureFiller)
            return "-p" + std::to_string(item->GetDurationTicks());
        if (item->GetRestMeasureCount() > 0)
            return "-m" + std::to_string(item->GetRestMeasureCount());
        return "-" + ValueName(item->GetDurationUnits());
    }
    std::string token = ValueName(item->GetDurationUnits());
    if (voices)
        return token + (item->IsTiedForward() ? "~" : "");
    int members = 0;
    for (StaffItem* member = item; member; member = member->GetNextInChord())
        ++members;
    if (members > 1)
        token += "(" + std::to_string(members) + ")";
    return token;
}

std::string DescribeItems(const Staff& staff, bool voices)
{
    std::string out;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        std::string token;
        switch (item->kind) {
        case kStaffItemClef: token = "clef"; break;
        case kStaffItemKeySignature: token = "key"; break;
        case kStaffItemBar: token = "|"; break;
        case kStaffItemTimeSignature: {
            MeterDefinition meter;
            item->GetMeter(&meter);
            token = std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator);
            break;
        }
        case kStaffItemRest:
        case kStaffItemNote:
            token = NoteOrRestToken(item, voices);
            if (voices)
                for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                    token += "+v" + std::to_string(member->GetVoice()) + ":" + NoteOrRestToken(member, true);
            break;
        default: token = "kind" + std::to_string(item->kind); break;
        }
        out += (out.empty() ? "" : " ") + token;
    }
    return out;
}

} // namespace

std::string Describe(const Staff& staff) { return DescribeItems(staff, false); }

std::string DescribeVoices(const Staff& staff) { return DescribeItems(staff, true); }

std::vector<int> NotePitches(const Staff& staff)
{
    std::vector<int> pitches;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            pitches.push_back(item->GetPitch());
    return pitches;
}

CantavoCore::Staff* AppendScoredStaff(CantavoCore::Song& song, const std::string& script, int32_t y)
{
    auto* staff = new CantavoCore::Staff(&song);
    song.AppendStaff(staff);
    staff->yPosition = y;
    WriteScore(*staff, script);
    staff->Reformat();
    return staff;
}

void AppendScoredStaves(CantavoCore::Song& song, const std::vector<std::string>& scripts)
{
    int32_t y = 0;
    for (const std::string& script : scripts) {
        AppendScoredStaff(song, script, y);
        y += 150;
    }
}

} // namespace TestSupport
