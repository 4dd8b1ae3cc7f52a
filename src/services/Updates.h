#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

namespace qelo::services {

// One version the update feed offers.
struct UpdateRelease
{
    QString version;
    QString notes;
    // Where the user gets it: a web page or a download, http or https only.
    QUrl link;

    friend bool operator==(const UpdateRelease &, const UpdateRelease &) = default;
};

// What a check found.
struct UpdateCheckResult
{
    enum class Kind { newer, upToDate, failed };

    Kind kind = Kind::failed;
    QString currentVersion;
    // The newest release of the feed (newer only).
    UpdateRelease release;
    // Why the check failed (failed only).
    QString error;
};

// Compares dotted version numbers part by part ("1.10" after "1.9", "1.2" equal to "1.2.0"); nullopt when
// either is not a dotted number.
std::optional<int> compareVersions(const QString &left, const QString &right);

// Reads the update feed, a JSON object {"releases": [{"version": "0.2.0", "notes": "…", "link": "https://…"},
// …]}, and gives its newest release. Releases whose version or link cannot be read are passed over; a feed
// with none left is an error.
std::expected<UpdateRelease, QString> readUpdateFeed(const QByteArray &feed);

// The program's running version against the feed's newest release.
UpdateCheckResult updateCheckResult(const QString &currentVersion, const std::expected<UpdateRelease, QString> &feed);

// Whether the program can look for a newer version of itself, and the looking. Checking needs the address of
// an update feed, fixed when the program is built; a build without one cannot check, and its update command is
// hidden. The automatic-check choice and the time of the last check are kept in the settings file; with the
// choice on, the program checks at start when a day has passed since the last check. Main thread only.
class Updates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                   checksAutomaticallyChanged)

public:
    static constexpr auto checksAutomaticallyKey = "automaticallyChecksForUpdates";
    static constexpr auto lastCheckKey = "lastUpdateCheckTime";
    static constexpr qint64 automaticInterval = 24 * 60 * 60;
    // A feed larger than this is not a feed.
    static constexpr qint64 largestFeed = 1 << 20;

    // The program's instance over the standard settings file. The program entry makes it first, with the feed
    // address the program was built with; made here on first use, it has none.
    static Updates &shared();
    static Updates &makeShared(const QString &feedAddress);

    // `defaults` must outlive this object.
    Updates(QString feedAddress, QString currentVersion, QSettings &defaults, QObject *parent = nullptr);
    ~Updates() override;

    bool isAvailable() const { return m_available; }
    // False without a feed and while a check runs.
    bool canCheck() const { return m_available && !m_reply; }
    bool checksAutomatically() const { return m_checksAutomatically; }
    void setChecksAutomatically(bool value);

    // Checks at the user's request; the result is reported whatever it is. Does nothing while checking is not
    // possible.
    void checkNow();
    // Checks when automatic checks are on and the last check is a day or more before `now`.
    void checkIfDue(const QDateTime &now = QDateTime::currentDateTimeUtc());

signals:
    void canCheckChanged(bool value);
    void checksAutomaticallyChanged(bool value);
    // `requested` is true for a check the user asked for; an automatic check reports only a newer version.
    void checkFinished(const qelo::services::UpdateCheckResult &result, bool requested);

private:
    void start(bool requested);
    void finish(QNetworkReply *reply, bool requested);

    QString m_feedAddress;
    QString m_currentVersion;
    QSettings &m_defaults;
    bool m_available = false;
    bool m_checksAutomatically = false;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

} // namespace qelo::services
