// screen-images: draws the PNG icons of the scanning screens from vector
// paths with Cairo, each at 1x, 2x and 3x ("name.png", "name@2x.png",
// "name@3x.png"), so that they stay crisp at every screen scale. White
// strokes on transparency, as they sit over the camera preview.
//
//   build/release/tools/screen-images/screen-images resources
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Draws a fixed set of icons with Cairo and writes each one as three PNG files. main() checks the
// arguments, builds a table that pairs names and sizes with drawing functions, and passes every
// entry to writeIcon() once per scale. The drawing functions work in points and place everything
// as fractions of the width and height, while writeIcon() sets the scale, so each size is drawn
// afresh from the paths. Small helpers set the colour and finish strokes on the shared Cairo
// context.
void usage(std::ostream& out) {
    out << "usage: screen-images OUTPUT_FOLDER\n"
           "Draws the screens' icons as PNG files at 1x, 2x and 3x into OUTPUT_FOLDER.\n"
           "  --help    print this help and exit\n";
}

// The size in points is both the basis of the pixel size and what draw receives. The name is the
// file name without scale suffix or extension.
struct Icon {
    const char* name;
    double width;   // points
    double height;  // points
    std::function<void(cairo_t*, double, double)> draw;  // in points
};

// Only sets the colour for later strokes and fills; nothing is drawn here.
void white(cairo_t* cr, double alpha = 1.0) { cairo_set_source_rgba(cr, 1, 1, 1, alpha); }

// Strokes the current path and, as cairo_stroke does, clears it, so the next shape starts from an
// empty path. The width and round ends stay set on the context.
void roundStroke(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void cross(cairo_t* cr, double w, double h) {
    white(cr);
    cairo_move_to(cr, w * 0.25, h * 0.25);
    cairo_line_to(cr, w * 0.75, h * 0.75);
    cairo_move_to(cr, w * 0.75, h * 0.25);
    cairo_line_to(cr, w * 0.25, h * 0.75);
    roundStroke(cr, w * 0.09);
}

// Only builds the closed outline, leaving the caller to fill or stroke it. Cairo applies the
// colour when painting, so it may be set after this call.
void bolt(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w * 0.58, h * 0.08);
    cairo_line_to(cr, w * 0.25, h * 0.55);
    cairo_line_to(cr, w * 0.48, h * 0.55);
    cairo_line_to(cr, w * 0.40, h * 0.92);
    cairo_line_to(cr, w * 0.75, h * 0.42);
    cairo_line_to(cr, w * 0.52, h * 0.42);
    cairo_close_path(cr);
}

void flashOn(cairo_t* cr, double w, double h) {
    bolt(cr, w, h);
    white(cr);
    cairo_fill(cr);
}

void flashOff(cairo_t* cr, double w, double h) {
    bolt(cr, w, h);
    white(cr);
    cairo_set_line_width(cr, w * 0.05);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline is stroked before the slash is added, because one stroke has a single width: at
    // 30 points the outline is 1.5 wide and the slash 1.8.
    cairo_stroke(cr);
    cairo_move_to(cr, w * 0.15, h * 0.12);
    cairo_line_to(cr, w * 0.85, h * 0.88);
    roundStroke(cr, w * 0.06);
}

// A corner bracket; (fx, fy) pick the corner: 0 left/top, 1 right/bottom.
std::function<void(cairo_t*, double, double)> corner(int fx, int fy) {
    // The flags are captured by value because the returned function outlives this call.
    return [fx, fy](cairo_t* cr, double w, double h) {
        const double t = w * 0.1;
        // Insetting by half the line width keeps the stroke inside the icon. For the upper right
        // corner at 40 points, t is 4, the corner lies at (38, 2) and the arms end at (38, 38) and
        // (2, 2), where the round ends just reach the edges.
        const double x0 = fx ? w - t / 2 : t / 2;
        const double y0 = fy ? h - t / 2 : t / 2;
        const double dx = fx ? -1 : 1;
        const double dy = fy ? -1 : 1;
        white(cr);
        cairo_move_to(cr, x0, y0 + dy * (h - t));
        cairo_line_to(cr, x0, y0);
        cairo_line_to(cr, x0 + dx * (w - t), y0);
        roundStroke(cr, t);
    };
}

void help(cairo_t* cr, double w, double h) {
    white(cr);
    cairo_arc(cr, w / 2, h / 2, w * 0.42, 0, 2 * M_PI);
    cairo_set_line_width(cr, w * 0.07);
    cairo_stroke(cr);
    // Angles grow clockwise on screen because y points down. The arc runs from the left over the
    // top to the lower right, and the next line joins its end to the stem. The ring must already
    // be stroked, or Cairo would connect it to this arc.
    cairo_arc(cr, w / 2, h * 0.40, w * 0.14, M_PI * 1.05, M_PI * 2.35);
    cairo_line_to(cr, w / 2, h * 0.60);
    roundStroke(cr, w * 0.08);
    cairo_arc(cr, w / 2, h * 0.74, w * 0.05, 0, 2 * M_PI);
    cairo_fill(cr);
}

// The pressed version differs only in opacity: 0.6 for the disc and 0.7 for the tick.
std::function<void(cairo_t*, double, double)> okBig(bool pressed) {
    return [pressed](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, w * 0.46, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.282, 0.698, 0.91, pressed ? 0.6 : 1.0);
        cairo_fill(cr);
        white(cr, pressed ? 0.7 : 1.0);
        cairo_move_to(cr, w * 0.29, h * 0.52);
        cairo_line_to(cr, w * 0.44, h * 0.67);
        cairo_line_to(cr, w * 0.72, h * 0.36);
        roundStroke(cr, w * 0.07);
    };
}

std::function<void(cairo_t*, double, double)> skip(bool pressed) {
    return [pressed](cairo_t* cr, double w, double h) {
        white(cr, pressed ? 0.5 : 1.0);
        cairo_arc(cr, w / 2, h / 2, w * 0.44, 0, 2 * M_PI);
        cairo_set_line_width(cr, w * 0.06);
        cairo_stroke(cr);
        // Two chevrons side by side, painted by the single stroke after the loop. At 40 points
        // they span 12.8 to 19.2 and 20 to 26.4.
        for (double x : {0.32, 0.50}) {
            cairo_move_to(cr, w * x, h * 0.34);
            cairo_line_to(cr, w * (x + 0.16), h * 0.5);
            cairo_line_to(cr, w * x, h * 0.66);
        }
        roundStroke(cr, w * 0.07);
    };
}

// One chevron with its tip on the left; pressed halves the opacity.
std::function<void(cairo_t*, double, double)> arrow(bool pressed) {
    return [pressed](cairo_t* cr, double w, double h) {
        white(cr, pressed ? 0.5 : 1.0);
        cairo_move_to(cr, w * 0.62, h * 0.2);
        cairo_line_to(cr, w * 0.32, h * 0.5);
        cairo_line_to(cr, w * 0.62, h * 0.8);
        roundStroke(cr, w * 0.09);
    };
}

void noCamera(cairo_t* cr, double w, double h) {
    cairo_set_source_rgba(cr, 0.45, 0.45, 0.45, 1);
    // Body with rounded corners.
    const double x = w * 0.12, y = h * 0.30, bw = w * 0.76, bh = h * 0.50, r = w * 0.08;
    // Starts a fresh outline. Cairo then links each arc to the next with a straight line, so four
    // quarter circles from the top right corner onwards are enough for the whole body.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + bw - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + bw - r, y + bh - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + bh - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    // Viewfinder bump.
    cairo_move_to(cr, w * 0.36, y);
    cairo_line_to(cr, w * 0.42, h * 0.22);
    cairo_line_to(cr, w * 0.58, h * 0.22);
    cairo_line_to(cr, w * 0.64, y);
    cairo_close_path(cr);
    // Body and bump are still one path here and are painted together. The lens needs its own
    // stroke afterwards, with the same width and colour, so that no line joins it to them.
    cairo_set_line_width(cr, w * 0.04);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2, h * 0.55, w * 0.14, 0, 2 * M_PI);
    cairo_stroke(cr);
    // Strike-through.
    cairo_set_source_rgba(cr, 0.85, 0.2, 0.2, 1);
    cairo_move_to(cr, w * 0.12, h * 0.12);
    cairo_line_to(cr, w * 0.88, h * 0.88);
    roundStroke(cr, w * 0.05);
}

// Returns false after printing the reason when the file cannot be written. The folder is not
// created here.
bool writeIcon(const Icon& icon, int scale, const std::string& folder) {
    const int pw = static_cast<int>(std::lround(icon.width * scale));
    const int ph = static_cast<int>(std::lround(icon.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // Lets draw work in points at every scale, line widths included: a 30 point icon at 3x is
    // drawn on 90 x 90 pixels.
    cairo_scale(cr, scale, scale);
    icon.draw(cr, icon.width, icon.height);
    cairo_destroy(cr);
    std::string path = folder + "/" + icon.name;
    if (scale > 1) path += "@" + std::to_string(scale) + "x";
    path += ".png";
    // Also reports a surface that could not be created, since Cairo then hands back an object in
    // an error state instead of null. The surface has to live until this call is done.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "screen-images: " << path << ": " << cairo_status_to_string(status) << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Takes exactly one folder. Arguments are handled in order, so --help counts only if no bad
// argument comes before it.
int main(int argc, char** argv) {
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            usage(std::cout);
            return 0;
        }
        if (argv[i][0] == '-' || !folder.empty()) {
            std::cerr << "screen-images: unknown option or extra argument " << argv[i] << "\n";
            usage(std::cerr);
            return 2;
        }
        folder = argv[i];
    }
    if (folder.empty()) {
        usage(std::cerr);
        return 2;
    }
    // Fifteen icons at three scales make 45 files.
    const std::vector<Icon> icons = {
        {"Close", 30, 30, cross},
        {"ic_flash_on", 30, 30, flashOn},
        {"ic_flash_off", 30, 30, flashOff},
        {"scan-corner-ul", 40, 40, corner(0, 0)},
        {"scan-corner-ur", 40, 40, corner(1, 0)},
        {"scan-corner-ll", 40, 40, corner(0, 1)},
        {"scan-corner-lr", 40, 40, corner(1, 1)},
        {"icon-help", 30, 30, help},
        {"icon-ok-big", 60, 60, okBig(false)},
        {"icon-ok-big-selected", 60, 60, okBig(true)},
        {"icon-skip", 40, 40, skip(false)},
        {"icon-skip-selected", 40, 40, skip(true)},
        {"arrow", 30, 30, arrow(false)},
        {"arrow_pressed", 30, 30, arrow(true)},
        {"No Camera-100", 100, 100, noCamera},
    };
    for (const Icon& icon : icons) {
        for (int scale : {1, 2, 3}) {
            // Stops at the first failure; files already written stay in the folder.
            if (!writeIcon(icon, scale, folder)) return 1;
        }
    }
    return 0;
}
