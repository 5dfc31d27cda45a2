// Test helper: takes the single-instance segment of the key given as its argument, prints "locked" or
// "refused" on a line of its own, then holds the segment until its standard input closes. Killing it
// with SIGKILL leaves the segment behind as a crashed driver would.

#include <cstdio>

#include <QCoreApplication>
#include <QSharedMemory>

#include "driver/app/singleapplication.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s KEY\n", argv[0]);
        return 2;
    }
    QSharedMemory memory(QString::fromLocal8Bit(argv[1]));
    const bool locked = lockInstanceSegment(memory);
    std::printf("%s\n", locked ? "locked" : "refused");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return locked ? 0 : 1;
}
