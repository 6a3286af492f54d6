// The plain parts of the https transport: which addresses it takes, the
// percent escapes of an address, and the maker a test installs.

#include "platform/net/HttpTransport.h"

#include <gtest/gtest.h>

namespace {

// A transport that refuses every request and never calls the completion, which is enough to show
// who made it. The tests here check address handling as plain text functions, then install a maker
// returning this class and watch a counter to see when it is used.
class NoTransport final : public Platform::HttpTransport {
public:
    bool Get(const Platform::HttpRequest&, Completion) override { return false; }
    void Cancel() override {}
    bool Busy() const override { return false; }
};

} // namespace

TEST(HttpTransport, OnlyHttpsAddressesWithAHostAreTaken)
{
    const struct {
        const char* url;
        bool https;
    } cases[] = {
        {"https://updates.example.org/cgi-bin/qzdown.cgi?PIN=1&PATH=a/b.txt", true},
        {"HTTPS://example.org", true},
        {"https://127.0.0.1:8443/x", true},
        {"http://example.org/", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"https:///path", false},
        {"example.org", false},
        {"", false},
        {"https://exa mple.org/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::IsHttpsAddress(c.url), c.https) << c.url;
}

TEST(HttpTransport, PercentEscapesLeaveTheAddressCharactersAndEscapeTheRest)
{
    EXPECT_EQ(Platform::AddPercentEscapes("https://h:1/a-b_c.d~e?x=1&y=[2]#f"), "https://h:1/a-b_c.d~e?x=1&y=[2]#f");
    // The accented letter is two bytes in UTF-8 and each byte gets its own escape.
    EXPECT_EQ(Platform::AddPercentEscapes("a b\"<>%\xC3\xA9"), "a%20b%22%3C%3E%25%C3%A9");
    // The explicit length keeps the zero byte, which would otherwise end the string.
    EXPECT_EQ(Platform::AddPercentEscapes(std::string("\0\x7F", 2)), "%00%7F");
}

TEST(HttpTransport, AnInstalledMakerServesUntilItsGuardGoes)
{
    // Declared outside the guard's scope because the maker holds it by reference and it is read
    // again afterwards.
    int made = 0;
    {
        Platform::ScopedHttpTransportMaker guard([&made] {
            ++made;
            return std::make_unique<NoTransport>();
        });
        EXPECT_NE(Platform::MakeHttpTransport(), nullptr);
        EXPECT_EQ(made, 1);
    }
    // The guard put the program's maker back: a Qt transport, not the test's.
    auto transport = Platform::MakeHttpTransport();
    // An unchanged count shows that the second transport did not come from the test's maker.
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(transport->Busy());
    // A plain http address is refused through the return value.
    EXPECT_FALSE(transport->Get(Platform::HttpRequest{"http://example.org/"}, [](const Platform::HttpResponse&) {}));
}
