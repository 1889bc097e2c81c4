#pragma once
// The whole kernel layer in one include.
#include "vxworks/vxTypes.h"
#include "vxworks/taskLib.h"
#include "vxworks/semLib.h"
#include "vxworks/msgQLib.h"
#include "vxworks/wdLib.h"
#include "vxworks/tickLib.h"
#include "vxworks/intLib.h"
#include "vxworks/timeBase.h"
#include "vxworks/memPartLib.h"
#include "vxworks/ioLib.h"
#include "vxworks/ttyDev.h"
#include "vxworks/console.h"
