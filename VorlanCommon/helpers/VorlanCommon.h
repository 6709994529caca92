#pragma once

// Fixed facts and small tools shared by the whole agent: the support folders, the agency
// identity, model-name helpers and JSON helpers.
//
// Threads: every function may be called from any thread, except GetAgencyUuid, whose kept
// value is not guarded (its one caller is the publisher's construction).

#include "AgencyUuid.h"
#include "ModelID.h"
#include "Utf8Resize.h"
#include "VorlanJson.h"
#include "VorlanPaths.h"
