#include "platform/settings/UserDefaults.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace Platform {

std::optional<std::vector<uint8_t>> UserDefaultsData(const std::string& key)
{
    const QSettings settings;
    const QString name = QString::fromStdString(key);
    if (!settings.contains(name))
        return std::nullopt;
    const QByteArray bytes = settings.value(name).toByteArray();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SetUserDefaultsData(const std::string& key, const std::vector<uint8_t>& data)
{
    QSettings settings;
    settings.setValue(QString::fromStdString(key),
                      QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    settings.sync();
}

} // namespace Platform
