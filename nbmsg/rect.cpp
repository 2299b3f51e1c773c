#include "rect.h"
