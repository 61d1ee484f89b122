// The product may not include a development tool.
#include "sample_maps/sample_maps.h"
