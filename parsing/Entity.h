#pragma once
// Root of everything a runner drives: recognizers, detectors, parsers and
// processors. An entity is "in use" while its private implementation exists.

namespace qzx {

class Entity {
public:
    /// Empties the result, creates the private implementation from the
    /// current settings and initializes the entities this one drives.
    virtual void initialize() = 0;
    /// Terminates the driven entities and destroys the implementation.
    virtual void terminate() = 0;
    /// Empties the result and the per-run state; never creates or destroys
    /// the implementation.
    virtual void reset(bool hard) = 0;
    /// In use: applies the current settings to the implementation. Not in
    /// use: nothing.
    virtual void reconfigure() = 0;
    /// Takes over the implementation of another entity of the same concrete
    /// type (see the reuse levels of the concrete templates).
    virtual void takeOver(Entity& other) = 0;
    /// True while the private implementation exists.
    virtual bool isInUse() const = 0;

protected:
    // Entities are held by value inside their owners and never destroyed
    // through a base pointer; the destructor is virtual all the same, so a
    // concrete entity deleted by its own type may be derived from.
    Entity() = default;
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;
    virtual ~Entity() = default;
};

}  // namespace qzx
