#include "StatusReplyK53Json.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "StatusReplyK53.h"
#include "VorlanDataKey.h"

// The poll builds this object on every cycle, so every member is made where it ends up: objects
// are written in ascending name order with the previous member as the insertion hint (one or two
// name comparisons per member instead of a search), and values are moved in, never copied.

namespace PrinterLib {

namespace {

picojson::value Number(double value) {
    return picojson::value(value);
}

picojson::value Text(const char* text) {
    return picojson::value(text);
}

picojson::value Text(std::string&& text) {
    return picojson::value(std::move(text));
}

// Appends to an object being built: names must come in ascending order for the hint to pay off
// (a name out of order still lands in its place).
picojson::value& Append(picojson::object& object, const std::string& name,
                        picojson::value&& value) {
    return object.emplace_hint(object.end(), name, std::move(value))->second;
}

picojson::object& AppendObject(picojson::object& object, const std::string& name) {
    return Append(object, name, picojson::value(picojson::object_type, false))
        .get<picojson::object>();
}

// Writes members into an object that may hold members of other writers: each name replaces or
// adds its member, and the search starts after the previous one.
class SortedWriter {
  public:
    explicit SortedWriter(picojson::object& object) : object_(object), next_(object.begin()) {}

    void Put(const std::string& name, picojson::value&& value) {
        while (next_ != object_.end() && next_->first < name) {
            ++next_;
        }
        next_ = std::next(object_.insert_or_assign(next_, name, std::move(value)));
    }

  private:
    picojson::object& object_;
    picojson::object::iterator next_;
};

// Member names of the status object that come from the field-code table.
struct StatusCodeKeys {
    const std::string& statusRaw = KEY_STATUS_CODES.at(0x01);
    const std::string& error = KEY_STATUS_CODES.at(0x02);
    const std::string& warning = KEY_STATUS_CODES.at(0x04);
    const std::string& tanks = KEY_STATUS_CODES.at(0x0D);
    const std::string& inkInfo = KEY_STATUS_CODES.at(0x0F);
    const std::string& jobName = KEY_STATUS_CODES.at(0x19);
};

const StatusCodeKeys& Keys() {
    static const StatusCodeKeys keys;
    return keys;
}

// The state object of a unit, copied from a per-thread table: a printer reports only a few
// distinct states, and converting one anew costs a dozen name lookups. States beyond the
// table's size are converted each time.
picojson::value StateObject(UNIT_STATE state) {
    struct Converted {
        UNIT_STATE state;
        picojson::object json;
    };
    constexpr std::size_t kMaxConverted = 32;
    thread_local std::vector<Converted> converted;
    for (const Converted& known : converted) {
        if (known.state == state) {
            return picojson::value(known.json);
        }
    }
    if (converted.size() < kMaxConverted) {
        converted.push_back(Converted{state, state.ToJson()});
        return picojson::value(converted.back().json);
    }
    return picojson::value(state.ToJson());
}

// Unit-and-value object of paper remaining and media used; {} for an unknown unit.
picojson::value PaperRemain(int unit, int value) {
    static const char* const kUnits[] = {"cm", "ft", "count"};
    picojson::value json(picojson::object_type, false);
    if (unit >= 0 && unit < 3) {
        picojson::object& members = json.get<picojson::object>();
        Append(members, KEY_UNIT, Text(kUnits[unit]));
        Append(members, KEY_VALUE, Number(value));
    }
    return json;
}

// Ink level to the nearest ten (halves up), special codes above 100 as they are, never 0.
int InkRemain(int level) {
    const int remain = level <= 100 ? (level + 5) / 10 * 10 : level;
    return remain == 0 ? 1 : remain;
}

picojson::value ErrorArray(const std::vector<int32_t>& codes) {
    picojson::value json(picojson::array_type, false);
    picojson::array& array = json.get<picojson::array>();
    array.reserve(codes.size());
    for (const int32_t code : codes) {
        array.emplace_back(static_cast<double>(code));
    }
    return json;
}

picojson::value InkArray(const StatusReply& reply) {
    picojson::value json(picojson::array_type, false);
    std::vector<StatusReply::Ink_t> inks;
    if (reply.GetInkInfo(inks) != PIOErr::OK) {
        return json;
    }
    picojson::array& array = json.get<picojson::array>();
    array.reserve(inks.size());
    for (const StatusReply::Ink_t& ink : inks) {
        array.emplace_back(picojson::object_type, false);
        picojson::object& entry = array.back().get<picojson::object>();
        Append(entry, KEY_CAPACITY, Number(ink.b[3]));
        Append(entry, KEY_COLOR, Number(ink.b[1]));
        Append(entry, KEY_COLOR_NAME, Number(ink.b[0]));
        Append(entry, KEY_REMAIN, Number(InkRemain(ink.b[2])));
        Append(entry, KEY_STATE, StateObject(ink.state));
    }
    return json;
}

picojson::value TankArray(const StatusReply& reply) {
    picojson::value json(picojson::array_type, false);
    std::vector<StatusReply::UnitState_t> tanks;
    if (reply.GetMaintenanceTankRemain(tanks) != PIOErr::OK) {
        return json;
    }
    picojson::array& array = json.get<picojson::array>();
    array.reserve(tanks.size());
    for (const StatusReply::UnitState_t& tank : tanks) {
        array.emplace_back(picojson::object_type, false);
        picojson::object& entry = array.back().get<picojson::object>();
        Append(entry, KEY_NAME, picojson::value());
        Append(entry, KEY_REMAIN, Number(tank.state));
        Append(entry, KEY_STATE, StateObject(tank.bits));
    }
    return json;
}

picojson::value PathType(int path) {
    switch (path) {
        case 2:
        case 258:
        case 32770:
            return Text("manual");
        case 3:
        case 259:
        case 32771:
            return Text("roll");
        case 514:
            return Text("board");
        default:
            return picojson::value();
    }
}

picojson::value InputPath(const StatusReply& reply) {
    picojson::value json(picojson::object_type, false);
    picojson::object& input = json.get<picojson::object>();
    Append(input, KEY_CURRENT, Number(0));
    picojson::array& paths = Append(input, KEY_PATHS, picojson::value(picojson::array_type, false))
                                 .get<picojson::array>();
    paths.emplace_back(picojson::object_type, false);
    picojson::object& path = paths.back().get<picojson::object>();

    const int pathId = reply.GetPaperPath();
    Append(path, KEY_ID, Number(pathId));

    picojson::object& media = AppendObject(path, KEY_MEDIA);
    const int bank = reply.GetCurrentBankNo();
    const bool user = bank != 0;
    Append(media, KEY_ID, Number(user ? bank : reply.GetPaperTypeID()));
    Append(media, KEY_NAME, picojson::value(reply.GetMediaName()));
    Append(media, KEY_UNIT, Text(user ? "user" : "official"));

    int unit = 0, first = 0, second = 0;
    if ((pathId == 3 || pathId == 259) && reply.GetPaperRemain(unit, first, second) == PIOErr::OK) {
        Append(path, KEY_REMAIN, PaperRemain(unit, pathId == 3 ? first : second));
    }

    picojson::object& size = AppendObject(path, KEY_SIZE);
    Append(size, KEY_UNIT, Text(reply.GetPaperSizeUnit() != 0 ? "0.01inch" : "0.1mm"));
    Append(size, KEY_WIDTH, Number(reply.GetPaperWidth()));

    Append(path, KEY_TYPE, PathType(pathId));
    return json;
}

picojson::value PrinterInfo(const StatusReply& reply) {
    picojson::value json(picojson::object_type, false);
    picojson::object& info = json.get<picojson::object>();
    Append(info, KEY_CISS, picojson::value(false));
    Append(info, KEY_PS_OPTION, picojson::value(reply.GetPSOption()));
    Append(info, KEY_PW, picojson::value(reply.GetPWmode()));
    Append(info, KEY_HDD, picojson::value(reply.GetHDD()));
    return json;
}

std::string TimeText(const nuvel::Time& time) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return text;
}

}  // namespace

PIOErr Status2Json(const StatusReply& reply, picojson::object& out) {
    const StatusCodeKeys& keys = Keys();

    // The reply is asked in this order; the members are then written in name order.
    picojson::value statusRaw = Number(static_cast<int32_t>(reply.GetStatusCode()));
    picojson::value status(reply.GetStatus4UI());
    picojson::value error = ErrorArray(reply.GetAllError());
    picojson::value warning = ErrorArray(reply.GetWarning());
    picojson::value inkInfo = InkArray(reply);
    picojson::value tanks = TankArray(reply);

    std::string jobName;
    picojson::value job = (reply.GetJobName(jobName) == PIOErr::OK && !jobName.empty())
                              ? Text(std::move(jobName))
                              : picojson::value();

    picojson::value inputPath = InputPath(reply);

    int unit = 0, amount = 0;
    const bool hasTotalPrint = reply.GetMediaAmountUsed(unit, amount) == PIOErr::OK;
    picojson::value totalPrint = hasTotalPrint ? PaperRemain(unit, amount) : picojson::value();

    picojson::value printerInfo = PrinterInfo(reply);

    const picojson::value& media = reply.GetCurrentMedia();
    picojson::value mechaParam = media.is<picojson::object>() ? media : picojson::value();

    int home = 0, full = 0;
    const bool hasEventMark = reply.GetOutsidePrintingArea(home, full) == PIOErr::OK;
    picojson::value eventMark(picojson::object_type, false);
    if (hasEventMark) {
        picojson::object& mark = eventMark.get<picojson::object>();
        Append(mark, KEY_EVENTMARK_FULL, Number(full));
        Append(mark, KEY_EVENTMARK_HOME, Number(home));
    }

    SortedWriter writer(out);
    writer.Put(keys.error, std::move(error));
    if (hasEventMark) {
        writer.Put(KEY_EVENTMARK, std::move(eventMark));
    }
    writer.Put(KEY_INFO, picojson::value(picojson::array_type, false));
    writer.Put(keys.inkInfo, std::move(inkInfo));
    writer.Put(KEY_INPUT_PATH, std::move(inputPath));
    writer.Put(keys.jobName, std::move(job));
    writer.Put(KEY_MECHA_PARAM, std::move(mechaParam));
    writer.Put(KEY_PRINTER_INFO, std::move(printerInfo));
    writer.Put(KEY_STATUS_UI, std::move(status));
    writer.Put(keys.statusRaw, std::move(statusRaw));
    writer.Put(keys.tanks, std::move(tanks));
    if (hasTotalPrint) {
        writer.Put(KEY_TOTAL_PRINT, std::move(totalPrint));
    }
    writer.Put(KEY_UTC, Text(TimeText(reply.GetTime())));
    writer.Put(keys.warning, std::move(warning));
    return PIOErr::OK;
}

}  // namespace PrinterLib
