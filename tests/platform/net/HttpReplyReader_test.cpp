// The reply reader fed byte streams written out by hand, each split at
// every position (and a byte at a time): the status, the body and the
// failure must not depend on where the reads fall. Heads, chunk size lines
// and trailers are bounded at 64 KiB as their bytes come; lengths and chunk
// sizes that are no count fail; the body never grows past the limit.

#include "platform/net/HttpReplyReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

using Platform::HttpReplyReader;
using Failure = HttpReplyReader::Failure;

namespace {

// Each reply goes through Read, which gives a fresh reader its pieces, gathers the body through
// the sink and sums up the reader's final state in an Outcome. Tables pair reply bytes with the
// Outcome they must give, written with Answer or Failed, and ExpectEverySplitReads compares the
// two for each way of cutting the bytes. The test of the 64 KiB bound also drives a reader
// directly, because it needs the index of the byte that made the reply fail. No reader is used for
// two replies, so no state carries over from one read to the next.
constexpr size_t kBound = 64 * 1024;

// The defaults describe a reply that has not failed and is not finished. A status of 0 stands for
// a head that was never completed.
struct Outcome {
    Failure failure = Failure::None;
    bool done = false;
    int status = 0;
    std::string body;
    size_t mostKept = 0; // the body's largest size as it came
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// It prints the body's size and not its bytes: two outcomes with different bodies of equal length
// print alike although they compare unequal.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "failure " << static_cast<int>(outcome.failure) << ", done " << outcome.done << ", status "
         << outcome.status << ", " << outcome.body.size() << " body bytes";
}

// mostKept is left out because it is measured during a read and the expected outcomes never set
// it; the limit test checks it separately.
bool operator==(const Outcome& a, const Outcome& b)
{
    return a.failure == b.failure && a.done == b.done && a.status == b.status && a.body == b.body;
}

// Feeds the pieces in turn, then ends the connection when told.
template <typename Pieces>
Outcome Read(const Pieces& pieces, size_t limit, bool closed)
{
    // A limit of 0 means no limit, which is how the tests that are not about body size call this.
    HttpReplyReader reader(limit);
    Outcome outcome;
    const HttpReplyReader::BodySink keep = [&outcome](const char* data, size_t size) {
        outcome.body.append(data, size);
        outcome.mostKept = std::max(outcome.mostKept, outcome.body.size());
    };
    // Feeding goes on after the reader is done or has failed, so later pieces must change nothing.
    // With a length of 2 and the body \"hello\" sent a byte at a time, \"llo\" arrives after the
    // reply is done and the body must stay \"he\".
    for (const std::string& piece : pieces)
        reader.Feed(piece.data(), piece.size(), keep);
    // A body with neither a length nor chunks is finished only by this call; a reply still short
    // of its announced end turns into CutOff here.
    if (closed)
        reader.End();
    outcome.failure = reader.failure();
    outcome.done = reader.Done();
    // The status is asked for only once the head is done. A head that parses but has a refused
    // length still counts as done, so \"Content-Length: -1\" gives LengthUnreadable with status
    // 200, while a bad status line gives 0.
    outcome.status = reader.HeadDone() ? reader.Status() : 0;
    return outcome;
}

// The same bytes read whole, split in two at every position, and a byte at
// a time, must read alike.
void ExpectEverySplitReads(const std::string& bytes, size_t limit, bool closed, const Outcome& expected)
{
    EXPECT_EQ(Read(std::vector<std::string>{bytes}, limit, closed), expected) << "whole";
    // Both ends are included, so the reader is also handed an empty piece before all the bytes and
    // one after them.
    for (size_t at = 0; at <= bytes.size(); ++at) {
        const Outcome got = Read(std::vector<std::string>{bytes.substr(0, at), bytes.substr(at)}, limit, closed);
        // A plain comparison with a return reports just the first bad position; an expectation in
        // the loop could repeat one fault for nearly every split of a long reply.
        if (!(got == expected)) {
            ADD_FAILURE() << "split at " << at << ": " << ::testing::PrintToString(got);
            return;
        }
    }
    // For an empty reply this list stays empty, so Read makes no Feed call and goes straight to
    // the end of the connection.
    std::vector<std::string> bytewise;
    for (const char c : bytes)
        bytewise.emplace_back(1, c);
    EXPECT_EQ(Read(bytewise, limit, closed), expected) << "a byte at a time";
}

Outcome Answer(int status, std::string body) { return {Failure::None, true, status, std::move(body)}; }
// The body given here is what the sink had received before the failure, since bytes already handed
// over are not taken back. The default status of 0 fits failures inside the head.
Outcome Failed(Failure failure, int status = 0, std::string body = {})
{
    return {failure, false, status, std::move(body)};
}

// Ends with the empty line, so whatever a test appends starts at the first chunk's size line.
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Its 26 letters match the chunk size 1A, which is hexadecimal.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

} // namespace

TEST(HttpReplyReader, RepliesSplitAnywhereReadAlike)
{
    const struct {
        const char* name;
        // Chunk data is taken by count, whatever it contains. In \"5\\r\\nhel\\r\\n0\" the five
        // bytes are \"hel\\r\\n\", and the reply fails at the \"0\" standing where the chunk's
        // line end belongs. With size 3 and \"hello\", \"hel\" is delivered and the next \"l\"
        // fails it.
        std::string bytes;
        // The same bytes can mean two things: \"short\" under a length of 9 is still being read
        // while the connection is open, and CutOff once it closes.
        bool closed; // the connection ends after the bytes
        Outcome expected;
    } cases[] = {
        {"a length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", false,
         Answer(200, "hello")},
        {"bytes past the length are left", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false,
         Answer(200, "he")},
        {"an empty body by its length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, Answer(200, "")},
        {"the same length twice, and a list of it",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3, 3\r\n\r\nabc", false, Answer(200, "abc")},
        {"an error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false, Answer(404, "nope")},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, Answer(204, "")},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", false, Answer(200, "x")},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, Answer(200, "ok")},
        {"read to the close", "HTTP/1.0 200 OK\r\nServer: old\r\n\r\nall of it", true, Answer(200, "all of it")},
        {"an interim head first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false,
         Answer(201, "ok")},
        {"a folded field", "HTTP/1.1 200 OK\r\nX-Note: one\r\n two\r\nContent-Length: 1\r\n\r\nz", false,
         Answer(200, "z")},
        {"an identity coding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 1\r\n\r\nz", false,
         Answer(200, "z")},
        {"chunks with extensions and trailers",
         kChunkedHead + "5;name=value\r\nhello\r\n1A ; x\r\n" + kAlphabet + "\r\n000\r\nExpires: never\r\nX-Sum: 1\r\n\r\n",
         false, Answer(200, "hello" + kAlphabet)},
        {"chunk sizes with capitals and zeros", kChunkedHead + "000A\r\n0123456789\r\n0\r\n\r\n", false,
         Answer(200, "0123456789")},
        {"chunks with bare line feeds", kChunkedHead + "2\nok\n0\n\n", false, Answer(200, "ok")},
        {"bytes past the last chunk are left", kChunkedHead + "1\r\nx\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n", false,
         Answer(200, "x")},

        {"a chunk size past 64 bits", kChunkedHead + "ffffffffffffffffffff\r\n", false,
         Failed(Failure::ChunkUnreadable, 200)},
        {"a chunk size of 2^64", kChunkedHead + "10000000000000000\r\nx", false, Failed(Failure::ChunkUnreadable, 200)},
        {"a chunk size that is no number", kChunkedHead + "zz\r\nx", false, Failed(Failure::ChunkUnreadable, 200)},
        {"a negative chunk size", kChunkedHead + "-1\r\nx", false, Failed(Failure::ChunkUnreadable, 200)},
        {"an empty chunk size", kChunkedHead + "\r\nx", false, Failed(Failure::ChunkUnreadable, 200)},
        {"a size followed by more", kChunkedHead + "5 x\r\nhello\r\n0\r\n\r\n", false,
         Failed(Failure::ChunkUnreadable, 200)},
        {"a chunk that overruns its size", kChunkedHead + "3\r\nhello\r\n0\r\n\r\n", false,
         Failed(Failure::ChunkUnreadable, 200, "hel")},
        {"a chunk short of its size", kChunkedHead + "5\r\nhel\r\n0\r\n\r\n", false,
         Failed(Failure::ChunkUnreadable, 200, "hel\r\n")},
        {"a chunk ended by two carriage returns", kChunkedHead + "1\r\nx\r\r\n0\r\n\r\n", false,
         Failed(Failure::ChunkUnreadable, 200, "x")},
        {"a trailer that is no field", kChunkedHead + "1\r\nx\r\n0\r\nno colon\r\n\r\n", false,
         Failed(Failure::HeadUnreadable, 200, "x")},

        {"a length of -1", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"an empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 9\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"a list of lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 4, 5\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"a length past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\nbody", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"a length beside chunks", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n", false,
         Failed(Failure::LengthUnreadable, 200)},
        {"a compressed body", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nbody", false,
         Failed(Failure::EncodingUnknown, 200)},
        {"a transfer coding besides chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false,
         Failed(Failure::EncodingUnknown, 200)},

        {"HTTP/2's status line", "HTTP/2 200\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"no HTTP", "ICY 200 OK\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"a status under 100", "HTTP/1.1 099 Odd\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"a field without a colon", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"a name with a space", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", false, Failed(Failure::HeadUnreadable)},
        {"a bare carriage return", "HTTP/1.1 200 OK\r\nX-A: 1\rContent-Length: 0\r\n\r\n", false,
         Failed(Failure::HeadUnreadable)},
        {"a fold with nothing above", "HTTP/1.1 200 OK\r\n folded\r\n\r\n", false, Failed(Failure::HeadUnreadable)},

        {"nothing at all", "", true, Failed(Failure::CutOff)},
        {"a head cut off", "HTTP/1.1 200 OK\r\nContent-Le", true, Failed(Failure::CutOff)},
        {"a body short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", true,
         Failed(Failure::CutOff, 200, "short")},
        {"chunks without their last", kChunkedHead + "5\r\nhello\r\n", true, Failed(Failure::CutOff, 200, "hello")},
        {"trailers cut off", kChunkedHead + "0\r\nX-A: 1\r\n", true, Failed(Failure::CutOff, 200)},
        {"still reading", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", false,
         {Failure::None, false, 200, "short"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is 0, so even the huge chunk sizes in this table fail for being unreadable and
        // not for exceeding a limit.
        ExpectEverySplitReads(c.bytes, 0, c.closed, c.expected);
    }
}

TEST(HttpReplyReader, TheFieldsOfTheHeadAreFoundInAnyCase)
{
    // The spaces around \"/there\" must be trimmed, and the folded line must join the one above
    // with a single space. The zero length lets the reply finish without the connection closing.
    const std::string head = "HTTP/1.1 302 Found\r\nlocation:  /there \r\nX-Note: one\r\n  two\r\nContent-Length: 0\r\n\r\n";
    HttpReplyReader reader;
    // The sink reports a failure if it is called at all, so an empty body must not produce even an
    // empty delivery.
    reader.Feed(head.data(), head.size(), [](const char*, size_t) { ADD_FAILURE() << "no body"; });
    // Asserted, not expected, because the status and the fields are read from a finished head.
    ASSERT_TRUE(reader.HeadDone());
    EXPECT_TRUE(reader.Done());
    EXPECT_EQ(reader.Status(), 302);
    EXPECT_TRUE(reader.HasField("Location"));
    EXPECT_EQ(reader.Field("LOCATION"), "/there");
    EXPECT_EQ(reader.Field("x-note"), "one two");
    EXPECT_FALSE(reader.HasField("Set-Cookie"));
    // A missing field reads as an empty string, so only HasField tells it from a field that is
    // present but empty.
    EXPECT_EQ(reader.Field("Set-Cookie"), "");
}

TEST(HttpReplyReader, AHeadIsBoundAt64KiBAsItsBytesCome)
{
    // The zero length makes the reply complete at the end of its head, so in the two cases built
    // around the bound only the head's size decides the result.
    const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
    // A head of exactly the bound: the status line, one long field and the
    // empty line, 64 KiB with their line ends.
    const std::string filler = "X-Filler: ";
    // The 4 subtracted is the two line ends closing the head. The opening lines take 36 bytes and
    // the filler's name 10, which leaves 65536 - 36 - 10 - 4 = 65486 letters.
    const std::string atBound =
        status + filler + std::string(kBound - status.size() - filler.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(atBound.size(), kBound);
    // Subtracting 3 adds one letter, for 65537 bytes in all. The byte over the bound is then the
    // very last line feed, at index 65536.
    const std::string overBound =
        status + filler + std::string(kBound - status.size() - filler.size() - 3, 'a') + "\r\n\r\n";
    // No empty line follows, so the head never ends and only the bound can stop it.
    std::string manyLines = status;
    while (manyLines.size() < 3 * kBound)
        manyLines += "X-Line: some value\r\n";
    // Each interim head is complete and short, yet the reply must fail: the count runs on across
    // them instead of starting again at each head.
    std::string interims;
    while (interims.size() < 3 * kBound)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    std::string longTrailers = kChunkedHead + "1\r\nx\r\n0\r\n";
    // The trailers have their own count, starting after the line of the last chunk, so the
    // expected failure is measured from here and not from the start of the reply.
    const size_t trailersAt = longTrailers.size();
    while (longTrailers.size() < trailersAt + 3 * kBound)
        longTrailers += "X-Trailer: some value\r\n";
    // Each size line is bound on its own, however many come.
    std::string manyChunks = kChunkedHead;
    while (manyChunks.size() < 3 * kBound)
        manyChunks += "1\r\nx\r\n";
    // Each chunk takes six bytes and carries one body byte, so this quotient is also the length of
    // the expected body.
    const size_t chunkCount = (manyChunks.size() - kChunkedHead.size()) / 6;
    manyChunks += "0\r\n\r\n";
    // The size is readable, but the extension after the semicolon never reaches a line end, so the
    // size line itself must hit the bound.
    const std::string longSizeLine = kChunkedHead + "1;" + std::string(3 * kBound, 'e');

    const struct {
        const char* name;
        std::string bytes;
        // Indexes start at 0, so a value of kBound names the first byte beyond 64 KiB.
        std::optional<size_t> failsAt; // the byte whose reading fails the reply; none: it reads
        Outcome expected;
    } cases[] = {
        {"a head of 64 KiB", atBound, std::nullopt, Answer(200, "")},
        {"a head a byte over", overBound, kBound, Failed(Failure::HeadTooLong)},
        {"a line without end", "HTTP/1.1 200 OK\r\n" + std::string(3 * kBound, 'h'), kBound, Failed(Failure::HeadTooLong)},
        {"header lines without end", manyLines, kBound, Failed(Failure::HeadTooLong)},
        {"interim heads without end", interims, kBound, Failed(Failure::HeadTooLong)},
        {"trailers without end", longTrailers, trailersAt + kBound, Failed(Failure::HeadTooLong, 200, "x")},
        {"many small chunks", manyChunks, std::nullopt, Answer(200, std::string(chunkCount, 'x'))},
        {"a chunk size line without end", longSizeLine, kChunkedHead.size() + kBound,
         Failed(Failure::HeadTooLong, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A byte at a time: the reply fails at the first byte past the bound,
        // never later.
        HttpReplyReader reader;
        std::string body;
        const HttpReplyReader::BodySink keep = [&body](const char* data, size_t size) { body.append(data, size); };
        std::optional<size_t> failedAt;
        // Stops at the first failure, so failedAt holds the byte that caused it and not a later
        // one.
        for (size_t at = 0; at < c.bytes.size() && !failedAt; ++at) {
            reader.Feed(c.bytes.data() + at, 1, keep);
            if (reader.Failed())
                failedAt = at;
        }
        // Comparing the optionals catches a failure that comes too early or too late, one that is
        // missing, and one where the reply should have been read.
        EXPECT_EQ(failedAt, c.failsAt);
        EXPECT_EQ(reader.failure(), c.expected.failure);
        EXPECT_EQ(body, c.expected.body);
        // Read whole, and split around the bound, the same.
        EXPECT_EQ(Read(std::vector<std::string>{c.bytes}, 0, false), c.expected);
        // These positions count from the start of the reply, so they straddle the bound of the
        // head cases; for trailers and the long size line they fall before the failing byte.
        for (const size_t split : {kBound - 2, kBound - 1, kBound, kBound + 1, kBound + 2}) {
            // The head of exactly 64 KiB is shorter than the last two positions, and substr throws
            // when it starts past the end.
            if (split > c.bytes.size())
                continue;
            EXPECT_EQ(Read(std::vector<std::string>{c.bytes.substr(0, split), c.bytes.substr(split)}, 0, false),
                      c.expected)
                << "split at " << split;
        }
    }
}

TEST(HttpReplyReader, TheBodyNeverGrowsPastTheLimit)
{
    const struct {
        const char* name;
        std::string bytes;
        // An announced size is refused before its bytes are delivered: length 11 against limit 10
        // leaves the body empty, and chunks of 4 and 7 leave just the first 4 bytes. Without an
        // announcement, the body fills to 10 bytes and the eleventh fails the reply.
        size_t limit;
        bool closed;
        Outcome expected;
    } cases[] = {
        {"a length at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 10, false,
         Answer(200, "0123456789")},
        {"a length announced over it", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0", 10, false,
         Failed(Failure::TooLong, 200)},
        {"read to the close, at the limit", "HTTP/1.1 200 OK\r\n\r\n0123456789", 10, true, Answer(200, "0123456789")},
        {"read to the close, a byte over", "HTTP/1.1 200 OK\r\n\r\n0123456789X", 10, true,
         Failed(Failure::TooLong, 200, "0123456789")},
        {"chunks at the limit", kChunkedHead + "4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n", 10, false,
         Answer(200, "0123456789")},
        // Refused at the size line, before the chunk's bytes.
        {"a chunk past it", kChunkedHead + "4\r\n0123\r\n7\r\n456789X\r\n0\r\n\r\n", 10, false,
         Failed(Failure::TooLong, 200, "0123")},
        {"a chunk size of 2^60 - 1", kChunkedHead + "fffffffffffffff\r\nx", 10, false, Failed(Failure::TooLong, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEverySplitReads(c.bytes, c.limit, c.closed, c.expected);
        // Equality ignores mostKept, so the cap on what the sink received is checked here on its
        // own.
        EXPECT_LE(Read(std::vector<std::string>{c.bytes}, c.limit, c.closed).mostKept, c.limit);
    }
    // Without a limit, the largest chunk size a count holds waits for its bytes.
    EXPECT_EQ(Read(std::vector<std::string>{kChunkedHead + "fffffffffffffff\r\nxyz"}, 0, true),
              Failed(Failure::CutOff, 200, "xyz"));
}
