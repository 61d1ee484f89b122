// A bare include hides which folder it reaches into.
#include "tga.h"
