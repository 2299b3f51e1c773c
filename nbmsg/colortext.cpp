#include "colortext.h"
