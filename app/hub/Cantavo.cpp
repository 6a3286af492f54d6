#include "app/hub/Cantavo.h"

Cantavo* Cantavo::cantavo()
{
    // Lives until the process ends: timers and bridge calls may reach it late.
    static Cantavo* shared = new Cantavo();
    return shared;
}

QString Cantavo::NSStringFromWString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::wstring Cantavo::WStringFromNSString(const QString& text)
{
    return text.toStdWString();
}
