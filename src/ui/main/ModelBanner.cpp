/*
 * Maps the speech engine's load state to a banner, offering the download after a failed load as
 * well as when nothing is loaded.
 */
#include "ui/main/ModelBanner.h"

namespace qelo::ui {

ModelBanner modelBanner(const speech::LoadState &speechState)
{
    switch (speechState.kind) {
    case speech::LoadState::Kind::loading: return ModelBanner::loading;
    case speech::LoadState::Kind::ready: return ModelBanner::none;
    case speech::LoadState::Kind::failed:
    case speech::LoadState::Kind::unloaded: return ModelBanner::download;
    }
    return ModelBanner::none;
}

} // namespace qelo::ui
