// The whiteboard Scrivan: one frameless full-screen window, one instance per user. The link to the driver
// runs on the session bus (inside the process only, when there is no bus). A project file named on the
// command line, as the desktop's open-document entry passes it, is opened once the window stands.

#include <memory>

#include <QStringList>

#include "platform/notify/dbuscenter.h"
#include "platform/notify/localcenter.h"
#include "whiteboard/app/applog.h"
#include "whiteboard/app/singleapplication.h"
#include "whiteboard/app/singleinstance.h"
#include "whiteboard/window/dialog.h"

namespace {

std::unique_ptr<notify::Center> makeCenter() {
    auto bus = std::make_unique<notify::DBusCenter>();
    if (bus->isConnected())
        return bus;
    qCWarning(lcScrivanApp) << "no D-Bus session bus: pens and the status are not exchanged with the driver";
    return std::make_unique<notify::LocalCenter>();
}

int runWindow(SingleApplication& app) {
    // Made before the window and gone after it: the window's link posts "Close" through it last.
    const std::unique_ptr<notify::Center> center = makeCenter();
    Dialog window(*center);
    window.InitDialog();
    window.show();
    QObject::connect(&app, &SingleApplication::OpenWBDFile, &window, &Dialog::OpenWBDFile);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && !arguments.at(1).isEmpty())
        app.LoadFile(arguments.at(1));
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    SingleApplication app(argc, argv);
    return runSingleInstance([&app] { return app.lock(); }, [&app] { return runWindow(app); });
}
