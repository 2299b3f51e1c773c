// The About dialog with its two links.
#pragma once

void ShowAboutDialog();
