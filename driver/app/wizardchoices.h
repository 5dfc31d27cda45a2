#pragma once

// What the setup wizard's Finish hands to the tray controller (VexaPointer::updateConfigFile), which
// keeps the values and writes them to config.ini. Plain values, copied.

struct WizardChoices {
    bool autoStart = false;  // the auto-start box; no effect in this system, kept as it stands
    int serverChoice = 0;    // the update-server choice; kept as it stands
    bool firstRun = false;   // the wizard's copy of FirstRun, which Finish clears
    int languageId = 0;      // the chosen language list entry + 1 (1-24); applies at the next start
};
