/*
 * Stops a guarded setter by throwing before its write step has run.
 */
#include "CommonFramework/API/Recognizers/QZVEntity.h"

#include "CommonFramework/API/Utils/QZVException.h"

void QZVEntity::checkModification(const qzx::Entity& entity) {
    if (entity.isInUse()) throw QZVException(kQZVIllegalModificationException, kQZVEntityInUseReason);
}
