// A contact sheet of the key signature, clef, time signature and bar line
// items drawn by the QPainter back end with the built glyph files, written to
// the build folder for a look by eye (it is not kept in the repository). The
// test checks that ink lands inside each item's frame.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "hub/CoreHub.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/strings/Utf8.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CantavoCore;

namespace {

// Text through "the notation view": drawn into the sheet's context.
class SheetBridge : public CoreHub, public NotationViewReceiver {
public:
    // The context and the manager belong to the caller and must outlive the bridge. The test
    // therefore declares both before it.
    SheetBridge(Platform::DrawingContext* context, AppEngine::ResourceManager* manager)
        : m_context(context), m_manager(manager)
    {
        setReceiver<NotationViewReceiver>(this);
    }
    // Clears the registration made in the constructor, so the hub keeps no receiver pointer to a
    // bridge that is being destroyed.
    ~SheetBridge() override { setReceiver<NotationViewReceiver>(nullptr); }
    void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t, double x, double y) override
    {
        // Without a font there is nothing to draw with, so the text is skipped. GetWTextSize
        // answers the same case with an empty size.
        if (font)
            m_context->DrawText(Platform::Utf8FromWide(text), Platform::CGPoint{x, y}, *font);
    }
    void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect) override
    {
        if (font)
            m_context->DrawTextInRect(Platform::Utf8FromWide(text), rect, *font);
    }
    Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t) override
    {
        return font ? font->TextSize(Platform::Utf8FromWide(text)) : Platform::CGSize{};
    }

private:
    Platform::DrawingContext* m_context;
    AppEngine::ScopedResourceManager m_manager;
};

void DrawStaffLines(QPainter& painter, int y, int width)
{
    painter.setPen(QPen(Qt::black, 1));
    for (int line = 0; line < 5; ++line)
        painter.drawLine(10, y - 91 + 12 * line, width - 10, y - 91 + 12 * line);
}

// Counts the pixels of r darker than mid grey. Edges are truncated and the far edge is excluded:
// an x of 20.7 with a width of 10 scans columns 20 to 29. Pixels outside the image are skipped, so
// a frame may hang over the border, and an empty rectangle gives 0.
int InkIn(const QImage& image, const Platform::CGRect& r)
{
    int ink = 0;
    for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
        for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

} // namespace

TEST(ItemContactSheet, EveryItemLeavesInkInItsFrame)
{
    AppEngine::ResourceManager manager(TestSupport::BuiltResourceDir());
    manager.RegisterExtension(".pdf", 3);
    manager.LoadResourceFolder();

    // Eleven clef rows, then one for the meters and one for the bar lines.
    const int width = 1300, rowHeight = 100, rows = 11 + 2;
    QImage sheet(width, rows * rowHeight + 60, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    Platform::QPainterContext context(&painter);
    SheetBridge bridge(&context, &manager);
    // Declared after the bridge, so it is destroyed first and the bridge outlives its
    // installation.
    ScopedBridgeHub installed(&bridge);

    Song song;
    song.layout.measureNumbering = 1;
    // Frames are gathered while drawing and checked at the end, once the picture is finished. The
    // name identifies the item in a failure message.
    std::vector<std::pair<std::string, Platform::CGRect>> frames;

    // One row per clef: the clef, then every key signature with sharps and flats.
    for (int clefNumber = 1; clefNumber <= 11; ++clefNumber) {
        auto* staff = new Staff;
        staff->yPosition = 110 + rowHeight * (clefNumber - 1);
        song.AppendStaff(staff);
        DrawStaffLines(painter, staff->yPosition, width);
        auto* clef = new StaffItemClef(ClefDefinitionForNumber(clefNumber));
        staff->AppendItem(clef);
        clef->Draw(&context, 20, staff);
        frames.emplace_back("clef " + std::to_string(clefNumber), clef->Marks().frameRect);
        float x = 80;
        // 1 to 7 are sharps and 9 to 15 are flats, so 10 means two flats. 0 and 8 are left out
        // because they have no accidentals and would leave no ink.
        for (uint8_t signature : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}) {
            auto* key = new StaffItemKeySignature(KeyDefinition{1, signature, 0, 0}, staff);
            // Set by hand before Draw, so that each key is drawn for the clef of its own row.
            key->clefInForce = clef->clef;
            staff->AppendItem(key);
            key->Draw(&context, x, staff);
            frames.emplace_back("key " + std::to_string(signature) + " clef " + std::to_string(clefNumber),
                                key->Marks().frameRect);
            x += key->frameWidth + 10;
        }
        // The mask holds two bits per letter counted from A, the lower for a sharp and the upper
        // for a flat. 0x0002 is A flat, 0x0010 C sharp and 0x0100 E sharp, a mixture that no
        // standard signature has.
        auto* custom = new StaffItemKeySignature(KeyDefinition{1, 32, 0x0002 | 0x0100 | 0x0010, 3}, staff);
        custom->clefInForce = clef->clef;
        staff->AppendItem(custom);
        custom->Draw(&context, x + 10, staff);
        frames.emplace_back("custom key clef " + std::to_string(clefNumber), custom->Marks().frameRect);
    }

    // Meters in figures and glyphs, and a small clef.
    auto* meters = new Staff;
    // Row index 11, directly below the clef rows, which use 0 to 10.
    meters->yPosition = 110 + rowHeight * 11;
    song.AppendStaff(meters);
    DrawStaffLines(painter, meters->yPosition, width);
    float x = 30;
    for (MeterDefinition meter : {MeterDefinition{4, 4, 4, 16}, MeterDefinition{3, 4, 3, 16},
                                  MeterDefinition{6, 8, 2, 24}, MeterDefinition{12, 8, 4, 24},
                                  MeterDefinition{148, 4, 4, 16}, MeterDefinition{149, 2, 2, 32}}) {
        auto* item = new StaffItemTimeSignature;
        item->SetMeter(meter);
        meters->AppendItem(item);
        item->Draw(&context, x, meters);
        frames.emplace_back("meter " + std::to_string(meter.numerator), item->Marks().frameRect);
        x += item->width + 20;
    }
    auto* smallClef = new StaffItemClef(ClefDefinitionForNumber(kClefBass));
    // The flag has to be set before Draw to affect the drawn clef and its frame.
    smallClef->flags |= kItemGrace;
    meters->AppendItem(smallClef);
    smallClef->Draw(&context, x, meters);
    frames.emplace_back("small clef", smallClef->Marks().frameRect);

    // Every bar line kind, connected to the staff below, numbered, one labelled.
    auto* bars = new Staff;
    bars->yPosition = 110 + rowHeight * 12;
    song.AppendStaff(bars);
    DrawStaffLines(painter, bars->yPosition, width);
    int number = 1;
    for (uint16_t type : {162, 163, 164, 165, 166, 167, 169, 170}) {
        auto* bar = new StaffItemBar(type);
        // Numbers follow the order of the list, not the type codes: 162 gets 1, 166 gets 5 and 170
        // gets 8.
        bar->measureNumber = number++;
        bars->AppendItem(bar);
        if (type == 166)
            bar->SetLabelText(L"Fine");
    }
    bars->AppendItem(new StaffItemClef); // the last item of a staff shows no number
    x = 60;
    // Drawing waits until the whole staff is built. Drawn inside the loop above, each bar would
    // still be the last item and would show no number. The walk stops at the closing clef, which
    // is never drawn.
    for (StaffItem* item = bars->firstItem; item && item->kind == kStaffItemBar; item = item->next) {
        item->Draw(&context, x, bars);
        frames.emplace_back("bar " + std::to_string(item->itemCode), item->Marks().frameRect);
        x += 80;
    }
    // Painting must be finished before the image is saved and its pixels are read. Nothing may
    // draw through the context after this.
    painter.end();

    const std::string path = TestSupport::BinaryDir() + "/item_contact_sheet.png";
    // Saved before the ink checks, so the picture is there to look at even when one of them fails.
    ASSERT_TRUE(sheet.save(QString::fromStdString(path)));
    for (const auto& [name, rect] : frames) {
        // Checked separately from the ink, so that a frame left without a width is reported as
        // such.
        EXPECT_GT(rect.size.width, 0) << name;
        EXPECT_GT(InkIn(sheet, rect), 0) << name;
    }
}
