#include "driver/app/driverresources.h"

#include <mutex>

#include <QtGlobal>

// Outside any namespace: the initialiser that the resource compiler makes is a global function.
static void registerDriverResources() {
    Q_INIT_RESOURCE(vexapointer);
}

void initDriverResources() {
    static std::once_flag once;
    std::call_once(once, registerDriverResources);
}
