#include "trayrules.h"
