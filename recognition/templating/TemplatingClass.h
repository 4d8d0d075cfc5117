#pragma once
// A templating class: the kind of document an application expects, as
// classification groups (read first; they decide with an optional
// classifier whether the document belongs to the class) and
// non-classification groups (read only for a matched class).

#include <functional>
#include <span>
#include <vector>

#include "recognition/templating/ProcessorGroup.h"

namespace qzx::templating {

class BaseTClass {
public:
    virtual ~BaseTClass() = default;
    virtual std::span<BaseProcessorGroup* const> classificationGroups() const = 0;
    /// Entries may be null and are then skipped.
    virtual std::span<BaseProcessorGroup* const> nonClassificationGroups() const = 0;
    /// Sorts both group lists by the type of each group's first processor as
    /// listed (parser groups first; groups without processors last), then
    /// initializes every group, which sorts its own processors. False, with a log line, when a group has no processors;
    /// the other groups are initialized all the same.
    virtual bool initialize() = 0;
    /// The application's classifier; empty when none was set.
    virtual const std::function<bool()>& classifier() const = 0;
};

class TClass : public BaseTClass {
public:
    TClass() = default;
    TClass(std::vector<BaseProcessorGroup*> classification, std::vector<BaseProcessorGroup*> nonClassification,
           std::function<bool()> classifier = {})
        : classifier_(std::move(classifier)),
          classificationProcessorGroups_(std::move(classification)),
          nonClassificationProcessorGroups_(std::move(nonClassification)) {}

    std::span<BaseProcessorGroup* const> classificationGroups() const override {
        return classificationProcessorGroups_;
    }
    std::span<BaseProcessorGroup* const> nonClassificationGroups() const override {
        return nonClassificationProcessorGroups_;
    }
    bool initialize() override;
    const std::function<bool()>& classifier() const override { return classifier_; }

    std::function<bool()> classifier_;
    std::vector<BaseProcessorGroup*> classificationProcessorGroups_;
    std::vector<BaseProcessorGroup*> nonClassificationProcessorGroups_;
};

}  // namespace qzx::templating
