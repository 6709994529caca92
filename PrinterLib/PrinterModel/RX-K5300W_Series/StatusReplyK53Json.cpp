#include "StatusReplyK53Json.h"

#include <cstdio>
#include <string>
#include <vector>

#include "StatusReplyK53.h"
#include "VorlanDataKey.h"

namespace PrinterLib {

namespace {

picojson::value Number(double value) {
    return picojson::value(value);
}

picojson::value Text(const std::string& text) {
    return picojson::value(text);
}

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

// Unit-and-value object of paper remaining and media used; {} for an unknown unit.
picojson::object SetPaperRemain(int unit, int value) {
    static const char* const kUnits[] = {"cm", "ft", "count"};
    picojson::object json;
    if (unit >= 0 && unit < 3) {
        json[KEY_UNIT] = Text(kUnits[unit]);
        json[KEY_VALUE] = Number(value);
    }
    return json;
}

// Ink level to the nearest ten (halves up), special codes above 100 as they are, never 0.
int InkRemain(int level) {
    const int remain = level <= 100 ? (level + 5) / 10 * 10 : level;
    return remain == 0 ? 1 : remain;
}

picojson::array ErrorArray(const std::vector<int32_t>& codes) {
    picojson::array array;
    array.reserve(codes.size());
    for (const int32_t code : codes) {
        array.push_back(Number(code));
    }
    return array;
}

picojson::array InkArray(const StatusReply& reply) {
    picojson::array array;
    std::vector<StatusReply::Ink_t> inks;
    if (reply.GetInkInfo(inks) != PIOErr::OK) {
        return array;
    }
    for (const StatusReply::Ink_t& ink : inks) {
        picojson::object json;
        json[KEY_COLOR] = Number(ink.b[1]);
        json[KEY_COLOR_NAME] = Number(ink.b[0]);
        json[KEY_REMAIN] = Number(InkRemain(ink.b[2]));
        json[KEY_CAPACITY] = Number(ink.b[3]);
        json[KEY_STATE] = picojson::value(ink.state.ToJson());
        array.emplace_back(std::move(json));
    }
    return array;
}

picojson::array TankArray(const StatusReply& reply) {
    picojson::array array;
    std::vector<StatusReply::UnitState_t> tanks;
    if (reply.GetMaintenanceTankRemain(tanks) != PIOErr::OK) {
        return array;
    }
    for (const StatusReply::UnitState_t& tank : tanks) {
        picojson::object json;
        json[KEY_REMAIN] = Number(tank.state);
        json[KEY_STATE] = picojson::value(tank.bits.ToJson());
        json[KEY_NAME] = NULL_VALUE;
        array.emplace_back(std::move(json));
    }
    return array;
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
            return NULL_VALUE;
    }
}

picojson::object InputPath(const StatusReply& reply) {
    const int path = reply.GetPaperPath();
    picojson::object pathJson;
    pathJson[KEY_TYPE] = PathType(path);
    pathJson[KEY_ID] = Number(path);

    picojson::object media;
    const int bank = reply.GetCurrentBankNo();
    const bool user = bank != 0;
    media[KEY_UNIT] = Text(user ? "user" : "official");
    media[KEY_ID] = Number(user ? bank : reply.GetPaperTypeID());
    media[KEY_NAME] = Text(reply.GetMediaName());
    pathJson[KEY_MEDIA] = picojson::value(std::move(media));

    int unit = 0, first = 0, second = 0;
    if ((path == 3 || path == 259) && reply.GetPaperRemain(unit, first, second) == PIOErr::OK) {
        pathJson[KEY_REMAIN] = picojson::value(SetPaperRemain(unit, path == 3 ? first : second));
    }

    picojson::object size;
    size[KEY_UNIT] = Text(reply.GetPaperSizeUnit() != 0 ? "0.01inch" : "0.1mm");
    size[KEY_WIDTH] = Number(reply.GetPaperWidth());
    pathJson[KEY_SIZE] = picojson::value(std::move(size));

    picojson::object input;
    input[KEY_CURRENT] = Number(0);
    input[KEY_PATHS] = picojson::value(picojson::array{picojson::value(std::move(pathJson))});
    return input;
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
    out[keys.statusRaw] = Number(static_cast<int32_t>(reply.GetStatusCode()));
    out[KEY_STATUS_UI] = Text(reply.GetStatus4UI());
    out[keys.error] = picojson::value(ErrorArray(reply.GetAllError()));
    out[keys.warning] = picojson::value(ErrorArray(reply.GetWarning()));
    out[KEY_INFO] = picojson::value(picojson::array());
    out[keys.inkInfo] = picojson::value(InkArray(reply));
    out[keys.tanks] = picojson::value(TankArray(reply));

    std::string jobName;
    out[keys.jobName] =
        (reply.GetJobName(jobName) == PIOErr::OK && !jobName.empty()) ? Text(jobName) : NULL_VALUE;

    out[KEY_INPUT_PATH] = picojson::value(InputPath(reply));

    int unit = 0, amount = 0;
    if (reply.GetMediaAmountUsed(unit, amount) == PIOErr::OK) {
        out[KEY_TOTAL_PRINT] = picojson::value(SetPaperRemain(unit, amount));
    }

    picojson::object printerInfo;
    printerInfo[KEY_PW] = picojson::value(reply.GetPWmode());
    printerInfo[KEY_HDD] = picojson::value(reply.GetHDD());
    printerInfo[KEY_CISS] = picojson::value(false);
    printerInfo[KEY_PS_OPTION] = picojson::value(reply.GetPSOption());
    out[KEY_PRINTER_INFO] = picojson::value(std::move(printerInfo));

    const picojson::value& media = reply.GetCurrentMedia();
    out[KEY_MECHA_PARAM] = media.is<picojson::object>() ? media : NULL_VALUE;

    int home = 0, full = 0;
    if (reply.GetOutsidePrintingArea(home, full) == PIOErr::OK) {
        picojson::object eventMark;
        eventMark[KEY_EVENTMARK_HOME] = Number(home);
        eventMark[KEY_EVENTMARK_FULL] = Number(full);
        out[KEY_EVENTMARK] = picojson::value(std::move(eventMark));
    }

    out[KEY_UTC] = Text(TimeText(reply.GetTime()));
    return PIOErr::OK;
}

}  // namespace PrinterLib
