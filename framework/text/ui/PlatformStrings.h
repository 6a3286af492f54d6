#pragma once
// Core strings to Qt strings at the interface's edge. The wide-string pair
// itself is Cantavo::NSStringFromWString / Cantavo::WStringFromNSString.

#include <QString>

#include <string>

class QMessageBox;

// The characters of a wide string (UTF-32) as a Qt string.
QString WStringToNSString(const std::wstring& text);
// The bytes of a std::string as UTF-8.
QString NSStringFromStdString(const std::string& text);
// A new alert (the caller owns it) whose message is the localised text of key.
QMessageBox* CreateLocalizedAlert(const char* key);
