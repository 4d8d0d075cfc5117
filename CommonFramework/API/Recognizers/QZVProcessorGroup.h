#pragma once
// A templating processor group: processors that read one region of a located
// document, the region as fractions of the document's size, and the policy
// for the height of the region's straightened image. A group cannot be
// changed once made; it keeps its processors alive.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Recognizers/QZVDewarpPolicy.h"
#include "CommonFramework/API/Recognizers/QZVProcessor.h"
#include "recognition/templating/ProcessorGroup.h"

class QZVProcessorGroup {
public:
    /// Raises "QZX(InvalidArgumentException)", in this order, for a location
    /// without a positive width and height ("Processing location cannot be
    /// nil"), for a missing policy ("Dewarp policy cannot be nil") and for no
    /// processors ("Processors cannot be nil nor empty!"; null entries are
    /// left out first).
    static std::shared_ptr<QZVProcessorGroup> create(const cv::Rect2d& processingLocation,
                                                     const std::shared_ptr<QZVDewarpPolicy>& dewarpPolicy,
                                                     std::vector<std::shared_ptr<QZVProcessor>> processors);

    QZVProcessorGroup(const QZVProcessorGroup&) = delete;
    QZVProcessorGroup& operator=(const QZVProcessorGroup&) = delete;

    const std::vector<std::shared_ptr<QZVProcessor>>& processors() const { return processors_; }
    /// The native group a templating class lists.
    qzx::templating::ProcessorGroup* processorGroup() { return &processorGroup_; }
    const qzx::templating::ProcessorGroup* processorGroup() const { return &processorGroup_; }

private:
    QZVProcessorGroup(qzx::templating::ProcessorGroup group, std::vector<std::shared_ptr<QZVProcessor>> processors)
        : processorGroup_(std::move(group)), processors_(std::move(processors)) {}

    qzx::templating::ProcessorGroup processorGroup_;
    std::vector<std::shared_ptr<QZVProcessor>> processors_;
};
