#include "zoomview.h"
