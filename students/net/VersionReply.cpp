/*
 * Turns an HTTP reply into one of three answers, and an answer into the panel's text.
 * EvaluateReply moves through the body with the index `at`, and whatever does not fit the expected
 * form ends in kNothing, for which MessageFor returns an empty string.
 */
#include "students/net/VersionReply.h"

#include <cstring>

namespace UpdateCheck {

namespace {

constexpr int32_t kStatusOK = 200;
constexpr size_t kMinReplyBytes = 5;
constexpr size_t kMaxDigits = 10;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

} // namespace

Answer EvaluateReply(int32_t status, const std::vector<uint8_t>& body)
{
    if (status != kStatusOK || body.size() < kMinReplyBytes || body.size() > kMaxReplyBytes)
        return Answer::kNothing;
    // The size check above guarantees the five bytes compared here.
    if (std::memcmp(body.data(), "ERROR", 5) == 0)
        return Answer::kNothing;
    size_t at = 0;
    while (at < body.size() && IsBlank(body[at]))
        ++at;
    uint64_t code = 0;
    size_t digits = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') {
        // Ten digits reach at most 9999999999, which fits in uint64_t, so the sum below cannot
        // overflow. Leading zeros count as digits too.
        if (++digits > kMaxDigits)
            return Answer::kNothing;
        code = code * 10 + (body[at] - '0');
        ++at;
    }
    if (digits == 0)
        return Answer::kNothing;
    while (at < body.size() && IsBlank(body[at]))
        ++at;
    if (at < body.size() && body[at] == '\r')
        ++at;
    if (at < body.size() && body[at] == '\n')
        ++at;
    // A lone "\r" is no line end; anything after the line end is not a number.
    if (at != body.size() || body.back() == '\r')
        return Answer::kNothing;
    // kNewerVersionCode is 262231 in decimal: a body of "262230" gives kLatest, "262231" gives
    // kUpdate.
    return code >= kNewerVersionCode ? Answer::kUpdate : Answer::kLatest;
}

std::wstring MessageFor(Answer answer)
{
    switch (answer) {
    case Answer::kLatest: return L"This is the latest version.";
    case Answer::kUpdate:
        return L"An update is available at Quillon. To get it, download the program again from the "
               L"installers page of the Quillon web site. Your personal data will not be affected.";
    case Answer::kNothing: break;
    }
    return {};
}

} // namespace UpdateCheck
