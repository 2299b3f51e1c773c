// The main window's names, by which a second picker and other programs find it.
#pragma once

#define PICKER_CLASS "Nebro_ClrPicker"
#define PICKER_TITLE "Nebro_Color_Picker"
