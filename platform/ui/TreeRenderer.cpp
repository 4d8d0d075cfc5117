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
    ctx.save();
    if (s.masksToBounds) clipToBounds(ctx, s);
    drawContent(ctx, layer, s);
    for (const LayerRef& sub : layer.sublayers()) TreeRenderer::drawLayer(ctx, *sub);
    ctx.restore();
    if (s.borderWidth > 0 && s.borderColor.alpha > 0) {
        // The border lies inside the bounds, over the sublayers.
        const double w = s.borderWidth;
        const cv::Rect2d inner{s.bounds.x + w / 2, s.bounds.y + w / 2, s.bounds.width - w, s.bounds.height - w};
        if (inner.width > 0 && inner.height > 0) {
            ctx.setStrokeColor(s.borderColor);
            ctx.setLineWidth(w);
            ctx.beginPath();
            ctx.addRoundedRect(inner, std::max(0.0, s.cornerRadius - w / 2));
            ctx.stroke();
        } else {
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
            ctx.setLineDash(s.lineDashPattern);
            ctx.strokePath(s.path);
            ctx.setLineDash({});
        }
    }
    if (LayerDelegate* d = layer.delegate()) {
        ctx.save();
        d->drawLayer(layer, s, ctx);
        ctx.restore();
    }
}

/// Multiplies every pixel of `target` (premultiplied BGRA) by the alpha of
/// `mask` (premultiplied BGRA of the same size).
void applyMask(cv::Mat& target, const cv::Mat& mask) {
    for (int y = 0; y < target.rows; ++y) {
        auto* t = target.ptr<cv::Vec4b>(y);
        const auto* m = mask.ptr<cv::Vec4b>(y);
        for (int x = 0; x < target.cols; ++x) {
            const int a = m[x][3];
            for (int k = 0; k < 4; ++k) t[x][k] = static_cast<uchar>((t[x][k] * a + 127) / 255);
        }
    }
}

}  // namespace

void TreeRenderer::drawLayer(GraphicsContext& ctx, const Layer& layer) {
    const LayerState s = layer.presentation();
    if (s.hidden || s.opacity <= 0) return;
    ctx.save();
    ctx.concat(s.toSuperlayer());
    const bool shadow = s.shadowOpacity > 0 && s.shadowColor.alpha > 0;
    if (shadow)
        ctx.setShadow({s.shadowOffset.width, s.shadowOffset.height}, 2 * s.shadowRadius,
                      faded(s.shadowColor, std::min(1.0, s.shadowOpacity)));
    const bool group = shadow || s.opacity < 1;
    if (group) ctx.beginTransparencyLayer(std::min(1.0, s.opacity));
    if (layer.mask() && ctx.valid()) {
        // Draw the layer and its mask apart, at the same place, then keep the
        // layer where the mask covers.
        const AffineTransform here = ctx.transform();
        cv::Mat body = Bitmap::makeCanvas(ctx.width(), ctx.height());
        cv::Mat cover = Bitmap::makeCanvas(ctx.width(), ctx.height());
        {
            GraphicsContext bodyCtx(body);
            bodyCtx.setTransform(here);
            drawBody(bodyCtx, layer, s);
            GraphicsContext maskCtx(cover);
            maskCtx.setTransform(here);
            drawLayer(maskCtx, *layer.mask());
        }
        applyMask(body, cover);
        ctx.save();
        ctx.setTransform(AffineTransform::identity());
        ctx.drawImage(Bitmap::straightFromPremultiplied(body), cv::Rect2d(0, 0, body.cols, body.rows));
        ctx.restore();
    } else {
        drawBody(ctx, layer, s);
    }
    if (group) ctx.endTransparencyLayer();
    ctx.restore();
}

cv::Mat TreeRenderer::render(const Layer& layer, double scale, const Color& background) {
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    const LayerState s = layer.presentation();
    const int w = int(std::lround(s.bounds.width * scale));
    const int h = int(std::lround(s.bounds.height * scale));
    if (w <= 0 || h <= 0) return {};
    cv::Mat canvas = Bitmap::makeCanvas(w, h, background);
    {
        GraphicsContext ctx(canvas);
        ctx.scale(scale, scale);
        // The root is drawn in its own bounds: cancel its place in a superlayer.
        ctx.concat(s.toSuperlayer().inverted());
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
