/*
 * Parses an HTTP/1.x reply as a state machine fed with slices of the connection. In the line
 * states Feed gathers text in m_line through TakeLine and hands each whole line to a handler that
 * checks it and picks what comes next; in the body states it passes bytes straight to the sink
 * through TakeBody. OnHeadEnd chooses the body's framing from the status and the fields. What has
 * to outlast a slice is kept in members, so a cut inside a line, a chunk or a line end does not
 * change the result. A failure or the Done state stops the loop, and End decides what a closed
 * connection means.
 */
#include "platform/net/HttpReplyReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters of a field's name.
bool IsTokenChar(char c)
{
    // strchr also finds the terminating NUL of its string, so a zero character has to be ruled out
    // first.
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// ASCII only and independent of the locale, so field names compare the same on each machine.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of `b`
    // as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A bare carriage return or a NUL inside a line would let two readers of
// the same bytes see different heads.
bool HasStrayControl(std::string_view text) { return text.find_first_of(std::string_view("\r\0", 2)) != text.npos; }

// "Name: value", the name a token; false for anything else.
bool SplitField(std::string_view line, std::string_view& name, std::string_view& value)
{
    // The first colon splits, so "X: a:b" gives the name "X" and the value "a:b". Both results are
    // views into `line` and last only as long as it does.
    const size_t colon = line.find(':');
    if (colon == line.npos || HasStrayControl(line))
        return false;
    name = line.substr(0, colon);
    // Blanks before the colon are forgiven; one inside or in front of the name fails the token
    // test below.
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    value = Trimmed(line.substr(colon + 1));
    return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

// Calls `each` with every comma-separated item of the fields of the name, trimmed.
template <typename Each>
void ForEachItem(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name, Each each)
{
    // Repeated fields read as one list. Empty items are passed on too: "a,,b" gives three items
    // and an empty value gives one, so the callback has to decide what an empty item means.
    for (const auto& [field, value] : fields) {
        if (!SameWord(field, name))
            continue;
        std::string_view rest = value;
        for (;;) {
            const size_t comma = rest.find(',');
            each(Trimmed(rest.substr(0, comma)));
            if (comma == rest.npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
}

} // namespace

std::string HttpReplyReader::Field(std::string_view name) const
{
    for (const auto& [field, value] : m_fields)
        if (SameWord(field, name))
            return value;
    return {};
}

bool HttpReplyReader::HasField(std::string_view name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [name](const auto& field) { return SameWord(field.first, name); });
}

void HttpReplyReader::Feed(const char* data, size_t size, const BodySink& body)
{
    const char* at = data;
    const char* const end = data + size;
    while (at < end && !Failed() && m_state != State::Done) {
        switch (m_state) {
        case State::StatusLine:
            // Without a line end in the slice, TakeLine either takes all that is left or fails, so
            // the loop ends in both cases.
            if (TakeLine(at, end))
                OnStatusLine();
            break;
        case State::Fields:
            if (TakeLine(at, end))
                OnFieldLine();
            break;
        case State::ChunkSize:
            if (TakeLine(at, end))
                OnChunkSizeLine();
            break;
        case State::ChunkData:
            // m_left is above zero on entry, since a chunk of size 0 goes to the trailers instead.
            TakeBody(at, end, m_left, body);
            if (m_left == 0)
                m_state = State::ChunkDataEnd;
            break;
        case State::ChunkDataEnd:
            // A chunk's bytes end with their line end; anything else means
            // its size was not the count of its bytes.
            if (*at == '\r' && !m_cr) {
                // Remembered in a member because the '\n' may only come with the next slice. A
                // second '\r' fails, while a '\n' alone is accepted.
                m_cr = true;
            } else if (*at == '\n') {
                m_cr = false;
                // Each size line gets the whole bound anew. Otherwise a long body would use it up:
                // at 5 bytes for "400" and its line end, the 13,108th chunk would pass 65,536.
                m_part_bytes = 0;
                m_state = State::ChunkSize;
            } else {
                Fail(Failure::ChunkUnreadable);
                break;
            }
            ++at;
            break;
        case State::Trailers:
            if (TakeLine(at, end))
                OnTrailerLine();
            break;
        case State::LengthBody:
            TakeBody(at, end, m_left, body);
            if (m_left == 0)
                m_state = State::Done;
            break;
        case State::CloseBody:
            // The largest value stands for "no length", and TakeBody then leaves m_left alone.
            // This state ends only through End or a failure.
            TakeBody(at, end, std::numeric_limits<uint64_t>::max(), body);
            break;
        case State::Done:
            break;
        }
    }
}

void HttpReplyReader::End()
{
    if (Failed() || m_state == State::Done)
        return;
    if (m_state == State::CloseBody)
        m_state = State::Done;
    else
        Fail(Failure::CutOff);
}

bool HttpReplyReader::TakeLine(const char*& at, const char* end)
{
    const auto* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    const char* const stop = newline ? newline + 1 : end;
    const auto count = static_cast<size_t>(stop - at);
    // Tested before anything is added, so m_part_bytes never passes the bound, the subtraction
    // cannot wrap, and m_line stays bounded as well.
    if (count > kMaxHeadBytes - m_part_bytes) {
        Fail(Failure::HeadTooLong);
        return false;
    }
    m_part_bytes += count;
    m_line.append(at, newline ? newline : end);
    at = stop;
    if (!newline)
        return false;
    // Looked for in m_line and not in the slice, as the '\r' may have come with an earlier one.
    // Only one is removed; another before it stays for HasStrayControl to find.
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    return true;
}

void HttpReplyReader::OnStatusLine()
{
    // "HTTP/1.1 200 OK"; the reason may be left out.
    const std::string_view line = m_line;
    // "HTTP/1.1 200" is 12 characters long, and testing the size first keeps the indexes that
    // follow in range.
    const bool readable = line.size() >= 12 && line.substr(0, 7) == "HTTP/1." && IsDigit(line[7]) && line[8] == ' ' &&
                          IsDigit(line[9]) && IsDigit(line[10]) && IsDigit(line[11]) &&
                          (line.size() == 12 || line[12] == ' ') && !HasStrayControl(line);
    m_line.clear();
    if (!readable) {
        Fail(Failure::HeadUnreadable);
        return;
    }
    m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (m_status < 100) {
        Fail(Failure::HeadUnreadable);
        return;
    }
    // Drops the fields of an interim head, which do not belong to the final reply.
    m_fields.clear();
    m_state = State::Fields;
}

void HttpReplyReader::OnFieldLine()
{
    // Leaves m_line empty, which TakeLine needs because it appends.
    const std::string line = std::exchange(m_line, {});
    if (line.empty()) {
        OnHeadEnd();
        return;
    }
    // A line that starts blank goes on with the field above (an old form).
    if (IsBlank(line.front())) {
        if (m_fields.empty() || HasStrayControl(line)) {
            Fail(Failure::HeadUnreadable);
            return;
        }
        // "A: one" followed by " two" makes the value "one two". A line of blanks alone adds
        // nothing and does not end the head.
        std::string& value = m_fields.back().second;
        const std::string_view more = Trimmed(line);
        if (!more.empty())
            value.append(value.empty() ? "" : " ").append(more);
        return;
    }
    std::string_view name, value;
    if (!SplitField(line, name, value)) {
        Fail(Failure::HeadUnreadable);
        return;
    }
    m_fields.emplace_back(name, value);
}

void HttpReplyReader::OnHeadEnd()
{
    // An interim head (100 Continue and its kind) is followed by the reply's
    // own, all within the one bound.
    if (m_status < 200) {
        m_state = State::StatusLine;
        return;
    }
    // Set before the framing is judged, so the status and fields can be read even when the body is
    // refused below.
    m_head_done = true;
    m_part_bytes = 0;
    // These two carry no body whatever their fields say. Tested after the length, a 304 with a
    // Content-Length would wait for bytes that never come.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return;
    }
    // The request asks for the body as it is; a server that encodes it
    // anyway sends what the program cannot read.
    bool plain = true;
    ForEachItem(m_fields, "Content-Encoding",
                [&plain](std::string_view coding) { plain = plain && (coding.empty() || SameWord(coding, "identity")); });
    bool chunked = false;
    bool otherCoding = false;
    // Exactly one "chunked" passes. "gzip, chunked", a second "chunked" or an empty item sets
    // otherCoding.
    ForEachItem(m_fields, "Transfer-Encoding", [&](std::string_view coding) {
        if (SameWord(coding, "chunked") && !chunked)
            chunked = true;
        else
            otherCoding = true;
    });
    if (!plain || otherCoding) {
        Fail(Failure::EncodingUnknown);
        return;
    }
    const bool hasLength = HasField("Content-Length");
    // A length beside chunks: the body's end would depend on which a reader believes.
    if (chunked && hasLength) {
        Fail(Failure::LengthUnreadable);
        return;
    }
    if (chunked) {
        m_state = State::ChunkSize;
        return;
    }
    if (!hasLength) {
        m_state = State::CloseBody;
        return;
    }
    // Digits only, and the same count each time the length came.
    bool readable = true;
    bool first = true;
    uint64_t length = 0;
    ForEachItem(m_fields, "Content-Length", [&](std::string_view count) {
        uint64_t value = 0;
        for (const char c : count) {
            // The bound leaves room for one more digit of any value: 1844674407370955160 times ten
            // plus 9 still fits in 64 bits.
            if (!IsDigit(c) || value > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
                readable = false;
                return;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // "5, 5" is accepted, while "5, 6" and "5," are not. Once false, `readable` stays false
        // through the later items.
        readable = readable && !count.empty() && (first || value == length);
        length = value;
        first = false;
    });
    if (!readable) {
        Fail(Failure::LengthUnreadable);
        return;
    }
    // An announced length over the limit fails here, before the sink has seen a byte.
    if (!Admit(length, 0))
        return;
    m_left = length;
    // A length of 0 has to finish here, because Feed acts only when there is another byte to read.
    m_state = length == 0 ? State::Done : State::LengthBody;
}

void HttpReplyReader::OnChunkSizeLine()
{
    // Hexadecimal digits, then perhaps extensions after ';', which say
    // nothing the program reads.
    const std::string line = std::exchange(m_line, {});
    uint64_t size = 0;
    size_t at = 0;
    for (; at < line.size() && HexValue(line[at]) >= 0; ++at) {
        // A larger value has bits in its top four places, which the shift would push out. Leading
        // zeros do no harm.
        if (size > std::numeric_limits<uint64_t>::max() >> 4) {
            Fail(Failure::ChunkUnreadable);
            return;
        }
        // For "1a" this gives 1, then 1 * 16 + 10 = 26.
        size = size << 4 | static_cast<uint64_t>(HexValue(line[at]));
    }
    // Kept before the blanks are skipped, so that a line of blanks does not pass for a number. "1a
    // ;x" is read as 26, while "1a x" is refused.
    const size_t digits = at;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    if (digits == 0 || (at < line.size() && line[at] != ';') || HasStrayControl(line) ||
        size > std::numeric_limits<size_t>::max()) {
        Fail(Failure::ChunkUnreadable);
        return;
    }
    if (size == 0) {
        m_part_bytes = 0;
        m_state = State::Trailers;
        return;
    }
    // The total is unknown with chunks, so each one is measured against what came before. With a
    // limit of 100 and 60 bytes taken, a chunk of 41 fails before its data is read.
    if (!Admit(size, static_cast<size_t>(m_taken)))
        return;
    m_left = size;
    m_state = State::ChunkData;
}

void HttpReplyReader::OnTrailerLine()
{
    // Trailers are read for their syntax and bound, and kept by no one.
    const std::string line = std::exchange(m_line, {});
    if (line.empty()) {
        m_state = State::Done;
        return;
    }
    std::string_view name, value;
    // A line that starts blank counts as the continuation of a trailer and only has to be free of
    // stray controls.
    if (IsBlank(line.front()) ? HasStrayControl(line) : !SplitField(line, name, value))
        Fail(Failure::HeadUnreadable);
}

void HttpReplyReader::TakeBody(const char*& at, const char* end, uint64_t most, const BodySink& body)
{
    // The minimum is taken in 64 bits and is at most the slice's size, so the cast loses nothing.
    auto count = static_cast<size_t>(std::min<uint64_t>(most, static_cast<uint64_t>(end - at)));
    // What fits is kept, so that where the reads fall changes nothing.
    const bool over = m_max_body != 0 && count > m_max_body - m_taken;
    // With a limit of 10 and 8 bytes taken, a slice of 5 hands over 2 and then fails. Only a body
    // read up to the close gets here, as announced sizes have passed Admit. If the limit was
    // already reached exactly, the sink is called with an empty piece.
    if (over)
        count = static_cast<size_t>(m_max_body - m_taken);
    body(at, count);
    at += count;
    m_taken += count;
    if (most != std::numeric_limits<uint64_t>::max())
        m_left -= count;
    if (over)
        Fail(Failure::TooLong);
}

bool HttpReplyReader::Admit(uint64_t more, size_t kept)
{
    // `kept` is compared first so that the subtraction cannot wrap below zero.
    if (m_max_body != 0 && (kept > m_max_body || more > m_max_body - kept)) {
        Fail(Failure::TooLong);
        return false;
    }
    return true;
}

} // namespace Platform
