// A launch of the program reduced to its single-instance step, for tests that race real processes:
//   single_instance_launch SOCKET [MESSAGE]
// prints how the launch went ("running", "handedOver", "unreachable" or "failed"); the running instance then
// prints each message it receives ("message: ...") until it is ended.
#include "program/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

using qelo::program::SingleInstance;

namespace {

const char *nameOf(SingleInstance::Start start)
{
    switch (start) {
    case SingleInstance::Start::running: return "running";
    case SingleInstance::Start::handedOver: return "handedOver";
    case SingleInstance::Start::unreachable: return "unreachable";
    case SingleInstance::Start::failed: return "failed";
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2)
        return 2;
    SingleInstance instance(arguments.at(1));
    QObject::connect(&instance, &SingleInstance::messageReceived, [](const QString &message) {
        std::printf("message: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    const SingleInstance::Start start =
        arguments.size() > 2 ? instance.start(arguments.at(2)) : instance.start();
    std::printf("%s\n", nameOf(start));
    std::fflush(stdout);
    return start == SingleInstance::Start::running ? application.exec() : 0;
}
