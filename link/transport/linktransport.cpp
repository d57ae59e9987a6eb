#include "linktransport.h"
