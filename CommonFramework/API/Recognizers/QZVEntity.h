#pragma once
// Root of every public wrapper of a native entity (recognizers, parsers,
// processors, detectors). A wrapper holds its native entity by value; while a
// runner uses the entity, the wrapper's guarded setters refuse every change.

#include <memory>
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
    explicit QZVEntity(qzx::Entity* /*entity*/) {}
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

/// What a wrapper of a native entity adds to its public base class Base (a
/// QZVEntity constructed from a pointer to the native entity and one to the
/// live result object, with a protected `share` that makes a pointer keeping
/// the wrapper alive): the native entity of type Native and the live result
/// object of class ResultClass, held by value, and the guarded access to the
/// native settings. The family templates name the native entity after their
/// kind (recognizer(), parser(), processor(), detector()).
template <class Native, class ResultClass, class Base>
class QZVNativeEntityWrapper : protected qzv_detail::NativeEntityStorage<Native, ResultClass>, public Base {
    using Storage = qzv_detail::NativeEntityStorage<Native, ResultClass>;

public:
    /// The live result object; it keeps this wrapper alive.
    std::shared_ptr<ResultClass> result() { return this->share(&this->Storage::result_); }

protected:
    QZVNativeEntityWrapper() : Storage(), Base(&this->Storage::native_, &this->Storage::result_) {}
    /// The native entity is constructed from `args`.
    template <class... Args>
    explicit QZVNativeEntityWrapper(std::in_place_t, Args&&... args)
        : Storage(std::in_place, std::forward<Args>(args)...),
          Base(&this->Storage::native_, &this->Storage::result_) {}

    Native& native() { return this->Storage::native_; }
    const Native& native() const { return this->Storage::native_; }

    /// A guarded setter: raises while the native entity is in use, otherwise
    /// hands its settings to `write` (which may validate and raise in its
    /// turn before it changes anything).
    template <class Write>
    void modifySettings(Write&& write) {
        QZVEntity::modify(native(), [&] { write(native().settings_); });
    }
    const typename Native::Settings& settings() const { return native().settings_; }
};
