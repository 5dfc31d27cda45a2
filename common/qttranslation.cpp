#include "common/qttranslation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> installQtTranslation(const QString& localeName) {
    if (localeName.isEmpty())
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(localeName), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // Installing sends the application a language change, on which Qt takes the direction from the
    // translation unless one was set explicitly; setting the one in effect before keeps it.
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    QGuiApplication::setLayoutDirection(direction);
    return translator;
}
