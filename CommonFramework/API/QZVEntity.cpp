/*
 * Refuses to modify an entity that is in use by throwing an exception.
 */
#include "CommonFramework/API/QZVEntity.h"

#include "CommonFramework/API/QZVException.h"

void QZVEntity::checkModification(const qzx::Entity& entity) {
    if (entity.isInUse()) throw QZVException(kQZVIllegalModificationException, kQZVEntityInUseReason);
}
