// The platform may not look up at the window.
#include "shell/main_window.h"
