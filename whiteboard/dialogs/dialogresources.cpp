#include "whiteboard/dialogs/dialogresources.h"

#include <mutex>

#include <QtGlobal>

// Outside any namespace: the initialiser that the resource compiler makes is a global function.
static void registerConfigDialogResources() {
    Q_INIT_RESOURCE(configdialogs);
}

void initConfigDialogResources() {
    static std::once_flag once;
    std::call_once(once, registerConfigDialogResources);
}
