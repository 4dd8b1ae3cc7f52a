#include "app/JsonSettingsFormat.h"

#include "app/Application.h"
#include "app/SetAside.h"

#include <QCoreApplication>

#include <QFile>
#include <QIODevice>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace qelo::app {

namespace {

// The members of a top-level JSON object that parse on their own, when the whole document does not: one
// bad value (a trailing comma, NaN, a number out of range, a string that is no UTF-8, nesting too deep)
// then costs only its own key. The scan follows strings and brackets without recursion.
QJsonObject readableMembers(const QByteArray &data)
{
    QJsonObject members;
    qsizetype i = 0;
    while (i < data.size() && QChar::isSpace(uchar(data[i])))
        ++i;
    if (i == data.size() || data[i] != '{')
        return members;
    ++i;
    while (i < data.size()) {
        const qsizetype start = i;
        qsizetype depth = 0;
        bool inString = false;
        for (; i < data.size(); ++i) {
            const char c = data[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && depth > 0) {
                --depth;
            } else if ((c == ',' || c == '}') && depth == 0) {
                break;
            }
        }
        const QByteArray member = data.mid(start, i - start).trimmed();
        const bool atEnd = i >= data.size() || data[i] == '}';
        ++i;
        if (member.isEmpty())
            continue;
        const QJsonDocument single = QJsonDocument::fromJson('{' + member + '}');
        const QJsonObject object = single.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.insert(it.key(), it.value());
        if (atEnd)
            break;
    }
    return members;
}

// Keeps the file as it was under a name that says when and why, before the settings object writes over it, and
// tells the user where. Once per file: the copy is what a user (or support) needs to recover a value.
void keepUnreadableFile(QIODevice &device, const QByteArray &data, const QString &reason)
{
    const auto *file = qobject_cast<QFile *>(&device);
    const QString path = file ? file->fileName() : QString();
    if (path.isEmpty())
        return;
    static QSet<QString> kept;
    if (kept.contains(path))
        return;
    kept.insert(path);
    const QString aside = asidePath(path, AsideReason::damaged);
    QFile copy(aside);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(data) != data.size()) {
        qWarning("The settings file %s cannot be read (%s), and no copy of it could be kept.", qPrintable(path),
                 qPrintable(reason));
        return;
    }
    qWarning("The settings file %s cannot be read as a whole (%s).", qPrintable(path), qPrintable(reason));
    tellOnce(QCoreApplication::translate("qelo::app::SetAside",
                                             "QELO 的設定檔有部分無法讀取，能讀取的設定已保留；原本的檔案已原樣保存到「%1」。")
                     .arg(aside));
}

bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    QJsonObject object;
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        object = document.object();
    } else {
        const QString reason = error.error == QJsonParseError::NoError ? QStringLiteral("it holds no JSON object")
                                                                        : error.errorString();
        keepUnreadableFile(device, data, reason);
        object = readableMembers(data);
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(data) == data.size();
}

} // namespace

QSettings::Format jsonSettingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return format;
}

QSettings &standardSettings()
{
    static auto *settings = new QSettings(jsonSettingsFormat(), QSettings::UserScope,
                                          QString::fromLatin1(applicationName),
                                          QString::fromLatin1(applicationName));
    return *settings;
}

} // namespace qelo::app
