// The step prices every service takes (StepPrices, StepClass), for the
// front ends, which reach the searches only through src/run.
#pragma once

#include "search/step_price.hpp"
