#pragma once
// The bound of the lists made from a server's folder listing (the server
// file browser, the class account's student files): a folder holds tens of
// names, but a listing of the downloader's 1 MiB may hold a hundred
// thousand, and a row each would take a minute and gigabytes to make. The
// first kMostListedRows names become rows; a notice under them says how
// many the list left out.

#include <QString>

#include <cstddef>

inline constexpr size_t kMostListedRows = 1000;
// The last line's height: two lines of text, as wide as a row.
inline constexpr int kCutNoticeHeight = 50;

// "Only the first 1000 of 174762 names are shown."
inline QString ListingCutText(size_t shown, size_t names)
{
    return QStringLiteral("Only the first %1 of %2 names are shown.").arg(shown).arg(names);
}
