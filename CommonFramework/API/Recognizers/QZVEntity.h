#pragma once
// Root of every public wrapper of a native entity (recognizers, parsers,
// processors, detectors). A wrapper holds its native entity by value; while a
// runner uses the entity, the wrapper's guarded setters refuse every change.

#include <utility>

#include "parsing/Entity.h"

/// The reason given when a guarded setter is called on an entity in use.
inline constexpr const char* kQZVEntityInUseReason =
    "It is not allowed to modify entity while it is being used for recognition. If you need to update the "
    "recognizer settings, please use the copy method to obtain a copy of the recognizer and perform required "
    "modifications on obtained copy and then update RecognizerRunnerViewController or RecognizerRunner!";

class QZVEntity {
public:
    /// `entity` is the wrapper's own native entity; nothing is kept of it.
    explicit QZVEntity(qzx::Entity* entity) {}
    virtual ~QZVEntity() = default;

    QZVEntity(const QZVEntity&) = delete;
    QZVEntity& operator=(const QZVEntity&) = delete;

    /// The modification check of a guarded setter: raises
    /// "QZX(IllegalModificationException)" with kQZVEntityInUseReason while
    /// `entity` is in use.
    static void checkModification(const qzx::Entity& entity);

    /// A guarded setter's body: the check, then `write` (which may validate
    /// and raise in its turn before it changes anything).
    template <class Write>
    static void modify(const qzx::Entity& entity, Write&& write) {
        checkModification(entity);
        write();
    }
};

namespace qzv_detail {
/// What a wrapper of a native entity holds by value: the entity and its live
/// result object (constructed from a pointer to the native result). Built
/// before the wrapper's public base so that the base receives pointers to
/// constructed objects.
template <class Native, class ResultClass>
struct NativeEntityStorage {
    NativeEntityStorage() = default;
    /// Constructs the native entity from `args`.
    template <class... Args>
    explicit NativeEntityStorage(std::in_place_t, Args&&... args) : native_(std::forward<Args>(args)...) {}

    Native native_;
    ResultClass result_{&native_.result_};
};
}  // namespace qzv_detail
