/*
 * Checks JSON values against a description of what a printer state and a fault rule may contain.
 * The description is a tree of Shape nodes, put together by small builder functions and kept in
 * function-local statics. CheckAssignment walks down the state's tree along the member path, then
 * has CheckValue compare the new value with the node it reached; CheckFaultRule starts CheckValue
 * at the root of the rule tree, which the state's "faults" array also uses. Checking stops at the
 * first refusal, whose message names the place by a dotted path.
 */
#include "SimStateMembers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "SimFaults.h"
#include "SimValues.h"

namespace printersim {

namespace {

// Declared ahead because Shape itself holds ShapePtr members. Nodes are const once shared, so one
// subtree can serve several parents.
struct Shape;
using ShapePtr = std::shared_ptr<const Shape>;

// What may stand at one place of a state.
struct Shape {
    // The kind decides which of the fields below are read; the others keep their defaults.
    enum class Kind {
        Value,       // a leaf, checked by `accepts`
        Object,      // the named `members` only
        Array,       // at most `maxCount` elements, each an `element`
        Tuple,       // exactly the `members`, in order (names unused)
        Categories,  // members named by a decimal number 0-255, each an `element`
    };
    Kind kind = Kind::Value;
    std::string what;  // the expected form, for messages
    std::function<bool(const picojson::value&)> accepts;
    // Looked up by name for an Object and by position for a Tuple.
    std::vector<std::pair<std::string, ShapePtr>> members;
    std::vector<std::string> required;  // Object: members that must be present
    // Set for Array and Categories only; null for the other kinds, so it must not be followed
    // without looking at `kind`.
    ShapePtr element;
    // The default means no limit. In CheckAssignment it is also the exclusive bound for an element
    // number.
    std::size_t maxCount = SIZE_MAX;
};

// `what` has to read well after "not ", as CheckValue builds messages such as "serial: not a text"
// from it.
ShapePtr Leaf(std::string what, std::function<bool(const picojson::value&)> accepts) {
    auto shape = std::make_shared<Shape>();
    shape->what = std::move(what);
    shape->accepts = std::move(accepts);
    return shape;
}

ShapePtr Text() {
    return Leaf("a text", [](const picojson::value& v) { return v.is<std::string>(); });
}

ShapePtr Boolean() {
    return Leaf("true or false", [](const picojson::value& v) { return v.is<bool>(); });
}

// The lambda captures the bounds by value because it outlives this call inside the shape. The
// parsed number is dropped; only whether it fits matters.
ShapePtr Integer(int64_t min, int64_t max) {
    return Leaf("an integer " + std::to_string(min) + " to " + std::to_string(max),
                [min, max](const picojson::value& v) {
                    int64_t number = 0;
                    return AsInteger(v, min, max, &number);
                });
}

// Hex text of `minBytes` to `maxBytes` bytes.
ShapePtr Hex(std::size_t minBytes, std::size_t maxBytes) {
    // The message names limits only where an upper one exists: Hex(9, 9) gives "hex text of 9
    // bytes", Hex(0, 255) "hex text of 0 to 255 bytes", and Hex(0, SIZE_MAX) plain "hex text".
    std::string what = "hex text";
    if (minBytes == maxBytes) {
        what += " of " + std::to_string(minBytes) + " bytes";
    } else if (maxBytes != SIZE_MAX) {
        what += " of " + std::to_string(minBytes) + " to " + std::to_string(maxBytes) + " bytes";
    }
    // The limits apply to the decoded bytes, not to the characters of the text, so the text has to
    // be decoded before its size can be judged.
    return Leaf(what, [minBytes, maxBytes](const picojson::value& v) {
        Bytes bytes;
        return v.is<std::string>() && FromHex(v.get<std::string>(), &bytes) &&
               bytes.size() >= minBytes && bytes.size() <= maxBytes;
    });
}

// Each name in `required` must also stand in `members`; otherwise the object would be refused as
// "missing" without it and as "unknown member" with it.
ShapePtr Object(std::vector<std::pair<std::string, ShapePtr>> members,
                std::vector<std::string> required = {}) {
    auto shape = std::make_shared<Shape>();
    shape->kind = Shape::Kind::Object;
    shape->what = "an object";
    shape->members = std::move(members);
    shape->required = std::move(required);
    return shape;
}

ShapePtr Array(ShapePtr element, std::size_t maxCount = SIZE_MAX) {
    auto shape = std::make_shared<Shape>();
    shape->kind = Shape::Kind::Array;
    shape->what =
        maxCount == SIZE_MAX ? "an array" : "an array of at most " + std::to_string(maxCount);
    shape->element = std::move(element);
    shape->maxCount = maxCount;
    return shape;
}

// Unlike the other containers, a tuple takes its `what` from the caller, since its message should
// show the form of the elements, such as "[code, data hex]". The member names stay empty because
// position alone identifies an element.
ShapePtr Tuple(std::vector<ShapePtr> elements, std::string what) {
    auto shape = std::make_shared<Shape>();
    shape->kind = Shape::Kind::Tuple;
    shape->what = std::move(what);
    for (ShapePtr& element : elements) {
        shape->members.emplace_back(std::string(), std::move(element));
    }
    return shape;
}

ShapePtr Categories(ShapePtr element) {
    auto shape = std::make_shared<Shape>();
    shape->kind = Shape::Kind::Categories;
    shape->what = "an object of categories";
    shape->element = std::move(element);
    return shape;
}

// The effects and conditions of SimFaults.h.
ShapePtr FaultRuleShape() {
    // Built on the first call and kept for the life of the program. "times" and "after" stop at
    // INT64_MAX / 2, which leaves room to add the two without overflow.
    static const ShapePtr shape = Object(
        {
            {"on", Leaf("an entry (execute, open, status, control, controlExchange, write, "
                        "flush, read, information, queryInterface)",
                        [](const picojson::value& v) {
                            return v.is<std::string>() && IsFaultEntry(v.get<std::string>());
                        })},
            {"match", Hex(0, SIZE_MAX)},
            {"code", Integer(INT32_MIN, INT32_MAX)},
            {"times", Integer(0, INT64_MAX / 2)},
            {"after", Integer(0, INT64_MAX / 2)},
            {"status", Integer(INT32_MIN, INT32_MAX)},
            {"reply", Hex(0, SIZE_MAX)},
            {"replyLength", Integer(INT32_MIN, INT32_MAX)},
            {"delayMs", Integer(0, kMaxDelayMs)},
            {"record", Object({{"offset", Integer(0, 4096)},
                               {"lengthDelta", Integer(-65535, 65535)},
                               {"noHeader", Boolean()},
                               {"firstField", Hex(0, SIZE_MAX)}})},
            {"snmpErrorStatus", Integer(0, 255)},
            {"callbackThread", Integer(INT32_MIN, INT32_MAX)},
        },
        {"on"});
    return shape;
}

// The members of SimState.h. A new state member is one line here.
ShapePtr StateShape() {
    // The static keeps the whole tree alive, which CheckAssignment needs while it walks with raw
    // pointers. No member is listed as required, so a partial state passes.
    static const ShapePtr shape = Object({
        {"serial", Text()},
        {"portKind", Integer(0, 65535)},
        {"mode", Integer(INT32_MIN, INT32_MAX)},
        {"ipv4", Text()},
        {"deviceID", Text()},
        {"status",
         Object({{"code", Integer(0, 255)},
                 {"fields", Array(Tuple({Integer(0, 255), Hex(0, 255)}, "[code, data hex]"))}})},
        {"errors", Array(Integer(0, 255), 255)},
        {"firmware", Text()},
        {"firmwareHeader", Boolean()},
        {"clock", Text()},
        {"banks", Array(Object({{"record", Hex(9, 9)}, {"params", Hex(0, 0xFFFF)}}), 30)},
        {"printerInfo", Hex(0, UINT32_MAX)},
        {"statusSheet", Categories(Hex(0, 0xFFFF))},
        {"cleaningReads", Integer(0, 1000000)},
        {"cleaningLeft", Integer(0, INT32_MAX)},
        {"community", Text()},
        {"faults", Array(FaultRuleShape())},
        {"journal", Text()},
        {"targetName", Text()},
        {"reportedIPv4", Text()},
        {"hardwareAddress", Text()},
    });
    return shape;
}

// Extends a place by one step: "" and "status" give "status", then "status" and "code" give
// "status.code".
std::string Joined(const std::string& at, const std::string& part) {
    return at.empty() ? part : at + "." + part;
}

// A category name: decimal 0-255 as std::to_string writes it.
bool IsCategoryName(const std::string& name) {
    // The length limit keeps stoi within range, and refusing leading zeros leaves one spelling per
    // category: "7" passes, while "07" and "256" do not.
    if (name.empty() || name.size() > 3 ||
        name.find_first_not_of("0123456789") != std::string::npos ||
        (name.size() > 1 && name[0] == '0')) {
        return false;
    }
    return std::stoi(name) <= 255;
}

// At most six digits, so the callers' stoul can neither throw nor overflow. Leading zeros are
// allowed here: "007" means element 7.
bool IsIndexText(const std::string& text) {
    return !text.empty() && text.size() < 7 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The result is owned by `shape` and lives as long as it does; null means the name is unknown.
const Shape* MemberShape(const Shape& shape, const std::string& name) {
    for (const auto& member : shape.members) {
        if (member.first == name) {
            return member.second.get();
        }
    }
    return nullptr;
}

// Returns false in every case, so that a check can set the message and fail in one return
// statement. An empty `at` stands for the root and adds no prefix.
bool Refused(const std::string& at, const std::string& why, std::string* error) {
    *error = at.empty() ? why : at + ": " + why;
    return false;
}

// The whole `value` against `shape`; `at` names the place.
bool CheckValue(const Shape& shape, const picojson::value& value, const std::string& at,
                std::string* error) {
    switch (shape.kind) {
        case Shape::Kind::Value:
            return shape.accepts(value) || Refused(at, "not " + shape.what, error);
        case Shape::Kind::Object: {
            // The type is tested before get, which is only valid for the type the value really
            // holds.
            if (!value.is<picojson::object>()) {
                return Refused(at, "not " + shape.what, error);
            }
            const picojson::object& object = value.get<picojson::object>();
            // Unknown and ill-formed members are reported before missing ones. picojson keeps
            // objects sorted by name, so with several bad members the first by name is reported.
            for (const auto& [name, member] : object) {
                const Shape* memberShape = MemberShape(shape, name);
                if (memberShape == nullptr) {
                    return Refused(Joined(at, name), "unknown member", error);
                }
                // The nested call has already set *error with the full path, so it is passed up
                // unchanged.
                if (!CheckValue(*memberShape, member, Joined(at, name), error)) {
                    return false;
                }
            }
            for (const std::string& name : shape.required) {
                if (object.count(name) == 0) {
                    return Refused(Joined(at, name), "missing", error);
                }
            }
            return true;
        }
        case Shape::Kind::Array: {
            if (!value.is<picojson::array>() ||
                value.get<picojson::array>().size() > shape.maxCount) {
                return Refused(at, "not " + shape.what, error);
            }
            const picojson::array& array = value.get<picojson::array>();
            // The element number becomes part of the place: a bad record in the fourth bank is
            // reported as "banks.3.record: not hex text of 9 bytes".
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (!CheckValue(*shape.element, array[i], Joined(at, std::to_string(i)), error)) {
                    return false;
                }
            }
            return true;
        }
        case Shape::Kind::Tuple: {
            // The count must match exactly, which also keeps the index into `members` below in
            // range: a status field of one or three elements is refused.
            if (!value.is<picojson::array>() ||
                value.get<picojson::array>().size() != shape.members.size()) {
                return Refused(at, "not " + shape.what, error);
            }
            const picojson::array& array = value.get<picojson::array>();
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (!CheckValue(*shape.members[i].second, array[i], Joined(at, std::to_string(i)),
                                error)) {
                    return false;
                }
            }
            return true;
        }
        case Shape::Kind::Categories: {
            if (!value.is<picojson::object>()) {
                return Refused(at, "not " + shape.what, error);
            }
            for (const auto& [name, member] : value.get<picojson::object>()) {
                if (!IsCategoryName(name)) {
                    return Refused(Joined(at, name), "not a category number 0-255", error);
                }
                if (!CheckValue(*shape.element, member, Joined(at, name), error)) {
                    return false;
                }
            }
            return true;
        }
    }
    // Reached only if `kind` holds none of the enumerators, since every case above returns.
    return Refused(at, "not accepted", error);
}

}  // namespace

// Each path part moves `shape` one level down and `at` along with it; only then is the value
// checked. Only the tree of shapes is consulted, not a stored state, so a path can pass although
// its parents do not exist yet. An empty path checks `value` as a whole state.
bool CheckAssignment(const std::vector<std::string>& path, const picojson::value& value,
                     std::string* error) {
    const Shape* shape = StateShape().get();
    std::string at;
    for (const std::string& part : path) {
        const std::string next = Joined(at, part);
        switch (shape->kind) {
            case Shape::Kind::Object:
                shape = MemberShape(*shape, part);
                if (shape == nullptr) {
                    return Refused(next, "unknown member", error);
                }
                break;
            case Shape::Kind::Array:
                // For "banks", with a limit of 30, "29" passes and "30" is refused. An array
                // without a limit still ends at 999999 through IsIndexText.
                if (!IsIndexText(part) || std::stoul(part) >= shape->maxCount) {
                    return Refused(next, "not an element of " + shape->what, error);
                }
                shape = shape->element.get();
                break;
            case Shape::Kind::Tuple:
                if (!IsIndexText(part) || std::stoul(part) >= shape->members.size()) {
                    return Refused(next, "not an element of " + shape->what, error);
                }
                // For example, {"status", "fields", "0", "1"} passes an Object twice, then the
                // Array, and ends here at the data text of the first status field.
                shape = shape->members[std::stoul(part)].second.get();
                break;
            case Shape::Kind::Categories:
                if (!IsCategoryName(part)) {
                    return Refused(next, "not a category number 0-255", error);
                }
                shape = shape->element.get();
                break;
            case Shape::Kind::Value:
                // A leaf cannot be entered: {"serial", "x"} fails with "serial: a text has no
                // members".
                return Refused(at, shape->what + " has no members", error);
        }
        at = next;
    }
    return CheckValue(*shape, value, at, error);
}

// The check starts with an empty place, so the prefix tells the reader what was refused: an empty
// object gives "fault rule: on: missing".
bool CheckFaultRule(const picojson::value& rule, std::string* error) {
    if (!CheckValue(*FaultRuleShape(), rule, "", error)) {
        *error = "fault rule: " + *error;
        return false;
    }
    return true;
}

}  // namespace printersim
