#pragma once

#include <QObject>
#include <QString>

namespace qelo::services {

// Whether the program can look for a newer version of itself. Checking needs the address of an update feed,
// fixed when the program is built; a build without one cannot check, and its update command is hidden.
class Updates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                   checksAutomaticallyChanged)

public:
    // The program's instance, over the feed address it was built with.
    static Updates &shared();

    explicit Updates(QString feedAddress, QObject *parent = nullptr);

    bool isAvailable() const { return m_available; }
    bool canCheck() const { return m_canCheck; }
    bool checksAutomatically() const { return m_checksAutomatically; }
    void setChecksAutomatically(bool value);
    // Does nothing while checking is not possible.
    void checkNow();

signals:
    void canCheckChanged(bool value);
    void checksAutomaticallyChanged(bool value);

private:
    QString m_feedAddress;
    bool m_available = false;
    bool m_canCheck = false;
    bool m_checksAutomatically = false;
};

} // namespace qelo::services
