/*
 * Holds the agent's construction, process-wide start and stop, and the two exits through which
 * JSON leaves it: Publish for notifications and Reply for answers. Both build a fresh message,
 * assemble it and hand the text to the console.
 */
#include "VorlanAgent.h"

#include <utility>

#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "PrinterTable.h"
#include "VorlanConsole.h"

std::mutex VorlanAgent::quitMutex_;
bool VorlanAgent::quitting_ = false;

VorlanAgent::VorlanAgent(nuvel::String printerName, nuvel::String identity, uint32_t attributes)
    : printerName_(std::move(printerName)),
      identity_(std::move(identity)),
      attributes_(attributes) {
    VorlanDB::PrinterTable table;
    VorlanDB::PrinterTable::Data row;
    // Without a row nothing is registered here; Command can still call CreateInstance later with
    // the request's serial.
    if (table.get(printerName_.ToUTF8String(), row)) {
        const nuvel::String model(row.model);
        const nuvel::String serial(row.printer_id);
        // The handle is a temporary: the facade stays registered, unlocked.
        PrinterLib::PrinterLibFacade::CreateInstance(printerName_, &model, &serial, attributes_);
    }
}

VorlanAgent::~VorlanAgent() = default;

void VorlanAgent::Init() {
    PrinterLib::PrinterLibFacade::Init();
}

void VorlanAgent::Quit() {
    {
        std::lock_guard<std::mutex> lock(quitMutex_);
        quitting_ = true;
    }
    // Must follow the flag. A StartPrinter already past its check keeps quitMutex_ until Start is
    // done, so its monitor exists by now and is stopped too.
    PrinterLib::PrinterMonitor::QuitAll();
    PrinterLib::PrinterLibFacade::Quit();
}

void VorlanAgent::Publish(const std::string& eventName, const Vorlan::PrinterID& printerID,
                          picojson::object args) {
    Message event;
    event.SetEvent(eventName, printerID, std::move(args));
    Vorlan::VorlanConsole::PublishJson(eventName, identity_, event.Assemble());
}

void VorlanAgent::Reply(const Message& request, ZMRequestInfo&& address, PIOErr result,
                        picojson::object output) {
    Message reply;
    reply.SetReply(request, result, std::move(output));
    Vorlan::VorlanConsole::ReplyJson(std::move(address), reply.Assemble());
}
