/*
 * Turns a plug-in bundle on disk into a live object. CreatePluginInstance reads
 * Contents/Info.plist, follows the requested type's UUID to a factory UUID and that one to a
 * symbol name, then loads the executable and calls the symbol. Both UUID lookups compare parsed
 * bytes rather than key text. A step that fails stores its reason in *error and yields null; on
 * success *error is left as it was.
 */
#include "PluginBundle.h"

#include <dlfcn.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstring>

#include "PropertyList.h"

namespace printerIO {
namespace platform {

namespace {

// The value of the dictionary member whose key is the same UUID as `uuid`.
const plist::Value* MemberByUUID(const plist::Value* dict, const NvUUIDBytes& uuid) {
    const plist::Dict* members = dict != nullptr ? dict->AsDict() : nullptr;
    if (members == nullptr) {
        return nullptr;
    }
    // A linear search, since the map is ordered by key text and the same UUID may be spelled in
    // lower case or in braces. Keys that are no UUID are passed over. The result points into
    // `dict` and lives only as long as it.
    for (const auto& [key, value] : *members) {
        NvUUIDBytes parsed;
        if (ParseUUID(key, &parsed) && SameUUID(parsed, uuid)) {
            return value.get();
        }
    }
    return nullptr;
}

}  // namespace

bool ParseUUID(const std::string& text, NvUUIDBytes* out) {
    try {
        // string_generator throws on malformed text; the catch below turns that into false.
        boost::uuids::uuid parsed = boost::uuids::string_generator()(text);
        static_assert(sizeof(parsed.data) == sizeof(out->b), "UUID size");
        std::memcpy(out->b, parsed.data, sizeof(out->b));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SameUUID(const NvUUIDBytes& a, const NvUUIDBytes& b) {
    return std::memcmp(a.b, b.b, sizeof(a.b)) == 0;
}

void* CreatePluginInstance(const std::string& bundlePath, const NvUUIDBytes& type,
                           std::string* error) {
    if (bundlePath.empty() || bundlePath[0] != '/') {
        *error = "not an absolute bundle path: " + bundlePath;
        return nullptr;
    }
    const std::string contents = bundlePath + "/Contents/";
    std::string failure;
    plist::ValuePtr info = plist::ReadFile(contents + "Info.plist", false, &failure);
    if (!info || info->AsDict() == nullptr) {
        *error = "Info.plist of " + bundlePath + ": " + (info ? "not a dictionary" : failure);
        return nullptr;
    }
    const plist::Value* executable = plist::Member(info.get(), "CFBundleExecutable");
    const std::string* exeName = executable != nullptr ? executable->AsString() : nullptr;
    // A slash is refused so that the name stays a single component directly under Contents/Linux/.
    if (exeName == nullptr || exeName->empty() || exeName->find('/') != std::string::npos) {
        *error = "no executable named in " + bundlePath;
        return nullptr;
    }
    const plist::Value* factories = MemberByUUID(plist::Member(info.get(), "CFPlugInTypes"), type);
    const plist::Array* factoryList = factories != nullptr ? factories->AsArray() : nullptr;
    const std::string* firstFactory = nullptr;
    // Only the first listed factory is tried; later entries are no fallback.
    if (factoryList != nullptr && !factoryList->empty()) {
        firstFactory = factoryList->front()->AsString();
    }
    NvUUIDBytes factoryUUID;
    if (firstFactory == nullptr || !ParseUUID(*firstFactory, &factoryUUID)) {
        *error = "no factory for the type in " + bundlePath;
        return nullptr;
    }
    const plist::Value* symbol =
        MemberByUUID(plist::Member(info.get(), "CFPlugInFactories"), factoryUUID);
    const std::string* symbolName = symbol != nullptr ? symbol->AsString() : nullptr;
    if (symbolName == nullptr || symbolName->empty()) {
        *error = "factory not listed in " + bundlePath;
        return nullptr;
    }
    // For "/p/X.bundle" with the executable "Foo" this gives "/p/X.bundle/Contents/Linux/Foo".
    const std::string library = contents + "Linux/" + *exeName;
    // Never closed: the plug-in may still call back from its own threads.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Fetched once into a variable, because dlerror clears its message when read.
        const char* reason = ::dlerror();
        *error = reason != nullptr ? reason : "dlopen failed";
        return nullptr;
    }
    void* entry = ::dlsym(handle, symbolName->c_str());
    if (entry == nullptr) {
        *error = "no symbol " + *symbolName + " in " + library;
        return nullptr;
    }
    NvPlugInFactory factory = reinterpret_cast<NvPlugInFactory>(entry);
    void* instance = factory(nullptr, &type);
    if (instance == nullptr) {
        *error = "factory made no instance";
    }
    return instance;
}

}  // namespace platform
}  // namespace printerIO
