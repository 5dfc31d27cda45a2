/*
 * Works out a menu's top-left corner from the edge code, the cursor and the sizes, without
 * clamping to the window.
 */
#include "whiteboard/window/menuplacement.h"

#include <QtGlobal>

QPoint MenuPlacement::topLeft(int edge, QPoint cursor, QSize menu, int windowHeight, int logoHeight) {
    switch (edge) {
        case 0:
            // A menu shorter than kMinimumLift is still raised by that much.
            return {cursor.x(), windowHeight - qMax(menu.height(), kMinimumLift) - logoHeight};
        case 1:
        case 2:
            return cursor;
        default:
            // Any edge but 0 to 2 lands here, with the menu left of the cursor.
            return {cursor.x() - menu.width(), cursor.y()};
    }
}
