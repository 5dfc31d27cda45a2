#pragma once

// One row of the toolbar's button table: a button name, the resource group of its pictures, the
// three pictures of its looks, its tooltip and, for the previous and next note buttons, the picture
// of the disabled look. A picture is the compiled-in resource ":/<GroupName>/<Image>". A plain value.

#include <QString>

struct BtnImageData {
    QString BtnName;    // the key of the row; the ToolKind name in the tool rows
    QString GroupName;  // resource group of the pictures
    QString Image1;     // normal look
    QString Image2;     // kept with the row; no style reads it
    QString Image3;     // pressed and checked look
    QString HintText;   // tooltip, from the language file at start-up; empty for the arrow rows
    QString Image0;     // disabled look of the previous and next note buttons; else mostly empty
};
