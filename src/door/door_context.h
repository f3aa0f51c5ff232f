// The one record of the running door, made of its parts. Each part is a
// record of its own, in a header of its own that says who may touch it; a
// module includes the parts it uses, and a routine that needs one part
// only takes that part. The parts are bases, so `door.field` reaches any
// field and a DoorContext& passes where a part is asked for.
#pragma once

#include "door/call_end.h"
#include "door/call_identity.h"
#include "door/door_platform.h"
#include "door/door_set_up.h"
#include "door/drop_file_fields.h"
#include "door/input_state.h"
#include "door/line_state.h"
#include "door/screen_state.h"
#include "door/sysop_toggles.h"
#include "door/time_accounts.h"

struct DoorContext : DoorSetUp,
                     CallIdentity,
                     SysopToggles,
                     TimeAccounts,
                     InputState,
                     ScreenState,
                     LineState,
                     DropFileFields,
                     CallEndState {
  DoorPlatform platform;
};
