// The names by which the system's windows and notices are found, in every process that
// looks for them. Plain strings, so that native code can include them too.
#pragma once

// Registered messages posted to the hook owner, with wParam and lParam 0.
#define NB_MOUSEMOVE_MSG_NAME "NB_MOUSEMOVE_MSG_1805"
#define NB_KEYMOVE_MSG_NAME "NB_KEYMOVE_MSG_1805"

// picker's main window; a recorded hook owner counts only while it is a window of this class.
#define PICKER_MAIN_CLASS "Nebro_ClrPicker"
#define PICKER_MAIN_TITLE "Nebro_Color_Picker"

#define SNAPPER_CLASS "Snapper Class"
#define SNAPPER_TITLE "Color Snapper Window"
#define MAGNIFIER_TITLE "NEBRO Magnifier Window"
