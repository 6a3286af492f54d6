#include "tools/images/ChordChooserImages.h"

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "tools/images/ToolImages.h"

#include <array>

namespace {

// A root chooser cell: three to a row of the list, 40 high.
constexpr double kWidth = 90;
constexpr double kHeight = 36;

struct Accidental {
    const char* name;
    const char* sign; // UTF-8
};

constexpr std::array<Accidental, 3> kAccidentals = {{{"flat", "\u266D"}, {"", ""}, {"sharp", "\u266F"}}};

} // namespace

int WriteChordRootImages(const std::string& folder)
{
    int written = 0;
    for (const char letter : {'c', 'd', 'e', 'f', 'g', 'a', 'b'}) {
        for (const Accidental& accidental : kAccidentals) {
            const std::string name = std::string(1, letter) + accidental.name + "note.png";
            const std::string text = std::string(1, static_cast<char>(letter - 'a' + 'A')) + accidental.sign;
            const bool ok = WriteDrawnImage(folder, name, kWidth, kHeight, [&text](Platform::DrawingContext& c) {
                const Platform::Font font = Platform::Font::BoldSystemFont(22);
                c.SetFillRGBA(0, 0, 0, 1);
                c.DrawTextAligned(text, {{0, (kHeight - 22) * 0.5 - 2}, {kWidth, kHeight}}, font,
                                  Platform::TextAlignment::Centre);
            });
            if (!ok)
                return -1;
            ++written;
        }
    }
    return written;
}
