// The presenter of a node without a terminal of its own (see
// monitor_presenter.cpp).
#pragma once

#include <memory>

#include "terminal/presenter.h"

// A node that sysops may watch and steer: once the door has a caller line
// it listens on node<N>.sock in the run directory. Screen frames go out at
// most one per minFrameIntervalMs to each monitor.
std::unique_ptr<Presenter> MakeMonitorPresenter(int minFrameIntervalMs = 33);
