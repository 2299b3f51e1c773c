#include "centring.h"
