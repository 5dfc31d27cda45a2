#pragma once

// Registers the driver's compiled-in pictures (":/VexaPointer/icon", ":/VexaPointer/splash"). A static
// library's resources are registered only on request; calling this more than once is harmless.
void initDriverResources();
