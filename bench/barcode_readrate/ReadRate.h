#pragma once
// Read-rate benchmark: symbols rendered with libzint, distorted with OpenCV
// and read by this library and by a reference reader in the same run. A
// symbology joins by registering a `Symbology` from a source file of its
// own:
//
//   static const bool registered = readrate::registerSymbology({...});
//
// The runner (main.cpp) reads every registered symbology under every
// distortion (Distortions.cpp) and prints the read rate (exact text) and the
// median time per image of both readers.

#include <opencv2/core.hpp>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace readrate {

using Rng = std::mt19937;

/// Reads one 8-bit gray image; the decoded text, or nothing.
using Reader = std::function<std::optional<std::string>(const cv::Mat& gray)>;

/// A symbol as libzint encoded it.
struct Encoded {
    int width = 0;                  // modules
    int rows = 0;                   // module rows; 1 for a linear symbol
    std::vector<uint8_t> modules;   // row-major, 1 = dark
    std::string text;               // libzint's human-readable text
    bool ok() const { return !modules.empty(); }
};

/// Encodes `data` with the zint symbology; an empty symbol when refused.
/// `option1` and `option2` are libzint's first two options (for PDF417 the
/// error-correction level and the data columns; -1 and 0 leave them to it).
Encoded encode(int zintSymbology, const std::string& data, int inputMode = 0, int option1 = -1, int option2 = 0);

/// White image of the symbol at `pxPerModule` (fractional widths are
/// anti-aliased), with `quietModules` light modules round it. A linear
/// symbol is drawn `linearHeight` times its width high.
cv::Mat render(const Encoded& symbol, double pxPerModule, int quietModules, double linearHeight);

struct Symbology {
    std::string name;          // "EAN-13"
    int order = 0;             // position in the printed table
    int zintSymbology = 0;     // BARCODE_...
    int zintInputMode = 0;     // DATA_MODE, GS1_MODE, ...
    /// A random payload for libzint.
    std::function<std::string(Rng&)> payload;
    /// The text a reader must return for `payload`, given what libzint made
    /// of it (its human-readable text).
    std::function<std::string(const std::string& payload, const Encoded&)> expected;
    double minPxPerModule = 2.0;
    double maxPxPerModule = 6.0;
    int quietModules = 10;
    double linearHeight = 0.3;  // height / width of a linear symbol
    Reader ours;
    Reader oursFast;            // optional: a quicker setting of ours
    std::string referenceName;  // "ZBar"
    Reader reference;
};

bool registerSymbology(Symbology symbology);
/// Registered symbologies in table order.
std::vector<Symbology> symbologies();

/// Makes a symbol image at a given module width (the distortions ask for
/// it, some at another width than the sampled one).
using RenderFn = std::function<cv::Mat(double pxPerModule)>;

struct Distortion {
    std::string name;
    std::function<cv::Mat(const RenderFn& render, double pxPerModule, Rng& rng)> apply;
    /// The image holds no symbol: the right answer is to read nothing.
    bool noSymbol = false;
};

/// The distortions, in table order.
const std::vector<Distortion>& distortions();

/// White margin round a symbol image (a fifth of its larger side, plus 8
/// pixels); `padMargin` is its width.
int padMargin(const cv::Mat& img);
cv::Mat pad(const cv::Mat& img);
/// `img` with Gaussian noise of `sigma` gray levels (seeded from `rng`).
cv::Mat noisy(const cv::Mat& img, double sigma, Rng& rng);

/// `img` turned by `degrees` (counter-clockwise) about its centre, on an
/// image just large enough for all of it, the corners white.
cv::Mat rotate(const cv::Mat& img, double degrees);

/// A light, unevenly lit background of `size` with printed words and lines.
cv::Mat clutter(cv::Size size, Rng& rng);
/// `symbol`, slightly turned, pasted on clutter of `size` (shrunk to fit).
cv::Mat symbolInClutter(const cv::Mat& symbol, cv::Size size, Rng& rng);

/// The "frame" table: whole camera frames, empty or holding one symbol of
/// the registered symbologies (those named in `only`, or all), read with
/// every reader on next to ZBar with all its symbologies on.
void printFrameTable(int samples, uint32_t seed, const std::string& only);

/// A payload like the data of identity documents and tickets: names, dates,
/// numbers and separators, now and then a byte above 127; `length` bytes.
std::string documentPayload(Rng& rng, int length);

/// The "PDF417 damage" table: twelve symbols at error-correction levels 2, 5
/// and 8 under glare, blots, noise, a torn corner, ink strokes and steep
/// angles, read by the PDF417 engine. With `dump`, the images not read
/// right are written there.
void printPdf417DamageTable(uint32_t seed, const std::string& dump);

/// The "rotation sweep" table: the two-dimensional symbologies (those named
/// in `only`, or all) at every fifth degree, clean and blurred with JPEG.
void printRotationSweep(uint32_t seed, const std::string& only);

}  // namespace readrate
