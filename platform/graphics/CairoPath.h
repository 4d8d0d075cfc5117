#pragma once
// Internal to the drawing code: replays a Path onto a cairo context.

#include <cairo.h>

#include "platform/graphics/Path.h"

namespace plat {

/// Appends every element of `path` to the current path of `cr`.
void appendToCairo(cairo_t* cr, const Path& path);

}  // namespace plat
