#pragma once

// Registers the settings and export dialogs' compiled-in pictures (":/Config/..."). They live in a static
// library, whose resource initialiser the linker would otherwise drop; safe to call any number of times.
void initConfigDialogResources();
