#include "CliCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "SimFaults.h"
#include "SimState.h"
#include "SimValues.h"

namespace printersim {

namespace {

// The value of "--name VALUE" in the options; false when the option is absent.
bool OptionValue(const std::vector<std::string>& options, const std::string& name,
                 std::string* value) {
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name) {
            *value = options[i + 1];
            return true;
        }
    }
    return false;
}

bool HasFlag(const std::vector<std::string>& options, const std::string& name) {
    for (const std::string& option : options) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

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
    return !text.empty() && text.size() < 7 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Sets the member at `parts` to `value`, making missing objects on the way.
bool Assign(picojson::value& at, const std::vector<std::string>& parts, std::size_t depth,
            const picojson::value& value, std::string* error) {
    if (depth == parts.size()) {
        at = value;
        return true;
    }
    const std::string& part = parts[depth];
    if (at.is<picojson::array>()) {
        picojson::array& array = at.get<picojson::array>();
        if (!IsIndex(part) || std::stoul(part) >= array.size()) {
            *error = "no element " + part;
            return false;
        }
        return Assign(array[std::stoul(part)], parts, depth + 1, value, error);
    }
    if (!at.is<picojson::object>()) {
        at = picojson::value(picojson::object());
    }
    return Assign(at.get<picojson::object>()[part], parts, depth + 1, value, error);
}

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

int RunInit(const std::string& statePath, const std::vector<std::string>& options) {
    std::string serial = "SIM0001";
    OptionValue(options, "--serial", &serial);
    std::string kindName = "usb";
    OptionValue(options, "--kind", &kindName);
    int kind = 0;
    if (kindName == "usb") {
        kind = 1;
    } else if (kindName == "net") {
        kind = 4;
    } else if (kindName == "reply") {
        kind = 1000;
    } else {
        return Fail("unknown kind " + kindName + " (usb, net or reply)");
    }
    std::string error;
    if (!StateFile(statePath).Save(DefaultState(statePath, serial, kind), &error)) {
        return Fail(error);
    }
    return 0;
}

int RunSet(const std::string& statePath, const std::vector<std::string>& assignments) {
    if (assignments.empty()) {
        return Fail("nothing to set (path=json)");
    }
    std::vector<std::pair<std::vector<std::string>, picojson::value>> changes;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0) {
            return Fail("not path=json: " + assignment);
        }
        picojson::value value;
        const std::string parseError = picojson::parse(value, assignment.substr(equals + 1));
        if (!parseError.empty()) {
            return Fail("not JSON in " + assignment + ": " + parseError);
        }
        changes.emplace_back(SplitPath(assignment.substr(0, equals)), value);
    }
    std::string error;
    std::string assignError;
    const bool done = StateFile(statePath).Mutate(
        [&](picojson::object& state) {
            picojson::value root(state);
            for (const auto& change : changes) {
                if (!Assign(root, change.first, 0, change.second, &assignError)) {
                    return false;
                }
            }
            state = root.get<picojson::object>();
            return true;
        },
        nullptr, &error);
    return done ? 0 : Fail(assignError.empty() ? error : assignError);
}

int RunFault(const std::string& statePath, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return Fail("fault takes one JSON rule");
    }
    picojson::value rule;
    const std::string parseError = picojson::parse(rule, arguments[0]);
    if (!parseError.empty() || !rule.is<picojson::object>()) {
        return Fail("a fault rule is a JSON object");
    }
    const std::string* on = StringMember(rule.get<picojson::object>(), "on");
    if (on == nullptr || !IsFaultEntry(*on)) {
        return Fail("the rule's \"on\" names no entry");
    }
    std::string error;
    const bool done = StateFile(statePath).Mutate(
        [&](picojson::object& state) {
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
    const std::string path = JournalPath(statePath);
    if (HasFlag(options, "--clear")) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Fail("cannot empty " + path);
        }
        ::close(fd);
        return 0;
    }
    std::ifstream in(path);
    if (in) {
        std::cout << in.rdbuf();
    }
    return 0;
}

}  // namespace printersim
