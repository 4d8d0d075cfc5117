#pragma once
// A templating class: a kind of document an application expects, as
// classification groups (read first; with the optional classifier they
// decide whether a located document belongs to the class) and
// non-classification groups (read only for a document of the class). A class
// keeps its groups alive. While a recognizer that lists the class is in use,
// the class's setters raise "QZX(IllegalModificationException)".

#include <memory>
#include <mutex>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVProcessorGroup.h"
#include "recognition/templating/TemplatingClass.h"

class QZVRecognizer;

/// Decides whether a located document belongs to a class, after the class's
/// classification groups have read it; called on the processing queue.
class QZVTemplatingClassifier {
public:
    virtual ~QZVTemplatingClassifier() = default;
    virtual bool classify() = 0;
};

class QZVTemplatingClass {
public:
    using Groups = std::vector<std::shared_ptr<QZVProcessorGroup>>;

    /// A class without groups and without a classifier.
    static std::shared_ptr<QZVTemplatingClass> create() { return std::make_shared<QZVTemplatingClass>(); }
    QZVTemplatingClass() = default;
    QZVTemplatingClass(const QZVTemplatingClass&) = delete;
    QZVTemplatingClass& operator=(const QZVTemplatingClass&) = delete;

    /// An empty list changes nothing; otherwise the native list becomes the
    /// groups' native groups in this order (null entries left out).
    void setClassificationProcessorGroups(Groups groups);
    void setNonClassificationProcessorGroups(Groups groups);
    const Groups& getClassificationProcessorGroups() const { return classificationGroups_; }
    const Groups& getNonClassificationProcessorGroups() const { return nonClassificationGroups_; }

    /// The classifier, kept alive by the class; null removes it (a class
    /// without one matches once its classification groups have read).
    void setTemplatingClassifier(std::shared_ptr<QZVTemplatingClassifier> classifier);

    /// The native class a recognizer lists.
    qzx::templating::TClass* templatingClass() { return &templatingClass_; }

    /// Records that `recognizer` lists this class, so that the setters refuse
    /// while it is in use.
    void addUser(const std::shared_ptr<const QZVRecognizer>& recognizer);

private:
    /// Raises while a recognizer that lists the class is in use.
    void checkModification();

    qzx::templating::TClass templatingClass_;
    Groups classificationGroups_;
    Groups nonClassificationGroups_;
    std::mutex usersMutex_;
    std::vector<std::weak_ptr<const QZVRecognizer>> users_;
};
