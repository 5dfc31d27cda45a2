#pragma once

// Reading a caption out of one of the window's borrowed text lists by its key ("Config" text 301): the
// lists hold their group's texts by position, and a list that is not handed over yet, or a key outside
// it, gives an empty caption rather than a crash.

#include <QString>
#include <QVector>

#include "whiteboard/settings/languagelists.h"

inline QString listText(const QVector<QString>* texts, LanguageLists::TextList which, int key) {
    if (texts == nullptr) {
        return {};
    }
    const int position = LanguageLists::position(which, key);
    return position >= 0 && position < texts->size() ? texts->at(position) : QString();
}
