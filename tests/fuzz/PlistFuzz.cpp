// The property-list reader on raw bytes (the searched-printer store, a bundle's Info.plist and
// the simulated reply file all go through it). Whatever it accepts must write as XML and read
// back to the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "PropertyList.h"
#include "PropertyListWriter.h"

namespace {

using printerIO::plist::Value;

// NaN compares unequal even to itself, so two NaNs are matched by hand; a NaN against a number is
// a mismatch.
bool SameReal(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // Needed for equal infinities: their difference is NaN, which would fail the tolerance test
    // below.
    if (a == b) {
        return true;
    }
    // The tolerance scales with the larger magnitude: around 1000 it is 1e-6, so 1000 and
    // 1000.0000005 match.
    return std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b));
}

// Equal as written: members and elements of kind Other are left out by the writer.
bool Same(const Value& a, const Value& b) {
    if (a.GetKind() != b.GetKind()) {
        return false;
    }
    switch (a.GetKind()) {
        case Value::Kind::Dict: {
            // Both sides are walked in step, and ib moves only after a match. With a = {x: Other,
            // y: 1} and b = {y: 1}, x is skipped while ib stays on y.
            auto ib = b.AsDict()->begin();
            for (const auto& member : *a.AsDict()) {
                if (member.second->GetKind() == Value::Kind::Other) {
                    continue;
                }
                // The end test comes first because the later operands dereference ib.
                if (ib == b.AsDict()->end() || ib->first != member.first ||
                    !Same(*member.second, *ib->second)) {
                    return false;
                }
                ++ib;
            }
            // Members left over in b are a difference too.
            return ib == b.AsDict()->end();
        }
        case Value::Kind::Array: {
            // Same walk by position: [Other, 5] equals [5], but [5] does not equal [5, 5].
            auto ib = b.AsArray()->begin();
            for (const auto& element : *a.AsArray()) {
                if (element->GetKind() == Value::Kind::Other) {
                    continue;
                }
                if (ib == b.AsArray()->end() || !Same(*element, **ib)) {
                    return false;
                }
                ++ib;
            }
            return ib == b.AsArray()->end();
        }
        case Value::Kind::String:
            return *a.AsString() == *b.AsString();
        case Value::Kind::Data:
            return *a.AsData() == *b.AsData();
        case Value::Kind::Integer:
            return a.AsInteger()->bits == b.AsInteger()->bits;
        case Value::Kind::Real:
            return SameReal(*a.AsReal(), *b.AsReal());
        case Value::Kind::Bool:
            return *a.AsBool() == *b.AsBool();
        case Value::Kind::Date:
            // The XML form keeps whole seconds.
            return a.AsDate()->seconds == b.AsDate()->seconds;
        case Value::Kind::Other:
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string failure;
    const printerIO::plist::ValuePtr value = printerIO::plist::ParseBytes(data, size, &failure);
    // A refusal must come with a reason in failure.
    if (!value) {
        FUZZ_CHECK(!failure.empty());
        return 0;
    }
    // The writer leaves this kind out, so a root of it gives nothing to compare.
    if (value->GetKind() == Value::Kind::Other) {
        return 0;
    }
    const std::string xml = printerIO::plist::ToXml(*value);
    FUZZ_CHECK(!xml.empty());
    std::string again;
    const printerIO::plist::ValuePtr reread = printerIO::plist::ParseBytes(
        reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), &again);
    FUZZ_CHECK(reread != nullptr);
    // The order of arguments matters: Same skips Other only in its first, so the original goes
    // there and the reread value second.
    FUZZ_CHECK(Same(*value, *reread));
    return 0;
}
