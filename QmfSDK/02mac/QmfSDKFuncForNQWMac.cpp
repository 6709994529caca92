/*
 * Forwards calls to an SDK that is loaded at run time, so the program can start without it. The
 * handle and the function pointers found through it are kept together in one private object,
 * filled by Load and discarded by Free.
 */
#include "QmfSDKFunc.h"

#include "SdkBundle.h"

class QmfSDKFunc::Pimpl {
  public:
    virtual ~Pimpl() = default;

    void* bundle = nullptr;  // null when not loaded
    SetQMFFileFunc setQMFFile = nullptr;
    GetQMFInfoFunc getQMFInfo = nullptr;
    GetFilePathFunc getFilePath = nullptr;
};

QmfSDKFunc::QmfSDKFunc() {
    // During construction and destruction this class's own Load and Free run, even if a derived
    // class overrides them.
    Load();
}

QmfSDKFunc::~QmfSDKFunc() {
    Free();
}

bool QmfSDKFunc::Load() {
    if (pimpl_ == nullptr) {
        // Kept when loading fails, so a later call reuses it and tries again.
        pimpl_ = new Pimpl();
    } else if (pimpl_->bundle != nullptr) {
        return true;
    }
    void* bundle = qmfsdk::OpenBundle();
    if (bundle == nullptr) {
        return false;
    }
    pimpl_->bundle = bundle;
    // A missing entry point stays null without failing the load; only its own wrapper then answers
    // kNotLoaded.
    pimpl_->setQMFFile = reinterpret_cast<SetQMFFileFunc>(qmfsdk::LookUp(bundle, "SetQMFFile"));
    pimpl_->getQMFInfo = reinterpret_cast<GetQMFInfoFunc>(qmfsdk::LookUp(bundle, "GetQMFInfo"));
    pimpl_->getFilePath = reinterpret_cast<GetFilePathFunc>(qmfsdk::LookUp(bundle, "GetFilePath"));
    return true;
}

bool QmfSDKFunc::Free() {
    if (pimpl_ != nullptr) {
        // The function pointers become invalid with the bundle, so they are dropped with it.
        // Nulling the pointer lets the destructor run after an explicit Free.
        qmfsdk::CloseBundle(pimpl_->bundle);
        delete pimpl_;
        pimpl_ = nullptr;
    }
    return true;
}

int QmfSDKFunc::SetQMFFile(const char* path, QMF_INFO_1* info) {
    if (pimpl_ == nullptr || pimpl_->setQMFFile == nullptr) {
        return kNotLoaded;
    }
    return pimpl_->setQMFFile(path, info);
}

int QmfSDKFunc::GetQMFInfo(const char* model, uint32_t mediaId, QMF_INFO_TYPE type, void* buffer,
                           int* count) {
    if (pimpl_ == nullptr || pimpl_->getQMFInfo == nullptr) {
        return kNotLoaded;
    }
    return pimpl_->getQMFInfo(model, mediaId, type, buffer, count);
}

int QmfSDKFunc::GetFilePath(const char* model, uint32_t id, char* buffer, int* size) {
    if (pimpl_ == nullptr || pimpl_->getFilePath == nullptr) {
        return kNotLoaded;
    }
    return pimpl_->getFilePath(model, id, buffer, size);
}
