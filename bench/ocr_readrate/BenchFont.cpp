/*
 * Renders UTF-8 text into BGR images with Pango and Cairo, using a single font file instead of the
 * installed fonts. The constructor adds the file to a Fontconfig configuration of its own, reads
 * family, weight and width from the file's first face and keeps a font map and a description made
 * from them. Each render works on a copy of that description, lays the text out, paints it on a
 * Cairo surface and returns pixels that no longer depend on that surface. When ok() is false,
 * render returns an empty image.
 */
#include "bench/ocr_readrate/BenchFont.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace ocrbench {

BenchFont::BenchFont(const std::string& file) : file_(file) {
    FcConfig* config = FcConfigCreate();
    if (!config) return;
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
        FcConfigDestroy(config);
        return;
    }
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    FcChar8* family = nullptr;
    // The family string belongs to the pattern and is not copied here, so the configuration has to
    // stay alive until name_ has been assigned.
    if (!fonts || fonts->nfont < 1 || FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch) {
        FcConfigDestroy(config);
        return;
    }
    // These values stand when the file states no weight or width, because a failed lookup leaves
    // its output untouched.
    int weight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(fonts->fonts[0], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(fonts->fonts[0], FC_WIDTH, 0, &width);
    // The FreeType backend is requested explicitly because the cast to a Fontconfig-based map
    // below depends on it.
    map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map_) {
        FcConfigDestroy(config);
        return;
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    description_ = pango_font_description_new();
    pango_font_description_set_family(description_, reinterpret_cast<const char*>(family));
    // Weights below bold, semi-bold included, are requested as normal.
    const bool bold = weight >= FC_WEIGHT_BOLD;
    pango_font_description_set_weight(description_, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    if (width < FC_WIDTH_NORMAL) pango_font_description_set_stretch(description_, PANGO_STRETCH_CONDENSED);
    name_ = reinterpret_cast<const char*>(family);
    if (bold) name_ += " Bold";
}

BenchFont::~BenchFont() {
    if (description_) pango_font_description_free(description_);
    if (map_) g_object_unref(map_);
}

cv::Mat BenchFont::render(const std::string& utf8, double pixelSize, double tracking, int marginX, int marginY,
                          const cv::Scalar& ink, const cv::Scalar& paper) const {
    if (!ok()) return {};
    PangoContext* context = pango_font_map_create_context(map_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // With hinting and metric rounding off, outlines and advances are not snapped to the pixel
    // grid, so fractional sizes and tracking keep their effect.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_copy(description_);
    // An absolute size is in device units and ignores the resolution: 20 pixels become 20 * 1024 =
    // 20480 Pango units.
    pango_font_description_set_absolute_size(description, pixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    if (tracking != 0) {
        PangoAttrList* attributes = pango_attr_list_new();
        // Tracking is given in pixels and may be fractional or negative; 0.5 becomes 512 units.
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(int(std::lround(tracking * PANGO_SCALE))));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    PangoRectangle logical;
    // The logical rectangle follows the font's line height and advances, not the inked shapes, so
    // "a" and "g" give images of equal height.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int width = logical.width + 2 * marginX, height = logical.height + 2 * marginY;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // OpenCV colours are ordered blue, green, red, hence the reversed indices.
    cairo_set_source_rgb(cr, paper[2] / 255.0, paper[1] / 255.0, paper[0] / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, ink[2] / 255.0, ink[1] / 255.0, ink[0] / 255.0);
    // Subtracting the rectangle's origin puts its top left corner exactly at the margins.
    cairo_move_to(cr, marginX - logical.x, marginY - logical.y);
    pango_cairo_show_layout(cr, layout);
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(surface);
    // Only a view of Cairo's memory, with Cairo's row stride. On little-endian machines an RGB24
    // pixel lies in memory as blue, green, red and an unused byte. The conversion below copies it,
    // so it has to come before the surface is destroyed.
    const cv::Mat bgra(height, width, CV_8UC4, cairo_image_surface_get_data(surface),
                       size_t(cairo_image_surface_get_stride(surface)));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(layout);
    g_object_unref(context);
    return bgr;
}

}  // namespace ocrbench
