/*
 * Draws into a caller's premultiplied BGRA matrix through a cairo surface that shares its pixels.
 * Fills, strokes, images, text and finished layers become a DrawOp for Impl::draw, which first
 * runs it on a mask if a shadow is set, then on the target. State is split: cairo holds transform,
 * clip, path and line settings, Impl::State holds colours, gradient, alpha and shadow, and save
 * and restore move both stacks together. Transparency layers sit on the same stacks and must nest
 * with them. On an unusable matrix the context stays invalid and drawing calls do nothing.
 */
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <opencv2/imgproc.hpp>

#include "platform/buffers/Image.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoPath.h"

namespace plat {

namespace {

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    // cairo takes xx, yx, xy, yy, x0, y0, which is exactly the a, b, c, d, tx, ty order; swapping
    // b and c would reverse rotations.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

AffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

/// A transform that cannot be inverted would put a context in an error state.
bool usableTransform(const AffineTransform& t) {
    cairo_matrix_t m = toCairo(t);
    // The inversion overwrites its argument, hence the scratch copy. The translation has its own
    // test because invertibility depends on the linear part alone.
    return std::isfinite(t.tx) && std::isfinite(t.ty) && cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS;
}

// NaN would pass straight through std::clamp, so non-finite values become 0, infinity included.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

void setSourceColor(cairo_t* cr, const Color& c, double alpha) {
    // Takes the colour unpremultiplied, since cairo does that multiplication itself. The two
    // alphas multiply: 0.5 and 0.5 paint at 0.25.
    cairo_set_source_rgba(cr, clamp01(c.red), clamp01(c.green), clamp01(c.blue), clamp01(c.alpha) * clamp01(alpha));
}

bool finiteRect(const cv::Rect2d& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

/// Blurs wider than this many pixels (standard deviation) are drawn at this
/// width: beyond it a shadow or backdrop is a near-uniform haze anyway, and
/// the kernel's cost grows with it.
constexpr double kMaxBlurSigma = 100;

/// A Gaussian blur of standard deviation `sigma` reaching three deviations.
/// Wide blurs run on a smaller copy, which keeps their cost bounded; the
/// result differs from the direct one by a level or two.
void gaussianBlur(const cv::Mat& src, cv::Mat& dst, double sigma, int border) {
    constexpr double kDirectSigma = 8;
    if (sigma <= kDirectSigma) {
        // The kernel size must be odd: sigma 2 reaches 6 pixels each way, a 13 x 13 kernel.
        const int reach = int(std::ceil(3 * sigma));
        cv::GaussianBlur(src, dst, cv::Size(2 * reach + 1, 2 * reach + 1), sigma, sigma, border);
        return;
    }
    // The factor by which the copy shrinks: sigma 40 gives 5, so an image 1000 wide is blurred at
    // 200. The floor of 1 keeps a thin image from shrinking to nothing.
    const double f = sigma / kDirectSigma;
    const cv::Size smallSize(std::max(1, int(std::lround(src.cols / f))), std::max(1, int(std::lround(src.rows / f))));
    cv::Mat small;
    cv::resize(src, small, smallSize, 0, 0, cv::INTER_AREA);
    // Averaging f pixels already blurs by about f / sqrt(12).
    const double rest = std::sqrt(std::max(0.0, sigma * sigma - f * f / 12)) / f;
    // Measured in pixels of the small copy, `rest` comes to about 7.995 whatever sigma was, so the
    // reach is 24 and the kernel stays 49 wide.
    const int reach = int(std::ceil(3 * rest));
    cv::GaussianBlur(small, small, cv::Size(2 * reach + 1, 2 * reach + 1), rest, rest, border);
    cv::resize(small, dst, src.size(), 0, 0, cv::INTER_LINEAR);
}

using PatternRef = std::shared_ptr<cairo_pattern_t>;

// Takes over the caller's reference without adding one, so pass a newly created pattern and do not
// destroy it afterwards.
PatternRef adopt(cairo_pattern_t* p) { return PatternRef(p, cairo_pattern_destroy); }

/// A drawing operation: draws on `cr` with the given overall alpha, using the
/// transform already set on `cr`. It runs once on the target and, when a
/// shadow is set, once more on the shadow's mask.
using DrawOp = std::function<void(cairo_t* cr, double alpha)>;

// ---- Text layout, shared by measuring and drawing.

/// Text is laid out with one font map for the whole process, kept for its
/// life, so that the fonts it loaded are found once. A font map is not safe
/// to share between threads: every use holds this lock.
std::mutex& textLock() {
    static std::mutex lock;
    return lock;
}

/// A new layout for drawing on `cr`; call with the text lock held.
PangoLayout* newLayout(cairo_t* cr) {
    // The text lock also covers this map's later use, not just its creation. It is deliberately
    // not released.
    static PangoFontMap* const fontMap = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(fontMap);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    // The layout keeps its own reference to the context, so the caller has a single object to
    // release: the layout.
    g_object_unref(context);
    return layout;
}

void configureFontOptions(PangoLayout* layout) {
    PangoContext* context = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    // With hinting and glyph rounding off, advances do not snap to device pixels. Sizes from
    // measureText, taken without a transform, therefore stay usable when the text is drawn scaled.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    // Makes the layout discard anything computed under the earlier context options.
    pango_layout_context_changed(layout);
}

/// Lays `text` out on `layout` under `style`, lines broken at `width` (none
/// when 0 or less), and cut to the style's line limit.
void configureLayout(PangoLayout* layout, const std::string& text, const TextStyle& style, double width) {
    configureFontOptions(layout);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.fontFamily.c_str());
    // std::clamp does not stop NaN, hence the test before it.
    const double size = std::isfinite(style.fontSize) ? std::clamp(style.fontSize, 0.0, 10000.0) : 0.0;
    // An absolute size is in drawing units rather than points, so no screen resolution enters: 16
    // means 16 units before the transform.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, PangoWeight(std::clamp(style.weight, 100, 1000)));
    pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    // Pango needs valid UTF-8; bad bytes are replaced, which can change the length. Byte offsets
    // used further down must therefore refer to the layout's text, not to `text`.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);

    const bool wraps = std::isfinite(width) && width > 0;
    // The cap keeps the conversion in range: 1e6 * 1024 is about 1.02e9, below the int maximum. A
    // width of -1 means no wrapping.
    pango_layout_set_width(layout, wraps ? int(std::min(width, 1e6) * PANGO_SCALE) : -1);
    // Breaks between words where it can, and inside a word that is wider than the line.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (std::isfinite(style.lineSpacing)) pango_layout_set_spacing(layout, int(style.lineSpacing * PANGO_SCALE));
    switch (style.alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout, TRUE);
            break;
    }

    const int limit = style.maxLines;
    // Counting lines forces the layout to be computed, so the font, text, width and spacing must
    // be set before this point. A limit of 0 or less means unlimited.
    if (limit <= 0 || pango_layout_get_line_count(layout) <= limit) return;
    // The layout's height, ending at the bottom of the last line kept.
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    // The iterator starts on the first line, so limit - 1 steps reach the last one kept: for a
    // limit of 3, two steps.
    for (int i = 1; i < limit; ++i) pango_layout_iter_next_line(it);
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(it, &top, &bottom);
    pango_layout_iter_free(it);
    if (style.truncateTail) {
        if (!wraps) {
            // Ellipsizing needs a width: the widest line's keeps every line as it was.
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            pango_layout_set_width(layout, logical.width + 1);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        pango_layout_set_height(layout, bottom);
        if (pango_layout_get_line_count(layout) <= limit) return;
        pango_layout_set_height(layout, -1);
    }
    // Drop the lines beyond the limit.
    const int end = pango_layout_get_line_readonly(layout, limit)->start_index;
    // Line indices start at 0, so line `limit` is the first to go and its start is the byte length
    // to keep. The text is copied because setting new text replaces the buffer it comes from.
    std::string kept(pango_layout_get_text(layout), size_t(end));
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    // The line breaks were stripped from the end because a trailing one would lay out as an extra
    // empty line.
    pango_layout_set_text(layout, kept.c_str(), -1);
}

TextMetrics metricsOf(PangoLayout* layout) {
    PangoRectangle ink, logical;
    // Pango reports in units of 1/1024, so a width of 20480 becomes 20. The logical box includes
    // the line height and serves for layout; the ink box bounds the marks themselves and can stick
    // out of it.
    pango_layout_get_extents(layout, &ink, &logical);
    TextMetrics m;
    m.size = {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
    m.inkRect = {double(ink.x) / PANGO_SCALE, double(ink.y) / PANGO_SCALE, double(ink.width) / PANGO_SCALE,
                 double(ink.height) / PANGO_SCALE};
    // This is the first line's baseline, measured down from the top of the layout.
    m.baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    m.lineCount = pango_layout_get_line_count(layout);
    return m;
}

}  // namespace

// Owns the cairo objects behind a context. `surface` and `cr` are either both set or both null,
// and `saved` has one entry for each cairo_save made through save().
struct GraphicsContext::Impl {
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        // Shared between saved states, so it must not be modified once set; a different alpha
        // needs a copy.
        PatternRef fillGradient;
        // The sorted stops of fillGradient, from which setFillSource rebuilds it at a lower alpha.
        std::vector<GradientStop> gradientStops;
        FillRule fillRule = FillRule::NonZero;
        double alpha = 1;
        bool shadow = false;
        cv::Point2d shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;
    };
    struct Layer {
        size_t depth;  // save depth just after the layer's own save
        double alpha;
        cv::Mat mask;  // premultiplied BGRA, empty for none
        cv::Rect2d maskRect;
    };

    // A second header on the caller's pixels; if the matrix owns them, its reference count keeps
    // them alive for the surface.
    cv::Mat target;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    State state;
    std::vector<State> saved;
    std::vector<Layer> layers;

    ~Impl() {
        // This body runs before `target` is released, so cairo can still write pending drawing
        // into live pixels.
        if (cr) cairo_destroy(cr);
        if (surface) {
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
        }
    }

    void save() {
        saved.push_back(state);
        cairo_save(cr);
    }

    void restore() {
        // Inside a layer, restore stops at the depth recorded after the layer's own save. With two
        // states saved before the layer, that depth is 3, and the third entry waits for
        // endTransparencyLayer. Going lower would call cairo_restore across an open group, and a
        // restore without a save puts the context in an error state.
        const size_t floor = layers.empty() ? 0 : layers.back().depth;
        if (saved.size() <= floor) return;
        state = saved.back();
        saved.pop_back();
        cairo_restore(cr);
    }

    /// Copies the stroke settings of the target context onto another one.
    void copyStrokeSettings(cairo_t* to) const {
        cairo_set_line_width(to, cairo_get_line_width(cr));
        cairo_set_line_cap(to, cairo_get_line_cap(cr));
        cairo_set_line_join(to, cairo_get_line_join(cr));
        cairo_set_miter_limit(to, cairo_get_miter_limit(cr));
        const int count = cairo_get_dash_count(cr);
        std::vector<double> dashes(size_t(std::max(count, 0)));
        double offset = 0;
        if (count > 0) cairo_get_dash(cr, dashes.data(), &offset);
        cairo_set_dash(to, dashes.data(), count, offset);
        cairo_set_fill_rule(to, cairo_get_fill_rule(cr));
    }

    /// Draws the shadow of `op`: its coverage rendered into an alpha mask,
    /// blurred, moved by the offset and painted in the shadow colour through
    /// the current clip.
    void castShadow(const DrawOp& op) {
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        const AffineTransform t = fromCairo(ctm);
        // The offset is given in user space and needed in pixels, so it goes through the linear
        // part: under a scale of 2, (3, 4) becomes (6, 8).
        const cv::Point2d offset = t.applyToVector(state.shadowOffset);
        // Half the blur is the standard deviation, scaled by the transform's mean scale, the root
        // of its area factor: blur 10 under a scale of 2 gives 10 / 2 * 2 = 10 pixels.
        const double sigma =
            std::min(kMaxBlurSigma, std::max(0.0, state.shadowBlur) / 2 * std::sqrt(std::abs(t.determinant())));
        if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(sigma)) return;
        const int reach = sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
        // The mask covers every pixel whose shadow can land on the target.
        const int w = target.cols, h = target.rows;
        // Bounds the offset before the int conversions below, where a huge double would be
        // undefined. A 200 x 100 target with reach 30 allows 920 pixels.
        const double limit = 4.0 * std::max(w, h) + 4 * reach;
        if (std::abs(offset.x) > limit || std::abs(offset.y) > limit) return;
        // (mx, my) is the target pixel that falls on the mask's corner. For a width of 200, offset
        // 6 and reach 30, mx is -37 and the mask is 263 wide, running to 226; the pixels that
        // matter lie from -36 to 224. The spare ones absorb fractional offsets.
        const int mx = int(std::floor(-offset.x)) - reach - 1, my = int(std::floor(-offset.y)) - reach - 1;
        const int mw = w + 2 * reach + 3, mh = h + 2 * reach + 3;
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return;
        }
        cairo_t* m = cairo_create(mask);
        // The shift is set first so that it acts last: a point goes through the target's transform
        // and then moves by (-mx, -my) into the mask.
        cairo_translate(m, -mx, -my);
        cairo_transform(m, &ctm);
        copyStrokeSettings(m);
        // Drawn at full alpha because state.alpha is applied when the mask is painted; using it
        // here too would apply it twice.
        op(m, 1.0);
        cairo_destroy(m);
        // Drawing may still be pending inside cairo; the pixels are read directly next.
        cairo_surface_flush(mask);

        // Wraps the mask's own memory, with cairo's row stride, so `coverage` must not be used
        // once the surface is destroyed.
        cv::Mat coverage(mh, mw, CV_8UC1, cairo_image_surface_get_data(mask),
                         size_t(cairo_image_surface_get_stride(mask)));
        // The box of non-zero pixels. It limits the blur to what was drawn plus its reach, and an
        // empty one means there is no shadow to paint.
        const cv::Rect inked = cv::boundingRect(coverage);
        if (inked.area() > 0) {
            if (reach > 0) {
                const cv::Rect area =
                    cv::Rect(inked.x - reach, inked.y - reach, inked.width + 2 * reach, inked.height + 2 * reach) &
                    cv::Rect(0, 0, mw, mh);
                cv::Mat blurred;
                // The clone cuts the area loose from its surroundings; on a sub-matrix OpenCV
                // would take border pixels from the larger image. Beyond the edge coverage counts
                // as zero.
                gaussianBlur(coverage(area).clone(), blurred, sigma, cv::BORDER_CONSTANT);
                blurred.copyTo(coverage(area));
            }
            // The pixels changed behind cairo's back, so it must drop anything it cached about
            // them.
            cairo_surface_mark_dirty(mask);
            cairo_save(cr);
            // The mask is already in pixels, so the transform must not act on it again. The clip
            // is unaffected, as cairo keeps it in device space.
            cairo_identity_matrix(cr);
            setSourceColor(cr, state.shadowColor, state.alpha);
            cairo_mask_surface(cr, mask, mx + offset.x, my + offset.y);
            cairo_restore(cr);
        }
        cairo_surface_destroy(mask);
    }

    // Runs `op` before returning, so an operation may capture the caller's locals by reference.
    void draw(const DrawOp& op) {
        if (state.alpha <= 0) return;
        // The shadow goes first so that the shape lands on top of it.
        if (state.shadow) castShadow(op);
        op(cr, state.alpha);
        // Brings the matrix up to date for a caller who reads it between drawing calls.
        cairo_surface_flush(surface);
    }

    /// Fill source for the current state, with `alpha` applied.
    void setFillSource(cairo_t* c, double alpha) const {
        // A gradient wins over the plain colour whenever one is set. Its points are read in the
        // transform in force when it becomes the source, so it follows the transform at drawing
        // time, not the one at the time it was set.
        if (!state.fillGradient) return setSourceColor(c, state.fill, alpha);
        if (alpha >= 1) return cairo_set_source(c, state.fillGradient.get());
        // A copy of the gradient with every stop's alpha scaled.
        cairo_pattern_t* p = state.fillGradient.get();
        cairo_pattern_t* copy = nullptr;
        // The setters create linear and radial gradients alone, so the other branch can assume
        // radial. A new kind would need its own case here.
        if (cairo_pattern_get_type(p) == CAIRO_PATTERN_TYPE_LINEAR) {
            double x0, y0, x1, y1;
            cairo_pattern_get_linear_points(p, &x0, &y0, &x1, &y1);
            copy = cairo_pattern_create_linear(x0, y0, x1, y1);
        } else {
            double x0, y0, r0, x1, y1, r1;
            cairo_pattern_get_radial_circles(p, &x0, &y0, &r0, &x1, &y1, &r1);
            copy = cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1);
        }
        addStops(copy, state.gradientStops, alpha);
        cairo_set_source(c, copy);
        // The context holds its own reference to its source, so ours can go.
        cairo_pattern_destroy(copy);
    }

    /// Gives a gradient its stops, every alpha scaled by `alpha`, and extends its end colours.
    static void addStops(cairo_pattern_t* p, const std::vector<GradientStop>& stops, double alpha) {
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        for (const auto& s : stops)
            cairo_pattern_add_color_stop_rgba(p, clamp01(s.location), clamp01(s.color.red), clamp01(s.color.green),
                                              clamp01(s.color.blue), clamp01(s.color.alpha) * alpha);
    }

    void setGradient(cairo_pattern_t* p, const std::vector<GradientStop>& stops) {
        std::vector<GradientStop> sorted = stops;
        // Stability matters for a hard edge: two stops at the same location keep the order the
        // caller gave them.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
        addStops(p, sorted, 1.0);
        // From here on the state owns `p`; callers must not destroy it.
        state.fillGradient = adopt(p);
        state.gradientStops = std::move(sorted);
    }

    /// Takes the current path off the target context.
    std::shared_ptr<cairo_path_t> takePath() {
        // The copy is in user-space coordinates, which lets it be replayed on the shadow mask
        // under the same transform.
        std::shared_ptr<cairo_path_t> path(cairo_copy_path(cr), cairo_path_destroy);
        cairo_new_path(cr);
        return path;
    }

    /// Fills or strokes the current path, and takes it off the context.
    void paintCurrentPath(bool stroke) {
        auto path = takePath();
        // The path is held by a shared pointer because std::function needs a copyable capture, and
        // because filling or stroking consumes a context's path, so both runs must append it
        // afresh.
        draw([this, path, stroke](cairo_t* c, double alpha) {
            cairo_new_path(c);
            cairo_append_path(c, path.get());
            if (stroke) {
                setSourceColor(c, state.stroke, alpha);
                cairo_stroke(c);
            } else {
                setFillSource(c, alpha);
                cairo_fill(c);
            }
        });
    }

    void drawText(const std::string& text, const TextStyle& style, cv::Point2d origin, double width,
                  VerticalAlignment vertical, double boxHeight) {
        if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
        draw([&](cairo_t* c, double alpha) {
            // Taken inside the operation, thus separately for the shadow run and the target run.
            // The mutex is not recursive, so a caller must not already hold it.
            std::lock_guard<std::mutex> hold(textLock());
            PangoLayout* layout = newLayout(c);
            configureLayout(layout, text, style, width);
            double y = origin.y;
            if (vertical != VerticalAlignment::Top) {
                PangoRectangle logical;
                pango_layout_get_extents(layout, nullptr, &logical);
                // Negative when the text is taller than the box, which then overflows at both ends
                // if centred and at the top if bottom-aligned. A box of 40 with text of 30 shifts
                // by 5 or by 10.
                const double spare = boxHeight - double(logical.height) / PANGO_SCALE;
                y += vertical == VerticalAlignment::Center ? spare / 2 : spare;
            }
            cairo_new_path(c);
            // Pango draws the layout with its top left corner at the current point.
            cairo_move_to(c, origin.x, y);
            setSourceColor(c, style.color, alpha);
            pango_cairo_show_layout(c, layout);
            // Leaves no current point behind for later path calls. A path the caller had begun is
            // lost when text is drawn.
            cairo_new_path(c);
            g_object_unref(layout);
        });
    }
};

GraphicsContext::GraphicsContext(cv::Mat& target) : impl_(std::make_unique<Impl>()) {
    // cairo wants rows aligned to 4 bytes and takes the stride as an int. A view into a larger
    // matrix qualifies, since the stride is passed along.
    if (target.empty() || target.type() != CV_8UC4 || target.step[0] % 4 != 0 ||
        target.step[0] > size_t(std::numeric_limits<int>::max()))
        return;
    // CAIRO_FORMAT_ARGB32 is a native 32-bit word, which on a little-endian machine lies in memory
    // as B, G, R, A, the matrix's own order.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(target.data, CAIRO_FORMAT_ARGB32, target.cols,
                                                                   target.rows, int(target.step[0]));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return;
    }
    // Stored once everything has succeeded, so valid() need test nothing but `cr`.
    impl_->target = target;
    impl_->surface = surface;
    impl_->cr = cr;
}

GraphicsContext::~GraphicsContext() {
    // Layers still open are composited first; their content lives in cairo groups and would vanish
    // with the context.
    if (!valid()) return;
    while (!impl_->layers.empty()) endTransparencyLayer();
    cairo_surface_flush(impl_->surface);
}

bool GraphicsContext::valid() const { return impl_->cr != nullptr; }
int GraphicsContext::width() const { return impl_->target.cols; }
int GraphicsContext::height() const { return impl_->target.rows; }

void GraphicsContext::save() {
    if (valid()) impl_->save();
}

void GraphicsContext::restore() {
    if (valid()) impl_->restore();
}

// ---- Transform

void GraphicsContext::translate(double x, double y) {
    if (valid()) concat(AffineTransform::translation(x, y));
}

void GraphicsContext::scale(double sx, double sy) {
    if (valid()) concat(AffineTransform::scaling(sx, sy));
}

void GraphicsContext::rotate(double radians) {
    if (valid()) concat(AffineTransform::rotation(radians));
}

void GraphicsContext::concat(const AffineTransform& t) {
    // An unusable transform is ignored and the current one stays: scale(0, 1) has no effect rather
    // than breaking the context.
    if (!valid() || !usableTransform(t)) return;
    const cairo_matrix_t m = toCairo(t);
    // The new transform acts on coordinates before the existing one: after translate(10, 0) and
    // scale(2, 2), the point (1, 1) lands on (12, 2).
    cairo_transform(impl_->cr, &m);
}

AffineTransform GraphicsContext::transform() const {
    if (!valid()) return {};
    cairo_matrix_t m;
    cairo_get_matrix(impl_->cr, &m);
    return fromCairo(m);
}

void GraphicsContext::setTransform(const AffineTransform& t) {
    if (!valid() || !usableTransform(t)) return;
    const cairo_matrix_t m = toCairo(t);
    cairo_set_matrix(impl_->cr, &m);
}

// ---- Path

void GraphicsContext::beginPath() {
    if (valid()) cairo_new_path(impl_->cr);
}

void GraphicsContext::moveTo(double x, double y) {
    // A point that is not finite is dropped, and the next segment starts from the last good one.
    if (valid() && std::isfinite(x) && std::isfinite(y)) cairo_move_to(impl_->cr, x, y);
}

void GraphicsContext::lineTo(double x, double y) {
    if (valid() && std::isfinite(x) && std::isfinite(y)) cairo_line_to(impl_->cr, x, y);
}

void GraphicsContext::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!valid()) return;
    for (double v : {c1x, c1y, c2x, c2y, x, y})
        if (!std::isfinite(v)) return;
    cairo_curve_to(impl_->cr, c1x, c1y, c2x, c2y, x, y);
}

void GraphicsContext::arc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise) {
    if (!valid()) return;
    Path p;
    if (cairo_has_current_point(impl_->cr)) {
        double x, y;
        cairo_get_current_point(impl_->cr, &x, &y);
        p.moveTo(x, y);
    }
    p.addArc(cx, cy, radius, startAngle, endAngle, clockwise);
    addPath(p);
}

void GraphicsContext::closePath() {
    if (valid()) cairo_close_path(impl_->cr);
}

void GraphicsContext::addRect(const cv::Rect2d& r) { addPath(Path::rect(r)); }
void GraphicsContext::addRoundedRect(const cv::Rect2d& r, double cornerRadius) {
    addPath(Path::roundedRect(r, cornerRadius));
}
void GraphicsContext::addEllipse(const cv::Rect2d& r) { addPath(Path::ellipse(r)); }

void GraphicsContext::addPath(const Path& path) {
    if (valid()) appendToCairo(impl_->cr, path);
}

// ---- Paint settings

void GraphicsContext::setFillColor(const Color& c) {
    if (!valid()) return;
    impl_->state.fill = c;
    // Needed for the colour to show, because setFillSource prefers a gradient while one is set.
    impl_->state.fillGradient.reset();
    impl_->state.gradientStops.clear();
}

void GraphicsContext::setStrokeColor(const Color& c) {
    if (valid()) impl_->state.stroke = c;
}

void GraphicsContext::setFillLinearGradient(const std::vector<GradientStop>& stops, cv::Point2d start,
                                            cv::Point2d end) {
    if (!valid()) return;
    impl_->setGradient(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), stops);
}

void GraphicsContext::setFillRadialGradient(const std::vector<GradientStop>& stops, cv::Point2d startCenter,
                                            double startRadius, cv::Point2d endCenter, double endRadius) {
    if (!valid()) return;
    impl_->setGradient(cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(0.0, startRadius),
                                                   endCenter.x, endCenter.y, std::max(0.0, endRadius)),
                       stops);
}

void GraphicsContext::setFillRule(FillRule rule) {
    if (!valid()) return;
    impl_->state.fillRule = rule;
    // Affects clip() as well as fills, and reaches the shadow mask through copyStrokeSettings.
    cairo_set_fill_rule(impl_->cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::setLineWidth(double width) {
    if (valid() && std::isfinite(width) && width >= 0) cairo_set_line_width(impl_->cr, width);
}

void GraphicsContext::setLineCap(LineCap cap) {
    if (!valid()) return;
    cairo_set_line_cap(impl_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                  : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join) {
    if (!valid()) return;
    cairo_set_line_join(impl_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                   : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setMiterLimit(double limit) {
    // The limit is a ratio of miter length to line width, which cannot be below 1.
    if (valid() && std::isfinite(limit) && limit >= 1) cairo_set_miter_limit(impl_->cr, limit);
}

void GraphicsContext::setLineDash(const std::vector<double>& lengths, double phase) {
    if (!valid()) return;
    // Lengths that are negative, or all zero, would put the context in an error state.
    bool usable = std::isfinite(phase);
    double total = 0;
    for (double l : lengths) {
        usable = usable && std::isfinite(l) && l >= 0;
        total += l;
    }
    // An empty list also has a total of 0, so it is the way to return to a solid line.
    if (!usable || total <= 0) {
        cairo_set_dash(impl_->cr, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(impl_->cr, lengths.data(), int(lengths.size()), phase);
}

void GraphicsContext::setAlpha(double alpha) {
    if (valid()) impl_->state.alpha = clamp01(alpha);
}

double GraphicsContext::alpha() const { return impl_->state.alpha; }

void GraphicsContext::setShadow(cv::Point2d offset, double blur, const Color& color) {
    if (!valid()) return;
    auto& s = impl_->state;
    // A fully transparent colour or a non-finite value turns the shadow off, which spares draw the
    // mask pass.
    s.shadow = color.alpha > 0 && std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(blur);
    s.shadowOffset = offset;
    s.shadowBlur = std::max(0.0, blur);
    s.shadowColor = color;
}

void GraphicsContext::clearShadow() {
    if (valid()) impl_->state.shadow = false;
}

// ---- Drawing

void GraphicsContext::fill() {
    if (valid()) impl_->paintCurrentPath(false);
}

void GraphicsContext::stroke() {
    if (valid()) impl_->paintCurrentPath(true);
}

void GraphicsContext::fillAndStroke() {
    if (!valid()) return;
    // The fill takes the path off the context, so a copy is put back for the stroke. With a shadow
    // set, both passes cast one, the stroke's falling on the fill.
    cairo_path_t* path = cairo_copy_path(impl_->cr);
    impl_->paintCurrentPath(false);
    cairo_append_path(impl_->cr, path);
    cairo_path_destroy(path);
    impl_->paintCurrentPath(true);
}

void GraphicsContext::fillPath(const Path& path) {
    if (!valid()) return;
    // Discards a path the caller had begun; otherwise it would be painted along with this one.
    cairo_new_path(impl_->cr);
    addPath(path);
    fill();
}

void GraphicsContext::strokePath(const Path& path) {
    if (!valid()) return;
    cairo_new_path(impl_->cr);
    addPath(path);
    stroke();
}

void GraphicsContext::fillRect(const cv::Rect2d& r) { fillPath(Path::rect(r)); }
void GraphicsContext::strokeRect(const cv::Rect2d& r) { strokePath(Path::rect(r)); }

void GraphicsContext::clearRect(const cv::Rect2d& r, const Color& c) {
    if (!valid() || !finiteRect(r)) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    // SOURCE replaces pixels, alpha included, where the default operator would blend, so clearing
    // to a transparent colour really erases. The clip still applies, but the state's alpha and
    // shadow do not, since draw is bypassed.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSourceColor(cr, c, 1.0);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_flush(impl_->surface);
}

void GraphicsContext::clear(const Color& c) {
    if (!valid()) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSourceColor(cr, c, 1.0);
    // Painting needs no path, so unlike clearRect this leaves the caller's path in place.
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(impl_->surface);
}

void GraphicsContext::clip() {
    // The new clip is the intersection with the old one, so it can only shrink until restore()
    // brings an earlier one back. The path is consumed.
    if (valid()) cairo_clip(impl_->cr);
}

void GraphicsContext::clipToRect(const cv::Rect2d& r) {
    if (!valid() || !finiteRect(r)) return;
    cairo_new_path(impl_->cr);
    cairo_rectangle(impl_->cr, r.x, r.y, r.width, r.height);
    cairo_clip(impl_->cr);
}

cv::Rect2d GraphicsContext::clipBounds() const {
    if (!valid()) return {};
    double x0, y0, x1, y1;
    // The extents are in user space; under a rotation they are the box around the clip, which may
    // be larger than the clip.
    cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::drawImage(const cv::Mat& image, const cv::Rect2d& dest) {
    if (!valid() || !finiteRect(dest) || dest.width <= 0 || dest.height <= 0) return;
    // cairo uses these pixels without copying them, so `pixels` must outlive `source`.
    cv::Mat pixels = Bitmap::premultipliedFromStraight(image);
    if (pixels.empty()) return;
    cairo_surface_t* source = cairo_image_surface_create_for_data(pixels.data, CAIRO_FORMAT_ARGB32, pixels.cols,
                                                                  pixels.rows, int(pixels.step[0]));
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS) {
        // Units per image pixel: 100 pixels drawn into a width of 50 give 0.5.
        const double sx = dest.width / pixels.cols, sy = dest.height / pixels.rows;
        impl_->draw([&](cairo_t* c, double alpha) {
            cairo_save(c);
            cairo_new_path(c);
            cairo_rectangle(c, dest.x, dest.y, dest.width, dest.height);
            // Padding extends the image over the whole plane, so this clip is what confines it to
            // `dest`.
            cairo_clip(c);
            cairo_translate(c, dest.x, dest.y);
            cairo_scale(c, sx, sy);
            cairo_set_source_surface(c, source, 0, 0);
            // Without padding, the bilinear filter would mix the outermost pixels with
            // transparency and fade the edges. Both settings belong to the source pattern, so they
            // must follow the call that creates it.
            cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_BILINEAR);
            cairo_paint_with_alpha(c, alpha);
            cairo_restore(c);
        });
    }
    cairo_surface_destroy(source);
}

void GraphicsContext::drawImage(const cv::Mat& image, cv::Point2d origin, double scale) {
    // Written as a negation so that NaN is rejected too. The scale counts pixels per unit: 200
    // pixels at scale 2 cover 100 units.
    if (!(scale > 0) || !std::isfinite(scale)) return;
    drawImage(image, cv::Rect2d(origin.x, origin.y, image.cols / scale, image.rows / scale));
}

void GraphicsContext::drawImage(const Image& image, const cv::Rect2d& dest) {
    if (valid()) drawImage(image.uprightPixels(), dest);
}

void GraphicsContext::drawText(const std::string& text, const TextStyle& style, cv::Point2d origin) {
    if (valid()) impl_->drawText(text, style, origin, style.wrapWidth, VerticalAlignment::Top, 0);
}

void GraphicsContext::drawText(const std::string& text, const TextStyle& style, const cv::Rect2d& box,
                               VerticalAlignment vertical) {
    if (!valid() || !finiteRect(box)) return;
    const double width = style.wrapWidth > 0 ? std::min(style.wrapWidth, box.width) : box.width;
    // The floor matters for a box of zero width: configureLayout reads 0 as no wrapping, while
    // 1e-3 * 1024 still truncates to one Pango unit.
    impl_->drawText(text, style, {box.x, box.y}, std::max(width, 1e-3), vertical, box.height);
}

TextMetrics GraphicsContext::measureText(const std::string& text, const TextStyle& style) {
    // Nothing is drawn on this surface; it just gives Pango a context to lay out for, so measuring
    // needs no GraphicsContext.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    TextMetrics metrics;
    {
        std::lock_guard<std::mutex> hold(textLock());
        PangoLayout* layout = newLayout(cr);
        configureLayout(layout, text, style, style.wrapWidth);
        metrics = metricsOf(layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return metrics;
}

// ---- Transparency layers

void GraphicsContext::beginTransparencyLayer(double alpha) {
    if (!valid()) return;
    impl_->save();
    // Recorded after the save, so the depth counts the layer's own entry.
    impl_->layers.push_back({impl_->saved.size(), clamp01(alpha), {}, {}});
    // The content is drawn plainly; the outer alpha and shadow were just saved and are applied
    // once to the finished layer. Applied to single shapes, they would show wherever shapes
    // overlap.
    impl_->state.alpha = 1;
    impl_->state.shadow = false;
    cairo_push_group(impl_->cr);
}

void GraphicsContext::endTransparencyLayer() {
    if (!valid() || impl_->layers.empty()) return;
    // A copy, because the entry is removed before its alpha and mask are used.
    const Impl::Layer layer = impl_->layers.back();
    while (impl_->saved.size() > layer.depth) impl_->restore();
    // Saves left open inside the layer are unwound by now, as the group has to be popped at the
    // level where it was pushed.
    PatternRef group = adopt(cairo_pop_group(impl_->cr));
    // Must precede restore(), whose floor would otherwise still be this layer's depth and leave
    // the layer's own save in place.
    impl_->layers.pop_back();
    impl_->restore();
    const double outer = impl_->state.alpha;
    // draw passes state.alpha on to the operation, so the product is put there for the moment: an
    // outer 0.5 and a layer 0.5 composite at 0.25. The outer value returns at the end.
    impl_->state.alpha = outer * layer.alpha;
    if (layer.mask.empty()) {
        impl_->draw([group](cairo_t* c, double alpha) {
            cairo_set_source(c, group.get());
            cairo_paint_with_alpha(c, alpha);
        });
    } else if (layer.maskRect.width > 0 && layer.maskRect.height > 0) {
        cv::Mat maskPixels = layer.mask;
        cairo_surface_t* maskSurface = cairo_image_surface_create_for_data(
            maskPixels.data, CAIRO_FORMAT_ARGB32, maskPixels.cols, maskPixels.rows, int(maskPixels.step[0]));
        const cv::Rect2d r = layer.maskRect;
        impl_->draw([&](cairo_t* c, double alpha) {
            cairo_save(c);
            cairo_new_path(c);
            cairo_rectangle(c, r.x, r.y, r.width, r.height);
            cairo_clip(c);
            // The content, with the layer's alpha, through the mask's alpha.
            cairo_push_group(c);
            cairo_set_source(c, group.get());
            cairo_paint_with_alpha(c, alpha);
            // A source keeps the transform it was set under, so the scaling that follows moves the
            // mask and not the content.
            cairo_pop_group_to_source(c);
            cairo_translate(c, r.x, r.y);
            // Stretches the mask over its rectangle: 64 mask pixels on a width of 32 give 0.5.
            cairo_scale(c, r.width / maskPixels.cols, r.height / maskPixels.rows);
            // Edges kept sharp at the rect, as with images.
            cairo_pattern_t* maskPattern = cairo_pattern_create_for_surface(maskSurface);
            cairo_pattern_set_extend(maskPattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(maskPattern, CAIRO_FILTER_BILINEAR);
            cairo_mask(c, maskPattern);
            cairo_pattern_destroy(maskPattern);
            cairo_restore(c);
        });
        cairo_surface_destroy(maskSurface);
    }
    impl_->state.alpha = outer;
}

void GraphicsContext::setLayerMask(const cv::Mat& mask, const cv::Rect2d& dest) {
    if (!valid() || impl_->layers.empty()) return;
    auto& layer = impl_->layers.back();
    if (mask.empty() || mask.type() != CV_8UC4 || !finiteRect(dest) || dest.width <= 0 || dest.height <= 0) {
        // Nothing shows through an unusable mask.
        layer.mask = cv::Mat(1, 1, CV_8UC4, cv::Scalar::all(0));
        // An empty rectangle makes endTransparencyLayer draw nothing, while an empty mask matrix
        // would mean no mask and show everything.
        layer.maskRect = {};
        return;
    }
    // The mask is used when the layer ends, so a clone lets the caller change or free its matrix
    // before then.
    layer.mask = mask.clone();
    layer.maskRect = dest;
}

void GraphicsContext::blurBackdrop(const cv::Rect2d& r, double blur) {
    if (!valid() || !finiteRect(r) || !std::isfinite(blur) || blur <= 0) return;
    const AffineTransform t = transform();
    // Under a rotation this is the upright box around the turned rectangle, and that whole box
    // gets blurred.
    const cv::Rect2d device = t.applyToRect(r);
    const double sigma = std::min(kMaxBlurSigma, blur / 2 * std::sqrt(std::abs(t.determinant())));
    // Rounded outwards to whole pixels, then cut to the target so that the sub-matrix below is
    // valid.
    const cv::Rect box = cv::Rect(cv::Point(int(std::floor(device.x)), int(std::floor(device.y))),
                                  cv::Point(int(std::ceil(device.x + device.width)),
                                            int(std::ceil(device.y + device.height)))) &
                         cv::Rect(0, 0, width(), height());
    if (box.empty() || !(sigma > 0)) return;
    // Pending drawing must reach the matrix first, or the blur would miss it. The blur works on
    // the target's pixels directly, so the state's alpha and shadow play no part.
    cairo_surface_flush(impl_->surface);
    cv::Mat region = impl_->target(box);
    cv::Mat blurred;
    // Repeating the edge pixels keeps the rim from darkening, as it would if the outside counted
    // as zero.
    gaussianBlur(region.clone(), blurred, sigma, cv::BORDER_REPLICATE);
    blurred.copyTo(region);
    cairo_surface_mark_dirty(impl_->surface);
}

void GraphicsContext::flush() {
    // Call before reading the matrix directly.
    if (valid()) cairo_surface_flush(impl_->surface);
}

void GraphicsContext::markDirty() {
    // Call after changing the matrix directly, and flush before such a change.
    if (valid()) cairo_surface_mark_dirty(impl_->surface);
}

}  // namespace plat

// Under the address sanitizer, the font configuration library keeps its
// patterns behind offsets rather than pointers, so the leak checker takes the
// fonts that text layout loaded (and keeps for the process) for leaks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PLAT_ADDRESS_SANITIZER)
// The leak checker looks this function up by name at run time, so the exact name, C linkage and
// place outside the namespace matter. Leaks whose allocation stack passes through the named
// library are left out of its report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
