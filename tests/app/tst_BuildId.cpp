// The build's revision: written by the build step that runs at every build, so that it follows the commit that was
// built; empty where the tree is not a repository git can read.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString run(const QString &program, const QStringList &arguments, const QString &directory = {})
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return u"(%1 failed)"_s.arg(program);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_BuildId : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    QString header() const { return m_work.filePath(u"generated/BuildId.h"_s); }

    // Runs the build step on `tree`; answers the identifier the header defines.
    QString buildStep(const QString &tree)
    {
        const QString ran = run(u"cmake"_s, {u"-DSOURCE_DIR="_s + tree, u"-DOUTPUT="_s + header(), u"-DGIT=git"_s,
                                             u"-P"_s, QStringLiteral(QELO_WRITE_BUILD_ID)});
        if (ran.startsWith(u'('))
            return ran;
        QFile file(header());
        if (!file.open(QIODevice::ReadOnly))
            return u"(no header)"_s;
        const QByteArray text = file.readAll();
        const qsizetype start = text.indexOf("QELO_BUILD_ID \"");
        if (start < 0)
            return u"(no definition)"_s;
        const qsizetype from = start + qsizetype(strlen("QELO_BUILD_ID \""));
        return QString::fromUtf8(text.mid(from, text.indexOf('"', from) - from));
    }

    QString git(const QString &tree, const QStringList &arguments)
    {
        return run(u"git"_s, QStringList{u"-c"_s, u"user.name=QELO"_s, u"-c"_s, u"user.email=qelo@localhost"_s} + arguments,
                   tree);
    }

private slots:
    void followsTheCommitThatWasBuilt()
    {
        QVERIFY(m_work.isValid());
        const QString tree = m_work.filePath(u"tree"_s);
        QVERIFY(QDir().mkpath(tree));
        git(tree, {u"init"_s, u"-q"_s});
        QFile source(tree + u"/main.cpp"_s);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("int main() {}\n");
        source.close();
        git(tree, {u"add"_s, u"main.cpp"_s});
        git(tree, {u"commit"_s, u"-q"_s, u"-m"_s, u"first"_s});
        const QString first = git(tree, {u"rev-parse"_s, u"--short=10"_s, u"HEAD"_s});
        QCOMPARE(buildStep(tree), first);

        // Built again unchanged: the header is left alone, so nothing that includes it is compiled again.
        const QDateTime written = QFileInfo(header()).lastModified();
        QCOMPARE(buildStep(tree), first);
        QCOMPARE(QFileInfo(header()).lastModified(), written);

        // A change not yet committed, then a new commit: the next build names what it builds.
        QVERIFY(source.open(QIODevice::Append));
        source.write("// changed\n");
        source.close();
        QCOMPARE(buildStep(tree), first + u"-dirty"_s);
        git(tree, {u"commit"_s, u"-q"_s, u"-a"_s, u"-m"_s, u"second"_s});
        const QString second = git(tree, {u"rev-parse"_s, u"--short=10"_s, u"HEAD"_s});
        QVERIFY(second != first);
        QCOMPARE(buildStep(tree), second);
    }

    void isEmptyWithoutARepository()
    {
        // An unpacked archive, or a worktree whose repository the build cannot see.
        const QString tree = m_work.filePath(u"unpacked"_s);
        QVERIFY(QDir().mkpath(tree));
        QFile link(tree + u"/.git"_s);
        QVERIFY(link.open(QIODevice::WriteOnly));
        link.write("gitdir: /nonexistent/.git/worktrees/unpacked\n");
        link.close();
        QCOMPARE(buildStep(tree), QString());
        QVERIFY(QFile::remove(tree + u"/.git"_s));
        QCOMPARE(buildStep(tree), QString());
    }
};

QTEST_GUILESS_MAIN(tst_BuildId)
#include "tst_BuildId.moc"
