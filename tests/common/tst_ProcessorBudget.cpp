#include "common/OpenMpWaits.h"
#include "common/ProcessorBudget.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <omp.h>

using namespace qelo::common;
using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class tst_ProcessorBudget : public QObject
{
    Q_OBJECT

private slots:
    void parsesCpuLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("cpus");
        QTest::newRow("ranges and singles") << u"0-3,8,10-11\n"_s << QList<int>{0, 1, 2, 3, 8, 10, 11};
        QTest::newRow("one") << u"5"_s << QList<int>{5};
        QTest::newRow("empty") << QString() << QList<int>{};
        QTest::newRow("garbage is skipped") << u"x,2-1,4"_s << QList<int>{4};
    }
    void parsesCpuLists()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, cpus);
        QCOMPARE(parseCpuList(text), cpus);
    }

    // Hyper-thread siblings count once; a processor without topology counts as a core of its own.
    void countsPhysicalCores()
    {
        QTemporaryDir sys;
        for (int cpu = 0; cpu < 8; ++cpu) {
            const QString topology = sys.filePath(u"cpu%1/topology/"_s.arg(cpu));
            QVERIFY(writeFile(topology + u"physical_package_id"_s, "0\n"));
            // cpu n and n + 4 are the two threads of one core.
            QVERIFY(writeFile(topology + u"thread_siblings_list"_s, u"%1,%2\n"_s.arg(cpu % 4).arg(cpu % 4 + 4).toUtf8()));
        }
        QCOMPARE(physicalCoreCount({0, 1, 2, 3, 4, 5, 6, 7}, sys.path()), 4);
        QCOMPARE(physicalCoreCount({0, 4}, sys.path()), 1);
        QCOMPARE(physicalCoreCount({1, 2, 9}, sys.path()), 3);
    }

    // The tightest quota on the way down from the root counts; "max" means no limit; cgroup v1 is read too.
    void readsTheControlGroupQuota()
    {
        QTemporaryDir root;
        QVERIFY(writeFile(root.filePath(u"cpu.max"_s), "max 100000\n"));
        QVERIFY(writeFile(root.filePath(u"user.slice/cpu.max"_s), "250000 100000\n"));
        QVERIFY(writeFile(root.filePath(u"user.slice/app.scope/cpu.max"_s), "max 100000\n"));
        QCOMPARE(cgroupQuota(u"0::/user.slice/app.scope\n"_s, root.path()), std::optional(2.5));
        QCOMPARE(cgroupQuota(u"0::/\n"_s, root.path()), std::nullopt);
        QCOMPARE(cgroupQuota(u"0::/elsewhere\n"_s, root.path()), std::nullopt);

        QVERIFY(writeFile(root.filePath(u"cpu,cpuacct/box/cpu.cfs_quota_us"_s), "150000\n"));
        QVERIFY(writeFile(root.filePath(u"cpu,cpuacct/box/cpu.cfs_period_us"_s), "100000\n"));
        QCOMPARE(cgroupQuota(u"12:memory:/box\n4:cpu,cpuacct:/box\n"_s, root.path()), std::optional(1.5));
    }

    void usableCores_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("physical");
        QTest::addColumn<std::optional<double>>("quota");
        QTest::addColumn<int>("usable");
        QTest::newRow("whole machine") << 16 << 8 << std::optional<double>() << 8;
        QTest::newRow("affinity narrower than the cores") << 2 << 2 << std::optional<double>() << 2;
        QTest::newRow("quota of two and a half") << 16 << 8 << std::optional(2.5) << 2;
        QTest::newRow("quota under one") << 8 << 8 << std::optional(0.5) << 1;
        QTest::newRow("quota above the cores") << 4 << 4 << std::optional(6.0) << 4;
    }
    void usableCores()
    {
        QFETCH(int, allowed);
        QFETCH(int, physical);
        QFETCH(std::optional<double>, quota);
        QFETCH(int, usable);
        ProcessorLimits limits;
        for (int cpu = 0; cpu < allowed; ++cpu)
            limits.allowedCpus.append(cpu);
        limits.physicalCores = physical;
        limits.quota = quota;
        QCOMPARE(limits.usableCores(), usable);
    }

    // This process's own limits: never more cores than the processors it may run on.
    void readsThisProcess()
    {
        const ProcessorLimits limits = ProcessorLimits::read();
        QVERIFY(!limits.allowedCpus.isEmpty());
        QVERIFY(limits.usableCores() >= 1);
        QVERIFY(limits.usableCores() <= limits.allowedCpus.size());
    }

    // Runs that overlap divide the cores; none takes more than the cap or less than one thread; a share given
    // back is there for the others.
    void sharesDivideTheCores()
    {
        ProcessorBudget eight(8, 4);
        QCOMPARE(eight.threadsForOneRun(), 4);
        std::optional<ProcessorBudget::Share> fileJob(eight);
        QCOMPARE(fileJob->threads(), 4);
        QCOMPARE(fileJob->cores(), 8);
        {
            const ProcessorBudget::Share dictation(eight);
            QCOMPARE(dictation.threads(), 4);
            QCOMPARE(fileJob->cores(), 4);
            const ProcessorBudget::Share summary(eight);
            QCOMPARE(summary.threads(), 2);
            QCOMPARE(fileJob->threads(), 2);
        }
        QCOMPARE(fileJob->threads(), 4);

        ProcessorBudget four(4, 4);
        const ProcessorBudget::Share first(four);
        QCOMPARE(first.threads(), 4);
        const ProcessorBudget::Share second(four);
        QCOMPARE(first.threads(), 2);
        QCOMPARE(second.threads(), 2);

        ProcessorBudget one(1, 4);
        const ProcessorBudget::Share a(one);
        const ProcessorBudget::Share b(one);
        QCOMPARE(a.threads(), 1);
        QCOMPARE(b.cores(), 1);
    }

    // libgomp reads OMP_WAIT_POLICY while the program loads: started without it, this test program (which links
    // the same start-up code as qelo) has it set to PASSIVE before libgomp's own start-up, as libgomp reports
    // when asked to show its settings; a value the user gave is kept.
    void openMpThreadsSleepWhileWaiting_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("seen");
        QTest::newRow("not set") << QString() << u"PASSIVE"_s;
        QTest::newRow("the user's choice") << u"ACTIVE"_s << u"ACTIVE"_s;
    }
    void openMpThreadsSleepWhileWaiting()
    {
        QFETCH(QString, given);
        QFETCH(QString, seen);
        if (qEnvironmentVariableIsSet("QELO_REPORT_WAIT_POLICY")) {
            std::printf("policy from user: %d, OpenMP threads: %d\n", openMpWaitPolicyFromUser() ? 1 : 0,
                        omp_get_max_threads());
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"OMP_WAIT_POLICY"_s);
        if (!given.isEmpty())
            environment.insert(u"OMP_WAIT_POLICY"_s, given);
        environment.insert(u"OMP_DISPLAY_ENV"_s, u"TRUE"_s);
        environment.insert(u"QELO_REPORT_WAIT_POLICY"_s, u"1"_s);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"openMpThreadsSleepWhileWaiting:%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
        QVERIFY2(output.contains(u"OMP_WAIT_POLICY = '%1'"_s.arg(seen)), qPrintable(output));
        QVERIFY2(output.contains(u"policy from user: %1"_s.arg(given.isEmpty() ? 0 : 1)), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessorBudget)
#include "tst_ProcessorBudget.moc"
