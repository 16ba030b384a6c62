#pragma once

// The two login dialogs the program entry uses.
#include "order/ui/f_login.h"
#include "order/ui/login_frm.h"
