/*
 * Gives the interface its one shared hub object, conversions between wide strings and QString, the
 * two alert sounds, and images by resource name. Both sounds go through one helper, which joins
 * the file name to the resource folder and hands the path to the shared music device. Images come
 * from the resource manager and leave as pixmaps.
 */
#include "ui/hub/Cantavo.h"

#include "framework/resources/ImageResource.h"
#include "framework/resources/ResourceManager.h"
#include "platform/audio/MusicDevice.h"
#include "platform/graphics/QtAccess.h"
#include "platform/paths/Paths.h"

#include <QImage>

#include <filesystem>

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

namespace {

void PlayResourceSound(const char* name)
{
    const std::filesystem::path path = std::filesystem::path(Platform::ResourceFolder()) / name;
    Platform::MusicDevice::Shared().PlaySoundFile(path.string());
}

} // namespace

void Cantavo::playPopSound()
{
    PlayResourceSound("Pop.wav");
}

void Cantavo::playOutOfTimeSound()
{
    PlayResourceSound("Submarine.wav");
}

QPixmap Cantavo::getImageByName(const std::string& name)
{
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::Instance();
    if (!manager)
        return {};
    // The cast gives null for a null result as well as for a resource that is not an image, so
    // both end in the null pixmap below.
    const auto* resource = dynamic_cast<const AppEngine::ImageResource*>(manager->GetResource(name));
    const Platform::Image* image = resource ? resource->GetImage() : nullptr;
    if (!image || image->IsNull())
        return {};
    return QPixmap::fromImage(Platform::ToQImage(*image));
}
