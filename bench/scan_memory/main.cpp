// scan_memory: how much memory the scan example needs beyond the image it
// reads. Each case writes a page with one UPC-A symbol (libzint) as a PNG,
// runs the example on it in a child process and takes the child's peak
// resident size; the same run on a 64 x 64 page gives the process's own
// size. Counters:
//   image_MB   the decoded image (width x height x channels)
//   peak_MB    the child's peak resident size
//   beyond_x   (peak - process's own size - image) / image
// Reading an image should need at most about twice the image beyond it
// (beyond_x <= 2). Pages of 20000 x 20000 are measured with --huge.
//
//   scan_memory [--huge] [benchmark options]

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/barcode/ZintSymbols.h"

namespace {

// A light page of `side` x `side` pixels with one UPC-A symbol near its
// middle, gray or in colour.
cv::Mat page(int side, bool colour) {
    const symbols::Modules upca = symbols::encode(BARCODE_UPCA, "03600029145");
    const cv::Mat row = symbols::render(upca, 3, 12).row(12 * 3);
    cv::Mat symbol;
    cv::repeat(row, 120, 1, symbol);
    cv::Mat gray(side, side, CV_8UC1, cv::Scalar(200));
    if (side >= symbol.cols && side >= symbol.rows) {
        symbol.copyTo(gray(cv::Rect((side - symbol.cols) / 2, (side - symbol.rows) / 2, symbol.cols, symbol.rows)));
    }
    if (!colour) return gray;
    cv::Mat bgr;
    cv::merge(std::vector<cv::Mat>{gray, gray, gray}, bgr);
    return bgr;
}

// Peak resident size of the scan example on `path` in bytes; 0 when it
// could not be run or failed.
double peakResidentOfScan(const std::string& path) {
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        // Quiet child: its output is not the measurement.
        std::freopen("/dev/null", "w", stdout);
        execl(KELVATRI_SCAN, KELVATRI_SCAN, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

std::string writePage(int side, bool colour) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvatri_scan_memory";
    std::filesystem::create_directories(folder);
    const std::string path =
        (folder / (std::to_string(side) + (colour ? "-colour" : "-gray") + ".png")).string();
    if (!std::filesystem::exists(path)) cv::imwrite(path, page(side, colour));
    return path;
}

void BM_ScanMemory(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const bool colour = state.range(1) != 0;
    const std::string path = writePage(side, colour);
    const double own = peakResidentOfScan(writePage(64, false));
    double peak = 0;
    for (auto _ : state) peak = peakResidentOfScan(path);
    if (peak == 0 || own == 0) {
        state.SkipWithError("the scan example failed");
        return;
    }
    const double image = double(side) * side * (colour ? 3 : 1);
    state.counters["image_MB"] = image / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["beyond_x"] = (peak - own - image) / image;
}

}  // namespace

int main(int argc, char** argv) {
    bool huge = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0) {
            huge = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    auto* bench = benchmark::RegisterBenchmark("ScanMemory", BM_ScanMemory);
    bench->ArgNames({"side", "colour"})->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int side : {2000, 4000, 8000}) {
        bench->Args({side, 0});
    }
    bench->Args({4000, 1});
    if (huge) bench->Args({20000, 0});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
