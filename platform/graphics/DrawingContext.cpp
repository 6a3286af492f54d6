#include "platform/graphics/DrawingContext.h"

namespace Platform {

namespace {
thread_local DrawingContext* t_current = nullptr;
}

DrawingContext* CurrentDrawingContext()
{
    return t_current;
}

ScopedCurrentContext::ScopedCurrentContext(DrawingContext* context) : m_previous(t_current)
{
    t_current = context;
}

ScopedCurrentContext::~ScopedCurrentContext()
{
    t_current = m_previous;
}

} // namespace Platform
