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
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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

namespace {

// Lyrics, labels and numbers repeat the same few texts in the same few fonts,
// and every layout measures them again: each font's metrics are made once,
// and its measured texts are kept with them.
struct KeptFont {
    explicit KeptFont(const Font& font) : family(font.Family()), weight(font.Weight()), size(font.PointSize()),
                                 metrics(MeasuringMetrics(font))
    {
    }
    // What tells two fonts' measurements apart: the fields the Qt font is made of.
    bool Measures(const Font& font) const
    {
        return weight == font.Weight() && size == font.PointSize() && family == font.Family();
    }
    std::string family;
    int weight;
    double size;
    QFontMetricsF metrics;
    std::unordered_map<std::string, CGSize> sizes; // by text
};

struct MeasureCache {
    std::mutex mutex;
    std::vector<std::unique_ptr<KeptFont>> fonts;
    KeptFont* last = nullptr; // the font asked last: most texts follow one in the same font
    size_t keptSizes = 0;
};

MeasureCache& TheMeasureCache()
{
    static MeasureCache* cache = new MeasureCache; // outlives every static font user
    return *cache;
}

constexpr size_t kMaxKeptFonts = 64;
constexpr size_t kMaxKeptSizes = 1 << 16;

// The font's kept metrics and texts; the caller holds the lock.
KeptFont& Kept(MeasureCache& cache, const Font& font)
{
    if (cache.last && cache.last->Measures(font))
        return *cache.last;
    for (const std::unique_ptr<KeptFont>& kept : cache.fonts)
        if (kept->Measures(font))
            return *(cache.last = kept.get());
    if (cache.fonts.size() >= kMaxKeptFonts) {
        cache.fonts.clear();
        cache.keptSizes = 0;
    }
    cache.fonts.push_back(std::make_unique<KeptFont>(font));
    return *(cache.last = cache.fonts.back().get());
}

} // namespace

CGSize Font::TextSize(const std::string& utf8) const
{
    if (IsNull() || !EnsureGuiApplication())
        return {};
    MeasureCache& cache = TheMeasureCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    KeptFont* kept = &Kept(cache, *this);
    if (auto found = kept->sizes.find(utf8); found != kept->sizes.end())
        return found->second;
    if (cache.keptSizes >= kMaxKeptSizes) {
        for (const std::unique_ptr<KeptFont>& font : cache.fonts)
            font->sizes.clear();
        cache.keptSizes = 0;
    }
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const CGSize size{kept->metrics.horizontalAdvance(text) / kMeasureScale, kept->metrics.height() / kMeasureScale};
    kept->sizes.emplace(utf8, size);
    ++cache.keptSizes;
    return size;
}

double Font::Ascent() const
{
    if (IsNull() || !EnsureGuiApplication())
        return 0;
    MeasureCache& cache = TheMeasureCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return Kept(cache, *this).metrics.ascent() / kMeasureScale;
}

} // namespace Platform
