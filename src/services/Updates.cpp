#include "services/Updates.h"

namespace qelo::services {

Updates &Updates::shared()
{
    static Updates *const instance = new Updates(QStringLiteral(QELO_UPDATE_FEED));
    return *instance;
}

Updates::Updates(QString feedAddress, QObject *parent)
    : QObject(parent)
    , m_feedAddress(std::move(feedAddress))
    , m_available(!m_feedAddress.isEmpty())
{
}

void Updates::setChecksAutomatically(bool value)
{
    if (m_checksAutomatically == value)
        return;
    m_checksAutomatically = value;
    emit checksAutomaticallyChanged(value);
}

void Updates::checkNow()
{
    // No feed reader is built in yet, so `canCheck` never turns true and a check never starts.
}

} // namespace qelo::services
