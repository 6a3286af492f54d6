#pragma once
// Drawing wrappers over the platform drawing context, and text through the notation view.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

// Graphics-state, path and colour wrappers: each does the one call on the
// context it is given (nothing for a null context). Floats become the
// platform's doubles.
void ContextSaveState(Platform::DrawingContext* context);
void ContextRestoreState(Platform::DrawingContext* context);
void ContextBeginPath(Platform::DrawingContext* context);
void ContextMoveTo(Platform::DrawingContext* context, float x, float y);
void ContextLineTo(Platform::DrawingContext* context, float x, float y);
void ContextCurveTo(Platform::DrawingContext* context, float c1x, float c1y, float c2x, float c2y,
                    float x, float y);
void ContextQuadCurveTo(Platform::DrawingContext* context, float cx, float cy, float x, float y);
void ContextClosePath(Platform::DrawingContext* context);
void ContextAddEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect);
Platform::CGRect ContextGetPathBoundingBox(Platform::DrawingContext* context);
void ContextStrokePath(Platform::DrawingContext* context);
void ContextFillPath(Platform::DrawingContext* context);
void ContextStrokeRect(Platform::DrawingContext* context, const Platform::CGRect& rect);
void ContextStrokeEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect);
void ContextFillEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect);
void ContextSetLineWidth(Platform::DrawingContext* context, float width);
// 0 butt, 1 round, 2 square; any other value leaves the cap as it is.
void ContextSetLineCap(Platform::DrawingContext* context, int32_t cap);
// Dash and gap both `length` points, phase 0.
void ContextSetDash(Platform::DrawingContext* context, float length);
void ContextSetStrokeRGBA(Platform::DrawingContext* context, float r, float g, float b, float a);
void ContextSetFillRGBA(Platform::DrawingContext* context, float r, float g, float b, float a);

// Composite marks; each keeps the caller's graphics state.
// A translucent red circle around the inscribed ellipse (line width 3).
void ContextStrokeMarkerEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect);
// Inverts the area against opaque red; drawing it twice restores the picture.
void ContextHighlightRect(Platform::DrawingContext* context, const Platform::CGRect& rect);
// Fills the rectangle in the notation view's context; nothing without a view.
void FillNotationRect(const Platform::CGRect& rect, float r, float g, float b, float a);

// A tempo mark's bracket (open at the bottom) with its text at (x + 4, y) in
// the system font of 12, in the notation view's context; highlighted, a
// small square in the bottom right corner and the whole area inverted.
void DrawPerformanceDirectionWithLine(const std::wstring& text, bool highlighted, const Platform::CGRect& rect);

// A tempo mark's box, always 48 by 25 at the rectangle's origin whatever its
// size: the glyph (when there is one) at scale 2, the text at (x + 10, y + 5)
// in the system font of 12; highlighted, the box inverted.
void DrawPerformanceDirectionText(AppEngine::PDFResource* glyph, const std::wstring& text, bool highlighted,
                                  const Platform::CGRect& rect);

// Fill and stroke colour of the current platform context (nothing without one).
void SetRedDrawingColor();
void SetBlackDrawingColor();

// Text through the notation view (BridgeForwards.h): nothing drawn and a 0 by
// 0 size without one. The integers the callers pass (a font size) are not
// used: the font carries it.

// The size of the text on one line in the font, as the notation view measures
// it: with the pinned font files, so that a headless layout measures as the
// window does. 0 by 0 for a null font.
Platform::CGSize MeasureTextWithFont(const std::wstring& text, const Platform::Font* font);
Platform::CGSize MeasureTextWithFont(const std::string& text, const Platform::Font* font);

