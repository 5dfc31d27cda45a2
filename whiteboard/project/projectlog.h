#pragma once

#include <QLoggingCategory>

// Reading and writing project work folders.
Q_DECLARE_LOGGING_CATEGORY(lcProjectIo)
