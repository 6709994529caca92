/*
 * Drives one port object of a plug-in through its function table and checks the port's state
 * before forwarding a call. The constructor loads the plug-in, takes the interface and initialises
 * it; Open settles the mode, opens the port and reads its information, which decides whether later
 * traffic goes to the plug-in or to the simulation. The destructor undoes whichever of these steps
 * were reached.
 */
#include "IOHandler.h"

#include "Logger.h"
#include "Utility.h"
#include "XPlugin.h"

namespace printerIO {

namespace {

// The remote-mode status command "st" with parameter 1; used in mode 3, where the port has no
// status entry of its own.
constexpr uint8_t kStatusRequest[] = {0x73, 0x74, 0x01, 0x00, 0x01};
constexpr int64_t kStatusCapacity = 256;
constexpr int64_t kModeWithoutStatus = 3;

}  // namespace

IOHandler::IOHandler(const NvData* address, NvErrorCallback callback, void* callbackContext,
                     const char* pluginPath) {
    if (pluginPath == nullptr) {
        return;
    }
    loader_ = std::make_unique<XPlugin>(pluginPath, ZPT_PLUGIN_TYPE_UUID);
    port_ = loader_->GetInterface(ZPT_PORT_INTERFACE_UUID);
    if (port_ == nullptr) {
        return;
    }
    NvInitRecord record{address, nullptr, nullptr, callback, callbackContext, pluginPath};
    // On failure port_ is kept while initialised_ stays false, so the destructor releases the
    // interface without calling close or terminate.
    int32_t status = Table()->execute(port_, ZPT_EXECUTE_INIT, &record);
    if (status == 0) {
        initialised_ = true;
    } else {
        nuvel::Logger::GetLogger()->LogTrace("IOHandler", __LINE__,
                                             nuvel::string_util::JoinString("error: ", status));
    }
}

IOHandler::~IOHandler() {
    // Mirrors the set-up in reverse. These calls go through the plug-in's own table, so they must
    // come before the loader is reset.
    if (port_ != nullptr) {
        if (initialised_) {
            if (open_) {
                Table()->close(port_);
            }
            Table()->terminate(port_);
        }
        Table()->release(port_);
        port_ = nullptr;
    }
    loader_.reset();  // releases the instance
    initialised_ = false;
    open_ = false;
    pendingReply_.reset();
}

int32_t IOHandler::Open() {
    if (!initialised_) {
        return -1;
    }
    int32_t modeWord = 0;
    int32_t modeStatus = IOCTL(ZPT_CONTROL_GET_MODE, &modeWord);
    mode_ = modeWord;  // kept even when the call failed
    // The mode must be requested before the port is opened. mode_ keeps the 0 that was read, so
    // Write, Read and Status go on using the port's own entries.
    if (modeStatus == 0 && modeWord == 0) {
        int64_t value = 3;
        IOCTL(ZPT_CONTROL_SET_MODE, &value);
    }
    int32_t status = Table()->open(port_);
    if (status == 0) {
        // Set before GetInfo, which answers -1 while the port counts as closed.
        open_ = true;
        info_ = NvZPTXInfo{};
        if (GetInfo(&info_) != 0) {
            // A failed read may have filled part of the record; clearing it leaves portKind 0,
            // which is not the simulation kind.
            info_ = NvZPTXInfo{};
        }
    }
    return status;
}

int32_t IOHandler::Close() {
    // Makes a repeated Close harmless: the second one returns 0 without reaching the plug-in. The
    // port stays initialised and can be opened again.
    if (open_) {
        Table()->close(port_);
        open_ = false;
    }
    return 0;
}

int32_t IOHandler::Cancel() {
    if (!initialised_) {
        return -1;
    }
    return Table()->cancel(port_);
}

int32_t IOHandler::Write(const uint8_t* bytes, int64_t* length) {
    if (!open_) {
        return -1;
    }
    // Tested before the mode, so a simulated port accepts writes in mode 3 too.
    if (IsSimulated()) {
        return SimulatedWrite(bytes, length);
    }
    if (mode_ == kModeWithoutStatus) {
        return -1;
    }
    return Table()->write(port_, bytes, length);
}

int32_t IOHandler::Flush(uint8_t writeThrough) {
    if (!open_) {
        return -1;
    }
    return Table()->flush(port_, writeThrough);
}

int32_t IOHandler::Tab() {
    if (!open_) {
        return -1;
    }
    return Table()->tab(port_);
}

int32_t IOHandler::Read(uint8_t* buffer, int64_t* length) {
    if (IsSimulated()) {
        return SimulatedRead(buffer, length);
    }
    if (!open_ || mode_ == kModeWithoutStatus) {
        return -1;
    }
    return Table()->read(port_, buffer, length);
}

int32_t IOHandler::Status(uint8_t* buffer) {
    if (!open_) {
        return -1;
    }
    if (mode_ == kModeWithoutStatus) {
        // The reply lands directly in the caller's buffer; its length stays in the local element
        // and is not passed on. On a simulated port this request is looked up in section "D4"
        // under the key "7374010001".
        NvControlElement element{kStatusRequest, sizeof(kStatusRequest), buffer, kStatusCapacity};
        return Control(&element);
    }
    return Table()->status(port_, buffer);
}

int32_t IOHandler::GetInfo(NvZPTXInfo* info) {
    if (!open_) {
        return -1;
    }
    return Table()->information(port_, info);
}

int32_t IOHandler::Control(NvControlElement* element) {
    if (IsSimulated()) {
        return SimulatedControl(element);
    }
    if (!open_) {
        return -1;
    }
    return Table()->controlExchange(port_, element);
}

int32_t IOHandler::IOCTL(int32_t code, void* arg) {
    if (!initialised_) {
        return -1;
    }
    return Table()->control(port_, code, arg);
}

}  // namespace printerIO
