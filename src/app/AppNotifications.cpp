/*
 * Creates the shared instance on first use and never deletes it.
 */
#include "app/AppNotifications.h"

namespace qelo::app {

AppNotifications &AppNotifications::shared()
{
    static AppNotifications *const instance = new AppNotifications;
    return *instance;
}

} // namespace qelo::app
