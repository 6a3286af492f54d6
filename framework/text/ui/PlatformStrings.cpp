/*
 * Converts standard strings to QString and builds a message box from a looked-up text; a null key
 * skips the lookup and leaves the message empty.
 */
#include "framework/text/ui/PlatformStrings.h"

#include "platform/strings/StringsTable.h"

#include <QMessageBox>

QString WStringToNSString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

QString NSStringFromStdString(const std::string& text)
{
    return QString::fromStdString(text);
}

QMessageBox* CreateLocalizedAlert(const char* key)
{
    auto* alert = new QMessageBox();
    alert->setText(key ? NSStringFromStdString(Platform::StringsTable::Main().Lookup(key)) : QString());
    return alert;
}
