/*
 * Paints a layer tree by recursion. drawLayer takes one snapshot of the layer's presentation
 * values, moves the context into the layer's bounds space and opens a group when opacity, shadow
 * or mask needs the layer flattened first. drawBody then paints background, content, sublayers and
 * border, going back to drawLayer for each sublayer. A view's own drawing joins in through the
 * layer's delegate. The render functions set up a canvas around a chosen root.
 */
#include "platform/ui/TreeRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace plat {

namespace {

Color faded(const Color& c, double alpha) { return Color{c.red, c.green, c.blue, c.alpha * alpha}; }

ContentMode modeOf(ContentsGravity g) {
    switch (g) {
        case ContentsGravity::Resize: return ContentMode::ScaleToFill;
        case ContentsGravity::ResizeAspect: return ContentMode::ScaleAspectFit;
        case ContentsGravity::ResizeAspectFill: return ContentMode::ScaleAspectFill;
        case ContentsGravity::Center: return ContentMode::Center;
    }
    return ContentMode::ScaleToFill;
}

void clipToBounds(GraphicsContext& ctx, const LayerState& s) {
    ctx.beginPath();
    ctx.addRoundedRect(s.bounds, s.cornerRadius);
    ctx.clip();
}

void drawContent(GraphicsContext& ctx, const Layer& layer, const LayerState& s);

/// The layer in its own bounds space, without its opacity, shadow and mask.
void drawBody(GraphicsContext& ctx, const Layer& layer, const LayerState& s) {
    if (s.backgroundColor.alpha > 0) {
        ctx.setFillColor(s.backgroundColor);
        ctx.beginPath();
        ctx.addRoundedRect(s.bounds, s.cornerRadius);
        ctx.fill();
    }
    // The saved state limits the clip to content and sublayers; the background before it and the
    // border after it follow the corner radius by themselves.
    ctx.save();
    if (s.masksToBounds) clipToBounds(ctx, s);
    drawContent(ctx, layer, s);
    for (const LayerRef& sub : layer.sublayers()) TreeRenderer::drawLayer(ctx, *sub);
    ctx.restore();
    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        // The border lies inside the bounds, over the sublayers.
        const double w = s.borderWidth;
        // A stroke straddles its path, so the path moves in by half the width: width 4 on bounds
        // (0, 0, 100, 50) gives (2, 2, 96, 46). A corner radius of 10 becomes 8 there, which keeps
        // the outer edge at 10.
        const cv::Rect2d inner{s.bounds.x + w / 2, s.bounds.y + w / 2, s.bounds.width - w, s.bounds.height - w};
        if (inner.width > 0 && inner.height > 0) {
            ctx.setStrokeColor(s.borderColor);
            ctx.setLineWidth(w);
            ctx.beginPath();
            ctx.addRoundedRect(inner, std::max(0.0, s.cornerRadius - w / 2));
            ctx.stroke();
        } else {
            // A border that leaves no middle, such as width 12 on bounds 10 wide (inner width -2),
            // covers the bounds whole.
            ctx.setFillColor(s.borderColor);
            ctx.fillRect(s.bounds);
        }
    }
}

void drawContent(GraphicsContext& ctx, const Layer& layer, const LayerState& s) {
    if (s.contents) drawImageInRect(ctx, *s.contents, s.bounds, modeOf(s.contentsGravity));
    if (layer.isShapeLayer() && !s.path.empty()) {
        ctx.setFillRule(s.fillRule);
        if (s.fillColor.alpha > 0) {
            ctx.setFillColor(s.fillColor);
            ctx.fillPath(s.path);
        }
        if (s.strokeColor.alpha > 0 && s.lineWidth > 0 && s.strokeEnd > s.strokeStart) {
            ctx.setStrokeColor(s.strokeColor);
            ctx.setLineWidth(s.lineWidth);
            ctx.setLineCap(s.lineCap);
            ctx.setLineJoin(s.lineJoin);
            ctx.setLineDash(s.lineDashPattern);
            ctx.strokePath(s.path.trimmed(std::max(0.0, s.strokeStart), std::min(1.0, s.strokeEnd)));
            // The delegate and the sublayers draw next from this state, so the shape's dash, cap
            // and join must not carry over.
            ctx.setLineDash({});
            ctx.setLineCap(LineCap::Butt);
            ctx.setLineJoin(LineJoin::Miter);
        }
    }
    if (LayerDelegate* d = layer.delegate()) {
        ctx.save();
        d->drawLayer(layer, s, ctx);
        ctx.restore();
    }
}

/// The mask layer drawn over the area it may show (the layer's bounds and
/// the mask's frame), at the context's resolution.
cv::Mat renderMask(const GraphicsContext& ctx, const Layer& mask, const LayerState& s, cv::Rect2d& area) {
    const LayerState m = mask.presentation();
    // Handed back through the reference, because drawLayer needs the same area to place the mask.
    area = s.bounds | m.frame();
    const AffineTransform t = ctx.transform();
    // The square root of the area factor is one mean scale: 2 across and 8 down give 4. The floor
    // keeps a collapsed transform from giving zero.
    const double scale = std::max(1e-3, std::sqrt(std::fabs(t.determinant())));
    const int w = std::max(1, int(std::ceil(area.width * scale)));
    const int h = std::max(1, int(std::ceil(area.height * scale)));
    // Masks larger than the target gain nothing from more pixels.
    const double limit = 4.0 * std::max(ctx.width(), 1) * std::max(ctx.height(), 1);
    if (double(w) * h > limit) return {};
    cv::Mat canvas = Bitmap::makeCanvas(w, h);
    GraphicsContext mc(canvas);
    // Uses the rounded-up pixel counts, so that the area fills the canvas exactly: 10.5 points at
    // scale 1 become 11 pixels and a factor of 11 / 10.5.
    mc.scale(double(w) / area.width, double(h) / area.height);
    mc.translate(-area.x, -area.y);
    TreeRenderer::drawLayer(mc, mask);
    return canvas;
}

}  // namespace

void TreeRenderer::drawLayer(GraphicsContext& ctx, const Layer& layer) {
    const LayerState s = layer.presentation();
    // Sublayers are reached only through drawBody, so returning here leaves out the whole subtree.
    if (s.hidden || s.opacity <= 0) return;
    ctx.save();
    ctx.concat(s.toSuperlayer());
    // A frosted backdrop blurs what is already drawn; while it fades, its
    // blur grows with its opacity.
    if (s.backdropBlurRadius > 0) ctx.blurBackdrop(s.bounds, 2 * s.backdropBlurRadius * std::min(1.0, s.opacity));
    const bool shadow = s.shadowOpacity > 0 && s.shadowColor.alpha > 0;
    // Set before the group begins, so that the flattened layer casts one shadow instead of each
    // part casting its own.
    if (shadow)
        ctx.setShadow({s.shadowOffset.width, s.shadowOffset.height}, 2 * s.shadowRadius,
                      faded(s.shadowColor, std::min(1.0, s.shadowOpacity)));
    const LayerRef& mask = layer.mask();
    // Flattening matters when parts overlap: at opacity 0.5, a covered sublayer would otherwise
    // show through the one above it.
    const bool group = shadow || s.opacity < 1 || mask;
    if (group) ctx.beginTransparencyLayer(std::min(1.0, s.opacity));
    if (mask) {
        cv::Rect2d area;
        const cv::Mat cover = renderMask(ctx, *mask, s, area);
        if (!cover.empty()) ctx.setLayerMask(cover, area);
    }
    drawBody(ctx, layer, s);
    if (group) ctx.endTransparencyLayer();
    ctx.restore();
}

cv::Mat TreeRenderer::render(const Layer& layer, double scale, const Color& background) {
    // The negated comparison refuses NaN as well as zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    const LayerState s = layer.presentation();
    // Rounds to the nearest pixel: 10.3 points at scale 2 give 21, while 0.2 points give 0 and so
    // an empty result.
    const int w = int(std::lround(s.bounds.width * scale));
    const int h = int(std::lround(s.bounds.height * scale));
    if (w <= 0 || h <= 0) return {};
    cv::Mat canvas = Bitmap::makeCanvas(w, h, background);
    {
        GraphicsContext ctx(canvas);
        ctx.scale(scale, scale);
        // The root is drawn in its own bounds: cancel its place in a superlayer.
        ctx.concat(s.toSuperlayer().inverted());
        // A hidden or fully transparent root draws nothing, which leaves the background alone.
        drawLayer(ctx, layer);
    }
    return Bitmap::straightFromPremultiplied(canvas);
}

cv::Mat TreeRenderer::render(const View& view, double scale, const Color& background) {
    return render(*view.layer(), scale, background);
}

bool TreeRenderer::writePng(const View& view, const std::string& path, double scale, const Color& background) {
    const cv::Mat image = render(view, scale, background);
    return !image.empty() && Bitmap::writePng(path, image);
}

}  // namespace plat
