#pragma once
// What the printouts read of a listing run's print control.

#include "listing/prt_ctl.h"
#include "output/print_layout.h"

PrintLayout printLayoutOf(const PrtCtl& record);
