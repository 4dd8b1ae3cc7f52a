#include "common/OpenMpWaits.h"
#include "common/PlacedThreads.h"
#include "common/ProcessorBudget.h"
#include "common/SchedulerSlices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <omp.h>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // Hyper-thread siblings count once, the first of them given standing for their core; a processor without
    // topology counts as a core of its own.
    void countsPhysicalCores()
    {
        QTemporaryDir sys;
        for (int cpu = 0; cpu < 8; ++cpu) {
            const QString topology = sys.filePath(u"cpu%1/topology/"_s.arg(cpu));
            QVERIFY(writeFile(topology + u"physical_package_id"_s, "0\n"));
            // cpu n and n + 4 are the two threads of one core.
            QVERIFY(writeFile(topology + u"thread_siblings_list"_s, u"%1,%2\n"_s.arg(cpu % 4).arg(cpu % 4 + 4).toUtf8()));
        }
        QCOMPARE(oneCpuPerCore({0, 1, 2, 3, 4, 5, 6, 7}, sys.path()), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(oneCpuPerCore({0, 4}, sys.path()), QList<int>{0});
        QCOMPARE(oneCpuPerCore({5, 6, 2, 9}, sys.path()), (QList<int>{5, 6, 9}));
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
        for (int core = 0; core < physical; ++core)
            limits.coreCpus.append(core);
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

    // Runs side by side get different cores while there are enough; a core given back is taken again first; more
    // threads than cores go round them; a budget that knows no processors hands out none.
    void claimsKeepRunsOnDifferentCores()
    {
        ProcessorBudget budget(4, 6, {}, {0, 2, 4, 6});
        const QList<int> dictation = budget.claimCpus(2);
        QCOMPARE(dictation, (QList<int>{0, 2}));
        QCOMPARE(budget.claimCpus(3), (QList<int>{4, 6, 0}));
        budget.releaseCpus(dictation);
        QCOMPARE(budget.claimCpus(1), QList<int>{2});
        QCOMPARE(ProcessorBudget(2, 6, {}, {1, 3}).claimCpus(3), (QList<int>{1, 3, 1}));
        QCOMPARE(ProcessorBudget(4).claimCpus(2), QList<int>{});
    }

    // The parallel regions ggml starts later from the same thread run each OpenMP worker on its own core, the one
    // the budget handed out; afterwards every thread may run where it could before, and the cores are given back.
    // A single thread is left where it is. The calling thread may wait for its turn.
    void placedOpenMpThreadsKeepToTheirCores()
    {
        const QList<int> allowed = ProcessorLimits::read().allowedCpus;
        if (allowed.size() < 3)
            QSKIP("three processors are needed");
        const QList<int> cores = allowed.mid(allowed.size() - 3);
        ProcessorBudget budget(3, 6, {}, cores);
        QList<int> before;
        QList<int> claimed;
        std::vector<QList<int>> whilePlaced(3);
        std::vector<QList<int>> afterwards(3);
        QList<int> alone;
        QList<int> callingBeforeItsTurn;
        QList<int> callingInItsTurn;
        std::thread run([&] {
            before = affinityCpus();
            {
                const PlacedThreads placed(budget, 3);
                claimed = placed.cpus();
#pragma omp parallel num_threads(3)
                whilePlaced[size_t(omp_get_thread_num())] = affinityCpus();
            }
#pragma omp parallel num_threads(3)
            afterwards[size_t(omp_get_thread_num())] = affinityCpus();
            const PlacedThreads single(budget, 1);
            QVERIFY(single.cpus().isEmpty());
            alone = affinityCpus();
            PlacedThreads later(budget, 3, PlacedThreads::CallingThread::placedLater);
            callingBeforeItsTurn = affinityCpus();
            later.placeCallingThread();
            callingInItsTurn = affinityCpus();
        });
        run.join();
        QCOMPARE(claimed, cores);
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(whilePlaced[i], QList<int>{cores[qsizetype(i)]});
            QCOMPARE(afterwards[i], before);
        }
        QCOMPARE(alone, before);
        QCOMPARE(callingBeforeItsTurn, before);
        QCOMPARE(callingInItsTurn, QList<int>{cores.first()});
        QCOMPARE(budget.claimCpus(3), cores);
    }

    // Other programs' runnable tasks: the kernel's count less this process's running threads, whatever their
    // names hold.
    void countsWhatRunsElsewhere()
    {
        QTemporaryDir proc;
        QVERIFY(writeFile(proc.filePath(u"stat"_s), "cpu  1 2 3\nctxt 99\nprocs_running 10\nprocs_blocked 1\n"));
        QVERIFY(writeFile(proc.filePath(u"self/task/100/stat"_s), "100 (qelo) R 1 100 100 0\n"));
        QVERIFY(writeFile(proc.filePath(u"self/task/101/stat"_s), "101 (a (b) R c) S 1 100 100 0\n"));
        QVERIFY(writeFile(proc.filePath(u"self/task/102/stat"_s), "102 (Thread (pooled)) R 1 100 100 0\n"));
        QCOMPARE(runnableElsewhere(proc.path()), 8);

        QVERIFY(writeFile(proc.filePath(u"stat"_s), "procs_running 1\n"));
        QCOMPARE(runnableElsewhere(proc.path()), 0);
        QCOMPARE(runnableElsewhere(proc.filePath(u"missing"_s)), 0);
    }

    // The kernel's own count sees busy programs beside this one.
    void seesBusyProgramsOnThisMachine()
    {
        struct BusyPrograms
        {
            std::vector<pid_t> children;
            ~BusyPrograms()
            {
                for (const pid_t child : children)
                    kill(child, SIGKILL);
                for (const pid_t child : children)
                    waitpid(child, nullptr, 0);
            }
        } busy;
        for (int i = 0; i < 3; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            QVERIFY(child > 0);
            busy.children.push_back(child);
        }
        QTRY_VERIFY(runnableElsewhere() >= 3);
    }

    // A run keeps to the cores other programs leave idle while they are at least half of what it would take of all
    // of them; on a machine more crowded than that it takes two threads, however crowded, divided between the runs.
    // Independent pieces of work are not held back.
    void threadsFollowTheIdleCores_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("busy");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("threads");
        QTest::newRow("idle machine") << 8 << 0 << 1 << 6;
        QTest::newRow("the desktop busy on two cores") << 8 << 2 << 1 << 6;
        QTest::newRow("three busy") << 8 << 3 << 1 << 5;
        QTest::newRow("five busy: the idle cores are half of six") << 8 << 5 << 1 << 3;
        QTest::newRow("six busy: too few idle, so crowded") << 8 << 6 << 1 << 2;
        QTest::newRow("seven busy") << 8 << 7 << 1 << 2;
        QTest::newRow("every core busy") << 8 << 8 << 1 << 2;
        QTest::newRow("two busy a core") << 8 << 16 << 1 << 2;
        QTest::newRow("four busy a core") << 8 << 32 << 1 << 2;
        QTest::newRow("two runs, two busy: the six idle cores divided") << 8 << 2 << 2 << 3;
        QTest::newRow("two runs, five busy: crowded, divided") << 8 << 5 << 2 << 1;
        QTest::newRow("two runs, every core busy") << 8 << 8 << 2 << 1;
        QTest::newRow("four cores, one busy") << 4 << 1 << 1 << 3;
        QTest::newRow("four cores, three busy") << 4 << 3 << 1 << 2;
        QTest::newRow("one core, crowded") << 1 << 9 << 1 << 1;
    }
    void threadsFollowTheIdleCores()
    {
        QFETCH(int, cores);
        QFETCH(int, busy);
        QFETCH(int, runs);
        QFETCH(int, threads);
        ProcessorBudget budget(cores, 6, [&busy] { return busy; });
        std::vector<std::unique_ptr<ProcessorBudget::Share>> shares;
        for (int i = 0; i < runs; ++i)
            shares.push_back(std::make_unique<ProcessorBudget::Share>(budget));
        QCOMPARE(shares.front()->threads(), threads);
        QCOMPARE(shares.front()->cores(), std::max(1, cores / runs));
    }

    // The request is made once, at start, so it must reach the OpenMP workers a compute run starts later.
    void threadsStartedAfterwardsGetShortTimeSlices()
    {
        bool kernelTakesSlices = false;
        std::thread([&] {
            sched_attr attributes{};
            sched_getattr(0, &attributes, sizeof attributes, 0);
            attributes.sched_runtime = 200'000;
            sched_setattr(0, &attributes, 0);
            kernelTakesSlices = sched_getattr(0, &attributes, sizeof attributes, 0) == 0
                                && attributes.sched_runtime == 200'000;
        }).join();
        if (!kernelTakesSlices)
            QSKIP("this kernel takes no time slice requests");

        bool taken = false;
        std::vector<unsigned long long> slices;
        unsigned long long sliceAfterReset = 0;
        std::thread starter([&] {
            taken = askForShortTimeSlices();
            slices.resize(4);
#pragma omp parallel num_threads(4)
            {
                sched_attr attributes{};
                if (sched_getattr(0, &attributes, sizeof attributes, 0) == 0)
                    slices[omp_get_thread_num()] = attributes.sched_runtime;
            }
            // What the benchmarks' busy processes and the tools measured beside ours go back to.
            useDefaultTimeSlices();
            sched_attr attributes{};
            sched_getattr(0, &attributes, sizeof attributes, 0);
            sliceAfterReset = attributes.sched_runtime;
        });
        starter.join();
        QVERIFY(taken);
        for (const unsigned long long slice : slices)
            QCOMPARE(slice, 100'000ull);
        QVERIFY(sliceAfterReset > 100'000ull);
    }

    // libgomp reads how its threads wait while the program loads. Started without a choice, this test program
    // (whose main() starts the way qelo's does) runs with OpenMP's threads spinning only briefly, as libgomp's spin
    // count shows, while its own environment, which child processes inherit, stays without the variable. A value
    // the user gave is kept, and is left in the environment.
    void openMpThreadsSpinBriefly_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("spinCount");
        QTest::newRow("no choice") << QString() << QString() << u"30000"_s;
        QTest::newRow("the user's policy") << u"OMP_WAIT_POLICY"_s << u"ACTIVE"_s << u"30000000000"_s;
        QTest::newRow("the user's spin count") << u"GOMP_SPINCOUNT"_s << u"5000"_s << u"5000"_s;
    }
    void openMpThreadsSpinBriefly()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, spinCount);
        if (qEnvironmentVariableIsSet("QELO_REPORT_WAITS")) {
            std::printf("choice from user: %d, spin count in the environment: '%s', OpenMP threads: %d\n",
                        openMpWaitsFromUser() ? 1 : 0, qgetenv("GOMP_SPINCOUNT").constData(), omp_get_max_threads());
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"OMP_WAIT_POLICY"_s);
        environment.remove(u"GOMP_SPINCOUNT"_s);
        if (!variable.isEmpty())
            environment.insert(variable, value);
        environment.insert(u"OMP_DISPLAY_ENV"_s, u"VERBOSE"_s);
        environment.insert(u"QELO_REPORT_WAITS"_s, u"1"_s);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"openMpThreadsSpinBriefly:%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
        const qsizetype lastReport = output.lastIndexOf(u"GOMP_SPINCOUNT = '"_s);
        QVERIFY2(lastReport >= 0, qPrintable(output));
        QCOMPARE(output.mid(lastReport + 18).section(u'\'', 0, 0), spinCount);
        const QString environmentSpin = variable == u"GOMP_SPINCOUNT"_s ? value : QString();
        QVERIFY2(output.contains(u"choice from user: %1, spin count in the environment: '%2'"_s
                                     .arg(variable.isEmpty() ? 0 : 1)
                                     .arg(environmentSpin)),
                 qPrintable(output));
    }
};

int main(int argc, char **argv)
{
    qelo::common::settleOpenMpWaits();
    QCoreApplication application(argc, argv);
    tst_ProcessorBudget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ProcessorBudget.moc"
