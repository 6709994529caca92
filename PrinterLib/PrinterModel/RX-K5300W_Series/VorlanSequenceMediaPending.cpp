// Temporary stand-ins for the media members the poll calls, until media gathering lands.

#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "VorlanSequence.h"

namespace PrinterLib {

PIOErr VorlanSequence::GatherMediaInfo(printerIO::PrinterIOFacade& /*io*/,
                                       const StatusReply& /*status*/, PrinterInfo& /*info*/,
                                       PRCL::PrclCommandSpec& /*spec*/, picojson::object& /*out*/) {
    return PIOErr::NotImplemented;
}

picojson::value GetMediaCache(const PrinterInfo& /*info*/, int /*bank*/) {
    return picojson::value();
}

picojson::value GetGeniueMediaCache(const PrinterInfo& /*info*/, int /*paperType*/) {
    return picojson::value();
}

}  // namespace PrinterLib
