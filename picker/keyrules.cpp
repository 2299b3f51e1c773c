#include "keyrules.h"
