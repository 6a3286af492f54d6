#pragma once
// A font by name and point size, or the system font of a size. The names the
// program uses map to font files of Debian packages that are registered by
// path, so that text measures the same on every machine.

#include "platform/graphics/Types.h"

#include <string>

namespace Platform {

class Font {
public:
    // The null font: no name, size 0; measures as 0 by 0 and draws nothing.
    Font() = default;
    // The font of that name at the size; null when no font of that name exists.
    Font(const std::string& name, double pointSize);

    static Font SystemFont(double pointSize);
    static Font BoldSystemFont(double pointSize);

    bool IsNull() const { return m_file.empty() && m_family.empty(); }
    // The name the font was asked for (the system fonts answer "System" and "System-Bold").
    const std::string& Name() const { return m_name; }
    double PointSize() const { return m_pointSize; }
    bool IsBold() const { return m_bold; }

    // Width and height the text takes on one line (height: the line box, also
    // for an empty text, whose width is 0).
    CGSize TextSize(const std::string& utf8) const;
    // Ascent of the line box: the distance from its top to the base line.
    double Ascent() const;

    // The font file behind the font, empty for a font found by family name.
    const std::string& File() const { return m_file; }
    const std::string& Family() const { return m_family; }
    int Weight() const { return m_weight; }

private:
    std::string m_name;
    std::string m_file;
    std::string m_family;
    double m_pointSize = 0;
    int m_weight = 400;
    bool m_bold = false;
};

} // namespace Platform
