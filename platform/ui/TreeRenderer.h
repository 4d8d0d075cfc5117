#pragma once
// Draws a view tree (or a layer tree) as it is on screen now: presentation
// values of running animations, transforms, opacity (each layer composited as
// one group), hidden layers left out, backgrounds with rounded corners,
// image contents, shape paths, the views' own drawing, sublayers clipped when
// the layer masks to its bounds, borders on top, shadows cast by the whole
// layer, and mask layers.

#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/graphics/Color.h"

namespace plat {

class GraphicsContext;
class Layer;
class View;

class TreeRenderer {
public:
    /// The tree of `view` drawn in its own bounds, `scale` pixels per point,
    /// over `background`: a straight BGRA image (empty for an empty view).
    static cv::Mat render(const View& view, double scale = 1.0, const Color& background = Color::clear());
    static cv::Mat render(const Layer& layer, double scale = 1.0, const Color& background = Color::clear());
    /// Renders and writes a PNG; false when the file cannot be written.
    static bool writePng(const View& view, const std::string& path, double scale = 1.0,
                         const Color& background = Color::clear());

    /// Draws `layer` and its sublayers into `context`, whose user space is the
    /// layer's superlayer's bounds space.
    static void drawLayer(GraphicsContext& context, const Layer& layer);
};

}  // namespace plat
