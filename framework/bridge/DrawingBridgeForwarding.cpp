// Plain hand-offs to the installed bridge target.
#include "framework/bridge/DrawingBridge.h"

#include "framework/bridge/Forward.h"

// Forward takes the receiver's type from the class that declares the operation, which may be a
// base of BridgeTarget, and looks that receiver up on every call.
void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t size, double x, double y)
{
    Forward(&BridgeTarget::DrawNotationText, text, font, size, x, y);
}

void DrawTextAtPoint(const std::string& text, const Platform::CGPoint& point, const Platform::Font* font)
{
    Forward(&BridgeTarget::DrawTextAtPoint, text, point, font);
}

void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    Forward(&BridgeTarget::DrawWTextInRect, text, font, rect);
}

void DrawTextInRect(const std::string& text, const Platform::Font* font, const Platform::CGRect& rect)
{
    Forward(&BridgeTarget::DrawTextInRect, text, font, rect);
}

// Without a receiver the size is 0 by 0, so a layout that runs before the view is registered gets
// no room for its text.
Platform::CGSize GetWTextSize(const std::wstring& text, const Platform::Font* font, int32_t size)
{
    return Forward(&BridgeTarget::GetWTextSize, text, font, size);
}

Platform::CGSize GetTextSize(const std::string& text, const Platform::Font* font)
{
    return Forward(&BridgeTarget::GetTextSize, text, font);
}

// Asks for the same operation as NotationViewContext in DrawingBridge.cpp; callers must check for
// null.
Platform::DrawingContext* NotationViewGetContext()
{
    return Forward(&BridgeTarget::NotationViewGetContext);
}

void SetContextColorGreen()
{
    Forward(&BridgeTarget::SetContextColorGreen);
}

void SetContextColorBlack()
{
    Forward(&BridgeTarget::SetContextColorBlack);
}

// Unlike the Context wrappers, this does not test the context: the pointer reaches the receiver as
// it was given.
void SetStrokeColorBlackColor(Platform::DrawingContext* context)
{
    Forward(&BridgeTarget::SetStrokeColorBlackColor, context);
}

void SetStrokeColorRedColor(Platform::DrawingContext* context)
{
    Forward(&BridgeTarget::SetStrokeColorRedColor, context);
}
