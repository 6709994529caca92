#pragma once

// The foundation's small tools, one header each.

#include "Base64.h"
#include "CaseCompare.h"
#include "ImplementationError.h"
#include "LocalTime.h"
#include "ProcessID.h"
#include "StringFormat.h"
#include "StringJoin.h"
#include "ThreadPriority.h"
#include "ThreadStop.h"
#include "XmlDeclaration.h"
