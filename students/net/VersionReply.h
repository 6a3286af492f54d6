#pragma once
// What the update check makes of the version file's reply: the newest
// version's code in decimal. Only status 200 with a body of optional blanks,
// one to ten decimal digits, optional blanks and an optional line end
// ("\n" or "\r\n") counts; a code at or above the one after the running
// version (4.0.57, 0x40057) means a newer version exists. A reply shorter
// than 5 bytes, one that begins with "ERROR", an error page, a sign, or a
// body over 64 bytes tells nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace UpdateCheck {

enum class Answer { kNothing, kLatest, kUpdate };

// The code of the version after this one: 4.0.57.
constexpr uint64_t kNewerVersionCode = 0x40057;
constexpr size_t kMaxReplyBytes = 64;

Answer EvaluateReply(int32_t status, const std::vector<uint8_t>& body);
// The message panel's text for an answer; empty for kNothing.
std::wstring MessageFor(Answer answer);

} // namespace UpdateCheck
