// The registry's handle and the registry statics of the facade.

#include <utility>

#include "PrinterInfo.h"
#include "PrinterLibFacade.h"

namespace PrinterLib {

// Hands out printer facades from one static registry, each paired with a lock on the facade's own
// mutex, so only one handle at a time can own a given facade. A lookup takes a shared reference
// from the registry first and locks instanceMutex_ second. An empty handle means there is nothing
// to work with: no facade, a different serial, or a busy one in the non-waiting lookup. The mutex
// lives inside the facade, so the lock has to be released before the reference.
FacadeHandle::FacadeHandle(boost::shared_ptr<PrinterLibFacade> facade,
                           boost::unique_lock<boost::mutex> lock) noexcept
    : facade_(std::move(facade)), lock_(std::move(lock)) {}

// Written out: the defaulted form drops the old reference before it unlocks, and when that
// was the last reference the locked mutex would be destroyed.
FacadeHandle& FacadeHandle::operator=(FacadeHandle&& other) noexcept {
    // Without this test a self-move would reset the handle and lose both its lock and its
    // reference.
    if (this != &other) {
        reset();
        facade_ = std::move(other.facade_);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

void FacadeHandle::reset() noexcept {
    // unlock() throws on a lock that is not owned, and in a noexcept function that would end the
    // program.
    if (lock_.owns_lock()) {
        lock_.unlock();
    }
    // Drops the lock's pointer to the mutex before the next line may destroy the facade that
    // contains it.
    lock_ = boost::unique_lock<boost::mutex>();
    facade_.reset();
}

PrinterLibFacade::Registry PrinterLibFacade::s_printerLibs;

FacadeHandle PrinterLibFacade::CreateInstance(const nuvel::String& name, const nuvel::String* model,
                                              const nuvel::String* serial, uint32_t attributes) {
    // The facade is built under the registry's mutex; its instance mutex is awaited only
    // after that is released.
    boost::shared_ptr<PrinterLibFacade> facade =
        s_printerLibs.Get(name, name, model, serial, attributes);
    if (!facade) {
        return FacadeHandle();
    }
    boost::unique_lock<boost::mutex> lock(facade->instanceMutex_);
    return FacadeHandle(std::move(facade), std::move(lock));
}

// Blocks until the current handle to this facade is released. The mutex is not recursive, so a
// thread that already holds a handle must not ask for the same name again.
FacadeHandle PrinterLibFacade::GetInstance(const nuvel::String& name) {
    boost::shared_ptr<PrinterLibFacade> facade = s_printerLibs.Find(name);
    if (!facade) {
        return FacadeHandle();
    }
    boost::unique_lock<boost::mutex> lock(facade->instanceMutex_);
    return FacadeHandle(std::move(facade), std::move(lock));
}

FacadeHandle PrinterLibFacade::GetInstance(const nuvel::String& name, const nuvel::String& serial) {
    FacadeHandle handle = GetInstance(name);
    if (!handle || nuvel::String::NullOrEmpty(&serial)) {
        return handle;
    }
    const nuvel::String bound =
        handle->printerInfo_ ? handle->printerInfo_->GetSerial() : nuvel::String();
    // A facade with no serial yet is accepted. With "A1" bound, a request for "B2" gets an empty
    // handle, and one for "A1" keeps the lock.
    if (!nuvel::String::NullOrEmpty(&bound) && bound != serial) {
        handle.reset();
    }
    return handle;
}

FacadeHandle PrinterLibFacade::TryGetInstance(const nuvel::String& name) {
    boost::shared_ptr<PrinterLibFacade> facade = s_printerLibs.Find(name);
    if (!facade) {
        return FacadeHandle();
    }
    boost::unique_lock<boost::mutex> lock(facade->instanceMutex_, boost::try_to_lock);
    // A busy facade and an unknown name look the same to the caller: both give an empty handle.
    if (!lock.owns_lock()) {
        return FacadeHandle();
    }
    return FacadeHandle(std::move(facade), std::move(lock));
}

void PrinterLibFacade::RemoveInstance(const nuvel::String& name) {
    s_printerLibs.Remove(name, Registry::Action());
}

void PrinterLibFacade::ClearCache(const nuvel::String& name) {
    // The handle stays locked while the parameters are cleared, so this waits for an operation in
    // progress.
    FacadeHandle handle = GetInstance(name);
    if (handle) {
        handle->ClearParams(true);
    }
}

void PrinterLibFacade::Quit() {
    s_printerLibs.Clear(Registry::Action());
}

}  // namespace PrinterLib
