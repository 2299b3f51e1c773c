#include "moderules.h"
