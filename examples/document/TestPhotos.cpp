// The document example's check photos and their check.
//
//   document_test_photos DIR
//       writes the photos into DIR: a TD1 card and a TD3 passport page with
//       their zones in OCR-B (the OCR-B font through OpenCV's freetype
//       module), turned, tilted in perspective and placed on textured
//       backgrounds, the passport page photographed upside down, a TD1 card
//       of light print on a dark ground, and a table top without a document.
//   document_test_photos --check DIR OUTPUT
//       reads what `document --kind any` printed for those photos (OUTPUT)
//       and fails (exit status 1, the reasons on standard error) unless every
//       travel document is found with its kind, its corners within 3 % of the
//       photo's diagonal and its zone read exactly, the TD1 card's outline is
//       found the same way, and nothing is reported on the empty table.

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/recognition/detectors/MrzScenes.h"

namespace {

namespace scenes = qzx::mrz_scenes;
using scenes::Layout;

struct CheckPhoto {
    const char* name;
    scenes::Photo photo;
    const char* layout;  // the travel document's kind; empty for no document
    bool cardRequired;   // the card's outline must be found too
};

scenes::Photo photoOf(Layout layout, double width, double rotation, double tilt, unsigned seed) {
    scenes::Photo p;
    p.layout = layout;
    p.documentWidth = width;
    p.rotationDegrees = rotation;
    p.tiltDegrees = tilt;
    p.seed = seed;
    return p;
}

std::vector<CheckPhoto> checkPhotos() {
    std::vector<CheckPhoto> photos;
    photos.push_back({"td1", photoOf(Layout::kTD1, 0.55, 12.0, 10.0, 3), "TD1", true});
    // A passport page on grainy wood under light falling to 70 %.
    scenes::Photo td3 = photoOf(Layout::kTD3, 0.66, -15.0, -8.0, 4);
    td3.frame = cv::Size(1600, 1200);
    td3.backgroundKind = 1;
    td3.lightFalloff = 0.7;
    photos.push_back({"td3", td3, "TD3", false});
    // The passport page again, photographed upside down.
    scenes::Photo upsideDown = td3;
    upsideDown.rotationDegrees = 172.0;
    upsideDown.seed = 7;
    photos.push_back({"td3-upside-down", upsideDown, "TD3", false});
    scenes::Photo dark = photoOf(Layout::kTD1, 0.6, 7.0, 8.0, 5);
    dark.inverted = true;
    photos.push_back({"td1-dark", dark, "TD1", false});
    scenes::Photo empty = photoOf(Layout::kTD3, 0.6, 0.0, 0.0, 6);
    empty.withDocument = false;
    photos.push_back({"empty", empty, "", false});
    return photos;
}

int writePhotos(const std::string& dir) {
    for (const CheckPhoto& c : checkPhotos()) {
        const std::string path = dir + "/" + c.name + ".png";
        if (!cv::imwrite(path, scenes::renderPhoto(c.photo).bgr)) {
            std::fprintf(stderr, "document_test_photos: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// The lines the example printed for each photo, by photo path.
std::map<std::string, std::vector<std::string>> reportsOf(std::istream& in) {
    std::map<std::string, std::vector<std::string>> reports;
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ')
            current = line;
        else
            reports[current].push_back(line);
    }
    return reports;
}

// The report's lines from the one that begins with `head` up to the next
// line at the same indentation; empty when there is none.
std::vector<std::string> section(const std::vector<std::string>& report, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& line : report) {
        if (out.empty()) {
            if (line.rfind(head, 0) == 0) out.push_back(line);
        } else if (line.rfind("    ", 0) == 0) {
            out.push_back(line);
        } else {
            break;
        }
    }
    return out;
}

std::string valueOf(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        const std::size_t at = line.find(key);
        if (at != std::string::npos && line.find_first_not_of(' ') == at) return line.substr(at + key.size());
    }
    return "";
}

class Checker {
public:
    explicit Checker(const std::string& photo) : photo_(photo) {}
    void fail(const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", photo_.c_str(), why.c_str());
        failed_ = true;
    }
    bool failed() const { return failed_; }

    // Corners printed as "x,y x,y x,y x,y" (upper-left, upper-right,
    // lower-left, lower-right) against the truth (upper-left, upper-right,
    // lower-right, lower-left).
    void corners(const std::string& what, const std::string& printed, const std::array<cv::Point2f, 4>& truth,
                 cv::Size frame) {
        std::istringstream in(printed);
        const int order[4] = {0, 1, 3, 2};
        const double tolerance = 0.03 * std::hypot(frame.width, frame.height);
        for (int k = 0; k < 4; ++k) {
            int x = 0, y = 0;
            char comma = 0;
            if (!(in >> x >> comma >> y) || comma != ',') {
                fail(what + ": no corners in '" + printed + "'");
                return;
            }
            const double d = cv::norm(cv::Point2f(float(x), float(y)) - truth[std::size_t(order[k])]);
            if (d > tolerance) {
                char text[160];
                std::snprintf(text, sizeof text, "%s: corner %d at %d,%d is %.1f pixels from %.0f,%.0f (limit %.1f)",
                              what.c_str(), k, x, y, d, truth[std::size_t(order[k])].x, truth[std::size_t(order[k])].y,
                              tolerance);
                fail(text);
            }
        }
    }

private:
    std::string photo_;
    bool failed_ = false;
};

int check(const std::string& dir, const std::string& output) {
    std::ifstream in(output);
    if (!in) {
        std::fprintf(stderr, "document_test_photos: %s: cannot read\n", output.c_str());
        return 1;
    }
    const auto reports = reportsOf(in);
    bool failed = false;
    for (const CheckPhoto& c : checkPhotos()) {
        const std::string path = dir + "/" + c.name + ".png";
        Checker checker(path);
        const auto found = reports.find(path);
        if (found == reports.end()) {
            checker.fail("not reported");
            failed = true;
            continue;
        }
        const std::vector<std::string>& report = found->second;
        const std::vector<std::string> travel = section(report, "  travel document: ");
        const std::vector<std::string> card = section(report, "  card: ");
        if (travel.empty() || card.empty()) checker.fail("a kind is missing from the report");
        if (std::string(c.layout).empty()) {
            if (!travel.empty() && travel[0].rfind("  travel document: none", 0) != 0)
                checker.fail("a travel document reported on an empty table");
            if (!card.empty() && card[0].rfind("  card: none", 0) != 0) checker.fail("a card reported on an empty table");
        } else {
            const scenes::RenderedScene scene = scenes::renderPhoto(c.photo);
            const std::string head = std::string("  travel document: ") + c.layout + ", in the photo, Valid";
            if (travel.empty() || travel[0] != head) {
                checker.fail("expected '" + head + "', got '" + (travel.empty() ? "" : travel[0]) + "'");
            } else {
                checker.corners("document", valueOf(travel, "corners: "), scene.document, c.photo.frame);
                checker.corners("zone", valueOf(travel, "zone corners: "), scene.zone, c.photo.frame);
                std::vector<std::string> zone;
                bool inZone = false;
                for (const std::string& line : travel) {
                    if (line.rfind("    zone: ", 0) == 0) inZone = true;
                    else if (line.rfind("          ", 0) != 0) inZone = false;
                    if (inZone) zone.push_back(line.substr(10));
                }
                if (zone != scene.lines) {
                    std::string got;
                    for (const std::string& z : zone) got += "\n  " + z;
                    checker.fail("zone read as:" + got);
                }
            }
            if (c.cardRequired) {
                if (card.empty() || card[0].rfind("  card: ID-1 (85.6 x 54 mm), in the photo, Valid", 0) != 0)
                    checker.fail("the card's outline was not found: '" + (card.empty() ? "" : card[0]) + "'");
                else
                    checker.corners("card", valueOf(card, "corners: "), scene.document, c.photo.frame);
            }
        }
        failed = failed || checker.failed();
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') return writePhotos(argv[1]);
    if (argc == 4 && std::string(argv[1]) == "--check") return check(argv[2], argv[3]);
    std::fputs("usage: document_test_photos DIR\n       document_test_photos --check DIR OUTPUT\n",
               std::string(argc > 1 ? argv[1] : "") == "--help" ? stdout : stderr);
    return std::string(argc > 1 ? argv[1] : "") == "--help" ? 0 : 2;
}
