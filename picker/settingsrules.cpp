#include "settingsrules.h"
