/*
 * Carries out the sub-commands that create a simulated printer's state file, change its members,
 * add fault rules, and print or empty its journal. The arguments of init, set and fault are parsed
 * and checked before the state file is touched; only a path to a missing array element is found
 * out later, while the change is being made. Changes to an existing state are functions handed to
 * StateFile::Mutate, while init saves a whole new object. Helpers report a reason as text, and the
 * commands turn it into an exit status through Fail or Refuse.
 */
#include "CliCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "SimFaults.h"
#include "SimJson.h"
#include "SimState.h"
#include "SimStateMembers.h"
#include "SimValues.h"

namespace printersim {

namespace {

// One option a command knows: the name is compared with its leading dashes, and takesValue decides
// whether the next argument is consumed too.
struct OptionSpec {
    const char* name;
    bool takesValue;
};

// "--name VALUE" and "--flag" options into *values (a flag maps to ""). False, with the reason,
// for an unknown option, one given twice, or one whose value is missing.
bool ParseOptions(const std::vector<std::string>& options, std::initializer_list<OptionSpec> known,
                  std::map<std::string, std::string>* values, std::string* error) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : known) {
            if (options[i] == candidate.name) {
                spec = &candidate;
            }
        }
        if (spec == nullptr) {
            *error = "unknown option " + options[i];
            return false;
        }
        if (values->count(spec->name) != 0) {
            *error = "option " + options[i] + " given twice";
            return false;
        }
        std::string value;
        if (spec->takesValue) {
            if (i + 1 == options.size()) {
                *error = "option " + options[i] + " needs a value";
                return false;
            }
            // The next argument is taken as it stands, even if it looks like an option: "--serial
            // --kind" sets the serial to "--kind". Advancing i keeps it from being parsed again.
            value = options[++i];
        }
        (*values)[spec->name] = value;
    }
    return true;
}

// Looks for an exact match anywhere in the list; unlike ParseOptions it does not object to other
// words.
bool HasFlag(const std::vector<std::string>& options, const std::string& name) {
    for (const std::string& option : options) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// Splits at dots: "banks.0.params" gives "banks", "0" and "params". Two dots in a row give an
// empty part between them, while a single dot at the end adds none.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '.')) {
        parts.push_back(part);
    }
    return parts;
}

bool IsIndex(const std::string& text) {
    // At most six digits, so std::stoul in Assign can neither throw nor overflow. Leading zeros
    // pass: "007" is element 7.
    return !text.empty() && text.size() < 7 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Sets the member at `parts` to `value`, making missing objects on the way.
bool Assign(picojson::value& at, const std::vector<std::string>& parts, std::size_t depth,
            const picojson::value& value, std::string* error) {
    // All parts are used up, so `at` is the target itself; whatever it held before is replaced
    // whole.
    if (depth == parts.size()) {
        at = value;
        return true;
    }
    const std::string& part = parts[depth];
    if (at.is<picojson::array>()) {
        picojson::array& array = at.get<picojson::array>();
        // Arrays never grow here: with two banks, "banks.1" is accepted and "banks.2" is an error.
        if (!IsIndex(part) || std::stoul(part) >= array.size()) {
            *error = "no element " + part;
            return false;
        }
        return Assign(array[std::stoul(part)], parts, depth + 1, value, error);
    }
    if (!at.is<picojson::object>()) {
        // Anything that is neither array nor object, such as a number or null, gives way to an
        // empty object so that the path can go on below it.
        at = picojson::value(picojson::object());
    }
    // The index operator adds a missing member as null, which the next call turns into an object
    // or overwrites. On an empty state "a.b=1" thus makes "a", then "b" within it.
    return Assign(at.get<picojson::object>()[part], parts, depth + 1, value, error);
}

// An argument as it is echoed in a message: long ones cut.
std::string Shown(const std::string& text) {
    return text.size() <= 80 ? text : text.substr(0, 80) + "...";
}

// False, with the reason, when no state file is at `statePath`.
bool StateExists(const std::string& statePath, std::string* error) {
    struct stat info;
    if (::stat(statePath.c_str(), &info) != 0) {
        *error = "no state " + statePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The state's own "journal" member wins; the state path with ".journal" added serves when the
// state cannot be loaded or has no such string.
std::string JournalPath(const std::string& statePath) {
    picojson::object state;
    std::string error;
    if (StateFile(statePath).Load(&state, &error)) {
        if (const std::string* journal = StringMember(state, "journal")) {
            return *journal;
        }
    }
    return statePath + ".journal";
}

}  // namespace

int Fail(const std::string& reason) {
    std::cerr << "printer-sim: " << reason << "\n";
    return 1;
}

// Prints through Fail and drops its status 1, so both kinds of error have the same form on
// standard error.
int Refuse(const std::string& reason) {
    Fail(reason);
    return 2;
}

int RunInit(const std::string& statePath, const std::vector<std::string>& options) {
    std::map<std::string, std::string> values;
    std::string error;
    if (!ParseOptions(options, {{"--serial", true}, {"--kind", true}, {"--valid-banks", false}},
                      &values, &error)) {
        return Refuse(error);
    }
    const std::string serial = values.count("--serial") != 0 ? values["--serial"] : "SIM0001";
    const std::string kindName = values.count("--kind") != 0 ? values["--kind"] : "usb";
    int kind = 0;
    if (kindName == "usb") {
        kind = 1;
    } else if (kindName == "net") {
        kind = 4;
    } else if (kindName == "reply") {
        kind = 1000;
    } else {
        return Refuse("unknown kind " + kindName + " (usb, net or reply)");
    }
    picojson::object state = DefaultState(statePath, serial, kind);
    if (values.count("--valid-banks") != 0) {
        state["banks"] = picojson::value(ValidBanks());
    }
    if (!StateFile(statePath).Save(state, &error)) {
        return Fail(error);
    }
    return 0;
}

int RunSet(const std::string& statePath, const std::vector<std::string>& assignments) {
    if (assignments.empty()) {
        return Refuse("nothing to set (path=json)");
    }
    // Changes are collected first and applied together, so an error in the last argument is found
    // before the first one has had an effect.
    std::vector<std::pair<std::vector<std::string>, picojson::value>> changes;
    for (const std::string& assignment : assignments) {
        // Only the first equals sign separates, so the JSON text may contain more of them.
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            return Refuse("not path=json: " + Shown(assignment));
        }
        std::vector<std::string> path = SplitPath(assignment.substr(0, equals));
        if (path.size() > static_cast<std::size_t>(kMaxNesting)) {
            // Assign recurses once per part.
            return Refuse("in " + Shown(assignment) + ": a path of " + std::to_string(path.size()) +
                          " parts, more than " + std::to_string(kMaxNesting));
        }
        picojson::value value;
        std::string error;
        if (!ParseJson(assignment.substr(equals + 1), &value, &error) ||
            !CheckAssignment(path, value, &error)) {
            return Refuse("in " + Shown(assignment) + ": " + error);
        }
        changes.emplace_back(std::move(path), std::move(value));
    }
    std::string error;
    std::string assignError;
    const bool done = StateFile(statePath).Mutate(
        [&](picojson::object& state) {
            // Works on a copy: when one assignment fails, `state` has not been changed by the
            // earlier ones. They are applied in order, so "a={}" may be followed by "a.b=1".
            picojson::value root(state);
            for (const auto& change : changes) {
                if (!Assign(root, change.first, 0, change.second, &assignError)) {
                    return false;
                }
            }
            // Each path has at least one part, because an empty text before the equals sign was
            // refused. Assign therefore never replaces the root itself, and it is still an object
            // here.
            state = root.get<picojson::object>();
            return true;
        },
        nullptr, &error);
    // Tested before `done`, since a path that does not fit the state is a refused argument with
    // status 2, while a failure of the state file gives status 1.
    if (!assignError.empty()) {
        return Refuse(assignError);
    }
    return done ? 0 : Fail(error);
}

int RunFault(const std::string& statePath, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return Refuse("fault takes one JSON rule");
    }
    picojson::value rule;
    std::string error;
    if (!ParseJson(arguments[0], &rule, &error)) {
        return Refuse("fault rule " + Shown(arguments[0]) + ": " + error);
    }
    if (!CheckFaultRule(rule, &error)) {
        return Refuse(error);
    }
    const bool done = StateFile(statePath).Mutate(
        [&](picojson::object& state) {
            // A missing member appears here as null and, like any other value that is no array,
            // becomes an empty array before the rule goes to its end.
            picojson::value& faults = state["faults"];
            if (!faults.is<picojson::array>()) {
                faults = picojson::value(picojson::array());
            }
            faults.get<picojson::array>().push_back(rule);
            return true;
        },
        nullptr, &error);
    return done ? 0 : Fail(error);
}

int RunJournal(const std::string& statePath, const std::vector<std::string>& options) {
    std::string error;
    // Without this check a mistyped state path would fall back to a journal name beside it:
    // printing would succeed with no output, and "--clear" would create a stray file.
    if (!StateExists(statePath, &error)) {
        return Fail(error);
    }
    const std::string path = JournalPath(statePath);
    if (HasFlag(options, "--clear")) {
        // Empties the file in place instead of removing it; a journal that does not exist yet is
        // created empty.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Fail("cannot empty " + path);
        }
        ::close(fd);
        return 0;
    }
    // A journal that cannot be opened prints nothing and is still a success, as for a printer that
    // has not been called yet.
    std::ifstream in(path);
    if (in) {
        std::cout << in.rdbuf();
    }
    return 0;
}

}  // namespace printersim
