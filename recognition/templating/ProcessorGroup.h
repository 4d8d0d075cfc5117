#pragma once
// A templating processor group: processors that read one region of a
// located document, the region as fractions of the document, and the policy
// that fixes the height of the region's straightened image.

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "parsing/Processor.h"
#include "recognition/templating/DewarpPolicy.h"

namespace qzx::templating {

class BaseProcessorGroup {
public:
    virtual ~BaseProcessorGroup() = default;
    /// Drops null processors, sorts the rest by type (parser groups first)
    /// and initializes them. A group without processors is refused: false
    /// with a log line, and processing skips it.
    virtual bool initialize() = 0;
    virtual std::span<processor::Processor* const> processors() const = 0;
    virtual const cv::Rect_<float>& location() const = 0;
    virtual const DewarpPolicy& policy() const = 0;

    /// The first processor, or null for a group without processors.
    processor::Processor* firstProcessor() const {
        const auto p = processors();
        return p.empty() ? nullptr : p.front();
    }
};

class ProcessorGroup : public BaseProcessorGroup {
public:
    ProcessorGroup() = default;
    ProcessorGroup(cv::Rect_<float> location, DewarpPolicy policy, std::vector<processor::Processor*> processors)
        : processingLocation(location), dewarpPolicy(policy), processors_(std::move(processors)) {}

    bool initialize() override;
    std::span<processor::Processor* const> processors() const override { return processors_; }
    const cv::Rect_<float>& location() const override { return processingLocation; }
    const DewarpPolicy& policy() const override { return dewarpPolicy; }

    cv::Rect_<float> processingLocation;
    DewarpPolicy dewarpPolicy;

private:
    std::vector<processor::Processor*> processors_;
};

}  // namespace qzx::templating
