#pragma once
// An error value as the platform hands it out: a domain naming who reports
// it, a code within that domain and a readable description.

#include <string>

namespace plat {

struct Error {
    std::string domain;
    long code = 0;
    std::string message;

    /// The description as a log line shows it: "message (domain code)".
    std::string description() const {
        return message + " (" + domain + " " + std::to_string(code) + ")";
    }
};

}  // namespace plat
