#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <picojson.h>
#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include "IStatusReply.h"
#include "LockedMapImpl.h"
#include "NVString.h"
#include "PIOErr.h"
#include "PrinterInfoValue.h"
#include "PrinterMonitoringChecker.h"
#include "SearchedPrinterInfo.h"

namespace printerIO {
class PrinterIOFacade;
class PrinterVO;
}  // namespace printerIO
namespace PRCL {
class PrclCommandSpec;
}

namespace PrinterLib {

class PrinterInfo;
class PrinterLibFacade;
class VorlanSequence;

// One facade handed out by the registry: a reference to it together with the lock on its
// instance mutex, both empty when none was handed out. Use the facade only while the handle
// lives. Destruction unlocks first and then drops the reference, so a removed facade whose last
// handle goes is never destroyed with its mutex still locked.
class FacadeHandle {
  public:
    FacadeHandle() = default;
    // `lock` must own `facade`'s instance mutex.
    FacadeHandle(boost::shared_ptr<PrinterLibFacade> facade,
                 boost::unique_lock<boost::mutex> lock) noexcept;
    FacadeHandle(FacadeHandle&& other) noexcept = default;
    // Unlocks and drops what this handle held before taking the other's.
    FacadeHandle& operator=(FacadeHandle&& other) noexcept;
    FacadeHandle(const FacadeHandle&) = delete;
    FacadeHandle& operator=(const FacadeHandle&) = delete;
    ~FacadeHandle() = default;

    // Unlocks, then drops the reference.
    void reset() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(facade_); }
    PrinterLibFacade* get() const noexcept { return facade_.get(); }
    PrinterLibFacade* operator->() const noexcept { return facade_.get(); }
    PrinterLibFacade& operator*() const noexcept { return *facade_; }

  private:
    // Declared before the lock: members are destroyed in reverse order.
    boost::shared_ptr<PrinterLibFacade> facade_;
    boost::unique_lock<boost::mutex> lock_;
};

// One managed printer as the agent sees it: every request and poll of the printer goes through
// its operations while the caller holds a FacadeHandle.
//
// Threads: the registry statics may be called from any thread. The members assume that the
// caller holds the facade's handle (the instance mutex, the outermost lock of the system) and
// take it nowhere themselves; only the attribute word has a lock of its own, an inner one.
// Results are PIOErr values; an empty sequence function raises std::bad_function_call.
class PrinterLibFacade {
  public:
    // A member of the model's sequence set run on the open printer: (sequence set, printer,
    // printer information, command table, request).
    using SequenceFunc =
        std::function<PIOErr(VorlanSequence&, printerIO::PrinterIOFacade&, PrinterInfo&,
                             PRCL::PrclCommandSpec&, const picojson::object&)>;
    // The same with the reply object.
    using SequenceReplyFunc =
        std::function<PIOErr(VorlanSequence&, printerIO::PrinterIOFacade&, PrinterInfo&,
                             PRCL::PrclCommandSpec&, const picojson::object&, picojson::object&)>;
    using IOHolder = std::unique_ptr<printerIO::PrinterIOFacade>;
    using Registry =
        nuvel::_LockedMapImpl<std::map<const nuvel::String, boost::shared_ptr<PrinterLibFacade>>,
                              const nuvel::String, PrinterLibFacade>;

    // Attribute word bits.
    static constexpr uint32_t kNetwork = 0x1;
    static constexpr uint32_t kUSB = 0x2;
    static constexpr uint32_t kMonitoringAllowed = 0x10;
    static constexpr uint32_t kNoAutoMonitoring = 0x20;
    static constexpr uint32_t kWorkOffline = 0x200;

    // Printer name -> facade, from the first CreateInstance until Quit or RemoveInstance.
    static Registry s_printerLibs;

    // --- Registry ---------------------------------------------------------------------------

    // The facade registered under `name`, created from the four values when missing (the other
    // values count only then), locked. Empty when it could not be created (logged).
    static FacadeHandle CreateInstance(const nuvel::String& name, const nuvel::String* model,
                                       const nuvel::String* serial, uint32_t attributes);
    // The registered facade, locked (waits for it); empty when the name is not registered.
    static FacadeHandle GetInstance(const nuvel::String& name);
    // As above, but empty when the bound serial and `serial` are both non-empty and differ.
    static FacadeHandle GetInstance(const nuvel::String& name, const nuvel::String& serial);
    // The registered facade only when it can be locked at once; empty otherwise.
    static FacadeHandle TryGetInstance(const nuvel::String& name);
    static void RemoveInstance(const nuvel::String& name);
    // ClearParams(true) on the registered facade, holding its handle.
    static void ClearCache(const nuvel::String& name);
    // Points the database layer at "database.db" in the support folder. Ends the process when
    // the support folder is missing.
    static void Init();
    // Empties the registry; each facade goes with its last handle.
    static void Quit();

    // --- Construction and binding -------------------------------------------------------------

    // Empty or null model and serial count as none. Binds the serial's printer information when
    // the serial is a valid one and sets up what is known, without opening the printer.
    PrinterLibFacade(const nuvel::String& name, const nuvel::String* model,
                     const nuvel::String* serial, uint32_t attributes);
    PrinterLibFacade(const PrinterLibFacade&) = delete;
    PrinterLibFacade& operator=(const PrinterLibFacade&) = delete;

    // Binds the serial's printer information (an empty or invalid serial keeps the binding),
    // sets the connection bits and builds the command table and sequence set for the model.
    // -2 when no printer information could be had, -104 for a model the library does not
    // serve. `io` may be empty.
    virtual PIOErr InitInfo(const std::string& serial, IOHolder& io);
    virtual PIOErr InitInfo(const std::string& serial);
    virtual ~PrinterLibFacade();

    // Opens the printer into `holder` (its old printer closed first) and rebinds by the serial
    // of its status record. On failure the holder keeps the failed printer.
    PIOErr OpenPrinterFacade(IOHolder& holder);
    // Forgets model, binding, command table and sequence set; `all` also zeroes the attribute
    // word. Clears the dummy flag.
    void ClearParams(bool all);
    // The bound printer information's values; unbound, only the facade's model name.
    PrinterInfoValue GetInfo() const;
    // The facade's own model text (given at creation or learnt from the device ID).
    nuvel::String GetModelName() const;
    uint32_t GetAttributes() const;
    void SetAttributes(uint32_t attributes);
    bool IsUSB() const;

    // --- Request operations (-105 when invalid) -----------------------------------------------

    // Run one sequence member on the printer opened for this call: -102 when the model's
    // command table or sequence set or the binding is missing.
    virtual PIOErr OperatePrinter(const picojson::object& args, const SequenceFunc& func);
    virtual PIOErr OperatePrinter(const picojson::object& args, picojson::object& out,
                                  const SequenceReplyFunc& func);

    // `changed` tells whether the agent should run a forced update afterwards.
    virtual PIOErr SetMasterPC(const picojson::object& args, bool& changed);
    virtual PIOErr SetPrinterFriendlyName(const picojson::object& args, bool& changed);
    virtual PIOErr SetCurrentMedia(const picojson::object& args, bool& changed);
    virtual PIOErr SetMedia(const picojson::object& args, bool& changed);
    virtual PIOErr SetMediaUsage(const picojson::object& args, bool& changed);
    virtual PIOErr SetMediaFeed(const picojson::object& args, bool& changed);  // always false
    virtual PIOErr SetTime(const picojson::object& args, bool& changed);       // always false

    virtual PIOErr GetDefaultMediaInfo(const picojson::object& args, picojson::object& out);
    // From the printer information, no printer I/O: -10 unbound or without a sequence set.
    virtual PIOErr GetMediaInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GetMediaInfoISV(const picojson::object& args, picojson::object& out);
    virtual PIOErr GetStatus(const picojson::object& args, picojson::object& out);
    virtual PIOErr GetHistoryInfo(const picojson::object& args, picojson::object& out);
    // Writes "currentBank" of the stored status.
    virtual PIOErr GetCurrentMedia(const picojson::object& args, picojson::object& out);

    virtual PIOErr ChargeInk(const picojson::object& args);
    virtual PIOErr CleanNozzle(const picojson::object& args);
    virtual PIOErr CircurateInk(const picojson::object& args);
    virtual PIOErr CheckNozzle(const picojson::object& args);
    virtual PIOErr PreheatHeater(const picojson::object& args);

    virtual PIOErr GatherStatusSheet(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherPrinterInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherJobInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherMonitoringInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherPrinterStaticInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherMediaInfo(const picojson::object& args, picojson::object& out);
    virtual PIOErr GatherLongTermInfo(const picojson::object& args, picojson::object& out);

    // True when bound and the command table and sequence set exist.
    virtual bool IsInited();
    // Opens the printer and closes it again; the open result. Writes nothing.
    virtual PIOErr Command(const picojson::object& args, picojson::object& out);
    // -10000, also when invalid.
    virtual PIOErr Test(const picojson::object& args);

    // Writes "Available3LayersMedia"; 0. Needs no facade.
    static PIOErr GetAvailable3LayersMedia(const nuvel::String& modelName,
                                           const nuvel::String& regionID, picojson::object& out);

    // --- Poll entry points (the valid flag is not looked at, except by PreUpdate) -------------

    // Permission for one poll: holds the printer's inter-process semaphore when the printer's
    // polling is coordinated (bit 0x20 and a serial); otherwise an empty checker.
    virtual PrinterMonitoringChecker CreateMonitoringLock();
    // Opens the printer into `io` (left empty when invalid). False when it did not open: the
    // offline status and interval may then be written. On the first open before any status
    // record the status object carries "Updating".
    virtual bool PreUpdate(IOHolder& io, int& interval, picojson::object& status);
    // One poll on the printer that PreUpdate opened; -102 without model or binding.
    virtual PIOErr Update(printerIO::PrinterIOFacade& io, int& interval, picojson::object& status,
                          picojson::object& media, picojson::object& history1,
                          picojson::object& history2, picojson::object& staticInfo);
    // Re-evaluates bit 0x10: low byte 1 when monitoring is allowed, high byte 1 on the first
    // poll without a status record (reported once per facade).
    virtual uint16_t UpdateMonitoringAttribute();
    // The attributes as JSON: the work-offline form or the monitoring form.
    virtual picojson::object GetAttributesObject(bool workOffline);
    virtual void Validate(bool valid);
    // The stored status code when a status record is stored; no value otherwise.
    virtual std::optional<IStatusReply::STATUS_CODE> GetStatusCode();

    // --- Device search and online check (for the library's other users, not the agent) --------
    // Both search for printers, so they broadcast LNDP. Call them on a thread that holds no
    // facade handle and no open I/O facade of a printer they may find.

    using SearchDevicesCallback = std::function<void(std::vector<SearchedPrinterInfo>&&)>;
    // Searches printers, registers and probes each one found (one after another, on this
    // thread), appends the dummy printers and hands all records to `callback` once. Shutdown for
    // an empty `stop`, then BadArguments for an empty callback, both before anything happens;
    // otherwise the search's result (the callback runs also when the search failed). `names`
    // filters by model name when non-empty; `known` is not consulted; `stop` is only tested for
    // presence. An exception of the callback propagates.
    static PIOErr SearchDevices(const SearchDevicesCallback& callback,
                                const std::vector<std::string>& first,
                                const std::vector<std::string>& second,
                                const std::vector<std::string>& names,
                                const std::map<nuvel::String, SearchedPrinterInfo>& known,
                                bool force, bool targeted, const std::function<bool()>& stop);
    // The addresses of `first` or `second` (UTF-8) at which a printer was found that opens and
    // answers its status. Empty when the search failed.
    static std::vector<std::string> CheckDevicesOnline(const std::vector<std::string>& first,
                                                       const std::vector<std::string>& second,
                                                       const std::vector<std::string>& names);
    // Whether the printer of the store name opens and its status reads. REQUIRES: the calling
    // thread holds no open I/O facade of that name (its mutex is not recursive).
    static bool CheckOnline(const nuvel::String& name);
    // Appends one record per printer line of "printers/dummy.dat" in the current directory,
    // each registered as a dummy facade bound to its serial when that is valid. A missing file
    // adds nothing.
    static void CreateDummyPrinterInfo(std::vector<SearchedPrinterInfo>& records);
    // Set for the printers of the dummy file; cleared by ClearParams.
    bool IsDummy() const;

  private:
    // One printer of SearchDevices: registered, probed while its handle is held and, when it
    // qualifies, appended to `results` under `resultsMutex`. Throws nothing.
    static void ProbeFoundPrinter(const printerIO::PrinterVO& found, bool force,
                                  std::vector<SearchedPrinterInfo>& results,
                                  std::mutex& resultsMutex);

    // The bound printer information's serial, "" when unbound.
    std::string BoundSerial() const;
    // The bound printer information's model name, or the facade's when that is empty.
    nuvel::String ModelForInfo() const;

    // Everything below is guarded by the instance mutex, except where said.
    nuvel::String printerName_;
    nuvel::String modelName_;
    boost::shared_ptr<PrinterInfo> printerInfo_;
    std::unique_ptr<PRCL::PrclCommandSpec> commandSpec_;
    std::unique_ptr<VorlanSequence> sequence_;
    mutable boost::mutex attributeMutex_;
    uint32_t attributes_;  // guarded by attributeMutex_
    boost::mutex instanceMutex_;
    bool valid_ = true;
    int32_t firstPollCounter_ = 0;  // guarded by attributeMutex_
    bool dummy_ = false;
};

}  // namespace PrinterLib
