#pragma once

#include <string>

namespace hostdb {

// Schema variants, each for the one test that needs it.
enum class Variant {
    kStandard,
    kDuplicateNames,   // printers.name not unique, two 'P1' rows
    kMechaBank3Fails,  // mecha_param refuses bank_no 3
};

// "<NUVEL_ROOT>/Library/Application Support/Nuvel/Nuvel QuayWorks/database.db".
std::string DefaultPath();

// Creates the database at `path` (and its folders) the way the host does, with
// host-database.sql. Returns "" on success, else SQLite's message.
std::string Create(const std::string& path, Variant variant = Variant::kStandard);

// Runs `sql` on the file at `path` (test checks and set-up). "" on success.
std::string Execute(const std::string& path, const std::string& sql);

// The first column of the first row of `sql`, as text ("" when none).
std::string QueryText(const std::string& path, const std::string& sql);

}  // namespace hostdb
