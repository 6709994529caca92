#pragma once

#include <boost/uuid/uuid.hpp>

namespace Vorlan {

// The agency identity kept in "AgencyUuid.dat" of the support folder (16 raw bytes).
// Nil until a call succeeds; a missing or short file gets a new random UUID, written
// through a temporary file and a rename. Not thread-safe.
boost::uuids::uuid GetAgencyUuid();

}  // namespace Vorlan
