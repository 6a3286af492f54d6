// Plain hand-offs to the installed bridge target.
#include "framework/bridge/DrawingBridge.h"

#include "framework/bridge/BridgeTarget.h"

void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t size, double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawNotationText(text, font, size, x, y);
}

void DrawTextAtPoint(const std::string& text, const Platform::CGPoint& point, const Platform::Font* font)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawTextAtPoint(text, point, font);
}

void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawWTextInRect(text, font, rect);
}

void DrawTextInRect(const std::string& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DrawTextInRect(text, font, rect);
}

Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetWTextSize(text, font, size);
    return {};
}

Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetTextSize(text, font);
    return {};
}

Platform::DrawingContext* NotationViewGetContext()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->NotationViewGetContext();
    return {};
}

void SetContextColorGreen()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetContextColorGreen();
}

void SetContextColorBlack()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetContextColorBlack();
}

void SetStrokeColorBlackColor(Platform::DrawingContext* context)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetStrokeColorBlackColor(context);
}

void SetStrokeColorRedColor(Platform::DrawingContext* context)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetStrokeColorRedColor(context);
}
