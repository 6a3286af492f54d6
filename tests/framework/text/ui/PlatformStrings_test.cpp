/*
 * Checks conversions between wide strings, UTF-8 and QString, with characters that need a
 * surrogate pair, and the lookup of an alert's text by key.
 */
#include "framework/text/ui/PlatformStrings.h"

#include "ui/hub/Cantavo.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

TEST(PlatformStrings, Utf32AndUtf8RoundTripsOutsideTheBasicPlane)
{
    const std::wstring wide = L"G\u266F \u00E9 \U0001D11E \U0001F3B5 end";
    QString q = WStringToNSString(wide);
    EXPECT_EQ(q.size(), static_cast<qsizetype>(wide.size() + 2)); // two surrogate pairs
    EXPECT_EQ(Cantavo::WStringFromNSString(q), wide);
    EXPECT_EQ(Cantavo::WStringFromNSString(QString()), L"");

    // The last four bytes encode U+1D11E, which has to come back as one wide character and not as
    // two surrogates.
    const std::string utf8 = "G\xE2\x99\xAF \xF0\x9D\x84\x9E";
    QString fromUtf8 = NSStringFromStdString(utf8);
    EXPECT_EQ(fromUtf8.toUtf8().toStdString(), utf8);
    EXPECT_EQ(Cantavo::WStringFromNSString(fromUtf8), L"G\u266F \U0001D11E");
}

TEST(PlatformStrings, LocalizedAlert)
{
    std::unique_ptr<QMessageBox> alert(CreateLocalizedAlert("SolfegeDo"));
    EXPECT_EQ(alert->text(), QString("Do"));
    // A key without a translation is shown as it stands, so the alert is not left empty.
    std::unique_ptr<QMessageBox> missing(CreateLocalizedAlert("No entry for this key"));
    EXPECT_EQ(missing->text(), QString("No entry for this key"));
}
