// The facade's construction, its binding to printer information, the attribute word and the
// opening of the printer for one operation.

#include "PrinterLibFacade.h"

#include <cxxabi.h>

#include <new>
#include <vector>

#include "ISearchPrinter.h"
#include "Logger.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "SerialNumber.h"
#include "StatusReplyK53Light.h"
#include "StringJoin.h"
#include "VorlanDBAccessor.h"
#include "VorlanDataKey.h"
#include "VorlanPaths.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

bool IsEmpty(const nuvel::String& text) {
    return nuvel::String::NullOrEmpty(&text);
}

}  // namespace

// A null or empty model or serial counts as not given. The binding comes before InitInfo, which
// needs the serial to find the shared information. Its result is dropped here, so construction
// succeeds for an unsupported model too, and IsInited tells the difference.
PrinterLibFacade::PrinterLibFacade(const nuvel::String& name, const nuvel::String* model,
                                   const nuvel::String* serial, uint32_t attributes)
    : printerName_(name),
      modelName_(nuvel::String::NullOrEmpty(model) ? nuvel::String() : *model),
      attributes_(attributes) {
    if (!nuvel::String::NullOrEmpty(serial)) {
        const std::string bindable =
            BindableSerialNumber(serial->ToUTF8String(), "PrinterLibFacade", __LINE__);
        // BindableSerialNumber may hand back an empty string, and then the facade stays unbound.
        if (!bindable.empty()) {
            printerInfo_ = PrinterInfo::GetPointer(bindable);
        }
    }
    InitInfo(BoundSerial());
}

PrinterLibFacade::~PrinterLibFacade() = default;

std::string PrinterLibFacade::BoundSerial() const {
    return printerInfo_ ? printerInfo_->GetSerial().ToUTF8String() : std::string();
}

// The model in the shared information wins, because another facade for the same serial may have
// learned it; the facade's own copy is the fallback.
nuvel::String PrinterLibFacade::ModelForInfo() const {
    if (printerInfo_) {
        nuvel::String model = printerInfo_->GetModelName();
        if (!IsEmpty(model)) {
            return model;
        }
    }
    return modelName_;
}

// Variant without an open printer: the empty holder makes the main version skip the steps that
// need one, including the sequence's Init.
PIOErr PrinterLibFacade::InitInfo(const std::string& serial) {
    IOHolder none;
    return InitInfo(serial, none);
}

// Binds the facade to the given serial, fills in missing address and model, updates the connection
// flags, and then creates the command spec and sequence for the model. Values already known are
// not read again. Without a usable serial only the facade's own model name is filled. If no spec
// or sequence exists for the model, the result is PrinterNotSupported, but whatever could be
// created is kept.
PIOErr PrinterLibFacade::InitInfo(const std::string& givenSerial, IOHolder& io) {
    const std::string serial = BindableSerialNumber(givenSerial, "InitInfo", __LINE__);
    if (!serial.empty()) {
        // The same serial keeps the current object; only a different one causes a new lookup.
        if (!printerInfo_ || printerInfo_->GetSerial().ToUTF8String() != serial) {
            PrinterInfo::Ptr info = PrinterInfo::GetPointer(serial);
            if (!info) {
                return PIOErr::BadMemory;
            }
            printerInfo_ = std::move(info);
        }
        // The I/O mutex of an open printer, if any, was taken before this one, and every
        // reader of the word holds the instance mutex: the device-ID read below cannot
        // deadlock.
        boost::lock_guard<boost::mutex> lock(attributeMutex_);
        if (IsEmpty(printerInfo_->GetIP()) || IsEmpty(printerInfo_->GetIPv6())) {
            nuvel::String address;
            // Both connection bits are cleared first, so that exactly one of them is set by the
            // branches below and the other flags survive.
            const uint32_t others = attributes_ & ~(kNetwork | kUSB);
            if (printerIO::PrinterIOFacade::GetIPAddressString(printerName_, &address) ==
                PIOErr::OK) {
                printerInfo_->SetIP(address);
                attributes_ = others | kNetwork;
            } else {
                // No address was found. A word that already says network stays network, and
                // anything else becomes USB.
                attributes_ = others | ((attributes_ & kNetwork) ? kNetwork : kUSB);
            }
        }
        if (IsEmpty(printerInfo_->GetModelName())) {
            nuvel::String text;
            // The word is read directly because IsUSB would lock attributeMutex_ again, and
            // boost::mutex is not recursive. USB printers are asked by name; others only through a
            // printer that is already open.
            if (attributes_ & kUSB) {
                printerIO::PrinterIOFacade::GetDeviceIDString(printerName_, &text);
            } else if (io) {
                io->GetDeviceIDString(&text);
            }
            if (!IsEmpty(text)) {
                printerInfo_->SetModelName(text);
                modelName_ = text;
                // Built again below, for the model now known.
                commandSpec_.reset();
                sequence_.reset();
            }
        }
        // Automatic monitoring is blocked only for USB printers whose model fails HasGENNV. The
        // flag is cleared in the other cases, since an earlier call may have set it.
        if (attributes_ & kUSB) {
            if (printerIO::ISearchPrinter::HasGENNV(ModelForInfo().ToUTF8String())) {
                attributes_ &= ~kNoAutoMonitoring;
            } else {
                attributes_ |= kNoAutoMonitoring;
            }
        } else {
            attributes_ &= ~kNoAutoMonitoring;
        }
    } else if (IsEmpty(modelName_)) {
        nuvel::String text;
        printerIO::PrinterIOFacade::GetDeviceIDString(printerName_, &text);
        modelName_ = text;
    }

    PIOErr result = PIOErr::OK;
    const std::string model = ModelForInfo().ToUTF8String();
    // An existing spec is kept, so repeated calls create it only after a reset.
    if (!commandSpec_) {
        commandSpec_ = PRCL::PrclCommandSpecFactory::Create(model);
        if (!commandSpec_) {
            TraceLog("InitInfo", __LINE__, JoinString("command spec create failed: ", model));
            result = PIOErr::PrinterNotSupported;
        }
    }
    if (!sequence_) {
        sequence_ = VorlanSequenceFactory::Create(model);
        if (!sequence_) {
            TraceLog("InitInfo", __LINE__, JoinString("sequence spec create failed: ", model));
            result = PIOErr::PrinterNotSupported;
        }
    }
    // Init needs an open printer and all three parts. Its output object is local and discarded.
    if (io && printerInfo_ && commandSpec_ && sequence_) {
        picojson::object args;
        picojson::object out;
        sequence_->Init(*io, *printerInfo_, *commandSpec_, args, out);
    }
    return result;
}

// Opens the printer, asks for its status, takes the serial from the reply and runs InitInfo with
// it. Exceptions become BadMemory or Fatal. A failure can leave a printer object in the holder, so
// callers must go by the result and not by whether the holder is set.
PIOErr PrinterLibFacade::OpenPrinterFacade(IOHolder& holder) {
    PIOErr result = PIOErr::OK;
    try {
        // The old printer goes first: the printer's I/O mutex is not recursive.
        holder.reset();
        holder.reset(new printerIO::PrinterIOFacade(printerName_));
        result = holder->Open(printerIO::PrinterIOFacade::DefaultChannel, nullptr);
        printerIO::CommandVO record;
        if (result == PIOErr::OK) {
            result = holder->GetStatus(&record);
        }
        if (result == PIOErr::OK) {
            // The bound serial is the fallback for a reply that is empty or cannot be read.
            std::string serial = BoundSerial();
            const std::vector<uint8_t>& bytes = record.GetBytes();
            StatusReplyK53Light light;
            if (!bytes.empty() && light.SetReply(bytes.data(), bytes.size(), PIOErr::OK)) {
                // Cleared first so that a readable reply without a serial does not pass off the
                // old one as the printer's own.
                serial.clear();
                light.GetSerialNo(serial);
            }
            result = InitInfo(serial, holder);
        }
    } catch (abi::__forced_unwind&) {
        // Rethrown for thread cancellation, which the catch-all below must not absorb.
        throw;
    } catch (const std::bad_alloc&) {
        result = PIOErr::BadMemory;
    } catch (...) {
        result = PIOErr::Fatal;
    }
    if (result != PIOErr::OK) {
        // Prepares the facade from what is known without the printer. The return value is ignored
        // so that the caller gets the error that made the open fail.
        InitInfo(BoundSerial());
        TraceLog("OpenPrinterFacade", __LINE__,
                 JoinString("open failed: ", printerName_, " error: ", result));
    }
    return result;
}

// Drops the binding and everything derived from the model, so the next InitInfo builds it anew.
// The attribute word is cleared only with all set, and the printer name stays.
void PrinterLibFacade::ClearParams(bool all) {
    modelName_ = nuvel::String();
    printerInfo_.reset();
    commandSpec_.reset();
    sequence_.reset();
    if (all) {
        boost::lock_guard<boost::mutex> lock(attributeMutex_);
        attributes_ = 0;
    }
    dummy_ = false;
}

// An unbound facade can fill in only the model name; the other fields keep their defaults.
PrinterInfoValue PrinterLibFacade::GetInfo() const {
    if (printerInfo_) {
        return printerInfo_->CopyValue();
    }
    PrinterInfoValue value;
    value.modelName = modelName_;
    return value;
}

nuvel::String PrinterLibFacade::GetModelName() const {
    return modelName_;
}

// Needs the binding too: a facade without a serial reports false even when its spec and sequence
// exist.
bool PrinterLibFacade::IsInited() {
    return printerInfo_ && commandSpec_ && sequence_;
}

void PrinterLibFacade::Validate(bool valid) {
    valid_ = valid;
}

uint32_t PrinterLibFacade::GetAttributes() const {
    boost::lock_guard<boost::mutex> lock(attributeMutex_);
    return attributes_;
}

void PrinterLibFacade::SetAttributes(uint32_t attributes) {
    boost::lock_guard<boost::mutex> lock(attributeMutex_);
    attributes_ = attributes;
}

bool PrinterLibFacade::IsUSB() const {
    return (GetAttributes() & kUSB) != 0;
}

// The word is read once, so all entries describe the same moment. workOffline selects between the
// offline entry alone and the monitoring entries; the auto-monitoring entry is present in both
// forms.
picojson::object PrinterLibFacade::GetAttributesObject(bool workOffline) {
    const uint32_t word = GetAttributes();
    picojson::object object;
    if (workOffline) {
        object[KEY_WORK_OFFLINE] = picojson::value((word & kWorkOffline) != 0);
    } else {
        object[KEY_MONITORING] = picojson::value((word & kMonitoringAllowed) != 0);
        // JSON numbers are doubles here, and a double holds each 32-bit value exactly.
        object[KEY_MONITORING_RAW] = picojson::value(static_cast<double>(word));
    }
    // Inverted, because the bit forbids what the key allows: a word of 0 gives true.
    object[KEY_ALLOW_AUTO_MONITORING] = picojson::value((word & kNoAutoMonitoring) == 0);
    return object;
}

// Sets the database location to database.db below the working path; it opens nothing itself.
void PrinterLibFacade::Init() {
    VorlanDB::VorlanDBAccessor::SetFilePath(
        Vorlan::ToUTF8String(Vorlan::GetWorkingPath() / "database.db"));
}

}  // namespace PrinterLib
