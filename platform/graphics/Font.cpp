#include "platform/graphics/Font.h"

#include "platform/graphics/QtAccess.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace Platform {

namespace {

struct PinnedFont {
    const char* name;
    const char* file;
    int weight;
};

// The names the program asks for, pinned to files of Debian font packages
// (fonts-urw-base35, fonts-liberation2, fonts-dejavu-core, fonts-comic-neue)
// that match each face's role and proportions.
const PinnedFont kPinnedFonts[] = {
    {"Helvetica", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 400},
    {"Avenir-Book", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", 400},
    {"TimesNewRomanPS-BoldMT", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", 700},
    {"Palatino-Roman", "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf", 400},
    {"Chalkboard", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf", 400},
    {"ChalkboardSE-Regular", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf", 400},
    {"ChalkboardSE-Light", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Light.otf", 300},
    {"Symbol", "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", 400},
    {"System", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 400},
    {"System-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 700},
};

std::mutex g_registryMutex;
std::map<std::string, std::string> g_familyOfFile; // font file -> registered family

std::string RegisteredFamily(const std::string& file)
{
    if (!EnsureGuiApplication())
        return {};
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_familyOfFile.find(file);
    if (it != g_familyOfFile.end())
        return it->second;
    std::string family;
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    if (id >= 0) {
        QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first().toStdString();
    }
    g_familyOfFile[file] = family;
    return family;
}

// A paint device at 72 dots per inch: metrics measured on it are in points.
const QImage& PointDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72.009 dpi, which Qt rounds to 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

} // namespace

bool EnsureGuiApplication()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(app) != nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // A headless tool or test: draw and measure on the offscreen platform
        // unless a platform was chosen.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "melvane";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv); // lives until the process ends
    });
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

Font::Font(const std::string& name, double pointSize) : m_name(name), m_pointSize(pointSize)
{
    for (const PinnedFont& pinned : kPinnedFonts) {
        if (name == pinned.name && std::filesystem::exists(pinned.file)) {
            m_file = pinned.file;
            m_weight = pinned.weight;
            m_bold = pinned.weight >= 700;
            m_family = RegisteredFamily(m_file);
            if (m_family.empty())
                m_file.clear();
            return;
        }
    }
    // Any other name: a font family installed on this machine, else none.
    if (!name.empty() && EnsureGuiApplication()
        && QFontDatabase::hasFamily(QString::fromStdString(name)))
        m_family = name;
}

Font Font::SystemFont(double pointSize)
{
    return Font("System", pointSize);
}

Font Font::BoldSystemFont(double pointSize)
{
    return Font("System-Bold", pointSize);
}

QFont ToQFont(const Font& font, double deviceDpi)
{
    QFont qfont(QString::fromStdString(font.Family()));
    qfont.setWeight(static_cast<QFont::Weight>(font.Weight()));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::PreferOutline);
    double size = font.PointSize() > 0 ? font.PointSize() : 0.01;
    qfont.setPointSizeF(deviceDpi > 0 ? size * 72.0 / deviceDpi : size);
    return qfont;
}

// Qt rounds glyph advances to 1/64 of a pixel; measuring at a large size
// and scaling down keeps widths true to the font's metrics at every size.
constexpr double kMeasureScale = 64.0;

static QFontMetricsF MeasuringMetrics(const Font& font)
{
    return QFontMetricsF(ToQFont(font, 72.0 / kMeasureScale), &PointDevice());
}

CGSize Font::TextSize(const std::string& utf8) const
{
    if (IsNull() || !EnsureGuiApplication())
        return {};
    QFontMetricsF metrics = MeasuringMetrics(*this);
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return CGSize{metrics.horizontalAdvance(text) / kMeasureScale, metrics.height() / kMeasureScale};
}

double Font::Ascent() const
{
    if (IsNull() || !EnsureGuiApplication())
        return 0;
    return MeasuringMetrics(*this).ascent() / kMeasureScale;
}

} // namespace Platform
