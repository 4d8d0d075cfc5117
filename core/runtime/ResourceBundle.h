#pragma once
// The resource bundle as the native core sees it: a folder whose path the
// public layer hands down at start-up, resources in it found by name and
// type, and files read whole with a cap on their size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzx {

/// Set by the public layer when it locates the bundle; empty until then.
void setResourcesBundlePath(std::string path);
/// The folder in which model and weight files are looked up.
std::string resourcesBundlePath();

/// The path of the regular file "<bundle>/<name>.<type>" (just "<name>" for an
/// empty type); empty when there is no bundle path or no such file.
std::string resourcePath(std::string_view name, std::string_view type);

/// Why resourcePath finds no file for the resource, as a message names it:
/// "no resources bundle is set", or the path and the reason ("<path>: no such
/// file or directory", "<path>: permission denied", "<path>: not a regular
/// file"). Empty when the file is there.
std::string resourceProblem(std::string_view name, std::string_view type);

/// Reads a whole regular file. False (logged, `out` empty) when it cannot be
/// opened or read, is not a regular file, or holds more than `maxBytes` bytes.
bool readResourceFile(const std::string& path, size_t maxBytes, std::vector<std::uint8_t>& out);

}  // namespace qzx
