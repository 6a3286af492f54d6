/*
 * Keeps small values in an INI file through QSettings. Each call opens a store of its own, so the
 * calls share nothing here but the file, and the setters and the removal end with sync, which
 * writes the change out before they return. The typed getters read the stored value as text and
 * convert it themselves, answering none when it does not fit.
 */
#include "platform/settings/UserDefaults.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace Platform {

namespace {

// Named in full: a plain QSettings() without an organisation set answers
// AccessError and writes under "Unknown Organization".
std::unique_ptr<QSettings> Store()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Melvane"),
                                       QStringLiteral("Melvane"));
}

} // namespace

std::optional<std::vector<uint8_t>> UserDefaultsData(const std::string& key)
{
    const auto settings = Store();
    const QString name = QString::fromStdString(key);
    // Tells a key never stored, which gives none, from one stored with no bytes, which gives an
    // empty vector.
    if (!settings->contains(name))
        return std::nullopt;
    const QByteArray bytes = settings->value(name).toByteArray();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SetUserDefaultsData(const std::string& key, const std::vector<uint8_t>& data)
{
    const auto settings = Store();
    settings->setValue(QString::fromStdString(key),
                      QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    settings->sync();
}

std::optional<bool> UserDefaultsBool(const std::string& key)
{
    const auto settings = Store();
    // A missing key gives an invalid QVariant, whose text is empty and so falls through to none
    // below.
    const QVariant value = settings->value(QString::fromStdString(key));
    // INI files keep every value as text: "true" and "false" are what we write.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    // Text such as "yes" or "2" ends here as none, not as false, so the caller can tell it from a
    // switch turned off.
    return std::nullopt;
}

void SetUserDefaultsBool(const std::string& key, bool value)
{
    const auto settings = Store();
    settings->setValue(QString::fromStdString(key), value);
    settings->sync();
}

std::string UserDefaultsText(const std::string& key)
{
    const std::optional<std::vector<uint8_t>> bytes = UserDefaultsData(key);
    if (!bytes)
        return {};
    const std::string text(bytes->begin(), bytes->end());
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blanks alone end here; substr would throw if it were given npos as its start.
    if (first == std::string::npos)
        return {};
    // For two blanks, "ab" and a line end, first is 2 and the last kept index 3, so the length is
    // 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<int64_t> UserDefaultsInteger(const std::string& key)
{
    const auto settings = Store();
    bool ok = false;
    // The whole trimmed text must be a decimal number in range: " 42 " gives 42, while "42x", an
    // empty text or an overflow clears ok.
    const qlonglong value = settings->value(QString::fromStdString(key)).toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void SetUserDefaultsInteger(const std::string& key, int64_t value)
{
    const auto settings = Store();
    settings->setValue(QString::fromStdString(key), static_cast<qlonglong>(value));
    settings->sync();
}

void RemoveUserDefaults(const std::string& key)
{
    const auto settings = Store();
    settings->remove(QString::fromStdString(key));
    settings->sync();
}

} // namespace Platform
