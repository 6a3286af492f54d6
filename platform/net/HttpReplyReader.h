#pragma once
// Reads one HTTP/1.1 reply as its bytes come off the connection, in pieces
// of any size: the status line, the header fields and the body by its
// framing (Content-Length, chunks with their trailers, or up to the close).
// It holds no more than the head, bounded as bytes come, and the body,
// bounded by the caller's limit; nothing here touches a socket, so a test
// can feed it any bytes split anywhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class HttpReplyReader {
public:
    // The most a reply's head may hold (status lines, interim heads and
    // fields with their line ends), and likewise a chunk's size line and the
    // trailers: a server that never ends one is given up on at this bound.
    static constexpr size_t kMaxHeadBytes = 64 * 1024;

    enum class Failure {
        None,
        HeadTooLong,      // the head, a chunk size line or the trailers past kMaxHeadBytes
        HeadUnreadable,   // a status line or a field that is no HTTP/1.x
        LengthUnreadable, // a Content-Length that is no count, two that differ, or one beside chunks
        ChunkUnreadable,  // a chunk size that is no hexadecimal count or too large, or a chunk that overruns
        EncodingUnknown,  // a transfer or content coding other than chunks as they are
        TooLong,          // the body past the caller's limit, announced or as it came
        CutOff,           // the connection ended before the reply did
    };

    // A body longer than maxBodyBytes fails the reply (0: no limit).
    explicit HttpReplyReader(size_t maxBodyBytes = 0) : m_max_body(maxBodyBytes) {}

    // Where the body's bytes go, piece by piece, never past the limit.
    using BodySink = std::function<void(const char* data, size_t size)>;

    // Takes the next bytes of the connection, handing the body's bytes to
    // `body`. Bytes past the reply's end, and every byte once the reply
    // failed, are left unread.
    void Feed(const char* data, size_t size, const BodySink& body);
    // The connection ended: a body read up to the close is whole; any other
    // reply not yet at its end was cut off.
    void End();

    // The final head (after any interim 1xx heads) has come whole: its
    // status and fields can be read. Stays true after a later failure.
    bool HeadDone() const { return m_head_done; }
    bool Done() const { return m_state == State::Done; }
    bool Failed() const { return m_failure != Failure::None; }
    Failure failure() const { return m_failure; }
    int Status() const { return m_status; }
    // The first field of the name (any case), its value without the white
    // space around it; empty when absent.
    std::string Field(std::string_view name) const;
    bool HasField(std::string_view name) const;

private:
    enum class State { StatusLine, Fields, ChunkSize, ChunkData, ChunkDataEnd, Trailers, LengthBody, CloseBody, Done };

    // Gathers bytes up to the next line end ("\r\n", or "\n" as many
    // servers send); true once `m_line` holds a whole line without its end.
    bool TakeLine(const char*& at, const char* end);
    void OnStatusLine();
    void OnFieldLine();
    void OnHeadEnd();
    void OnChunkSizeLine();
    void OnTrailerLine();
    void TakeBody(const char*& at, const char* end, uint64_t most, const BodySink& body);
    bool Admit(uint64_t more, size_t kept);
    void Fail(Failure failure) { m_failure = failure; }

    size_t m_max_body;
    State m_state = State::StatusLine;
    Failure m_failure = Failure::None;
    bool m_head_done = false;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::string m_line;
    // Bytes counted against kMaxHeadBytes in the present part (head, size line, trailers).
    size_t m_part_bytes = 0;
    uint64_t m_left = 0; // bytes of the length or of the present chunk still to come
    uint64_t m_taken = 0; // body bytes taken
    bool m_cr = false;    // a chunk's line end begun
};

} // namespace Platform
