// Test helper: takes the single-instance guard named by its first argument (for the user id given as the
// second, this process's user when there is none), prints "locked" or "refused" on a line of its own,
// then holds the guard until its standard input closes. Killing it with SIGKILL leaves the segment behind
// as a crashed driver would. The key file's folder comes from the environment, as in the driver.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>

#include "common/singleinstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s NAME [UID]\n", argv[0]);
        return 2;
    }
    const uid_t uid = argc == 3 ? uid_t(std::strtoul(argv[2], nullptr, 10)) : ::getuid();
    InstanceGuard guard(QString::fromLocal8Bit(argv[1]), uid);
    const bool locked = guard.lock();
    std::printf("%s\n", locked ? "locked" : "refused");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return locked ? 0 : 1;
}
