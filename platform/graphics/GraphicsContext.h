#pragma once
// A drawing context over an 8-bit BGRA image that it shares with OpenCV.
//
// The target matrix holds premultiplied BGRA while it is drawn into (each
// colour channel already multiplied by alpha, the form compositing works
// in); use Bitmap's `straightFromPremultiplied` before handing it to code
// that expects OpenCV's straight BGRA (PNG files, windows), or make the
// canvas with `Bitmap::makeCanvas`. An opaque canvas is the same either way.
//
// The context works like the phone's: a current transform, clip and
// drawing state that save() and restore() push and pop; a current path
// that fill(), stroke() and clip() consume; shadows that every drawing
// operation casts while one is set; and transparency layers that group
// several operations under one alpha (and one shadow).
//
// Coordinates: x grows to the right, y grows down; one unit is one pixel
// until a transform says otherwise. Angles are radians, positive towards +y.
//
// A context over an unusable matrix (empty, or not CV_8UC4) is invalid:
// every operation on it does nothing and `valid()` is false.

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextStyle.h"

namespace plat {

class Image;

enum class VerticalAlignment { Top, Center, Bottom };

/// One colour stop of a gradient; `location` runs from 0 to 1.
struct GradientStop {
    double location = 0;
    Color color;
};

class GraphicsContext {
public:
    /// Draws into `target` (CV_8UC4, premultiplied BGRA), sharing its pixels:
    /// the matrix must stay alive and keep its size while the context lives.
    explicit GraphicsContext(cv::Mat& target);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    bool valid() const;
    int width() const;
    int height() const;

    /// Pushes or pops transform, clip, colours, line settings, alpha and
    /// shadow. A restore without a matching save does nothing.
    void save();
    void restore();

    // ---- Transform (applied before the current one, as in the phone's API).
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    /// The current user-to-pixel transform, and replacing it.
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);

    // ---- Current path (in user space at the time each element is added).
    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void arc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise = true);
    void closePath();
    void addRect(const cv::Rect2d& r);
    void addRoundedRect(const cv::Rect2d& r, double cornerRadius);
    void addEllipse(const cv::Rect2d& r);
    void addPath(const Path& path);

    // ---- Paint settings.
    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    /// Makes later fills paint a gradient instead of the fill colour, until
    /// the next setFillColor. Points are in user space at the time of the
    /// fill; the end colours extend beyond the ends.
    void setFillLinearGradient(const std::vector<GradientStop>& stops, cv::Point2d start, cv::Point2d end);
    void setFillRadialGradient(const std::vector<GradientStop>& stops, cv::Point2d startCenter, double startRadius,
                               cv::Point2d endCenter, double endRadius);
    void setFillRule(FillRule rule);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    /// Dash lengths alternate on and off; an empty list draws solid lines.
    void setLineDash(const std::vector<double>& lengths, double phase = 0);
    /// Multiplies everything drawn afterwards (shadows too), 0 to 1.
    void setAlpha(double alpha);
    double alpha() const;

    /// Every later drawing operation casts a shadow: its own coverage moved
    /// by `offset`, blurred by a Gaussian of standard deviation blur / 2 and
    /// painted in `color` under the drawing. The offset and blur are in user
    /// units (they follow the transform, as a layer's shadow does); clips
    /// apply to the shadow as to the drawing. A clear colour or
    /// clearShadow() turns it off. Blurs are held at a standard deviation of
    /// 100 pixels (here and for backdrops).
    void setShadow(cv::Point2d offset, double blur, const Color& color);
    void clearShadow();

    // ---- Drawing. fill(), stroke() and clip() consume the current path.
    void fill();
    void stroke();
    /// Fills, then strokes, the current path.
    void fillAndStroke();
    void fillPath(const Path& path);
    void strokePath(const Path& path);
    void fillRect(const cv::Rect2d& r);
    void strokeRect(const cv::Rect2d& r);
    /// Sets every pixel inside `r` (all pixels for clear()) to `c` exactly,
    /// ignoring alpha and shadow but not the transform and clip.
    void clearRect(const cv::Rect2d& r, const Color& c = Color::clear());
    void clear(const Color& c = Color::clear());

    /// Narrows the clip to the current path (under the fill rule), or a rect.
    void clip();
    void clipToRect(const cv::Rect2d& r);
    /// The clip's box in user space.
    cv::Rect2d clipBounds() const;

    /// Draws an 8-bit gray, BGR or straight BGRA image stretched to fill `dest`
    /// (smoothly interpolated, edges kept sharp at the rect).
    void drawImage(const cv::Mat& image, const cv::Rect2d& dest);
    /// Draws an image at its size in points (pixels / scale) with its top-left at `origin`.
    void drawImage(const cv::Mat& image, cv::Point2d origin, double scale);
    /// Draws a platform image upright (its orientation applied) into `dest`.
    void drawImage(const Image& image, const cv::Rect2d& dest);

    /// Lays out and draws text with its top-left at `origin`.
    void drawText(const std::string& text, const TextStyle& style, cv::Point2d origin);
    /// Lays out text in `box` (its width used for wrapping and alignment,
    /// unless the style's wrap width is smaller) and places it vertically in
    /// the box. Lines that fall outside the box are still drawn; clip first to cut them.
    void drawText(const std::string& text, const TextStyle& style, const cv::Rect2d& box,
                  VerticalAlignment vertical = VerticalAlignment::Top);
    /// The size a text takes under `style` (in user units), without drawing.
    static TextMetrics measureText(const std::string& text, const TextStyle& style);

    /// Groups what is drawn until the matching end: the group is composited
    /// with `alpha` (multiplied by the current alpha) and casts the current
    /// shadow as one shape. Inside, alpha is 1 and there is no shadow.
    /// Begin saves the state and end restores it.
    void beginTransparencyLayer(double alpha = 1.0);
    void endTransparencyLayer();
    /// Inside a transparency layer: when the layer ends, its content shows
    /// only through the alpha of `mask` (premultiplied BGRA, its colours
    /// ignored) drawn stretched into `dest`, in the user space the layer began
    /// in; nothing shows outside `dest`. Its shadow is that of the masked content.
    void setLayerMask(const cv::Mat& mask, const cv::Rect2d& dest);

    /// Blurs what is already drawn inside `r` (its pixel box), with a Gaussian
    /// of standard deviation blur / 2 in user units, as a frosted backdrop
    /// does; pixels outside the box are left as they are and are not read.
    void blurBackdrop(const cv::Rect2d& r, double blur);

    /// Pushes pending drawing into the target matrix. Every drawing operation
    /// already does; needed only after drawing into the matrix from elsewhere
    /// (call `markDirty` then).
    void flush();
    void markDirty();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
