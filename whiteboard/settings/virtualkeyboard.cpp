/*
 * Resolves the keyboard program anew on each call and hands the path found to the launcher; when
 * nothing is found the launcher is not asked at all.
 */
#include "whiteboard/settings/virtualkeyboard.h"

#include <utility>

#include <QStandardPaths>

#include "platform/launch/launcher.h"
#include "whiteboard/settings/settingslog.h"

VirtualKeyboard::VirtualKeyboard(launch::Launcher& launcher, QString program)
    : m_launcher(launcher), m_program(std::move(program)) {}

bool VirtualKeyboard::OptVirtureKeyboard() {
    const QString path = QStandardPaths::findExecutable(m_program);
    if (path.isEmpty() || !m_launcher.startDetached(path, {})) {
        qCWarning(lcSettings) << "error keyboard";
        return false;
    }
    return true;
}
