// The lock-owning base object; everything it does is inline in its header.
#include "Brenmoor_ThreadSafeWrapper.h"
