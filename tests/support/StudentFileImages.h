#pragma once
// Student file images made by hand from the record tables, for the tests
// and benchmarks that feed the reader what no program writes: records cut
// short, headers by the hundred, copies of tens of thousands of records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline void PutBig16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

inline void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A record as the tables lay it out: tag, length, version, zeros.
inline std::vector<uint8_t> StudentRecord(const char* tag, uint32_t size, uint32_t version)
{
    std::vector<uint8_t> b(size, 0);
    std::copy(tag, tag + 4, b.begin());
    PutBig32(b, 4, size);
    if (size >= 10)
        PutBig16(b, 8, version);
    return b;
}

// A header of 168 bytes, or cut to `size`; the name turned as the file keeps
// it, the password turned too when given (the older, readable form).
inline std::vector<uint8_t> StudentHeader(const std::wstring& name, const std::wstring& password = L"",
                                          const std::wstring& account = L"", uint32_t size = 168)
{
    std::vector<uint8_t> b = StudentRecord("StHd", 168, 7);
    PutBig32(b, 10, 4711);
    auto turned = [](wchar_t c) { return ((static_cast<uint32_t>(c) << 1) | (static_cast<uint32_t>(c) >> 15)) & 0xFFFF; };
    for (size_t i = 0; i < name.size(); ++i)
        PutBig16(b, 14 + 2 * i, turned(name[i]));
    for (size_t i = 0; i < password.size(); ++i)
        PutBig16(b, 78 + 2 * i, turned(password[i]));
    for (size_t i = 0; i < account.size(); ++i)
        PutBig16(b, 102 + 2 * i, account[i]);
    PutBig16(b, 166, 2222);
    b.resize(size);
    PutBig32(b, 4, size);
    return b;
}

inline void AddRecord(std::vector<uint8_t>& image, const std::vector<uint8_t>& record)
{
    image.insert(image.end(), record.begin(), record.end());
}

// Jane Miller's copy on the class service, 40,000 records: 1,000 activities
// (id i with i points), 20,000 examples (the i-th of activity 1 + i % 1000,
// key i / 1000, best score 3) and 19,000 score entries (activity
// 1 + i % 1000, level i / 1000). Her current report: every tenth activity
// with 5000 points more, every seventh example with best score 8, and an
// activity of its own (id 5000, 9 points).
struct StudentCopies {
    std::vector<uint8_t> online;
    std::vector<uint8_t> current;
};

inline StudentCopies FortyThousandRecordCopies()
{
    StudentCopies copies{StudentHeader(L"Jane Miller"), StudentHeader(L"Jane Miller")};
    for (uint32_t id = 1; id <= 1000; ++id) {
        std::vector<uint8_t> a = StudentRecord("A6Sr", 270, 7);
        PutBig32(a, 10, id);
        PutBig32(a, 20, id);
        AddRecord(copies.online, a);
        if (id % 10 == 0) {
            PutBig32(a, 20, id + 5000);
            AddRecord(copies.current, a);
        }
    }
    std::vector<uint8_t> own = StudentRecord("A6Sr", 270, 7);
    PutBig32(own, 10, 5000);
    PutBig32(own, 20, 9);
    AddRecord(copies.current, own);
    for (uint32_t i = 0; i < 20000; ++i) {
        std::vector<uint8_t> e = StudentRecord("E6Sr", 102, 7);
        PutBig32(e, 10, 1 + i % 1000);
        PutBig32(e, 14, i / 1000);
        PutBig32(e, 24, 3);
        AddRecord(copies.online, e);
        if (i % 7 == 0) {
            PutBig32(e, 24, 8);
            AddRecord(copies.current, e);
        }
    }
    for (uint32_t i = 0; i < 19000; ++i) {
        std::vector<uint8_t> s = StudentRecord("A7Se", 36, 2);
        PutBig32(s, 10, 1 + i % 1000);
        s[14] = static_cast<uint8_t>(i / 1000);
        AddRecord(copies.online, s);
    }
    return copies;
}

} // namespace TestSupport
