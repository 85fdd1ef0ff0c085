#include "DswFixture.h"
