/*
 * Fetches a JSON feed of releases and tells whether its newest one is later than the running
 * version. checkNow() and checkIfDue() both lead to start(), which sends the request, and its end
 * calls finish(), which passes the bytes through readUpdateFeed() and updateCheckResult(). m_reply
 * is the sign of a running check: while it is set, canCheck() is false and no second request
 * starts. The parsing and comparing functions keep no state and need no network.
 */
#include "services/Updates.h"

#include "app/JsonSettingsFormat.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace qelo::services {

using namespace Qt::StringLiterals;

namespace {

// In milliseconds; the transfer is aborted when no data moves for this long.
constexpr int feedTimeoutMs = 15'000;

// Splits at the dots, so "1.10" gives {1, 10}. An empty string splits into one empty piece and is
// refused, as is a number too large for qint64; a result therefore has at least one part.
std::optional<QList<qint64>> versionParts(const QString &version)
{
    const QStringList pieces = version.trimmed().split(u'.');
    QList<qint64> parts;
    for (const QString &piece : pieces) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        // Digits only: no sign, no spaces, no empty piece.
        if (!ok || piece.isEmpty() || !std::ranges::all_of(piece, [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        parts.append(number);
    }
    return parts;
}

// A value that is not an object reads as an empty one and fails on its empty version. Missing
// notes are accepted and stay empty.
std::optional<UpdateRelease> releaseFrom(const QJsonValue &value)
{
    const QJsonObject entry = value.toObject();
    UpdateRelease release{
        .version = entry.value("version"_L1).toString().trimmed(),
        .notes = entry.value("notes"_L1).toString().trimmed(),
        .link = QUrl(entry.value("link"_L1).toString().trimmed(), QUrl::StrictMode),
    };
    const QString scheme = release.link.scheme();
    if (!versionParts(release.version) || !release.link.isValid() || release.link.host().isEmpty() ||
        (scheme != "https"_L1 && scheme != "http"_L1))
        return std::nullopt;
    return release;
}

} // namespace

std::optional<int> compareVersions(const QString &left, const QString &right)
{
    const auto a = versionParts(left);
    const auto b = versionParts(right);
    if (!a || !b)
        return std::nullopt;
    for (qsizetype i = 0; i < std::max(a->size(), b->size()); ++i) {
        // The shorter version is filled up with zeros: "1.2" against "1.2.0" compares 0 with 0 in
        // the third place and comes out equal.
        const qint64 x = a->value(i, 0);
        const qint64 y = b->value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::expected<UpdateRelease, QString> readUpdateFeed(const QByteArray &feed)
{
    const QString unreadable = QCoreApplication::translate("qelo::services::Updates", "更新資訊的格式無法辨認。");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(unreadable);
    std::optional<UpdateRelease> newest;
    // A missing or wrongly typed "releases" gives an empty array, which ends in the same error as
    // a feed without usable entries.
    for (const QJsonValue &value : document.object().value("releases"_L1).toArray()) {
        const std::optional<UpdateRelease> release = releaseFrom(value);
        // Order in the feed does not matter: of 0.9, 0.10 and 0.2 the second wins. Among equal
        // versions the first one stays, since only a strictly newer one replaces it.
        if (release && (!newest || compareVersions(release->version, newest->version) > 0))
            newest = release;
    }
    if (!newest)
        return std::unexpected(unreadable);
    return *newest;
}

UpdateCheckResult updateCheckResult(const QString &currentVersion, const std::expected<UpdateRelease, QString> &feed)
{
    // The kind starts as failed, so the early returns below need to set only the error.
    UpdateCheckResult result;
    result.currentVersion = currentVersion;
    if (!feed) {
        result.error = feed.error();
        return result;
    }
    const std::optional<int> order = compareVersions(feed->version, currentVersion);
    if (!order) {
        result.error = QCoreApplication::translate("qelo::services::Updates", "無法比較版本 %1 與 %2。")
                           .arg(feed->version, currentVersion);
        return result;
    }
    // An older release in the feed also counts as up to date.
    result.kind = *order > 0 ? UpdateCheckResult::Kind::newer : UpdateCheckResult::Kind::upToDate;
    if (*order > 0)
        result.release = *feed;
    return result;
}

namespace {

Updates *sharedInstance = nullptr;

} // namespace

Updates &Updates::shared()
{
    return sharedInstance ? *sharedInstance : makeShared({});
}

Updates &Updates::makeShared(const QString &feedAddress)
{
    // Has to come before the first shared(), which would otherwise have made the instance without
    // a feed address.
    Q_ASSERT(!sharedInstance);
    sharedInstance = new Updates(feedAddress, QCoreApplication::applicationVersion(), app::standardSettings());
    return *sharedInstance;
}

Updates::Updates(QString feedAddress, QString currentVersion, QSettings &defaults, QObject *parent)
    : QObject(parent)
    , m_feedAddress(std::move(feedAddress))
    , m_currentVersion(std::move(currentVersion))
    , m_defaults(defaults)
    , m_available(!m_feedAddress.isEmpty())
    , m_checksAutomatically(defaults.value(QLatin1StringView(checksAutomaticallyKey), false).toBool())
{
}

// Aborting emits finished, so finish() runs here, while the members it uses still exist.
Updates::~Updates()
{
    if (m_reply)
        m_reply->abort();
}

void Updates::setChecksAutomatically(bool value)
{
    // Written even when the value is unchanged, so a choice equal to the default is still recorded
    // in the settings.
    m_defaults.setValue(QLatin1StringView(checksAutomaticallyKey), value);
    if (m_checksAutomatically == value)
        return;
    m_checksAutomatically = value;
    emit checksAutomaticallyChanged(value);
}

void Updates::checkNow()
{
    if (canCheck())
        start(true);
}

void Updates::checkIfDue(const QDateTime &now)
{
    if (!canCheck() || !m_checksAutomatically)
        return;
    // Without a stored time the date is invalid and the check goes ahead. At 86,399 seconds after
    // the last check nothing happens; at 86,400 it is due.
    const QDateTime last = m_defaults.value(QLatin1StringView(lastCheckKey)).toDateTime();
    // A last check in the future means the clock was moved back: check rather than wait for it.
    if (last.isValid() && last <= now && last.secsTo(now) < automaticInterval)
        return;
    start(false);
}

void Updates::start(bool requested)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(m_feedAddress)};
    request.setTransferTimeout(feedTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // Stored at the start, so a check that fails also puts off the next automatic one by a day.
    m_defaults.setValue(QLatin1StringView(lastCheckKey), QDateTime::currentDateTimeUtc());
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > largestFeed) {
            // Marked before the abort, because abort() emits finished and finish() reads this
            // property.
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, requested] { finish(reply, requested); });
    emit canCheckChanged(false);
}

void Updates::finish(QNetworkReply *reply, bool requested)
{
    // This runs inside a signal of the reply, so the reply may be deleted only once control is
    // back in the event loop.
    reply->deleteLater();
    m_reply.clear();
    std::expected<UpdateRelease, QString> feed = std::unexpected(QString());
    // Tested before error(), since the abort sets an error too and would be reported as a lost
    // connection. Empty bytes do not parse, which yields the message for an unreadable feed.
    if (reply->property("tooLarge").toBool())
        feed = readUpdateFeed({});
    else if (reply->error() != QNetworkReply::NoError)
        feed = std::unexpected(tr("無法連線到更新伺服器（%1）。").arg(reply->errorString()));
    else
        feed = readUpdateFeed(reply->read(largestFeed + 1));
    const UpdateCheckResult result = updateCheckResult(m_currentVersion, feed);
    // Comes after m_reply is cleared and before the result, so a listener of checkFinished can
    // already start another check.
    emit canCheckChanged(true);
    if (requested || result.kind == UpdateCheckResult::Kind::newer)
        emit checkFinished(result, requested);
}

} // namespace qelo::services
