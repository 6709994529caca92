/*
 * Converts a serial and name pair to and from JSON of the form {"printerID": {"serial": ...,
 * "name": ...}}. ToJson writes both members, while FromJson insists on a string serial and accepts
 * a missing name.
 */
#include "PrinterID.h"

namespace Vorlan {

picojson::object PrinterID::ToJson() const {
    picojson::object identity;
    identity.insert(std::make_pair("serial", picojson::value(serial.ToUTF8String())));
    identity.insert(std::make_pair("name", picojson::value(name.ToUTF8String())));
    picojson::object holder;
    holder.insert(std::make_pair("printerID", picojson::value(std::move(identity))));
    return holder;
}

bool PrinterID::FromJson(const picojson::object& object) {
    const auto id = object.find("printerID");
    if (id == object.end() || !id->second.is<picojson::object>()) {
        return false;
    }
    const picojson::object& members = id->second.get<picojson::object>();
    const auto s = members.find("serial");
    if (s == members.end() || !s->second.is<std::string>()) {
        return false;
    }
    // Nothing is changed before this point, so a false result leaves the object as it was.
    serial.Set(s->second.get<std::string>());
    const auto n = members.find("name");
    // Without a string name, the previous name stays.
    if (n != members.end() && n->second.is<std::string>()) {
        name.Set(n->second.get<std::string>());
    }
    return true;
}

PrinterID PrinterID::CreateFromJson(const picojson::object& object) {
    PrinterID id;
    // The result is dropped, so unusable JSON yields a default-constructed object.
    id.FromJson(object);
    return id;
}

bool PrinterID::Empty() const {
    return nuvel::String::NullOrEmpty(&serial) && nuvel::String::NullOrEmpty(&name);
}

}  // namespace Vorlan
