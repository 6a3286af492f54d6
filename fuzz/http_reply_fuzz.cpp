// Reads any bytes as a server's reply, whole and then split at places the
// input's first bytes choose, with and without a body limit: the outcome
// must not depend on where the reads fall, the body never passes the limit
// nor the bytes given, and a reply is done only once its head came.
#include "platform/net/HttpReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    Platform::HttpReplyReader::Failure failure;
    bool done;
    bool headDone;
    int status;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(const char* data, size_t size, size_t limit, size_t first, size_t second)
{
    Platform::HttpReplyReader reader(limit);
    Outcome outcome{};
    const Platform::HttpReplyReader::BodySink keep = [&outcome](const char* piece, size_t count) {
        outcome.body.append(piece, count);
    };
    reader.Feed(data, first, keep);
    reader.Feed(data + first, second - first, keep);
    reader.Feed(data + second, size - second, keep);
    reader.End();
    outcome.failure = reader.failure();
    outcome.done = reader.Done();
    outcome.headDone = reader.HeadDone();
    outcome.status = reader.HeadDone() ? reader.Status() : 0;
    if (outcome.done && (!outcome.headDone || reader.Failed()))
        std::abort();
    if (outcome.body.size() > size || (limit != 0 && outcome.body.size() > limit))
        std::abort();
    if (outcome.headDone && (outcome.status < 200 || outcome.status > 999))
        std::abort();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t limit = data[0] & 1 ? size_t{data[1]} * 16 : 0;
    const size_t choice = size_t{data[2]} << 8 | data[3];
    const auto* reply = reinterpret_cast<const char*>(data + 4);
    const size_t length = size - 4;
    const size_t first = length == 0 ? 0 : choice % (length + 1);
    const size_t second = first + (length - first) / 2;
    const Outcome whole = Read(reply, length, limit, length, length);
    if (!(Read(reply, length, limit, first, second) == whole) || !(Read(reply, length, limit, 0, first) == whole))
        std::abort();
    return 0;
}
