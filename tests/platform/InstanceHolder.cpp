// A running instance in a process of its own, for SingleInstanceTest:
//   instance-holder LOCK MAX_DESCRIPTORS
// holds the lock with at most MAX_DESCRIPTORS open files, prints "ready" once later starts can
// reach it and "activated" each time one asks it to come forward; one that does not get the lock
// prints "secondary" or "unguarded" and ends.
#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const rlim_t descriptors = std::strtoul(argv[2], nullptr, 10);
    const rlimit limit{descriptors, descriptors};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    QCoreApplication app(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (const SingleInstance::Role role = instance.acquire(); role != SingleInstance::Role::Primary) {
        std::puts(role == SingleInstance::Role::Secondary ? "secondary" : "unguarded");
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
        std::puts("activated");
        std::fflush(stdout);
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
