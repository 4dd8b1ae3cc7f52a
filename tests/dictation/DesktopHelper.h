#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace qelo::dictation::testing {

// Another process on the display, read line by line.
class Helper
{
public:
    explicit Helper(const QString &mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QELO_DESKTOP_HELPER), {mode});
    }
    ~Helper()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Waits (running the event loop) for a line that starts with `prefix`; the lines read so far stay in
    // `lines()`.
    bool waitFor(const QString &line)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
            if (m_lines.contains(line))
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    QStringList lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace qelo::dictation::testing
